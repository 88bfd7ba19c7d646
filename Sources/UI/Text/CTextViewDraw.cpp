// Sizing and drawing of the text view: what the layout reports (borders,
// wrap width, the height limit, row, selection and cursor regions, compact
// size, scroll ratios), the colours of a frame resolved on the main thread,
// and the lines drawn into a sector on whichever thread draws it.
#include <cmath>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CLocalSettings.h"
#include "Other/Graphics/CImage.h"
#include "Other/Graphics/CImageLayer.h"
#include "UI/Graphics/CSector.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Params/CDynList.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/CViewEvents.h"

namespace ziq {

namespace {

constexpr double ChangeLimit = 2.220446049250313e-16;
// A selection or cursor rectangle at least this wide and high is drawn.
constexpr double MinShownSize = 1e-05;
// Rows are filled with the brightest shade of their colour.
constexpr int RowFillShade = 255;
// The height limit takes over this far below the text's height.
constexpr double MaxTextHeightMargin = 8.0;
// Room added to a text under the height limit.
constexpr double TextHeightExtra = 0.3;
constexpr double CursorWidth = 2.0;

bool differs(double a, double b)
{
    return std::fabs(a - b) > ChangeLimit;
}

double uiScale()
{
    return LocalSettings.uiScale > 0.0 ? LocalSettings.uiScale : 1.0;
}

// Half away from zero, kept inside the pixel range so no value overflows.
int toPixel(double v)
{
    constexpr double Limit = 1e9;
    if (!(v > -Limit))
        return -int(Limit);
    return v < Limit ? int(std::round(v)) : int(Limit);
}

bool isShown(CRectangle const& r)
{
    return r.width >= MinShownSize && r.height >= MinShownSize;
}

// The visible share of content `full` long in `visible`; above 0.99 is all.
double visibleRatio(double visible, double full)
{
    double ratio = full > 1.0 ? visible / full : 1.0;
    ratio = ratio < 0.0 ? 0.0 : (ratio > 1.0 ? 1.0 : ratio);
    return ratio > 0.99 ? 1.0 : ratio;
}

void recompact(CViewArea* area)
{
    if (area && area->expressionSystem)
        area->expressionSystem->recompactObject(area);
}

// The paragraph without updating the layout (draw must not change it); the
// empty paragraph for an index out of range.
CTextWrapper::CParagraph const& paragraphAt(CTextWrapper const& text, int index)
{
    return index >= 0 && index < text.paragraphs.getItemCount() ? text.paragraphs[index] : text.emptyParagraph;
}

CString namedColourKey(CTextWrapper::CParagraph const& paragraph, int colourIndex, CImageLayer const* layer)
{
    CString key = colourIndex < paragraph.colourNames.getItemCount() ? paragraph.colourNames[colourIndex] : CString();
    key += layer->getColor();
    return key;
}

// Colour `index` of the view's table in its current colour state; null when
// the table has no such entry, or, with isFallbackUnset, when it holds the
// palette's fallback colour.
CColor const* tableColour(CViewColors* colors, int index, bool isFallbackUnset)
{
    if (!colors || index >= colors->colorNames.getItemCount())
        return nullptr;
    colors->update();
    // Without a palette nothing resolves; asking would log every frame.
    if (!colors->palette && !colors->dynamicPalette)
        return nullptr;
    CColor const* colour = colors->getColor(index);
    return isFallbackUnset && colour == colors->getFallbackColor() ? nullptr : colour;
}

// Rows open sub-lists only in a text fed by a computed list, which reports
// them; no other source has them.
bool isSubListParagraph(CTextView& view, int paragraph)
{
    CDynList* list = view.dynListSource.get();
    return list && list->getSubListId(view.dynListId, paragraph) != -1;
}

} // namespace

long CTextView::handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip)
{
    if (long err = CView::handleViewAreaUpdate(total, clip))
        return ZIQ_PASS_OBJECT_ERROR(err);
    CTextEditor* text = editor.get();
    if (!text)
        return 0;
    if (viewArea) {
        double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
        viewArea->getInnerBorder(left, top, right, bottom);
        if (differs(left, text->innerBorderLeft) || differs(right, text->innerBorderRight) ||
            differs(top, text->innerBorderTop) || differs(bottom, text->innerBorderBottom)) {
            text->setInnerBorder(left, top, right, bottom);
            text->requireFullUpdate();
        }
    }
    double w = 0.0, h = 0.0;
    text->getTextSize(w, h);
    if (maxTextHeight > 1.0 && differs(h, lastTextHeight)) {
        lastTextHeight = h;
        double const scaled = h / uiScale();
        double const height = maxTextHeight + MaxTextHeightMargin <= scaled ? maxTextHeight : scaled + TextHeightExtra;
        if (long err = setAttributePlain<double>("height", height, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        recompact(viewArea);
    }
    if (differs(total.width, text->wrapWidth)) {
        text->setWrapWidth(total.width);
        recompact(viewArea);
    }
    if (differs(total.height, text->availableHeight)) {
        text->setAvailableHeight(total.height);
        recompact(viewArea);
    }
    updateClipRegions();
    if (isEditBoxShowPending) {
        isEditBoxShowPending = false;
        if (long err = doShowEditBox())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (!isVirtualKeyboardCheckPending)
        return 0;
    isVirtualKeyboardCheckPending = false;
    CObject* window = parentView ? findObject(parentView->getStringAttribute("window")) : nullptr;
    if (window) {
        if (CObject* last = findObject(window->getStringAttribute("last-virtual-keyboard"))) {
            if (long err = last->runEvent(CViewEvents::CloseWindow))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    CAttributeMap params;
    params[CViewEventKeys::PopupTag] = getStringAttribute("virtual-keyboard-tag");
    params[CViewEventKeys::IsPopupToggleAlwaysCreate] = 1;
    params["window-alignment"] = CString("bottom-local-center");
    if (long err = runEvent(CViewEvents::PopupToggle, params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (window) {
        if (long err = window->setAttributeLiteral("last-virtual-keyboard", localPopupWindow, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

void CTextView::updateClipRegions()
{
    CTextEditor* text = editor.get();
    if (!text)
        return;
    text->update();
    int const hovered = text->getHoveredParagraph();
    int const selected = text->selectedParagraph;
    double const width = viewAreaTotal.width;
    CRectangle hover;
    if (hovered != selected) {
        CTextWrapper::CParagraph const* row = text->getParagraph(hovered);
        hover = CRectangle{0.0, row->top, width, row->height};
    }
    changeClipRegion(hoverClipRegion, hover);
    CTextWrapper::CParagraph const* row = text->getParagraph(selected);
    changeClipRegion(selectedParagraphClipRegion, CRectangle{0.0, row->top, width, row->height});
    CRectangle const* rects = selectionRects ? selectionRects : text->selectedAreas;
    for (int i = 0; i < 3; ++i)
        changeClipRegion(selectionClipRegions[i], rects[i]);
    CRectangle cursor;
    if (text->isCursorShown) {
        if (CTextWrapper::CLine const* line = text->getLineAt(text->cursor.lineTop, true))
            cursor = CRectangle{text->cursor.x, line->y, CursorWidth, line->height};
    }
    changeClipRegion(cursorClipRegion, cursor);
    if (!selectionRegionsActive)
        selectionRegionsActive = isShown(rects[0]) || isShown(rects[1]) || isShown(rects[2]) || isShown(cursor);
}

long CTextView::updateCompactSize()
{
    CTextEditor* text = editor.get();
    if (!text)
        return 0;
    double w = 0.0, h = 0.0;
    text->getTextSize(w, h);
    double const scale = uiScale();
    if (!isTextWrapped) {
        if (!text->isReadOnly)
            w += CursorWidth; // room for the cursor after the last character
        if (long err = setCompactSize(0, w / scale, scale))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (long err = setCompactSize(1, h / scale, scale))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = updateRatio())
        return ZIQ_PASS_OBJECT_ERROR(err);
    text->updateCursor();
    // Just after creation every size change keeps the selected row in sight.
    if (scrollToParagraph >= 0 && getTime() < scrollToDeadline) {
        if (long err = doScrollToParagraph())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CTextView::setCompactSize(int axis, double value, double scale)
{
    CString const name(axis == 0 ? "compact-width" : "compact-height");
    CAttribute const* held = findAttribute(name);
    if (held && held->getType() == CAttribute::Double && held->getDouble(0.0) == value && compactScales[axis] == scale)
        return 0;
    compactScales[axis] = scale;
    if (long err = setAttributePlain<double>(name, value, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CTextView::updateRatio()
{
    CTextEditor* text = editor.get();
    if (!text || !viewArea || !isScrollable)
        return 0;
    double const visibleW = viewArea->get(CViewArea::sizeX) - viewArea->get(CViewArea::scrollerSizeX);
    double const visibleH = viewArea->get(CViewArea::sizeY) - viewArea->get(CViewArea::scrollerSizeY);
    if (!(visibleH >= 1.0))
        return 0;
    double w = 0.0, h = 0.0;
    text->getTextSize(w, h);
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    viewArea->getInnerBorder(left, top, right, bottom);
    double const ratioX = visibleRatio(visibleW, std::round(left + w + right));
    double const ratioY = visibleRatio(visibleH, std::round(top + h + bottom));
    if (getDoubleAttribute("offset-x") > 1.0 - ratioX) {
        if (long err = setAttributePlain<double>("offset-x", 1.0 - ratioX, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (getDoubleAttribute("offset-y") > 1.0 - ratioY) {
        if (long err = setAttributePlain<double>("offset-y", 1.0 - ratioY, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (long err = setAttributePlain<double>("ratio-x", ratioX, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = setAttributePlain<double>("ratio-y", ratioY, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = redrawScrollers())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CTextView::doScrollToParagraph()
{
    CTextEditor* text = editor.get();
    int const p = scrollToParagraph;
    if (!text || !viewArea || p < 0 || !(viewAreaTotal.height >= 1.0))
        return 0;
    double const span = viewArea->isScrollable ? viewArea->get(CViewArea::virtualRatioY) : 1.0;
    double offset = 1.0 - span; // past the text: its end
    if (p < text->getParagraphCount()) {
        double const top = text->getParagraph(p)->top;
        if (top <= 1.0)
            return 0;
        double bottom = text->getParagraph(p + 1)->top;
        if (bottom < 1.0)
            bottom = top;
        double w = 0.0, h = 0.0;
        text->getTextSize(w, h);
        if (!(h > 0.0))
            return 0;
        double const visibleH = viewArea->get(CViewArea::sizeY) - viewArea->get(CViewArea::scrollerSizeY);
        offset = (top + bottom - visibleH) * 0.5 / h;
        offset = offset < 0.0 ? 0.0 : (offset > 1.0 - span ? 1.0 - span : offset);
    }
    if (long err = setAttributePlain<double>("offset-y", offset, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = redrawScrollers())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

bool CTextView::prepareDraw()
{
    CDrawData& d = drawData;
    d.hoverColour = tableColour(viewColors, ColorHover, true);
    d.selectColour = tableColour(viewColors, ColorSelect, true);
    d.selectTextColour = tableColour(viewColors, ColorSelectText, true);
    d.subListParagraphs.clear();
    d.slotColours.clear();
    d.namedColours.clear();
    CTextEditor* text = editor.get();
    if (!text)
        return true;
    text->update();
    for (auto it = text->lineIndex.begin(); it != text->lineIndex.end(); ++it) {
        CTextWrapper::CLine const* line = it->value;
        CTextWrapper::CParagraph const& paragraph = paragraphAt(*text, line->paragraph);
        for (int c = 0; c < line->characters.getItemCount(); ++c) {
            CTextWrapper::CLine::CCharacter const& ch = line->characters[c];
            if (!ch.image)
                continue;
            if (ch.colourIndex < 0) {
                int const slot = ch.colourSlot + ColorText;
                if (!d.slotColours.findNode(slot))
                    d.slotColours[slot] = tableColour(viewColors, slot, false);
                continue;
            }
            for (int l = 0; l < ch.image->getLayerCount(); ++l) {
                CString const key = namedColourKey(paragraph, ch.colourIndex, ch.image->getLayer(l));
                if (!d.namedColours.findNode(key))
                    d.namedColours[key] = viewColors ? viewColors->findColor(key) : nullptr;
            }
        }
        d.subListParagraphs[line->paragraph] = isSubListParagraph(*this, line->paragraph);
    }
    return true;
}

namespace {

CColor const* characterColour(CTextView::CDrawData const& d, CTextWrapper::CParagraph const& paragraph,
                              CTextWrapper::CLine::CCharacter const& ch, CImageLayer const* layer, bool isSelectedRow)
{
    if (isSelectedRow && ch.isText && d.selectTextColour)
        return d.selectTextColour;
    if (ch.colourIndex >= 0) {
        auto const* node = d.namedColours.findNode(namedColourKey(paragraph, ch.colourIndex, layer));
        return node ? node->value : nullptr;
    }
    auto const* node = d.slotColours.findNode(ch.colourSlot + CTextView::ColorText);
    return node ? node->value : nullptr;
}

// One line's glyphs and images from the sector's left edge to its right,
// and the row's sub-list marker.
void drawTextLine(CTextView const& view, CSector const& sector, CTextWrapper::CLine const& line)
{
    CTextEditor const* text = view.editor.get();
    CTextView::CDrawData const& d = view.drawData;
    CRectangle const& area = view.viewAreaTotal;
    CTextWrapper::CParagraph const& paragraph = paragraphAt(*text, line.paragraph);
    double const opacity = paragraph.isDisabled ? view.disabledParagraphOpacity : 1.0;
    if (line.paragraph == view.editedParagraph)
        return; // the edit box shows it
    bool const isSelectedRow = line.paragraph == text->selectedParagraph;
    double const left = sector.area.x;
    double const right = left + sector.area.width;
    double penX = area.x + line.x;
    double const lineTop = std::round(area.y) + line.y;
    for (int c = 0; c < line.characters.getItemCount(); ++c) {
        CTextWrapper::CLine::CCharacter const& ch = line.characters[c];
        // A separator has no advance and is drawn wherever the line starts.
        if (ch.image && (left <= penX + ch.advance || ch.isSeparator)) {
            CPointInt const at{toPixel(penX), toPixel(lineTop + line.topOffset + ch.y)};
            for (int l = 0; l < ch.image->getLayerCount(); ++l) {
                CImageLayer* layer = ch.image->getLayer(l);
                // A colour that did not resolve leaves the layer out.
                if (CColor const* colour = characterColour(d, paragraph, ch, layer, isSelectedRow))
                    view.drawImageLayer(sector, layer, at, view.mainClipRegion, colour, opacity, true, false);
            }
        }
        penX += ch.advance;
        if (ch.isSpace)
            penX += line.spaceExtra;
        if (right < penX)
            break;
    }
    if (!view.subListArrowImage || !d.hoverColour)
        return;
    auto const* marked = d.subListParagraphs.findNode(line.paragraph);
    if (!marked || !marked->value)
        return;
    CImageLayerData const& arrow = view.subListArrowImage->current;
    CPointInt const at{toPixel(area.x + area.width - arrow.imageWidth),
                       toPixel(area.y + line.y + line.topOffset + (line.height - arrow.imageHeight) * 0.5)};
    view.drawImageLayer(sector, view.subListArrowImage, at, view.mainClipRegion, d.hoverColour, 1.0, true, false);
}

} // namespace

void CTextView::draw(CSector const& sector) const
{
    CTextEditor const* text = editor.get();
    if (!text)
        return;
    CDrawData const& d = drawData;
    // The selected row takes the select colour, else the hover colour;
    // hovering another row fills that row.
    if (text->selectedParagraph >= 0 && !isDrawDisabled) {
        if (CColor const* fill = d.selectColour ? d.selectColour : d.hoverColour)
            drawFilledRect(sector, selectedParagraphClipRegion, fill, RowFillShade);
    }
    if (d.hoverColour)
        drawFilledRect(sector, hoverClipRegion, d.hoverColour, RowFillShade);
    // Lines by their uncentred tops: from the last one starting at or above
    // the sector (the first for a sector above the text) to the sector's end.
    double const top = sector.area.y - viewAreaTotal.y;
    double const bottom = top + sector.area.height;
    auto const& lines = text->lineIndex;
    auto it = lines.findFloor(top);
    if (it == lines.end())
        it = lines.begin();
    for (; it != lines.end() && it->key < bottom; ++it)
        drawTextLine(*this, sector, *it->value);
    if (!selectionRegionsActive)
        return;
    for (int32_t region : selectionClipRegions)
        drawInvertedRect(sector, region);
    drawInvertedRect(sector, cursorClipRegion);
}

} // namespace ziq
