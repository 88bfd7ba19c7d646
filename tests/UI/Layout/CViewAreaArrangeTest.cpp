// Arrangement of children: docking, inline rows, overlays, matched areas
// and scroll bars as expressions; the available area and compact sizes; and
// the drain that runs it all.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Core/App/CLocalSettings.h"
#include "Core/LogCapture.h"
#include "UI/LayoutTestSupport.h"

using namespace ziq;
using namespace ziqtest;
using ES = CExpressionSystem;
using A = CViewArea;

namespace {

// Builds a test tree under a 200 × 100 root. Handlers and areas are owned in vectors, and each
// child is created with its parent, placement and handler.
struct Layout {
    CRecordingHandler rootHandler{"root"};
    std::unique_ptr<A> root{new A(&rootHandler, nullptr, false)};
    std::vector<std::unique_ptr<CRecordingHandler>> handlers;
    std::vector<std::unique_ptr<A>> areas;

    explicit Layout(double w = 200, double h = 100)
    {
        root->setSizeXManual(w);
        root->setSizeYManual(h);
    }
    // Destroys areas newest first, so a child added after its parent is gone before that parent.
    // Plain vector destruction does not promise an order.
    ~Layout()
    {
        while (!areas.empty())
            areas.pop_back();
    }
    // A negative width or height leaves that size unset, so a test can set it as a percentage or
    // compact size. The handler learns its area only after the area exists.
    A& add(A& parent, int placement, double w, double h, bool scrollable = false)
    {
        handlers.emplace_back(new CRecordingHandler);
        areas.emplace_back(new A(handlers.back().get(), &parent, scrollable));
        A& a = *areas.back();
        handlers.back()->area = &a;
        a.setPlacement(placement);
        if (w >= 0)
            a.setSizeXManual(w);
        if (h >= 0)
            a.setSizeYManual(h);
        return a;
    }
    ES& es() { return *root->expressionSystem; }
    // Runs all queued layout work through the root and fails the test on a nonzero error.
    void drain() { ASSERT_EQ(root->updateDelayedOperations(), 0); }
};

float x(const A& a)
{
    return a.get(A::posX);
}
float y(const A& a)
{
    return a.get(A::posY);
}

// top takes the first 20 rows, so left starts at y = 20. full follows left at x = 50 in the 150 ×
// 80 that remains.
TEST(CViewAreaArrange, DockingPlacesTopLeftAndFullChildren)
{
    Layout l;
    A& top = l.add(*l.root, A::PlacementTop, 200, 20);
    A& left = l.add(*l.root, A::PlacementLeft, 50, 80);
    A& full = l.add(*l.root, A::PlacementFull, 150, 80);
    l.drain();
    EXPECT_EQ(x(top), 0);
    EXPECT_EQ(y(top), 0);
    EXPECT_EQ(x(left), 0);
    EXPECT_EQ(y(left), 20);
    EXPECT_EQ(x(full), 50);
    EXPECT_EQ(y(full), 20);
    struct Offer {
        const A* a;
        float x, y, w, h, rw, rh;
    };
    // left is offered the whole 200 × 80 under top, and full the 150 × 80 right of left. The
    // reference size equals the offer in both cases.
    for (Offer const& o : {Offer{&left, 0, 20, 200, 80, 200, 80}, Offer{&full, 50, 20, 150, 80, 150, 80}}) {
        EXPECT_EQ(o.a->get(A::availPosX), o.x);
        EXPECT_EQ(o.a->get(A::availPosY), o.y);
        EXPECT_EQ(o.a->get(A::availSizeX), o.w);
        EXPECT_EQ(o.a->get(A::availSizeY), o.h);
        EXPECT_EQ(o.a->get(A::refSizeX), o.rw);
        EXPECT_EQ(o.a->get(A::refSizeY), o.rh);
    }
    EXPECT_EQ(l.root->get(A::childCount), 3);
    // The reports follow the positions.
    EXPECT_TRUE(near(full.totalRect, 50, 20, 150, 80)) << text(full.totalRect);
    // A later size change moves what follows, with no new arrangement.
    top.setSizeYManual(30);
    // A size change only alters values the positions already read, so nothing is queued for
    // rearrangement.
    EXPECT_EQ(l.es().getList(ES::RearrangeList), nullptr);
    l.drain();
    EXPECT_EQ(left.get(A::availPosY), 30);
    EXPECT_EQ(left.get(A::availSizeY), 70);
    // 80 high in the 70 left, centred: nearest(30 + (70 − 80) / 2).
    EXPECT_EQ(y(left), 25);
    EXPECT_TRUE(near(full.totalRect, 50, 25, 150, 80)) << text(full.totalRect);
}

// With no children, the drain resets the 33 written to compactSizeX to 0. The area still gets a
// non-empty available area and fills the root.
TEST(CViewAreaArrange, AnEmptyAreaIsDrainedToo)
{
    Layout l;
    A& empty = l.add(*l.root, A::PlacementFull, -1, -1);
    empty.setSizeXPercent(1);
    empty.setSizeYPercent(1);
    setVar(empty, A::compactSizeX, 33);
    l.es().rearrangeObject(&empty);
    l.drain();
    EXPECT_EQ(empty.get(A::childCount), 0);
    EXPECT_EQ(empty.get(A::compactSizeX), 0);
    EXPECT_EQ(empty.get(A::compactSizeY), 0);
    EXPECT_FALSE(empty.availAreaSizeX.isEmpty());
    EXPECT_TRUE(near(empty.totalRect, 0, 0, 200, 100));
}

// While all three are visible, hidden sits at 50 and c at 50 + 30 = 80.
TEST(CViewAreaArrange, HiddenChildrenKeepTheirPlaceAndConsumeNothing)
{
    Layout l;
    A& a = l.add(*l.root, A::PlacementLeft, 50, 100);
    A& hidden = l.add(*l.root, A::PlacementLeft, 30, 100);
    A& c = l.add(*l.root, A::PlacementLeft, 40, 100);
    l.drain();
    EXPECT_EQ(x(hidden), 50);
    EXPECT_EQ(x(c), 80);
    // Hiding takes the child out of the docking run, so c moves to 50 while hidden keeps its last
    // position, fixed.
    hidden.setVisibility(false);
    l.drain();
    EXPECT_EQ(x(c), 50);
    // Its last values stay, fixed.
    EXPECT_EQ(x(hidden), 50);
    EXPECT_FALSE(l.es().hasExpression(hidden.variables[A::posX]));
    // It does not break the run: c shares a's reference width.
    EXPECT_EQ(c.get(A::refSizeX), 200);
    EXPECT_EQ(l.root->get(A::childCount), 2);
    // a growing to 60 moves c to 60 but leaves the hidden child at 50.
    a.setSizeXManual(60);
    l.drain();
    EXPECT_EQ(x(c), 60);
    EXPECT_EQ(x(hidden), 50);
}

// Both top children use the full 100 as reference: 30 % is 30 and 20 % is 20, so top2 starts at
// 30. The left child's reference is the 50 left over, so 100 % gives 50 at y = 50.
TEST(CViewAreaArrange, DockingRunsShareReferenceSizes)
{
    Layout l;
    A& top1 = l.add(*l.root, A::PlacementTop, 200, -1);
    A& top2 = l.add(*l.root, A::PlacementTop, 200, -1);
    top1.setSizeYPercent(0.3);
    top2.setSizeYPercent(0.2);
    A& left = l.add(*l.root, A::PlacementLeft, 40, -1);
    left.setSizeYPercent(1);
    l.drain();
    EXPECT_EQ(top1.get(A::refSizeY), 100);
    EXPECT_EQ(top2.get(A::refSizeY), 100);
    EXPECT_FLOAT_EQ(top2.get(A::sizeY), 20);
    EXPECT_FLOAT_EQ(y(top2), 30);
    EXPECT_FLOAT_EQ(left.get(A::refSizeY), 50);
    EXPECT_FLOAT_EQ(left.get(A::sizeY), 50);
    EXPECT_FLOAT_EQ(y(left), 50);

    // A full child between two left ones consumes nothing but refreshes the
    // reference width.
    Layout m;
    // l1 consumes 40, leaving a 160 reference for full and l2. full takes no width, so l2 also
    // starts at 40, and full is centred at 40 + (160 − 30) / 2 = 105.
    A& l1 = m.add(*m.root, A::PlacementLeft, 40, 100);
    A& full = m.add(*m.root, A::PlacementFull, 30, 100);
    A& l2 = m.add(*m.root, A::PlacementLeft, 40, 100);
    m.drain();
    EXPECT_EQ(l1.get(A::refSizeX), 200);
    EXPECT_EQ(full.get(A::refSizeX), 160);
    EXPECT_EQ(l2.get(A::refSizeX), 160);
    EXPECT_EQ(x(l2), 40);
    EXPECT_EQ(x(full), 40 + 65); // centred in the 160 left
}

TEST(CViewAreaArrange, EdgesAndAlignments)
{
    Layout l;
    A& right = l.add(*l.root, A::PlacementRight, 30, 100);
    right.setOuterBorderLeft(2);
    right.setOuterBorderRight(3.4);
    l.drain();
    // nearest(0 + 2 + 200 − nearest(35.4))
    EXPECT_EQ(x(right), 167);

    struct Case {
        int alignment;
        float x;
    };
    // Alignment −1, 0 and 1 put a 50-wide child at 0, (200 − 50) / 2 = 75 and 150. A bottom child
    // sits at 100 − 20 = 80.
    for (Case const& c : {Case{-1, 0}, Case{0, 75}, Case{1, 150}}) {
        Layout m;
        A& top = m.add(*m.root, A::PlacementTop, 50, 20);
        top.setAlignmentX(c.alignment);
        m.drain();
        EXPECT_EQ(x(top), c.x) << c.alignment;
        A& bottom = m.add(*m.root, A::PlacementBottom, 50, 20);
        bottom.setAlignmentX(c.alignment);
        m.drain();
        EXPECT_EQ(y(bottom), 80);
        EXPECT_EQ(x(bottom), c.x) << c.alignment;
    }
}

// The content width is (200 − 10) / 0.5 = 380, and an offset of 0.25 shifts it by −0.25 × 380 =
// −95. The vertical bar stays at 200 − 10 = 190.
TEST(CViewAreaArrange, OverlaysScrollWithTheContentScrollBarsDoNot)
{
    Layout l(300, 200);
    A& s = l.add(*l.root, A::PlacementFull, 200, 100, true);
    s.setAlignmentX(-1);
    s.setAlignmentY(-1);
    s.setScrollerSizeX(10);
    s.setVirtualRatioX(0.5);
    A& overlay = l.add(s, A::PlacementOverlay, 20, 20);
    A& bar = l.add(s, A::PlacementScrollerV, 10, -1);
    bar.setSizeYPercent(1);
    l.drain();
    // The whole content: 380 wide at posX − 0 (offset 0).
    EXPECT_FLOAT_EQ(overlay.get(A::availSizeX), 380);
    EXPECT_FLOAT_EQ(x(overlay), 0);
    EXPECT_FLOAT_EQ(x(bar), 190);
    EXPECT_FLOAT_EQ(bar.get(A::sizeY), 100);
    s.setVirtualOffsetX(0.25);
    EXPECT_EQ(l.es().getList(ES::RearrangeList), nullptr);
    l.drain();
    EXPECT_FLOAT_EQ(overlay.get(A::availPosX), -95);
    EXPECT_FLOAT_EQ(x(overlay), -95);
    EXPECT_FLOAT_EQ(x(bar), 190);
    EXPECT_TRUE(near(bar.clipRect, 190, 0, 10, 100)) << text(bar.clipRect);
}

// panel is right-aligned at 200 − 80 = 120, and the matcher copies its box. The window overlay is
// offered the whole 200 × 100 window, not its holder.
TEST(CViewAreaArrange, MatchedAndWindowOverlayChildrenTakeTheirBoxes)
{
    Layout l;
    A& panel = l.add(*l.root, A::PlacementTop, 80, 30);
    panel.setAlignmentX(1);
    A& holder = l.add(*l.root, A::PlacementFull, 100, 50);
    A& matcher = l.add(holder, A::PlacementMatch, 5, 5);
    matcher.setMatchArea(&panel);
    A& overlay = l.add(holder, A::PlacementWindowOverlay, 200, 100);
    l.drain();
    EXPECT_EQ(x(matcher), 120);
    EXPECT_EQ(matcher.get(A::sizeX), 80);
    EXPECT_EQ(matcher.get(A::sizeY), 30);
    EXPECT_EQ(overlay.get(A::availSizeX), 200);
    EXPECT_TRUE(near(overlay.clipRect, 0, 0, 200, 100)) << text(overlay.clipRect);

    // The matched area goes before the next drain: no dangling link, and
    // the matcher keeps its last box.
    l.areas.erase(l.areas.begin());
    EXPECT_EQ(matcher.matchArea, nullptr);
    l.drain();
    EXPECT_EQ(x(matcher), 120);
    EXPECT_EQ(y(matcher), 0);
    EXPECT_EQ(matcher.get(A::sizeX), 80);
    EXPECT_TRUE(near(matcher.totalRect, 120, 0, 80, 30)) << text(matcher.totalRect);
    // Without panel, the 50-high holder is centred in the full 100: (100 − 50) / 2 = 25.
    EXPECT_EQ(y(holder), 25); // re-centred in the whole height
}

// The compact callback sets 40, and the drain that runs it also repositions the child. The last
// report is 40 wide at (200 − 40) / 2 = 80.
TEST(CViewAreaArrange, RecompactWorkIsDoneInTheSameDrain)
{
    Layout l;
    A& c = l.add(*l.root, A::PlacementTop, -1, 20);
    c.setSizeXCompact();
    CRecordingHandler& h = *l.handlers.back();
    h.onCompact = [](CRecordingHandler& self) { self.area->setCompactSizeX(40); };
    l.drain();
    l.es().recompactObject(&c);
    l.drain();
    EXPECT_EQ(h.compactCalls, 1);
    EXPECT_EQ(c.get(A::sizeX), 40);
    ASSERT_FALSE(h.reports.empty());
    EXPECT_TRUE(near(h.reports.back().total, 80, 0, 40, 20)) << text(h.reports.back().total);
}

// The callback alternates 10 and 20 and re-queues itself, so the drain never empties. It stops
// after A::MaxDrainPasses passes with an error and a log line.
TEST(CViewAreaArrange, CompactSizesThatNeverSettleEndWithAnError)
{
    test::RecordingConsole log;
    Layout l;
    A& c = l.add(*l.root, A::PlacementTop, -1, 20);
    c.setSizeXCompact();
    CRecordingHandler& h = *l.handlers.back();
    h.onCompact = [](CRecordingHandler& self) {
        self.area->setCompactSizeX(self.compactCalls % 2 ? 10 : 20);
        self.area->expressionSystem->recompactObject(self.area);
    };
    l.es().recompactObject(&c);
    long err = l.root->updateDelayedOperations();
    ASSERT_NE(err, 0);
    CString message;
    EXPECT_TRUE(isError(err, message, false));
    EXPECT_NE(std::string(message.c_str()).find("did not settle"), std::string::npos);
    EXPECT_EQ(h.compactCalls, A::MaxDrainPasses);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), "Layout did not settle after 256 passes");
    // The tree is still usable.
    h.onCompact = nullptr;
    // Discards the recompact entry left by the last callback, so the next drain finishes. A manual
    // 30 then centres c at (200 − 30) / 2 = 85.
    l.es().releaseTakenList(l.es().takeList(ES::RecompactList));
    c.setSizeXManual(30);
    EXPECT_EQ(l.root->updateDelayedOperations(), 0);
    EXPECT_TRUE(near(c.totalRect, 85, 0, 30, 20)) << text(c.totalRect);
}

