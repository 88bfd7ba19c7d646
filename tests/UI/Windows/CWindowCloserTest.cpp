// The closing handshake: who is asked, when the close is performed, and
// what a deny, a late answer, a failure or a missing object leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/WindowGroupTestSupport.h"

namespace ziqtest {
namespace {

class WindowCloser : public WindowGroupFixture {
protected:
    // Runs the closer's answer event as a view answering later would.
    long answer(bool isConfirm, int queueId, ziq::CObject* view)
    {
        ziq::CAttributeMap params;
        params["queue-id"] = queueId;
        params["window"] = view->getFullName();
        return closer->runEvent(isConfirm ? "confirm-close-window" : "deny-close-window", params);
    }
};

TEST_F(WindowCloser, ScriptedAnswersDecideWhetherTheCloseIsPerformed)
{
    struct Later {
        bool isConfirm;
        int view; // index into the windows
    };
    struct Case {
        char const* title;
        std::vector<std::vector<std::string>> answers; // per window, one entry per "pre-close-window"
        std::vector<Later> later;
        char const* expected;
        int queuesLeft;
    } const cases[] = {
        {"one window confirming at once", {{}}, {}, "a:pre#1 a:perform a:end", 0},
        {"the close during the last window's event",
         {{}, {}, {}},
         {},
         "a:pre#1 a:end b:pre#1 b:end c:pre#1 a:perform c:end",
         0},
        {"a deny after confirms; a later confirmation finds no queue",
         {{}, {"deny"}, {}},
         {{true, 2}},
         "a:pre#1 a:end b:pre#1 b:end",
         0},
        {"a deny after the same window's confirmation", {{"confirm+deny"}, {}}, {}, "a:pre#1 a:end", 0},
        {"a confirmation after the deny that cancelled", {{"deny+confirm"}, {}}, {}, "a:pre#1 a:end", 0},
        {"waiting, then completed by the last late answer",
         {{"silent"}, {"silent"}},
         {{true, 1}, {true, 0}},
         "a:pre#1 a:end b:pre#1 b:end a:perform",
         0},
        {"a late answer twice, the latest counting",
         {{"silent"}, {"silent"}},
         {{true, 0}, {true, 0}},
         "a:pre#1 a:end b:pre#1 b:end",
         1},
        {"an out-of-order deny never lets the close happen",
         {{"silent"}, {"silent"}},
         {{false, 1}, {true, 0}, {true, 1}},
         "a:pre#1 a:end b:pre#1 b:end",
         0},
        {"an empty queue completes at once", {}, {}, "a:perform", 0},
        {"a failing pre-close-window cancels the queue", {{"fail"}, {}}, {}, "a:pre#1 a:end", 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.title);
        // A new closer for each case: queue ids start at 1.
        if (closer)
            closer->release();
        closer = static_cast<ziq::CWindowCloser*>(build(group, "window-closer", ziq::CWindowCloser::Tag));
        std::vector<CGroupView*> views;
        char const* const names[] = {"a", "b", "c"};
        CGroupView* performer = groupWindow("a");
        ziq::CObject* performerRenderer = window;
        for (size_t i = 0; i < 3; ++i) {
            CGroupView* v = i == 0 ? performer : groupWindow(names[i]);
            if (i < c.answers.size())
                v->closeAnswers = c.answers[i];
            views.push_back(v);
        }
        console.lines.clear();
        int const id = closer->startNewQueue(performerRenderer->getFullName());
        ASSERT_EQ(id, 1);
        for (size_t i = 0; i < c.answers.size(); ++i)
            closer->addWindow(id, views[i]->getFullName());
        long const err = closer->runQueue(id);
        EXPECT_EQ(err, 0) << firstLineOf(err);
        for (Later const& l : c.later) {
            long const e = answer(l.isConfirm, id, views[size_t(l.view)]);
            EXPECT_EQ(e, 0) << firstLineOf(e);
        }
        EXPECT_EQ(joined(take()), c.expected);
        EXPECT_EQ(closer->getQueueCount(), c.queuesLeft);
        // Only the failing window's reason reaches the log.
        bool const isFailCase = !c.answers.empty() && c.answers[0] == std::vector<std::string>{"fail"};
        EXPECT_EQ(countLog("pre-close-window failed."), isFailCase ? 1 : 0);
        for (CGroupView* v : views)
            v->release();
    }
}

TEST_F(WindowCloser, QueuesAreIndependentAndTheirIdsAreNeverReused)
{
    CGroupView* a = groupWindow("a", {});
    ziq::CObject* renderer = window;
    a->closeAnswers = {"silent", "silent"};

    int const first = closer->startNewQueue(renderer->getFullName());
    closer->addWindow(first, a->getFullName());
    int const second = closer->startNewQueue(renderer->getFullName());
    closer->addWindow(second, a->getFullName());
    EXPECT_EQ(closer->runQueue(first), 0);
    EXPECT_EQ(closer->runQueue(second), 0);
    EXPECT_EQ(joined(take()), "a:pre#1 a:end a:pre#2 a:end");

    // Each queue is completed or cancelled by its own id only.
    EXPECT_EQ(answer(true, second, a), 0);
    EXPECT_EQ(joined(take()), "a:perform");
    EXPECT_EQ(closer->getQueueCount(), 1);
    EXPECT_EQ(answer(false, first, a), 0);
    EXPECT_EQ(closer->getQueueCount(), 0);
    EXPECT_EQ(answer(true, first, a), 0);
    EXPECT_TRUE(take().empty());

    EXPECT_EQ(closer->startNewQueue(renderer->getFullName()), 3);
    EXPECT_EQ(closer->startNewQueue(renderer->getFullName()), 4);
}

TEST_F(WindowCloser, MissingObjectsAndFailingPerformersGiveErrorsAndKeepWhatWaits)
{
    CGroupView* a = groupWindow("a");
    ziq::CObject* renderer = window;
    CGroupView* b = groupWindow("b");

    // A listed view that is gone: the windows before it were asked, the
    // queue stays, and the lookup error comes back.
    int id = closer->startNewQueue(renderer->getFullName());
    a->closeAnswers = {"silent"};
    closer->addWindow(id, a->getFullName());
    closer->addWindow(id, "gone");
    closer->addWindow(id, b->getFullName());
    long err = closer->runQueue(id);
    EXPECT_EQ(firstLineOf(err), "Unable to find object 'gone' ('gone')");
    EXPECT_EQ(joined(take()), "a:pre#1 a:end");
    ASSERT_NE(closer->findQueue(id), nullptr);
    closer->release();
    closer = static_cast<ziq::CWindowCloser*>(build(group, "window-closer", ziq::CWindowCloser::Tag));

    // The performing object is missing when the answers are complete: the
    // answer gets the lookup error, the queue stays with its answers, and
    // the next answer tries again.
    id = closer->startNewQueue("nobody");
    a->closeAnswers = {"silent"};
    closer->addWindow(id, a->getFullName());
    EXPECT_EQ(closer->runQueue(id), 0);
    take();
    err = answer(true, id, a);
    EXPECT_EQ(firstLineOf(err), "Unable to find object 'nobody' ('nobody')");
    EXPECT_EQ(closer->getQueueCount(), 1);
    err = answer(true, id, a);
    EXPECT_NE(err, 0);
    takeLines(err);

    // A failing "perform-close-window": the queue is gone already and the
    // error goes to whoever answered.
    ASSERT_EQ(renderer->setAttribute("fail-perform", "true", true), 0);
    id = closer->startNewQueue(renderer->getFullName());
    a->closeAnswers = {"silent"};
    closer->addWindow(id, a->getFullName());
    EXPECT_EQ(closer->runQueue(id), 0);
    int const before = closer->getQueueCount();
    err = answer(true, id, a);
    EXPECT_EQ(firstLineOf(err), "perform-close-window failed.");
    EXPECT_EQ(closer->getQueueCount(), before - 1);
    take();

    // Released with queues still open: nothing is sent to anyone.
    ASSERT_GT(closer->getQueueCount(), 0);
    closer->release();
    closer = nullptr;
    EXPECT_TRUE(take().empty());
}

} // namespace
} // namespace ziqtest
