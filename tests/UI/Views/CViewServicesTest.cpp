/*
 * Tests the services a view gets from its window: cursor position in view coordinates, hiding and
 * showing the cursor, warping the cursor, debug dumps of the view tree, OS window handles, the
 * clock and the way back to the main root view. The fixture places the window origin at (300, 200)
 * and gives the child a total rect of (10, 20, 100, 50) and a clip rect of (10, 30, 100, 40). The
 * cursor's screen position lives in shared->hidInfo, and the headless cursor singleton counts
 * hide, show and warp calls.
 */
#include <gtest/gtest.h>

#include "UI/ViewTestSupport.h"

namespace ziqtest {
namespace {

class CViewServices : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        root = windowRoot();
        child = view(root, "child");
        window->actualX = 300;
        window->actualY = 200;
        window->isWindowCreated = true;
        child->viewArea->totalRect = {10, 20, 100, 50};
        child->viewArea->clipRect = {10, 30, 100, 40};
    }

    ziq::CView* root = nullptr;
    ziq::CView* child = nullptr;
};

TEST_F(CViewServices, CursorCoordsKeepTheHundredthTolerance)
{
    // Each row gives a screen point, whether to use the clip rect, and whether that point is
    // expected to count as inside the view.
    struct Row {
        double x, y;
        bool isClip;
        bool inside;
    };
    Row const rows[] = {
        {310, 220, false, true},     // top-left corner
        {410, 270, false, true},     // right and bottom edges
        {410.02, 250, false, false}, // past the tolerance (410.01 sits on it, within rounding)
        {309.995, 250, false, true}, // -0.005
        {309.98, 250, false, false}, // -0.02
        {320, 225, true, false},     // above the clip rectangle
        {320, 230, true, true},
    };
    for (auto const& row : rows) {
        shared->hidInfo.pos.x = row.x;
        shared->hidInfo.pos.y = row.y;
        ziq::CPoint p{};
        // The coordinates are written even when the point is outside, so both checks run on every
        // row.
        EXPECT_EQ(child->getCursorCoords(p, row.isClip), row.inside)
            << row.x << "," << row.y << " -> " << p.x << "," << p.y;
        EXPECT_NEAR(p.x, row.x - 310, 1e-9);
        // In view space y is measured from the top of whichever rect was picked: 20 for the total
        // rect and 30 for the clip rect.
        EXPECT_NEAR(p.y, row.y - 200 - (row.isClip ? 30 : 20), 1e-9);
    }
}

TEST_F(CViewServices, NoOrDestroyedWindowGivesMinusOne)
{
    shared->hidInfo.pos.x = 320;
    shared->hidInfo.pos.y = 230;
    ziq::CPoint p{};
    // When the origin cannot be found this is only logged, and the cursor test still goes ahead.
    window->failOrigin = true; // logged, not fatal
    EXPECT_TRUE(child->getCursorCoords(p, false));
    EXPECT_EQ(countLog("Origin failed."), 1);

    // When the window is gone the call fails and sets both coordinates to -1.
    window->isWindowCreated = false;
    EXPECT_FALSE(child->getCursorCoords(p, false));
    EXPECT_EQ(p.x, -1.0);
    EXPECT_EQ(p.y, -1.0);

    // A root view with no window has no OS data and no main root, and moving the cursor from it
    // does nothing.
    ziq::CView* bare = view(holder, "bare", {{"is-root-view", "true"}});
    p = {5, 5};
    EXPECT_FALSE(bare->getCursorCoords(p, false));
    EXPECT_EQ(p.x, -1.0);
    EXPECT_EQ(bare->getWindowOSData(), nullptr);
    EXPECT_EQ(bare->getMainWindowRootView(), nullptr);
    bare->moveCursor({1, 1});
    EXPECT_EQ(ziq::CPlatHeadlessCursor::instance().warpCalls, 0);
}