// --- inline rows ---

TEST(CViewAreaInline, RowsAreCentredAndAligned)
{
    // The row is 30 + 40 = 70 wide, so it starts at (100 − 70) / 2 = 15 and b follows at 45. a is
    // centred within the row's thickness of 40: 30 + (40 − 20) / 2 = 40.
    Layout l(100, 100);
    A& a = l.add(*l.root, A::PlacementInline, 30, 20);
    A& b = l.add(*l.root, A::PlacementInline, 40, 40);
    l.drain();
    EXPECT_EQ(x(a), 15);
    EXPECT_EQ(x(b), 45);
    ASSERT_EQ(l.root->inlineRowVars.getItemCount(), 1);
    EXPECT_EQ(*l.root->inlineRowVars[0].length, 70);
    EXPECT_EQ(*l.root->inlineRowVars[0].thickness, 40);
    // Block centred: nearest(half(100 − 40)) = 30; the shorter child 10 lower.
    EXPECT_EQ(y(b), 30);
    EXPECT_EQ(y(a), 40);
    // A width change moves the rest of the row, no new arrangement.
    a.setSizeXManual(50);
    EXPECT_EQ(l.es().getList(ES::RearrangeList), nullptr);
    l.drain();
    EXPECT_EQ(x(a), 5);
    EXPECT_EQ(x(b), 55);
    EXPECT_TRUE(near(b.totalRect, 55, 30, 40, 40)) << text(b.totalRect);
}

