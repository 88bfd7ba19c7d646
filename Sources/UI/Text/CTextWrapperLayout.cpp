// The update cycle, measurement, settings and paragraph operations of the
// text wrapper.
#include <cfloat>
#include <cmath>
#include <type_traits>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CLocalSettings.h"
#include "Other/Graphics/CFont.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Text/CTextOwner.h"
#include "UI/Text/CTextWrapper.h"

namespace ziq {

namespace {

// getItemEnabled compares this many leading characters with DisabledPrefix, and
// assignParagraphText and setItemEnabled cut exactly this many off a disabled text.
constexpr int DisabledPrefixLength = 5; // "[N/A]"

// The tolerance is absolute, so for magnitudes above about 1 only an exact match counts as
// unchanged; near zero it absorbs rounding noise.
bool differs(double a, double b)
{
    return std::fabs(a - b) > DBL_EPSILON;
}

// std::round sends halves away from zero: 10.5 gives 11 and -2.5 gives -3.
double roundAway(double v)
{
    return std::round(v);
}

} // namespace

// Every reader calls this first, so queued edits and setting changes take effect here. Unless
// isNoParagraphAllowed is set, an empty wrapper gets one empty paragraph; assignParagraphText
// queues it, so it is wrapped below.
void CTextWrapper::update()
{
    while (paragraphs.isEmpty() && !isNoParagraphAllowed) {
        paragraphs.add();
        assignParagraphText(0, CString());
    }
    // A full update wraps every paragraph and forces a restack even when there are no paragraphs.
    // Otherwise only queued indices are wrapped, and a repeated index is wrapped again.
    if (isFullUpdateRequired) {
        isFullUpdateRequired = false;
        isLayoutChanged = true; // also with no paragraph to wrap
        for (int i = 0; i < paragraphs.getItemCount(); ++i)
            wrapParagraph(i);
    } else {
        for (int k = 0; k < changedParagraphs.getItemCount(); ++k)
            wrapParagraph(changedParagraphs[k]);
    }
    // The queue is cleared only after wrapping, so indices added by the empty-paragraph step above
    // are wrapped first.
    changedParagraphs.clear();
    // Without a layout change the stacked positions, the line index and the measured size from the
    // last stack stay as they are.
    if (!isLayoutChanged)
        return;
    isLayoutChanged = false;
    stackLines();
}

void CTextWrapper::stackLines()
{
    lineIndex.clear();
    textWidth = 0.0;
    double y = 0.0;
    CLine* previous = nullptr;
    for (int p = 0; p < paragraphs.getItemCount(); ++p) {
        CParagraph& paragraph = paragraphs[p];
        paragraph.height = 0.0;
        paragraph.top = roundAway(y);
        if (p > 0)
            y += paragraphSpacing;
        for (int l = 0; l < paragraph.lines.getItemCount(); ++l) {
            CLine& line = paragraph.lines[l];
            line.previous = previous;
            if (previous)
                previous->next = &line;
            line.next = nullptr;
            line.y = roundAway(y);
            line.indexTop = y;
            // The key is the unrounded top. A zero-height line has the same key as the line after
            // it, and that line replaces it in the index.
            lineIndex[y] = &line;
            y += line.height;
            paragraph.height += line.height;
            if (line.width > textWidth)
                textWidth = line.width;
            previous = &line;
        }
    }
    // With no lines at all, the text still measures one line of ascent plus descent.
    textHeight = lineIndex.isEmpty() ? ascent + descent : y;
    if (textAlignmentV != AlignVCenter || paragraphs.isEmpty())
        return;
    // With available height 100 and text height 41, the offset is 29.5. paragraph.top keeps the
    // fraction, while line.y is rounded again. indexTop and the lineIndex keys are not shifted.
    double const offset = (availableHeight - textHeight) * 0.5;
    for (int p = 0; p < paragraphs.getItemCount(); ++p) {
        CParagraph& paragraph = paragraphs[p];
        paragraph.top += offset;
        for (int l = 0; l < paragraph.lines.getItemCount(); ++l)
            paragraph.lines[l].y = roundAway(paragraph.lines[l].y + offset);
    }
}

void CTextWrapper::getTextSize(double& width, double& height)
{
    // Brings the layout up to date first, so the size includes pending edits.
    update();
    width = textWidth;
    height = textHeight;
}

CTextWrapper::CParagraph* CTextWrapper::getParagraph(int index)
{
    update();
    // An out-of-range index gets emptyParagraph, which update never fills.
    return index >= 0 && index < paragraphs.getItemCount() ? &paragraphs[index] : &emptyParagraph;
}

int CTextWrapper::addParagraph(CString const& text)
{
    int const index = paragraphs.getItemCount();
    paragraphs.add();
    assignParagraphText(index, text);
    return index;
}

// Lines store their paragraph number, so every later paragraph is renumbered after the shift. The
// new paragraph's lines come from its wrap in update. The layout flag makes update restack
// everything below.
void CTextWrapper::insertParagraph(int index, CString const& text)
{
    paragraphs.insert(index);
    assignParagraphText(index, text);
    for (int p = index + 1; p < paragraphs.getItemCount(); ++p) {
        for (int l = 0; l < paragraphs[p].lines.getItemCount(); ++l)
            paragraphs[p].lines[l].paragraph = p;
    }
    isLayoutChanged = true;
}

void CTextWrapper::insertParagraphs(int index, CStructArray<CString, 32> const& texts)
{
    int const count = paragraphs.getItemCount();
    int const added = texts.getItemCount();
    if (added == 0)
        return;
    // Appended, then moved into place in one reorder.
    CArray<int, 32> order;
    // order[i] names the slot that ends at position i. With count 3, index 1 and added 2 it is
    // [0,3,4,1,2]: the two slots appended at 3 and 4 move to positions 1 and 2.
    order.setItemCount(count + added);
    for (int i = 0; i < count + added; ++i)
        order[i] = i < index ? i : i < index + added ? count + (i - index) : i - added;
    paragraphs.setItemCount(count + added);
    paragraphs.reorder(&order[0]);
    for (int n = 0; n < added; ++n)
        assignParagraphText(index + n, texts[n]);
    for (int p = index + added; p < paragraphs.getItemCount(); ++p) {
        for (int l = 0; l < paragraphs[p].lines.getItemCount(); ++l)
            paragraphs[p].lines[l].paragraph = p;
    }
    isLayoutChanged = true;
}

void CTextWrapper::deleteParagraph(int index)
{
    paragraphs.erase(index);
    for (int p = index; p < paragraphs.getItemCount(); ++p) {
        for (int l = 0; l < paragraphs[p].lines.getItemCount(); ++l)
            paragraphs[p].lines[l].paragraph = p;
    }
    isLayoutChanged = true;
}

// Comparison is against the stored text, which has the disabled prefix removed and is cut to
// maxParagraphLength. A disabled or overlong text therefore never matches and is always stored and
// re-wrapped again.
bool CTextWrapper::changeParagraph(int index, CString const& text)
{
    if (index < 0 || index >= paragraphs.getItemCount() || paragraphs[index].text == text)
        return false;
    assignParagraphText(index, text);
    return true;
}

void CTextWrapper::assignParagraphText(int index, CString const& text)
{
    CParagraph& paragraph = paragraphs[index];
    paragraph.isDisabled = false;
    paragraph.text = text;
    // The disabled prefix is recognised only in markup mode; in plain mode it stays part of the
    // text.
    if (isMarkup && !getItemEnabled(text)) {
        paragraph.isDisabled = true;
        paragraph.text = text.substr(DisabledPrefixLength);
    }
    // The cut comes after the prefix is removed, so the prefix does not count. With a limit of 10,
    // a disabled text of 17 characters loses 5 and then 2 more.
    if (maxParagraphLength > 0 && paragraph.text.getLength() > maxParagraphLength)
        paragraph.text = paragraph.text.substr(0, maxParagraphLength);
    // Queued even when the text is unchanged, so the same index can appear more than once.
    changedParagraphs.add(index);
}

void CTextWrapper::clearParagraphs()
{
    for (int i = paragraphs.getItemCount() - 1; i >= 0; --i)
        paragraphs.erase(i);
    // Queued indices would point at erased paragraphs. A full update with no paragraphs still
    // restacks, and unless isNoParagraphAllowed the next update adds one empty paragraph.
    changedParagraphs.clear();
    isLayoutChanged = true;
    isFullUpdateRequired = true;
}

void CTextWrapper::setActiveParagraph(int index)
{
    if (index == activeParagraph)
        return;
    // Both the old and new active paragraph are re-wrapped, because only the active one shows the
    // prefix in its display text. -1 can be queued here; wrapParagraph ignores an index out of
    // range.
    for (int changed : {activeParagraph, index}) {
        if (changedParagraphs.find(changed) < 0)
            changedParagraphs.add(changed);
    }
    activeParagraph = index;
    if (ownerView)
        ownerView->recompactTextArea();
}

void CTextWrapper::setActiveParagraphPrefix(CString const& prefix)
{
    if (prefix == activeParagraphPrefix)
        return;
    activeParagraphPrefix = prefix;
    // Only the active paragraph's display text uses the prefix, so only it is queued.
    if (activeParagraph >= 0 && changedParagraphs.find(activeParagraph) < 0)
        changedParagraphs.add(activeParagraph);
}

void CTextWrapper::getFontParams(CFont const* font, double& ascentMax, double& descentMax, double& capHeightMax)
{
    if (!font)
        return;
    // A UI scale of zero or below is treated as 1.
    double const scale = LocalSettings.uiScale > 0.0 ? LocalSettings.uiScale : 1.0;
    // Each metric is rounded before it is compared. Cap height is ascent minus internal leading:
    // ascent 12 and internal leading 3 at scale 1.5 give 18 and 5 (4.5 rounded up), so the cap
    // height is 13.
    double const a1 = roundAway(font->ascent * scale);
    double const a2 = roundAway(font->descent * scale);
    double const a3 = roundAway(font->internalLeading * scale);
    if (a1 > ascentMax)
        ascentMax = a1;
    if (a2 > descentMax)
        descentMax = a2;
    if (a1 - a3 > capHeightMax)
        capHeightMax = a1 - a3;
}

long CTextWrapper::setFontObject(CFontObject const* fontObject)
{
    if (!fontObject)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               CString("@ziqstr_CTextWrapper_setFontObject_NoFontObject Font object is empty."));
    // The metrics restart from zero and become the maxima over all five styles, so mixed styles in
    // one line fit within them.
    ascent = descent = capHeight = 0.0;
    CFont* const regular = fontObject->getFont(CFontObject::Regular);
    auto style = [&](int slot) {
        CFont* font = fontObject->getFont(slot);
        // A style the object lacks falls back to the regular font. If that is null too, the slot
        // is null and getFontParams skips it.
        return font ? font : regular;
    };
    CFont** const slots[] = {&fontBold, &fontBoldItalic, &fontItalic, &fontRegular, &fontSuperscript};
    int const styles[] = {CFontObject::Bold, CFontObject::BoldItalic, CFontObject::Italic, CFontObject::Regular,
                          CFontObject::Superscript};
    for (int k = 0; k < 5; ++k) {
        CFont* const font = style(styles[k]);
        // Only a different font pointer forces a full re-wrap; metrics alone do not.
        if (*slots[k] != font) {
            *slots[k] = font;
            isFullUpdateRequired = true;
        }
        getFontParams(font, ascent, descent, capHeight);
    }
    return 0;
}

