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
        double lineTop = -1.0;  // the line's key in the line index; -1: no line
        int position = 0;  // in the paragraph's text, markup counted
        double x = 0.0;
        double targetX = 0.0;  // kept across vertical moves

        // Same line and x within the double epsilon, same position.
        bool isSameAs(CCursor const& other) const;
    };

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

    void redrawCursor(CCursor const& c);
    void redrawParagraph(int index);
    void redrawSelection();

    CCursor cursor;
    bool isCursorShown = false;
    bool isBlinkHeld = false;
    int hoveredParagraph = -1;
    bool isCancelled = false;
    bool isSelectAllPending = false;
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
};

} // namespace ziq