TEST(CViewAreaInline, RowsBreakOnlyWhereAsked)
{
    // Two rows 20 and 31 thick fill 51, and the block starts at nearest((100 − 51) / 2) = 25. b's
    // row follows at 25 + 20 = 45.
    Layout l(100, 100);
    A& a = l.add(*l.root, A::PlacementInline, 10, 20);
    A& b = l.add(*l.root, A::PlacementInline, 10, 31);
    b.setNewInlineRow(true);
    l.drain();
    ASSERT_EQ(l.root->inlineRowVars.getItemCount(), 2);
    // nearest(half(100 − 20 − 31)) = 25.
    EXPECT_EQ(y(a), 25);
    EXPECT_EQ(y(b), 45);

    // A hidden child's break still counts; a "top" child splits nothing.
    Layout m(100, 100);
    A& p = m.add(*m.root, A::PlacementInline, 10, 10);
    A& top = m.add(*m.root, A::PlacementTop, 100, 10);
    A& q = m.add(*m.root, A::PlacementInline, 10, 10);
    A& hidden = m.add(*m.root, A::PlacementInline, 10, 10);
    hidden.setNewInlineRow(true);
    hidden.setVisibility(false);
    A& r = m.add(*m.root, A::PlacementInline, 10, 10);
    m.drain();
    ASSERT_EQ(m.root->inlineRowVars.getItemCount(), 2);
    EXPECT_EQ(m.root->inlineRowVars[0].firstChild, 0);
    EXPECT_EQ(m.root->inlineRowVars[0].lastChild, 2);
    EXPECT_EQ(y(p), y(q));
    EXPECT_EQ(x(q), x(p) + 10);
    EXPECT_EQ(y(top), 0);
    // Rows sit below the docked child: 90 left, two rows of 10.
    EXPECT_EQ(y(p), 10 + 35);
    EXPECT_EQ(y(r), 55);
    EXPECT_EQ(x(r), 45);
}

