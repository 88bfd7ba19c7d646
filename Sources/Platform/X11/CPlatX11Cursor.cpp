#include "Platform/X11/CPlatX11Cursor.h"

#include <X11/extensions/Xfixes.h>

#include <cmath>

#include "Platform/X11/CPlatX11Display.h"
// Last: Xlib's names stand for the pointers from here on.
#include "Platform/X11/CPlatX11Api.h"

namespace ziq {

CPlatX11Cursor::CPlatX11Cursor(Display* display) : display(display), root(DefaultRootWindow(display))
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Hiding the pointer came with version 4 of the extension.
    hasFixes = XFixesQueryExtension(display, &eventBase, &errorBase) && XFixesQueryVersion(display, &major, &minor) &&
               major >= 4;
}

CPlatX11Cursor::~CPlatX11Cursor()
{
    // A lost connection took the server's count with it.
    if (CPlatX11Display::isLost(display))
        return;
    while (hidden > 0)
        show();
    XFlush(display);
}

void CPlatX11Cursor::hide()
{
    if (!hasFixes || CPlatX11Display::isLost(display))
        return;
    XFixesHideCursor(display, root);
    ++hidden;
    XFlush(display);
}

void CPlatX11Cursor::show()
{
    // A show without a hide of ours would unbalance the server's count.
    if (!hasFixes || hidden <= 0 || CPlatX11Display::isLost(display))
        return;
    XFixesShowCursor(display, root);
    --hidden;
    XFlush(display);
}

void CPlatX11Cursor::warp(double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y) || CPlatX11Display::isLost(display))
        return;
    XWarpPointer(display, None, root, 0, 0, 0, 0, int(std::lround(x)), int(std::lround(y)));
    XFlush(display);
}

CPlatPointerState CPlatX11Cursor::query()
{
    Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    CPlatPointerState state;
    if (CPlatX11Display::isLost(display))
        return state;
    // False: the pointer is on another screen of the display; its position
    // there means nothing to our windows, the buttons and keys still count.
    bool const isOnScreen = XQueryPointer(display, root, &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask);
    if (isOnScreen) {
        state.x = rootX;
        state.y = rootY;
    }
    state.isButtonL = (mask & Button1Mask) != 0;
    state.isButtonR = (mask & Button3Mask) != 0;
    state.isAlt = (mask & Mod1Mask) != 0;
    state.isCtrl = (mask & ControlMask) != 0;
    state.isShift = (mask & ShiftMask) != 0;
    return state;
}

} // namespace ziq
