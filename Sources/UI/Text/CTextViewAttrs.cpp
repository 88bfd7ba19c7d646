#include "UI/Text/CTextView.h"

namespace ziq {

long CTextView::attrFontName(CAttribute& value)
{
    (void)value;
    return 0;
}

long CTextView::attrIsParagraphHoverable(CAttribute& value)
{
    (void)value;
    return 0;
}

long CTextView::attrIsParagraphSelectable(CAttribute& value)
{
    (void)value;
    return 0;
}

long CTextView::attrIsTextWrapped(CAttribute& value)
{
    (void)value;
    return 0;
}

long CTextView::attrLineHeightModifier(CAttribute& value)
{
    (void)value;
    return 0;
}

long CTextView::attrMaxTextHeight(CAttribute& value)
{
    (void)value;
    return 0;
}

long CTextView::attrParagraphHoverColor(CAttribute& value)
{
    (void)value;
    return 0;
}

long CTextView::attrParagraphSelectColor(CAttribute& value)
{
    (void)value;
    return 0;
}

long CTextView::attrParagraphSelectTextColor(CAttribute& value)
{
    (void)value;
    return 0;
}

long CTextView::attrParagraphSpacing(CAttribute& value)
{
    (void)value;
    return 0;
}

long CTextView::attrTextAlignment(CAttribute& value)
{
    (void)value;
    return 0;
}

long CTextView::attrTextAlignmentV(CAttribute& value)
{
    (void)value;
    return 0;
}

long CTextView::attrTextColor(CAttribute& value)
{
    (void)value;
    return 0;
}

long CTextView::attrTextColor1(CAttribute& value)
{
    (void)value;
    return 0;
}

long CTextView::attrTextColor2(CAttribute& value)
{
    (void)value;
    return 0;
}

long CTextView::attrTitle(CAttribute& value)
{
    (void)value;
    return 0;
}

void CTextView::setTextViewColor(int index, CAttribute& value)
{
    (void)index;
    (void)value;
}

} // namespace ziq
