// Area updates: the rectangles each area reports, their clipping by the
// ancestors as the unclip level says, and when a report is due.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/LogCapture.h"
#include "UI/LayoutTestSupport.h"

using namespace ziq;
using namespace ziqtest;
using ES = CExpressionSystem;
using A = CViewArea;

namespace {

// A root area sized by hand plus areas added under it. Every handler here writes its name into the
// shared `order`, so a test can check which areas reported and in what sequence. Areas and
// handlers are held by unique_ptr, so the references that `add` returns stay valid as the vectors
// grow.
struct Window {
    std::vector<std::string> order;
    CRecordingHandler rootHandler{"root", &order};
    std::unique_ptr<A> root{new A(&rootHandler, nullptr, false)};
    std::vector<std::unique_ptr<CRecordingHandler>> handlers;
    std::vector<std::unique_ptr<A>> areas;

    // The root gets its box by permanent values, like any other area, so the tests never run a
    // real arrangement.
    explicit Window(double w = 1000, double h = 1000) { place(*root, 0, 0, w, h); }
    ~Window()
    {
        // Each area is added after its parent, so popping from the back destroys children before
        // parents; the order in which a vector destroys its own elements is not relied on. The
        // handlers are declared before `areas`, so they are destroyed after every area that points
        // to them.
        while (!areas.empty())
            areas.pop_back(); // children before parents
    }
    A& add(A& parent, const char* name, double x, double y, double w, double h, bool scrollable = false)
    {
        // The handler is made first because the area takes its pointer at construction.
        handlers.emplace_back(new CRecordingHandler(name, &order));
        areas.emplace_back(new A(handlers.back().get(), &parent, scrollable));
        place(*areas.back(), x, y, w, h);
        return *areas.back();
    }
    // The cast holds only because every area in a Window gets a CRecordingHandler, the root
    // included.
    CRecordingHandler& handler(A& a) { return *static_cast<CRecordingHandler*>(a.handler); }
    // Positions here are given by hand: the arrangement is left out.
    long drain()
    {
        ES& es = *root->expressionSystem;
        // The rearrange list is emptied without being run, so the hand-set positions are what the
        // update sees.
        es.releaseTakenList(es.takeList(ES::RearrangeList));
        // Returns the first error code of the updates, 0 when every report succeeded.
        return root->updateDelayedOperations();
    }
};

// Traced: the 200 wide box loses 20 to the scroller, which leaves the visible width of 180. A
// ratio of 0.5 makes the content 180 / 0.5 = 360 wide, and the offset of 0.25 shifts it left by
// 90.
TEST(CViewAreaUpdate, ScrolledAreaReportsItsContentAndVisibleBox)
{
    Window w;
    A& s = w.add(*w.root, "scroll", 0, 0, 200, 100, true);
    s.setScrollerSizeX(20);
    s.setVirtualRatioX(0.5);
    s.setVirtualOffsetX(0.25);
    ASSERT_EQ(w.drain(), 0);
    EXPECT_TRUE(near(s.totalRect, -90, 0, 360, 100)) << text(s.totalRect);
    EXPECT_TRUE(near(s.clipRect, 0, 0, 180, 100)) << text(s.clipRect);
    ASSERT_EQ(w.handler(s).reports.size(), 1u);
    EXPECT_TRUE(near(w.handler(s).reports[0].total, -90, 0, 360, 100));
    // A report that went through queues the area for a redraw.
    EXPECT_TRUE(w.root->expressionSystem->isQueued(ES::RedrawList, &s));
}

// For `a`, 10 - 5 = 5 and 100 + 5 + 5 = 110 across, 20 - 5 = 15 and 50 + 10 = 60 down. `thin` is 0
// wide, so its spread is not applied.
TEST(CViewAreaUpdate, SpreadWidensBothRectanglesUnlessEmpty)
{
    Window w;
    A& a = w.add(*w.root, "a", 10, 20, 100, 50);
    A& thin = w.add(*w.root, "thin", 10, 20, 0, 50);
    for (A* x : {&a, &thin}) {
        x->setSpreadLeft(5);
        x->setSpreadTop(5);
        x->setSpreadRight(5);
        x->setSpreadBottom(5);
    }
    ASSERT_EQ(w.drain(), 0);
    EXPECT_TRUE(near(a.totalRect, 5, 15, 110, 60)) << text(a.totalRect);
    EXPECT_TRUE(near(a.clipRect, 5, 15, 110, 60)) << text(a.clipRect);
    EXPECT_TRUE(near(thin.totalRect, 10, 20, 0, 50)) << text(thin.totalRect);
    // A negative spread narrows.
    a.setSpreadLeft(-10);
    // Traced: the left edge moves in to 10 + 10 = 20, and the width is 100 - 10 + 5 = 95.
    ASSERT_EQ(w.drain(), 0);
    EXPECT_TRUE(near(a.clipRect, 20, 15, 95, 60)) << text(a.clipRect);
}

TEST(CViewAreaUpdate, UnclipLevelsChooseTheCuttingAncestors)
{
    struct Case {
        int level;
        CRectangle clip;
    };
    // Positions are absolute. Each ancestor's clip cuts the next one down: s is cut to 100..300 by
    // x, and b is cut to 150..300 by s. The leaf's 50..650 box then meets whichever clips its
    // level keeps.
    const Case cases[] = {
        {0, {150, 150, 150, 150}},  // the parent and every further ancestor
        {1, {100, 100, 200, 200}},  // not the parent
        {2, {50, 50, 250, 250}},    // neither parent nor grandparent
        {3, {50, 50, 600, 600}},    // the root only
        {-2, {50, 50, 600, 600}},   // the root only
        {-1, {100, 100, 200, 200}}, // the scrollable ancestor, as its own clip stands
    };
    for (auto const& c : cases) {
        // A fresh tree for each case, so no level set in an earlier case stays behind.
        Window w;
        A& x = w.add(*w.root, "x", 0, 0, 300, 300);
        A& s = w.add(x, "scrollable", 100, 100, 400, 400, true);
        A& b = w.add(s, "b", 150, 150, 200, 200);
        A& leaf = w.add(b, "leaf", 50, 50, 600, 600);
        leaf.setUnclipLevel(c.level);
        ASSERT_EQ(w.drain(), 0);
        EXPECT_TRUE(leaf.clipRect.isNear(c.clip, 1e-9)) << c.level << ": " << text(leaf.clipRect);
        EXPECT_TRUE(near(leaf.totalRect, 50, 50, 600, 600)) << c.level;
    }
}

TEST(CViewAreaUpdate, OverlaysScrollersAndWindowOverlaysClipTheirOwnWay)
{
    Window w(500, 400);
    // p's inner box starts at 110, and the 20 wide scroller strip on the right ends its content at
    // 280. The clip of p itself keeps the outer left and top edges, with only the strip removed:
    // 100..280.
    A& p = w.add(*w.root, "p", 100, 100, 200, 100, true);
    p.setInnerBorderLeft(10);
    p.setInnerBorderTop(10);
    p.setScrollerSizeX(20);
    // Traced: 90..390 meets 110..280 across and 90..140 meets 110..200 down, giving 110, 110, 170,
    // 30.
    A& normal = w.add(p, "normal", 90, 90, 300, 50);
    A& overlay = w.add(p, "overlay", 90, 90, 300, 50);
    overlay.setPlacement(A::PlacementOverlay);
    A& bar = w.add(p, "bar", 280, 100, 20, 100);
    bar.setPlacement(A::PlacementScrollerV);
    // It has the same box as the bar but is placed inline, so the strip at 280..300 lies outside
    // what p leaves for its content.
    A& plainBar = w.add(p, "plain", 280, 100, 20, 100);
    A& deep = w.add(normal, "deep", -50, -50, 700, 700);
    deep.setPlacement(A::PlacementWindowOverlay);
    ASSERT_EQ(w.drain(), 0);

    EXPECT_TRUE(near(p.clipRect, 100, 100, 180, 100)) << text(p.clipRect);
    // Cut at the inner border...
    EXPECT_TRUE(near(normal.clipRect, 110, 110, 170, 30)) << text(normal.clipRect);
    // ...which an overlay is not.
    EXPECT_TRUE(near(overlay.clipRect, 100, 100, 180, 40)) << text(overlay.clipRect);
    // The scroll bar lies in the scroller space; another child there is cut away.
    EXPECT_TRUE(near(bar.clipRect, 280, 100, 20, 100)) << text(bar.clipRect);
    EXPECT_TRUE(plainBar.clipRect.isEmpty()) << text(plainBar.clipRect);
    // However deep, a window overlay is cut by the window only.
    EXPECT_TRUE(near(deep.clipRect, 0, 0, 500, 400)) << text(deep.clipRect);

    // Listed before the window, it is still cut by the window's new box.
    setVar(deep, A::sizeX, 800);
    // Both sizes change in one drain, and deep's variable is set first. Only the root's new 300
    // width may cut it.
    setVar(*w.root, A::sizeX, 300);
    ASSERT_EQ(w.drain(), 0);
    EXPECT_TRUE(near(deep.clipRect, 0, 0, 300, 400)) << text(deep.clipRect);
}

TEST(CViewAreaUpdate, ReportsComeOnlyWithChangesAndParentsFirst)
{
    Window w;
    A& parent = w.add(*w.root, "parent", 0, 0, 100, 100);
    A& child = w.add(parent, "child", 10, 10, 20, 20);
    ASSERT_EQ(w.drain(), 0);
    // The first drain reports every area, from the root downward.
    EXPECT_EQ(w.order, (std::vector<std::string>{"root", "parent", "child"}));
    w.order.clear();

    // Nothing changed: nothing reported.
    w.root->expressionSystem->updateObject(&child);
    ASSERT_EQ(w.drain(), 0);
    EXPECT_TRUE(w.order.empty());
    // The same level set again forces a report.
    child.setUnclipLevel(child.unclipLevel);
    ASSERT_EQ(w.drain(), 0);
    EXPECT_EQ(w.order, (std::vector<std::string>{"child"}));
    // The forced flag is cleared once the report is made.
    EXPECT_FALSE(child.isUpdateForced);

    // A child listed before its parent is cut by the parent's new box.
    w.order.clear();
    ES& es = *w.root->expressionSystem;
    // The redraw list is emptied here so that the checks below see only the redraws of this drain.
    es.releaseTakenList(es.takeList(ES::RedrawList));
    setVar(child, A::sizeX, 200);
    setVar(parent, A::sizeX, 50);
    ASSERT_EQ(w.drain(), 0);
    EXPECT_EQ(w.order, (std::vector<std::string>{"parent", "child"}));
    // Traced: the child's 10..210 box is cut by the parent's new 0..50 box, leaving 10 + 40
    // across.
    EXPECT_TRUE(near(child.clipRect, 10, 10, 40, 20)) << text(child.clipRect);
    EXPECT_TRUE(es.isQueued(ES::RedrawList, &child));
    EXPECT_TRUE(es.isQueued(ES::RedrawList, &parent));
}

TEST(CViewAreaUpdate, HiddenAreasReportEmptyRectanglesEveryTime)
{
    Window w;
    A& parent = w.add(*w.root, "parent", 0, 0, 100, 100);
    A& child = w.add(parent, "child", 10, 10, 20, 20);
    ASSERT_EQ(w.drain(), 0);
    // The initial drain queued redraws. They are removed so that the last check shows the hidden
    // reports queue none.
    w.root->expressionSystem->releaseTakenList(w.root->expressionSystem->takeList(ES::RedrawList));
    parent.setVisibility(false);
    for (int i = 0; i < 2; ++i) {
        w.root->expressionSystem->updateObject(&child);
        ASSERT_EQ(w.drain(), 0);
        // A hidden area reports even with no change, so each pass adds one report.
        ASSERT_FALSE(w.handler(child).reports.empty());
        CReport const& r = w.handler(child).reports.back();
        EXPECT_TRUE(near(r.total, 0, 0, 0, 0));
        EXPECT_TRUE(near(r.clip, 0, 0, 0, 0));
    }
    // One report from the first drain plus one from each of the two hidden passes.
    EXPECT_EQ(w.handler(child).reports.size(), 3u);
    EXPECT_TRUE(near(child.clipRect, 0, 0, 0, 0));
    EXPECT_FALSE(w.root->expressionSystem->isQueued(ES::RedrawList, &child));
    // Shown again, it reports its box.
    parent.setVisibility(true);
    w.root->expressionSystem->updateObject(&child);
    ASSERT_EQ(w.drain(), 0);
    // Showing the parent again brings back the child's own 10, 10, 20, 20 box.
    EXPECT_TRUE(near(w.handler(child).reports.back().clip, 10, 10, 20, 20));
}

TEST(CViewAreaUpdate, HandlerFailuresPassUpAndSkipTheRedraw)
{
    Window w;
    A& a = w.add(*w.root, "a", 0, 0, 100, 100);
    // Only the first report fails, and the flag resets itself inside the handler.
    w.handler(a).failNext = true;
    long err = w.drain();
    ASSERT_NE(err, 0);
    CString text;
    EXPECT_TRUE(isError(err, text, false));
    EXPECT_NE(std::string(text.c_str()).find("Report failed."), std::string::npos);
    // The rectangle is stored even though its report failed.
    EXPECT_TRUE(near(a.totalRect, 0, 0, 100, 100));
    EXPECT_FALSE(w.root->expressionSystem->isQueued(ES::RedrawList, &a));
}

TEST(CViewAreaUpdate, DebugHandlersLogTheirReports)
{
    test::RecordingConsole log;
    CViewAreaUpdateHandler h;
    h.isDebug = true;
    h.debugName = "ui.main.knob";
    CRectangle const total{10, 20.5, 100, 0.25};
    // When the clip equals the total, the log shows "Clip=no" instead of the clip's numbers.
    EXPECT_EQ(h.handleViewAreaUpdate(total, total), 0);
    EXPECT_EQ(h.handleViewAreaUpdate(total, CRectangle{0, 0, 0, 0}), 0);
    h.isDebug = false;
    // With the flag off, nothing is logged, and updateCompactSize logs nothing either: only the
    // two calls above account for the two lines.
    EXPECT_EQ(h.handleViewAreaUpdate(total, total), 0);
    EXPECT_EQ(h.updateCompactSize(), 0);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "handleViewAreaUpdate \"ui.main.knob\" Total=(10.00 20.50; 100.00 x 0.25) Clip=no");
    EXPECT_EQ(log.lines[1],
              "handleViewAreaUpdate \"ui.main.knob\" Total=(10.00 20.50; 100.00 x 0.25) Clip=(0.00 0.00; 0.00 x 0.00)");
}