bool CTextWrapper::getItemEnabled(CString const& text)
{
    int const n = DisabledPrefixLength;
    // A text shorter than the prefix can never carry it, so it counts as enabled.
    return text.getLength() < n || text.substr(0, n) != DisabledPrefix;
}

CString CTextWrapper::setItemEnabled(CString const& text, int enabled)
{
    bool const isEnabled = getItemEnabled(text);
    // Enabling an enabled text or disabling a disabled one returns the text as it was, so the
    // prefix is never doubled.
    if (enabled)
        return isEnabled ? text : text.substr(DisabledPrefixLength);
    return isEnabled ? CString(DisabledPrefix) + text : text;
}

// A changed layout setting re-wraps everything at the next update.
template <class T>
void CTextWrapper::setLayoutValue(T& field, T value)
{
    bool changed;
    // Floating-point settings use the tolerance in differs; enums and bools compare exactly.
    if constexpr (std::is_floating_point_v<T>)
        changed = differs(value, field);
    else
        changed = value != field;
    if (changed) {
        field = value;
        isFullUpdateRequired = true;
    }
}

void CTextWrapper::setWrapWidth(double value)
{
    setLayoutValue(wrapWidth, value);
}

void CTextWrapper::setAvailableHeight(double value)
{
    setLayoutValue(availableHeight, value);
}

