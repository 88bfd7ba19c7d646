// Keyboard focus, hints in the window status and the intercepting view of
// one editor, seen through recorder views.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/WindowTestSupport.h"

namespace ziqtest {
namespace {

using Calls = std::vector<std::string>;
using ziq::KeyboardHook;

class WindowFocus : public WindowFixture {
protected:
    // "win": a status frame "status" at the bottom, a "panel" with the hint
    // "Panel" holding the focusable "a" and "b" and the plain "plain", and a
    // focusable "hinted" with a hint of its own.
    CRecorderView* focusWindow(char const* name, Attrs attrs = {})
    {
        return recorderWindow(name, 0, 0, 300, 200, attrs, [&](CRecorderView* root) {
            recorder(root, "status", {{"placement", "bottom"}, {"width", "full"}, {"height", "20"}});
            auto* panel = recorder(root, "panel",
                                   {{"placement", "top"}, {"width", "full"}, {"height", "100"}, {"hint", "Panel"}});
            for (char const* child : {"a", "b"})
                recorder(panel, child,
                         {{"placement", "left"}, {"width", "50"}, {"height", "full"}, {"is-focusable", "true"}});
            recorder(panel, "plain", {{"placement", "left"}, {"width", "50"}, {"height", "full"}});
            recorder(root, "hinted",
                     {{"placement", "full"},
                      {"width", "full"},
                      {"height", "full"},
                      {"is-focusable", "true"},
                      {"hint", "Own hint"}});
        });
    }

    Calls focus(ziq::CWindowRenderer* w, char const* path, bool isTab = false)
    {
        calls().clear();
        long const err = shared->setFocusedView(w, path ? find<ziq::CView>(path) : nullptr, isTab);
        EXPECT_EQ(err, 0) << firstLineOf(err);
        return take();
    }

