/*
 * Resolves text paths to objects. pathStart picks where a path begins: this object for a leading
 * "." or "^", the shared object after "shared::", otherwise root. findObjectInternal walks
 * segments ended by "."; "/" jumps to root, "^" moves to the parent, "name#n" picks among
 * same-named children, and a shortcut object redirects to its "target". buildObjectName walks the
 * same way without shortcuts and names a missing tail, while descendsFrom compares full names.
 */
#include "Core/Objects/CObject.h"

namespace ziq {

namespace {

// Caps shortcut chains, so shortcuts that point at each other end in null.
constexpr int MaxShortcutHops = 10;

bool startsWithShared(CString const& path)
{
    static char const prefix[] = "shared::";
    if (path.getLength() < 8)
        return false;
    for (int i = 0; i < 8; ++i)
        if (path[i] != uint32_t(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

} // namespace

CObject* CObject::pathStart(CString const& path, int& first) const
{
    first = 0;
    if (path.isEmpty())
        return nullptr;
    // The leading character is then read by the walk itself: ".x" is child x of this, and "^x" is
    // child x of the parent.
    if (path[0] == '.' || path[0] == '^')
        return const_cast<CObject*>(this);
    if (startsWithShared(path)) {
        first = 8;
        return SharedObject.get();
    }
    return root;
}

CObject* CObject::findObjectInternal(CString const& path) const
{
    int i = 0;
    CObject* current = pathStart(path, i);
    if (!current)
        return nullptr;

    CString followed; // the path after the last shortcut
    CString const* text = &path;
    int segmentStart = i;
    int hops = 0;
    for (;; ++i) {
        bool const atEnd = i >= text->getLength();
        uint32_t const c = atEnd ? 0 : (*text)[i];
        // Either character starts a new segment, so text before it in the same segment is not
        // looked up.
        if (!atEnd && (c == '/' || c == '^')) {
            current = c == '/' ? root : current->parent;
            if (!current)
                return nullptr;
            segmentStart = i + 1;
            continue;
        }
        if (!atEnd && c != '.')
            continue;
        // Empty segments, as in "a..b", are skipped.
        if (i > segmentStart) {
            CObject* child = current->getNamedChild(text->substr(segmentStart, i - segmentStart));
            if (!child)
                return nullptr;
            current = child;
            if (child->shortcut) {
                // Continue with the target followed by the rest of the path.
                if (hops == MaxShortcutHops)
                    return nullptr;
                ++hops;
                // The target is read relative to the shortcut itself, since current stays on it
                // and pathStart is not applied again; a shortcut "s" with target "/mix" turns
                // "s.gain" into "/mix.gain".
                CString next = child->getStringAttribute("target");
                if (!atEnd)
                    next.append(text->substr(i, -1));
                // An empty target with nothing after the shortcut resolves to the shortcut itself.
                if (next.isEmpty())
                    return child;
                // next is built from the old text before followed is overwritten, because text may
                // already point at followed; i = -1 becomes 0 on the loop's increment.
                followed = static_cast<CString&&>(next);
                text = &followed;
                i = -1;
                segmentStart = 0;
                continue;
            }
        }
        if (atEnd)
            return current;
        segmentStart = i + 1;
    }
}

CObject* CObject::getNamedChild(CString const& segment) const
{
    int const hash = segment.findChar('#', 0);
    // "name" takes the first entry, "name#" the last, "name#+2" two after the first, "name#-1" one
    // before the last, and "name#3" number 3; stepping past either end or a non-numeric suffix
    // gives null.
    auto* entry = namedChildren.findNode(hash < 0 ? segment : segment.substr(0, hash));
    if (!entry || entry->value.isEmpty())
        return nullptr;
    auto& numbered = entry->value;
    if (hash < 0)
        return numbered.begin()->value;

    CString const suffix = segment.substr(hash + 1, -1);
    if (suffix.isEmpty())
        return numbered.last()->value;
    bool ok = false;
    if (suffix[0] == '+' || suffix[0] == '-') {
        int steps = suffix.substr(1, -1).getInt(0, &ok);
        if (!ok)
            return nullptr;
        bool const up = suffix[0] == '+';
        auto it = up ? numbered.begin() : numbered.last();
        for (; steps > 0 && it.node; --steps) {
            if (up)
                ++it;
            else
                --it;
        }
        return it.node ? it->value.get() : nullptr;
    }
    int const number = suffix.getInt(0, &ok);
    if (!ok)
        return nullptr;
    auto* exact = numbered.findNode(number);
    return exact ? exact->value.get() : nullptr;
}

CString CObject::buildObjectName(CString const& path) const
{
    int i = 0;
    CObject const* current = pathStart(path, i);
    if (!current)
        return CString();

    int segmentStart = i;
    for (int const n = path.getLength();; ++i) {
        bool const atEnd = i >= n;
        uint32_t const c = atEnd ? 0 : path[i];
        if (!atEnd && (c == '/' || c == '^')) {
            current = c == '/' ? root : current->parent;
            if (!current)
                return CString();
            segmentStart = i + 1;
            continue;
        }
        if (!atEnd && c != '.')
            continue;
        if (i > segmentStart) {
            CObject const* child = current->getNamedChild(path.substr(segmentStart, i - segmentStart));
            if (!child) {
                // Not there (yet): the name it will have.
                CString rest = path.substr(segmentStart, -1);
                if (current->fullName.isEmpty())
                    return rest;
                return current->fullName + "." + rest;
            }
            current = child;
        }
        if (atEnd)
            return current->fullName;
        segmentStart = i + 1;
    }
}

void CObject::expandObjectName(CString const& path, CString& out)
{
    CObject* found = findObjectInternal(path);
    if (found)
        out = found->fullName;
    else
        out.clear();
}

bool CObject::descendsFrom(CString const& name) const
{
    int const n = name.getLength();
    if (n == 0)
        return true;
    // "a" matches "a.b" but not "a" itself or "ab.c"; an empty name matches every object.
    if (fullName.getLength() <= n || fullName[n] != '.')
        return false;
    for (int i = 0; i < n; ++i)
        if (fullName[i] != name[i])
            return false;
    return true;
}

bool CObject::descendsFromOrEqual(CString const& name) const
{
    return fullName == name || descendsFrom(name);
}

} // namespace ziq
