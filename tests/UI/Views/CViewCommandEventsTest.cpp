// Input and popup events of a view running the commands that its
// "ui:view-command" children attach to them.
#include <gtest/gtest.h>

#include <algorithm>

#include "UI/Views/CViewCommand.h"
#include "UI/ViewTestSupport.h"

namespace ziqtest {
namespace {

class CViewCommands : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // The command class is registered so that "ui:view-command" children can be added.
        ensureClass(ziq::CViewCommand::Tag, &ziq::CViewCommand::create, &ziq::CObject::registerHandlers);
        root = windowRoot();
    }

    // A view whose commands write the event's name into its "seen", one per
    // event name; `failing` names get a command that fails instead.
    ziq::CView* commandView(char const* name, std::vector<std::string> const& events,
                            std::vector<std::string> const& failing = {})
    {
        auto* v = static_cast<ziq::CView*>(add(root, name, ziq::CView::Tag));
        EXPECT_EQ(v->init(), 0);
        EXPECT_EQ(v->initAttrs(), 0);
        int n = 0;
        // Commands are named c0, c1, ... in order, and each is set up and initialised before the
        // view's children are.
        auto addCommand = [&](Attrs const& attrs) {
            std::string const child = "c" + std::to_string(n++);
            ziq::CObject* c = add(v, child.c_str(), ziq::CViewCommand::Tag);
            for (auto const& [key, value] : attrs)
                EXPECT_EQ(c->setAttribute(key, value, false), 0);
            EXPECT_EQ(c->init(), 0);
            EXPECT_EQ(c->initAttrs(), 0);
            EXPECT_EQ(c->initChilds(), 0);
        };
        for (auto const& e : events)
            addCommand({{"on-event", e.c_str()}, {"set-attr", "seen"}, {"set-attr-value", e.c_str()}});
        for (auto const& e : failing)
            addCommand({{"on-event", e.c_str()}, {"run-event", "no-such-event"}, {"run-event-target", "."}});
        // Initialising the view's children after the commands attaches them to their events.
        EXPECT_EQ(v->initChilds(), 0);
        return v;
    }

    static std::string seen(ziq::CObject* v) { return narrow(v->getStringAttribute("seen")); }
    // A view counts as hovered while "hover" is among its active states.
    static bool hovered(ziq::CView* v) { return v->activeStates.findNode("hover") != nullptr; }

    ziq::CView* root = nullptr;
};

TEST_F(CViewCommands, HoverFollowsEnterAndExitWithTheirCommands)
{
    ziq::CView* v = commandView("v", {"mouse-enter", "mouse-exit"});
    EXPECT_EQ(v->runEvent("mouse-enter"), 0);
    EXPECT_EQ(seen(v), "mouse-enter");
    EXPECT_TRUE(hovered(v));
    EXPECT_EQ(v->runEvent("mouse-exit"), 0);
    EXPECT_EQ(seen(v), "mouse-exit");
    EXPECT_FALSE(hovered(v));

    // A failing exit command stops before the state changes.
    ziq::CView* w = commandView("w", {}, {"mouse-exit"});
    EXPECT_EQ(w->runEvent("mouse-enter"), 0);
    long const err = w->runEvent("mouse-exit");
    EXPECT_NE(err, 0);
    takeLines(err);
    EXPECT_TRUE(hovered(w));
}

TEST_F(CViewCommands, PointerEventsRunTheirCommandsOthersRunNone)
{
    std::vector<std::string> const running = {"mouse-press", "mouse-press-r", "mouse-release", "mouse-release-r",
                                              "mouse-move",  "mouse-cancel",  "mouse-cancel-r"};
    std::vector<std::string> const silent = {"mouse-wheel", "mouse-xbutton-press", "mouse-xbutton-release",
                                             "key-press",   "key-release",         "focus",
                                             "blur",        "mouse-top-exit"};
    std::vector<std::string> all = running;
    all.insert(all.end(), silent.begin(), silent.end());
    ziq::CView* v = commandView("v", all);
    for (auto const& e : all) {
        // "seen" is cleared before each event, so an event that runs no command leaves it empty.
        EXPECT_EQ(v->setAttribute("seen", "", true), 0);
        ziq::CAttributeMap params;
        params["x"] = 1.0;
        // These four events are sent without parameters; the rest carry an "x" parameter.
        bool const plain = e == "mouse-cancel" || e == "mouse-cancel-r" || e == "blur" || e == "mouse-top-exit";
        EXPECT_EQ(plain ? v->runEvent(e.c_str()) : v->runEvent(e.c_str(), params), 0) << e;
        bool const runs = std::find(running.begin(), running.end(), e) != running.end();
        EXPECT_EQ(seen(v), runs ? e : std::string()) << e;
    }
}

TEST_F(CViewCommands, SelfTargetRunsResultCommandsOnce)
{
    ensureClass(CRecorder::Tag, &CRecorder::create, &CRecorder::registerHandlers);
    build(holder, "rec", CRecorder::Tag);
    auto* v = static_cast<ziq::CView*>(add(root, "v", ziq::CView::Tag));
    // "." makes the view the target of its own popup result.
    EXPECT_EQ(v->setAttribute("popup-result-target", ".", false), 0);
    EXPECT_EQ(v->init(), 0);
    EXPECT_EQ(v->initAttrs(), 0);
    ziq::CObject* c = add(v, "c", ziq::CViewCommand::Tag);
    for (auto const& [key, value] :
         Attrs{{"on-event", "popup-result"}, {"run-event", "ping"}, {"run-event-target", "rec"}})
        EXPECT_EQ(c->setAttribute(key, value, false), 0);
    EXPECT_EQ(c->init(), 0);
    EXPECT_EQ(c->initAttrs(), 0);
    EXPECT_EQ(v->initChilds(), 0);
    calls().clear();
    ziq::CAttributeMap result;
    // The result command pings "rec" once and the renderer gets "popup-close". The self-target
    // loop is logged once instead of running again.
    EXPECT_EQ(v->runEvent("popup-result", result), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"rec:ping", "win.renderer:popup-close"}));
    EXPECT_EQ(countLog("Infinite loop caused by popup-result-target"), 1);
}

} // namespace
} // namespace ziqtest