TEST(CViewAreaInline, OverflowingRowsAreNotWrapped)
{
    struct Case {
        int alignment;
        float ax, bx;
    };
    // The row is 80 + 60 = 140 wide in 100 and stays unwrapped. Centred it starts at −20,
    // left-aligned at 0, and right-aligned at 100 − 140 = −40.
    for (Case const& c : {Case{0, -20, 60}, Case{-1, 0, 80}, Case{1, -40, 40}}) {
        Layout l(100, 100);
        l.root->setInlineAlignmentX(c.alignment);
        A& a = l.add(*l.root, A::PlacementInline, 80, 10);
        A& b = l.add(*l.root, A::PlacementInline, 60, 10);
        l.drain();
        EXPECT_EQ(x(a), c.ax) << c.alignment;
        EXPECT_EQ(x(b), c.bx) << c.alignment;
    }
}

TEST(CViewAreaInline, VerticalFlowSwapsTheAxes)
{
    // Inline children stack downward, and a break starts a new column. a and b share a 20-wide
    // column (b at y = 30, centred at x = 5), and c opens a column at x = 20. Compact size is 20 +
    // 10 wide by 30 + 30 high.
    Layout l(100, 100);
    l.root->setInlineChildsVertical(true);
    l.root->setInlineAlignmentX(-1);
    l.root->setInlineAlignmentY(-1);
    A& a = l.add(*l.root, A::PlacementInline, 20, 30);
    A& b = l.add(*l.root, A::PlacementInline, 10, 30);
    A& c = l.add(*l.root, A::PlacementInline, 10, 30);
    c.setNewInlineRow(true);
    l.drain();
    EXPECT_EQ(x(a), 0);
    EXPECT_EQ(y(a), 0);
    EXPECT_EQ(y(b), 30);
    EXPECT_EQ(x(b), 5); // centred across the 20-wide column
    EXPECT_EQ(x(c), 20);
    EXPECT_EQ(y(c), 0);
    EXPECT_EQ(l.root->get(A::compactSizeX), 30);
    EXPECT_EQ(l.root->get(A::compactSizeY), 60);
}