    std::string focused() const { return narrow(shared->focusedViewPath); }
    std::string title(char const* path) { return narrow(find<ziq::CObject>(path)->getStringAttribute("title")); }
};

TEST_F(WindowFocus, FocusMovesWithBlurAndFocusAndCarriesTheKeyboardHook)
{
    focusWindow("win", {{"window-status-path", "status"}});
    CTestRenderer* win = window;
    ASSERT_EQ(shared->registerWindow(win), 0);

    struct Step {
        char const* target;
        bool isTab;
        Calls events;
        char const* focusedView;
        bool isHooked;
    } const steps[] = {
        {"win.panel.a", false, {"a:focus is-tab=0"}, "win.panel.a", true},
        {"win.panel.a", true, {}, "win.panel.a", true}, // the focused view again: nothing
        {"win.panel.b", true, {"a:blur", "b:focus is-tab=1"}, "win.panel.b", true},
        {"win.panel.plain", false, {"b:blur"}, "", false}, // takes no focus
        {"win.panel.a", false, {"a:focus is-tab=0"}, "win.panel.a", true},
        {nullptr, false, {"a:blur"}, "", false},
        {nullptr, false, {}, "", false},
    };
    for (auto const& s : steps) {
        char const* what = s.target ? s.target : "none";
        EXPECT_EQ(focus(s.target ? win : nullptr, s.target, s.isTab), s.events) << what;
        EXPECT_EQ(focused(), s.focusedView) << what;
        EXPECT_EQ(KeyboardHook.isHook(win), s.isHooked) << what;
        EXPECT_FALSE(shared->isFocusBusy);
    }
    // A view that takes no focus still records its window.
    focus(win, "win.panel.plain");
    EXPECT_EQ(narrow(shared->focusedWindowPath), narrow(win->getFullName()));

    // A disabled view takes no focus, and a focused view disabled since
    // hears no "blur"; the hook is given back all the same.
    focus(win, "win.panel.a");
    ASSERT_EQ(find("win.panel.a")->setAttribute("is-disabled", "true", true), 0);
    EXPECT_EQ(focus(win, "win.panel.b"), (Calls{"b:focus is-tab=0"}));
    ASSERT_EQ(find("win.panel.b")->setAttribute("is-disabled", "true", true), 0);
    EXPECT_EQ(focus(win, "win.panel.a"), Calls{});
    EXPECT_EQ(focused(), "");
    EXPECT_FALSE(KeyboardHook.isHook(win));
}

TEST_F(WindowFocus, AViewOfAnUnregisteredWindowIsNotBlurred)
{
    focusWindow("win");
    CTestRenderer* win = window;
    ASSERT_EQ(shared->registerWindow(win), 0);
    focus(win, "win.panel.a");
    ASSERT_EQ(shared->unregisterWindow(win), 0);
    EXPECT_EQ(focus(win, "win.panel.b"), (Calls{"b:focus is-tab=0"}));
    EXPECT_TRUE(KeyboardHook.isHook(win));
}

TEST_F(WindowFocus, FailingHandlersReturnTheirErrorAndLeaveFocusWorking)
{
    focusWindow("win");
    CTestRenderer* win = window;
    ASSERT_EQ(shared->registerWindow(win), 0);

    // A failing "focus": the error comes back, the view holds the focus,
    // and the next change blurs it.
    find("win.panel.a")->failOn = {"focus"};
    calls().clear();
    long err = shared->setFocusedView(win, find("win.panel.a"), false);
    ASSERT_NE(err, 0);
    EXPECT_EQ(firstLineOf(err), "focus failed.");
    EXPECT_FALSE(shared->isFocusBusy);
    EXPECT_EQ(focused(), "win.panel.a");
    EXPECT_TRUE(KeyboardHook.isHook(win));
    find("win.panel.a")->failOn.clear();
    EXPECT_EQ(focus(win, "win.panel.b"), (Calls{"a:blur", "b:focus is-tab=0"}));

    // A failing "blur": the error comes back and the old view keeps the focus.
    find("win.panel.b")->failOn = {"blur"};
    calls().clear();
    err = shared->setFocusedView(win, find("win.panel.a"), false);
    ASSERT_NE(err, 0);
    EXPECT_EQ(firstLineOf(err), "blur failed.");
    EXPECT_EQ(take(), Calls{"b:blur"});
    EXPECT_EQ(focused(), "win.panel.b");
    EXPECT_FALSE(shared->isFocusBusy);
    find("win.panel.b")->failOn.clear();
    EXPECT_EQ(focus(win, "win.panel.a"), (Calls{"b:blur", "a:focus is-tab=0"}));
}

TEST_F(WindowFocus, FocusChangesFromInsideFocusEventsAreIgnored)
{
    focusWindow("win");
    CTestRenderer* win = window;
    ASSERT_EQ(shared->registerWindow(win), 0);
    find("win.panel.a")->onEvent = [&](std::string const& event) {
        if (event == "focus") {
            EXPECT_EQ(shared->setFocusedView(win, find<ziq::CView>("win.panel.b"), false), 0);
        }
    };
    EXPECT_EQ(focus(win, "win.panel.a"), (Calls{"a:focus is-tab=0"}));
    EXPECT_EQ(focused(), "win.panel.a");
}

TEST_F(WindowFocus, HintsShowInTheStatusObjectOfTheirWindow)
{
    focusWindow("win", {{"window-status-path", "status"}});
    CTestRenderer* win = window;
    struct Step {
        char const* view;
        bool isWindowGiven;
        char const* status;
    } const steps[] = {
        {"win.panel.a", false, "Panel"}, // no hint of its own: the panel's
        {"win.hinted", false, "Own hint"},
        {"win.panel", false, "Panel"},
        {nullptr, true, ""}, // the pointer left the window
        {"win.hinted", false, "Own hint"},
        {nullptr, false, ""}, // no window given: the one last used
    };
    for (auto const& s : steps) {
        long const err =
            shared->setHintView(s.view ? find<ziq::CView>(s.view) : nullptr, s.isWindowGiven ? win : nullptr);
        EXPECT_EQ(err, 0) << firstLineOf(err);
        EXPECT_EQ(title("win.status"), s.status) << (s.view ? s.view : "none");
    }
    EXPECT_EQ(narrow(shared->statusWindowPath), narrow(win->getFullName()));

    // Hints off: nothing changes, also not when the pointer leaves.
    ASSERT_EQ(shared->setHintView(find<ziq::CView>("win.hinted"), nullptr), 0);
    ASSERT_EQ(shared->setAttribute("is-show-hints", "false", true), 0);
    ASSERT_EQ(shared->setHintView(find<ziq::CView>("win.panel.a"), nullptr), 0);
    ASSERT_EQ(shared->setHintView(nullptr, win), 0);
    EXPECT_EQ(title("win.status"), "Own hint");
    EXPECT_EQ(narrow(shared->hintViewPath), "win.hinted");
}

TEST_F(WindowFocus, StatusPathEmptyShowsOnTheRootAndOneNamingNothingFails)
{
    focusWindow("plainwin");
    ASSERT_EQ(shared->setHintView(find<ziq::CView>("plainwin.hinted"), nullptr), 0);
    EXPECT_EQ(title("plainwin"), "Own hint");

    focusWindow("brokenwin", {{"window-status-path", "nowhere"}});
    long const err = shared->setHintView(find<ziq::CView>("brokenwin.panel.a"), nullptr);
    ASSERT_NE(err, 0);
    auto const lines = takeLines(err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Unable to find window status object.");
    // What the hint moved to is kept.
    EXPECT_EQ(narrow(shared->hintViewPath), "brokenwin.panel.a");
    EXPECT_EQ(narrow(shared->statusWindowPath), "brokenwin.renderer");
}

TEST_F(WindowFocus, InterceptingViewIsKeptByName)
{
    focusWindow("win");
    shared->setInterceptingView(find("win.panel.a"));
    EXPECT_EQ(shared->getInterceptingView(), find("win.panel.a"));
    find("win.panel.a")->release();
    EXPECT_EQ(shared->getInterceptingView(), nullptr);
    EXPECT_FALSE(shared->interceptingViewPath.isEmpty());
    shared->setInterceptingView(nullptr);
    EXPECT_TRUE(shared->interceptingViewPath.isEmpty());
}

} // namespace
} // namespace ziqtest
