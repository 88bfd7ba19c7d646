// The host's window against an Xvfb of the test's own, with a second client
// playing the embedded editor's child window.
#include <gtest/gtest.h>

#if ZIQ_HAVE_X11

#include "Platform/X11/CPlatX11HostWindow.h"

#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/X11/X11ServerTestSupport.h"

using ziq::CPlatX11HostWindow;
using ziqtest::DisplayCloser;
using ziqtest::X11Server;

namespace {

// SetUp starts an Xvfb of the test's own at depth 24 and 800 x 600, makes the host's 200 x 100
// window on it, then opens a second connection as the editor. Tests drive the host side through
// host and the embedded client's side through editor, and are skipped when Xvfb cannot start.
class CPlatX11HostWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The screen's 800 x 600 is what the later resize to 900 wide is checked against.
        if (!server.startXvfb(24, 800, 600))
            GTEST_SKIP() << "no Xvfb: the host window's tests need one";
        std::string error;
        host = CPlatX11HostWindow::create(server.name, 200, 100, error);
        ASSERT_TRUE(host) << error;
        // A separate connection, so that whatever the host sends reaches another client, as with a
        // real editor in another process.
        editor.reset(XOpenDisplay(server.name.c_str()));
        ASSERT_TRUE(editor);
    }

    // The editor's child in the host's window, filled with pure red.
    Window makeChild(int x, int y, int w, int h)
    {
        Display* d = editor.get();
        XColor red{};
        // Only red is set and green and blue stay 0, so on the 24-bit TrueColor screen the
        // allocated pixel reads back as 255, 0, 0.
        red.red = 0xffff;
        XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &red);
        // The background is red and the border width is 0, so exactly w x h pixels at (x, y) show
        // red. For (20, 10, 50, 40) that is x 20 to 69 and y 10 to 49 in the host's window.
        Window child = XCreateSimpleWindow(d, host->getWindowId(), x, y, unsigned(w), unsigned(h), 0, 0, red.pixel);
        // Without these selections, the editor connection would hear none of the button, motion or
        // key events the tests wait for.
        XSelectInput(d, child, ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask);
        XMapWindow(d, child);
        // The sync puts the child on the server, mapped, before the host's processEvents looks for
        // it.
        XSync(d, False);
        return child;
    }

    // The next event of the editor's connection, waiting a while for it.
    bool nextEditorEvent(XEvent& event)
    {
        Display* d = editor.get();
        // The five-second deadline turns a missing event into a false return instead of a hang in
        // XNextEvent.
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!XPending(d)) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            // Waiting on the connection's socket for at most 50 ms per round keeps the loop from
            // spinning while XPending finds nothing.
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, 50);
        }
        XNextEvent(d, &event);
        return true;
    }

    static uint8_t const* pixel(std::vector<uint8_t> const& rgba, int width, int x, int y)
    {
        // RGBA rows are packed at 4 bytes per pixel, so (30, 15) in a 60-wide image starts at (15
        // * 60 + 30) * 4 = 3720.
        return rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    }

    X11Server server;
    std::unique_ptr<CPlatX11HostWindow> host;
    std::unique_ptr<Display, DisplayCloser> editor;
};

} // namespace

