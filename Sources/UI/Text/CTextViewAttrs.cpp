/*
 * Applies the text view's attributes. Each handler stores the value in the editor or in a view
 * field, then queues what the change needs: a redraw, a compact size update or a layout update.
 * The handlers run only through the thunks, which check for an editor first, and several of them
 * return early when the value matches what is already held.
 */
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CLocalSettings.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Text/CTextView.h"

namespace ziq {

long CTextView::attrFontName(CAttribute& value)
{
    CString const& name = value.getString();
    if (name.isEmpty())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CTextView_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
    // A name that did not resolve is not looked up again until it changes.
    if (name == fontName)
        return 0;
    fontName = name;
    // The name is stored before the lookup, so a failed name is remembered. An object that exists
    // under the name but is not a font fails in the same way.
    auto* font = dynamic_cast<CFontObject*>(findObject(fontName));
    if (!font)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CTextView_attrFontName_NoFont Font '%1' not found.", fontName);
    // A new font changes the text's measured size, so the compact width and height are recomputed
    // after the editor takes the font.
    if (long err = editor->setFontObject(font))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = updateCompactSize())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CTextView::attrIsParagraphHoverable(CAttribute& value)
{
    editor->isParagraphHoverable = value.getBool(false);
    return 0;
}

long CTextView::attrIsParagraphSelectable(CAttribute& value)
{
    editor->isParagraphSelectable = value.getBool(false);
    return 0;
}

long CTextView::attrIsTextWrapped(CAttribute& value)
{
    // Only a change re-wraps the editor. isTextWrapped also decides whether updateCompactSize sets
    // a compact width: a wrapped text sets only its compact height.
    bool const wrapped = value.getBool(false);
    if (wrapped != isTextWrapped) {
        isTextWrapped = wrapped;
        editor->setIsWrapped(wrapped);
    }
    return 0;
}

long CTextView::attrLineHeightModifier(CAttribute& value)
{
    // The value is given in unscaled units: 4 at a uiScale of 1.5 reaches the editor as 6.
    editor->setLineHeightModifier(value.getDouble(0.0) * LocalSettings.uiScale);
    return 0;
}

long CTextView::attrMaxTextHeight(CAttribute& value)
{
    // The limit is stored unscaled and applied by handleViewAreaUpdate. The forced area update
    // asks the expression system to recompute the area now.
    maxTextHeight = value.getDouble(0.0);
    if (viewArea) {
        viewArea->isUpdateForced = true;
        viewArea->expressionSystem->updateObject(viewArea);
    }
    return 0;
}

void CTextView::setTextViewColor(int index, CAttribute& value)
{
    // Without a colour table the value is dropped, but the view is still redrawn.
    if (viewColors)
        viewColors->setColor(index, value.getString());
    redrawAll();
}

long CTextView::attrParagraphHoverColor(CAttribute& value)
{
    setTextViewColor(ColorHover, value);
    return 0;
}

long CTextView::attrParagraphSelectColor(CAttribute& value)
{
    setTextViewColor(ColorSelect, value);
    return 0;
}

long CTextView::attrParagraphSelectTextColor(CAttribute& value)
{
    setTextViewColor(ColorSelectText, value);
    return 0;
}

long CTextView::attrTextColor(CAttribute& value)
{
    setTextViewColor(ColorText, value);
    return 0;
}

long CTextView::attrTextColor1(CAttribute& value)
{
    setTextViewColor(ColorText1, value);
    return 0;
}

long CTextView::attrTextColor2(CAttribute& value)
{
    setTextViewColor(ColorText2, value);
    return 0;
}

long CTextView::attrParagraphSpacing(CAttribute& value)
{
    // Scaled like the line height modifier: 10 at a uiScale of 2 sets the paragraphs 20 apart.
    editor->setParagraphSpacing(value.getDouble(0.0) * LocalSettings.uiScale);
    return 0;
}

long CTextView::attrTextAlignment(CAttribute& value)
{
    // Exact names only: anything else, "center" among them, centres.
    CString const& text = value.getString();
    CTextWrapper::ETextAlignment alignment = CTextWrapper::AlignCenter;
    if (text == "left")
        alignment = CTextWrapper::AlignLeft;
    else if (text == "right")
        alignment = CTextWrapper::AlignRight;
    else if (text == "justify")
        alignment = CTextWrapper::AlignJustify;
    if (alignment != editor->textAlignment) {
        editor->setTextAlignment(alignment);
        redrawAll();
    }
    return 0;
}

long CTextView::attrTextAlignmentV(CAttribute& value)
{
    // Only the exact name "top" aligns to the top; any other value, including "center" and empty,
    // centres the text vertically.
    auto const alignment = value.getString() == "top" ? CTextWrapper::AlignVTop : CTextWrapper::AlignVCenter;
    if (alignment != editor->textAlignmentV) {
        editor->setTextAlignmentV(alignment);
        redrawAll();
    }
    return 0;
}

long CTextView::attrTitle(CAttribute& value)
{
    // What the user is typing is not overwritten unless the view asks for it.
    if (isFocused && !doUpdateWhenFocused)
        return 0;
    CString const& text = value.getString();
    editor->update();
    // An unchanged single paragraph is left alone. The title "Ok" over the one paragraph "Ok"
    // returns here, but over "Ok" followed by a second paragraph it rebuilds the text as one
    // paragraph.
    if (editor->getParagraph(0)->text == text && editor->getParagraphCount() < 2)
        return 0;
    title = text;
    editor->clearParagraphs();
    editor->addParagraph(title);
    if (long err = updateCompactSize())
        return ZIQ_PASS_OBJECT_ERROR(err);
    redrawAll();
    // This runs while focused only when doUpdateWhenFocused is set. The new text then comes up
    // wholly selected.
    if (isFocused)
        editor->selectAll(true);
    return 0;
}

} // namespace ziq
