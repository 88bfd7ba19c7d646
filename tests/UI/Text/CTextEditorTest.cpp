#include "UI/Text/CTextEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "UI/Text/TextEditorTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Cursor = CTextEditor::CCursor;

class TextEditor : public TextEditorFixture {
protected:
    // update runs last, so the lines that getLineAt, line and the cursor lookups read exist for
    // the new texts.
    void paragraphs(std::vector<char const*> const& texts)
    {
        e.clearParagraphs();
        for (char const* text : texts)
            e.addParagraph(text);
        e.update();
    }

    CTextWrapper::CLine* line(int paragraph, int index) { return &e.getParagraph(paragraph)->lines[index]; }

    // Builds a fresh cursor from a paragraph and position; only the backward-step test turns
    // preferPrevious on.
    Cursor fromOffset(int paragraph, int position, bool preferPrevious = false)
    {
        Cursor c;
        e.getCursorFromOffset(paragraph, position, c, false, false, preferPrevious);
        return c;
    }

    static void expectRect(CRectangle const& r, double x, double y, double w, double h, std::string const& what)
    {
        EXPECT_DOUBLE_EQ(r.x, x) << what;
        EXPECT_DOUBLE_EQ(r.y, y) << what;
        EXPECT_DOUBLE_EQ(r.width, w) << what;
        EXPECT_DOUBLE_EQ(r.height, h) << what;
    }

    // All three rectangles (first-line part, middle block, last-line part) must be zero.
    void expectNoSelection(std::string const& what)
    {
        for (int k = 0; k < 3; ++k)
            expectRect(e.selectedAreas[k], 0, 0, 0, 0, what);
    }
};

