/*
 * Finds named templates and replays a template's stored body onto an instance. findTemplate takes
 * the first match up the parent chain, then the shared root's map.
 */
#include "Core/Objects/CObjectTemplate.h"

namespace ziq {

CObject* CObject::findTemplate(CString const& name) const
{
    // Nearer declarations hide farther ones; the shared root's serve every tree.
    for (CObject const* at = this; at; at = at->parent) {
        if (auto* found = at->templateMap.findNode(name))
            return found->value;
    }
    if (CObject const* shared = SharedObject.get()) {
        if (auto* found = shared->templateMap.findNode(name))
            return found->value;
    }
    return nullptr;
}

// The `children` flag picks the pass: true loads only child records, false sets only attributes,
// and neither runs init. Each call starts with a full text budget.
long CObject::applyTemplateBody(bool children)
{
    CTemplateData const* record = templateMadeFrom ? templateMadeFrom->templateRecord.get() : nullptr;
    if (!record)
        return 0;
    CXMLCursor cursor = record->bodyCursor();
    cursor.textLeft = record->strings->textLimit;
    if (long err = loadXMLDataInner(cursor, record->strings.get(), record->inPlace, false, true, children, !children))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
