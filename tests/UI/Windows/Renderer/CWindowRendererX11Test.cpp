// The editor's windows on an X display of the test's own: a document in an
// X11 window standing for a host's, drawn, fed with X events, opening a
// popup and losing its host window.
#include <gtest/gtest.h>

#if ZIQ_HAVE_X11

#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Core/MainLoopTestSupport.h"
#include "Platform/X11/CPlatX11Cursor.h"
#include "Platform/X11/CPlatX11Display.h"
#include "Platform/X11/CPlatX11Window.h"
#include "Platform/X11/X11ServerTestSupport.h"
#include "UI/RecorderViewTestSupport.h"
#include "UI/RendererTestSupport.h"
#include "UI/WindowGroupTestSupport.h"
#include "UI/Windows/CDragInfo.h"
#include "UI/Windows/CKeyboardHook.h"

// After the framework's headers, whose names X's macros ("Bool") would take.
#include <X11/keysym.h>

#include "UI/X11HostTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Brings together renderer windows (RendererFixture) and an Xvfb display with a host connection
// and our X11 backend (X11HostFixture); a test is skipped, not failed, when Xvfb cannot start.
class CWindowRendererX11Test : public RendererFixture, public X11HostFixture {
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        // The recorder's class is registered before any document names CRecorderView::Tag for its
        // "rec" view.
        ensureClass(CRecorderView::Tag, &CRecorderView::create, &CView::registerHandlers);
        if (!start())
            GTEST_SKIP() << "Xvfb did not start";
        // Starts the recorded lines empty after the backend has attached, so a test compares only
        // what its own steps record.
        calls().clear();
    }
    void TearDown() override
    {
        // The renderer fixture is torn down before the backend is dropped, so the backend still
        // exists while the windows made on it go away.
        RendererFixture::TearDown();
        x11.reset();
    }

    // A 300 x 200 main window: a red bar of 24 over the recorder "rec"
    // (50 high), a blue column and the body's colour.
    CPaintView* document(char const* name, Window parent, char const* rendererTag = CProbeRenderer::Tag)
    {
        // The host's X window id travels to the holder as a pointer-sized integer under
        // "ParentWindow"; it is set before makeWindow so the window made there takes this parent.
        holder->setAttributePlain<void*>("ParentWindow", reinterpret_cast<void*>(uintptr_t(parent)), false);
        Recipe recipe;
        // 1056816 is 0x102030, the body colour the headless check expects at (200, 150); the bar's
        // 16711680 is 0xFF0000 and the column's 255 is 0x0000FF.
        recipe.root = {{"rgb", "1056816"}};
        recipe.renderer = {{"is-main-window", "true"}};
        recipe.rendererTag = rendererTag;
        recipe.fill = [&](CView* root) {
            paint(root, "bar", {{"placement", "top"}, {"width", "full"}, {"height", "24"}, {"rgb", "16711680"}});
            // With the 24-high bar above it, "rec" spans y 24 to 74 of the window, so a point at
            // window y 30 is rec y 6.
            view(root, "rec", {{"placement", "top"}, {"width", "full"}, {"height", "50"}}, nullptr, CRecorderView::Tag);
            // Placed after the two top bands, the 37-wide column fills the left of what remains
            // below them, which is why (5, 100) is blue.
            paint(root, "column", {{"placement", "left"}, {"width", "37"}, {"height", "full"}, {"rgb", "255"}});
        };
        return makeWindow(name, 300, 200, recipe);
    }
};

// The editor with its real window group: a main window in the host's
// window with a "button" along its top that opens popups.
class CWindowRendererX11GroupTest : public X11WindowGroupFixture {
protected:
    void SetUp() override
    {
        X11WindowGroupFixture::SetUp();
        // The base SetUp may have skipped when Xvfb did not start; nothing below may run then,
        // since there is no display.
        if (IsSkipped())
            return;
        ensureClass(CPaintView::Tag, &CPaintView::create, &ziq::CView::registerHandlers);
        // A 400 x 300 host window at (30, 40) holds the 300 x 200 main window along its bottom.
        mainRoot = hostedMainRoot(30, 40, 400, 300, 300, 200, {{"rgb", "1"}});
        button = view(mainRoot, "button", {{"placement", "top"}, {"width", "full"}, {"height", "24"}}, nullptr,
                      CPaintView::Tag);
        // firstLineOf turns a failing error code into a readable message for the expectation.
        long const err = mainRoot->initChilds();
        EXPECT_EQ(err, 0) << firstLineOf(err);
        take();
        settle();
    }

