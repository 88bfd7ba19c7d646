// The editor's keys and the primitive text changes that keys, the clipboard
// and the history go through.
#include <algorithm>

#include "UI/Text/CTextEditor.h"
#include "UI/Text/CTextOwner.h"

namespace ziq {

namespace {

// Codes 0x7F0F to 0x7F13 have no name here and fall to the switch's default. KeyFirstSpecial
// itself is special under the short form of handleKeyPress, but it reaches no case either.
enum : int {
    KeyFirstSpecial = 0x7F00,
    KeyEscape = 0x7F01,
    KeyInsert = 0x7F02,
    KeyDelete = 0x7F03,
    KeyBackspace = 0x7F04,
    KeyTab = 0x7F05,
    KeyEnter = 0x7F06,
    KeyHome = 0x7F07,
    KeyEnd = 0x7F08,
    KeyPageUp = 0x7F09,
    KeyPageDown = 0x7F0A,
    KeyLeft = 0x7F0B,
    KeyRight = 0x7F0C,
    KeyUp = 0x7F0D,
    KeyDown = 0x7F0E,
    KeySelectAll = 0x7F14,
    KeyCut = 0x7F15,
    KeyCopy = 0x7F16,
    KeyPaste = 0x7F17,
    KeyUndo = 0x7F18,
    KeyRedo = 0x7F19,
};

// Stands in as the limit when maxParagraphLength is not positive, so the room left stays finite.
constexpr int NoLimit = 999999999;
// Lines moved by Page Up and Page Down.
constexpr int PageLines = 10;

} // namespace

int CTextEditor::getCursorParagraph()
{
    CLine const* line = getCursorLine(cursor);
    return line ? line->paragraph : -1;
}

void CTextEditor::handleKeyPress(int keyCode, bool isCtrl, bool isShift, bool& isFinished)
{
    handleKeyPress(keyCode, keyCode >= KeyFirstSpecial, isCtrl, isShift, isFinished);
}

void CTextEditor::handleKeyPress(int keyCode, bool isSpecialKey, bool isCtrl, bool isShift, bool& isFinished)
{
    // Every key shows the cursor and holds the blink for one timer tick, so the cursor stays
    // visible while typing. isFinished turns true only on Escape.
    isCursorShown = true;
    isBlinkHeld = true;
    isFinished = false;
    // Negative codes come from no key.
    if (isReadOnly || keyCode < 0)
        return;
    if (!isSpecialKey && !isCharAccepted(keyCode))
        return;
    // Keys do nothing while the cursor is on no line, for example after handleBlur has reset it.
    if (!getCursorLine(cursor))
        return;
    // Redo and undo are handled before any selection collapse.
    if (isSpecialKey && keyCode == KeyRedo) {
        redo();
        return;
    }
    if (isSpecialKey && keyCode == KeyUndo) {
        undo();
        return;
    }
    // Even when the selection is empty, its ends may differ from the cursor. Collapsing puts them
    // on the cursor, so a later Shift move extends from there.
    if (isSelectionEmpty())
        collapseSelection();
    if (!isSpecialKey) {
        // A snapshot is taken only before a space. Typed text is then undone a word at a time.
        if (keyCode == ' ')
            makeUndoSnapshot();
        // A selection that cannot go keeps the character out and stays.
        if (clearSelection(false)) {
            insertAtCursor(keyCode, true);
            collapseSelection();
        }
        return;
    }
    switch (keyCode) {
    case KeyEscape:
        // isCancelled and isFinished tell the owner that editing was abandoned. The cursor stays
        // where it is.
        isCancelled = true;
        isFinished = true;
        collapseSelection();
        break;
    case KeyDelete:
    case KeyBackspace:
        // deleteByKey redraws the selection itself, so this case returns instead of breaking.
        deleteByKey(keyCode == KeyDelete ? 1 : -1, isCtrl);
        return;
    // The snapshot is taken by clearSelection(true). Four spaces go in at the cursor.
    case KeyTab:
        if (!clearSelection(true))
            return;
        insertAtCursor(CString("    "), true);
        collapseSelection();
        break;
    case KeyEnter:
        if (!clearSelection(true))
            return;
        // Ctrl+Enter puts a line feed (code 10) inside the paragraph, while plain Enter splits the
        // paragraph. When the matching flag is off, nothing is inserted, but the selection has
        // already been deleted.
        if (isCtrl && isLineFeedAccepted)
            insertAtCursor(10, true);
        else if (!isCtrl && isParagraphAccepted)
            insertNewParagraphAtCursor();
        collapseSelection();
        break;
    case KeyHome:
    case KeyEnd:
        jumpHorizontally(keyCode == KeyEnd, isCtrl, isShift);
        return;
    case KeyPageUp:
    case KeyPageDown:
    case KeyUp:
    case KeyDown: {
        // For example, Page Down moves 10 lines and Up moves -1.
        int const lines = keyCode == KeyPageUp     ? -PageLines
                          : keyCode == KeyPageDown ? PageLines
                          : keyCode == KeyUp       ? -1
                                                   : 1;
        moveVertically(lines, isShift);
        break;
    }
    case KeyLeft:
    case KeyRight:
        stepHorizontally(keyCode == KeyLeft ? -1 : 1, isCtrl, isShift);
        break;
    case KeySelectAll:
        selectAll(true);
        return;
    case KeyCut:
        // When the delete is refused, the clipboard already holds the text and the selection
        // stays.
        copyToClipboard();
        clearSelection(true);
        return;
    case KeyCopy:
        copyToClipboard();
        return;
    case KeyPaste:
        if (clearSelection(true))
            pasteFromClipboard();
        // The whole view is repainted, also when the selection could not be cleared and nothing
        // was pasted.
        if (ownerView)
            ownerView->redrawWholeView();
        return;
    default: // Insert, the unused codes and anything above redo
        return;
    }
    // Reached only by the cases that break. Those that return have redrawn what they need.
    redrawSelection();
}

void CTextEditor::deleteByKey(int step, bool isCtrl)
{
    // Every delete key takes a snapshot. With a selection, the key deletes just the selection.
    makeUndoSnapshot();
    if (!isSelectionEmpty()) {
        clearSelection(false);
        return;
    }
    if (isCtrl)
        step = getNearestSpacePos(cursor, step);
    int const p = getCursorParagraph();
    if (step == 0 || p < 0)
        return;
    int resultParagraph = 0;
    int resultPosition = 0;
    // Positions past the paragraph are resolved by getTruePosition. Backspace at (1, 0) gives (1,
    // -1), which becomes the end of paragraph 0 and deletes the boundary, joining the two. A
    // refused join leaves the cursor unchanged.
    if (deletePortion(p, cursor.position, p, cursor.position + step, resultParagraph, resultPosition))
        getCursorFromOffset(resultParagraph, resultPosition, cursor, true, true, false);
    collapseSelection();
    redrawSelection();
}

void CTextEditor::placeSelectionEnd(bool isShift)
{
    if (isShift)
        setSelectionEnd(cursor);
    else
        collapseSelection();
}

void CTextEditor::stepHorizontally(int step, bool isCtrl, bool isShift)
{
    if (isCtrl)
        step = getNearestSpacePos(cursor, step);
    int const p = getCursorParagraph();
    // A leftward step uses the backward preference, so it skips back over positions without a
    // drawn character. A rightward step snaps forward. handleKeyPress has checked that the cursor
    // has a line, so p is not -1.
    getCursorFromOffset(p, cursor.position + step, cursor, true, true, step < 0);
    isCursorShown = true;
    placeSelectionEnd(isShift);
}

void CTextEditor::jumpHorizontally(bool toEnd, bool isCtrl, bool isShift)
{
    CLine const* line = getCursorLine(cursor);
    // Ctrl walks as many links as the index has lines, enough to reach the first or last line.
    if (isCtrl)
        line = getSiblingLine(line, toEnd ? lineIndex.getItemCount() : -lineIndex.getItemCount());
    // x 0 or wrapWidth picks the first or last position by the nearest-cursor rule.
    getNearestCursor(toEnd ? wrapWidth : 0.0, line, cursor, true, true);
    placeSelectionEnd(isShift);
}

void CTextEditor::moveVertically(int lines, bool isShift)
{
    CLine const* line = getCursorLine(cursor);
    // At the first or last line, Up and Down go to the line's start or end instead of staying.
    if (lines > 0 && !line->next)
        getNearestCursor(wrapWidth, line, cursor, true, true);
    else if (lines < 0 && !line->previous)
        getNearestCursor(0.0, line, cursor, true, true);
    else
        getNearestCursor(cursor.targetX, getSiblingLine(line, lines), cursor, true, false);
    placeSelectionEnd(isShift);
}

int CTextEditor::getNearestSpacePos(CCursor const& from, int direction)
{
    CLine const* line = direction == 0 ? nullptr : getCursorLine(from);
    if (!line)
        return 0;
    int p = line->paragraph;
    // Take "abc def". Forward from 0, the walk meets the space at 3 and returns 3. Backward from
    // 7, s starts at 6 and the space at 3 returns -3, placing the cursor at 4, just after the
    // space. Forward from 4 returns 3, reaching the end at 7. Backward from 2 returns -2, reaching
    // 0.
    int s = direction < 0 ? from.position - 1 : from.position;
    int count = 0;
    for (;;) {
        count += direction;
        s += direction;
        // The step is taken through getTruePosition, which can move p into a neighbouring
        // paragraph.
        getTruePosition(p, s);
        CString const& text = getParagraph(p)->text;
        if (direction < 0 && s < 1)
            return count - 1;
        if (direction > 0 && s >= text.getLength() - 1)
            return count + 1;
        if (s < text.getLength() && text[s] == ' ')
            return count;
    }
}

void CTextEditor::setAcceptChars(CString const& chars)
{
    if (chars.isEmpty()) {
        acceptChars.clear();
        return;
    }
    // The table is sized to the highest code + 1, and only listed codes are set. For example, "ab"
    // gives 99 entries with 97 and 98 true.
    int highest = 0;
    for (int i = 0; i < chars.getLength(); ++i)
        highest = std::max(highest, static_cast<int>(chars[i]));
    acceptChars.setItemCount(highest + 1);
    for (int i = 0; i <= highest; ++i)
        acceptChars[i] = false;
    for (int i = 0; i < chars.getLength(); ++i)
        acceptChars[static_cast<int>(chars[i])] = true;
}

bool CTextEditor::isCharAccepted(int code) const
{
    if (acceptChars.isEmpty())
        return true;
    // Negative codes and codes past the table are refused.
    return code >= 0 && code < acceptChars.getItemCount() && acceptChars[code];
}

void CTextEditor::insertAtCursor(CString const& text, bool moveCursor)
{
    int const p = getCursorParagraph();
    if (p < 0)
        return;
    CString const& old = getParagraph(p)->text;
    int const limit = maxParagraphLength > 0 ? maxParagraphLength : NoLimit;
    // The text is cut to the room left. With a limit of 10, a length of 8 and the insert "abcd",
    // only "ab" goes in. A full paragraph takes nothing and leaves the redo branch intact.
    int const room = limit - old.getLength();
    if (room < 1)
        return;
    endRedoBranch();
    int const n = std::min(text.getLength(), room);
    int const k = std::clamp(cursor.position, 0, old.getLength());
    // old refers to the paragraph's own text, so it is read only before changeParagraph.
    CString changed = old.substr(0, k);
    changed += text.substr(0, n);
    changed += old.substr(k);
    // Redrawing before and after the change repaints both the old and the new extent of the
    // paragraph.
    redrawParagraph(p);
    changeParagraph(p, changed);
    update();
    redrawParagraph(p);
    getCursorFromOffset(p, k + (moveCursor ? n : 0), cursor, true, true, false);
}

void CTextEditor::insertAtCursor(int character, bool moveCursor)
{
    int const p = getCursorParagraph();
    if (p < 0)
        return;
    CString const& old = getParagraph(p)->text;
    // A limit is applied only when maxParagraphLength is positive.
    if (maxParagraphLength > 0 && maxParagraphLength - old.getLength() < 1)
        return;
    endRedoBranch();
    int const k = std::clamp(cursor.position, 0, old.getLength());
    CString changed = old.substr(0, k);
    changed += character;
    changed += old.substr(k);
    redrawParagraph(p);
    changeParagraph(p, changed);
    update();
    redrawParagraph(p);
    getCursorFromOffset(p, k + (moveCursor ? 1 : 0), cursor, true, true, false);
}

void CTextEditor::insertNewParagraphAtCursor()
{
    int const p = getCursorParagraph();
    if (p < 0)
        return;
    endRedoBranch();
    // A copy rather than a reference, because insertParagraph runs before the two pieces are
    // taken.
    CString const old = getParagraph(p)->text;
    int const k = std::clamp(cursor.position, 0, old.getLength());
    redrawParagraph(p);
    insertParagraph(p, CString());
    changeParagraph(p, old.substr(0, k));
    changeParagraph(p + 1, old.substr(k));
    update();
    redrawParagraph(p);
    redrawParagraph(p + 1);
    // The cursor goes to the start of the second half. A split only shortens text, so no length
    // limit is checked.
    getCursorFromOffset(p + 1, 0, cursor, true, true, false);
}

bool CTextEditor::deletePortion(int paragraph1, int position1, int paragraph2, int position2, int& resultParagraph,
                                int& resultPosition)
{
    normalizeRange(paragraph1, position1, paragraph2, position2);
    resultParagraph = paragraph1;
    resultPosition = position1;
    // Take "hello" and "world". Deleting (0, 3) to (1, 2) joins "hel" and "rld" into "helrld".
    // Deletes within one paragraph are always allowed because they only shorten.
    CString joined = getParagraph(paragraph1)->text.substr(0, position1);
    joined += getParagraph(paragraph2)->text.substr(position2);
    if (paragraph1 != paragraph2 && maxParagraphLength > 0 && joined.getLength() > maxParagraphLength)
        return false;
    endRedoBranch();
    redrawCursor(cursor);
    redrawParagraph(paragraph1);
    // Paragraphs are removed from the last down, so the indexes still to be removed do not shift.
    for (int p = paragraph2; p > paragraph1; --p) {
        redrawParagraph(p);
        deleteParagraph(p);
    }
    changeParagraph(paragraph1, joined);
    update();
    redrawParagraph(paragraph1);
    return true;
}

void CTextEditor::deleteAtCursor(CCursor& at, int count)
{
    CLine const* line = getCursorLine(at);
    if (!line || count == 0)
        return;
    int const p = line->paragraph;
    int resultParagraph = 0;
    int resultPosition = 0;
    // Like deleteByKey, but with no snapshot and no word steps. count is signed.
    if (deletePortion(p, at.position, p, at.position + count, resultParagraph, resultPosition))
        getCursorFromOffset(resultParagraph, resultPosition, at, true, true, false);
    collapseSelection();
}

bool CTextEditor::clearSelection(bool takeSnapshot)
{
    if (takeSnapshot)
        makeUndoSnapshot();
    // The old highlight is repainted first. On refusal it is drawn again and the selection is
    // kept.
    redrawSelection();
    CLine const* startLine = getCursorLine(selectionStart);
    CLine const* endLine = getCursorLine(selectionEnd);
    if (startLine && endLine && !isSelectionEmpty()) {
        int resultParagraph = 0;
        int resultPosition = 0;
        if (!deletePortion(startLine->paragraph, selectionStart.position, endLine->paragraph, selectionEnd.position,
                           resultParagraph, resultPosition)) {
            redrawSelection();
            return false;
        }
        // The cursor goes to the start of the deleted range. An empty selection also returns true.
        getCursorFromOffset(resultParagraph, resultPosition, cursor, true, true, false);
    }
    collapseSelection();
    return true;
}

} // namespace ziq
