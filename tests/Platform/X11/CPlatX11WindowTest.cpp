// The X11 windows against an Xvfb of the test's own; a second connection
// plays the host.
#include <gtest/gtest.h>

#if ZIQ_HAVE_X11

#include "Platform/X11/CPlatX11Window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/CPlatClipboard.h"
#include "Platform/CPlatCursor.h"
#include "Platform/CPlatMainLoop.h"
#include "Platform/CPlatWindowOrder.h"
#include "Platform/X11/CPlatX11Clipboard.h"
#include "Platform/X11/CPlatX11Cursor.h"
#include "Platform/X11/CPlatX11Display.h"
#include "Platform/X11/X11ServerTestSupport.h"

using ziq::CPlatEventParams;
using ziq::CPlatMainLoop;
using ziq::CPlatWindow;
using ziq::CPlatX11Window;
using ziq::CPlatX11WindowBackend;

namespace {

struct X11WindowTestEvent {
    std::string name;
    std::map<std::string, double> params;
};

struct X11WindowTestClient : ziq::CPlatWindowClient {
    std::vector<X11WindowTestEvent> events;
    std::unique_ptr<CPlatWindow>* owner = nullptr; // closes the window on "close-window"
    bool takesKeys = true;
    bool isTakingKeys() const override { return takesKeys; }
    void handleWindowEvent(char const* name, CPlatEventParams* params) override
    {
        X11WindowTestEvent e{name, {}};
        for (int i = 0; params && i < params->getCount(); ++i)
            e.params[params->get(i).key] = params->get(i).value;
        events.push_back(e);
        if (owner && e.name == "close-window")
            owner->reset();
    }
    int count(std::string const& name) const
    {
        int n = 0;
        for (auto const& e : events)
            n += e.name == name;
        return n;
    }
};

int x11WindowTestOtherIOErrors = 0;
int countX11WindowTestIOError(Display*)
{
    ++x11WindowTestOtherIOErrors;
    return 0;
}
void ignoreX11WindowTestIOExit(Display*, void*) {}

// Not a display name at all: Xlib opens nothing for it, whatever servers run.
char const* const X11WindowTestNoServer = "no-x-server-here";

struct X11WindowTest : ::testing::Test {
    ziqtest::X11Server server;
    std::unique_ptr<Display, ziqtest::DisplayCloser> host;
    std::unique_ptr<CPlatX11WindowBackend> backend;
    Display* ours = nullptr;

    // Set by a test that runs under a window manager.
    bool isManaged = false;

    void SetUp() override
    {
        if (!server.startXvfb(24))
            GTEST_SKIP() << "Xvfb did not start";
        std::string why;
        if (isManaged && !server.startOpenbox(testing::TempDir(), why))
            GTEST_SKIP() << why;
        CPlatMainLoop::instance().setMainThread();
        host.reset(XOpenDisplay(server.name.c_str()));
        ASSERT_TRUE(host);
        backend = std::make_unique<CPlatX11WindowBackend>(server.name.c_str());
        ASSERT_TRUE(backend->isOpen());
        ours = backend->getDisplay()->getDisplay();
    }
    void TearDown() override { backend.reset(); }

    // What the host's run loop would do for a while: read our events, pump.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            XSync(host.get(), False);
            XSync(ours, False);
            backend->getDisplay()->processEvents();
            CPlatMainLoop::instance().pump();
        }
    }

    Window hostWindow(int x, int y, int w, int h)
    {
        Window const window =
            XCreateSimpleWindow(host.get(), DefaultRootWindow(host.get()), x, y, unsigned(w), unsigned(h), 0, 0, 0);
        XSetWindowAttributes a{};
        a.override_redirect = True; // no window manager here, but placed as asked
        XChangeWindowAttributes(host.get(), window, CWOverrideRedirect, &a);
        XMapWindow(host.get(), window);
        XSync(host.get(), False);
        return window;
    }
};

// The same under openbox, the window manager of the Ardour it stands for.
struct X11WindowManagedTest : X11WindowTest {
    X11WindowManagedTest() { isManaged = true; }

