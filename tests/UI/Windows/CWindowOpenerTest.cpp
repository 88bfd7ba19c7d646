// Delayed opening on the manual clock: when a request opens its window,
// what replaces or drops it, what the owner and its window hear, and that a
// failure shown to the user opens one error window and nothing twice.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "UI/WindowGroupTestSupport.h"

namespace ziqtest {
namespace {

using OpenerAttrs = std::vector<std::pair<char const*, char const*>>;

class WindowOpener : public WindowGroupFixture {
protected:
    void SetUp() override
    {
        WindowGroupFixture::SetUp();
        main = registeredWindow("main", {{"win-error-message-tag", CGroupView::ErrorTag}});
    }

    long request(char const* name, char const* waitFor, OpenerAttrs const& attrs = {},
                 char const* tag = CGroupView::Tag, bool isShowError = false, char const* owner = "main")
    {
        ziq::CAttributeMap params;
        for (auto const& [key, value] : attrs)
            params[key] = value;
        return opener->openWindowDelayed(owner, tag, name, params, waitFor, isShowError);
    }

    // What the owner hears for a window of the tag.
    static std::string created(char const* name, char const* tag = CGroupView::Tag, int isLocal = 0,
                               char const* window = "")
    {
        return std::string(name) + ":created main:popup-created is-local-popup=" + std::to_string(isLocal) +
               " window=" + window + " window-tag=" + tag;
    }

    // Moves the clock to the next timer tick and runs it.
    static void nextTick()
    {
        mainLoop().setTime(mainLoop().nextDueTime());
        mainLoop().pump();
    }

    CGroupView* main = nullptr;
};

TEST_F(WindowOpener, OpensAtOnceOrOnTheFirstTickAfterTheAwaitedObjectIsGone)
{
    // Nothing to wait for: open before the request returns, no timer.
    ASSERT_EQ(request("w1", ""), 0);
    EXPECT_EQ(joined(take()), created("w1"));
    ASSERT_EQ(request("w2", "nowhere"), 0);
    EXPECT_EQ(joined(take()), created("w2"));
    EXPECT_EQ(opener->getUpdateTimer(), nullptr);
    EXPECT_EQ(opener->getChildCount(), 0);

    ziq::CObject* blocker = add(holder, "blocker");
    ASSERT_EQ(request("w3", "blocker"), 0);
    EXPECT_TRUE(take().empty());
    auto* timer = dynamic_cast<ziq::CTimer*>(opener->getUpdateTimer());
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->getParent(), opener);
    EXPECT_NEAR(timer->getInterval(), 1.0 / 15.0, 1e-12);
    runLoopFor(1.0);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(opener->getQueueCount(), 1);

