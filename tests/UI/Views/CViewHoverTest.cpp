// The hover view: the shared data's hit test over the registered windows,
// the exit/enter/top-exit events of a hover change, and a view shown under
// a resting pointer taking the hover.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UI/Graphics/CSectorMap.h"
#include "UI/ViewTestSupport.h"

namespace ziqtest {
namespace {

// Records "<last name segment>:<event>" into calls() for the hover events.
class CHoverProbe : public ziq::CView {
public:
    static constexpr char const* Tag = "test:hover-probe";
    // Run inside mouse-enter, letting a test move the hover during a hover change.
    std::function<void()> onEnter;
    // When set, mouse-enter returns an error after recording and the hook, without calling the
    // base handler.
    bool failEnter = false;

    static ziq::CObject* create() { return new CHoverProbe; }

    // Records before running the hook, so a nested change's events appear after this enter.
    long onMouseEnter() override
    {
        record("mouse-enter");
        if (onEnter)
            onEnter();
        if (failEnter)
            return ziq::createErrorCode(0, "tests/UI", 1, getFullName(), "@ziqstr_test_enter Enter failed.");
        return ziq::CView::onMouseEnter();
    }
    long onMouseExit() override
    {
        record("mouse-exit");
        return ziq::CView::onMouseExit();
    }
    long onMouseTopExit() override
    {
        record("mouse-top-exit");
        return ziq::CView::onMouseTopExit();
    }

private:
    void record(char const* event)
    {
        std::string const name = narrow(getFullName());
        // rfind gives npos for a name without a dot, and npos + 1 is 0, so the whole name is kept.
        calls().push_back(name.substr(name.rfind('.') + 1) + ":" + event);
    }
};

using Calls = std::vector<std::string>;

class ViewHover : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        ensureClass(CHoverProbe::Tag, &CHoverProbe::create, &ziq::CView::registerHandlers);
    }

    // A 300 x 200 window at global (1000, 500): "panel" on top (100 high)
    // holding "button" (left, 50 wide) and "knob" (right, 50 wide); "side"
    // fills the rest.
    CHoverProbe* probeWindow(char const* name, bool isButtonHidden = false)
    {
        // A 300 x 200 root view with a test renderer whose actual position, (1000, 500), is the
        // window's global origin.
        auto* root = static_cast<CHoverProbe*>(add(holder, name, CHoverProbe::Tag));
        for (auto const& [key, value] : Attrs{{"is-root-view", "true"}, {"width", "300"}, {"height", "200"}})
            EXPECT_EQ(root->setAttribute(key, value, false), 0);
        EXPECT_EQ(root->init(), 0);
        EXPECT_EQ(root->initAttrs(), 0);
        window = static_cast<CTestRenderer*>(build(root, "renderer", CTestRenderer::Tag));
        window->actualX = 1000;
        window->actualY = 500;
        auto* panel = probe(root, "panel", {{"placement", "top"}, {"width", "full"}, {"height", "100"}});
        probe(panel, "button",
              {{"placement", "left"},
               {"width", "50"},
               {"height", "full"},
               {"is-hidden", isButtonHidden ? "true" : "false"}});
        probe(panel, "knob", {{"placement", "right"}, {"width", "50"}, {"height", "full"}});
        probe(root, "side", {{"placement", "full"}, {"width", "full"}, {"height", "full"}});
        long const e = root->initChilds();
        EXPECT_EQ(e, 0) << firstLineOf(e);
        EXPECT_EQ(root->updateDelayedOperations(), 0);
        EXPECT_EQ(root->getSectorMap()->resize(root, 300, 200), 0);
        // Windows registered later lie above earlier ones in the hit test.
        shared->registerWindow(window);
        return root;
    }

    CHoverProbe* probe(ziq::CObject* parent, char const* name, Attrs const& attrs)
    {
        return static_cast<CHoverProbe*>(view(parent, name, attrs, nullptr, CHoverProbe::Tag));
    }

    CHoverProbe* find(char const* path)
    {
        // Looks the path up under holder; the result is null when the object is not a probe.
        return dynamic_cast<CHoverProbe*>(holder->findObject(ziq::CString(".") + path));
    }

    // The hover chain as last name segments, innermost first.
    Calls chain() const
    {
        Calls out;
        // hoverChain holds full names innermost first; only the last segment is kept.
        for (int i = 0; i < shared->hoverChain.getItemCount(); ++i) {
            std::string const name = narrow(shared->hoverChain[i]);
            out.push_back(name.substr(name.rfind('.') + 1));
        }
        return out;
    }

    Calls hoverTo(char const* path)
    {
        calls().clear();
        // A null path clears the hover; calls() is emptied before and after so each step returns
        // only its own events.
        EXPECT_EQ(shared->setHoverView(path ? find(path) : nullptr), 0);
        Calls out = calls();
        calls().clear();
        return out;
    }
};

