#pragma once
// X events made into the framework's window events, without a display:
// buttons, motion, wheel, leaving, keys and exposures. One translator per
// window: it keeps the buttons the window saw pressed and counts clicks,
// which X leaves to its clients.
//
// Positions are the event's root coordinates (global, top-left), the same
// space the framework's pointer position is in. Ctrl is the Control key; a
// Control-click stays a left click.
#include <X11/Xlib.h>

#include "Platform/CPlatWindow.h"

namespace ziq {

class CPlatX11EventTranslate {
public:
    static constexpr unsigned long DefaultDoubleClickMs = 400;
    // How far (each way, root pixels) a press may be from the one before to
    // count as its next click.
    static constexpr int ClickDistance = 4;

    struct CResult {
        char const* name = nullptr;
        bool hasParams = false; // false: the event goes without a map
        CPlatEventParams params;
    };

    // Each returns false when the event raises nothing.
    bool button(XButtonEvent const& event, CResult& out);
    bool motion(XMotionEvent const& event, CResult& out);
    bool leave(XCrossingEvent const& event, CResult& out);
    // A key press: the keysym and the text it types (Latin-1, looked up
    // without Control, so Ctrl+C gives "c"). A key without a code is dropped.
    static bool key(unsigned int state, KeySym keysym, char const* text, int length, CResult& out);
    // The framework's code of a key: 0x7F.. for the editing and moving keys,
    // else the first UTF-16 unit of its text; 0 when it has none. Characters
    // share codes with those keys (U+7F01..), so isSpecialKey says which.
    static int keyCode(KeySym keysym, char const* text, int length, bool* isSpecialKey = nullptr);

    void setDoubleClickTime(unsigned long ms) { doubleClickMs = ms; }
    bool isButtonLDown() const { return isButtonL; }
    bool isButtonRDown() const { return isButtonR; }

private:
    void common(unsigned int state, int rootX, int rootY, CResult& out) const;
    int countClick(unsigned int button, int x, int y, Time time);

    bool isButtonL = false;
    bool isButtonR = false;
    unsigned long doubleClickMs = DefaultDoubleClickMs;
    unsigned int lastButton = 0;
    int lastX = 0, lastY = 0;
    Time lastTime = 0;
    int clickCount = 0;
};

// Joins a run of Expose events (the server says how many follow) into one
// rectangle for "paint".
class CPlatX11ExposeJoin {
public:
    // True at the last Expose of a run: `paint` gets "x", "y", "width",
    // "height" of the union of the run.
    bool add(XExposeEvent const& event, CPlatEventParams& paint);

private:
    bool isOpen = false;
    long left = 0, top = 0, right = 0, bottom = 0;
};

} // namespace ziq