    // Toggles an 80 x 40 green popup from the button, aligned below it; returns the event's
    // result, 0 when it opened.
    long openPopup()
    {
        CAttributeMap params;
        params["popup-tag"] = CPopupCycleRoot::Tag;
        params["is-root-view"] = 1;
        params["is-popup-window"] = 1;
        params["window-alignment"] = "bottom";
        params["width"] = 80;
        params["height"] = 40;
        params["rgb"] = 0x00FF00;
        return button->runEvent("popup-toggle", params);
    }

    CView* mainRoot = nullptr;
    CView* button = nullptr;
};

} // namespace

// Pixels read back from the X window must equal those of the same document drawn on the headless
// backend.
TEST_F(CWindowRendererX11Test, EmbeddedDocumentShowsWhatTheHeadlessWindowShows)
{
    Window const parent = hostWindow(30, 40, 400, 300);
    CPaintView* win = document("win", parent);
    CProbeRenderer* renderer = rendererOf(win);
    Window const ours = xWindowOf(renderer);
    ASSERT_NE(ours, 0u);
    // Lets the first frame's paint reach the server before the image is read.
    settle(); // the first frame's paint
    XImage* shown = XGetImage(host.get(), ours, 0, 0, 300, 200, AllPlanes, ZPixmap);
    ASSERT_NE(shown, nullptr);

    // The same document on the headless backend.
    x11->detach();
    CPaintView* other = document("other", 0x77);
    CPlatHeadlessWindow* headless = nativeOf(rendererOf(other));
    ASSERT_NE(headless, nullptr);
    backend.flushPaints();
    int wrong = 0, firstX = -1, firstY = -1;
    // Counts every differing pixel; `wrong++ == 0` is true only at the first mismatch, so firstX
    // and firstY keep its position.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            unsigned long const pixel = XGetPixel(shown, x, y);
            // Only the low 24 bits carry colour on the depth-24 Xvfb, and these are compared with
            // the headless pixel.
            int const rgb = int(pixel & 0xFFFFFF);
            if (rgb != pixelAt(headless, x, y) && wrong++ == 0) {
                firstX = x;
                firstY = y;
            }
        }
    // The image is freed before the checks, which report the count and the first mismatching
    // point.
    XDestroyImage(shown);
    EXPECT_EQ(wrong, 0) << "first at " << firstX << "," << firstY;
    // Not an empty picture on both sides.
    EXPECT_EQ(pixelAt(headless, 5, 5), 0xFF0000);
    EXPECT_EQ(pixelAt(headless, 5, 100), 0x0000FF);
    EXPECT_EQ(pixelAt(headless, 200, 150), 0x102030);
    EXPECT_EQ(x11->getDisplay()->getErrorCount(), 0);
}

