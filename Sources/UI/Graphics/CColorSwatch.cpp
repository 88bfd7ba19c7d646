/*
 * Builds the index-to-name table once, from children marked is-color, after the base class has set
 * them up; lookups read only that table.
 */
#include "UI/Graphics/CColorSwatch.h"

namespace ziq {

CColorSwatch::~CColorSwatch() = default;

CObject* CColorSwatch::create()
{
    return new CColorSwatch;
}

long CColorSwatch::initChilds()
{
    if (long code = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(code);
    for (int i = 0; i < getChildCount(); ++i) {
        CObject const* child = getChild(i);
        if (!child->getBoolAttribute("is-color"))
            continue;
        // A later child with the same number wins.
        colorNames[child->getIntAttribute("index")] = child->getStringAttribute("color");
    }
    return 0;
}

CString const& CColorSwatch::getColor(int index) const
{
    auto* found = colorNames.findNode(index);
    // A missing number gives the shared empty string.
    return found ? found->value : CString::EmptyString;
}

} // namespace ziq
