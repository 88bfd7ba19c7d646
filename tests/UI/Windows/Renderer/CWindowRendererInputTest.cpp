// Pointer input reaching the views of two headless windows and a popup:
// presses and releases with the awaited button, cancels, drop-downs, focus,
// blocked windows, hover and hint, wheel steps from the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/WindowTestSupport.h"
#include "UI/Windows/CTextViewMarker.h"

namespace ziqtest {
namespace {

using Calls = std::vector<std::string>;

// A text view as the window layer sees one, logging its auto-clicks.
class CInputTestTextView : public CRecorderView, public ziq::CTextViewMarker {
public:
    // Only the tag, the factory and the auto-click handler are its own. Everything else comes from
    // CRecorderView and CView.
    static constexpr char const* Tag = "test:input-text-view";
    static ziq::CObject* create() { return new CInputTestTextView; }
    static void registerHandlers(ziq::CObjectHandlers& h)
    {
        // Registering the base view's handlers first keeps the usual mouse events. The auto-click
        // handler is then added on top.
        ziq::CView::registerHandlers(h);
        h.regEvent("auto-click", &_onAutoClick);
    }
    // The coordinates are logged as strings, so the tick cases below compare exact text such as
    // "x=100.0000 y=50.0000".
    static long _onAutoClick(ziq::CObject*, ziq::CAttributeMap& m)
    {
        calls().push_back("text:auto-click x=" + narrow(m["x"].getString()) + " y=" + narrow(m["y"].getString()));
        return 0;
    }
};

class RendererInput : public WindowFixture {
protected:
    void SetUp() override
    {
        // The layout comments below give each view's place in window coordinates. Every expected
        // log line is worked out from them.
        WindowFixture::SetUp();
        // "main" at (0, 0), 400 x 200: "button" (x 0-100, with the click-through
        // "label" on its top 20 pixels), "field" (100-200), "combo" (200-300),
        // "panel" (300-400) under the decorative "overlay".
        mainRoot = recorderWindow("main", 0, 0, 400, 200, {}, [&](CRecorderView* root) {
            // Both the label and the overlay are set up to pass input on: the label is
            // click-through, the overlay decorative.
            auto* button = recorder(root, "button", column("true"));
            recorder(button, "label",
                     {{"placement", "top"},
                      {"width", "full"},
                      {"height", "20"},
                      {"is-click-through", "true"},
                      {"hint", "Label"}});
            recorder(root, "field", column("true"));
            recorder(root, "combo", column("true"));
            // The panel is not focusable, while the three columns to its left are.
            auto* panel = recorder(root, "panel", column("false"));
            recorder(panel, "overlay",
                     {{"placement", "full"}, {"width", "full"}, {"height", "full"}, {"is-decorative", "true"}});
        });
        mainWindow = attach(window);
        // The drop-down "popup" at (500, 0), 200 x 100, all "item".
        popup = recorderWindow("popup", 500, 0, 200, 100, {}, [&](CRecorderView* root) {
            recorder(root, "item", {{"placement", "full"}, {"width", "full"}, {"height", "full"}});
        });
        popupWindow = attach(window);
        // "other" at (0, 300), 200 x 100, all the text view "text".
        ensureClass(CInputTestTextView::Tag, &CInputTestTextView::create, &CInputTestTextView::registerHandlers);
        // The 0.5 s timeout sits on this root view. The auto-click ticks depend on it.
        other = recorderWindow("other", 0, 300, 200, 100, {{"auto-click-timeout", "0.5"}}, [&](CRecorderView* root) {
            view(root, "text", {{"placement", "full"}, {"width", "full"}, {"height", "full"}, {"is-focusable", "true"}},
                 nullptr, CInputTestTextView::Tag);
        });
        otherWindow = attach(window);
    }

    // Each column is 100 wide and placed from the left. In creation order they therefore cover x
    // 0-100, 100-200, 200-300 and 300-400.
    static Attrs column(char const* focusable)
    {
        return {{"placement", "left"}, {"width", "100"}, {"height", "full"}, {"is-focusable", focusable}};
    }