TEST(CViewAreaInline, ALongRowStaysWithinTheEvaluationStack)
{
    test::RecordingConsole log;
    Layout l(1000, 100);
    std::vector<A*> row;
    // 300 one-wide children need more entries than the 256 an expression may hold, yet no error
    // may be logged. The row starts at (1000 − 300) / 2 = 350, and its thickness is the largest of
    // 1 + i % 7, which is 7.
    for (int i = 0; i < 300; ++i)
        row.push_back(&l.add(*l.root, A::PlacementInline, 1, 1 + i % 7));
    l.drain();
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    ASSERT_EQ(l.root->inlineRowVars.getItemCount(), 1);
    EXPECT_EQ(*l.root->inlineRowVars[0].length, 300);
    EXPECT_EQ(*l.root->inlineRowVars[0].thickness, 7);
    EXPECT_EQ(l.root->get(A::compactSizeX), 300);
    EXPECT_EQ(x(*row[0]), 350);
    EXPECT_EQ(x(*row[299]), 649);
    row[0]->setSizeYManual(9);
    l.drain();
    EXPECT_EQ(*l.root->inlineRowVars[0].thickness, 9);
    EXPECT_EQ(l.root->get(A::compactSizeY), 9);
    // A wider first child moves the whole row, to its end.
    row[0]->setSizeXManual(3);
    l.drain();
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    EXPECT_EQ(x(*row[0]), 349);
    EXPECT_EQ(x(*row[1]), 352);
    EXPECT_EQ(x(*row[150]), 501);
    EXPECT_EQ(x(*row[299]), 650);
    for (int i = 1; i < 300; ++i)
        ASSERT_EQ(x(*row[size_t(i)]), x(*row[size_t(i - 1)]) + row[size_t(i - 1)]->get(A::sizeX)) << i;
}

