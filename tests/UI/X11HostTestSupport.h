#pragma once
// An Xvfb of the test's own, a connection playing the host, and our X11
// window backend on the display, with the host's side of events and what
// it reads back. Include after the framework's headers: X's macros
// ("Bool", "None") would take their names.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "Core/MainLoopTestSupport.h"
#include "UI/RendererTestSupport.h"
#include "UI/WindowGroupTestSupport.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"

// Xlib with these.
#include "Platform/X11/CPlatX11Display.h"
#include "Platform/X11/CPlatX11Window.h"

#include <X11/Xutil.h>

#include "Platform/X11/X11ServerTestSupport.h"

namespace ziqtest {

struct X11HostFixture {
    ziqtest::X11Server server;
    std::unique_ptr<Display, ziqtest::DisplayCloser> host;
    std::unique_ptr<ziq::CPlatX11WindowBackend> x11;

    // The display and the host's connection to it; false (a failure noted
    // where the connection failed) when the test cannot go on.
    bool startHost()
    {
        if (!server.startXvfb(24))
            return false;
        mainLoop().setMainThread();
        host.reset(XOpenDisplay(server.name.c_str()));
        EXPECT_TRUE(host) << "no connection to " << server.name;
        return host != nullptr;
    }

    // With our backend attached to the display as well.
    bool start()
    {
        if (!startHost())
            return false;
        x11 = std::make_unique<ziq::CPlatX11WindowBackend>(server.name.c_str());
        EXPECT_TRUE(x11->isOpen());
        x11->attach();
        return true;
    }

    // A top-level window of the host's, placed where asked (no window
    // manager moves it); unmapped windows are the host's to size and map.
    Window hostWindow(int x, int y, int w, int h, bool isMapped = true)
    {
        Display* d = host.get();
        Window const window = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), 0, 0, 0);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        XChangeWindowAttributes(d, window, CWOverrideRedirect, &a);
        if (isMapped)
            XMapWindow(d, window);
        XSync(d, False);
        return window;
    }

    // What a host's run loop does for a while: our events, then a pump.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            XSync(host.get(), False);
            XSync(x11->getDisplay()->getDisplay(), False);
            x11->getDisplay()->processEvents();
            drainLoop();
        }
    }

    void send(Window to, XEvent event, long mask)
    {
        event.xany.window = to;
        XSendEvent(host.get(), to, False, mask, &event);
        settle();
    }

    static XEvent buttonEvent(int type, unsigned int number, int x, int y, int rootX, int rootY, unsigned int state = 0)
    {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.button = number;
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.x_root = rootX;
        e.xbutton.y_root = rootY;
        e.xbutton.state = state;
        e.xbutton.time = CurrentTime;
        return e;
    }

    static Window xWindowOf(ziq::CObject* rendererOrRoot)
    {
        auto* renderer = dynamic_cast<ziq::CWindowRenderer*>(rendererOrRoot);
        if (!renderer && rendererOrRoot)
            renderer = dynamic_cast<ziq::CWindowRenderer*>(rendererOrRoot->findObject(".window-renderer"));
        auto* native = renderer ? dynamic_cast<ziq::CPlatX11Window*>(renderer->nativeWindow) : nullptr;
        return native ? native->getWindow() : 0;
    }

    // A left-button event at the point (x, y) of window w, whose top-left
    // corner stands at (left, top) on the display; moves hold the button.
    void leftButton(Window w, int type, int x, int y, int left, int top)
    {
        XSync(x11->getDisplay()->getDisplay(), False);
        if (type == MotionNotify) {
            XEvent m{};
            m.xmotion.type = MotionNotify;
            m.xmotion.x = x;
            m.xmotion.y = y;
            m.xmotion.x_root = left + x;
            m.xmotion.y_root = top + y;
            m.xmotion.state = Button1Mask;
            send(w, m, PointerMotionMask);
            return;
        }
        send(w, buttonEvent(type, Button1, x, y, left + x, top + y, type == ButtonRelease ? Button1Mask : 0),
             type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
    }

    // Whether the window is among the root's children now.
    bool isOnDesktop(Window window)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree(host.get(), DefaultRootWindow(host.get()), &root, &parent, &children, &count);
        bool const found = std::find(children, children + count, window) != children + count;
        if (children)
            XFree(children);
        return found;
    }
};

// The editor's window group on the display, its main window in a host's
// window. A test's SetUp calls this one's first and stops when skipped.
class X11WindowGroupFixture : public WindowGroupFixture, public X11HostFixture {
protected:
    void SetUp() override
    {
        WindowGroupFixture::SetUp();
        ensureClass(CPopupCycleRoot::Tag, &CPopupCycleRoot::create, &ziq::CView::registerHandlers);
        ensureClass(ziq::CWindowRenderer::Tag, &ziq::CWindowRenderer::create, &ziq::CWindowRenderer::registerHandlers);
        if (!start())
            GTEST_SKIP() << "Xvfb did not start";
    }
    void TearDown() override
    {
        WindowGroupFixture::TearDown();
        x11.reset();
    }

    // The main window, "main" of width x height along the bottom of a host
    // window (`hostParent`) at (x, y), initialised up to its children; more
    // attributes follow the window's own.
    ziq::CView* hostedMainRoot(int x, int y, int hostWidth, int hostHeight, int width, int height, Attrs more = {})
    {
        hostParent = hostWindow(x, y, hostWidth, hostHeight);
        holder->setAttributePlain<void*>("ParentWindow", reinterpret_cast<void*>(uintptr_t(hostParent)), false);
        auto* root = static_cast<ziq::CView*>(add(ui, "main", CPopupCycleRoot::Tag));
        std::string const w = std::to_string(width);
        std::string const h = std::to_string(height);
        more.insert(more.begin(), {{"is-root-view", "true"},
                                   {"width", w.c_str()},
                                   {"height", h.c_str()},
                                   {"window-alignment", "bottom"},
                                   {"is-main-renderer", "true"}});
        for (auto const& [key, value] : more)
            EXPECT_EQ(root->setAttribute(key, value, false), 0);
        EXPECT_EQ(root->init(), 0);
        EXPECT_EQ(root->initAttrs(), 0);
        return root;
    }

    Window hostParent = 0;
};

} // namespace ziqtest