    // The fixture's renderer starts without the shared data: bound and
    // registered here as the real one does.
    CTestRenderer* attach(CTestRenderer* r)
    {
        // Each window is bound to the shared data before it is registered. Without the binding the
        // renderer would not reach the shared input state used here.
        r->windowSharedData.bindRequired(r, "ui.window-shared-data", ziq::CString(), nullptr, ziq::CString());
        // Windows are registered in the order main, popup, other.
        EXPECT_EQ(shared->registerWindow(r), 0);
        return r;
    }

    // The shared data and the views outlive each case. Every piece of input state a case can leave
    // behind is cleared here, including the combo's drop-down flag, which one test changes.
    void resetInput()
    {
        shared->pressedButton = ziq::CWindowSharedData::NoButton;
        shared->pressedViewPath = ziq::CString();
        shared->setInterceptingView(nullptr);
        shared->setPopupWindow(nullptr, nullptr);
        EXPECT_EQ(shared->setFocusedView(nullptr, nullptr, false), 0);
        EXPECT_EQ(shared->setHoverView(nullptr), 0);
        for (auto* r : {mainWindow, popupWindow, otherWindow}) {
            EXPECT_EQ(r->setAttribute("is-blocked", "false", true), 0);
            // This flag is set directly because a reset by events would itself log enter and exit
            // lines.
            r->isPointerInside = false;
        }
        EXPECT_EQ(find("main.combo")->setAttribute("is-drop-down-behavior-disabled", "false", true), 0);
        calls().clear();
    }

    using Params = std::vector<std::pair<std::string, std::string>>;
    struct Step {
        char const* event; // on the main window's renderer
        Params params;
    };

    // A press is a "mouse-button" event with is-button-down set to 1. Extra flags such as
    // is-double-click are added after the four basic keys.
    static Step press(int button, char const* x, char const* y, Params const& extra = {})
    {
        return raw("mouse-button", button, "1", x, y, extra);
    }
    static Step release(int button, char const* x, char const* y) { return raw("mouse-button", button, "0", x, y, {}); }
    // A move carries only the position, with no button or down flag.
    static Step move(char const* x, char const* y) { return Step{"mouse-move", {{"x", x}, {"y", y}}}; }
    static Step raw(char const* event, int button, char const* down, char const* x, char const* y, Params const& extra)
    {
        Step s{event, {{"button", std::to_string(button)}, {"is-button-down", down}, {"x", x}, {"y", y}}};
        s.params.insert(s.params.end(), extra.begin(), extra.end());
        return s;
    }

    // Runs the steps; the views' log without the hover events.
    Calls run(std::vector<Step> const& steps, bool isHoverKept = false)
    {
        for (auto const& s : steps) {
            ziq::CAttributeMap map;
            for (auto const& [key, value] : s.params)
                map[ziq::CString(key.c_str())] = value.c_str();
            // Every step goes to the main window's renderer, even when it lands in another window.
            // For example, (100, 350) reaches "other", which starts at (0, 300), as the local
            // point (100, 50).
            long const err = mainWindow->runEvent(s.event, map);
            EXPECT_EQ(err, 0) << s.event << ": " << firstLineOf(err);
        }
        Calls out;
        for (auto const& line : take()) {
            // Three kinds of hover line are filtered out unless asked for, so the cases list only
            // presses, moves and focus.
            bool const isHover = line.find(":mouse-enter") != std::string::npos ||
                                 line.find(":mouse-exit") != std::string::npos ||
                                 line.find(":mouse-top-exit") != std::string::npos;
            if (isHoverKept || !isHover)
                out.push_back(line);
        }
        return out;
    }

    // This returns "" when no view has the focus. The cases use that for presses that must not
    // move it.
    std::string focused() const { return narrow(shared->focusedViewPath); }

