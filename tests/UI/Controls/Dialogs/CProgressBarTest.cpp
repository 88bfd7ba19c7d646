// The progress window from the test document's template, opened over a
// registered window of an editor's group: the percentage texts of its
// bars, reports that handle scripted events and wait while paused, cancel,
// the editor's windows all closing, and the window released during a
// report while the operation holds its handle on the released flag.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Core/Streams/CResourceReader.h"
#include "UI/Controls/Dialogs/CProgressBar.h"
#include "UI/WindowGroupTestSupport.h"

namespace ziqtest {
// Resource rows registered once for the whole suite in SetUpTestSuite, before any fixture loads
// its XML.
extern const ziq::CResourceReader::CResourceRow UIDocumentTable[];
}

namespace ziqtest {
namespace {

constexpr char const* ProgressBarTestTag = "test:progress-bar";

// The progress class is registered, the window templates are loaded unless withTemplates is
// cleared, and the bar is opened from the "reader" recorder inside the registered window "main".
class ProgressBar : public WindowGroupFixture {
protected:
    static void SetUpTestSuite() { ziq::CResourceReader::registerResources(UIDocumentTable); }

    void SetUp() override
    {
        WindowGroupFixture::SetUp();
        ensureClass(ProgressBarTestTag, &ziq::CProgressBar::create, &ziq::CProgressBar::registerHandlers);
        if (withTemplates) {
            ASSERT_EQ(holder->loadXMLData("WindowViews.xml", true), 0);
        }
        main = registeredWindow("main");
        opener = recorder(main, "reader");
    }

    // On failure the error's first line goes into the test message. The returned bar is null when
    // creation failed.
    ziq::CProgressBar* open(bool showPause = true, bool showOverall = false)
    {
        ziq::CProgressBar* bar = nullptr;
        long const err =
            ziq::CProgressBar::createProgressBar(opener, bar, ziq::CString("Reading"), showPause, showOverall);
        EXPECT_EQ(err, 0) << firstLineOf(err);
        return bar;
    }
    static std::string width(ziq::CProgressBar* bar, char const* fill)
    {
        ziq::CObject* o = bar->findObject(ziq::CString(fill));
        return o ? narrow(o->getStringAttribute("width")) : "<none>";
    }
    // Scripts `count` events that log "e<n>", then `last`.
    void script(int count, std::function<void()> last = {})
    {
        // Each scripted event appends its own "e<n>" to seen when the pump runs it, so seen.size()
        // counts the events handled.
        auto& pump = ziq::CPlatHeadlessEventPump::instance();
        for (int i = 1; i <= count; ++i)
            pump.script([this, i] { seen.push_back("e" + std::to_string(i)); });
        if (last)
            pump.script(std::move(last));
    }
    // Setting close-pending on main's renderer is how the "close" case makes every window of the
    // group count as closed.
    void closeMain() { dynamic_cast<ziq::CWindowRenderer*>(main->findObject(".renderer"))->isClosePending = true; }

