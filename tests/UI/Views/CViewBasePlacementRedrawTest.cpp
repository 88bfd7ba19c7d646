// Redraw requests, opacity products, the disabled state, hiding and the hint.
#include "UI/PlacementTestSupport.h"

using namespace ziq;
using namespace ziqtest;
using A = CViewArea;

namespace {

// Fixture with a chain root, parent, child, grandchild. Pending redraws are read from the list
// kept by the root area's expression system.
class PlacementRedraw : public PlacementFixture {
protected:
    using ExpressionList = CExpressionSystem::CObjectList;

    void SetUp() override
    {
        PlacementFixture::SetUp();
        root = rootView();
        parent = view(root, "parent");
        child = view(parent, "child");
        grandchild = view(child, "grandchild");
        clearRedraws();
    }

    ExpressionList const* redrawList() const
    {
        return root->viewArea->expressionSystem->getList(CExpressionSystem::RedrawList);
    }
    // Counts how many times v's area is in the redraw list, and gives 0 when there is no list. A
    // count of 1 shows that repeated requests did not duplicate the entry.
    int listed(CViewBasePlacement* v) const
    {
        auto const* list = redrawList();
        int n = 0;
        for (int i = 0; list && i < list->getItemCount(); ++i)
            n += (*list)[i] == v->viewArea;
        return n;
    }
    // What the renderer does with the list at the start of a frame.
    void clearRedraws()
    {
        CExpressionSystem* es = root->viewArea->expressionSystem;
        if (auto* list = es->takeList(CExpressionSystem::RedrawList))
            es->releaseTakenList(list);
        for (CTestView* v : {root, parent, child, grandchild}) {
            if (!v)
                continue;
            v->isFullRedraw = false;
            v->redrawRects.clear();
        }
    }