    // The place from the bottom in the manager's stacking list; -1 for none.
    int stackedAt(Window window)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        int at = -1;
        Display* h = host.get();
        if (XGetWindowProperty(h, DefaultRootWindow(h), XInternAtom(h, "_NET_CLIENT_LIST_STACKING", False), 0, 1024,
                               False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            format == 32 && data)
            for (unsigned long i = 0; i < count; ++i)
                if (Window(reinterpret_cast<long*>(data)[i]) == window)
                    at = int(i);
        if (data)
            XFree(data);
        return at;
    }
    // Runs the loop until the test holds, at most about 3 s.
    template <typename Test>
    bool settleUntil(Test const& test)
    {
        for (int i = 0; i < 300; ++i) {
            settle();
            if (test())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // What the manager does at a click on the window's title bar.
    void activate(Window window)
    {
        Display* h = host.get();
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(h, "_NET_ACTIVE_WINDOW", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;
        XSendEvent(h, DefaultRootWindow(h), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(h, False);
    }
};

} // namespace

TEST_F(X11WindowTest, EmbeddedWindowIsAChildOfTheHostsAtItsOrigin)
{
    Window const parent = hostWindow(30, 40, 400, 300);
    X11WindowTestClient client;
    std::unique_ptr<CPlatWindow> window(backend->createEmbedded(parent, 200.5, 100, &client));
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isEmbedded());
    EXPECT_EQ(window->getHandle(), 0u);
    auto* x11 = static_cast<CPlatX11Window*>(window.get());
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(host.get(), x11->getWindow(), &a));
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.width, 201);
    EXPECT_EQ(a.height, 100);
    EXPECT_EQ(a.map_state, IsViewable);
    EXPECT_FALSE(a.override_redirect);
    Window root = 0, parentOf = 0, *children = nullptr;
    unsigned int n = 0;
    XQueryTree(host.get(), x11->getWindow(), &root, &parentOf, &children, &n);
    XFree(children);
    EXPECT_EQ(parentOf, parent);
    double x, y, w, h;
    window->getFrame(x, y, w, h);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(w, 200.5);
    window->setFrame(99, 99, 300, 150); // only the size: the host places it
    // The server takes each connection's requests in its own order: ours
    // must have been done before the host asks.
    backend->getDisplay()->sync();
    XGetWindowAttributes(host.get(), x11->getWindow(), &a);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.width, 300);
    EXPECT_EQ(a.height, 150);

    // No window behind the id: nothing made.
    EXPECT_EQ(backend->createEmbedded(0x7ffffff0, 10, 10, &client), nullptr);
    EXPECT_EQ(backend->createEmbedded(0, 10, 10, &client), nullptr);
}

TEST_F(X11WindowTest, TopLevelWindowsOverrideRedirectFocusAndStacking)
{
    X11WindowTestClient client;
    std::unique_ptr<CPlatWindow> modal(backend->createTopLevel(10, 20, 100, 50, &client));
    std::unique_ptr<CPlatWindow> popup(backend->createTopLevel(50, 60, 80, 40, &client));
    ASSERT_TRUE(modal && popup);
    auto* modalX11 = static_cast<CPlatX11Window*>(modal.get());
    auto* popupX11 = static_cast<CPlatX11Window*>(popup.get());
    EXPECT_FALSE(popup->isEmbedded());
    EXPECT_EQ(popup->getHandle(), popupX11->getWindow());
    XWindowAttributes a;
    XGetWindowAttributes(host.get(), popupX11->getWindow(), &a);
    EXPECT_TRUE(a.override_redirect);
    EXPECT_EQ(a.map_state, IsUnmapped); // hidden until shown
    EXPECT_EQ(a.x, 50);
    EXPECT_EQ(a.y, 60);

    modal->setModal();
    modal->show(false);
    popup->show(true); // a popup takes the keyboard once mapped
    settle();
    XGetWindowAttributes(host.get(), popupX11->getWindow(), &a);
    EXPECT_EQ(a.map_state, IsViewable);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(host.get(), &focus, &revert);
    EXPECT_EQ(focus, popupX11->getWindow());
    // Shown later, the popup still stays below the modal window.
    EXPECT_EQ(backend->indexOf(modal->getHandle()), 0);
    EXPECT_EQ(backend->indexOf(popup->getHandle()), 1);
    EXPECT_EQ(backend->indexOf(0), -1);
    EXPECT_EQ(backend->indexOf(0x7ffffff0), -1);

    popup->setFrame(5, 6, 70, 30);
    double x, y, w, h;
    popup->getFrame(x, y, w, h);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(w, 70);
    EXPECT_EQ(h, 30);
    (void)modalX11;
    EXPECT_EQ(backend->getDisplay()->getErrorCount(), 0);
}

TEST_F(X11WindowTest, ScreensFromTheRootAndTheWorkArea)
{
    EXPECT_EQ(backend->getScreenCount(), 1);
    ziq::CPlatScreen s = backend->getScreen(0);
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.height, 480);
    EXPECT_EQ(s.visibleY, 0);
    EXPECT_EQ(s.visibleHeight, 480);
    EXPECT_EQ(backend->getScreen(1).width, 0);

    // Two desktops, the second current: a panel of 24 at the top there,
    // and a work area that pokes out of the screen is cut to it.
    Atom const area = XInternAtom(host.get(), "_NET_WORKAREA", False);
    Atom const current = XInternAtom(host.get(), "_NET_CURRENT_DESKTOP", False);
    long const areas[] = {0, 0, 640, 480, 10, 24, 700, 456};
    long const desktop = 1;
    XChangeProperty(host.get(), DefaultRootWindow(host.get()), area, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char const*>(areas), 8);
    XChangeProperty(host.get(), DefaultRootWindow(host.get()), current, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char const*>(&desktop), 1);
    XSync(host.get(), False);
    s = backend->getScreen(0);
    EXPECT_EQ(s.visibleX, 10);
    EXPECT_EQ(s.visibleY, 24);
    EXPECT_EQ(s.visibleWidth, 630);
    EXPECT_EQ(s.visibleHeight, 456);
    EXPECT_EQ(s.width, 640);
}