// X events sent by the host's connection must reach "rec" as editor events in rec's own
// coordinates.
TEST_F(CWindowRendererX11Test, ForwardedEventsReachTheViewsInViewCoordinates)
{
    Window const parent = hostWindow(30, 40, 400, 300);
    CPaintView* win = document("win", parent, CWindowRenderer::Tag);
    auto* renderer = dynamic_cast<CWindowRenderer*>(win->findObject(".window-renderer"));
    Window const ours = xWindowOf(renderer);
    ASSERT_NE(ours, 0u);
    auto* rec = dynamic_cast<CRecorderView*>(win->findObject(".rec"));
    ASSERT_NE(rec, nullptr);
    rec->isFocusable = true;
    ASSERT_EQ(shared->setFocusedView(renderer, rec, false), 0);
    settle();
    // The window that takes key presses has the keyboard.
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(host.get(), &focus, &revert);
    EXPECT_EQ(focus, ours);
    calls().clear();
    // On "rec" at window (10, 30): global (40, 70).
    send(ours, buttonEvent(ButtonPress, Button1, 10, 30, 40, 70, ShiftMask), ButtonPressMask);
    send(ours, buttonEvent(ButtonRelease, Button1, 10, 30, 40, 70, ShiftMask | Button1Mask), ButtonReleaseMask);
    // Button 3 is the right button, recorded as mouse-press-r at rec (12, 7).
    send(ours, buttonEvent(ButtonPress, Button3, 12, 31, 42, 71), ButtonPressMask);
    send(ours, buttonEvent(ButtonRelease, Button3, 12, 31, 42, 71, Button3Mask), ButtonReleaseMask);
    // Only the root position is set: root (45, 72) minus the host's (30, 40) is window (15, 32),
    // rec (15, 8), as the expected move and wheel lines show.
    XEvent motion{};
    motion.xmotion.type = MotionNotify;
    motion.xmotion.x_root = 45;
    motion.xmotion.y_root = 72;
    send(ours, motion, PointerMotionMask);
    // Button 5 arrives as a wheel step of delta -1.
    send(ours, buttonEvent(ButtonPress, Button5, 15, 32, 45, 72), ButtonPressMask);
    send(ours, buttonEvent(ButtonRelease, Button5, 15, 32, 45, 72), ButtonReleaseMask); // nothing
    // Keys as hosts forward them; Ctrl+C is "c" with Ctrl.
    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.keycode = XKeysymToKeycode(host.get(), XK_c);
    key.xkey.state = ControlMask;
    send(ours, key, KeyPressMask);
    key.xkey.keycode = XKeysymToKeycode(host.get(), XK_Left);
    key.xkey.state = 0;
    send(ours, key, KeyPressMask);
    key.xkey.keycode = XKeysymToKeycode(host.get(), XK_Shift_L); // types nothing: dropped
    send(ours, key, KeyPressMask);
    // `rfind(prefix, 0) == 0` is a prefix test, keeping only the lines recorded by "rec".
    std::vector<std::string> got;
    for (std::string const& line : calls())
        if (line.rfind("rec:", 0) == 0)
            got.push_back(line);
    std::vector<std::string> const expected = {
        "rec:mouse-press is-alt=0 is-ctrl=0 is-double-click=0 is-shift=1 x=10.0000 y=6.0000",
        "rec:mouse-release is-alt=0 is-ctrl=0 is-shift=1 x=10.0000 y=6.0000",
        "rec:mouse-press-r is-alt=0 is-ctrl=0 is-double-click=0 is-shift=0 x=12.0000 y=7.0000",
        "rec:mouse-release-r is-alt=0 is-ctrl=0 is-shift=0 x=12.0000 y=7.0000",
        "rec:mouse-move button=63 is-alt=0 is-button-l=0 is-button-r=0 is-ctrl=0 is-shift=0 x=15.0000 y=8.0000",
        "rec:mouse-enter",
        "rec:mouse-wheel button=63 delta=-1 is-alt=0 is-button-l=0 is-button-r=0 is-ctrl=0 is-shift=0 x=15.0000 "
        "y=8.0000",
        "rec:key-press is-alt=0 is-ctrl=1 is-shift=0 is-special-key=1 keycode=" +
            std::to_string(0x7F16), // the copy shortcut
        "rec:key-press is-alt=0 is-ctrl=0 is-shift=0 is-special-key=1 keycode=" + std::to_string(0x7F0B),
    };
    EXPECT_EQ(got, expected);

    // A drag on "rec" hides the pointer until the button goes up.
    CDragInfo drag;
    // The recorder's events drive a CDragInfo, so the cursor's hide count shows when the drag
    // hides the pointer.
    rec->onEvent = [&](std::string const& event) {
        if (event == "mouse-press")
            drag.start(rec, nullptr, true, true, false);
        else if (event == "mouse-move")
            drag.update(false);
        else if (event == "mouse-release")
            drag.stop();
    };
    send(ours, buttonEvent(ButtonPress, Button1, 10, 30, 40, 70), ButtonPressMask);
    // After the press the count is still 0; the pointer is hidden only at the drag's first step,
    // the move below.
    EXPECT_EQ(x11->getCursor()->getHideCount(), 0); // hidden at the first step
    motion.xmotion.state = Button1Mask;
    motion.xmotion.x_root = 48;
    motion.xmotion.y_root = 80;
    send(ours, motion, PointerMotionMask);
    EXPECT_EQ(x11->getCursor()->getHideCount(), 1);
    send(ours, buttonEvent(ButtonRelease, Button1, 15, 32, 45, 72, Button1Mask), ButtonReleaseMask);
    EXPECT_EQ(x11->getCursor()->getHideCount(), 0);
    rec->onEvent = nullptr;

    // A nested event loop takes what the display has for us.
    calls().clear();
    // Sent without settle(), so only the nested loop in processApplicationEvents can deliver it;
    // XSync first makes sure the server has the event.
    key.xany.window = ours;
    key.xkey.keycode = XKeysymToKeycode(host.get(), XK_Escape);
    XSendEvent(host.get(), ours, False, KeyPressMask, &key);
    XSync(host.get(), False);
    EXPECT_TRUE(CWindowSharedData::processApplicationEvents(true, 1));
    EXPECT_EQ(calls(),
              std::vector<std::string>{"rec:key-press is-alt=0 is-ctrl=0 is-shift=0 is-special-key=1 keycode=" +
                                       std::to_string(0x7F01)});
    EXPECT_EQ(x11->getDisplay()->getErrorCount(), 0);
}

