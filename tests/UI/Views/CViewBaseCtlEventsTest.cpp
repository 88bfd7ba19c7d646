/*
 * Tests a view's input flags, hover state, click routing and focus reset after the view is loaded
 * as the loader does. Most flags are read from attributes once at init; only "is-click-through"
 * also follows later sets. getClickReceiver climbs from a view to the first ancestor not marked
 * click-through. Hover is an entry in activeStates that mouse-enter adds and that mouse-exit or
 * disabling removes. resetFocus reaches the window renderer, whose events land in calls().
 */
#include <gtest/gtest.h>

#include "UI/ViewTestSupport.h"

namespace ziqtest {
namespace {

class CViewCtlEvents : public ViewFixture {};

TEST_F(CViewCtlEvents, FlagsComeFromAttributesAtInit)
{
    // A view that was never loaded starts click-through; init replaces that with the attribute's
    // value, false when absent, as the first row shows.
    ziq::CView fresh;
    EXPECT_TRUE(fresh.isClickThrough); // until init reads the attributes

    struct Row {
        Attrs attrs;
        bool clickThrough, focusable, intercepting, allowChilds, hoverOther;
    };
    // Each row is loaded into its own child of one window root; "1" counts as true just as "true"
    // does.
    Row const rows[] = {
        {{}, false, false, false, false, false},
        {{{"is-click-through", "true"}, {"is-focusable", "1"}}, true, true, false, false, false},
        {{{"is-intercepting", "true"}, {"is-intercepting-allow-childs", "true"}, {"is-intercepting-hover-other", "1"}},
         false,
         false,
         true,
         true,
         true},
        // A text that reads as no boolean is false.
        {{{"is-click-through", "maybe"}, {"is-focusable", "maybe"}}, false, false, false, false, false},
    };
    ziq::CView* root = windowRoot();
    int n = 0;
    for (auto const& row : rows) {
        std::string const name = "v" + std::to_string(n++);
        ziq::CView* v = view(root, name.c_str(), row.attrs);
        EXPECT_EQ(v->isClickThrough, row.clickThrough) << name;
        EXPECT_EQ(v->isFocusable, row.focusable) << name;
        EXPECT_EQ(v->isIntercepting, row.intercepting) << name;
        EXPECT_EQ(v->isInterceptingAllowChilds, row.allowChilds) << name;
        EXPECT_EQ(v->isInterceptingHoverOther, row.hoverOther) << name;
    }
}

TEST_F(CViewCtlEvents, OnlyClickThroughFollowsLaterChanges)
{
    ziq::CView* v = view(windowRoot(), "v");
    EXPECT_EQ(v->setAttribute("is-click-through", "true", true), 0);
    EXPECT_TRUE(v->isClickThrough);
    // A text that is not a boolean turns the flag off rather than leaving it as it was.
    EXPECT_EQ(v->setAttribute("is-click-through", "nonsense", true), 0);
    EXPECT_FALSE(v->isClickThrough);
    // Interception was read at init only, so setting it now leaves the field false.
    EXPECT_EQ(v->setAttribute("is-intercepting", "true", true), 0);
    EXPECT_FALSE(v->isIntercepting);
}

TEST_F(CViewCtlEvents, ClicksClimbPastClickThroughViews)
{
    // The root itself is click-through, so a chain of click-through views ends with no receiver
    // instead of stopping at the root.
    ziq::CView* root = windowRoot("win", {{"is-click-through", "true"}});
    ziq::CView* button = view(root, "button");
    ziq::CView* label = view(button, "label", {{"is-click-through", "true"}});
    ziq::CView* icon = view(label, "icon", {{"is-click-through", "1"}});
    // icon and label pass clicks on, so both climb to button, the first view without the flag; a
    // view without the flag receives its own clicks.
    EXPECT_EQ(icon->getClickReceiver(), button);
    EXPECT_EQ(button->getClickReceiver(), button);
    // Click-through all the way up: no receiver.
    ziq::CView* panel = view(root, "panel", {{"is-click-through", "true"}});
    EXPECT_EQ(view(panel, "deco", {{"is-click-through", "true"}})->getClickReceiver(), nullptr);
    // A later change takes effect at the next click.
    EXPECT_EQ(label->setAttribute("is-click-through", "false", true), 0);
    EXPECT_EQ(icon->getClickReceiver(), label);
    // The flag redirects buttons only: the view still takes hover.
    EXPECT_EQ(icon->runEvent("mouse-enter"), 0);
    EXPECT_NE(icon->activeStates.findNode("hover"), nullptr);
}

TEST_F(CViewCtlEvents, EnterSetsHoverExitClearsIt)
{
    ziq::CView* v = view(windowRoot(), "v");
    EXPECT_EQ(v->runEvent("mouse-enter"), 0);
    EXPECT_NE(v->activeStates.findNode("hover"), nullptr);
    // mouse-top-exit keeps the hover entry; only mouse-exit removes it.
    EXPECT_EQ(v->runEvent("mouse-top-exit"), 0);
    EXPECT_NE(v->activeStates.findNode("hover"), nullptr);
    EXPECT_EQ(v->runEvent("mouse-exit"), 0);
    EXPECT_EQ(v->activeStates.findNode("hover"), nullptr);
}

TEST_F(CViewCtlEvents, DisabledHoveredViewLosesHover)
{
    ziq::CView* v = view(windowRoot(), "v");
    EXPECT_EQ(v->runEvent("mouse-enter"), 0);
    // Disabling a hovered view drops hover without any mouse-exit.
    EXPECT_EQ(v->setAttribute("is-disabled", "true", true), 0);
    EXPECT_EQ(v->activeStates.findNode("hover"), nullptr);
}

TEST_F(CViewCtlEvents, EveryInputEventIsRegistered)
{
    ziq::CView* v = view(windowRoot(), "v");
    ziq::CAttributeMap params;
    params["x"] = 3.0;
    // These events run with no parameters; the rest run with an "x" coordinate. A failing return
    // or a logged error fails the test.
    for (char const* name : {"blur", "mouse-cancel", "mouse-cancel-r", "mouse-enter", "mouse-exit", "mouse-top-exit"})
        EXPECT_EQ(v->runEvent(name), 0) << name;
    for (char const* name :
         {"focus", "key-press", "key-release", "mouse-move", "mouse-press", "mouse-press-r", "mouse-release",
          "mouse-release-r", "mouse-wheel", "mouse-xbutton-press", "mouse-xbutton-release"})
        EXPECT_EQ(v->runEvent(name, params), 0) << name;
    // "rror" matches both "Error" and "error" in the console lines.
    EXPECT_EQ(countLog("rror"), 0);
}

TEST_F(CViewCtlEvents, ResetFocusAsksTheWindowOrDoesNothing)
{
    ziq::CView* v = view(windowRoot(), "v");
    calls().clear();
    EXPECT_EQ(v->resetFocus(), 0);
    // The test renderer records "<full name>:focus-lost" when the view's window gets the event.
    EXPECT_EQ(calls(), std::vector<std::string>{"win.renderer:focus-lost"});
    // A root view with no renderer child has no window to ask, so resetFocus still returns 0 and
    // sends nothing.
    ziq::CView* bare = view(view(holder, "bare", {{"is-root-view", "true"}}), "v");
    calls().clear();
    EXPECT_EQ(bare->resetFocus(), 0);
    EXPECT_TRUE(calls().empty());
}

} // namespace
} // namespace ziqtest
