/*
 * Builds a remapping definition's ordered list of (old, new) parameter name pairs, first from the
 * "orig"/"new" attributes, then from each "content" child's "value" text. initChilds drives the
 * reading, and parseContent splits one text into pairs. Every pair passes through addRemapping,
 * which checks it against the map `seen` of pairs accepted so far before appending it.
 */
#include "Audio/Params/CAudioParamRemapDef.h"

namespace ziq {

CObject* CAudioParamRemapDef::create()
{
    return new CAudioParamRemapDef;
}

void CAudioParamRemapDef::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

bool CAudioParamRemapDef::isRemapCycle(CMap<CString, CString> const& remaps, CString const& oldName,
                                       CString const& newName)
{
    // The lambda turns a map lookup into the `next` step. It yields a pointer to the stored new
    // name, or null when the name has no entry, which ends the walk.
    return isRemapCycle(oldName, newName, [&remaps](CString const& name) -> CString const* {
        auto* node = remaps.findNode(name);
        return node ? &node->value : nullptr;
    });
}

long CAudioParamRemapDef::initChilds()
{
    if (long err = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The pairs so far, old to new, as the collector will hold them once a
    // process registers them in this order.
    CMap<CString, CString> seen;
    CString const& orig = getStringAttribute("orig");
    CString const& renamed = getStringAttribute("new");
    // A pair comes from the attributes only when both are set; one without the other is skipped
    // without an error.
    if (!orig.isEmpty() && !renamed.isEmpty()) {
        if (long err = addRemapping(seen, orig, renamed))
            return err;
    }
    for (int i = 0; i < getChildCount(); ++i) {
        CObject const* child = getChild(i);
        if (child->getTag() != "content")
            continue;
        CString const& text = child->getStringAttribute("value");
        if (text.isEmpty())
            continue;
        if (long err = parseContent(seen, text))
            return err;
    }
    if (remappings.isEmpty())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamRemapDef_init_NoRemapsDefined No remappings defined.");
    return 0;
}

long CAudioParamRemapDef::parseContent(CMap<CString, CString>& seen, CString const& text)
{
    // Pairs end with ";"; a text without any ";" separates them by blanks.
    int const separator = text.findChar(';') >= 0 ? ';' : ' ';
    CStructArray<CString, 32> pieces;
    text.split(pieces, separator, true);
    CStructArray<CString, 32> parts;
    for (int i = 0; i < pieces.getItemCount(); ++i) {
        pieces[i].split(parts, '=', true);
        // With the blank separator, "a = b" splits into the pieces "a", "=" and "b". The piece "a"
        // has no second part and fails, so blank-separated pairs must be written as "a=b".
        CString const oldName = parts.getItemCount() == 2 ? parts[0].trim() : CString();
        CString const newName = parts.getItemCount() == 2 ? parts[1].trim() : CString();
        // A name of blanks alone would stand for the process itself.
        if (oldName.isEmpty() || newName.isEmpty())
            return createErrorCode(
                0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                "@ziqstr_CAudioParamRemapDef_init_InvalidRemap Invalid remapping string '%1' defined.", text);
        if (long err = addRemapping(seen, oldName, newName))
            return err;
    }
    return 0;
}

long CAudioParamRemapDef::addRemapping(CMap<CString, CString>& seen, CString const& oldName, CString const& newName)
{
    // A lookup would follow a cycle forever.
    if (isRemapCycle(seen, oldName, newName))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamRemapDef_init_RemapCycle Remapping '%1' to '%2' leads back to '%1'.",
                               oldName, newName);
    // The map keeps only the latest new name for an old name, while `remappings` keeps each pair
    // in order, duplicates included. The cycle check has already looked past the replaced entry.
    seen[oldName] = newName;
    remappings.add(CRemapping(oldName, newName));
    return 0;
}

} // namespace ziq