    blocker->release();
    nextTick();
    EXPECT_EQ(joined(take()), created("w3"));
    // Given up in the same pass, released later through the bridge.
    EXPECT_EQ(opener->getUpdateTimer(), nullptr);
    drainLoop();
    EXPECT_EQ(opener->getChildCount(), 0);
    runLoopFor(1.0);
    EXPECT_TRUE(take().empty());
}

TEST_F(WindowOpener, ALaterRequestReplacesItsTwinInPlaceAndRestartsItsWait)
{
    ziq::CObject* blocker = add(holder, "blocker");
    double const start = mainLoop().now();
    ASSERT_EQ(request("a1", "blocker", {{"title", "first"}}), 0);
    ASSERT_EQ(request("b1", "blocker", {}, CGroupView::ErrorTag), 0);
    ASSERT_TRUE(mainLoop().setTime(start + 4.0));
    ASSERT_EQ(request("a2", "blocker", {{"title", "second"}}), 0);
    ASSERT_EQ(opener->getQueueCount(), 2);
    auto const& item = opener->getQueueItem(0);
    EXPECT_EQ(narrow(item.windowName), "a2");
    EXPECT_EQ(item.windowParams.getItemCount(), 1);
    EXPECT_EQ(narrow(item.windowParams.findNode("title")->value.getString()), "second");
    EXPECT_EQ(item.requestTime, start + 4.0);

    // b1 is past its 5 seconds, a2 is not.
    ASSERT_TRUE(mainLoop().setTime(start + 5.5));
    ASSERT_EQ(opener->onUpdateTimer(), 0);
    ASSERT_EQ(opener->getQueueCount(), 1);
    ASSERT_EQ(request("b2", "blocker", {}, CGroupView::ErrorTag), 0);
    blocker->release();
    nextTick();
    // In the order first made; each opened once.
    EXPECT_EQ(joined(take()), created("a2") + " " + created("b2", CGroupView::ErrorTag));
    EXPECT_EQ(main->findObject(".a2")->getStringAttribute("title"), "second");
}

TEST_F(WindowOpener, AWaitOfExactlyTheTimeoutIsKeptAndALongerOneDroppedSilently)
{
    add(holder, "blocker");
    double const start = mainLoop().now();
    ASSERT_EQ(request("w", "blocker"), 0);
    ASSERT_TRUE(mainLoop().setTime(start + 5.0));
    ASSERT_EQ(opener->onUpdateTimer(), 0);
    EXPECT_EQ(opener->getQueueCount(), 1);
    ASSERT_TRUE(mainLoop().setTime(start + 5.0 + 1e-6));
    console.lines.clear();
    ASSERT_EQ(opener->onUpdateTimer(), 0);
    EXPECT_EQ(opener->getQueueCount(), 0);
    EXPECT_EQ(opener->getUpdateTimer(), nullptr);
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(WindowOpener, WithoutRateOrTimeoutTheTimerTicksThirtyTimesAndAWaitingRequestNeverOpens)
{
    opener->release();
    opener = static_cast<ziq::CWindowOpener*>(build(group, "window-opener", ziq::CWindowOpener::Tag));
    ASSERT_EQ(opener->setAttribute("timer-tag", "core:timer", true), 0);
    ziq::CObject* blocker = add(holder, "blocker");
    ASSERT_EQ(request("w", "blocker"), 0);
    auto* timer = dynamic_cast<ziq::CTimer*>(opener->getUpdateTimer());
    ASSERT_NE(timer, nullptr);
    EXPECT_NEAR(timer->getInterval(), 1.0 / 30.0, 1e-12);
    nextTick();
    EXPECT_EQ(opener->getQueueCount(), 0);
    blocker->release();
    runLoopFor(1.0);
    EXPECT_TRUE(take().empty());
}

TEST_F(WindowOpener, WhatTheOwnerAndItsWindowHear)
{
    struct Case {
        char const* title;
        OpenerAttrs attrs;
        char const* ownerWindow; // the owner root's "window"; null: its renderer
        std::string expected;
    } const cases[] = {
        {"a plain window", {}, nullptr, created("w")},
        {"a local popup", {{"is-local-popup", "true"}}, nullptr, created("w", CGroupView::Tag, 1)},
        {"a popup window",
         {{"is-popup-window", "true"}, {"window", "x"}},
         nullptr,
         "w:created main:popup-changed opener=main popup=main.w main:popup-created is-local-popup=1 "
         "window=x window-tag=test:group-view"},
        {"a popup window whose owner names no renderer",
         {{"is-popup-window", "true"}},
         "none",
         created("w", CGroupView::Tag, 1)},
    };
    ziq::CString const renderer = main->getStringAttribute("window");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_EQ(main->setAttribute("window", c.ownerWindow ? ziq::CString(c.ownerWindow) : renderer, true), 0);
        ASSERT_EQ(request("w", "", c.attrs), 0);
        EXPECT_EQ(joined(take()), c.expected);
        main->findObject(".w")->release();
    }
    ASSERT_EQ(main->setAttribute("window", renderer, true), 0);

    // An owner that is gone or is no view: the request is done, silently.
    for (char const* owner : {"gone", "ui"}) {
        ASSERT_EQ(request("w", "", {}, CGroupView::Tag, false, owner), 0);
        EXPECT_TRUE(take().empty()) << owner;
        EXPECT_EQ(opener->getQueueCount(), 0);
    }
}

TEST_F(WindowOpener, AShownFailureOpensOneErrorWindowAndNothingTwice)
{
    // The owner's error window is a request made inside the pass: queued
    // for that pass, never run in a nested one.
    ASSERT_EQ(request("bad", "", {{"fail-create", "true"}}, CGroupView::Tag, true), 0);
    EXPECT_EQ(joined(take()), "bad:created " + created("popup-1", CGroupView::ErrorTag));

    ASSERT_EQ(main->setAttribute("fail-popup-created", CGroupView::Tag, true), 0);
    ASSERT_EQ(request("w", "", {}, CGroupView::Tag, true), 0);
    EXPECT_EQ(joined(take()), created("w") + " " + created("popup-2", CGroupView::ErrorTag));
    EXPECT_EQ(opener->getQueueCount(), 0);
    runLoopFor(1.0);
    EXPECT_TRUE(take().empty());
}

TEST_F(WindowOpener, AFailureNotShownIsReturnedOnceAndTheLaterRequestsWait)
{
    ziq::CObject* blocker = add(holder, "blocker");
    ASSERT_EQ(request("bad", "blocker", {{"fail-create", "true"}}), 0);
    ASSERT_EQ(request("good", "blocker", {}, CGroupView::ErrorTag), 0);
    blocker->release();
    console.lines.clear();
    // The tick's failure is logged by the timer; the request after it waits
    // for the next tick.
    nextTick();
    EXPECT_EQ(joined(take()), "bad:created");
    EXPECT_EQ(countLog("creation failed."), 1);
    EXPECT_EQ(opener->getQueueCount(), 1);
    nextTick();
    EXPECT_EQ(joined(take()), created("good", CGroupView::ErrorTag));

    // A failing report after the creation: returned, and the window is not
    // made again.
    ASSERT_EQ(main->setAttribute("fail-popup-created", CGroupView::Tag, true), 0);
    long const err = request("w", "");
    EXPECT_EQ(firstLineOf(err), "popup-created failed.");
    EXPECT_EQ(joined(take()), created("w"));
    runLoopFor(1.0);
    EXPECT_TRUE(take().empty());
}

} // namespace
} // namespace ziqtest
