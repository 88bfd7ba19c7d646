/*
 * Links objects to scheme objects so that attribute values flow from a scheme into the objects
 * attached to it. A link text names the scheme, either as a slash-led path or as a bare child name
 * searched up the parent chain, and may add attribute pairs. Attaching records both directions:
 * schemedObjects on the scheme maps each linked object to its from/to name pairs, and
 * schemeObjects on the linked side lists its schemes. It then copies the current values.
 * updateSchemedObjects later pushes a changed value to every linked object, and it keeps a chain
 * of the names being pushed (schemePushes) so that links leading back round fail instead of
 * recursing.
 */
#include "Core/Objects/CObject.h"

namespace ziq {

namespace {

using CParts = CStructArray<CString, 32>;

// The context is the object whose push found the cycle, so the message names both ends.
long cycleError(CString const& attrName, CString const& objectName, CString const& context)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, context,
                           "@ziqstr_CObject_updateSchemedObjects_Cycle Scheme links lead back to '%1' of '%2'.",
                           attrName, objectName);
}

} // namespace

CObject* CObject::findSchemeObject(CString const& part)
{
    // A leading slash makes the rest a path for findObjectInternal; for example, "/a/b" looks up
    // "a/b".
    if (!part.isEmpty() && part[0] == '/')
        return findObjectInternal(part.substr(1, -1));
    // A bare name: the lowest-numbered child of that name, nearest first.
    for (CObject* o = this; o; o = o->parent) {
        auto* entry = o->namedChildren.findNode(part);
        // An entry whose numbered map is empty is passed over, and the search goes on at the
        // parent.
        if (entry && !entry->value.isEmpty())
            return entry->value.begin()->value;
    }
    return nullptr;
}

// Returns the scheme's current value of the named attribute, or the empty string when the text has
// fewer than two parts, or the scheme is missing, read-only or this object. None of these cases is
// reported as an error.
CString const& CObject::attachScheme(CString const& attrName, CString const& linkText)
{
    CParts parts;
    linkText.split(parts, ' ', true);
    if (parts.getItemCount() < 2)
        return CString::EmptyString;
    CObject* scheme = findSchemeObject(parts[0]);
    if (!scheme || scheme->readOnly || scheme == this)
        return CString::EmptyString;
    CString const& schemeAttr = parts[1];
    // Attaching again with the same scheme attribute replaces the earlier target name.
    scheme->schemedObjects[this][schemeAttr] = attrName;
    // Only the key matters: releaseBridges walks these keys to take this object out of each
    // scheme's map.
    schemeObjects[scheme] = 0;
    if (schemeAttr != "scheme") {
        if (CAttribute const* found = scheme->findAttribute(schemeAttr))
            return found->getString();
    }
    return CString::EmptyString;
}

// Unlike attachScheme, a read-only or self scheme is an error here, while a missing scheme is
// quietly ignored.
long CObject::processSchemeAttribute(CString const& linkText, bool callNow)
{
    CParts parts;
    linkText.split(parts, ' ', true);
    if (parts.isEmpty())
        return 0;
    CObject* scheme = findSchemeObject(parts[0]);
    if (!scheme)
        return 0;
    if (scheme->readOnly)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, fullName,
                               "@ziqstr_CObject_processSchemeAttribute_ReadOnlyScheme Attaching to read-only scheme "
                               "'%1' is an error.",
                               parts[0]);
    if (scheme == this)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, fullName,
                               "@ziqstr_CObject_processSchemeAttribute_CircularSchemeRef Circular scheme '%1' "
                               "reference.",
                               parts[0]);

    // Both sides first: a copy that fails leaves a link that release undoes.
    auto& pairs = scheme->schemedObjects[this];
    schemeObjects[scheme] = 0;

    // A bare scheme name copies every attribute under its own name and leaves the pair map empty,
    // which makes later pushes forward every name unchanged.
    if (parts.getItemCount() == 1) {
        for (auto it = scheme->attributes.begin(); it != scheme->attributes.end(); ++it) {
            if (long err = setAttributeLiteral(it->key, it->value, callNow))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
        return 0;
    }
    for (int i = 1; i < parts.getItemCount(); ++i) {
        CParts names;
        // "a=b" maps the scheme's a onto this object's b, and "a" alone maps a onto a; for
        // example, "Base color=tint" copies Base's color into tint.
        parts[i].split(names, '=', true);
        if (names.isEmpty())
            continue;
        CString const& from = names[0];
        CString const& to = names.getItemCount() > 1 ? names[1] : names[0];
        pairs[from] = to;
        // A "scheme" pair is recorded for pushes, but its current value is not copied.
        if (from == "scheme")
            continue;
        // A name the scheme does not have yet is only linked, and a later push delivers it.
        if (CAttribute const* found = scheme->findAttribute(from)) {
            if (long err = setAttributeLiteral(to, *found, callNow))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    return 0;
}

bool CObject::isPushing(CString const& name) const
{
    for (CSchemePush const* p = schemePushes; p; p = p->next)
        if (*p->name == name)
            return true;
    return false;
}

// For example, if A and B are each a scheme of the other and A pushes "x", then B sets x and
// pushes it back to A. A is still pushing "x", so B stops with a cycle error.
long CObject::updateSchemedObjects(CString const& name, CAttribute const& value)
{
    if (schemedObjects.isEmpty())
        return 0;
    // Links that lead back round would push without end.
    if (isPushing(name))
        return cycleError(name, fullName, fullName);
    // The frame lives on this call's stack, so schemePushes is restored before every return past
    // this point.
    CSchemePush const frame{&name, schemePushes};
    schemePushes = &frame;

    long err = 0;
    auto it = schemedObjects.begin();
    while (it != schemedObjects.end()) {
        CObject* const linked = it->key;
        // The pair's text is copied: the push may change this map.
        CString target;
        // An empty pair map stands for a whole-scheme link; otherwise only listed names are
        // pushed, under their mapped names.
        bool push = it->value.isEmpty();
        if (push) {
            target = name;
        } else if (auto* pair = it->value.findNode(name)) {
            target = pair->value;
            push = true;
        }
        if (push) {
            if (linked->isPushing(target)) {
                err = cycleError(target, linked->fullName, fullName);
                break;
            }
            if ((err = linked->onSchemeAttributeChange(this, target, value))) {
                err = ZIQ_PASS_OBJECT_ERROR(err);
                break;
            }
        }
        // Continue after the linked object's key, which the push may have erased.
        it = schemedObjects.findFloor(cptr<CObject*>(linked));
        // findFloor gives the largest key not above linked. If linked was erased, stepping from
        // the floor still lands after it. If no key is at or below it, the next one is the first.
        it = it == schemedObjects.end() ? schemedObjects.begin() : ++it;
    }
    schemePushes = frame.next;
    return err;
}

// The scheme that pushed is not used here, and callNow is always true.
long CObject::onSchemeAttributeChange(CObject*, CString const& name, CAttribute const& value)
{
    // The value as stored: the scheme object resolved it when it was set,
    // and braces left in it are text from outside, which stays literal.
    if (long err = setAttributeLiteral(name, value, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
