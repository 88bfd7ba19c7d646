#include "UI/Text/CTextView.h"

namespace ziq {

long CTextView::showEditBox(int paragraphIndex, bool askOwner)
{
    (void)paragraphIndex;
    (void)askOwner;
    return 0;
}

long CTextView::doShowEditBox()
{
    return 0;
}

void CTextView::hideEditBox() {}

long CTextView::onEditBoxTextChanged(CAttributeMap& params)
{
    (void)params;
    return 0;
}

long CTextView::onEditBoxTimer()
{
    return 0;
}

long CTextView::onVirtualKeyboardPress(CAttributeMap& params)
{
    (void)params;
    return 0;
}

} // namespace ziq