// Random widths and borders are checked against a reference walk. The row starts at (1001 − total
// length) / 2, and each position rounds cursor + left border. std::round rounds halves away from
// zero, as OpNearest does.
TEST(CViewAreaInline, LongRowsPlaceChildrenAsTheChainDoes)
{
    // The plain steps: each cursor follows the child before it.
    std::mt19937 rng(7);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int trial = 0; trial < 5; ++trial) {
        test::RecordingConsole log;
        Layout l(1001, 100);
        int const n = pick(151, 420);
        std::vector<A*> row;
        for (int i = 0; i < n; ++i) {
            A& c = l.add(*l.root, A::PlacementInline, pick(0, 4), 3);
            c.setOuterBorderLeft(pick(0, 2));
            c.setOuterBorderRight(pick(0, 1));
            row.push_back(&c);
        }
        l.drain();
        // A change at the start, after the arrangement.
        row[0]->setSizeXManual(6);
        l.drain();
        EXPECT_TRUE(log.lines.empty()) << log.lines.front();
        double lengthNow = 0;
        for (A* c : row)
            lengthNow += c->get(A::sizeX) + c->get(A::outerBorderLeft) + c->get(A::outerBorderRight);
        float cursor = float(1001 - lengthNow) * 0.5f;
        for (int i = 0; i < n; ++i) {
            A const& c = *row[size_t(i)];
            float const pos = std::round(cursor + c.get(A::outerBorderLeft));
            ASSERT_EQ(x(c), pos) << "trial " << trial << " child " << i;
            cursor = pos + c.get(A::sizeX) + c.get(A::outerBorderRight);
        }
    }
}

// --- available area and compact sizes ---

