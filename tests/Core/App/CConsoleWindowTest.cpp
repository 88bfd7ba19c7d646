/*
 * Tests CConsoleWindow as a capped line buffer and as a log sink. echo appends lines and keeps
 * only the last MaxLines, getDisplayText joins them, and registering the window as
 * CConsole::Console makes writeToLog echo into it. The thread test checks the thread's name, echo
 * from four threads at once, and that destroying the window ends its thread first.
 */
#include "Core/App/CConsoleWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Core/ThreadTestSupport.h"
#include "Core/Threads/CThreadList.h"

using namespace ziq;
using ziq::test::Watchdog;

namespace {

std::string lineText(int i)
{
    return "line " + std::to_string(i);
}

} // namespace

TEST(CConsoleWindow, KeepsTheLastLinesAndComposesDisplayText)
{
    CConsoleWindow window(0);
    window.echo("a");
    window.echo("b");
    EXPECT_EQ(window.getLineCount(), 2);
    // Each line is followed by '\r' and one more '\r' closes the text, so "a","b" gives
    // "a\rb\r\r".
    EXPECT_EQ(window.getDisplayText(), "a\rb\r\r");

    CConsoleWindow full(0);
    for (int i = 0; i < CConsoleWindow::MaxLines + 1; ++i)
        full.echo(lineText(i).c_str());
    EXPECT_EQ(full.getLineCount(), CConsoleWindow::MaxLines);
    EXPECT_EQ(full.getLine(0), lineText(1).c_str());
    EXPECT_EQ(full.getLine(CConsoleWindow::MaxLines - 1), lineText(CConsoleWindow::MaxLines).c_str());
    EXPECT_TRUE(full.getLine(CConsoleWindow::MaxLines).isEmpty());
}

TEST(CConsoleWindow, ReceivesLogLinesWhileRegistered)
{
    auto* window = new CConsoleWindow(7);
    CConsole::Console = window;
    CConsole::writeToLog("first");
    CConsole::writeToLog("second");
    EXPECT_EQ(window->getLineCount(), 2);
    EXPECT_EQ(window->getLine(1), "second");
    // Destroying the open console leaves no dangling console behind.
    delete static_cast<CConsole*>(window);
    EXPECT_EQ(CConsole::Console, nullptr);
    CConsole::writeToLog("after");
}

TEST(CConsoleWindow, ThreadIsNamedAndEndsBeforeTheWindowGoes)
{
    Watchdog watchdog;
    pthread_t handle;
    {
        CConsoleWindow window(0);
        EXPECT_EQ(window.getName(), "console");
        ASSERT_EQ(window.runThread(false), 0);
        handle = window.getThreadHandle();
        EXPECT_EQ(CThreadList::getThreadName(handle), "console");
        window.signalUpdate();

        // Lines arrive from several logging threads while the window's own runs.
        std::vector<std::thread> loggers;
        for (int t = 0; t < 4; ++t)
            loggers.emplace_back([&window, t] {
                for (int i = 0; i < 100; ++i)
                    window.echo(lineText(t * 100 + i).c_str());
            });
        for (auto& logger : loggers)
            logger.join();
        // Concurrent echo still leaves the buffer capped at MaxLines.
        EXPECT_EQ(window.getLineCount(), CConsoleWindow::MaxLines);
        // Destroyed while its thread runs: the thread ends first.
    }
    // Once the window is gone, CThreadList no longer has a name for its thread handle.
    EXPECT_TRUE(CThreadList::getThreadName(handle).isEmpty());
}