TEST(CRectangle, TextAndIntersection)
{
    // Two decimals, rounding half up here (7.125 shows 7.13), and a tiny negative such as -0.004
    // prints as 0.00 with no sign.
    EXPECT_EQ(text({0.05, -0.004, 12, 7.125}), "(0.05 0.00; 12.00 x 7.13)");
    EXPECT_EQ(text({-3.5, 0, 0, 0}), "(-3.50 0.00; 0.00 x 0.00)");
    EXPECT_EQ(text({-0.5, 1234.567, 0, 0}), "(-0.50 1234.57; 0.00 x 0.00)");

    struct Case {
        CRectangle r, clip, expected;
    };
    const Case cases[] = {
        {{0, 0, 100, 100}, {50, 50, 100, 100}, {50, 50, 50, 50}},
        {{0, 0, 100, 100}, {200, 0, 10, 10}, {200, 0, 0, 10}}, // outside: squeezed to the clip's edge
        {{0, 0, 0, 100}, {50, 50, 100, 100}, {0, 0, 0, 100}},  // empty stays
        {{0, 0, 100, 100}, {50, 50, 0, 100}, {0, 0, 0, 0}},    // empty clip empties
        {{10, 10, 5, 5}, {0, 0, 100, 100}, {10, 10, 5, 5}},
    };
    for (auto const& c : cases) {
        CRectangle r = c.r;
        // A rectangle wholly outside the clip keeps the clip's position with the width cut to 0,
        // while an empty rectangle keeps its own place.
        r.intersect(c.clip);
        EXPECT_TRUE(r.isNear(c.expected, 0)) << text(r);
    }
}

} // namespace