TEST_F(X11WindowTest, InputPaintsAndBlitsReachTheWindow)
{
    Window const parent = hostWindow(30, 40, 400, 300);
    X11WindowTestClient client;
    std::unique_ptr<CPlatWindow> window(backend->createEmbedded(parent, 128, 128, &client));
    ASSERT_TRUE(window);
    Window const ourWindow = static_cast<CPlatX11Window*>(window.get())->getWindow();
    settle();
    client.events.clear();

    // As a host forwards them.
    XEvent e{};
    e.xbutton.type = ButtonPress;
    e.xbutton.window = ourWindow;
    e.xbutton.button = Button1;
    e.xbutton.x = 5;
    e.xbutton.y = 6;
    e.xbutton.x_root = 35;
    e.xbutton.y_root = 46;
    e.xbutton.state = ControlMask;
    XSendEvent(host.get(), ourWindow, False, ButtonPressMask, &e);
    XEvent k{};
    k.xkey.type = KeyPress;
    k.xkey.window = ourWindow;
    k.xkey.keycode = XKeysymToKeycode(host.get(), XK_Return);
    XSendEvent(host.get(), ourWindow, False, KeyPressMask, &k);
    settle();
    ASSERT_EQ(client.events.size(), 2u);
    EXPECT_EQ(client.events[0].name, "mouse-button");
    EXPECT_EQ(client.events[0].params, (std::map<std::string, double>{{"button", 76},
                                                                      {"is-button-down", 1},
                                                                      {"is-double-click", 0},
                                                                      {"is-button-l", 1},
                                                                      {"is-button-r", 0},
                                                                      {"is-alt", 0},
                                                                      {"is-ctrl", 1},
                                                                      {"is-shift", 0},
                                                                      {"x", 35},
                                                                      {"y", 46}}));
    EXPECT_EQ(client.events[1].name, "key-press");
    EXPECT_EQ(client.events[1].params["keycode"], 0x7F06);
    client.events.clear();

    // Invalidations join into one paint at the next pump.
    window->invalidate(10, 10, 5, 5);
    window->invalidate(40, 2, 10, 10);
    window->invalidate(0, 0, 0, 10);
    EXPECT_TRUE(client.events.empty());
    CPlatMainLoop::instance().pump();
    ASSERT_EQ(client.count("paint"), 1);
    EXPECT_EQ(client.events[0].params,
              (std::map<std::string, double>{{"x", 10}, {"y", 2}, {"width", 40}, {"height", 13}}));

    // A blit reads back as the image's colours.
    std::unique_ptr<ziq::CPlatImage> image(ziq::CPlatImage::create(128, 128));
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            uint8_t* p = image->getPixels() + y * image->getBytesPerRow() + x * 4;
            p[0] = uint8_t(x * 2);
            p[1] = uint8_t(y * 2);
            p[2] = uint8_t(x + y);
        }
    window->blit(*image, 0, 0);
    XSync(ours, False);
    XImage* got = XGetImage(host.get(), ourWindow, 0, 0, 128, 128, AllPlanes, ZPixmap);
    ASSERT_NE(got, nullptr);
    int wrong = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            unsigned long const pixel = XGetPixel(got, x, y);
            wrong += ((pixel >> 16) & 0xff) != uint8_t(x * 2) || ((pixel >> 8) & 0xff) != uint8_t(y * 2) ||
                     (pixel & 0xff) != uint8_t(x + y);
        }
    XDestroyImage(got);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(backend->getDisplay()->getErrorCount(), 0);
}

// A host hides its editor by unmapping its window: nothing is painted
// meanwhile and the window says it is not showing; mapped again, the whole
// window is painted once. A host window made unmapped (as hosts do before
// sizing it) starts hidden.
TEST_F(X11WindowTest, NothingIsPaintedWhileTheHostsWindowIsUnmapped)
{
    Window const parent = hostWindow(30, 40, 400, 300);
    X11WindowTestClient client;
    std::unique_ptr<CPlatWindow> window(backend->createEmbedded(parent, 120.5, 80, &client));
    ASSERT_TRUE(window);
    settle();
    EXPECT_TRUE(window->isShowing());
    client.events.clear();

    XUnmapWindow(host.get(), parent);
    settle();
    EXPECT_FALSE(window->isShowing());
    EXPECT_EQ(client.count("window-hidden"), 1);
    client.events.clear();
    window->invalidate(10, 10, 5, 5);
    settle();
    window->invalidate(50, 20, 5, 5);
    settle();
    EXPECT_EQ(client.count("paint"), 0);

    XMapWindow(host.get(), parent);
    settle();
    EXPECT_TRUE(window->isShowing());
    // The join of the pending rectangles and the whole window, once; the
    // server's own exposures may follow as paints of their own.
    ASSERT_GE(client.count("paint"), 1);
    EXPECT_EQ(client.events[0].name, "paint");
    EXPECT_EQ(client.events[0].params,
              (std::map<std::string, double>{{"x", 0}, {"y", 0}, {"width", 121}, {"height", 80}}));
    client.events.clear();
    window->invalidate(1, 2, 3, 4);
    settle();
    EXPECT_EQ(client.count("paint"), 1);

    // Made inside an unmapped window, it waits for the mapping.
    Window const later = XCreateSimpleWindow(host.get(), DefaultRootWindow(host.get()), 0, 0, 50, 1, 0, 0, 0);
    XSync(host.get(), False);
    X11WindowTestClient second;
    std::unique_ptr<CPlatWindow> hidden(backend->createEmbedded(later, 50, 40, &second));
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(hidden->isShowing());
    hidden->invalidate(0, 0, 50, 40);
    settle();
    EXPECT_EQ(second.count("paint"), 0);
    XMapWindow(host.get(), later);
    settle();
    EXPECT_TRUE(hidden->isShowing());
    EXPECT_GE(second.count("paint"), 1);
    // The first window heard nothing of the second's host window.
    EXPECT_TRUE(window->isShowing());
    EXPECT_EQ(backend->getDisplay()->getErrorCount(), 0);
}