TEST_F(CPlatX11HostWindowFixture, MakesMapsResizesAndReadsBackWithTheChild)
{
    std::vector<uint8_t> rgba;
    std::string error;
    // Before map, readBack fails and leaves this exact message in error.
    EXPECT_FALSE(host->readBack(rgba, error));
    EXPECT_EQ(error, "the window is not shown");

    host->map();
    makeChild(20, 10, 50, 40);
    host->processEvents();
    ASSERT_TRUE(host->readBack(rgba, error)) << error;
    // 200 * 100 pixels at 4 bytes each is 80000 bytes.
    ASSERT_EQ(rgba.size(), size_t(200 * 100 * 4));
    struct Case {
        int x, y;
        uint8_t r, g, b;
    };
    // The first two cases are the child's corners, (20, 10) and (20 + 50 - 1, 10 + 40 - 1). The
    // next two lie one pixel outside it, and the last is the host window's far corner. Every pixel
    // has alpha 255.
    for (Case c : {Case{20, 10, 255, 0, 0}, Case{69, 49, 255, 0, 0}, Case{19, 10, 0, 0, 0}, Case{70, 49, 0, 0, 0},
                   Case{199, 99, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        uint8_t const* p = pixel(rgba, 200, c.x, c.y);
        EXPECT_EQ(p[0], c.r);
        EXPECT_EQ(p[1], c.g);
        EXPECT_EQ(p[2], c.b);
        EXPECT_EQ(p[3], 255);
    }
    // The child's place and size as the host tracks them, matching what makeChild asked for.
    auto child = host->getChild();
    EXPECT_NE(child.window, 0u);
    EXPECT_EQ(child.x, 20);
    EXPECT_EQ(child.y, 10);
    EXPECT_EQ(child.width, 50);
    EXPECT_EQ(child.height, 40);
    EXPECT_TRUE(child.mapped);

    host->resize(300, 150);
    host->processEvents();
    ASSERT_TRUE(host->readBack(rgba, error)) << error;
    EXPECT_EQ(host->getWidth(), 300);
    EXPECT_EQ(host->getHeight(), 150);
    EXPECT_EQ(rgba.size(), size_t(300 * 150 * 4));
    // (30, 20) still lies inside the child after the host window grows.
    EXPECT_EQ(pixel(rgba, 300, 30, 20)[0], 255);

    // Wider than the screen: refused with the sizes, not an X error.
    host->resize(900, 150);
    // At 900 wide the window exceeds the 800-pixel screen, so readBack reports both sizes rather
    // than failing inside X.
    host->processEvents();
    EXPECT_FALSE(host->readBack(rgba, error));
    EXPECT_EQ(error, "the window (900 x 150) does not fit on the screen (800 x 600)");

    // A new window on the same connection: unmapped, of its size, no child.
    unsigned long const first = host->getWindowId();
    // The child stays in the old window, so the new one reports no child and cannot be read back
    // until it is mapped.
    ASSERT_TRUE(host->makeWindow(50, 40));
    EXPECT_NE(host->getWindowId(), first);
    EXPECT_EQ(host->getChild().window, 0u);
    EXPECT_FALSE(host->readBack(rgba, error));
    host->map();
    host->processEvents();
    ASSERT_TRUE(host->readBack(rgba, error)) << error;
    EXPECT_EQ(rgba.size(), size_t(50 * 40 * 4));
}

TEST_F(CPlatX11HostWindowFixture, ClickAndKeyReachTheChildOfAnotherClient)
{
    host->map();
    Window child = makeChild(20, 10, 50, 40);
    host->processEvents();
    // (5, 5) lies outside the child's 20..69 x 10..49, so nothing is sent.
    EXPECT_FALSE(host->sendClick(5, 5, 1)) << "no child under the point";
    // The point is given in host-window coordinates, and the child receives it relative to its own
    // origin: (30 - 20, 25 - 10) = (10, 15).
    ASSERT_TRUE(host->sendClick(30, 25, 3));
    XEvent event;
    ASSERT_TRUE(nextEditorEvent(event));
    EXPECT_EQ(event.type, ButtonPress);
    EXPECT_EQ(event.xbutton.window, child);
    EXPECT_EQ(event.xbutton.button, 3u);
    EXPECT_EQ(event.xbutton.x, 10);
    EXPECT_EQ(event.xbutton.y, 15);
    // send_event is set because the events come through XSendEvent rather than from a device.
    EXPECT_TRUE(event.xany.send_event);
    ASSERT_TRUE(nextEditorEvent(event));
    EXPECT_EQ(event.type, ButtonRelease);
    // The release carries Button3Mask in its state, as a real release reports the button still
    // held.
    EXPECT_EQ(event.xbutton.state & Button3Mask, unsigned(Button3Mask));

    // An unknown key name is refused rather than sent.
    EXPECT_FALSE(host->sendKey("NoSuchKeyName", 0));
    ASSERT_TRUE(host->sendKey("a", CPlatX11HostWindow::ModifierControl | CPlatX11HostWindow::ModifierShift));
    ASSERT_TRUE(nextEditorEvent(event));
    EXPECT_EQ(event.type, KeyPress);
    EXPECT_EQ(event.xkey.window, child);
    EXPECT_EQ(XLookupKeysym(&event.xkey, 0), KeySym(XK_a));
    // The state holds exactly the two requested modifiers.
    EXPECT_EQ(event.xkey.state, unsigned(ControlMask | ShiftMask));
    ASSERT_TRUE(nextEditorEvent(event));
    EXPECT_EQ(event.type, KeyRelease);

    // A drag's press lands only on the child; its motion and release follow
    // the pointer past the child's edge with the button held.
    EXPECT_FALSE(host->sendPress(5, 5, 1));
    // The motion to (30, 5) lies above the child's top at y 10, so the child sees y = 5 - 10 = -5,
    // with Button1Mask held.
    ASSERT_TRUE(host->sendPress(30, 25, 1));
    ASSERT_TRUE(host->sendMotion(30, 5, 1));
    ASSERT_TRUE(host->sendRelease(1));
    ASSERT_TRUE(nextEditorEvent(event));
    EXPECT_EQ(event.type, ButtonPress);
    ASSERT_TRUE(nextEditorEvent(event));
    EXPECT_EQ(event.type, MotionNotify);
    EXPECT_EQ(event.xmotion.window, child);
    EXPECT_EQ(event.xmotion.y, -5);
    EXPECT_EQ(event.xmotion.state, unsigned(Button1Mask));
    ASSERT_TRUE(nextEditorEvent(event));
    EXPECT_EQ(event.type, ButtonRelease);
    EXPECT_EQ(event.xbutton.y, -5);

    // The child gone: nothing to send to, and no X error ends the process.
    XDestroyWindow(editor.get(), child);
    // The sync makes the destruction reach the server before the host's processEvents.
    XSync(editor.get(), False);
    host->processEvents();
    // Once the host has noticed the destruction, the child's id is 0 and every send returns false.
    EXPECT_EQ(host->getChild().window, 0u);
    EXPECT_FALSE(host->sendClick(30, 25, 1));
    EXPECT_FALSE(host->sendMotion(30, 25, 1));
    EXPECT_FALSE(host->sendRelease(1));
}

// The editor's popup: an override-redirect window of the root, found
// topmost, clicked at its own point and read back; an ordinary top-level
// window of the same client is no popup.
TEST_F(CPlatX11HostWindowFixture, FindsClicksAndReadsBackTheTopmostPopup)
{
    host->map();
    host->processEvents();
    Display* d = editor.get();
    // Before any popup exists, lookup, click and readback all fail.
    EXPECT_EQ(host->getPopup().window, 0u);
    EXPECT_FALSE(host->sendPopupClick(1, 1, 1));
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    std::string error;
    EXPECT_FALSE(host->readBackPopup(rgba, w, h, error));
    EXPECT_EQ(error, "no popup is shown");

    // An ordinary top-level window, not override-redirect, which must not be taken for the popup.
    Window plain = XCreateSimpleWindow(d, DefaultRootWindow(d), 300, 300, 40, 40, 0, 0, 0);
    XMapWindow(d, plain);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    XColor green{};
    green.green = 0xffff;
    XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &green);
    attributes.background_pixel = green.pixel;
    // An override-redirect window of the root at (100, 150), 60 x 30, with a green background.
    Window popup = XCreateWindow(d, DefaultRootWindow(d), 100, 150, 60, 30, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XSelectInput(d, popup, ButtonPressMask | ButtonReleaseMask);
    XMapWindow(d, popup);
    XSync(d, False);
    host->processEvents();

    ziq::CPlatHostChildGeometry const found = host->getPopup();
    EXPECT_EQ(found.window, popup);
    EXPECT_EQ(found.x, 100);
    EXPECT_EQ(found.y, 150);
    EXPECT_EQ(found.width, 60);
    EXPECT_EQ(found.height, 30);
    // x = 60 equals the popup's width, so the point lies past its last column, 59.
    EXPECT_FALSE(host->sendPopupClick(60, 10, 1)) << "past the popup's edge";
    ASSERT_TRUE(host->sendPopupClick(12, 7, 2));
    XEvent event;
    ASSERT_TRUE(nextEditorEvent(event));
    EXPECT_EQ(event.type, ButtonPress);
    EXPECT_EQ(event.xbutton.window, popup);
    EXPECT_EQ(event.xbutton.button, 2u);
    EXPECT_EQ(event.xbutton.x, 12);
    EXPECT_EQ(event.xbutton.y, 7);
    // x_root is the popup's x plus the click's x: 100 + 12 = 112.
    EXPECT_EQ(event.xbutton.x_root, 112);
    ASSERT_TRUE(nextEditorEvent(event));
    EXPECT_EQ(event.type, ButtonRelease);

    // Clearing paints the green background, so the readback has content.
    XClearWindow(d, popup);
    XSync(d, False);
    ASSERT_TRUE(host->readBackPopup(rgba, w, h, error)) << error;
    EXPECT_EQ(w, 60);
    EXPECT_EQ(h, 30);
    // The centre (30, 15) reads as green: red 0, green 255.
    uint8_t const* p = pixel(rgba, w, 30, 15);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 255);

    XUnmapWindow(d, popup);
    XSync(d, False);
    // The unmapped popup is no longer reported, with no processEvents call in between.
    EXPECT_EQ(host->getPopup().window, 0u);
}

// The editor's popup: a top-level window of the other client, listed at
// its place, read back, and clicked at its own points with event times that
// run on, as a host forwards real events (one time for all would make
// every second press a double click).
TEST_F(CPlatX11HostWindowFixture, TheEditorsOtherWindowsAreListedReadAndClicked)
{
    host->map();
    host->processEvents();
    EXPECT_TRUE(host->getOtherWindows().empty());
    Display* d = editor.get();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // White, so the last pixel, (59, 29), reads red 255.
    attributes.background_pixel = WhitePixel(d, DefaultScreen(d));
    Window popup = XCreateWindow(d, DefaultRootWindow(d), 300, 200, 60, 30, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XSelectInput(d, popup, ButtonPressMask | ButtonReleaseMask);
    XMapWindow(d, popup);
    XSync(d, False);
    host->processEvents();

    auto others = host->getOtherWindows();
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].window, popup);
    EXPECT_EQ(others[0].x, 300);
    EXPECT_EQ(others[0].y, 200);
    EXPECT_EQ(others[0].width, 60);
    EXPECT_EQ(others[0].height, 30);
    std::vector<uint8_t> rgba;
    std::string error;
    ASSERT_TRUE(host->readBackOther(others[0], rgba, error)) << error;
    ASSERT_EQ(rgba.size(), size_t(60 * 30 * 4));
    EXPECT_EQ(pixel(rgba, 60, 59, 29)[0], 255);

    // x = 60 falls outside a 60-wide window.
    EXPECT_FALSE(host->sendClickToOther(others[0], 60, 5, 1)) << "outside the window";
    ASSERT_TRUE(host->sendClickToOther(others[0], 10, 5, 1));
    // The 20 ms pause must show up in the server times of the two presses.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(host->sendClickToOther(others[0], 10, 5, 1));
    // The four events are press, release, press, release, so times[2] is the second press. The
    // uint32_t difference survives the 32-bit server time wrapping around.
    unsigned long times[4] = {};
    for (unsigned long& time : times) {
        XEvent event;
        ASSERT_TRUE(nextEditorEvent(event));
        EXPECT_EQ(event.xbutton.window, popup);
        EXPECT_EQ(event.xbutton.x, 10);
        EXPECT_EQ(event.xbutton.y, 5);
        EXPECT_EQ(event.xbutton.x_root, 310);
        EXPECT_EQ(event.xbutton.y_root, 205);
        time = event.xbutton.time;
    }
    // A zero time would be CurrentTime, not a running server time.
    EXPECT_NE(times[0], 0u);
    EXPECT_GE(uint32_t(times[2] - times[0]), 20u);

    // Gone: nothing listed, nothing read.
    XDestroyWindow(d, popup);
    XSync(d, False);
    host->processEvents();
    EXPECT_TRUE(host->getOtherWindows().empty());
    // The geometry taken before the destruction no longer finds a window.
    EXPECT_FALSE(host->readBackOther(others[0], rgba, error));
    EXPECT_EQ(error, "the window is gone");
}

// No server answers on :9999, so create fails and names the display it tried.
TEST(CPlatX11HostWindow, NamesTheDisplayItCannotOpen)
{
    std::string error;
    EXPECT_FALSE(CPlatX11HostWindow::create(":9999", 10, 10, error));
    EXPECT_EQ(error, "cannot open the X display ':9999'");
    // With a width of 0 the error names the size, not the display, even though :9999 cannot be
    // opened either.
    EXPECT_FALSE(CPlatX11HostWindow::create(":9999", 0, 10, error));
    EXPECT_EQ(error, "a window needs a size of at least 1 x 1, not 0 x 10");
}

#else

// Without X11 the test is still listed, and reported as skipped.
TEST(CPlatX11HostWindow, MakesMapsResizesAndReadsBack)
{
    GTEST_SKIP() << "built without X11";
}

#endif