TEST(CViewAreaCompact, CompactWidthTakesRowsSidesAndTheWidestTop)
{
    // The compact width is the wider row (150) plus the side child with its borders (30 + 2 + 2),
    // which makes 184. A 300-wide top child exceeds that, but one sized by percent no longer
    // counts.
    Layout l(1000, 1000);
    A& p = l.add(*l.root, A::PlacementTop, 500, 500);
    l.add(p, A::PlacementInline, 100, 10);
    A& second = l.add(p, A::PlacementInline, 150, 10);
    second.setNewInlineRow(true);
    A& side = l.add(p, A::PlacementLeft, 30, 10);
    side.setOuterBorderLeft(2);
    side.setOuterBorderRight(2);
    l.drain();
    EXPECT_EQ(p.get(A::compactSizeX), 184);
    A& wide = l.add(p, A::PlacementTop, 300, 10);
    l.drain();
    EXPECT_EQ(p.get(A::compactSizeX), 300);
    wide.setSizeXPercent(1);
    l.es().rearrangeObject(&p);
    l.drain();
    EXPECT_EQ(p.get(A::compactSizeX), 184);
    // Heights: the rows (10 + 10) plus the "top" child's 10; the side's 10 only competes.
    EXPECT_EQ(p.get(A::compactSizeY), 30);

    // Without rows the last docked child is marked and added once.
    Layout m;
    A& q = m.add(*m.root, A::PlacementTop, 150, 90);
    m.add(q, A::PlacementTop, 80, 10);
    m.add(q, A::PlacementLeft, 20, 10);
    m.drain();
    EXPECT_EQ(q.get(A::compactSizeX), 80);
    EXPECT_EQ(q.get(A::compactSizeY), 10 + 10);

    // A full-compact child enters with its content, not its size.
    Layout n;
    // fc fills the 150 width, but its parent's compact width takes fc's content plus inner border:
    // 25 + 1 = 26.
    A& r = n.add(*n.root, A::PlacementTop, 150, 90);
    A& fc = n.add(r, A::PlacementLeft, -1, 10);
    fc.setCompactSizeX(25);
    fc.setInnerBorderLeft(1);
    fc.setSizeXFullCompact();
    n.drain();
    EXPECT_EQ(fc.get(A::sizeX), 150);
    EXPECT_EQ(r.get(A::compactSizeX), 26);
}

// At a fixed width, the parent's compact width is 40 + 3 = 43. Once full-compact, it is 25 + 3 =
// 28, and the child fills 150 − 3 = 147. An empty log shows the two values did not drive each
// other into the recursion limit.
TEST(CViewAreaCompact, SwitchingToFullCompactNeverFeedsItself)
{
    test::RecordingConsole log;
    Layout l;
    A& p = l.add(*l.root, A::PlacementTop, 150, 90);
    A& c = l.add(p, A::PlacementLeft, 40, 10);
    c.setOuterBorderLeft(3);
    c.setCompactSizeX(25);
    l.drain();
    EXPECT_EQ(p.get(A::compactSizeX), 43);
    // The parent's compact width still counts the child's width, which now
    // reads it: without care each would raise the other up to the limit.
    c.setSizeXFullCompact();
    l.drain();
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    EXPECT_EQ(p.get(A::compactSizeX), 28);
    EXPECT_EQ(c.get(A::sizeX), 147);
}

TEST(CViewAreaCompact, ScrolledContentAndScaledPositions)
{
    Layout l(400, 300);
    A& s = l.add(*l.root, A::PlacementTop, 200, 100, true);
    s.setAlignmentX(-1);
    s.setScrollerSizeX(10);
    s.setVirtualRatioX(0.5);
    s.setVirtualOffsetX(0.25);
    A& o = l.add(s, A::PlacementOverlay, 10, 10);
    l.drain();
    EXPECT_FLOAT_EQ(o.get(A::availSizeX), 380);
    // The scrolled content is 380 wide and starts 0.25 × 380 = 95 left of s.
    EXPECT_FLOAT_EQ(o.get(A::availPosX), x(s) - 95);

    // uiScale is a global setting, so it is saved here and restored after the cases. Each case
    // checks that the 0.4 inner border gives an available x of 10.4 or 10 depending on scale,
    // while the width stays 100 − 0.4 = 99.6.
    double const saved = LocalSettings.uiScale;
    struct Case {
        double scale;
        float availX;
    };
    for (Case const& c : {Case{1.0, 10.4f}, Case{1.5, 10}, Case{0.8, 10}, Case{1.1, 10.4f}}) {
        LocalSettings.uiScale = c.scale;
        Layout m;
        A& box = m.add(*m.root, A::PlacementTop, 100, 50);
        box.setAlignmentX(-1);
        box.setOuterBorderLeft(10);
        box.setInnerBorderLeft(0.4);
        A& child = m.add(box, A::PlacementInline, 10, 10);
        box.setInlineAlignmentX(-1);
        m.drain();
        EXPECT_FLOAT_EQ(child.get(A::availPosX), c.availX) << c.scale;
        EXPECT_FLOAT_EQ(child.get(A::availSizeX), 99.6f) << c.scale;
    }
    LocalSettings.uiScale = saved;
}

} // namespace