namespace {

// A window property as the host reads it: 32-bit values or text.
std::vector<long> x11WindowTestLongs(Display* display, Window window, char const* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        format == 32 && data)
        values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data)
        XFree(data);
    return values;
}

std::string x11WindowTestText(Display* display, Window window, char const* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 256, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        format == 8 && data)
        text.assign(reinterpret_cast<char*>(data), count);
    if (data)
        XFree(data);
    return text;
}

int x11WindowTestMapState(Display* display, Window window)
{
    XWindowAttributes a{};
    XGetWindowAttributes(display, window, &a);
    return a.map_state;
}

} // namespace

// A host shows its editor inside a window of its own toolkit and hides the
// top-level window around it (as Ardour does on its close box): the editor
// hears "window-hidden", and its named windows and popups leave the screen
// with it and come back above it. A named window is the window manager's,
// transient for the host's top-level window (the one the manager lists once
// it has framed it), named for the desktop; its owner's close request
// closes it; hidden by itself, so are the windows it owns.
TEST_F(X11WindowTest, OwnedWindowsFollowTheHostsTopLevelWindow)
{
    Display* h = host.get();
    Window const top = hostWindow(30, 40, 400, 300);
    Window const inner = XCreateSimpleWindow(h, top, 0, 0, 400, 300, 0, 0, 0);
    XMapWindow(h, inner);
    XSync(h, False);
    X11WindowTestClient mainClient, namedClient, popupClient, childClient;
    std::unique_ptr<CPlatWindow> embedded(backend->createEmbedded(inner, 200, 100, &mainClient));
    ASSERT_TRUE(embedded);
    ziq::CPlatTopLevelOptions named;
    named.owner = embedded.get();
    named.name = "Quendralux \xE2\x80\x93 Presets";
    std::unique_ptr<CPlatWindow> manager(backend->createTopLevel(50, 60, 100, 80, &namedClient, named));
    std::unique_ptr<CPlatWindow> popup(
        backend->createTopLevel(70, 80, 40, 30, &popupClient, {embedded.get(), nullptr}));
    ASSERT_TRUE(manager && popup);
    std::unique_ptr<CPlatWindow> child(backend->createTopLevel(90, 90, 50, 50, &childClient, {manager.get(), "Child"}));
    ASSERT_TRUE(child);
    Window const managerId = Window(manager->getHandle()), popupId = Window(popup->getHandle()),
                 childId = Window(child->getHandle());
    for (CPlatWindow* each : {manager.get(), popup.get(), child.get()})
        each->show(false);
    settle();
    EXPECT_TRUE(embedded->isShowing());
    XWindowAttributes a{};
    XGetWindowAttributes(h, managerId, &a);
    EXPECT_FALSE(a.override_redirect);
    EXPECT_EQ(a.map_state, IsViewable);
    XGetWindowAttributes(h, popupId, &a);
    EXPECT_TRUE(a.override_redirect);
    EXPECT_EQ(x11WindowTestText(h, managerId, "_NET_WM_NAME"), "Quendralux \xE2\x80\x93 Presets");
    EXPECT_EQ(x11WindowTestText(h, childId, "WM_NAME"), "Child");
    // No window manager here: the host's top-level window is the one below
    // the root.
    EXPECT_EQ(x11WindowTestLongs(h, managerId, "WM_TRANSIENT_FOR"), std::vector<long>{long(top)});
    EXPECT_EQ(x11WindowTestLongs(h, childId, "WM_TRANSIENT_FOR"), std::vector<long>{long(managerId)});
    EXPECT_TRUE(x11WindowTestLongs(h, popupId, "WM_TRANSIENT_FOR").empty());

    XUnmapWindow(h, top);
    settle();
    EXPECT_FALSE(embedded->isShowing());
    EXPECT_FALSE(manager->isShowing());
    for (Window each : {managerId, popupId, childId})
        EXPECT_EQ(x11WindowTestMapState(h, each), IsUnmapped);
    for (X11WindowTestClient* each : {&mainClient, &namedClient, &popupClient, &childClient})
        EXPECT_EQ(each->count("window-hidden"), 1);
    // Shown while hidden: it waits for its owner.
    popup->show(false);
    settle();
    EXPECT_EQ(x11WindowTestMapState(h, popupId), IsUnmapped);

    XMapWindow(h, top);
    settle();
    EXPECT_TRUE(embedded->isShowing());
    for (Window each : {managerId, popupId, childId})
        EXPECT_EQ(x11WindowTestMapState(h, each), IsViewable);
    for (X11WindowTestClient* each : {&mainClient, &namedClient, &popupClient, &childClient})
        EXPECT_EQ(each->count("window-shown"), 1);
    // Above the host's window again.
    EXPECT_LT(backend->indexOf(managerId), backend->indexOf(top));
    EXPECT_LT(backend->indexOf(childId), backend->indexOf(top));

    // Off the screen by itself (a dialog it opened runs), with what it owns.
    manager->setHidden(true);
    settle();
    EXPECT_EQ(x11WindowTestMapState(h, managerId), IsUnmapped);
    EXPECT_EQ(x11WindowTestMapState(h, childId), IsUnmapped);
    EXPECT_EQ(x11WindowTestMapState(h, popupId), IsViewable);
    manager->setHidden(false);
    settle();
    EXPECT_EQ(x11WindowTestMapState(h, managerId), IsViewable);
    EXPECT_EQ(x11WindowTestMapState(h, childId), IsViewable);

    // A window manager frames the host's top-level window and lists it: the
    // frame is followed, and the listed window is the one named transient.
    Window const frame = XCreateSimpleWindow(h, DefaultRootWindow(h), 30, 40, 400, 300, 0, 0, 0);
    XMapWindow(h, frame);
    long const normal[2] = {NormalState, 0};
    Atom const wmState = XInternAtom(h, "WM_STATE", False);
    XChangeProperty(h, top, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char const*>(normal), 2);
    XReparentWindow(h, top, frame, 0, 0);
    XSync(h, False);
    settle();
    EXPECT_TRUE(embedded->isShowing());
    XUnmapWindow(h, frame);
    settle();
    EXPECT_FALSE(embedded->isShowing());
    EXPECT_EQ(x11WindowTestMapState(h, managerId), IsUnmapped);
    XMapWindow(h, frame);
    settle();
    EXPECT_TRUE(embedded->isShowing());
    EXPECT_EQ(x11WindowTestMapState(h, managerId), IsViewable);
    EXPECT_EQ(x11WindowTestLongs(h, managerId, "WM_TRANSIENT_FOR"), std::vector<long>{long(top)});

    // The window manager's close request closes the named window.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = managerId;
    close.xclient.message_type = XInternAtom(h, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(h, "WM_DELETE_WINDOW", False));
    XSendEvent(h, managerId, False, NoEventMask, &close);
    XSync(h, False);
    settle();
    EXPECT_EQ(namedClient.count("close-window"), 1);
    EXPECT_EQ(popupClient.count("close-window"), 0);
    child.reset();
    manager.reset();
    popup.reset();
    embedded.reset();
    EXPECT_EQ(backend->getDisplay()->getErrorCount(), 0);
}

