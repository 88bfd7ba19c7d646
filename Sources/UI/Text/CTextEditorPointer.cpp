// The editor's selection, list selection and hover, pointer, focus and
// blink.
#include "UI/Text/CTextEditor.h"

namespace ziq {

void CTextEditor::updateSelectedArea()
{
    for (auto& area : selectedAreas)
        area = CRectangle{};
    // A read-only text shows no selection.
    if (isReadOnly || isSelectionEmpty())
        return;
    CLine const* startLine = getCursorLine(selectionStart);
    CLine const* endLine = getCursorLine(selectionEnd);
    if (!startLine || !endLine)
        return;
    // The ends are ordered by paragraph and then by position, which also orders them across lines
    // of one paragraph.
    bool startFirst = startLine->paragraph < endLine->paragraph;
    if (startLine->paragraph == endLine->paragraph)
        startFirst = selectionStart.position <= selectionEnd.position;
    CCursor const& first = startFirst ? selectionStart : selectionEnd;
    CCursor const& last = startFirst ? selectionEnd : selectionStart;
    CLine const* firstLine = startFirst ? startLine : endLine;
    CLine const* lastLine = startFirst ? endLine : startLine;
    if (firstLine == lastLine) {
        // The highlight reaches 1 past the later x.
        selectedAreas[0] = CRectangle{first.x, firstLine->y, last.x - first.x + 1.0, firstLine->height};
        return;
    }
    selectedAreas[0] = CRectangle{first.x, firstLine->y, wrapWidth - first.x, firstLine->height};
    selectedAreas[2] = CRectangle{0.0, lastLine->y, last.x + 1.0, lastLine->height};
    // The middle band runs from the first line's bottom to the last line's top. Adjacent lines
    // give it height 0, and overlapping ones leave it empty.
    double const middleTop = firstLine->y + firstLine->height;
    if (lastLine->y - middleTop >= 0.0)
        selectedAreas[1] = CRectangle{0.0, middleTop, wrapWidth, lastLine->y - middleTop};
}

void CTextEditor::collapseSelection()
{
    redrawSelection();
    selectionStart = cursor;
    selectionEnd = cursor;
    updateSelectedArea();
    redrawSelection();
}

void CTextEditor::resetSelection(bool redrawOld)
{
    if (redrawOld)
        redrawSelection();
    collapseSelection();
}

// selectionStart stays as the anchor. The old area is repainted, then the new one.
void CTextEditor::setSelectionEnd(CCursor const& end)
{
    redrawSelection();
    selectionEnd = end;
    updateSelectedArea();
    redrawSelection();
}

CTextEditor::CCursor CTextEditor::cursorAtPoint(double x, double y)
{
    CCursor c;
    CLine const* line = getLineAt(y, false);
    if (line)
        getNearestCursor(x, line, c, false, false);
    return c;
}

void CTextEditor::selectAll(bool moveCursor)
{
    if (moveCursor) {
        CCursor c = cursor;
        // x 9999 puts the cursor at the first line's last position. The cursor does not move to
        // the text's end, while the selection below spans the whole text.
        getNearestCursor(9999.0, getLineAt(0.0, false), c, false, false);
        if (!c.isSameAs(cursor)) {
            redrawCursor(cursor);
            cursor = c;
            cursor.targetX = c.x;
            redrawCursor(cursor);
            collapseSelection();
        }
    }
    redrawSelection();
    int const last = getParagraphCount() - 1;
    getCursorFromOffset(0, 0, selectionStart, false, false, false);
    getCursorFromOffset(last, getParagraph(last)->text.getLength(), selectionEnd, false, false, false);
    updateSelectedArea();
    redrawSelection();
}

bool CTextEditor::selectParagraph(int index)
{
    int wanted = index;
    // A disabled paragraph keeps the current choice, or clears it to -1 when that one is disabled
    // too. The result is true only when the selected paragraph changed.
    if (getParagraph(index)->isDisabled)
        wanted = getParagraph(selectedParagraph)->isDisabled ? -1 : selectedParagraph;
    if (!isParagraphSelectable || wanted == selectedParagraph)
        return false;
    redrawParagraph(selectedParagraph);
    selectedParagraph = wanted;
    redrawParagraph(selectedParagraph);
    return true;
}

int CTextEditor::getHoveredParagraph()
{
    update();
    // An index left past the end by removed paragraphs falls back to -1.
    if (hoveredParagraph >= getParagraphCount())
        hoveredParagraph = -1;
    return hoveredParagraph;
}

bool CTextEditor::isPositionDisabled(double, double y)
{
    CLine const* line = getLineAt(y, false);
    // x is not used. A y on no line counts as disabled, so presses beside the text do nothing.
    return !line || getParagraph(line->paragraph)->isDisabled;
}

void CTextEditor::handleMousePress(double x, double y, bool isDoubleClick)
{
    if (isPositionDisabled(x, y))
        return;
    if (!isReadOnly) {
        if (isDoubleClick) {
            selectAll(true);
        } else {
            CCursor c = cursorAtPoint(x, y);
            c.targetX = c.x;
            redrawCursor(cursor);
            cursor = c;
            redrawCursor(cursor);
            collapseSelection();
        }
    }
    // A select-all pending from focus is applied again, so the focusing click does not drop it.
    if (isSelectAllPending)
        selectAll(true);
}

void CTextEditor::handleMouseMove(double x, double y, bool isButtonDown)
{
    // Hover reacts only inside 0 to wrapWidth. Disabled paragraphs never hover. Both the old and
    // the new hovered paragraph are repainted.
    CLine const* line = x >= 0.0 && x <= wrapWidth ? getLineAt(y, false) : nullptr;
    if (isParagraphHoverable) {
        int candidate = line ? line->paragraph : -1;
        if (candidate >= 0 && getParagraph(candidate)->isDisabled)
            candidate = -1;
        if (candidate != hoveredParagraph) {
            redrawParagraph(hoveredParagraph);
            hoveredParagraph = candidate;
            redrawParagraph(hoveredParagraph);
        }
    }
    // A drag moves only selectionEnd, so the anchor stays where the press placed it. While a
    // select-all is pending, drags are ignored.
    if (isButtonDown && !isSelectAllPending) {
        CLine const* dragLine = getLineAt(y, false);
        if (!dragLine)
            return;
        CCursor c;
        getNearestCursor(x, dragLine, c, false, false);
        c.targetX = 0.0;
        redrawSelection();
        selectionEnd = c;
        updateSelectedArea();
        redrawSelection();
    }
}

void CTextEditor::handleMouseRelease(double x, double y)
{
    if (isPositionDisabled(x, y))
        return;
    CLine const* line = getLineAt(y, true);
    if (line && getParagraph(line->paragraph)->text != SeparatorLine)
        selectParagraph(line->paragraph);
    // The pending select-all is applied once, on the release that ends the focusing click.
    if (isSelectAllPending) {
        isSelectAllPending = false;
        selectAll(true);
    }
}

void CTextEditor::handleFocus(bool selectAllText, bool keepSelectAll)
{
    isCursorShown = true;
    isBlinkHeld = true;
    isCancelled = false;
    redrawCursor(cursor);
    if (selectAllText && !isReadOnly) {
        // keepSelectAll keeps the select-all pending through the next press and release.
        isSelectAllPending = keepSelectAll;
        selectAll(true);
    }
}

void CTextEditor::handleBlur()
{
    isCursorShown = false;
    isBlinkHeld = false;
    redrawCursor(cursor);
    // The cursor is reset to no line, so keys are ignored until a click places it again.
    cursor = CCursor{};
    collapseSelection();
}

void CTextEditor::handleCursorTimer()
{
    // The first tick after a key or focus is skipped, which keeps the cursor visible. Later ticks
    // toggle it.
    if (isBlinkHeld) {
        isBlinkHeld = false;
        return;
    }
    isCursorShown = !isCursorShown;
    redrawCursor(cursor);
}

} // namespace ziq