void CTextWrapper::setIsWrapped(bool value)
{
    setLayoutValue(isWrapped, value);
}

void CTextWrapper::setTextAlignment(ETextAlignment value)
{
    setLayoutValue(textAlignment, value);
}

void CTextWrapper::setTextAlignmentV(ETextAlignmentV value)
{
    setLayoutValue(textAlignmentV, value);
}

void CTextWrapper::setLineHeightModifier(double value)
{
    setLayoutValue(lineHeightModifier, value);
}

void CTextWrapper::setParagraphSpacing(double value)
{
    // Spacing only moves paragraphs apart and never changes line breaks, so a restack is enough.
    if (differs(value, paragraphSpacing)) {
        paragraphSpacing = value;
        isLayoutChanged = true; // restacked, not re-wrapped
    }
}

void CTextWrapper::setInnerBorder(double left, double top, double right, double bottom)
{
    // Only the left and right borders change the width lines wrap in. Top and bottom are stored
    // without any update.
    if (differs(left, innerBorderLeft) || differs(right, innerBorderRight))
        isFullUpdateRequired = true;
    innerBorderLeft = left;
    innerBorderTop = top;
    innerBorderRight = right;
    innerBorderBottom = bottom;
}

void CTextWrapper::setIsPassword(bool value)
{
    // Password mode changes the display text to stars, so every paragraph is re-wrapped.
    setLayoutValue(isPassword, value);
}

void CTextWrapper::setIsMarkup(bool value)
{
    // Texts already stored keep the disabled state their prefix gave them; the re-wrap only
    // changes how tags are read.
    setLayoutValue(isMarkup, value);
}

} // namespace ziq
