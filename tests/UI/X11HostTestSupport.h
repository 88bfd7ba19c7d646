#pragma once
// An Xvfb of the test's own, a connection playing the host, and our X11
// window backend on the display, with the host's side of events and what
// it reads back. Include after the framework's headers: X's macros
// ("Bool", "None") would take their names.
#include <algorithm>
#include <memory>

#include "Core/MainLoopTestSupport.h"
#include "Platform/X11/CPlatX11Display.h"
#include "Platform/X11/CPlatX11Window.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"

#include <X11/Xutil.h>

#include "Platform/X11/X11ServerTestSupport.h"

namespace ziqtest {

struct X11HostFixture {
    ziqtest::X11Server server;
    std::unique_ptr<Display, ziqtest::DisplayCloser> host;
    std::unique_ptr<ziq::CPlatX11WindowBackend> x11;

    bool start()
    {
        if (!server.startXvfb(24))
            return false;
        mainLoop().setMainThread();
        host.reset(XOpenDisplay(server.name.c_str()));
        x11 = std::make_unique<ziq::CPlatX11WindowBackend>(server.name.c_str());
        EXPECT_TRUE(host && x11->isOpen());
        x11->attach();
        return true;
    }

    Window hostWindow(int x, int y, int w, int h)
    {
        Display* d = host.get();
        Window const window = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), 0, 0, 0);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        XChangeWindowAttributes(d, window, CWOverrideRedirect, &a);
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

} // namespace ziqtest
