// The shared display connection against an Xvfb of the test's own.
#include <gtest/gtest.h>

#if ZIQ_HAVE_X11

#include "Platform/X11/CPlatX11Display.h"

#include <algorithm>
#include <memory>

#include "Platform/CPlatMainLoop.h"
#include "Platform/X11/X11ServerTestSupport.h"

using ziq::CPlatMainLoop;
using ziq::CPlatX11Display;

namespace {

// Counts X errors that reach the test's own handler; the display is expected to keep its own
// errors, so only errors from another connection should land here.
int x11DisplayTestOtherErrors = 0;
int countX11DisplayTestError(Display*, XErrorEvent*)
{
    ++x11DisplayTestOtherErrors;
    return 0;
}

// True when the main loop's watch list holds fd; the list is copied on each call.
bool x11DisplayTestIsWatched(int fd)
{
    std::vector<int> const fds = CPlatMainLoop::instance().getWatchedFds();
    return std::find(fds.begin(), fds.end(), fd) != fds.end();
}

} // namespace

TEST(CPlatX11Display, OneCountedConnectionWatchedByTheMainLoop)
{
    ziqtest::X11Server server;
    if (!server.startXvfb(24))
        GTEST_SKIP() << "Xvfb did not start";
    // Acquire opens and counts nothing off the main thread, so the main thread is named first.
    CPlatMainLoop::instance().setMainThread();
    // Installed before the first acquire, so this is the handler the display hands back after its
    // last user releases it, as checked at the end.
    auto* previous = XSetErrorHandler(&countX11DisplayTestError);
    CPlatX11Display* first = CPlatX11Display::acquire(server.name.c_str());
    ASSERT_NE(first, nullptr);
    // A second acquire, even with no name, returns the connection already open and counts a second
    // user.
    EXPECT_EQ(CPlatX11Display::acquire(), first); // the open one, whatever the name
    EXPECT_EQ(first->getUserCount(), 2);
    int const fd = ConnectionNumber(first->getDisplay());
    EXPECT_TRUE(x11DisplayTestIsWatched(fd));

    // Off the main thread nothing is opened or counted.
    CPlatX11Display* fromOther = first;
    // fromOther starts as first, so a null here shows that acquire returned something and that it
    // refused the other thread.
    std::thread([&] { fromOther = CPlatX11Display::acquire(); }).join();
    EXPECT_EQ(fromOther, nullptr);
    EXPECT_EQ(first->getUserCount(), 2);

    // First of two releases: one user is left, so the connection stays open.
    CPlatX11Display::release();
    EXPECT_EQ(CPlatX11Display::get(), first);
    CPlatX11Display::release();
    // The last release closes the connection and takes its fd off the main loop's watch list.
    EXPECT_EQ(CPlatX11Display::get(), nullptr);
    EXPECT_FALSE(x11DisplayTestIsWatched(fd));
    // The handler in place before the first open is back.
    EXPECT_EQ(XSetErrorHandler(previous), &countX11DisplayTestError);
}

TEST(CPlatX11Display, ErrorsAreRecordedOthersGoToThePreviousHandler)
{
    ziqtest::X11Server server;
    if (!server.startXvfb(24))
        GTEST_SKIP() << "Xvfb did not start";
    CPlatMainLoop::instance().setMainThread();
    // A second connection, opened before the display, whose errors the display must pass on rather
    // than record.
    std::unique_ptr<Display, ziqtest::DisplayCloser> other(XOpenDisplay(server.name.c_str()));
    ASSERT_TRUE(other);
    auto* previous = XSetErrorHandler(&countX11DisplayTestError);
    x11DisplayTestOtherErrors = 0;
    CPlatX11Display* display = CPlatX11Display::acquire(server.name.c_str());
    ASSERT_NE(display, nullptr);

    // The server reports the failure later; the sync waits for a reply, so the BadWindow error has
    // arrived before it is counted.
    XMapWindow(display->getDisplay(), Window(0x7ffffff0)); // no such window
    display->sync();
    ASSERT_EQ(display->getErrorCount(), 1);
    EXPECT_EQ(display->getErrors()[0].errorCode, BadWindow);
    EXPECT_EQ(display->getErrors()[0].resourceId, 0x7ffffff0u);
    EXPECT_EQ(x11DisplayTestOtherErrors, 0);

    // The same bad request on the other connection reaches the previous handler and leaves the
    // display's record at one.
    XMapWindow(other.get(), Window(0x7ffffff0));
    XSync(other.get(), False);
    EXPECT_EQ(x11DisplayTestOtherErrors, 1);
    EXPECT_EQ(display->getErrorCount(), 1);
    display->clearErrors();
    EXPECT_EQ(display->getErrorCount(), 0);

    CPlatX11Display::release();
    XSetErrorHandler(previous);
}

