// The editor's cursor: lines by y, cursors from x and from text positions,
// position normalisation and the redraw rectangles.
#include "UI/Text/CTextEditor.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <utility>

#include "UI/Text/CTextOwner.h"

namespace ziq {

bool CTextEditor::CCursor::isSameAs(CCursor const& other) const
{
    return std::fabs(lineTop - other.lineTop) <= DBL_EPSILON && std::fabs(x - other.x) <= DBL_EPSILON &&
           position == other.position;
}

CTextEditor::CTextEditor(CTextOwner* owner) : CTextWrapper(owner) {}

// update() runs first so the line index matches the current layout. A text of one line returns
// before y is checked, even for a negative y. The test !(y >= 0.0) also turns away NaN. The found
// line covers keys from its top up to top + height. For example, a line keyed 20 with height 15
// answers y in [20, 35). A y below its bottom that reaches no other line's key gives null.
CTextWrapper::CLine* CTextEditor::getLineAt(double y, bool allowSeparator)
{
    update();
    if (lineIndex.getItemCount() == 1)
        return lineIndex.begin()->value;
    if (!(y >= 0.0))
        return nullptr;
    auto it = lineIndex.findFloor(y);
    if (it == lineIndex.end())
        return nullptr;
    CLine* line = it->value;
    if (!(y < it->key + line->height))
        return nullptr;
    if (!allowSeparator && paragraphs[line->paragraph].text == SeparatorLine)
        return nullptr;
    return line;
}

CTextWrapper::CLine* CTextEditor::getCursorLine(CCursor const& c)
{
    // A cursor on no line stays there, also in a text of one line.
    return c.lineTop < 0.0 ? nullptr : getLineAt(c.lineTop, false);
}

// Redrawing before and after the update repaints both the old and the new cursor spot. Vertical
// moves pass setTargetX false, which keeps the remembered column.
void CTextEditor::getNearestCursor(double x, CLine const* line, CCursor& out, bool redraw, bool setTargetX)
{
    if (redraw)
        redrawCursor(out);
    if (!line) {
        out.lineTop = -1.0;
    } else {
        out.lineTop = line->indexTop;
        auto const& chars = line->characters;
        int const count = chars.getItemCount();
        double x0 = line->x;
        int stop = count;
        // Each character is split at its middle. With line x 0 and widths of 10, x 4 stops before
        // character 0 (cursor x 0), while x 7 stops after it (cursor x 10). Without a break, x0
        // ends at the line's right edge.
        for (int i = 0; i < count; ++i) {
            // A justified space is as wide as it is drawn, so the cursor
            // lands where a cursor from its offset stands.
            double const w = chars[i].advance + (chars[i].isSpace ? line->spaceExtra : 0.0);
            if (x0 + 0.5 * w > x) {
                stop = i;
                break;
            }
            x0 += w;
            if (x0 > x) {
                stop = i + 1;
                break;
            }
        }
        // An empty line takes its own text index. A stop past the last character takes the index
        // after it.
        if (count == 0)
            out.position = line->textIndex;
        else if (stop == count)
            out.position = chars[count - 1].textIndex + 1;
        else
            out.position = chars[stop].textIndex;
        // A negative x0 is clamped to 0.
        out.x = x0 > 0.0 ? x0 : 0.0;
    }
    if (setTargetX)
        out.targetX = out.x;
    if (redraw)
        redrawCursor(out);
}

// getTruePosition comes first. Stepping past a paragraph's end or start then lands in the
// neighbouring paragraph.
void CTextEditor::getCursorFromOffset(int paragraph, int position, CCursor& out, bool redraw, bool setTargetX,
                                      bool preferPrevious)
{
    if (redraw)
        redrawCursor(out);
    getTruePosition(paragraph, position);
    CParagraph const& p = *getParagraph(paragraph);
    if (preferPrevious) {
        findPreviousStop(p, position, out);
    } else {
        CLine const* candidate = nullptr;
        double x0 = 0.0;
        bool matched = false;
        // Lines are scanned while they start at or before position. The first character at or
        // after position moves position forward onto it, so markup without a drawn character snaps
        // to the next character. For example, with characters at 3, 4 and 5, each 8 wide on a line
        // at x 0, position 1 becomes 3 at x 0, and position 4 stays 4 at x 8.
        for (int l = 0; l < p.lines.getItemCount() && !matched; ++l) {
            CLine const& line = p.lines[l];
            if (line.textIndex > position)
                break;
            candidate = &line;
            x0 = line.x;
            for (int i = 0; i < line.characters.getItemCount(); ++i) {
                auto const& ch = line.characters[i];
                if (position <= ch.textIndex) {
                    position = ch.textIndex;
                    matched = true;
                    break;
                }
                x0 += ch.advance;
                if (ch.isSpace)
                    x0 += line.spaceExtra;
            }
        }
        // With no match, position is kept and x is the end of the last candidate line. No
        // candidate, such as a paragraph without lines, gives lineTop -1.
        out.lineTop = candidate ? candidate->indexTop : -1.0;
        out.position = position;
        out.x = x0;
    }
    if (setTargetX)
        out.targetX = out.x;
    if (redraw)
        redrawCursor(out);
}

void CTextEditor::findPreviousStop(CParagraph const& p, int position, CCursor& out)
{
    // The places a cursor can stand in the paragraph, in text order: before
    // each laid-out character, and after a line's last one where that is
    // not the next line's first (a dropped space, a line break, the end).
    struct CStop {
        int position;
        CLine const* line;
        double x;
        bool isEnd;
    };
    CArray<CStop, 32> stops;
    for (int l = 0; l < p.lines.getItemCount(); ++l) {
        CLine const& line = p.lines[l];
        auto const& chars = line.characters;
        double x0 = line.x;
        for (int i = 0; i < chars.getItemCount(); ++i) {
            stops.add(CStop{chars[i].textIndex, &line, x0, false});
            x0 += chars[i].advance;
            if (chars[i].isSpace)
                x0 += line.spaceExtra;
        }
        int const end = chars.isEmpty() ? line.textIndex : chars[chars.getItemCount() - 1].textIndex + 1;
        int nextFirst = INT_MAX;
        // Empty lines are skipped to find the next drawn character. INT_MAX when there is none
        // means the paragraph's last line always gets an end stop.
        for (int n = l + 1; n < p.lines.getItemCount() && nextFirst == INT_MAX; ++n) {
            if (!p.lines[n].characters.isEmpty())
                nextFirst = p.lines[n].characters[0].textIndex;
        }
        // A line that wraps straight into the next character would duplicate that character's
        // stop. Skipping it leaves the position at the next line's start.
        if (end != nextFirst)
            stops.add(CStop{end, &line, x0, true});
    }
    // Only a paragraph without lines yields no stops, because an empty line still adds its end
    // stop.
    if (stops.isEmpty()) {
        out.lineTop = -1.0;
        out.position = position;
        out.x = 0.0;
        return;
    }
    // found is the last stop at or before position, since stops are added in text order.
    int found = -1;
    for (int k = 0; k < stops.getItemCount() && stops[k].position <= position; ++k)
        found = k;
    if (found < 0) {
        // Markup before the first character: the paragraph's start.
        out.lineTop = stops[0].line->indexTop;
        out.position = 0;
        out.x = stops[0].line->x;
        return;
    }
    CStop stop = stops[found];
    int const nextPosition = found + 1 < stops.getItemCount() ? stops[found + 1].position : p.text.getLength() + 1;
    // Take an end stop at 5, markup at 6 to 8 and the next stop at 9. Stepping left from 9 to 8
    // keeps position 8, shown at the line's end by the branch below. Stepping from 8 to 7 meets
    // this test (8 < 9) and moves to the character stop at 4.
    if (stop.isEnd && position + 1 < nextPosition) {
        // The step began where the line's end is shown already: go on to the
        // character before it.
        if (found > 0)
            stop = stops[found - 1];
        position = stop.position;
    } else if (!stop.isEnd || position == stop.position) {
        position = stop.position;
    }
    out.lineTop = stop.line->indexTop;
    out.position = position;
    out.x = stop.x;
}

void CTextEditor::getTruePosition(int& paragraph, int& position)
{
    // Indexes out of range count as length 0, so the loops never read past the array.
    auto lengthOf = [this](int index) {
        return index >= 0 && index < paragraphs.getItemCount() ? paragraphs[index].text.getLength() : 0;
    };
    int const last = paragraphs.getItemCount() - 1;
    // Each paragraph boundary uses one position, that is, length + 1. With lengths 5 and 3, (0, 7)
    // becomes (1, 1) and (1, -1) becomes (0, 5). Going past the last paragraph clamps to its end,
    // and going before the first clamps to (0, 0).
    while (position > lengthOf(paragraph)) {
        if (paragraph >= last) {
            paragraph = last;
            position = lengthOf(last);
            break;
        }
        position -= lengthOf(paragraph) + 1;
        ++paragraph;
    }
    while (position < 0) {
        if (paragraph <= 0) {
            paragraph = 0;
            position = 0;
            break;
        }
        --paragraph;
        position += lengthOf(paragraph) + 1;
    }
}

// Both ends are made canonical first, so comparing paragraph and then position orders them.
// deletePortion relies on end 1 never coming after end 2.
void CTextEditor::normalizeRange(int& paragraph1, int& position1, int& paragraph2, int& position2)
{
    getTruePosition(paragraph1, position1);
    getTruePosition(paragraph2, position2);
    if (paragraph1 > paragraph2) {
        std::swap(paragraph1, paragraph2);
        std::swap(position1, position2);
    } else if (paragraph1 == paragraph2 && position2 < position1) {
        std::swap(position1, position2);
    }
}

CTextWrapper::CLine const* CTextEditor::getSiblingLine(CLine const* line, int steps)
{
    if (!line)
        return nullptr;
    // One link is walked per step, so the cost grows with steps. Counts as large as the whole line
    // index reach the first or last line.
    for (; steps > 0 && line->next; --steps)
        line = line->next;
    for (; steps < 0 && line->previous; ++steps)
        line = line->previous;
    return line;
}

// Rebuilds the cursor from its paragraph and position so that x and lineTop follow a changed
// layout. A cursor on no line is left alone.
void CTextEditor::updateCursor()
{
    CLine const* line = getCursorLine(cursor);
    if (!line)
        return;
    redrawCursor(cursor);
    getCursorFromOffset(line->paragraph, cursor.position, cursor, true, true, false);
    redrawCursor(cursor);
}

// The rectangle is 2 wide at the cursor's x, using the line's y and height rather than its index
// key lineTop.
void CTextEditor::redrawCursor(CCursor const& c)
{
    CLine const* line = getCursorLine(c);
    if (line && ownerView)
        ownerView->redrawTextArea(CRectangle{c.x, line->y, 2.0, line->height});
}

// The paragraph's band is widened by 4 on each side and by 1 below.
void CTextEditor::redrawParagraph(int index)
{
    CParagraph const* p = getParagraph(index);
    if (ownerView)
        ownerView->redrawTextArea(CRectangle{-4.0, p->top, wrapWidth + 8.0, p->height + 1.0});
}

// Only the stored rectangles are repainted. Callers therefore call this before a change, for the
// old highlight, and after updateSelectedArea, for the new one.
void CTextEditor::redrawSelection()
{
    if (!ownerView)
        return;
    for (auto const& area : selectedAreas)
        ownerView->redrawTextArea(area);
}

} // namespace ziq
