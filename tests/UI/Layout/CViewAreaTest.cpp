// The view area node: its variables, the work each setting queues, scroller
// placements, visibility through the tree, and what destruction undoes.
#include <gtest/gtest.h>

#include <memory>

#include "Core/LogCapture.h"
#include "UI/LayoutTestSupport.h"

using namespace ziq;
using namespace ziqtest;
using ES = CExpressionSystem;
using A = CViewArea;

namespace {

struct AreaTree {
    CRecordingHandler rootHandler{"root"};
    std::unique_ptr<A> root{new A(&rootHandler, nullptr, false)};
    ES& es() { return *root->expressionSystem; }
    // Empties every list, as a drain would.
    void clearLists()
    {
        for (int l = 0; l < ES::ListCount; ++l)
            es().releaseTakenList(es().takeList(ES::EList(l)));
    }
    bool rearranges(const A* a) { return es().isQueued(ES::RearrangeList, a); }
};

TEST(CViewArea, NewAreasHoldTheirDefaults)
{
    AreaTree t;
    EXPECT_EQ(t.root->placement, A::PlacementFull);
    EXPECT_EQ(t.root->root, t.root.get());
    EXPECT_FALSE(t.root->isScrollable);
    CRecordingHandler h;
    A plain(&h, t.root.get(), false);
    A scroll(&h, t.root.get(), true);
    EXPECT_EQ(plain.placement, A::PlacementNone);
    EXPECT_EQ(plain.root, t.root.get());
    EXPECT_EQ(plain.expressionSystem, &t.es());
    EXPECT_TRUE(t.rearranges(t.root.get()));
    EXPECT_EQ(plain.variables[A::PlainVariableCount - 1] >= 0, true);
    EXPECT_EQ(plain.variables[A::virtualOffsetX], -1);
    EXPECT_EQ(plain.get(A::virtualRatioX), 0.0f);
    EXPECT_GE(scroll.variables[A::scrollerSizeY], 0);
    for (A* a : {&plain, &scroll}) {
        EXPECT_FLOAT_EQ(a->get(A::maxSizeX), 999999);
        EXPECT_FLOAT_EQ(a->get(A::maxSizeY), 999999);
        EXPECT_EQ(a->get(A::sizeX), 0);
        EXPECT_DOUBLE_EQ(a->virtualMinRatioX, A::DefaultMinRatio);
        EXPECT_TRUE(a->isCompactSizeXAuto);
    }
    EXPECT_FLOAT_EQ(scroll.get(A::virtualRatioX), 1);
    EXPECT_FLOAT_EQ(scroll.get(A::virtualRatioY), 1);
    // Scrolling setters do nothing in a plain area.
    plain.setScrollerSizeX(20);
    plain.setVirtualOffsetX(0.5);
    plain.setVirtualRatioX(0.5);
    EXPECT_EQ(plain.get(A::scrollerSizeX), 0);
    scroll.setScrollerSizeX(20);
    EXPECT_FLOAT_EQ(scroll.get(A::scrollerSizeX), 20);
}

TEST(CViewArea, MinimumRatioLimitsTheRatio)
{
    struct Case {
        double minRatio, storedMin, ratio, storedRatio;
    };
    const Case cases[] = {{2, 1, 0.5, 1.0}, {0, 0.0001, 0.5, 0.5}, {-3, 0.0001, 0.00001, 0.0001}, {0.3, 0.3, 0.2, 0.3}};
    for (auto const& c : cases) {
        AreaTree t;
        CRecordingHandler h;
        A a(&h, t.root.get(), true);
        a.setVirtualMinRatioX(c.minRatio);
        EXPECT_DOUBLE_EQ(a.virtualMinRatioX, c.storedMin);
        // The current ratio is not adjusted by a new minimum.
        EXPECT_FLOAT_EQ(a.get(A::virtualRatioX), 1);
        a.setVirtualRatioX(c.ratio);
        EXPECT_FLOAT_EQ(a.get(A::virtualRatioX), float(c.storedRatio)) << c.minRatio;
        EXPECT_FLOAT_EQ(a.get(A::virtualRatioY), 1);
    }
}

TEST(CViewArea, CompactSizeSetByHandEndsTheAutomaticOne)
{
    AreaTree t;
    CRecordingHandler h;
    A a(&h, t.root.get(), false);
    setVar(a, A::compactSizeX, 30);
    a.setCompactSizeX(-5);
    EXPECT_EQ(a.get(A::compactSizeX), 0);
    EXPECT_FALSE(a.isCompactSizeXAuto);
    EXPECT_TRUE(a.isCompactSizeYAuto);
    a.setCompactSizeY(12);
    EXPECT_FLOAT_EQ(a.get(A::compactSizeY), 12);
    EXPECT_FALSE(a.isCompactSizeYAuto);
}

TEST(CViewArea, SettingsQueueTheAreaOrItsParent)
{
    AreaTree t;
    CRecordingHandler h;
    A a(&h, t.root.get(), false);
    A* root = t.root.get();

    // An unchanged alignment queues nothing.
    t.clearLists();
    a.setAlignmentX(1);
    EXPECT_TRUE(t.rearranges(root));
    t.clearLists();
    a.setAlignmentX(1);
    EXPECT_EQ(t.es().getList(ES::RearrangeList), nullptr);
    EXPECT_EQ(a.alignmentX, 1);

    // Each setting queues its target; only the alignments skip an unchanged value.
    struct Case {
        const char* name;
        void (*set)(A&);
        bool queuesParent;
        bool queuesWhenUnchanged;
    };
    const Case cases[] = {
        {"inline alignment x", [](A& x) { x.setInlineAlignmentX(0); }, false, true},
        {"inline alignment y", [](A& x) { x.setInlineAlignmentY(0); }, false, true},
        {"inline vertical", [](A& x) { x.setInlineChildsVertical(false); }, false, true},
        {"new inline row", [](A& x) { x.setNewInlineRow(false); }, true, true},
        {"placement", [](A& x) { x.setPlacement(A::PlacementTop); }, true, true},
        {"alignment y", [](A& x) { x.setAlignmentY(-1); }, true, false},
    };
    for (auto const& c : cases) {
        for (int time = 0; time < 2; ++time) {
            t.clearLists();
            c.set(a);
            bool const queued = time == 0 || c.queuesWhenUnchanged;
            EXPECT_EQ(t.rearranges(c.queuesParent ? root : &a), queued) << c.name << " " << time;
            EXPECT_FALSE(t.rearranges(c.queuesParent ? &a : root)) << c.name;
        }
    }

    // Spread and unclip level ask for a new report of the area.
    t.clearLists();
    a.setSpreadLeft(3);
    EXPECT_TRUE(t.es().isQueued(ES::UpdateList, &a));
    t.clearLists();
    a.setUnclipLevel(a.unclipLevel);
    EXPECT_TRUE(t.es().isQueued(ES::UpdateList, &a));
    EXPECT_TRUE(a.isUpdateForced);

    // Borders change the area's variables, which queues it for an update.
    t.clearLists();
    a.setInnerBorderLeft(4);
    EXPECT_TRUE(t.es().isQueued(ES::UpdateList, &a));
    double l, tp, r, b;
    a.setInnerBorderBottom(2.5);
    a.getInnerBorder(l, tp, r, b);
    EXPECT_EQ(l, 4);
    EXPECT_EQ(tp, 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(b, 2.5);
    // A root has no parent to queue and ignores placement and visibility.
    t.clearLists();
    root->setAlignmentX(1);
    root->setPlacement(A::PlacementTop);
    root->setVisibility(false);
    EXPECT_EQ(t.es().getList(ES::RearrangeList), nullptr);
    EXPECT_EQ(root->placement, A::PlacementFull);
    EXPECT_TRUE(root->isVisibleCumulative);
}

TEST(CViewArea, ScrollerPlacementsNeedAScrollableParent)
{
    test::RecordingConsole log;
    AreaTree t;
    CRecordingHandler h;
    A plain(&h, t.root.get(), false);
    A scroll(&h, t.root.get(), true);
    A underPlain(&h, &plain, false);
    A underScroll(&h, &scroll, false);

    t.clearLists();
    underPlain.setPlacement(A::PlacementScrollerV);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Invalid placement 11, parent view does not support scrolling");
    EXPECT_EQ(underPlain.placement, A::PlacementInline);
    // Refused, it is no scroller: its clipping stays inside the parent's box.
    EXPECT_FALSE(underPlain.isInScroller);
    EXPECT_TRUE(t.rearranges(&plain));

    underScroll.setPlacement(A::PlacementScrollerH);
    EXPECT_EQ(underScroll.placement, A::PlacementScrollerH);
    EXPECT_TRUE(underScroll.isInScroller);
    EXPECT_EQ(log.lines.size(), 1u);
    // Children of a scroller are in it from the start.
    A inner(&h, &underScroll, false);
    EXPECT_TRUE(inner.isInScroller);
    // A former scroller placed otherwise is not in a scroller any more.
    underScroll.setPlacement(A::PlacementInline);
    EXPECT_FALSE(underScroll.isInScroller);
}

TEST(CViewArea, VisibilityFollowsTheAncestors)
{
    AreaTree t;
    CRecordingHandler h;
    A parent(&h, t.root.get(), false);
    A child(&h, &parent, false);
    A grandchild(&h, &child, false);

    t.clearLists();
    parent.setVisibility(false);
    EXPECT_FALSE(parent.isVisibleCumulative);
    EXPECT_FALSE(child.isVisibleCumulative);
    EXPECT_FALSE(grandchild.isVisibleCumulative);
    EXPECT_TRUE(child.isVisible);
    EXPECT_TRUE(t.rearranges(t.root.get()));
    EXPECT_TRUE(t.rearranges(&parent));
    EXPECT_TRUE(t.rearranges(&child));

    // Hiding under a hidden parent changes only the own flag.
    t.clearLists();
    child.setVisibility(false);
    EXPECT_FALSE(child.isVisible);
    EXPECT_EQ(t.es().getList(ES::RearrangeList), nullptr);

    // A child made under a hidden parent starts hidden.
    A late(&h, &parent, false);
    EXPECT_FALSE(late.isVisibleCumulative);

    // Showing the parent shows only the children whose own flag is set.
    parent.setVisibility(true);
    EXPECT_TRUE(parent.isVisibleCumulative);
    EXPECT_FALSE(child.isVisibleCumulative);
    EXPECT_FALSE(grandchild.isVisibleCumulative);
    EXPECT_TRUE(late.isVisibleCumulative);
    child.setVisibility(true);
    EXPECT_TRUE(grandchild.isVisibleCumulative);
}

TEST(CViewArea, DestructionLeavesNoTraces)
{
    AreaTree t;
    CRecordingHandler h;
    A* parent = new A(&h, t.root.get(), false);
    A* child = new A(&h, parent, false);
    A* sibling = new A(&h, parent, false);
    A* matcher = new A(&h, t.root.get(), false);
    matcher->setMatchArea(child);
    int const firstVar = child->variables[0];
    int const lastVar = child->variables[A::PlainVariableCount - 1];
    t.clearLists();
    t.es().updateObject(child);
    t.es().recompactObject(child);
    t.es().rearrangeObject(child);
    t.es().redrawObject(child);

    delete child;
    for (int l = 0; l < ES::ListCount; ++l)
        EXPECT_FALSE(t.es().isQueued(ES::EList(l), child)) << l;
    EXPECT_TRUE(t.rearranges(parent));
    EXPECT_EQ(parent->childs.getItemCount(), 1);
    EXPECT_EQ(parent->childs[0], sibling);
    EXPECT_EQ(matcher->matchArea, nullptr);
    EXPECT_FALSE(t.es().isRegistered(firstVar));
    // The freed variables are handed out again, last freed first.
    A* next = new A(&h, parent, false);
    EXPECT_EQ(next->variables[0], lastVar);
    delete next;
    delete sibling;
    delete matcher;
    delete parent;
}

} // namespace