TEST_F(TextEditor, LineAt)
{
    paragraphs({"abc"});
    CTextWrapper::CLine* only = line(0, 0);
    // With a single line, every y finds it, even a negative one, one far below the text, or NaN.
    for (double y : {-5.0, 0.0, 13.9, 1000.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(e.getLineAt(y, false), only) << y;

    // Keys 0, 18 and 36 with the spacing; the rule is 4 high.
    e.setParagraphSpacing(4.0);
    paragraphs({"a", "b", CTextWrapper::SeparatorLine});
    struct Case {
        double y;
        int withSeparator; // paragraph, -1 none
        int withoutSeparator;
    };
    // Each text line is 14 high, so y 14 to 17.9 and 32 to 35.9 fall in the spacing and find
    // nothing; the rule from 36 to 39.9 is found only when getLineAt is asked to include
    // separators.
    Case const cases[] = {
        {-1, -1, -1}, {0, 0, 0},    {13.9, 0, 0}, {14, -1, -1},  {17.9, -1, -1}, {18, 1, 1},
        {31.9, 1, 1}, {32, -1, -1}, {36, 2, -1},  {39.9, 2, -1}, {40, -1, -1},
    };
    for (auto const& c : cases) {
        CTextWrapper::CLine* with = e.getLineAt(c.y, true);
        CTextWrapper::CLine* without = e.getLineAt(c.y, false);
        EXPECT_EQ(with ? with->paragraph : -1, c.withSeparator) << c.y;
        EXPECT_EQ(without ? without->paragraph : -1, c.withoutSeparator) << c.y;
    }
    // getSiblingLine counts the rule as a line and clamps at both ends: 5 steps from the first
    // line land on the rule, -9 from the middle stops at the first line, and a null line gives
    // null.
    EXPECT_EQ(CTextEditor::getSiblingLine(line(0, 0), 5), line(2, 0));
    EXPECT_EQ(CTextEditor::getSiblingLine(line(2, 0), -1), line(1, 0));
    EXPECT_EQ(CTextEditor::getSiblingLine(line(1, 0), -9), line(0, 0));
    EXPECT_EQ(CTextEditor::getSiblingLine(nullptr, 1), nullptr);
}

TEST_F(TextEditor, NearestCursorMidpointRule)
{
    paragraphs({"abc", "a[B]b", ""});
    struct Case {
        int paragraph;
        double x;
        int position;
        double cursorX;
    };
    // Position boundaries fall at character midpoints: the first character spans x 2 to 12, so x
    // below 7 gives position 0 at x 2 and x 7 or more gives position 1 at x 12. Positions count
    // markup characters, so in "a[B]b" the b is position 4; an empty paragraph gives position 0 at
    // x 2 for any x.
    Case const cases[] = {
        {0, -5, 0, 2},  {0, 6.99, 0, 2},   {0, 7, 1, 12}, // on the midpoint: after the character
        {0, 12, 1, 12}, {0, 16.99, 1, 12}, {0, 17, 2, 22},
        {0, 27, 3, 32}, {0, 500, 3, 32},   {1, 7, 4, 12}, // the markup has no character: the next one's index
        {1, 17, 5, 22}, {2, 50, 0, 2},
    };
    for (auto const& c : cases) {
        Cursor out;
        e.getNearestCursor(c.x, line(c.paragraph, 0), out, false, true);
        EXPECT_EQ(out.position, c.position) << c.paragraph << " " << c.x;
        EXPECT_DOUBLE_EQ(out.x, c.cursorX) << c.paragraph << " " << c.x;
        EXPECT_DOUBLE_EQ(out.targetX, c.cursorX) << c.paragraph << " " << c.x;
        EXPECT_DOUBLE_EQ(out.lineTop, line(c.paragraph, 0)->indexTop);
    }
    // The fields here are lineTop, position, x and targetX; with no line only lineTop changes, to
    // -1.
    Cursor kept{14.0, 3, 7.0, 9.0};
    e.getNearestCursor(50, nullptr, kept, false, false);
    EXPECT_DOUBLE_EQ(kept.lineTop, -1.0);
    EXPECT_EQ(kept.position, 3);
    EXPECT_DOUBLE_EQ(kept.x, 7.0);
    EXPECT_DOUBLE_EQ(kept.targetX, 9.0);
}

TEST_F(TextEditor, TruePositions)
{
    paragraphs({"abc", "de", ""});
    struct Case {
        int paragraph, position, wantParagraph, wantPosition;
    };
    // Positions spill across paragraphs, counting one for each break: in "abc" position 4 is the
    // start of "de", and 7 is the start of the empty last paragraph. Negative ones walk back the
    // same way: (2, -4) becomes -4 + 3 = -1 in "de", then -1 + 4 = 3 in "abc". Anything before or
    // past the text clamps to its start or end, and paragraph 9 counts as the end.
    Case const cases[] = {
        {0, -5, 0, 0}, {0, 3, 0, 3},  {0, 4, 1, 0}, {0, 7, 2, 0}, {0, 100, 2, 0},
        {1, -1, 0, 3}, {2, -4, 0, 3}, {1, 3, 2, 0}, {9, 5, 2, 0},
    };
    for (auto const& c : cases) {
        int p = c.paragraph, pos = c.position;
        e.getTruePosition(p, pos);
        EXPECT_EQ(p, c.wantParagraph) << c.paragraph << " " << c.position;
        EXPECT_EQ(pos, c.wantPosition) << c.paragraph << " " << c.position;
    }
    struct Range {
        int p1, s1, p2, s2;
        int w1, ws1, w2, ws2;
    };
    // normalizeRange clamps each end the same way and puts the earlier end first: (0, 5) becomes
    // (1, 1) and (0, -1) becomes (0, 0).
    Range const ranges[] = {
        {1, 1, 0, 2, 0, 2, 1, 1},
        {0, 3, 0, 1, 0, 1, 0, 3},
        {0, 5, 0, -1, 0, 0, 1, 1},
    };
    for (auto const& r : ranges) {
        int p1 = r.p1, s1 = r.s1, p2 = r.p2, s2 = r.s2;
        e.normalizeRange(p1, s1, p2, s2);
        EXPECT_EQ(std::vector<int>({p1, s1, p2, s2}), std::vector<int>({r.w1, r.ws1, r.w2, r.ws2}));
    }
}

TEST_F(TextEditor, SelectedAreas)
{
    paragraphs({"abcdefgh", "ab", "abcdef"});
    // One line from x 10 to x 30.
    e.selectionStart = Cursor{0.0, 1, 10.0, 0.0};
    e.selectionEnd = Cursor{0.0, 3, 30.0, 0.0};
    e.updateSelectedArea();
    expectRect(e.selectedAreas[0], 10, 0, 21, 14, "one line");
    expectRect(e.selectedAreas[1], 0, 0, 0, 0, "one line");
    std::swap(e.selectionStart, e.selectionEnd);
    e.updateSelectedArea();
    expectRect(e.selectedAreas[0], 10, 0, 21, 14, "one line backwards");

    // Three lines, forwards and backwards.
    for (bool backwards : {false, true}) {
        e.selectionStart = fromOffset(0, 1);
        e.selectionEnd = fromOffset(2, 2);
        if (backwards)
            std::swap(e.selectionStart, e.selectionEnd);
        e.updateSelectedArea();
        std::string const what = backwards ? "backwards" : "forwards";
        expectRect(e.selectedAreas[0], 12, 0, 88, 14, what);
        expectRect(e.selectedAreas[1], 0, 14, 100, 14, what);
        expectRect(e.selectedAreas[2], 0, 28, 23, 14, what);
    }

    // Read-only mode and an empty selection both leave all three rectangles zero.
    e.isReadOnly = true;
    e.updateSelectedArea();
    expectNoSelection("read-only");
    e.isReadOnly = false;
    e.selectionEnd = e.selectionStart;
    e.updateSelectedArea();
    expectNoSelection("empty");
}

TEST_F(TextEditor, SelectAllLeavesTheCursorAtTheFirstLineEnd)
{
    paragraphs({"abc", "defgh"});
    // The selection spans position 0 on the first line to the end of the last, yet the cursor
    // itself goes to the end of the first line, x 32.
    e.selectAll(true);
    EXPECT_EQ(e.cursor.position, 3);
    EXPECT_DOUBLE_EQ(e.cursor.lineTop, 0.0);
    EXPECT_DOUBLE_EQ(e.cursor.x, 32.0);
    EXPECT_DOUBLE_EQ(e.cursor.targetX, 32.0);
    EXPECT_EQ(e.selectionStart.position, 0);
    EXPECT_DOUBLE_EQ(e.selectionStart.lineTop, 0.0);
    EXPECT_EQ(e.selectionEnd.position, 5);
    EXPECT_DOUBLE_EQ(e.selectionEnd.lineTop, 14.0);
    expectRect(e.selectedAreas[0], 2, 0, 98, 14, "select all");
    expectRect(e.selectedAreas[2], 0, 14, 53, 14, "select all");

    // No line at y 0 (the rule is not a line for the cursor): the cursor
    // stays on no line, the selection still spans the text.
    paragraphs({CTextWrapper::SeparatorLine, "abc"});
    e.cursor = Cursor{};
    e.selectAll(true);
    EXPECT_DOUBLE_EQ(e.cursor.lineTop, -1.0);
    EXPECT_EQ(e.selectionStart.position, 0);
    EXPECT_EQ(e.selectionEnd.position, 3);
    // The rule is 4 high, so the text line starts at y 4.
    EXPECT_DOUBLE_EQ(e.selectionEnd.lineTop, 4.0);
}

TEST_F(TextEditor, Presses)
{
    paragraphs({"[N/A]off", "on"});
    // A disabled paragraph: nothing at all.
    owner.redraws.clear();
    e.handleMousePress(13, 3, false);
    e.handleMousePress(13, 3, true);
    EXPECT_DOUBLE_EQ(e.cursor.lineTop, -1.0);
    EXPECT_TRUE(owner.redraws.empty());

    // x 13 is past the first character's midpoint, so the cursor goes to position 1 at x 12 on the
    // line at y 14; one of the redraws is the cursor's 2-wide, 14-high box there.
    e.handleMousePress(13, 15, false);
    EXPECT_EQ(e.cursor.position, 1);
    EXPECT_DOUBLE_EQ(e.cursor.lineTop, 14.0);
    EXPECT_DOUBLE_EQ(e.cursor.x, 12.0);
    EXPECT_DOUBLE_EQ(e.cursor.targetX, 12.0);
    EXPECT_TRUE(e.isSelectionEmpty());
    ASSERT_FALSE(owner.redraws.empty());
    bool cursorRedrawn = false;
    for (auto const& r : owner.redraws)
        cursorRedrawn = cursorRedrawn || (r.x == 12.0 && r.y == 14.0 && r.width == 2.0 && r.height == 14.0);
    EXPECT_TRUE(cursorRedrawn);

    // A double click selects all.
    e.handleMousePress(13, 15, true);
    EXPECT_EQ(e.selectionEnd.position, 2);
    EXPECT_EQ(e.selectionStart.position, 0);

    // Read-only: the cursor stays, nothing is selected.
    EXPECT_EQ(e.cursor.position, 3); // select-all left it at the first line's end
    e.isReadOnly = true;
    e.handleMousePress(2, 15, false);
    EXPECT_EQ(e.cursor.position, 3);
    EXPECT_DOUBLE_EQ(e.cursor.lineTop, 0.0);
    e.handleMousePress(2, 15, true);
    e.updateSelectedArea();
    expectNoSelection("read-only");
}

TEST_F(TextEditor, DragAndPendingSelectAll)
{
    paragraphs({"abcdef", "abc"});
    // The press at x 2 puts the cursor at position 0; dragging to x 33 on the line at 14 moves
    // only the selection end, to position 3, since 33 is past the 27 midpoint.
    e.handleMousePress(2, 3, false);
    e.handleMouseMove(33, 17, true);
    EXPECT_EQ(e.selectionEnd.position, 3);
    EXPECT_DOUBLE_EQ(e.selectionEnd.lineTop, 14.0);
    EXPECT_EQ(e.cursor.position, 0); // the press put it there
    expectRect(e.selectedAreas[2], 0, 14, 33, 14, "drag");
    e.handleMouseMove(33, 200, true); // on no line: the end stays
    EXPECT_EQ(e.selectionEnd.position, 3);

    // A focus that selects all keeps doing so until the release.
    e.handleFocus(true, true);
    EXPECT_TRUE(e.isSelectAllPending);
    e.handleMousePress(12, 3, false);
    EXPECT_EQ(e.selectionEnd.position, 3);
    EXPECT_DOUBLE_EQ(e.selectionEnd.lineTop, 14.0);
    e.handleMouseMove(22, 3, true);
    EXPECT_EQ(e.selectionEnd.position, 3);
    EXPECT_DOUBLE_EQ(e.selectionEnd.lineTop, 14.0);
    e.handleMouseRelease(22, 3);
    EXPECT_FALSE(e.isSelectAllPending);
    EXPECT_EQ(e.cursor.position, 6); // the first line's end

    // A focus by Tab selects all once.
    e.handleFocus(true, false);
    EXPECT_FALSE(e.isSelectAllPending);
}

TEST_F(TextEditor, ListSelectionAndHover)
{
    paragraphs({"a", "[N/A]b", "c", "[N/A]d"});
    e.isParagraphSelectable = true;
    struct Case {
        int index;
        int selectedBefore;
        bool changed;
        int selectedAfter;
    };
    Case const cases[] = {
        {0, -1, true, 0}, {1, 0, false, 0}, // a disabled paragraph keeps the selection
        {2, 0, true, 2},  {1, 3, true, -1}, // ... or clears it when the current one is disabled too
        {9, -1, true, 9},                   // out of range: stored as given
        {2, 2, false, 2},
    };
    for (auto const& c : cases) {
        // Each case starts from its own stored selection; selectParagraph returns whether the
        // selection changed.
        e.selectedParagraph = c.selectedBefore;
        EXPECT_EQ(e.selectParagraph(c.index), c.changed) << c.index << " from " << c.selectedBefore;
        EXPECT_EQ(e.selectedParagraph, c.selectedAfter) << c.index << " from " << c.selectedBefore;
    }
    // Selecting paragraph 2 from none redraws two rows: the row for none, 1 high at y 0, and
    // paragraph 2's row at y 28, both 108 wide from x -4.
    owner.redraws.clear();
    e.selectedParagraph = -1;
    ASSERT_TRUE(e.selectParagraph(2));
    ASSERT_EQ(owner.redraws.size(), 2u);
    expectRect(owner.redraws[0], -4, 0, 108, 1, "row of none");
    expectRect(owner.redraws[1], -4, 28, 108, 15, "row of 2");
    // With selection turned off, nothing changes and no change is reported.
    e.isParagraphSelectable = false;
    EXPECT_FALSE(e.selectParagraph(0));
    EXPECT_EQ(e.selectedParagraph, 2);

    // A release selects the paragraph under the pointer.
    e.isParagraphSelectable = true;
    e.handleMouseRelease(5, 3);
    EXPECT_EQ(e.selectedParagraph, 0);
    e.handleMouseRelease(5, 17); // disabled
    EXPECT_EQ(e.selectedParagraph, 0);

    e.isParagraphHoverable = true;
    struct Hover {
        double x, y;
        int hovered;
    };
    // y 31 is on paragraph 2; the disabled paragraph, x outside 0 to 100 and y 45 below the text
    // all give -1.
    Hover const moves[] = {{5, 31, 2}, {5, 17, -1}, {5, 3, 0}, {-1, 3, -1}, {101, 3, -1}, {100, 45, -1}};
    for (auto const& m : moves) {
        e.handleMouseMove(m.x, m.y, false);
        EXPECT_EQ(e.getHoveredParagraph(), m.hovered) << m.x << " " << m.y;
    }
    e.handleMouseMove(5, 31, false);
    // Rebuilding the paragraphs drops the hover that y 31 set.
    paragraphs({"a"});
    EXPECT_EQ(e.getHoveredParagraph(), -1);
}

TEST_F(TextEditor, FocusBlurAndBlink)
{
    paragraphs({"abc"});
    e.handleMousePress(13, 3, false);
    // Focus shows the cursor at once; the first timer tick keeps it shown and later ticks toggle
    // it.
    e.handleFocus(false, false);
    EXPECT_TRUE(e.isCursorShown);
    e.handleCursorTimer(); // held: stays shown for a full tick
    EXPECT_TRUE(e.isCursorShown);
    e.handleCursorTimer();
    EXPECT_FALSE(e.isCursorShown);
    e.handleCursorTimer();
    EXPECT_TRUE(e.isCursorShown);

    e.handleMousePress(22, 3, false);
    e.handleMouseMove(2, 3, true);
    EXPECT_FALSE(e.isSelectionEmpty());
    // Blur takes the cursor off every line, hides it and clears the selection rectangles.
    e.handleBlur();
    EXPECT_DOUBLE_EQ(e.cursor.lineTop, -1.0);
    EXPECT_FALSE(e.isCursorShown);
    expectNoSelection("blur");
    // One line answers any y, yet a cursor on no line stays there.
    owner.redraws.clear();
    e.handleCursorTimer();
    e.handleCursorTimer();
    e.updateCursor();
    EXPECT_TRUE(owner.redraws.empty());
    EXPECT_DOUBLE_EQ(e.cursor.lineTop, -1.0);
}

TEST_F(TextEditor, UpdateCursorFollowsTheLayout)
{
    paragraphs({"abc"});
    // x 23 is past the second character's midpoint at 17 but short of the third's at 27, so the
    // cursor is at position 2, x 22.
    e.handleMousePress(23, 3, false);
    EXPECT_DOUBLE_EQ(e.cursor.x, 22.0);
    e.setTextAlignment(CTextWrapper::AlignRight);
    e.updateCursor();
    // The line of width 30 now ends 6 left of the wrap width.
    EXPECT_DOUBLE_EQ(e.cursor.x, 100 - 6 - 30 + 20);
    EXPECT_EQ(e.cursor.position, 2);
}

// Moving back from the end of a wrapped paragraph walks its lines backwards
// instead of jumping to the first line.
TEST_F(TextEditor, BackwardStepsAcrossWrappedLines)
{
    e.setIsWrapped(true);
    e.setWrapWidth(46.0); // 40 of room: "abcd" / "efgh" / "ij"
    paragraphs({"abcd efgh ij", "ab[/B]", "[B]ab"});
    struct Case {
        int paragraph;
        int position;
        int wantPosition;
        int wantLine;
        double wantX;
    };
    Case const cases[] = {
        {0, 12, 12, 2, 22},                                      // the end, as a step from the next paragraph arrives
        {0, 11, 11, 2, 12}, {0, 10, 10, 2, 2}, {0, 9, 9, 1, 42}, // the dropped space: the end of the line before
        {0, 8, 8, 1, 32},   {0, 5, 5, 1, 2},   {0, 4, 4, 0, 42}, {0, 3, 3, 0, 32},
        {0, 0, 0, 0, 2},    {1, 5, 1, 0, 12},                   // from the end, past the tag: before the last character
        {1, 6, 6, 0, 22},   {1, 2, 1, 0, 12},  {2, 2, 0, 0, 2}, // inside the leading tag: the paragraph's start
        {2, 3, 3, 0, 2},
    };
    for (auto const& c : cases) {
        Cursor out = fromOffset(c.paragraph, c.position, true);
        std::string const what = std::to_string(c.paragraph) + ":" + std::to_string(c.position);
        EXPECT_EQ(out.position, c.wantPosition) << what;
        EXPECT_DOUBLE_EQ(out.lineTop, line(c.paragraph, c.wantLine)->indexTop) << what;
        EXPECT_DOUBLE_EQ(out.x, c.wantX) << what;
    }
    // Without the preference a position moves forward to a character.
    Cursor forward = fromOffset(2, 1);
    EXPECT_EQ(forward.position, 3);
    forward = fromOffset(0, 9);
    EXPECT_EQ(forward.position, 9);
    EXPECT_DOUBLE_EQ(forward.lineTop, line(0, 1)->indexTop);
}

// Over random texts, widths and alignments, a cursor placed from x and the
// cursor made again from its offset stand at the same place.
TEST_F(TextEditor, CursorFromOffsetAndFromXAgree)
{
    // The seed is fixed, and three of the ten marks are empty, so a word carries no tag three
    // times in ten.
    std::mt19937 rng(80);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    char const* const marks[] = {"", "", "", "[B]", "[/B]", "[I]", "[SUP]", "[/SUP]", "[C1]", "[BR]"};
    for (int round = 0; round < 150; ++round) {
        std::vector<std::string> texts;
        for (int p = 1 + pick(3); p > 0; --p) {
            std::string text;
            for (int words = pick(12); words > 0; --words) {
                if (!text.empty())
                    text += ' ';
                text += marks[pick(10)];
                for (int k = 1 + pick(9); k > 0; --k)
                    text += static_cast<char>('a' + pick(26));
            }
            texts.push_back(text);
        }
        e.clearParagraphs();
        for (auto const& t : texts)
            e.addParagraph(t.c_str());
        // Three rounds in four wrap, widths run from 30 to 229, and the alignment value is drawn
        // from 0 to 3.
        e.setIsWrapped(pick(4) != 0);
        e.setWrapWidth(30 + pick(200));
        e.setTextAlignment(static_cast<CTextWrapper::ETextAlignment>(pick(4)));
        e.update();
        for (int p = 0; p < e.getParagraphCount(); ++p) {
            CTextWrapper::CParagraph* para = e.getParagraph(p);
            for (int l = 0; l < para->lines.getItemCount(); ++l) {
                CTextWrapper::CLine const& ln = para->lines[l];
                for (int probe = 0; probe < 12; ++probe) {
                    // Twelve probes run from 14.75 left of the line to 15.25 right of it: probe 0
                    // gives ln.x - 14.75 and probe 11 gives ln.x + width + 15.25.
                    double const x = ln.x - 15 + (ln.width + 30) * probe / 11.0 + 0.25;
                    Cursor fromX;
                    e.getNearestCursor(x, &ln, fromX, false, false);
                    Cursor again = fromOffset(p, fromX.position);
                    std::string const what = "\"" + texts[p] + "\" line " + std::to_string(l) + " x " +
                                             std::to_string(x) + " round " + std::to_string(round);
                    // ASSERT stops at the first disagreement, and the message names it by text,
                    // line, x and round.
                    ASSERT_EQ(again.position, fromX.position) << what;
                    ASSERT_DOUBLE_EQ(again.lineTop, fromX.lineTop) << what;
                    // The pointer's cursor never stands left of the view.
                    ASSERT_NEAR(std::max(0.0, again.x), fromX.x, 1e-9) << what;
                }
            }
        }
    }
}

} // namespace
