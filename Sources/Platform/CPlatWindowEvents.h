#pragma once
// The names of the events a native window reports to its client and the keys
// of their parameters, each written once: the backends raise them and the
// editor's windows and views handle them through these names, so a misspelt
// name fails to compile instead of going unheard. Each is a char array in a
// struct: a struct is closed (every name of the family sits in this one
// place), and an array converts wherever a C string or a CString is taken.
// Names that X11 takes as macros (KeyPress, KeyRelease) end in "-ed".
// The texts are the framework's own.

namespace ziq {

struct CPlatWindowEvents {
    static constexpr char MouseButton[] = "mouse-button";
    static constexpr char MouseXButton[] = "mouse-xbutton";
    static constexpr char MouseMove[] = "mouse-move";
    static constexpr char MouseWheel[] = "mouse-wheel";
    static constexpr char MouseExit[] = "mouse-exit";
    static constexpr char KeyPressed[] = "key-press";
    static constexpr char Paint[] = "paint";
    static constexpr char CloseWindow[] = "close-window";
    static constexpr char WindowShown[] = "window-shown";
    static constexpr char WindowHidden[] = "window-hidden";
    // The keyboard went to a window that is none of the editor's.
    static constexpr char FocusLost[] = "focus-lost";
};

struct CPlatWindowEventKeys {
    // Pointer position (global) and a paint's dirty rectangle (in the window).
    static constexpr char X[] = "x";
    static constexpr char Y[] = "y";
    static constexpr char Width[] = "width";
    static constexpr char Height[] = "height";
    // Modifiers and buttons held.
    static constexpr char IsAlt[] = "is-alt";
    static constexpr char IsCtrl[] = "is-ctrl";
    static constexpr char IsShift[] = "is-shift";
    static constexpr char IsButtonL[] = "is-button-l";
    static constexpr char IsButtonR[] = "is-button-r";
    // A button's press or release.
    static constexpr char Button[] = "button";
    static constexpr char IsButtonDown[] = "is-button-down";
    static constexpr char IsDoubleClick[] = "is-double-click";
    static constexpr char XButton[] = "xbutton";
    // A wheel step: 1 or -1.
    static constexpr char Delta[] = "delta";
    // A key press.
    static constexpr char KeyCode[] = "keycode";
    static constexpr char IsSpecialKey[] = "is-special-key";
};

} // namespace ziq
