#pragma once
// The names of the input and focus events the windows raise on views and the
// keys of their maps, each written once: producers and handlers use these
// names, so a misspelt one fails to compile instead of going unheard. The
// form is the native window's (Platform/CPlatWindowEvents.h): char arrays in
// a closed struct, usable wherever a C string or a CString is taken. A name
// the native window already reports is that same array, so a view reads
// every name of its input here. The texts are the framework's own.
#include "Platform/CPlatWindowEvents.h"

namespace ziq {

struct CViewEvents {
    // As the native window reports them (the renderer forwards them).
    static constexpr auto& MouseButton = CPlatWindowEvents::MouseButton;
    static constexpr auto& MouseXButton = CPlatWindowEvents::MouseXButton;
    static constexpr auto& MouseMove = CPlatWindowEvents::MouseMove;
    static constexpr auto& MouseWheel = CPlatWindowEvents::MouseWheel;
    static constexpr auto& MouseExit = CPlatWindowEvents::MouseExit;
    static constexpr auto& KeyPressed = CPlatWindowEvents::KeyPressed;
    static constexpr auto& Paint = CPlatWindowEvents::Paint;
    static constexpr auto& CloseWindow = CPlatWindowEvents::CloseWindow;
    static constexpr auto& WindowShown = CPlatWindowEvents::WindowShown;
    static constexpr auto& WindowHidden = CPlatWindowEvents::WindowHidden;

    // A button's press and release on the view under the pointer (or the
    // view that took the press); "-r" for the right button.
    static constexpr char MousePress[] = "mouse-press";
    static constexpr char MousePressR[] = "mouse-press-r";
    static constexpr char MouseRelease[] = "mouse-release";
    static constexpr char MouseReleaseR[] = "mouse-release-r";
    static constexpr char MouseCancel[] = "mouse-cancel";
    static constexpr char MouseCancelR[] = "mouse-cancel-r";
    static constexpr char MouseXButtonPress[] = "mouse-xbutton-press";
    static constexpr char MouseXButtonRelease[] = "mouse-xbutton-release";
    // Hover: the chain of views under the pointer.
    static constexpr char MouseEnter[] = "mouse-enter";
    static constexpr char MouseTopExit[] = "mouse-top-exit";
    static constexpr char AutoClick[] = "auto-click";
    static constexpr char ResetAutoClick[] = "reset-auto-click";
    // Keyboard and focus.
    static constexpr char KeyReleased[] = "key-release";
    static constexpr char Focus[] = "focus";
    static constexpr char Blur[] = "blur";
    static constexpr char FocusLost[] = "focus-lost";
    static constexpr char ChangeKeyFocus[] = "change-key-focus";
    // The pointer moved by the editor.
    static constexpr char MoveMouseCursor[] = "move-mouse-cursor";
    static constexpr char WrapAroundMouseCursor[] = "wrap-around-mouse-cursor";
};

struct CViewEventKeys {
    // As the native window reports them; the renderer makes x and y the
    // view's own.
    static constexpr auto& X = CPlatWindowEventKeys::X;
    static constexpr auto& Y = CPlatWindowEventKeys::Y;
    static constexpr auto& Width = CPlatWindowEventKeys::Width;
    static constexpr auto& Height = CPlatWindowEventKeys::Height;
    static constexpr auto& IsAlt = CPlatWindowEventKeys::IsAlt;
    static constexpr auto& IsCtrl = CPlatWindowEventKeys::IsCtrl;
    static constexpr auto& IsShift = CPlatWindowEventKeys::IsShift;
    static constexpr auto& IsButtonL = CPlatWindowEventKeys::IsButtonL;
    static constexpr auto& IsButtonR = CPlatWindowEventKeys::IsButtonR;
    static constexpr auto& Button = CPlatWindowEventKeys::Button;
    static constexpr auto& IsButtonDown = CPlatWindowEventKeys::IsButtonDown;
    static constexpr auto& IsDoubleClick = CPlatWindowEventKeys::IsDoubleClick;
    static constexpr auto& XButton = CPlatWindowEventKeys::XButton;
    static constexpr auto& Delta = CPlatWindowEventKeys::Delta;
    static constexpr auto& KeyCode = CPlatWindowEventKeys::KeyCode;
    static constexpr auto& IsSpecialKey = CPlatWindowEventKeys::IsSpecialKey;

    static constexpr char IsXButton1[] = "is-xbutton1";
    static constexpr char IsXButton2[] = "is-xbutton2";
    static constexpr char IsRightClickSimulated[] = "is-right-click-simulated";
    // A scroll that pans rather than drags the bar.
    static constexpr char IsPan[] = "is-pan";
    // Focus: the view to focus, and whether Tab moved it there.
    static constexpr char KeyFocusView[] = "key-focus-view";
    static constexpr char IsTab[] = "is-tab";
    // "move-mouse-cursor": no hover update, and the wrap of a drag.
    static constexpr char IsSkipUpdate[] = "is-skip-update";
    static constexpr char IsWrapAround[] = "is-wrap-around";
};

} // namespace ziq