// A named window asked whether it is covered at a point: by another
// program's window there, yes; where nothing lies over it, or only a window
// it owns, no. The embedded window tells nothing.
TEST_F(X11WindowTest, ANamedWindowIsCoveredWhereAnotherProgramsWindowLies)
{
    Display* h = host.get();
    Window const top = hostWindow(0, 0, 400, 300);
    Window const inner = XCreateSimpleWindow(h, top, 0, 0, 400, 300, 0, 0, 0);
    XMapWindow(h, inner);
    XSync(h, False);
    X11WindowTestClient mainClient, namedClient, childClient;
    std::unique_ptr<CPlatWindow> embedded(backend->createEmbedded(inner, 200, 100, &mainClient));
    ASSERT_TRUE(embedded);
    std::unique_ptr<CPlatWindow> manager(
        backend->createTopLevel(50, 60, 100, 80, &namedClient, {embedded.get(), "Presets"}));
    std::unique_ptr<CPlatWindow> child(
        backend->createTopLevel(120, 120, 50, 50, &childClient, {manager.get(), "Child"}));
    ASSERT_TRUE(manager && child);
    manager->show(false);
    child->show(false);
    settle();
    hostWindow(100, 60, 100, 40);
    settle();
    struct Case {
        int x, y;
        bool isCovered;
    };
    for (Case const c :
         {Case{60, 70, false}, Case{110, 70, true}, Case{149, 99, true}, Case{149, 100, false}, Case{130, 130, false}})
        EXPECT_EQ(manager->isCoveredAt(c.x, c.y), c.isCovered) << c.x << ", " << c.y;
    EXPECT_TRUE(manager->isCovered());
    EXPECT_FALSE(embedded->isCoveredAt(110, 70));
}