TEST_F(CViewServices, HideShowCountsAndNeverGoesNegative)
{
    auto& cursor = ziq::CPlatHeadlessCursor::instance();
    // Hides are counted: only the first hide reaches the cursor, and it is shown again only when
    // the count drops back to 0.
    child->showCursor(false);
    child->showCursor(false);
    child->showCursor(true);
    EXPECT_TRUE(cursor.isHidden);
    EXPECT_EQ(cursor.hideCalls, 1);
    child->showCursor(true);
    EXPECT_FALSE(cursor.isHidden);
    // An extra show is logged and leaves no debt behind.
    child->showCursor(true);
    EXPECT_EQ(countLog("ERROR: Number of cursor hide/show calls mismatch // win.child"), 1);
    EXPECT_EQ(shared->hidInfo.cursorHideCount, 0);
    child->showCursor(false);
    EXPECT_TRUE(cursor.isHidden);
    EXPECT_EQ(cursor.hideCalls, 2);
    EXPECT_EQ(cursor.showCalls, 1);
}

TEST_F(CViewServices, ReleasedViewGivesBackItsHides)
{
    auto& cursor = ziq::CPlatHeadlessCursor::instance();
    ziq::CView* other = view(root, "other");
    other->showCursor(false);
    child->showCursor(false);
    child->showCursor(false);
    // Releasing a view takes back its own two hides but leaves the other view's single hide in
    // place.
    child->release();
    EXPECT_EQ(shared->hidInfo.cursorHideCount, 1);
    EXPECT_TRUE(cursor.isHidden);
    other->release();
    EXPECT_EQ(shared->hidInfo.cursorHideCount, 0);
    EXPECT_FALSE(cursor.isHidden);
    EXPECT_EQ(countLog("mismatch"), 0);
}

TEST_F(CViewServices, MoveCursorInViewGoesToTotalCornerEvenScrolledAway)
{
    auto& cursor = ziq::CPlatHeadlessCursor::instance();
    child->viewArea->totalRect = {-40, -15, 100, 50};
    // The target comes from the total rect even when part of it is scrolled out of sight: 300 - 40
    // = 260 and 200 - 15 = 185.
    child->moveCursorInView({0, 0});
    EXPECT_EQ(cursor.x, 260);
    EXPECT_EQ(cursor.y, 185);
    EXPECT_EQ(shared->hidInfo.pos.x, 260);
    child->moveCursorInView({7, 3});
    EXPECT_EQ(cursor.x, 267);
    // moveCursor takes window coordinates as they are and also updates the reference position in
    // hidInfo.
    child->moveCursor({5, 6});
    EXPECT_EQ(cursor.x, 5);
    EXPECT_EQ(shared->hidInfo.refPos.y, 6);
}

TEST_F(CViewServices, DebugObjectsLinesEndInFourBlanks)
{
    ziq::CView* a = view(child, "a");
    view(a, "b");
    console.lines.clear();
    // With depth 1 the dump shows the child and its direct child "a", but not "b" under it.
    EXPECT_EQ(root->debugObjects(child, 1), 0);
    std::vector<std::string> const expected = {
        "    <ui:view>     // win",
        "        <ui:view>     // win",
        "        </ui:view>     // win",
        "    </ui:view>     // win",
    };
    EXPECT_EQ(console.lines, expected);
    console.lines.clear();
    // With depth 0 nothing is printed.
    EXPECT_EQ(root->debugObjects(a->getChild(0), 0), 0);
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(CViewServices, WindowHandlesClockAndMainRoot)
{
    // The first handle is read back as the base window and the second as the content view.
    window->osData = {0x400001, 0x400002};
    ASSERT_NE(child->getWindowOSData(), nullptr);
    EXPECT_EQ(child->getWindowOSData()->contentView, 0x400002u);
    EXPECT_EQ(child->getBaseWindow(), 0x400001u);
    shared->time = 2.5;
    EXPECT_EQ(child->getTime(), 2.5);
    EXPECT_EQ(child->getHIDInfo(), &shared->hidInfo);

    // A popup's window leads back to the main window's root view.
    CTestRenderer* mainWindow = window;
    ziq::CView* popupRoot = windowRoot("popup", {}, child);
    ASSERT_EQ(window->getParentWindow(), mainWindow);
    EXPECT_EQ(view(popupRoot, "item")->getMainWindowRootView(), root);
    EXPECT_EQ(child->getMainWindowRootView(), root);

    ziq::CAttributeMap wheel;
    // With an empty wheel event and no scroller this still returns 0.
    EXPECT_EQ(child->resendWheelEventToScroller(wheel), 0);
}

} // namespace
} // namespace ziqtest