    CTestView* root = nullptr;
    CTestView* parent = nullptr;
    CTestView* child = nullptr;
    CTestView* grandchild = nullptr;
};

// Requests are stored in window coordinates by adding the view's totalRect origin. Rectangle
// {1,2,3,4} on a view at (100,50) is stored as {101,52,3,4}.
TEST_F(PlacementRedraw, RequestsListTheAreaOnceInWindowCoordinates)
{
    child->viewArea->totalRect = CRectangle{100, 50, 40, 30};
    child->preparedFrame = 7;
    // A zero-width rectangle is ignored: preparedFrame keeps 7 and nothing is listed.
    child->redrawArea(CRectangle{0, 0, 0, 10});
    EXPECT_EQ(child->preparedFrame, 7);
    EXPECT_EQ(listed(child), 0);

    // Two requests that are not empty reset preparedFrame to 0, keep both rectangles, and list the
    // area once.
    child->redrawArea(CRectangle{1, 2, 3, 4});
    child->redrawArea(CRectangle{5, 6, 7, 8});
    EXPECT_EQ(child->preparedFrame, 0);
    EXPECT_EQ(listed(child), 1);
    ASSERT_EQ(child->redrawRects.getItemCount(), 2);
    EXPECT_TRUE(near(child->redrawRects[0], 101, 52, 3, 4));
    EXPECT_TRUE(near(child->redrawRects[1], 105, 56, 7, 8));

    // After a full request further rectangles are not kept.
    child->redrawAll();
    // After redrawAll, no further rectangles are kept, and the area is still listed only once.
    child->redrawArea(CRectangle{9, 9, 9, 9});
    EXPECT_TRUE(child->isFullRedraw);
    EXPECT_EQ(child->redrawRects.getItemCount(), 2);
    EXPECT_EQ(listed(child), 1);

    clearRedraws();
    // redrawAllChilds marks every descendant for a full redraw, but not the parent itself, which
    // stays off the list.
    parent->redrawAllChilds();
    EXPECT_FALSE(parent->isFullRedraw);
    EXPECT_TRUE(child->isFullRedraw);
    EXPECT_TRUE(grandchild->isFullRedraw);
    EXPECT_EQ(listed(parent), 0);

    // Releasing a view takes its area off the list.
    clearRedraws();
    grandchild->redrawAll();
    void const* area = grandchild->viewArea;
    EXPECT_TRUE(redrawList()->contains(area));
    // Releasing the view removes its area from the list, or the list is gone entirely.
    grandchild->release();
    grandchild = nullptr;
    EXPECT_FALSE(redrawList() && redrawList()->contains(area));
}

// Opacity accepts percentages and decimal commas and is clamped to 0..1; an empty or unreadable
// text gives 0. draw-opacity gives 1 for an empty text, for a percentage and for 7, and keeps 0.3.
TEST_F(PlacementRedraw, OpacityTextsAndProducts)
{
    struct Case {
        char const* attr;
        char const* text;
        double expected;
    };
    for (Case c :
         {Case{"opacity", "50%", 0.5}, Case{"opacity", "150%", 1}, Case{"opacity", "-0.5", 0}, Case{"opacity", "", 0},
          Case{"opacity", "0,25", 0.25}, Case{"opacity", "half", 0}, Case{"draw-opacity", "", 1},
          Case{"draw-opacity", "50%", 1}, Case{"draw-opacity", "0.3", 0.3}, Case{"draw-opacity", "7", 1}}) {
        // Both values start at 0.9 for each case, so a handler that left them untouched would be
        // caught.
        child->opacity = child->drawOpacity = 0.9;
        EXPECT_EQ(set(child, c.attr, c.text), "");
        EXPECT_DOUBLE_EQ(std::string(c.attr) == "opacity" ? child->opacity : child->drawOpacity, c.expected)
            << c.attr << " " << c.text;
    }

    set(child, "opacity", "0.5");
    set(child, "draw-opacity", "0.5");
    clearRedraws();
    set(parent, "opacity", "0.5");
    set(parent, "draw-opacity", "0.5");
    // The products multiply down the chain: parent 0.5 times child 0.5 gives 0.25. Grandchild,
    // whose own opacity was not set, shows the same 0.25.
    EXPECT_DOUBLE_EQ(child->cumulativeOpacity, 0.25);
    EXPECT_DOUBLE_EQ(grandchild->cumulativeOpacity, 0.25);
    EXPECT_DOUBLE_EQ(child->cumulativeDrawOpacity, 0.25);
    clearRedraws();
    set(parent, "opacity", "1");
    EXPECT_DOUBLE_EQ(child->cumulativeOpacity, 0.5);
    EXPECT_DOUBLE_EQ(grandchild->cumulativeOpacity, 0.5);
    // A changed opacity lists only the view whose attribute changed, not its children.
    EXPECT_EQ(listed(parent), 1);
    EXPECT_EQ(listed(child), 0);
    clearRedraws();
    set(parent, "opacity", "100%");
    // Setting the same value 1 again as "100%" requests no redraw.
    EXPECT_EQ(listed(parent), 0);

    // A product that does not change is not passed further down.
    grandchild->opacity = 0.1;
    // child is already 0.5, so its product does not change and is not passed down. The 0.1 written
    // straight into grandchild is not folded in, and grandchild stays at 0.5.
    child->setOpacity(0.5);
    EXPECT_DOUBLE_EQ(grandchild->cumulativeOpacity, 0.5);
}

// Setting "is-disabled" to true twice runs mouse exit once. The whole subtree below parent, parent
// included, is fully redrawn, but root is not. grandchild reports disabled through its ancestor
// while its own flag stays false.
TEST_F(PlacementRedraw, DisabledStateRunsMouseExitOncePerChange)
{
    EXPECT_EQ(set(parent, "is-disabled", "true"), "");
    EXPECT_EQ(set(parent, "is-disabled", "1"), "");
    EXPECT_EQ(parent->mouseExits, 1);
    EXPECT_TRUE(parent->isFullRedraw);
    EXPECT_TRUE(child->isFullRedraw);
    EXPECT_TRUE(grandchild->isFullRedraw);
    EXPECT_FALSE(root->isFullRedraw);
    EXPECT_TRUE(grandchild->getIsDisabled());
    EXPECT_FALSE(grandchild->isDisabled);
    EXPECT_FALSE(root->getIsDisabled());

    // "no" is not read as true, so the state changes back and mouse exit runs a second time.
    EXPECT_EQ(set(parent, "is-disabled", "no"), ""); // not a bool: false
    EXPECT_EQ(parent->mouseExits, 2);
    EXPECT_FALSE(grandchild->getIsDisabled());

    // The flag stays changed when the event fails.
    child->failMouseExit = true;
    // When mouse exit fails, its error is returned, but the flag has already changed.
    EXPECT_EQ(set(child, "is-disabled", "true"), "Exit failed.");
    EXPECT_TRUE(child->isDisabled);
}

// Hiding and showing go through the view's area. A static view's region is cleared from the sector
// map, and a dynamic view's is not. "is-visible" writes the inverted value into "is-hidden". The
// root cannot be hidden, and a hint is stored without a redraw.
TEST_F(PlacementRedraw, HidingGoesThroughTheArea)
{
    // Records sector-map creations, destructions and cleared regions during the test.
    SectorMapCounter maps;
    CTestView* dynamic = view(root, "dynamic", {{"is-dynamic", "true"}});
    // Setting "false" on a view that is already shown triggers no visibility update.
    EXPECT_EQ(set(child, "is-hidden", "false"), "");
    EXPECT_EQ(child->visibilityUpdates, 0);
    // A static view's stored pictures go before it is hidden.
    child->viewArea->totalRect = CRectangle{10, 20, 30, 40};
    EXPECT_EQ(set(child, "is-hidden", "true"), "");
    EXPECT_FALSE(child->viewArea->isVisible);
    EXPECT_FALSE(grandchild->viewArea->isVisibleCumulative);
    EXPECT_EQ(child->visibilityUpdates, 1);
    ASSERT_EQ(maps.cleared.size(), 1u);
    EXPECT_EQ(maps.cleared[0].first, child);
    EXPECT_TRUE(near(maps.cleared[0].second, 10, 20, 30, 40));
    // A dynamic view is in no stored picture.
    EXPECT_EQ(set(dynamic, "is-hidden", "true"), "");
    EXPECT_EQ(dynamic->visibilityUpdates, 1);
    EXPECT_FALSE(dynamic->viewArea->isVisible);
    EXPECT_EQ(maps.cleared.size(), 1u);

    // "is-visible" is "is-hidden" inverted, stored as 1 or 0.
    EXPECT_EQ(set(child, "is-visible", "true"), "");
    EXPECT_EQ(child->findAttribute("is-hidden")->getType(), CAttribute::Int);
    EXPECT_EQ(child->getIntAttribute("is-hidden"), 0);
    EXPECT_TRUE(child->viewArea->isVisible);
    EXPECT_EQ(set(child, "is-visible", "false"), "");
    EXPECT_EQ(child->getIntAttribute("is-hidden"), 1);
    EXPECT_FALSE(child->viewArea->isVisible);
    // Three updates: the hide, then visible true, then visible false.
    EXPECT_EQ(child->visibilityUpdates, 3);

    // The root area is always shown.
    EXPECT_EQ(set(root, "is-hidden", "true"), "");
    // The root's hide is accepted without error and has no effect.
    EXPECT_TRUE(root->viewArea->isVisible);

    // The hint is only stored.
    EXPECT_EQ(set(grandchild, "hint", "Decay time"), "");
    EXPECT_EQ(narrow(grandchild->hint), "Decay time");
    EXPECT_EQ(listed(grandchild), 0);
}

} // namespace