TEST(CPlatX11Display, EventsReachFiltersFirstThenTheirWindow)
{
    ziqtest::X11Server server;
    if (!server.startXvfb(24))
        GTEST_SKIP() << "Xvfb did not start";
    CPlatMainLoop::instance().setMainThread();
    CPlatX11Display* display = CPlatX11Display::acquire(server.name.c_str());
    ASSERT_NE(display, nullptr);
    Display* d = display->getDisplay();
    Window const window = XCreateSimpleWindow(d, display->getRoot(), 0, 0, 10, 10, 0, 0, 0);
    std::vector<long> seen, filtered;
    display->addWindow(window, [&](XEvent& e) { seen.push_back(e.xclient.data.l[0]); });
    // Filters see events before window handlers; returning true consumes the event, so value 2
    // never reaches the window.
    auto token = display->addEventFilter([&](XEvent& e) {
        if (e.type != ClientMessage || e.xclient.data.l[0] != 2)
            return false;
        filtered.push_back(e.xclient.data.l[0]);
        return true;
    });
    EXPECT_NE(token, 0u);
    // A null filter is not registered and yields token 0, so a real token is never 0.
    EXPECT_EQ(display->addEventFilter(nullptr), 0u);
    auto send = [&](long value) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.format = 32;
        e.xclient.message_type = XInternAtom(d, "ZIQ_TEST", False);
        e.xclient.data.l[0] = value;
        // With no event mask the event goes to the client that created the window, which is this
        // connection.
        XSendEvent(d, window, False, NoEventMask, &e);
    };
    send(1);
    send(2);
    XSync(d, False);
    // The events wait in Xlib's queue after the sync: the loop's pump takes
    // them from there too.
    CPlatMainLoop::instance().pump();
    display->processEvents();
    EXPECT_EQ(seen, std::vector<long>{1});
    EXPECT_EQ(filtered, std::vector<long>{2});

    EXPECT_TRUE(display->removeEventFilter(token));
    EXPECT_FALSE(display->removeEventFilter(token));
    send(2);
    // The window is removed before either event is dispatched, so 2 (no filter now) and 3 both
    // find no handler.
    display->removeWindow(window);
    send(3); // nobody's: dropped
    XFlush(d);
    // Each call handles one event and returns true even when the event is dropped; the third call
    // finds none and returns false.
    EXPECT_TRUE(display->dispatchNext(true, 5000));
    EXPECT_TRUE(display->dispatchNext(true, 5000));
    EXPECT_FALSE(display->dispatchNext(false));
    EXPECT_EQ(seen, (std::vector<long>{1}));
    display->addWindow(window, [&](XEvent& e) { seen.push_back(e.xclient.data.l[0]); });
    send(4);
    XFlush(d);
    EXPECT_TRUE(display->dispatchNext(true, 5000));
    EXPECT_EQ(seen, (std::vector<long>{1, 4}));

    // Read while a call waited for a reply, events leave the fd unreadable:
    // whoever made the call has them dispatched at the loop's next pump.
    send(5);
    // While it waits for its reply, the sync reads event 5 into Xlib's queue, where a watch on the
    // fd cannot see it.
    display->sync();
    send(6);
    XSync(d, False);
    // Only posts the dispatch to the main loop; nothing is handled until the loop's next pump.
    display->dispatchQueuedLater();
    EXPECT_EQ(seen, (std::vector<long>{1, 4}));
    CPlatMainLoop::instance().pump();
    EXPECT_EQ(seen, (std::vector<long>{1, 4, 5, 6}));
    display->dispatchQueuedLater(); // nothing queued: nothing posted
    // Zero from pump confirms that no dispatch was posted.
    EXPECT_EQ(CPlatMainLoop::instance().pump(), 0);
    EXPECT_EQ(display->getErrorCount(), 0);
    XDestroyWindow(d, window);
    CPlatX11Display::release();
}

#else

TEST(CPlatX11Display, BuiltWithoutX11)
{
    GTEST_SKIP() << "built without X11";
}

#endif
