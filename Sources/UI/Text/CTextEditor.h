#pragma once
// The editing engine of a text view on top of its layout: an insertion
// cursor keyed by its line's top, a text selection drawn as up to three
// rectangles, a selected and a hovered paragraph for lists, and the blink
// phase. It reports no errors: lookups that find nothing end quietly.
// Redraws go to the owner, which brings its clip regions up to date first.
#include "UI/Graphics/CRectangle.h"
#include "UI/Text/CTextWrapper.h"

namespace ziq {

class CTextEditor : public CTextWrapper {
public:
    struct CCursor {
        double lineTop = -1.0; // the line's key in the line index; -1: no line
        int position = 0;      // in the paragraph's text, markup counted
        double x = 0.0;
        double targetX = 0.0; // kept across vertical moves

        // Same line and x within the double epsilon, same position.
        bool isSameAs(CCursor const& other) const;
    };

    // One step of the edit history: the whole text and the cursor.
    struct CUndoItem {
        CCursor cursor;
        int lineNumber = -1; // the cursor's line in reading order; -1: none
        CStructArray<CString, 32> paragraphTexts;
    };

    // Snapshots beyond this drop the oldest.
    static constexpr int MaxUndoItems = 100;

    explicit CTextEditor(CTextOwner* owner);

    // Null when no line lies at y; a text of one line answers it for any y.
    CLine* getLineAt(double y, bool allowSeparator);
    void getNearestCursor(double x, CLine const* line, CCursor& out, bool redraw, bool setTargetX);
    // With preferPrevious a position without a laid-out character moves
    // back to the previous one, across the paragraph's lines.
    void getCursorFromOffset(int paragraph, int position, CCursor& out, bool redraw, bool setTargetX,
                             bool preferPrevious);
    // The boundary between two paragraphs counts as one position.
    void getTruePosition(int& paragraph, int& position);
    void normalizeRange(int& paragraph1, int& position1, int& paragraph2, int& position2);
    // Clamped at the first and last line of the text.
    static CLine const* getSiblingLine(CLine const* line, int steps);

    void updateSelectedArea();
    bool isSelectionEmpty() const { return selectionStart.isSameAs(selectionEnd); }
    void resetSelection(bool redrawOld);
    void setSelectionEnd(CCursor const& end);
    void selectAll(bool moveCursor);
    bool selectParagraph(int index);
    int getHoveredParagraph();
    bool isPositionDisabled(double x, double y);

    void handleMousePress(double x, double y, bool isDoubleClick);
    void handleMouseMove(double x, double y, bool isButtonDown);
    void handleMouseRelease(double x, double y);
    void handleFocus(bool selectAllText, bool keepSelectAll);
    void handleBlur();
    void handleCursorTimer();
    void updateCursor();

    // Keys and text changes. Key codes are the window layer's: characters
    // as their code, special keys from 0x7F01 up; isCtrl is the Control key.
    // Characters U+7F01.. share codes with special keys: isSpecialKey tells
    // them apart; the short form goes by the code's range.
    void handleKeyPress(int keyCode, bool isSpecialKey, bool isCtrl, bool isShift, bool& isFinished);
    void handleKeyPress(int keyCode, bool isCtrl, bool isShift, bool& isFinished);
    // Empty: every character is accepted.
    void setAcceptChars(CString const& chars);
    bool isCharAccepted(int code) const;
    // Both cut what does not fit under maxParagraphLength.
    void insertAtCursor(CString const& text, bool moveCursor);
    void insertAtCursor(int character, bool moveCursor);
    void insertNewParagraphAtCursor();
    // Deletes between two text positions and gives the start. A join of two
    // paragraphs longer than maxParagraphLength is refused (false): the
    // text stays whole rather than losing its tail.
    bool deletePortion(int paragraph1, int position1, int paragraph2, int position2, int& resultParagraph,
                       int& resultPosition);
    void deleteAtCursor(CCursor& at, int count);
    // False when the selected text could not be deleted (see deletePortion).
    bool clearSelection(bool takeSnapshot);
    // Signed steps to the next word boundary: in front of the next space or
    // just after the previous one, else the paragraph's end or start.
    int getNearestSpacePos(CCursor const& from, int direction);

    // Clipboard and history.
    void copyToClipboard();
    void pasteFromClipboard();
    void makeUndoSnapshot();
    void undo();
    void redo();
    // An edit made after an undo ends the redo branch: a redo would overwrite it.
    void endRedoBranch();
    // Replaces text, cursor and selection by the snapshot at index.
    void restoreHistoryState(int index);

    void redrawCursor(CCursor const& c);
    void redrawParagraph(int index);
    void redrawSelection();

    CCursor cursor;
    bool isCursorShown = false;
    bool isBlinkHeld = false;
    // Snapshots taken before changes; items past undoIndex + 1 are what redo
    // reaches. At the newest edit undoIndex is the last item and the text
    // shown is stored nowhere yet.
    CStructArray<CUndoItem, 32> undoItems;
    int undoIndex = -1;
    int hoveredParagraph = -1;
    bool isCancelled = false;
    CArray<bool, 32> acceptChars;
    bool isSelectAllPending = false;
    bool isLineFeedAccepted = true;
    bool isParagraphAccepted = true;
    bool isParagraphHoverable = false;
    bool isParagraphSelectable = false;
    bool isReadOnly = false;
    CRectangle selectedAreas[3];
    int selectedParagraph = -1;
    CCursor selectionStart;
    CCursor selectionEnd;

private:
    // The line of a cursor, null for one on no line.
    CLine* getCursorLine(CCursor const& c);
    // Copies the cursor into both ends of the selection, with redraws.
    void collapseSelection();
    // The cursor at x on the line at y, by the nearest-cursor rule; no line:
    // lineTop -1, position 0, x 0.
    CCursor cursorAtPoint(double x, double y);
    // The backward preference of getCursorFromOffset.
    void findPreviousStop(CParagraph const& paragraph, int position, CCursor& out);

    // Key moves: a step of positions, a jump to x on a line, a move by lines.
    void stepHorizontally(int step, bool isCtrl, bool isShift);
    void jumpHorizontally(bool toEnd, bool isCtrl, bool isShift);
    void moveVertically(int lines, bool isShift);
    void deleteByKey(int step, bool isCtrl);
    // After a move: Shift extends the selection, else it collapses.
    void placeSelectionEnd(bool isShift);
    // The paragraph of the cursor's line, -1 when it is on no line.
    int getCursorParagraph();
    void storeSnapshot(int index);
};

} // namespace ziq
