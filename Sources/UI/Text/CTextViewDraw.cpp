#include "UI/Text/CTextView.h"

namespace ziq {

long CTextView::handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip)
{
    return CView::handleViewAreaUpdate(total, clip);
}

void CTextView::updateClipRegions() {}

long CTextView::updateCompactSize()
{
    return 0;
}

long CTextView::updateRatio()
{
    return 0;
}

long CTextView::doScrollToParagraph()
{
    return 0;
}

bool CTextView::prepareDraw()
{
    return true;
}

void CTextView::draw(CSector const& sector) const
{
    (void)sector;
}

} // namespace ziq