    CRecorderView* mainRoot = nullptr;
    CRecorderView* popup = nullptr;
    CRecorderView* other = nullptr;
    CTestRenderer* mainWindow = nullptr;
    CTestRenderer* popupWindow = nullptr;
    CTestRenderer* otherWindow = nullptr;
};

TEST_F(RendererInput, PressesAndReleasesReachTheViewThatTookThePress)
{
    struct Case {
        char const* name;
        std::vector<Step> steps;
        Calls expected;
        char const* focusedView;
    } const cases[] = {
        {"press, drag off and release: a cancel, nothing for the view under the release",
         {press(76, "50", "100"), move("150", "100"), release(76, "150", "100")},
         {"button:focus is-tab=0", "button:mouse-press x=50.0000 y=100.0000",
          "field:mouse-move button=76 x=50.0000 y=100.0000", "button:mouse-cancel"},
         "main.button"},
        {"a double click",
         {press(76, "150", "60", {{"is-double-click", "1"}}), release(76, "150", "60")},
         {"field:focus is-tab=0", "field:mouse-press is-double-click=1 x=50.0000 y=60.0000",
          "field:mouse-release x=50.0000 y=60.0000"},
         "main.field"},
        {"a right press while the left is held, and its release, are dropped",
         {press(76, "50", "100"), press(82, "150", "100"), release(82, "150", "100"), release(76, "50", "100")},
         {"button:focus is-tab=0", "button:mouse-press x=50.0000 y=100.0000",
          "button:mouse-release x=50.0000 y=100.0000"},
         "main.button"},
        {"a simulated right click is a right press and release",
         {press(82, "150", "100", {{"is-right-click-simulated", "1"}}), release(76, "150", "100")},
         {"field:focus is-tab=0", "field:mouse-press-r x=50.0000 y=100.0000",
          "field:mouse-release-r x=50.0000 y=100.0000"},
         "main.field"},
        {"the middle button leaves the focus alone",
         {press(2, "150", "100"), release(2, "150", "100")},
         {"field:mouse-press-r x=50.0000 y=100.0000", "field:mouse-release-r x=50.0000 y=100.0000"},
         ""},
        {"side buttons, without the flags no backend reports",
         {raw("mouse-xbutton", 3, "1", "150", "100", {{"xbutton", "2"}}),
          raw("mouse-xbutton", 3, "0", "150", "100", {{"xbutton", "2"}}),
          raw("mouse-xbutton", 4, "1", "150", "100", {{"xbutton", "1"}})},
         {"field:mouse-xbutton-press x=50.0000 xbutton=2 y=100.0000",
          "field:mouse-xbutton-release x=50.0000 xbutton=2 y=100.0000",
          "field:mouse-xbutton-press x=50.0000 xbutton=1 y=100.0000"},
         ""},
        {"a press on a click-through label goes to its button",
         {press(76, "50", "10"), release(76, "50", "10")},
         {"button:focus is-tab=0", "button:mouse-press x=50.0000 y=10.0000",
          "button:mouse-release x=50.0000 y=10.0000"},
         "main.button"},
        {"a press on nothing and a release without a press reach nobody",
         {press(76, "450", "50"), release(76, "450", "50"), release(76, "50", "100")},
         {},
         ""},
    };
    // Every case starts from resetInput. Positions are local to the view, so a press at (150, 100)
    // reaches field, which starts at x 100, as (50, 100).
    for (auto const& c : cases) {
        resetInput();
        EXPECT_EQ(run(c.steps), c.expected) << c.name;
        EXPECT_EQ(focused(), c.focusedView) << c.name;
    }
}

TEST_F(RendererInput, DropDownsCloseOnPressesOutsideAndTakeADragFromTheirControl)
{
    struct Case {
        char const* name;
        bool isBehaviorDisabled;
        std::vector<Step> steps;
        Calls expected;
    } const cases[] = {
        {"a press outside closes it and is delivered",
         false,
         {press(76, "150", "100"), release(76, "150", "100")},
         {"popup.renderer:close-window", "field:focus is-tab=0", "field:mouse-press x=50.0000 y=100.0000",
          "field:mouse-release x=50.0000 y=100.0000"}},
        {"a press on its control closes it and reaches the control; the release is swallowed",
         false,
         {press(76, "250", "100"), release(76, "250", "100")},
         {"popup.renderer:close-window", "combo:focus is-tab=0", "combo:mouse-press x=50.0000 y=100.0000"}},
        {"the control's release is delivered with the drop-down behaviour off",
         true,
         {press(76, "250", "100"), release(76, "250", "100")},
         {"popup.renderer:close-window", "combo:focus is-tab=0", "combo:mouse-press x=50.0000 y=100.0000",
          "combo:mouse-release x=50.0000 y=100.0000"}},
        {"a drag from the control into the drop-down releases on the item",
         false,
         {press(76, "250", "100"), move("600", "50"), release(76, "600", "50")},
         {"popup.renderer:close-window", "combo:focus is-tab=0", "combo:mouse-press x=50.0000 y=100.0000",
          "item:mouse-move button=76 x=100.0000 y=50.0000", "item:mouse-release x=100.0000 y=50.0000"}},
        {"a press with no view under it only closes it",
         false,
         {press(76, "450", "50"), release(76, "450", "50")},
         {"popup.renderer:close-window"}},
    };
    for (auto const& c : cases) {
        resetInput();
        // resetInput clears the popup, so the combo is made its owner again in each case.
        shared->setPopupWindow(find("main.combo"), popupWindow);
        ASSERT_EQ(find("main.combo")
                      ->setAttribute("is-drop-down-behavior-disabled", c.isBehaviorDisabled ? "true" : "false", true),
                  0);
        EXPECT_EQ(run(c.steps), c.expected) << c.name;
        // Every case ends with no button awaited, even where the control's release is swallowed.
        EXPECT_EQ(shared->pressedButton, ziq::CWindowSharedData::NoButton) << c.name;
    }
}

TEST_F(RendererInput, ABlockedWindowTakesNothingButItsButtonIsStillAwaited)
{
    resetInput();
    run({press(76, "50", "100"), release(76, "50", "100")});
    ASSERT_EQ(focused(), "main.button");
    // The earlier press and release focus main.button first. The checks below then show that the
    // blocked window's press takes nothing from it.
    ASSERT_EQ(otherWindow->setAttribute("is-blocked", "true", true), 0);

    EXPECT_EQ(run({press(76, "100", "350")}), Calls{});
    // The press is not delivered, yet its button is recorded as awaited. The pressed view path
    // stays empty.
    EXPECT_EQ(shared->pressedButton, 76);
    EXPECT_EQ(focused(), "main.button");
    EXPECT_EQ(narrow(shared->pressedViewPath), "");
    // Until its release another button's press counts for nothing.
    EXPECT_EQ(run({press(82, "150", "100"), release(82, "150", "100")}), Calls{});
    // Only the release of the awaited button, here also at the blocked window, clears the wait.
    EXPECT_EQ(run({release(76, "100", "350")}), Calls{});
    EXPECT_EQ(shared->pressedButton, ziq::CWindowSharedData::NoButton);
    // Once nothing is awaited, the next press works again: the button loses the focus to field.
    EXPECT_EQ(run({press(76, "150", "100")}),
              (Calls{"button:blur", "field:focus is-tab=0", "field:mouse-press x=50.0000 y=100.0000"}));
}

TEST_F(RendererInput, HoverAndHintFollowMovesAndLeaveOnceWithThePointer)
{
    resetInput();
    // The first entry of the hover chain is the view under the pointer. An empty chain gives "".
    auto hover = [&] { return shared->hoverChain.isEmpty() ? std::string() : narrow(shared->hoverChain[0]); };

    // The label is click-through for presses but still takes the move and the hover. Its hint
    // "Label" becomes the main window's title.
    EXPECT_EQ(run({move("50", "10")}, true),
              (Calls{"label:mouse-move button=63 x=50.0000 y=10.0000", "label:mouse-enter", "button:mouse-enter",
                     "main:mouse-enter", "button:mouse-top-exit", "main:mouse-top-exit"}));
    EXPECT_EQ(hover(), "main.button.label");
    EXPECT_EQ(narrow(shared->hintViewPath), "main.button.label");
    EXPECT_EQ(narrow(mainRoot->getStringAttribute("title")), "Label");
    EXPECT_TRUE(mainWindow->isPointerInside);

    // A decorative overlay passes the hover to the view below it.
    run({move("350", "100")});
    // The overlay is decorative, so the hover goes to panel, the view below it.
    EXPECT_EQ(hover(), "main.panel");

    // Out of every view: hover and hint go, once.
    EXPECT_EQ(run({move("450", "50")}, true), (Calls{"panel:mouse-exit", "main:mouse-exit"}));
    EXPECT_EQ(hover(), "");
    EXPECT_EQ(narrow(shared->hintViewPath), "");
    EXPECT_FALSE(mainWindow->isPointerInside);
    // Once the pointer has left, a second move outside and an explicit exit give no further lines.
    EXPECT_EQ(run({move("460", "50"), Step{"mouse-exit", {}}}, true), Calls{});
}

TEST_F(RendererInput, HostWheelStepsReachTheViewUnderThePointer)
{
    resetInput();
    // This move sets the last known position, (150, 100) over field. The wheel uses that position,
    // not the cursor's (5, 5).
    run({move("150", "100")});
    auto& cursor = ziq::CPlatHeadlessCursor::instance();
    cursor.isShift = true;
    // The host's wheel has no position: the last known one holds.
    cursor.x = cursor.y = 5;
    for (bool isNegative : {true, false}) {
        // The call reports that the wheel step was handled. The log line is then collected by
        // running no steps at all.
        EXPECT_TRUE(mainWindow->handleMouseWheel(isNegative));
        std::string const delta = isNegative ? "-1" : "1";
        EXPECT_EQ(run({}),
                  (Calls{"field:mouse-wheel button=63 delta=" + delta +
                         " is-alt=0 is-button-l=0 is-button-r=0 is-ctrl=0 is-shift=1" + " x=50.0000 y=100.0000"}));
    }
    // The shift state comes from the headless cursor into the shared input state.
    EXPECT_TRUE(shared->hidInfo.isShift);
}

TEST_F(RendererInput, InterceptingViewsTakeMovesAndPressesUntilTheRelease)
{
    resetInput();
    auto* combo = find("main.combo");
    // The combo takes moves after its press, in its own coordinates. At x 150 that is 150 - 200 =
    // -50.
    combo->isIntercepting = true;
    EXPECT_EQ(run({press(76, "250", "100"), move("150", "100"), Step{"mouse-exit", {}}}),
              (Calls{"combo:focus is-tab=0", "combo:mouse-press x=50.0000 y=100.0000",
                     "combo:mouse-move button=76 x=-50.0000 y=100.0000"}));
    // Leaving the window keeps the hover with the intercepting view.
    EXPECT_EQ(narrow(shared->hoverChain[0]), "main.combo");
    // The release also goes to the combo, at -50. The next move then reaches field again, because
    // interception ended with the release.
    EXPECT_EQ(run({release(76, "150", "100"), move("150", "110")}),
              (Calls{"combo:mouse-release x=-50.0000 y=100.0000", "field:mouse-move button=63 x=50.0000 y=110.0000"}));
    EXPECT_EQ(narrow(shared->interceptingViewPath), "");

    // With "is-intercepting-hover-other" the view under the pointer hears the
    // move too, with the intercepting view's coordinates, and takes the hover.
    combo->isInterceptingHoverOther = true;
    // The combo still has the focus from before, so no focus line appears. The move to x 350 is
    // 150 in the combo's coordinates, and panel hears that same value.
    EXPECT_EQ(run({press(76, "250", "100"), move("350", "100")}),
              (Calls{"combo:mouse-press x=50.0000 y=100.0000", "combo:mouse-move button=76 x=150.0000 y=100.0000",
                     "panel:mouse-move button=76 x=150.0000 y=100.0000"}));
    EXPECT_EQ(narrow(shared->hoverChain[0]), "main.panel");
    // The release ends the interception before the flags are reset.
    run({release(76, "350", "100")});
    combo->isIntercepting = combo->isInterceptingHoverOther = false;

    // Allowing its children: they take what falls on them, and a release on
    // one counts as on the view that took the press, without a cancel.
    resetInput();
    auto* button = find("main.button");
    auto* label = find("main.button.label");
    button->isIntercepting = button->isInterceptingAllowChilds = true;
    // The label is made hittable so that, as a child of the intercepting button, it can take the
    // move at (50, 10).
    label->isClickThrough = false;
    // The move to (150, 10) lies outside the label, so it goes back to the button in the button's
    // coordinates. The release on the label counts as on the button, with no cancel.
    EXPECT_EQ(run({press(76, "50", "100"), move("50", "10"), move("150", "10"), release(76, "50", "10")}),
              (Calls{"button:focus is-tab=0", "button:mouse-press x=50.0000 y=100.0000",
                     "label:mouse-move button=76 x=50.0000 y=10.0000",
                     "button:mouse-move button=76 x=150.0000 y=10.0000", "button:mouse-release x=50.0000 y=10.0000"}));
}

TEST_F(RendererInput, TextViewsKeepTheFocusFromRightPressesAndTakeAutoClicks)
{
    resetInput();
    // Button 82 on the text view reaches it as press-r and release-r, but main.field keeps the
    // focus.
    EXPECT_EQ(
        run({press(76, "150", "100"), release(76, "150", "100"), press(82, "100", "350"), release(82, "100", "350")}),
        (Calls{"field:focus is-tab=0", "field:mouse-press x=50.0000 y=100.0000",
               "field:mouse-release x=50.0000 y=100.0000", "text:mouse-press-r x=100.0000 y=50.0000",
               "text:mouse-release-r x=100.0000 y=50.0000"}));
    EXPECT_EQ(focused(), "main.field");
    // The real focused window stays the main window, so the right press in "other" moves neither
    // focus.
    EXPECT_EQ(narrow(shared->realFocusedWindowPath), narrow(mainWindow->getFullName()));

    // Ticks of the auto-click timer with the pointer over the text view; the
    // root view's timeout is 0.5 s.
    struct Tick {
        double time;
        char const* event; // run on the text's window before the tick
        bool isClick;
    } const ticks[] = {
        {2.0, nullptr, false}, // arms at 2.5
        {2.4, nullptr, false},
        {2.5, nullptr, true},             // again at 3.0
        {2.8, "reset-auto-click", false}, // at 3.3
        {3.0, nullptr, false},
        {3.3, nullptr, true},
    };
    // Each tick sets the clock first, then the optional event, then the timer. The click point is
    // (100, 50), the pointer's last place over the text view.
    for (auto const& t : ticks) {
        shared->time = t.time;
        if (t.event) {
            ASSERT_EQ(otherWindow->runEvent(t.event), 0);
        }
        ASSERT_EQ(otherWindow->runEvent("auto-click-timer"), 0);
        EXPECT_EQ(take(), t.isClick ? Calls{"text:auto-click x=100.0000 y=50.0000"} : Calls{}) << t.time;
    }
    // Over another view, in another window, or while blocked: none.
    shared->time = 10.0;
    // At time 10 a tick is past any armed time. None of the three ticks below clicks: on the main
    // window, while "other" is blocked, or after the pointer has moved to field.
    ASSERT_EQ(mainWindow->runEvent("auto-click-timer"), 0);
    ASSERT_EQ(otherWindow->setAttribute("is-blocked", "true", true), 0);
    ASSERT_EQ(otherWindow->runEvent("auto-click-timer"), 0);
    ASSERT_EQ(otherWindow->setAttribute("is-blocked", "false", true), 0);
    run({move("150", "100")});
    ASSERT_EQ(otherWindow->runEvent("auto-click-timer"), 0);
    EXPECT_EQ(take(), Calls{});
}

TEST_F(RendererInput, AFailingViewHandlerEndsTheDispatchWithItsError)
{
    resetInput();
    // This sets the hover to main.button, so a failed press can be checked against it.
    run({move("50", "100")});
    find("main.field")->failOn = {"mouse-press", "mouse-wheel"};
    ziq::CAttributeMap map;
    // The values are set as numbers here, not as strings as in run().
    map["button"] = 76;
    map["is-button-down"] = 1;
    map["x"] = 150.0;
    map["y"] = 100.0;
    long const err = mainWindow->runEvent("mouse-button", map);
    ASSERT_NE(err, 0);
    // The error carries the failing handler's message, and the dispatch ends there.
    EXPECT_EQ(firstLineOf(err), "mouse-press failed.");
    // The hover stays where the pointer was before.
    EXPECT_EQ(narrow(shared->hoverChain[0]), "main.button");

    // The host hears of no failure; the log does.
    run({move("150", "100")});
    console.lines.clear();
    // The host call still reports success. Only the log line counted below shows the failure.
    EXPECT_TRUE(mainWindow->handleMouseWheel(false));
    EXPECT_EQ(countLog("mouse-wheel failed."), 1);
}

} // namespace
} // namespace ziqtest
