#include "Platform/X11/CPlatX11EventTranslate.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "Platform/CPlatWindowEvents.h"

namespace ziq {

namespace {

struct KeyRow {
    KeySym keysym;
    int code;
};

constexpr KeyRow KeyTable[] = {
    {XK_BackSpace, 0x7F04},
    {XK_Tab, 0x7F05},
    {XK_ISO_Left_Tab, 0x7F05},
    {XK_Return, 0x7F06},
    {XK_KP_Enter, 0x7F06},
    {XK_Escape, 0x7F01},
    {XK_Delete, 0x7F03},
    {XK_Home, 0x7F07},
    {XK_End, 0x7F08},
    {XK_Prior, 0x7F09},
    {XK_Next, 0x7F0A},
    {XK_Left, 0x7F0B},
    {XK_Right, 0x7F0C},
    {XK_Up, 0x7F0D},
    {XK_Down, 0x7F0E},
    // Insert types nothing itself; Ctrl+Insert and Shift+Insert are copy and paste.
    {XK_Insert, 0x7F02},
    {XK_KP_Insert, 0x7F02},
};

// Keysyms of Unicode characters outside Latin-1 carry the code point.
constexpr KeySym UnicodeKeysymBase = 0x01000000;

} // namespace

void CPlatX11EventTranslate::common(unsigned int state, int rootX, int rootY, CResult& out) const
{
    out.hasParams = true;
    out.params.setInt(CPlatWindowEventKeys::IsButtonL, isButtonL);
    out.params.setInt(CPlatWindowEventKeys::IsButtonR, isButtonR);
    out.params.setInt(CPlatWindowEventKeys::IsAlt, (state & Mod1Mask) != 0);
    out.params.setInt(CPlatWindowEventKeys::IsCtrl, (state & ControlMask) != 0);
    out.params.setInt(CPlatWindowEventKeys::IsShift, (state & ShiftMask) != 0);
    out.params.setDouble(CPlatWindowEventKeys::X, rootX);
    out.params.setDouble(CPlatWindowEventKeys::Y, rootY);
}

int CPlatX11EventTranslate::countClick(unsigned int button, int x, int y, Time time)
{
    // Time is the server's 32-bit millisecond clock: it wraps.
    uint32_t const since = uint32_t(time - lastTime);
    bool const isNext = clickCount > 0 && button == lastButton && since <= doubleClickMs &&
                        std::abs(x - lastX) <= ClickDistance && std::abs(y - lastY) <= ClickDistance;
    clickCount = isNext ? clickCount + 1 : 1;
    lastButton = button;
    lastX = x;
    lastY = y;
    lastTime = time;
    return clickCount;
}

bool CPlatX11EventTranslate::button(XButtonEvent const& event, CResult& out)
{
    bool const isDown = event.type == ButtonPress;
    if (event.type != ButtonPress && event.type != ButtonRelease)
        return false;
    if (event.button == Button4 || event.button == Button5) {
        // A wheel step is a press; its release and the sideways buttons 6
        // and 7 mean nothing here.
        if (!isDown)
            return false;
        common(event.state, event.x_root, event.y_root, out);
        out.params.setInt(CPlatWindowEventKeys::Delta, event.button == Button4 ? 1 : -1);
        out.name = CPlatWindowEvents::MouseWheel;
        return true;
    }
    int code;
    int xbutton = 0;
    switch (event.button) {
    case Button1:
        code = 76;
        isButtonL = isDown;
        break;
    case Button2:
        code = 2;
        break;
    case Button3:
        code = 82;
        isButtonR = isDown;
        break;
    case 8:
        code = 3;
        xbutton = 2;
        break;
    case 9:
        code = 4;
        xbutton = 1;
        break;
    default:
        return false;
    }
    int clicks;
    if (isDown)
        clicks = countClick(event.button, event.x_root, event.y_root, event.time);
    else
        clicks = event.button == lastButton ? std::max(clickCount, 1) : 1;
    out.params.setInt(CPlatWindowEventKeys::Button, code);
    out.params.setInt(CPlatWindowEventKeys::IsButtonDown, isDown);
    out.params.setInt(CPlatWindowEventKeys::IsDoubleClick, clicks % 2 == 0);
    common(event.state, event.x_root, event.y_root, out);
    if (xbutton)
        out.params.setInt(CPlatWindowEventKeys::XButton, xbutton);
    out.name = xbutton ? CPlatWindowEvents::MouseXButton : CPlatWindowEvents::MouseButton;
    return true;
}

bool CPlatX11EventTranslate::motion(XMotionEvent const& event, CResult& out)
{
    if (event.type != MotionNotify)
        return false;
    // A drag and a plain move raise the same map: the buttons held are the
    // ones this window saw pressed.
    common(event.state, event.x_root, event.y_root, out);
    out.name = CPlatWindowEvents::MouseMove;
    return true;
}

bool CPlatX11EventTranslate::leave(XCrossingEvent const& event, CResult& out)
{
    // Into a child window or for a grab is not leaving the view.
    if (event.type != LeaveNotify || event.mode != NotifyNormal || event.detail == NotifyInferior)
        return false;
    out.name = CPlatWindowEvents::MouseExit;
    out.hasParams = false;
    return true;
}

int CPlatX11EventTranslate::keyCode(KeySym keysym, char const* text, int length, bool* isSpecialKey)
{
    if (isSpecialKey)
        *isSpecialKey = false;
    for (KeyRow const& row : KeyTable) {
        if (row.keysym == keysym) {
            if (isSpecialKey)
                *isSpecialKey = true;
            return row.code;
        }
    }
    if (keysym > UnicodeKeysymBase + 0xFF && keysym <= UnicodeKeysymBase + 0x10FFFF) {
        unsigned long const point = keysym - UnicodeKeysymBase;
        // The first unit: a high surrogate past the basic plane.
        return point > 0xFFFF ? int(0xD800 + ((point - 0x10000) >> 10)) : int(point);
    }
    if (!text || length <= 0)
        return 0;
    return static_cast<unsigned char>(text[0]);
}

bool CPlatX11EventTranslate::key(unsigned int state, KeySym keysym, char const* text, int length, CResult& out)
{
    bool isSpecialKey = false;
    int const code = keyCode(keysym, text, length, &isSpecialKey);
    // A dead key or a modifier alone types nothing: no key code to give.
    if (code == 0)
        return false;
    out.hasParams = true;
    out.params.setInt(CPlatWindowEventKeys::IsAlt, (state & Mod1Mask) != 0);
    out.params.setInt(CPlatWindowEventKeys::IsCtrl, (state & ControlMask) != 0);
    out.params.setInt(CPlatWindowEventKeys::IsShift, (state & ShiftMask) != 0);
    out.params.setInt(CPlatWindowEventKeys::KeyCode, code);
    out.params.setInt(CPlatWindowEventKeys::IsSpecialKey, isSpecialKey);
    out.name = CPlatWindowEvents::KeyPressed;
    return true;
}

bool CPlatX11ExposeJoin::add(XExposeEvent const& event, CPlatEventParams& paint)
{
    long const l = event.x, t = event.y, r = l + event.width, b = t + event.height;
    if (event.width > 0 && event.height > 0) {
        if (!isOpen) {
            left = l;
            top = t;
            right = r;
            bottom = b;
            isOpen = true;
        } else {
            left = std::min(left, l);
            top = std::min(top, t);
            right = std::max(right, r);
            bottom = std::max(bottom, b);
        }
    }
    if (event.count > 0 || !isOpen)
        return false;
    isOpen = false;
    paint.setDouble(CPlatWindowEventKeys::X, double(left));
    paint.setDouble(CPlatWindowEventKeys::Y, double(top));
    paint.setDouble(CPlatWindowEventKeys::Width, double(right - left));
    paint.setDouble(CPlatWindowEventKeys::Height, double(bottom - top));
    return true;
}

} // namespace ziq