// Under openbox, as in Ardour: the host's plug-in window is transient for
// one of its main windows and says so again, for the same or another one,
// after the editor's named windows have appeared (openbox then forgets the
// windows transient for it); raised then (a click on its title bar), it
// must not cover the named window, nor a named window that one owns.
TEST_F(X11WindowManagedTest, NamedWindowsStayAboveWhenTheHostSaysWhoseItsWindowIsAgain)
{
    Display* h = host.get();
    Window const editor = XCreateSimpleWindow(h, DefaultRootWindow(h), 0, 0, 600, 450, 0, 0, 0);
    Window const mixer = XCreateSimpleWindow(h, DefaultRootWindow(h), 20, 0, 600, 450, 0, 0, 0);
    Window const top = XCreateSimpleWindow(h, DefaultRootWindow(h), 30, 40, 400, 300, 0, 0, 0);
    Window const inner = XCreateSimpleWindow(h, top, 0, 0, 400, 300, 0, 0, 0);
    XSetTransientForHint(h, top, editor);
    XMapWindow(h, inner);
    for (Window each : {editor, mixer, top})
        XMapWindow(h, each);
    XSync(h, False);
    ASSERT_TRUE(settleUntil([&] { return stackedAt(top) >= 0 && stackedAt(editor) >= 0 && stackedAt(mixer) >= 0; }));
    X11WindowTestClient mainClient, namedClient, childClient;
    std::unique_ptr<CPlatWindow> embedded(backend->createEmbedded(inner, 200, 100, &mainClient));
    ASSERT_TRUE(embedded);
    std::unique_ptr<CPlatWindow> manager(
        backend->createTopLevel(50, 60, 100, 80, &namedClient, {embedded.get(), "Presets"}));
    std::unique_ptr<CPlatWindow> child(backend->createTopLevel(90, 90, 50, 50, &childClient, {manager.get(), "Child"}));
    ASSERT_TRUE(manager && child);
    Window const managerId = Window(manager->getHandle()), childId = Window(child->getHandle());
    manager->show(false);
    child->show(false);
    auto const above = [&] {
        return stackedAt(managerId) > stackedAt(top) && stackedAt(childId) > stackedAt(managerId);
    };
    ASSERT_TRUE(settleUntil(above));

    for (Window owner : {editor, mixer, mixer, editor}) {
        SCOPED_TRACE(owner == editor ? "transient for the editor" : "transient for the mixer");
        XSetTransientForHint(h, top, owner);
        XSync(h, False);
        settle();
        // The manager raises and focuses the plug-in window.
        activate(top);
        ASSERT_TRUE(settleUntil([&] {
            return x11WindowTestLongs(h, DefaultRootWindow(h), "_NET_ACTIVE_WINDOW") == std::vector<long>{long(top)};
        }));
        EXPECT_TRUE(settleUntil(above)) << stackedAt(top) << " " << stackedAt(managerId) << " " << stackedAt(childId);
    }
    EXPECT_EQ(backend->getDisplay()->getErrorCount(), 0);
    child.reset();
    manager.reset();
    embedded.reset();
}

// Keys typed ahead of a slow frame all arrive, in order, and moves queued
// behind each other arrive as the last; once the client takes no keys they
// go to the host's window, and the keyboard the window took goes back to
// the host's window it came from.
TEST_F(X11WindowTest, QueuedKeysArriveInOrderAndKeysNobodyTakesGoBackToTheHost)
{
    Window const parent = hostWindow(30, 40, 400, 300);
    XSelectInput(host.get(), parent, KeyPressMask | KeyReleaseMask);
    X11WindowTestClient client;
    std::unique_ptr<CPlatWindow> window(backend->createEmbedded(parent, 128, 128, &client));
    ASSERT_TRUE(window);
    Window const ourWindow = static_cast<CPlatX11Window*>(window.get())->getWindow();
    settle();
    client.events.clear();
    auto const send = [&](KeySym key, int type) {
        XEvent k{};
        k.xkey.type = type;
        k.xkey.window = ourWindow;
        k.xkey.keycode = XKeysymToKeycode(host.get(), key);
        XSendEvent(host.get(), ourWindow, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &k);
    };
    for (KeySym key : {XK_1, XK_2, XK_2, XK_3, XK_4}) {
        send(key, KeyPress);
        send(key, KeyRelease);
    }
    XSync(host.get(), False);
    settle();
    std::vector<double> codes;
    for (auto const& e : client.events)
        if (e.name == "key-press")
            codes.push_back(e.params.at("keycode"));
    EXPECT_EQ(codes, (std::vector<double>{'1', '2', '2', '3', '4'}));
    XEvent seen;
    EXPECT_FALSE(XCheckTypedWindowEvent(host.get(), parent, KeyPress, &seen));

    // A thousand moves queued behind each other are one, at the last place;
    // a click between two runs keeps them apart.
    client.events.clear();
    auto const move = [&](int x) {
        XEvent m{};
        m.xmotion.type = MotionNotify;
        m.xmotion.window = ourWindow;
        m.xmotion.x_root = x;
        m.xmotion.y_root = 50;
        XSendEvent(host.get(), ourWindow, False, PointerMotionMask, &m);
    };
    for (int x = 0; x < 1000; ++x)
        move(x);
    XEvent click{};
    click.xbutton.type = ButtonPress;
    click.xbutton.window = ourWindow;
    click.xbutton.button = Button1;
    XSendEvent(host.get(), ourWindow, False, ButtonPressMask, &click);
    move(7);
    move(8);
    XSync(host.get(), False);
    settle();
    std::vector<std::string> names;
    std::vector<double> places;
    for (auto const& e : client.events) {
        names.push_back(e.name);
        if (e.name == "mouse-move")
            places.push_back(e.params.at("x"));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"mouse-move", "mouse-button", "mouse-move"}));
    EXPECT_EQ(places, (std::vector<double>{999, 8}));

    client.events.clear();
    client.takesKeys = false;
    send(XK_space, KeyPress);
    send(XK_space, KeyRelease);
    XSync(host.get(), False);
    settle();
    XSync(host.get(), False);
    EXPECT_EQ(client.count("key-press"), 0);
    ASSERT_TRUE(XCheckTypedWindowEvent(host.get(), parent, KeyPress, &seen));
    EXPECT_EQ(seen.xkey.keycode, XKeysymToKeycode(host.get(), XK_space));
    EXPECT_TRUE(XCheckTypedWindowEvent(host.get(), parent, KeyRelease, &seen));

    // The focus taken from the host's window goes back there.
    XSetInputFocus(host.get(), parent, RevertToParent, CurrentTime);
    XSync(host.get(), False);
    window->takeFocus();
    settle();
    Window focus = None;
    int revert = 0;
    XGetInputFocus(host.get(), &focus, &revert);
    EXPECT_EQ(focus, ourWindow);
    window->releaseFocus();
    settle();
    XGetInputFocus(host.get(), &focus, &revert);
    EXPECT_EQ(focus, parent);
    // Not ours any more: nothing is given away.
    Window const other = hostWindow(500, 40, 50, 50);
    XSetInputFocus(host.get(), other, RevertToParent, CurrentTime);
    XSync(host.get(), False);
    window->releaseFocus();
    settle();
    XGetInputFocus(host.get(), &focus, &revert);
    EXPECT_EQ(focus, other);
    EXPECT_EQ(backend->getDisplay()->getErrorCount(), 0);
}

