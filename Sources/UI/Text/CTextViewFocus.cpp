#include "UI/Text/CTextView.h"

namespace ziq {

long CTextView::onBlur()
{
    return CView::onBlur();
}

long CTextView::onFocus(CAttributeMap& params)
{
    return CView::onFocus(params);
}

long CTextView::onKeyPress(CAttributeMap& params)
{
    return CView::onKeyPress(params);
}

long CTextView::onCopy()
{
    return 0;
}

long CTextView::onPaste()
{
    return 0;
}

long CTextView::onCursorTimer()
{
    return 0;
}

long CTextView::processTabKey(bool isBackward)
{
    (void)isBackward;
    return 0;
}

long CTextView::changeFocus(CString const& viewName, bool isTab)
{
    (void)viewName;
    (void)isTab;
    return 0;
}

} // namespace ziq