TEST_F(ViewHover, ChangesSendExitEnterAndTopExitAlongTheChains)
{
    probeWindow("win");
    struct Step {
        char const* target;
        Calls events;
        Calls chain;
    };
    // Exits go out innermost first, then enters innermost first, then "mouse-top-exit" to every
    // chain member but the innermost; a repeated target sends nothing.
    Step const steps[] = {
        {"win.panel.button",
         {"button:mouse-enter", "panel:mouse-enter", "win:mouse-enter", "panel:mouse-top-exit", "win:mouse-top-exit"},
         {"button", "panel", "win"}},
        // A sibling: only the leaves change; the shared ancestors hear "mouse-top-exit" again.
        {"win.panel.knob",
         {"button:mouse-exit", "knob:mouse-enter", "panel:mouse-top-exit", "win:mouse-top-exit"},
         {"knob", "panel", "win"}},
        {"win.panel.knob", {}, {"knob", "panel", "win"}},
        {"win.side",
         {"knob:mouse-exit", "panel:mouse-exit", "side:mouse-enter", "win:mouse-top-exit"},
         {"side", "win"}},
        // Up to an ancestor: the ancestor is already in the chain and is the view itself now.
        {"win", {"side:mouse-exit"}, {"win"}},
        {nullptr, {"win:mouse-exit"}, {}},
        {nullptr, {}, {}},
    };
    // Steps run in order, each starting from the chain the previous one left.
    for (auto const& s : steps) {
        EXPECT_EQ(hoverTo(s.target), s.events) << (s.target ? s.target : "none");
        EXPECT_EQ(chain(), s.chain) << (s.target ? s.target : "none");
    }
    // The hover state follows the events.
    hoverTo("win.panel.button");
    // The panel holds the "hover" state while it is in the chain and loses it once the hover
    // leaves.
    EXPECT_NE(find("win.panel")->activeStates.findNode("hover"), nullptr);
    hoverTo("win.side");
    EXPECT_EQ(find("win.panel")->activeStates.findNode("hover"), nullptr);
}

TEST_F(ViewHover, DisabledViewsGetNoEnterButStayInTheChain)
{
    probeWindow("win");
    // With the panel disabled, neither it nor its button gets mouse-enter, yet both join the chain
    // and still get the top-exit and exit events.
    ASSERT_EQ(find("win.panel")->setAttribute("is-disabled", "true", true), 0);
    EXPECT_EQ(hoverTo("win.panel.button"), (Calls{"win:mouse-enter", "panel:mouse-top-exit", "win:mouse-top-exit"}));
    EXPECT_EQ(chain(), (Calls{"button", "panel", "win"}));
    EXPECT_EQ(hoverTo("win.side"),
              (Calls{"button:mouse-exit", "panel:mouse-exit", "side:mouse-enter", "win:mouse-top-exit"}));
}

TEST_F(ViewHover, FailingEventIsReturnedAfterTheOthersAreSent)
{
    probeWindow("win");
    find("win.panel")->failEnter = true;
    calls().clear();
    // The panel's enter fails, but the remaining enters and top-exits are still sent and the chain
    // is updated before the error is returned.
    long const err = shared->setHoverView(find("win.panel.button"));
    ASSERT_NE(err, 0);
    auto const lines = takeLines(err);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("Enter failed."), std::string::npos) << lines[0];
    EXPECT_EQ(calls(), (Calls{"button:mouse-enter", "panel:mouse-enter", "win:mouse-enter", "panel:mouse-top-exit",
                              "win:mouse-top-exit"}));
    EXPECT_EQ(chain(), (Calls{"button", "panel", "win"}));
}

TEST_F(ViewHover, ChangeAskedForDuringAChangeRunsAfterIt)
{
    probeWindow("win");
    CHoverProbe* button = find("win.panel.button");
    // Clears itself so the nested change happens once; the nested request returns 0, but the chain
    // stays as it was until the current change ends, and then the request runs.
    button->onEnter = [&] {
        button->onEnter = nullptr;
        EXPECT_EQ(shared->setHoverView(find("win.side")), 0);
        EXPECT_EQ(chain(), (Calls{"button", "panel", "win"})); // not yet
    };
    EXPECT_EQ(hoverTo("win.panel.button"), (Calls{"button:mouse-enter", "panel:mouse-enter", "win:mouse-enter",
                                                  "panel:mouse-top-exit", "win:mouse-top-exit", "button:mouse-exit",
                                                  "panel:mouse-exit", "side:mouse-enter", "win:mouse-top-exit"}));
    EXPECT_EQ(chain(), (Calls{"side", "win"}));
    // Neither the busy flag nor the pending flag is left set.
    EXPECT_FALSE(shared->isHoverBusy);
    EXPECT_FALSE(shared->isHoverPending);
}

