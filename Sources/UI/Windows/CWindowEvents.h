#pragma once
// The names of the events of the editor's windows and their helpers (the
// renderer's upkeep and timers, the closer, the openers) and the keys of
// their maps, each written once: senders, listeners and handlers use these
// names, so a misspelt one fails to compile instead of going unheard. The
// form is the native window's (Platform/CPlatWindowEvents.h): char arrays in
// a closed struct, usable wherever a C string or a CString is taken. The
// events the windows raise on views are in Views/CViewEvents.h. The texts
// are the framework's own.

namespace ziq {

struct CWindowEvents {
    // The renderer: its content is built, and its bounds and origin follow
    // the root view's.
    static constexpr char ContentReady[] = "content-ready";
    static constexpr char ConstrainWindow[] = "constrain-window";
    static constexpr char UpdateWindowBounds[] = "update-window-bounds";
    static constexpr char UpdateWindowOrigin[] = "update-window-origin";
    // The renderer: activation, popups and closing.
    static constexpr char ActivateWindow[] = "activate-window";
    static constexpr char DeactivateWindow[] = "deactivate-window";
    static constexpr char PopupChanged[] = "popup-changed";
    static constexpr char PopupClose[] = "popup-close";
    static constexpr char PerformCloseWindow[] = "perform-close-window";
    static constexpr char CloseApp[] = "close-app";
    // The renderer sends one each frame, for animations.
    static constexpr char Render[] = "render";
    // The ticks of the renderer's timers.
    static constexpr char AutoClickTimer[] = "auto-click-timer";
    static constexpr char DeactivateTimer[] = "deactivate-timer";
    static constexpr char RenderTimer[] = "render-timer";
    static constexpr char PopupPositionTimer[] = "popup-position-timer";
    static constexpr char WinPosStoreTimer[] = "winpos-store-timer";
    // The closer: a view's answer to "pre-close-window".
    static constexpr char ConfirmCloseWindow[] = "confirm-close-window";
    static constexpr char DenyCloseWindow[] = "deny-close-window";
    // A timer child's tick, heard as "update-timer" (the window opener's and
    // the controls').
    static constexpr char UpdateTimer[] = "update-timer";
    // The URL opener: a request, and a launcher that failed.
    static constexpr char OpenURL[] = "open-url";
    static constexpr char OpenFailed[] = "open-failed";
};

struct CWindowEventKeys {
    // Closing: the closer's queue, the closer and the window asked.
    static constexpr char QueueId[] = "queue-id";
    static constexpr char WindowCloser[] = "window-closer";
    static constexpr char Window[] = "window";
    // A popup made or changed: its opener, the popup window and its tag.
    static constexpr char Opener[] = "opener";
    static constexpr char Popup[] = "popup";
    static constexpr char IsLocalPopup[] = "is-local-popup";
    static constexpr char WindowTag[] = "window-tag";
    // "update-window-bounds": the size changed, so draw and apply now.
    static constexpr char IsWinSize[] = "is-winsize";
    // A file dialog's answer: the folder, and the file's name and extension
    // (numbered from 1 after "filecount" when several were chosen).
    static constexpr char Path[] = "path";
    static constexpr char FileName[] = "filename";
    static constexpr char Extension[] = "extension";
    static constexpr char FileCount[] = "filecount";
};

} // namespace ziq