// Two editor windows side by side; a key reaches "rec" only when sent to the window the keyboard
// hook names.
TEST_F(CWindowRendererX11Test, KeysReachOnlyTheWindowTheKeyboardHookNames)
{
    CPaintView* win = document("win", hostWindow(30, 40, 300, 200), CWindowRenderer::Tag);
    CPaintView* other = document("other", hostWindow(330, 40, 300, 200), CWindowRenderer::Tag);
    auto* renderer = dynamic_cast<CWindowRenderer*>(win->findObject(".window-renderer"));
    Window const ours = xWindowOf(renderer), theirs = xWindowOf(other);
    ASSERT_NE(ours, 0u);
    ASSERT_NE(theirs, 0u);
    auto* rec = dynamic_cast<CRecorderView*>(win->findObject(".rec"));
    ASSERT_NE(rec, nullptr);
    rec->isFocusable = true;
    ASSERT_EQ(shared->setFocusedView(renderer, rec, false), 0);
    settle();
    struct Case {
        char const* what;
        Window to;
        bool isHooked;
        int reached;
    };
    // The cases run in order: the third empties the hook, which then stays empty.
    for (Case const& c :
         {Case{"the hook's window", ours, true, 1}, Case{"another window of the editor", theirs, true, 0},
          Case{"an empty hook", ours, false, 0}}) {
        SCOPED_TRACE(c.what);
        if (!c.isHooked)
            KeyboardHook.resetHook();
        calls().clear();
        XEvent key{};
        key.xkey.type = KeyPress;
        key.xkey.keycode = XKeysymToKeycode(host.get(), XK_a);
        // An "a" press is counted as a key-press on rec, once or not at all.
        send(c.to, key, KeyPressMask);
        EXPECT_EQ(std::count_if(calls().begin(), calls().end(),
                                [](std::string const& line) { return line.rfind("rec:key-press", 0) == 0; }),
                  c.reached);
    }
    EXPECT_EQ(x11->getDisplay()->getErrorCount(), 0);
}

