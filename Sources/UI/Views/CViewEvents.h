#pragma once
// The names of the input and focus events the windows raise on views, the
// views' own events (popups, states, layout) and the keys of their maps, each
// written once: producers and handlers use these names, so a misspelt one
// fails to compile instead of going unheard. The
// form is the native window's (Platform/CPlatWindowEvents.h): char arrays in
// a closed struct, usable wherever a C string or a CString is taken. A name
// the native window already reports is that same array, so a view reads
// every name of its input here. The texts are the framework's own.
#include "Platform/CPlatWindowEvents.h"
#include "UI/Graphics/CGraphicsEvents.h"
#include "UI/Params/CParamEvents.h"
#include "Core/Objects/CTargetEvents.h"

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

    // Closing and popups, as the windows raise them on a view.
    static constexpr char PreCloseWindow[] = "pre-close-window";
    static constexpr char PopupCreated[] = "popup-created";
    static constexpr char PopupClosed[] = "popup-closed";
    // A view's popup: opened or closed, and the choice made in it.
    static constexpr char PopupToggle[] = "popup-toggle";
    static constexpr char PopupResult[] = "popup-result";
    // Set-up and layout: the view is ready, its area changed, its scroll
    // bars follow, and a target asks for the area updates.
    static constexpr char ViewReady[] = "view-ready";
    static constexpr auto& ViewAreaUpdate = CTargetEvents::ViewAreaUpdate;
    static constexpr char UpdateScroller[] = "update-scroller";
    static constexpr auto& RequestViewAreaUpdates = CTargetEvents::RequestViewAreaUpdates;
    // States: set and unset by name, a transition's frame and its end.
    static constexpr char SetState[] = "set-state";
    static constexpr char UnsetState[] = "unset-state";
    static constexpr char Timer[] = "timer";
    static constexpr char StateReady[] = "state-ready";
    // A gradient's frame, and the palette the view draws with changed.
    static constexpr char GradientTimer[] = "gradient-timer";
    static constexpr auto& DynamicPaletteUpdated = CGraphicsEvents::DynamicPaletteUpdated;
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

    // "popup-toggle": the popup's template, whether a press while one is
    // closing still opens one, and where it opens.
    static constexpr char PopupTag[] = "popup-tag";
    static constexpr char IsPopupToggleAlwaysCreate[] = "is-popup-toggle-always-create";
    static constexpr char IsManualCoords[] = "is-manual-coords";
    static constexpr char IsSameWidth[] = "is-same-width";
    static constexpr char DoShowError[] = "do-showerror";
    static constexpr char ShiftX[] = "shift-x";
    static constexpr char ShiftY[] = "shift-y";
    static constexpr char WidthModif[] = "width-modif";
    // "popup-toggle" of an error message: its texts and its owner.
    static constexpr char Title[] = "title";
    static constexpr char TitleMessage[] = "title-message";
    static constexpr char IsCopyToClipboardHidden[] = "is-copy-to-clipboard-hidden";
    static constexpr char OwnerWindow[] = "owner-window";
    // "popup-result": the view that handed it on, the list and the item
    // chosen.
    static constexpr char Source[] = "source";
    static constexpr char ListId[] = "list-id";
    static constexpr auto& Index = CParamEventKeys::Index;
    static constexpr char Text[] = "text";
    // "popup-result": the choice joins the undo step of the one before.
    static constexpr char CombineChanges[] = "combine-changes";
    // "set-state" and "unset-state": the states, by name.
    static constexpr char State[] = "state";
};

} // namespace ziq