TEST_F(X11WindowTest, HostDestroyingItsWindowFirstClosesOnceThenNoRequests)
{
    Window const parent = hostWindow(0, 0, 300, 200);
    X11WindowTestClient client;
    std::unique_ptr<CPlatWindow> window(backend->createEmbedded(parent, 100, 100, &client));
    ASSERT_TRUE(window);
    settle();
    client.events.clear();
    XDestroyWindow(host.get(), parent);
    settle();
    EXPECT_EQ(client.count("close-window"), 1);
    auto* x11 = static_cast<CPlatX11Window*>(window.get());
    EXPECT_TRUE(x11->isDead());
    // Every later call on it asks nothing of the server: no BadWindow.
    window->setFrame(0, 0, 50, 50);
    window->invalidate(0, 0, 10, 10);
    window->show(true);
    std::unique_ptr<ziq::CPlatImage> image(ziq::CPlatImage::create(16, 16));
    window->blit(*image, 0, 0);
    double x, y, w, h;
    window->getFrame(x, y, w, h);
    window.reset();
    settle();
    EXPECT_EQ(client.count("close-window"), 1);
    EXPECT_EQ(client.count("paint"), 0);
    EXPECT_EQ(backend->getDisplay()->getErrorCount(), 0);

    // A client that takes its window down inside "close-window".
    Window const second = hostWindow(0, 0, 300, 200);
    X11WindowTestClient closing;
    std::unique_ptr<CPlatWindow> other(backend->createEmbedded(second, 100, 100, &closing));
    closing.owner = &other;
    XDestroyWindow(host.get(), second);
    settle();
    EXPECT_EQ(closing.count("close-window"), 1);
    EXPECT_FALSE(other);
    EXPECT_EQ(backend->getDisplay()->getErrorCount(), 0);
}