    // This flag is read in SetUp, so a subclass has to clear it in its constructor.
    bool withTemplates = true;
    CGroupView* main = nullptr;
    CRecorderView* opener = nullptr;
    std::vector<std::string> seen;
};

TEST_F(ProgressBar, OpensFromTheTemplateWithItsCreationAttributes)
{
    // The window's actual position is copied into the bar's window-x and window-y at creation.
    ASSERT_EQ(window->setAttribute("actual-x", 120.0, false), 0);
    ASSERT_EQ(window->setAttribute("actual-y", 80.0, false), 0);
    ziq::CProgressBar* bar = open(true, false);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getParent(), static_cast<ziq::CObject*>(opener));
    EXPECT_EQ(narrow(bar->getFullName()), "main.reader.progress-bar");
    EXPECT_EQ(narrow(bar->getStringAttribute("title")), "Reading");
    EXPECT_EQ(narrow(bar->getStringAttribute("opener")), "main.reader");
    EXPECT_EQ(bar->getDoubleAttribute("window-x"), 120.0);
    EXPECT_EQ(bar->getDoubleAttribute("window-y"), 80.0);
    EXPECT_TRUE(bar->getBoolAttribute("do-show-pause-button"));
    EXPECT_FALSE(bar->getBoolAttribute("do-show-overall-progress"));
    EXPECT_FALSE(bar->isCancelled);
    EXPECT_FALSE(bar->isPaused);
    // A caption is outside text: kept as given.
    ASSERT_EQ(bar->setCaption(ziq::CString("{/^ title} 50%")), 0);
    EXPECT_EQ(narrow(bar->getStringAttribute("current-caption")), "{/^ title} 50%");
}

TEST_F(ProgressBar, WritesThePercentageOfEachReportWithoutClamping)
{
    ziq::CProgressBar* bar = open();
    ASSERT_NE(bar, nullptr);
    struct Case {
        double progress;
        char const* text;
    };
    // Four decimal places, with no clamping to 0 to 100. 0.123456449 gives 12.3456449, which
    // rounds to 12.3456, and 0.1234565 gives 12.34565, which rounds to 12.3457. Half a
    // ten-thousandth on either side of zero rounds away from it.
    Case const cases[] = {
        {0.375, "37.5000%"},       {1.0, "100.0000%"},      {0.0, "0.0000%"},         {0.00004, "0.0040%"},
        {-0.05, "-5.0000%"},       {0.0000005, "0.0001%"},  {-0.0000005, "-0.0001%"}, {1.5, "150.0000%"},
        {0.123456449, "12.3456%"}, {0.1234565, "12.3457%"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(narrow(ziq::CProgressBar::progressText(c.progress)), c.text);
        ASSERT_EQ(bar->setCurrentProgress(c.progress), 0);
        EXPECT_EQ(width(bar, ".current.fill"), c.text);
        ASSERT_EQ(bar->setOverallProgress(c.progress), 0);
        EXPECT_EQ(width(bar, ".overall.fill"), c.text);
    }
    EXPECT_FALSE(bar->isCancelled);
}

TEST_F(ProgressBar, AReportHandlesQueuedEventsButTheOverallOneDoesNot)
{
    ziq::CProgressBar* bar = open();
    ASSERT_NE(bar, nullptr);
    script(12);
    // An overall report runs none of the queued events.
    ASSERT_EQ(bar->setOverallProgress(0.5), 0);
    EXPECT_TRUE(seen.empty());
    // At most ten events a pass.
    ASSERT_EQ(bar->setCurrentProgress(0.5), 0);
    EXPECT_EQ(seen.size(), 10u);
    ASSERT_EQ(bar->setCurrentProgress(0.6), 0);
    EXPECT_EQ(seen.size(), 12u);
    EXPECT_FALSE(bar->isCancelled);
}

TEST_F(ProgressBar, APausedReportWaitsUntilResumedCancelledOrEveryWindowIsClosed)
{
    struct Case {
        char const* name;
        char const* last; // the event that ends the wait
        bool isCancelled;
    };
    Case const cases[] = {
        {"resumed", "pause", false},
        {"cancelled while paused", "cancel", true},
        {"every window closed", "close", true},
        {"nothing more to come", "", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ziq::CProgressBar* bar = open();
        ASSERT_NE(bar, nullptr);
        seen.clear();
        // PauseEvent toggles pausing: the "resumed" case sends it a second time to end the wait.
        ASSERT_EQ(bar->runEvent(ziq::CProgressBar::PauseEvent), 0);
        ASSERT_TRUE(bar->isPaused);
        std::string const last = c.last;
        // Fifteen events first: the wait goes on over two passes.
        script(
            15, last.empty() ? std::function<void()>() : [&, bar, last] {
                seen.push_back(last);
                if (last == "pause")
                    EXPECT_EQ(bar->runEvent(ziq::CProgressBar::PauseEvent), 0);
                else if (last == "cancel")
                    EXPECT_EQ(bar->runEvent(ziq::CProgressBar::CancelEvent), 0);
                else
                    closeMain();
            });
        ASSERT_EQ(bar->setCurrentProgress(0.25), 0);
        EXPECT_EQ(seen.size(), last.empty() ? 15u : 16u);
        EXPECT_EQ(bar->isCancelled, c.isCancelled);
        EXPECT_FALSE(bar->isPaused);
        EXPECT_EQ(width(bar, ".current.fill"), "25.0000%");
        // The close flag and the pump are reset, and the bar is released, so each case starts from
        // a fresh window.
        dynamic_cast<ziq::CWindowRenderer*>(main->findObject(".renderer"))->isClosePending = false;
        ziq::CPlatHeadlessEventPump::instance().reset();
        bar->release();
    }
}

// The operation's side: it keeps a handle on the released flag and tests
// it, and the window's cancel, before each report.
struct ProgressBarTestOperation {
    // A shared count on the bar's released flag. It stays readable after the bar itself is gone.
    ziq::CRefCountVariable<bool> released;
    ziq::CProgressBar* bar;
    int reports = 0;

    bool step(double progress)
    {
        // released is tested first. Once it is set, the bar pointer must not be read, and || then
        // skips the bar->isCancelled check.
        if (released.get() || bar->isCancelled)
            return false;
        EXPECT_EQ(bar->setCurrentProgress(progress), 0);
        ++reports;
        return true;
    }
};

TEST_F(ProgressBar, AWindowReleasedDuringAReportIsNotTouchedAgain)
{
    ziq::CProgressBar* bar = open();
    ASSERT_NE(bar, nullptr);
    ProgressBarTestOperation operation{bar->getReleasedFlag(), bar};
    // Two holders: the bar and the operation.
    EXPECT_EQ(operation.released.getRefCount(), 2);
    ASSERT_TRUE(operation.step(0.1));

    // While paused, the report waits and handles the scripted events, so the release below happens
    // inside the second report.
    ASSERT_EQ(bar->runEvent(ziq::CProgressBar::PauseEvent), 0);
    bool readFromAnotherThread = false;
    script(3, [&] {
        // The flag's lock is free while the events run.
        std::thread other([&] {
            bool value = true;
            // tryGet succeeding from another thread shows the flag's lock is not held while events
            // run. The value read there is still false.
            readFromAnotherThread = operation.released.tryGet(value) && !value;
        });
        other.join();
        // The user closes the window: its object goes during the pass.
        bar->release();
    });
    // Run under the sanitizer build: nothing of the window is read after
    // the pass that released it.
    EXPECT_TRUE(operation.step(0.2));
    EXPECT_TRUE(readFromAnotherThread);
    EXPECT_TRUE(operation.released.get());
    // Only the operation holds the flag now, and the next step refuses to touch the bar.
    EXPECT_EQ(operation.released.getRefCount(), 1);
    EXPECT_FALSE(operation.step(0.3));
    EXPECT_EQ(operation.reports, 2);
    EXPECT_EQ(opener->getChildCount(), 0);
}

TEST_F(ProgressBar, CloseAsksTheWindowsRenderer)
{
    ziq::CProgressBar* bar = open();
    ASSERT_NE(bar, nullptr);
    // Clears what was recorded so far, so only close()'s message is compared.
    take();
    ASSERT_EQ(bar->close(), 0);
    EXPECT_EQ(joined(take()), narrow(bar->getFullName()) + ".window-renderer:close-window");
}

class ProgressBarWithoutTemplate : public ProgressBar {
protected:
    ProgressBarWithoutTemplate() { withTemplates = false; }
};

TEST_F(ProgressBarWithoutTemplate, NoWindowWithoutTheTemplateOrTheOpenersWindow)
{
    ziq::CProgressBar* bar = nullptr;
    long err = ziq::CProgressBar::createProgressBar(opener, bar, ziq::CString("Reading"), false, true);
    ASSERT_NE(err, 0);
    // Without the templates no window is made, and the opener gets no child.
    EXPECT_EQ(firstLineOf(err), "Run-time template 'ui:progress-bar' does not exist.");
    EXPECT_EQ(bar, nullptr);
    EXPECT_EQ(opener->getChildCount(), 0);

    // An opener whose window root names no window.
    ASSERT_EQ(main->setAttributeLiteral("window", "", false), 0);
    err = ziq::CProgressBar::createProgressBar(opener, bar, ziq::CString("Reading"), false, true);
    EXPECT_NE(err, 0);
    ziq::isError(err);
    EXPECT_EQ(bar, nullptr);
}

} // namespace
} // namespace ziqtest
