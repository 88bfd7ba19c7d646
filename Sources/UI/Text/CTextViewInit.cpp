#include "UI/Text/CTextView.h"

namespace ziq {

long CTextView::init()
{
    return CView::init();
}

long CTextView::initChilds()
{
    return CView::initChilds();
}

void CTextView::performRelease()
{
    CView::performRelease();
}

int CTextView::addParagraph(CString const& text, bool updateSize)
{
    (void)text;
    (void)updateSize;
    return 0;
}

long CTextView::updateSelectedParagraph(bool sendEvent)
{
    (void)sendEvent;
    return 0;
}

} // namespace ziq
