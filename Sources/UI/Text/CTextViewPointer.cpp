#include "UI/Text/CTextView.h"

namespace ziq {

long CTextView::onMouseEnter()
{
    return CView::onMouseEnter();
}

long CTextView::onMouseExit()
{
    return CView::onMouseExit();
}

long CTextView::onMouseTopExit()
{
    return CView::onMouseTopExit();
}

long CTextView::onMouseMove(CAttributeMap& params)
{
    return CView::onMouseMove(params);
}

long CTextView::onMousePress(CAttributeMap& params)
{
    return CView::onMousePress(params);
}

long CTextView::onMouseRelease(CAttributeMap& params)
{
    return CView::onMouseRelease(params);
}

long CTextView::onMouseReleaseR(CAttributeMap& params)
{
    return CView::onMouseReleaseR(params);
}

long CTextView::onMouseWheel(CAttributeMap& params)
{
    return CView::onMouseWheel(params);
}

long CTextView::onAutoClick(CAttributeMap& params)
{
    (void)params;
    return 0;
}

} // namespace ziq