TEST_F(X11WindowTest, LostConnectionClosesEachWindowOnceAndTheProcessGoesOn)
{
    backend.reset();
    // The host's connection breaks too: its I/O error goes to the handler
    // that was there before ours, which must not end the test either.
    XSetIOErrorExitHandler(host.get(), &ignoreX11WindowTestIOExit, nullptr);
    XIOErrorHandler const previous = XSetIOErrorHandler(&countX11WindowTestIOError);
    x11WindowTestOtherIOErrors = 0;
    CPlatMainLoop& loop = CPlatMainLoop::instance();
    struct Case {
        char const* how;
        bool killServer;
    };
    for (Case const& c : {Case{"its socket shut down", false}, Case{"the server killed", true}}) {
        SCOPED_TRACE(c.how);
        CPlatX11WindowBackend* x11 = CPlatX11WindowBackend::acquire(server.name.c_str());
        ASSERT_NE(x11, nullptr);
        ziq::CPlatX11Display* connection = x11->getDisplay();
        int const fd = ConnectionNumber(connection->getDisplay());
        Window const parent = hostWindow(0, 0, 300, 200);
        X11WindowTestClient embeddedClient, popupClient;
        std::unique_ptr<CPlatWindow> embedded(x11->createEmbedded(parent, 200, 100, &embeddedClient));
        std::unique_ptr<CPlatWindow> popup(x11->createTopLevel(10, 10, 50, 50, &popupClient));
        ASSERT_TRUE(embedded && popup);
        popupClient.owner = &popup; // this one goes inside "close-window"
        popup->show(true);
        x11->getCursor()->hide();
        connection->sync();
        connection->processEvents();
        embeddedClient.events.clear();
        embedded->invalidate(0, 0, 10, 10); // a paint waits on the loop

        if (c.killServer)
            server.stop();
        else
            shutdown(fd, SHUT_RDWR);
        // The host's run loop: its fd watch reads the broken connection
        // (waited for without a pump, so that the paint cannot come first
        // however slow the machine), then the loop runs.
        for (int i = 0; i < 100 && !connection->isLost(); ++i)
            loop.pollFdWatches(100);
        for (int i = 0; i < 2; ++i) {
            loop.pollFdWatches(100);
            loop.pump();
        }
        EXPECT_TRUE(connection->isLost());
        EXPECT_EQ(ziq::CPlatX11Display::get(), nullptr);
        std::vector<int> const fds = loop.getWatchedFds();
        EXPECT_EQ(std::find(fds.begin(), fds.end(), fd), fds.end());
        EXPECT_EQ(embeddedClient.count("close-window"), 1);
        EXPECT_EQ(popupClient.count("close-window"), 1);
        EXPECT_FALSE(popup);
        EXPECT_EQ(embeddedClient.count("paint"), 0);
        EXPECT_NE(ziq::CPlatWindowBackend::get(), static_cast<ziq::CPlatWindowBackend*>(x11));
        EXPECT_NE(ziq::CPlatCursor::get(), static_cast<ziq::CPlatCursor*>(x11->getCursor()));

        // Everything later asks nothing of Xlib and gets nothing.
        embedded->setFrame(0, 0, 50, 50);
        embedded->invalidate(0, 0, 10, 10);
        embedded->takeFocus();
        std::unique_ptr<ziq::CPlatImage> image(ziq::CPlatImage::create(16, 16));
        embedded->blit(*image, 0, 0);
        double x = -1, y = -1, w = 0, h = 0;
        embedded->getFrame(x, y, w, h);
        EXPECT_EQ(x, 0.0);
        EXPECT_EQ(w, 50.0);
        EXPECT_EQ(x11->createTopLevel(0, 0, 10, 10, &popupClient), nullptr);
        EXPECT_EQ(x11->createEmbedded(parent, 10, 10, &popupClient), nullptr);
        EXPECT_EQ(x11->getScreenCount(), 0);
        EXPECT_EQ(x11->indexOf(parent), -1);
        x11->getCursor()->show();
        x11->getCursor()->warp(5, 5);
        EXPECT_EQ(x11->getClipboard()->getItemCount(), -1);
        EXPECT_FALSE(x11->getEventPump()->dispatchNext(true));
        connection->sync();
        EXPECT_EQ(connection->processEvents(), 0);
        EXPECT_FALSE(connection->dispatchNext(true, 100));
        loop.pump();
        EXPECT_EQ(embeddedClient.count("close-window"), 1);
        EXPECT_EQ(embeddedClient.count("paint"), 0);
        embedded.reset();

        // A new user gets a new connection while there is a server, and
        // nothing where none answers. Not the killed server's name: another
        // X server starting meanwhile may take its number at once.
        CPlatX11WindowBackend* fresh =
            CPlatX11WindowBackend::acquire(c.killServer ? X11WindowTestNoServer : server.name.c_str());
        if (c.killServer) {
            EXPECT_EQ(fresh, nullptr);
            EXPECT_EQ(ziq::CPlatX11Display::get(), nullptr);
            XSync(host.get(), False); // the host's broken connection
        } else {
            ASSERT_NE(fresh, nullptr);
            EXPECT_NE(fresh, x11);
            EXPECT_NE(fresh->getDisplay(), connection);
            EXPECT_EQ(ziq::CPlatX11Display::get(), fresh->getDisplay());
            EXPECT_EQ(ziq::CPlatWindowBackend::get(), static_cast<ziq::CPlatWindowBackend*>(fresh));
            X11WindowTestClient freshClient;
            std::unique_ptr<CPlatWindow> again(fresh->createEmbedded(parent, 20, 20, &freshClient));
            EXPECT_TRUE(again);
            again.reset();
            EXPECT_EQ(fresh->getDisplay()->getErrorCount(), 0);
            CPlatX11WindowBackend::release();
        }
        CPlatX11WindowBackend::release(); // the first user's
        EXPECT_EQ(ziq::CPlatX11Display::get(), nullptr);
    }
    EXPECT_EQ(x11WindowTestOtherIOErrors, 1);
    host.reset();
    XSetIOErrorHandler(previous);
}

TEST_F(X11WindowTest, SharedBackendIsAttachedForItsUsers)
{
    backend.reset(); // the shared one opens the display itself
    CPlatX11WindowBackend* first = CPlatX11WindowBackend::acquire(server.name.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CPlatX11WindowBackend::acquire(), first);
    EXPECT_EQ(ziq::CPlatWindowBackend::get(), first);
    EXPECT_EQ(ziq::CPlatWindowOrder::get(), first);
    EXPECT_EQ(ziq::CPlatCursor::get(), first->getCursor());
    // Copying goes to the desktop's clipboard while the display is open.
    ASSERT_EQ(ziq::CPlatClipboard::getBackend(), first->getClipboard());
    ziq::CPlatClipboard* board = ziq::CPlatClipboard::open();
    std::string const text = "copied";
    ziq::CPlatClipboard::Flavor const utf8{"UTF8_STRING", ziq::CPlatClipboard::KindUTF8Text};
    ASSERT_TRUE(board->clear());
    ASSERT_TRUE(board->putFlavor(0, utf8, reinterpret_cast<unsigned char const*>(text.data()), text.size()));
    Display* dpy = first->getDisplay()->getDisplay();
    EXPECT_EQ(XGetSelectionOwner(dpy, XInternAtom(dpy, "CLIPBOARD", False)), first->getClipboard()->getWindow());
    CPlatX11WindowBackend::release();
    EXPECT_EQ(ziq::CPlatWindowBackend::get(), first);
    CPlatX11WindowBackend::release();
    EXPECT_EQ(ziq::CPlatClipboard::getBackend(), nullptr);
    EXPECT_NE(ziq::CPlatWindowBackend::get(), first);
    EXPECT_NE(ziq::CPlatWindowOrder::get(), first);
    EXPECT_EQ(ziq::CPlatCursor::get(), &ziq::CPlatHeadlessCursor::instance());
    EXPECT_EQ(ziq::CPlatX11Display::get(), nullptr);
}

#else

TEST(CPlatX11Window, BuiltWithoutX11)
{
    GTEST_SKIP() << "built without X11";
}

#endif