TEST_F(ViewHover, ViewsThatKeepMovingTheHoverStopAfterABoundedNumberOfRounds)
{
    probeWindow("win");
    CHoverProbe* button = find("win.panel.button");
    CHoverProbe* knob = find("win.panel.knob");
    // Each enter moves the hover to the other view, so the changes would otherwise never end.
    button->onEnter = [&] { shared->setHoverView(knob); };
    knob->onEnter = [&] { shared->setHoverView(button); };
    EXPECT_EQ(shared->setHoverView(button), 0);
    // The loop stops after a bounded number of rounds and logs once, and the outer call still
    // returns 0.
    EXPECT_EQ(countLog("hover events keep moving the hover"), 1);
    EXPECT_FALSE(shared->isHoverBusy);
    // Afterwards the hover moves normally again.
    button->onEnter = knob->onEnter = nullptr;
    hoverTo("win.side");
    EXPECT_EQ(chain(), (Calls{"side", "win"}));
}

TEST_F(ViewHover, HitTestTakesTheTopmostUnblockedWindow)
{
    probeWindow("lower");
    probeWindow("upper"); // registered later: lies on top
    ziq::CWindowRenderer* upper = window;
    struct Case {
        double x, y;
        bool isUpperBlocked;
        char const* expected;
    };
    // The window origin is (1000, 500). (1020, 550) is local (20, 50), inside the button at the
    // panel's left, and (1150, 650) is local (150, 150), below the 100-high panel, so in side. x
    // 999 and y 701 lie outside both 300 x 200 windows. A blocked upper window passes the hit to
    // the lower one.
    Case const cases[] = {
        {1020, 550, false, "upper.panel.button"},
        {1020, 550, true, "lower.panel.button"},
        {1150, 650, false, "upper.side"},
        {999, 550, false, nullptr}, // left of both windows
        {1020, 701, true, nullptr}, // below them
    };
    for (auto const& c : cases) {
        ASSERT_EQ(upper->setAttribute("is-blocked", c.isUpperBlocked ? "true" : "false", true), 0);
        ziq::CView* hit = shared->getViewAt(c.x, c.y, false);
        EXPECT_EQ(hit, c.expected ? static_cast<ziq::CView*>(find(c.expected)) : nullptr) << c.x << ", " << c.y;
    }
    // The origin is read anew for each hit test.
    ASSERT_EQ(upper->setAttribute("is-blocked", "false", true), 0);
    // Moving the upper window to x 2000 moves its views with it, and the lower window answers at
    // 1020 again.
    upper->actualX = 2000;
    EXPECT_EQ(shared->getViewAt(2020, 550, false), static_cast<ziq::CView*>(find("upper.panel.button")));
    EXPECT_EQ(shared->getViewAt(1020, 550, false), static_cast<ziq::CView*>(find("lower.panel.button")));
}

TEST_F(ViewHover, ShownViewUnderThePointerTakesTheHover)
{
    probeWindow("win", true);
    // The resting pointer lies over the hidden button.
    shared->hidInfo.pos.x = 1020;
    shared->hidInfo.pos.y = 550;
    // Where the hidden button lies, the panel answers and has the hover.
    ASSERT_EQ(shared->getViewAt(1020, 550, false), static_cast<ziq::CView*>(find("win.panel")));
    hoverTo("win.panel");

    // Showing the button under the pointer moves the hover to it: the button gets enter, the
    // ancestors get top-exit and the panel gets no exit.
    ASSERT_EQ(find("win.panel.button")->setAttribute("is-hidden", "false", true), 0);
    EXPECT_EQ(calls(), (Calls{"button:mouse-enter", "panel:mouse-top-exit", "win:mouse-top-exit"}));
    EXPECT_EQ(chain(), (Calls{"button", "panel", "win"}));
}

TEST_F(ViewHover, ShowingElsewhereOrHidingLeavesTheHover)
{
    probeWindow("win", true);
    shared->hidInfo.pos.x = 1150;
    shared->hidInfo.pos.y = 650;
    hoverTo("win.side");
    // Shown, but the pointer is over "side".
    ASSERT_EQ(find("win.panel.button")->setAttribute("is-hidden", "false", true), 0);
    // Nothing changes when the shown view is not under the pointer.
    EXPECT_EQ(calls(), Calls{});
    EXPECT_EQ(chain(), (Calls{"side", "win"}));

    // Hidden under the pointer: the hover waits for the pointer to move.
    shared->hidInfo.pos.x = 1020;
    shared->hidInfo.pos.y = 550;
    hoverTo("win.panel.button");
    // Hiding the view under the pointer keeps the chain and sends nothing.
    ASSERT_EQ(find("win.panel.button")->setAttribute("is-hidden", "true", true), 0);
    EXPECT_EQ(calls(), Calls{});
    EXPECT_EQ(chain(), (Calls{"button", "panel", "win"}));

    // A blocked window's views are not under the pointer.
    ASSERT_EQ(window->setAttribute("is-blocked", "true", true), 0);
    hoverTo("win.side");
    // With the window blocked, showing the button does not take the hover.
    ASSERT_EQ(find("win.panel.button")->setAttribute("is-hidden", "false", true), 0);
    EXPECT_EQ(calls(), Calls{});
    EXPECT_EQ(chain(), (Calls{"side", "win"}));
}

} // namespace
} // namespace ziqtest
