// The windows of an editor as a group: which are blocked while a modal
// window is open, the nested event loop, which windows a close asks and in
// what order, and the hand-over of open requests; stale entries and missing
// children give log lines and errors, never a stop or a crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/WindowGroupTestSupport.h"

namespace ziqtest {
namespace {

class WindowGroupModal : public WindowGroupFixture {
protected:
    // "<root>=<is-blocked>" of every registered window, in registration order.
    std::string blocked()
    {
        std::string text;
        for (int i = 0; i < group->getWindowCount(); ++i) {
            ziq::CObject* renderer = holder->findObject(group->getWindowName(i));
            if (!renderer)
                continue;
            ziq::CObject* root = renderer->getParent();
            text += (text.empty() ? "" : " ") + lastSegment(*root) + "=" +
                    std::to_string(root->getIntAttribute("is-blocked"));
        }
        return text;
    }

    ziq::CWindowRenderer* rendererIn(ziq::CObject* root)
    {
        return dynamic_cast<ziq::CWindowRenderer*>(root->findObject(".renderer"));
    }

    static std::string firstLogLine(ziq::test::RecordingConsole const& c, std::string const& part)
    {
        for (auto const& l : c.lines)
            if (l.find(part) != std::string::npos)
                return l;
        return "<none>";
    }
};

TEST_F(WindowGroupModal, TheLastRegisteredModalWindowBlocksEveryWindowOutsideIt)
{
    CGroupView* a = registeredWindow("a", {{"is-blocked", "1"}});
    CRecorderView* body = recorder(a, "body", {{"hint", "Knob"}});
    registeredWindow("b");
    EXPECT_EQ(blocked(), "a=0 b=0");

    ASSERT_EQ(group->setHoverView(body), 0);
    ASSERT_EQ(group->setHintView(body, rendererIn(a)), 0);
    ASSERT_EQ(narrow(a->getStringAttribute("title")), "Knob");
    take();

    // Without a modal window the hint and the hover stay.
    ASSERT_EQ(group->updateModalWindowBlocking(), 0);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(narrow(a->getStringAttribute("title")), "Knob");

    // A modal window: everything outside its tree is blocked, the status
    // text is emptied and the hovered views are left.
    CGroupView* m = groupWindow("m", {{"is-modal-window", "true"}});
    ASSERT_EQ(group->registerWindow(rendererIn(m)), 0);
    EXPECT_EQ(blocked(), "a=1 b=1 m=0");
    EXPECT_EQ(joined(take()), "body:mouse-exit a:mouse-exit");
    EXPECT_EQ(narrow(a->getStringAttribute("title")), "");

    struct Step {
        char const* action;
        char const* expected;
    } const steps[] = {
        {"+p", "a=1 b=1 m=0 p=0"},       // a popup inside the modal window
        {"+m2", "a=1 b=1 m=1 p=1 m2=0"}, // a later modal window outside it
        {"-m2", "a=1 b=1 m=0 p=0"},
        {"-m", "a=0 b=0 p=0"},
    };
    CGroupView* p = nullptr;
    CGroupView* m2 = nullptr;
    for (auto const& s : steps) {
        std::string const action = s.action;
        long err = 0;
        if (action == "+p") {
            p = groupWindow("p", {}, m);
            err = group->registerWindow(rendererIn(p));
        } else if (action == "+m2") {
            m2 = groupWindow("m2", {{"is-modal-window", "true"}});
            err = group->registerWindow(rendererIn(m2));
        } else if (action == "-m2") {
            err = group->unregisterWindow(rendererIn(m2));
        } else {
            err = group->unregisterWindow(rendererIn(m));
        }
        EXPECT_EQ(err, 0) << action << ": " << firstLineOf(err);
        EXPECT_EQ(blocked(), s.expected) << action;
    }
}

TEST_F(WindowGroupModal, StaleRegistryEntriesAreLoggedAndSkipped)
{
    CGroupView* a = registeredWindow("a");
    CGroupView* w = registeredWindow("w");
    registeredWindow("p", {}, w);
    // One entry names nothing, one names a view, not a renderer.
    group->registeredWindows.add("gone.renderer");
    group->registeredWindows.add("a");
    console.lines.clear();

    CGroupView* m = groupWindow("m", {{"is-modal-window", "true"}});
    ASSERT_EQ(group->registerWindow(rendererIn(m)), 0);
    EXPECT_EQ(a->getIntAttribute("is-blocked"), 1);
    EXPECT_EQ(m->getIntAttribute("is-blocked"), 0);
    EXPECT_EQ(firstLogLine(console, "gone.renderer"),
              "Registered window skipped: Unable to find object 'gone.renderer' ('gone.renderer') "
              "// ui.window-shared-data");
    EXPECT_EQ(firstLogLine(console, "Incompatible"),
              "Registered window skipped: Incompatible type of object 'a' ('a') // ui.window-shared-data");

    // Closing still asks every window that resolves.
    ASSERT_EQ(group->unregisterWindow(rendererIn(m)), 0);
    take();
    long const err = group->prepareCloseWindow(rendererIn(w));
    EXPECT_EQ(err, 0) << firstLineOf(err);
    EXPECT_EQ(joined(take()), "p:pre#1 p:end w:pre#1 w:perform w:end");
}

TEST_F(WindowGroupModal, ClosingAsksTheModalPopupsThenTheOthersThenTheWindow)
{
    CGroupView* w = registeredWindow("w");
    registeredWindow("p1", {}, w);
    registeredWindow("x");
    registeredWindow("pm", {{"is-modal-window", "true"}}, w);
    registeredWindow("p2", {}, w);

    long err = group->prepareCloseWindow(rendererIn(w));
    EXPECT_EQ(err, 0) << firstLineOf(err);
    EXPECT_EQ(joined(take()), "pm:pre#1 pm:end p2:pre#1 p2:end p1:pre#1 p1:end w:pre#1 w:perform w:end");
    EXPECT_EQ(closer->getQueueCount(), 0);

    // A popup that denies keeps everything open.
    static_cast<CGroupView*>(find("w.p2"))->closeAnswers = {"deny"};
    err = group->prepareCloseWindow(rendererIn(w));
    EXPECT_EQ(err, 0) << firstLineOf(err);
    EXPECT_EQ(joined(take()), "pm:pre#2 pm:end p2:pre#2 p2:end");
    EXPECT_EQ(closer->getQueueCount(), 0);
}

TEST_F(WindowGroupModal, TheNestedLoopTakesPendingEventsAndStopsOnceTheWindowsClose)
{
    auto& pump = ziq::CPlatHeadlessEventPump::instance();
    std::vector<std::string> seen;
    auto event = [&](std::string name) { return [&seen, name] { seen.push_back(name); }; };

    // No window left that is not closing: stop.
    EXPECT_FALSE(ziq::CWindowSharedData::processApplicationEvents(false, 10));
    CGroupView* a = registeredWindow("a");
    EXPECT_TRUE(ziq::CWindowSharedData::processApplicationEvents(false, 10));
    // Waiting for an event that cannot come.
    EXPECT_FALSE(ziq::CWindowSharedData::processApplicationEvents(true, 10));

    // Scripted events first, then posted work, one per event, at most count.
    pump.script(event("e1"));
    pump.script(event("e2"));
    mainLoop().post(event("posted"));
    EXPECT_TRUE(ziq::CWindowSharedData::processApplicationEvents(false, 2));
    EXPECT_EQ(seen, (std::vector<std::string>{"e1", "e2"}));
    EXPECT_TRUE(ziq::CWindowSharedData::processApplicationEvents(true, 0));
    EXPECT_TRUE(ziq::CWindowSharedData::processApplicationEvents(true, 5));
    EXPECT_EQ(seen, (std::vector<std::string>{"e1", "e2", "posted"}));

    // A nested call takes nothing and goes on.
    seen.clear();
    bool nested = false;
    bool flagInside = false;
    pump.script([&] {
        flagInside = ziq::CWindowSharedData::IsProcessingEvents;
        nested = ziq::CWindowSharedData::processApplicationEvents(true, 10);
        seen.push_back("outer");
    });
    pump.script(event("next"));
    EXPECT_TRUE(ziq::CWindowSharedData::processApplicationEvents(false, 1));
    EXPECT_TRUE(nested);
    EXPECT_TRUE(flagInside);
    EXPECT_FALSE(ziq::CWindowSharedData::IsProcessingEvents);
    EXPECT_EQ(seen, (std::vector<std::string>{"outer"}));
    EXPECT_EQ(pump.getScriptCount(), 1);

    // The last window's close is deferred during the events: stop.
    pump.reset();
    pump.script([&] { rendererIn(a)->isClosePending = true; });
    EXPECT_FALSE(ziq::CWindowSharedData::processApplicationEvents(false, 10));
    rendererIn(a)->isClosePending = false;
}

TEST_F(WindowGroupModal, OpenRequestsGoToTheOpener)
{
    registeredWindow("main");
    ziq::CAttributeMap params;
    long const err = group->openWindowDelayed("main", CGroupView::Tag, "w", params, "", false);
    EXPECT_EQ(err, 0) << firstLineOf(err);
    EXPECT_EQ(joined(take()), "w:created main:popup-created is-local-popup=0 window= window-tag=test:group-view");
}

class WindowGroupWithoutChildren : public WindowGroupModal {
protected:
    WindowGroupWithoutChildren()
    {
        withCloser = false;
        withOpener = false;
    }
};

TEST_F(WindowGroupWithoutChildren, AMissingCloserOrOpenerGivesALookupError)
{
    CGroupView* w = registeredWindow("w");
    console.lines.clear();
    long err = group->prepareCloseWindow(rendererIn(w));
    EXPECT_EQ(firstLineOf(err), "Unable to find object '.window-closer' ('ui.window-shared-data.window-closer')");
    EXPECT_TRUE(take().empty());

    ziq::CAttributeMap params;
    err = group->openWindowDelayed("w", CGroupView::Tag, "x", params, "", false);
    EXPECT_EQ(firstLineOf(err), "Unable to find object '.window-opener' ('ui.window-shared-data.window-opener')");
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(countLog("Target object not found"), 2);
}

} // namespace
} // namespace ziqtest