// The popup is its own override-redirect top-level window under the button, takes the keyboard,
// and closes on a press outside it.
TEST_F(CWindowRendererX11GroupTest, PopupOpensUnderItsOpenerAndAnOutsidePressClosesIt)
{
    Window const main = xWindowOf(mainRoot);
    ASSERT_NE(main, 0u);
    ASSERT_EQ(openPopup(), 0);
    settle();
    auto* popupRoot = dynamic_cast<CView*>(button->findObject(".popup-1"));
    ASSERT_NE(popupRoot, nullptr);
    Window const popup = xWindowOf(popupRoot);
    ASSERT_NE(popup, 0u);
    // A top-level window of its own, its top-left on the opener's
    // bottom-left (the host's window at (30, 40), the button 24 high).
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(host.get(), popup, &a));
    EXPECT_TRUE(a.override_redirect);
    EXPECT_EQ(a.map_state, IsViewable);
    EXPECT_EQ(a.x, 30);
    // 64 is the host window's top 40 plus the 24-high button the popup sits under.
    EXPECT_EQ(a.y, 64);
    EXPECT_EQ(a.width, 80);
    EXPECT_EQ(a.height, 40);
    EXPECT_TRUE(isOnDesktop(popup));
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(host.get(), &focus, &revert);
    EXPECT_EQ(focus, popup);
    // The popup's bottom-right pixel (79, 39) shows its green fill.
    XImage* shown = XGetImage(host.get(), popup, 79, 39, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(XGetPixel(shown, 0, 0) & 0xFFFFFF, 0x00FF00u);
    XDestroyImage(shown);

    // A press on the main window, away from the popup.
    send(main, buttonEvent(ButtonPress, Button1, 250, 150, 280, 190), ButtonPressMask);
    send(main, buttonEvent(ButtonRelease, Button1, 250, 150, 280, 190, Button1Mask), ButtonReleaseMask);
    EXPECT_EQ(button->findObject(".popup-1"), nullptr);
    EXPECT_EQ(group->getPopupWindow(), nullptr);
    EXPECT_FALSE(isOnDesktop(popup));
    // Only the main window's X window is left on the backend.
    EXPECT_EQ(x11->getWindows().size(), 1u);
    EXPECT_EQ(x11->getDisplay()->getErrorCount(), 0);
}

// When the host destroys the parent window, the main window and its popup close and the backend
// holds no windows.
TEST_F(CWindowRendererX11GroupTest, HostDestroyingItsWindowClosesTheEditorAndItsPopup)
{
    ASSERT_NE(xWindowOf(mainRoot), 0u);
    ASSERT_EQ(openPopup(), 0);
    settle();
    ASSERT_EQ(x11->getWindows().size(), 2u);
    XDestroyWindow(host.get(), hostParent);
    settle();
    // Lets the loop run the closing steps that settle() alone may not reach.
    runLoopFor(1.0);
    settle();
    EXPECT_EQ(ui->findObject(".main"), nullptr);
    EXPECT_TRUE(x11->getWindows().empty());
    EXPECT_EQ(group->getWindowCount(), 0);
    // Nothing was asked of the server for the window that went with the host's.
    EXPECT_EQ(x11->getDisplay()->getErrorCount(), 0);
}

// Shutting down the X connection's socket makes the backend see a lost connection and close the
// editor's windows.
TEST_F(CWindowRendererX11GroupTest, LostConnectionClosesTheEditorAndItsPopup)
{
    ASSERT_NE(xWindowOf(mainRoot), 0u);
    ASSERT_EQ(openPopup(), 0);
    settle();
    ASSERT_EQ(x11->getWindows().size(), 2u);
    CPlatX11Display* connection = x11->getDisplay();
    shutdown(ConnectionNumber(connection->getDisplay()), SHUT_RDWR);
    // The fd watch reads the broken connection (waited for, with room for a
    // slow machine), then the loop runs.
    for (int i = 0; i < 100 && !connection->isLost(); ++i)
        mainLoop().pollFdWatches(100);
    drainLoop();
    runLoopFor(1.0);
    EXPECT_TRUE(connection->isLost());
    EXPECT_EQ(ui->findObject(".main"), nullptr);
    EXPECT_TRUE(x11->getWindows().empty());
    EXPECT_EQ(group->getWindowCount(), 0);
}

#else

// Keeps the test target non-empty, showing a skip when built without X11.
TEST(CWindowRendererX11, BuiltWithoutX11)
{
    GTEST_SKIP() << "built without X11";
}

#endif
