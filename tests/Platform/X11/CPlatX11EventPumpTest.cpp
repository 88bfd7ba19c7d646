// The event pump on an X display of the test's own.
#include <gtest/gtest.h>

#if ZIQ_HAVE_X11

#include "Platform/X11/CPlatX11EventPump.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/CPlatMainLoop.h"
#include "Platform/X11/CPlatX11Display.h"
#include "Platform/X11/X11ServerTestSupport.h"

using ziq::CPlatMainLoop;
using ziq::CPlatX11Display;

TEST(CPlatX11EventPump, OneEventOfTheConnectionOrOfTheLoopAtATime)
{
    ziqtest::X11Server server;
    if (!server.startXvfb(24))
        GTEST_SKIP() << "Xvfb did not start";
    CPlatMainLoop& loop = CPlatMainLoop::instance();
    loop.setMainThread();
    // What earlier tests left posted is not this test's to count.
    for (int i = 0; i < 1000 && loop.pump() > 0; ++i) {
    }
    // A second connection sends the events, so they reach the display's connection through its
    // socket instead of being queued by it.
    std::unique_ptr<Display, ziqtest::DisplayCloser> host(XOpenDisplay(server.name.c_str()));
    ASSERT_TRUE(host);
    CPlatX11Display* display = CPlatX11Display::acquire(server.name.c_str());
    ASSERT_NE(display, nullptr);
    {
        ziq::CPlatX11EventPump pump(*display);
        Display* d = display->getDisplay();
        Window const window = XCreateSimpleWindow(d, display->getRoot(), 0, 0, 10, 10, 0, 0, 0);
        // The window must exist on the server before the host addresses events to it.
        XSync(d, False);
        std::vector<std::string> log;
        display->addWindow(window, [&](XEvent& e) { log.push_back("x" + std::to_string(e.xclient.data.l[0])); });
        auto send = [&](long value) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = window;
            e.xclient.format = 32;
            e.xclient.data.l[0] = value;
            XSendEvent(host.get(), window, False, NoEventMask, &e);
            XSync(host.get(), False);
        };
        // The host's sync says the server has taken its requests, not that
        // our connection has read the events yet: they are awaited.
        auto awaitOurs = [&](int count) {
            auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // QueuedAfterReading reads the socket; poll waits up to 50 ms per round for more to
            // arrive, for ten seconds at most.
            while (XEventsQueued(d, QueuedAfterReading) < count && std::chrono::steady_clock::now() < until) {
                pollfd p{ConnectionNumber(d), POLLIN, 0};
                poll(&p, 1, 50);
            }
            // QueuedAlready only counts the queue without reading, so this checks that exactly
            // count events arrived.
            EXPECT_EQ(XEventsQueued(d, QueuedAlready), count);
        };
        // Nothing pending yet: a non-blocking call returns false at once.
        EXPECT_FALSE(pump.dispatchNext(false));
        send(1);
        send(2);
        awaitOurs(2);
        // Posted after both X events are queued; the calls below expect the two X events first,
        // one per call, then the task.
        loop.post([&] { log.push_back("posted"); });
        EXPECT_TRUE(pump.dispatchNext(false));
        EXPECT_EQ(log, std::vector<std::string>{"x1"});
        EXPECT_TRUE(pump.dispatchNext(false));
        EXPECT_TRUE(pump.dispatchNext(false));
        EXPECT_EQ(log, (std::vector<std::string>{"x1", "x2", "posted"}));
        EXPECT_FALSE(pump.dispatchNext(false));

        // A wait ends with an event from elsewhere, a post from another
        // thread, or another watched fd.
        std::thread later([&] {
            usleep(50000);
            send(3);
        });
        // Blocks until event 3 makes the socket readable, then handles it.
        EXPECT_TRUE(pump.dispatchNext(true));
        later.join();
        EXPECT_EQ(log.back(), "x3");
        std::thread poster([&] {
            usleep(50000);
            loop.post([&] { log.push_back("from a thread"); });
        });
        EXPECT_TRUE(pump.dispatchNext(true));
        poster.join();
        EXPECT_EQ(log.back(), "from a thread");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // The watch reads the one byte written, so the pipe does not stay readable after it fires.
        auto watch = loop.addFdWatch(fds[0], [&] {
            char c;
            EXPECT_EQ(read(fds[0], &c, 1), 1);
            log.push_back(std::string("fd ") + c);
        });
        EXPECT_EQ(write(fds[1], "p", 1), 1);
        EXPECT_TRUE(pump.dispatchNext(true));
        EXPECT_EQ(log.back(), "fd p");
        // The watch is removed before its fds are closed.
        loop.removeFdWatch(watch);
        close(fds[0]);
        close(fds[1]);
        display->removeWindow(window);
        XDestroyWindow(d, window);
    }
    // Released after the block, so the pump is gone and the window destroyed before the connection
    // may close.
    CPlatX11Display::release();
}

#else

TEST(CPlatX11EventPump, BuiltWithoutX11)
{
    GTEST_SKIP() << "built without X11";
}

#endif
