// The windows of one editor: the registry with its main, popup and
// system-focused window, the hit test over the windows, the editor clock,
// the process-wide list of editors and the hint switch.
#include <gtest/gtest.h>

#include <string>

#include "UI/WindowTestSupport.h"

namespace ziqtest {
namespace {

// Adds two helpers to WindowFixture. One builds a window filled by a single view "body", so any
// point inside the window's border hits that body. The other runs the hit test without hint lookup
// and turns the found view into its full name, or "none".
class WindowSharedData : public WindowFixture {
protected:
    // A window filled by its view "body".
    CRecorderView* bodyWindow(char const* name, double x, double y, Attrs attrs = {}, ziq::CObject* parent = nullptr)
    {
        // Every window here is 200 x 100. Only the origin, the attributes and the parent change,
        // so the cases below can be worked out from the origins alone.
        return recorderWindow(
            name, x, y, 200, 100, attrs,
            [&](CRecorderView* root) {
                recorder(root, "body", {{"placement", "full"}, {"width", "full"}, {"height", "full"}});
            },
            parent);
    }

    // Passing false asks for the view under the point itself, not for the nearest view with a
    // hint.
    std::string hitAt(double x, double y)
    {
        ziq::CView* v = shared->getViewAt(x, y, false);
        return v ? narrow(v->getFullName()) : "none";
    }
};

TEST_F(WindowSharedData, HitTestTakesTheFrontmostUnblockedWindowInsideItsBorder)
{
    // With an empty registry there is no window to test, so the result is null rather than some
    // default view.
    EXPECT_EQ(shared->getViewAt(150, 150, false), nullptr); // nothing registered

    // "lower" at (100, 100) and "upper" at (200, 150), both 200 x 100; upper
    // has an inner border of 4 and is registered last.
    CTestRenderer* lower = rendererOf(bodyWindow("lower", 100, 100));
    // With the border of 4, the cases below put upper's body between x 205 and 395 and up to y
    // 245. The half-pixel points just outside those limits give "none".
    CTestRenderer* upper = rendererOf(bodyWindow("upper", 200, 150, {{"inner-border", "4"}}));
    // Registration order decides the overlap when the platform order lists neither window: the
    // later entry, upper, wins.
    ASSERT_EQ(shared->registerWindow(lower), 0);
    ASSERT_EQ(shared->registerWindow(upper), 0);
    // These handles are what the headless front-to-back list holds: 11 stands for lower, 22 for
    // upper.
    lower->osData.window = 11;
    upper->osData.window = 22;
    // This is a reference to the process-wide list, so each case below rewrites it in place before
    // the hit test.
    auto& order = ziq::CPlatHeadlessWindowOrder::instance().frontToBack;

    // Unlisted leaves the list empty. OnlyLowerListed lists lower alone, and the unlisted upper
    // still wins there.
    enum Order { Unlisted, UpperFront, LowerFront, OnlyLowerListed };
    struct Case {
        double x, y;
        Order order;
        bool isUpperBlocked;
        char const* expected;
    } const cases[] = {
        {150, 120, Unlisted, false, "lower.body"},
        {250, 170, Unlisted, false, "upper.body"}, // neither listed: the later registered one
        {250, 170, OnlyLowerListed, false, "upper.body"},
        {250, 170, UpperFront, false, "upper.body"},
        {250, 170, LowerFront, false, "lower.body"},
        {250, 170, UpperFront, true, "lower.body"}, // a blocked window hides nothing
        {200.5, 170, Unlisted, false, "none"},      // upper's border band; lower is not tried
        {204.5, 170, Unlisted, false, "none"},      // the pixel just inside the border
        {205, 170, Unlisted, false, "upper.body"},
        {395, 245, Unlisted, false, "upper.body"},
        {395.5, 170, Unlisted, false, "none"},
        {250, 245.5, Unlisted, false, "none"},
        {204.5, 170, Unlisted, true, "lower.body"},
        {450, 300, Unlisted, false, "none"},
    };
    // Each case resets both the order and upper's blocked flag. This way no case depends on the
    // one before it.
    for (auto const& c : cases) {
        order.clear();
        if (c.order == UpperFront)
            order = {22, 11};
        else if (c.order == LowerFront)
            order = {11, 22};
        else if (c.order == OnlyLowerListed)
            order = {11};
        ASSERT_EQ(upper->setAttribute("is-blocked", c.isUpperBlocked ? "true" : "false", true), 0);
        // The enum value is printed as a number, to tell failing cases apart.
        EXPECT_EQ(hitAt(c.x, c.y), c.expected) << c.x << ", " << c.y << " order " << c.order;
    }

    // Every window blocked: no window is asked for its origin.
    ASSERT_EQ(lower->setAttribute("is-blocked", "true", true), 0);
    // Both windows are blocked here, so the origin counters below show that blocked windows are
    // skipped before their origin is read.
    ASSERT_EQ(upper->setAttribute("is-blocked", "true", true), 0);
    // The counters are zeroed so the sum counts only the single query that follows.
    lower->originCalls = upper->originCalls = 0;
    EXPECT_EQ(hitAt(150, 120), "none");
    EXPECT_EQ(lower->originCalls + upper->originCalls, 0);

    // A failed origin read is logged and the last origin is used.
    ASSERT_EQ(lower->setAttribute("is-blocked", "false", true), 0);
    lower->failOrigin = true;
    // Lower's last known origin is (100, 100), so (150, 120) still lands in lower.body even though
    // the origin read fails.
    EXPECT_EQ(hitAt(150, 120), "lower.body");
    EXPECT_EQ(countLog("Origin failed."), 1);
    lower->failOrigin = false;

    // A released window's entry is passed over.
    ASSERT_EQ(upper->setAttribute("is-blocked", "false", true), 0);
    // The entry stays in the registry, as the count of 2 shows. The query at (250, 170), which
    // upper used to win, now falls through to lower.
    find("upper")->release();
    ASSERT_EQ(shared->getWindowCount(), 2);
    EXPECT_EQ(hitAt(250, 170), "lower.body");
}

TEST_F(WindowSharedData, HintLookupGivesTheNearestViewWithAHint)
{
    recorderWindow("win", 0, 0, 200, 100, {}, [&](CRecorderView* root) {
        auto* panel =
            recorder(root, "panel", {{"placement", "full"}, {"width", "full"}, {"height", "full"}, {"hint", "Panel"}});
        recorder(panel, "knob", {{"placement", "left"}, {"width", "50"}, {"height", "full"}});
    });
    ASSERT_EQ(shared->registerWindow(window), 0);
    // With false the deepest view under the point, knob, is returned. With true the lookup climbs
    // to the nearest view that has a hint, panel.
    EXPECT_EQ(shared->getViewAt(20, 20, false), find("win.panel.knob"));
    EXPECT_EQ(shared->getViewAt(20, 20, true), find("win.panel"));
}

TEST_F(WindowSharedData, RegistryKeepsEachRegistrationAndFindsWindowsByName)
{
    CTestRenderer* a = rendererOf(bodyWindow("a", 0, 0, {{"unique-name", "alpha"}}));
    CTestRenderer* b = rendererOf(bodyWindow("b", 0, 0, {{"unique-name", "beta"}}));
    CTestRenderer* c = rendererOf(bodyWindow("c", 0, 0, {{"unique-name", "beta"}}));
    // Window a is registered twice, and the count of 4 shows that duplicates are kept as separate
    // entries.
    for (CTestRenderer* w : {a, a, b, c})
        ASSERT_EQ(shared->registerWindow(w), 0);
    ASSERT_EQ(shared->getWindowCount(), 4);
    EXPECT_EQ(shared->findWindow("alpha"), a);
    // Both b and c are named "beta". The lookup returns b, the first one registered, until b is
    // unregistered.
    EXPECT_EQ(shared->findWindow("beta"), b);
    EXPECT_EQ(shared->findWindow("gamma"), nullptr);

    shared->setMainAppWindow(a);
    ASSERT_EQ(shared->unregisterWindow(b), 0);
    EXPECT_EQ(shared->getMainAppWindow(), a); // another window leaves the main window
    EXPECT_EQ(shared->findWindow("beta"), c);
    ASSERT_EQ(shared->unregisterWindow(a), 0);
    // Before this line the entries are a, a and c. Unregistering a drops a single entry, which
    // leaves a and c, and a's remaining entry comes first.
    EXPECT_EQ(shared->getWindowCount(), 2); // one of the two entries
    EXPECT_EQ(narrow(shared->getWindowName(0)), narrow(a->getFullName()));
    // Unregistering the main window clears its stored path, even though a second entry for it
    // remains.
    EXPECT_TRUE(shared->mainAppWindowPath.isEmpty());
    EXPECT_EQ(shared->getMainAppWindow(), nullptr);

    // A released window stops resolving.
    find("c")->release();
    EXPECT_EQ(shared->findWindow("beta"), nullptr);
    EXPECT_EQ(shared->findWindow("alpha"), a);
}

TEST_F(WindowSharedData, PopupAndSystemFocusedWindowsAreKeptByName)
{
    CRecorderView* main = bodyWindow("main", 0, 0);
    // The fixture's window member holds the renderer of the most recently built window. That is
    // why it is read straight after each call.
    CTestRenderer* mainWindow = window;
    CRecorderView* popup = bodyWindow("popup", 0, 0, {}, main);
    CTestRenderer* popupWindow = window;

    // The popup view is always the popup window's root view.
    shared->setPopupWindow(find("main.body"), popupWindow);
    EXPECT_EQ(shared->getPopupWindow(), popupWindow);
    EXPECT_EQ(shared->getPopupView(), popup);
    // The stored path is the view that was passed in. The getter above resolves the popup view
    // from the popup window instead.
    EXPECT_EQ(narrow(shared->popupViewPath), "main.body");
    shared->setPopupWindow(nullptr, nullptr);
    EXPECT_EQ(shared->getPopupView(), nullptr);

    shared->setRealFocusedWindow(mainWindow);
    EXPECT_EQ(shared->getRealFocusedWindow(), mainWindow);
    shared->setRealFocusedWindow(nullptr);
    EXPECT_EQ(shared->getRealFocusedWindow(), nullptr);

    shared->setPopupWindow(main, popupWindow);
    // The popup and its view are kept by name, so once the popup is released both getters return
    // null.
    popup->release();
    EXPECT_EQ(shared->getPopupWindow(), nullptr);
    EXPECT_EQ(shared->getPopupView(), nullptr);
}

TEST_F(WindowSharedData, ClockStartsAtZero)
{
    EXPECT_FALSE(shared->isTimeOriginSet);
    // The first update fixes the origin, so the time it reports is exactly 0.
    shared->updateTime();
    EXPECT_EQ(shared->time, 0.0);
    EXPECT_TRUE(shared->isTimeOriginSet);
    double const origin = shared->timeOrigin;
    double last = 0.0;
    // Later updates measure from that same origin, so the time never goes down.
    for (int i = 0; i < 3; ++i) {
        shared->updateTime();
        EXPECT_GE(shared->time, last);
        last = shared->time;
    }
    EXPECT_EQ(shared->timeOrigin, origin);
}

TEST_F(WindowSharedData, EditorsAreListedFromTheirChildrenUntilTheirRelease)
{
    // Compared as addresses only: the released one is not touched.
    auto listed = [](ziq::CWindowSharedData const* o) {
        // The list is process-wide, so it is read only while holding its lock.
        ziq::CSyncKeeper keep(ziq::CWindowSharedData::WinSharedDatasSync);
        return ziq::CWindowSharedData::WinSharedDatas.find(o) >= 0;
    };
    EXPECT_TRUE(listed(shared));
    auto* other = static_cast<ziq::CWindowSharedData*>(add(ui, "second-shared-data", CTestSharedData::Tag));
    // Creating the object alone does not list it. Listing happens once the three init steps have
    // run.
    EXPECT_FALSE(listed(other));
    ASSERT_EQ(other->init(), 0);
    ASSERT_EQ(other->initAttrs(), 0);
    ASSERT_EQ(other->initChilds(), 0);
    EXPECT_TRUE(listed(other));
    other->release();
    EXPECT_FALSE(listed(other));
    EXPECT_TRUE(listed(shared));
}

TEST_F(WindowSharedData, HintSwitchTakesOnlyBooleans)
{
    // Hints are on before the attribute is ever set.
    EXPECT_TRUE(shared->isShowHints);
    struct Case {
        char const* value;
        bool expected;
    } const cases[] = {{"false", false}, {"true", true}, {"abc", false}, {"1", true}, {"", false}};
    for (auto const& c : cases) {
        ASSERT_EQ(shared->setAttribute("is-show-hints", c.value, true), 0);
        EXPECT_EQ(shared->isShowHints, c.expected) << c.value;
    }
}

} // namespace
} // namespace ziqtest
