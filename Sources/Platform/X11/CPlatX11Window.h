#pragma once
// The editor's windows on the X display: the main window as a child of the
// host's window; popups as override-redirect top-level windows that the
// editor places and stacks itself; named windows (the preset manager, the
// mode editor) as the window manager's, transient for the host's top-level
// window, without its frame. Input arrives through the shared connection and
// goes to the window's client as framework events; blits go into the window
// through an X11 target.
//
// When the host destroys its window first, ours goes with it: the client
// hears "close-window" once, and nothing is asked of the server for that
// window any more. While the host's window cannot be seen (it, or a window
// it lies in, is unmapped: a host hides its editor window that way) nothing
// is painted and the client hears "window-hidden"; seen again, it hears
// "window-shown" and the whole window is painted once. The top-level windows
// it owns are unmapped and mapped with it.
#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/CPlatDirtyRect.h"
#include "Platform/CPlatWindow.h"
#include "Platform/CPlatWindowOrder.h"
#include "Platform/X11/CPlatX11EventPump.h"
#include "Platform/X11/CPlatX11EventTranslate.h"

namespace ziq {

class CPlatX11Clipboard;
class CPlatX11Cursor;
class CPlatX11Display;
class CPlatX11Target;
class CPlatX11WindowBackend;

class CPlatX11Window : public CPlatWindow {
public:
    // `parent` 0: a top-level window, of `owner` and named `name` (null: a
    // popup). Check isValid() after.
    CPlatX11Window(CPlatX11WindowBackend& backend, Window parent, double x, double y, double width, double height,
                   CPlatWindowClient* client, CPlatX11Window* owner = nullptr, char const* name = nullptr);
    ~CPlatX11Window() override;
    CPlatX11Window(CPlatX11Window const&) = delete;
    CPlatX11Window& operator=(CPlatX11Window const&) = delete;

    uint64_t getHandle() const override { return parent ? 0 : window; }
    bool isEmbedded() const override { return parent != 0; }
    // Maps and raises (once its owner shows); with `isKey` the window takes
    // the keyboard once mapped (the window manager gives none to
    // override-redirect windows).
    void show(bool isKey) override;
    // Raised above the other top-level windows from now on.
    void setModal() override;
    void setFrame(double x, double y, double width, double height) override;
    void getSize(double& width, double& height) const override;
    void getFrame(double& x, double& y, double& width, double& height) const override;
    // The rectangles join until the main loop's next pump, which paints them.
    void invalidate(int x, int y, int width, int height) override;
    void detachClient() override { client = nullptr; }
    bool isShowing() const override { return isVisible; }
    void setHidden(bool isHidden) override;
    // Against the root's windows as stacked now (a window manager's frames
    // count as the windows they hold).
    bool isCovered() override;
    bool isCoveredAt(int x, int y) override;
    // Raised, and activated through the window manager where it offers that
    // (_NET_ACTIVE_WINDOW).
    void bringToFront() override;
    // _NET_WM_MOVERESIZE, where the window manager offers it.
    bool beginDesktopMove() override;
    void blit(CPlatImage const& image, int x, int y) override;
    // The keyboard goes to the window (the window that takes key presses).
    void takeFocus() override;
    // While the window has the keyboard it goes back to the window that had
    // it before (else to the host's window).
    void releaseFocus() override;

    bool isValid() const { return window != 0; }
    // Destroyed by the server (with the host's window).
    bool isDead() const { return dead; }
    bool isModal() const { return modal; }
    bool isMapped() const { return mapped; }
    Window getWindow() const { return window; }
    CPlatX11Window* getOwner() const { return owner; }
    // The window manager's window (named, not override-redirect).
    bool isManaged() const { return managed; }
    // Runs "paint" for the rectangles invalidated so far; true when it ran.
    // While the host's window is unmapped they are kept for its mapping.
    bool flushPaint();
    // The connection was lost: "close-window" once, as for a destroyed
    // host window, and no requests from now on.
    void lose();

private:
    friend class CPlatX11WindowBackend;
    // Whether requests for the window may go to the server.
    bool isLive() const;
    void handleEvent(XEvent& event);
    // A run of queued moves of one window with the same buttons held.
    struct CMotionRun {
        Window window;
        unsigned int state;
        bool isEnded;
    };
    // XCheckIfEvent's test, asked for the queued events in order: the event
    // continues the run `arg`; the first that does not ends it.
    static Bool isNextMotion(Display* display, XEvent* queued, XPointer arg);
    // The host's window or one it lies in mapped, unmapped or moved into
    // another; never consumes the event.
    bool handleParentEvent(XEvent const& event);
    // Follows the map state of the host's window and of every window it
    // lies in up to the root (asked again after each change of them).
    void watchAncestors();
    // Whether the host's window can be seen now: it and every window it lies
    // in are mapped.
    bool isParentViewable() const;
    // The host's top-level window: the nearest window the host's window
    // lies in that the window manager lists (WM_STATE), else the one just
    // below the root; 0 when unknown.
    Window findHostTopLevel();
    // The names and hints a window manager reads.
    void describeToWindowManager(char const* name, double x, double y);
    // WM_NORMAL_HINTS: the place and the one size it takes.
    void setSizeHints(double x, double y);
    // WM_TRANSIENT_FOR: the owner's window, or the host's top-level window
    // for an owner embedded in it; that window, 0 when unknown.
    Window updateTransientFor();
    // A shown named window says again whose it is and goes just above that
    // window: a window manager may have forgotten it when the host's
    // top-level window changed its own WM_TRANSIENT_FOR.
    void restackAboveOwner();
    // Whether `other` belongs to this window, directly or through others.
    bool owns(CPlatX11Window const* other) const;
    // The root's child that holds the window (a window manager's frame).
    Window findRootChild(Window of) const;
    // isCovered over the whole window, or at the point `at` where given.
    bool findCover(int const* at);
    // Seen or not after the owner's state and setHidden: maps or unmaps a
    // shown top-level window and tells the client and the windows it owns.
    void updateVisibility();
    // The embedded window's host window was hidden or shown.
    void setParentViewable(bool isViewable);
    void postFlush();
    // The X focus as it is now, when it is none of our windows: where
    // releaseFocus gives it back to.
    void rememberFocus();
    // A key press or release no view takes goes to the host's window.
    void passKeyToParent(XEvent const& event);
    // "window-hidden" from the main loop, unless shown again meanwhile.
    void postHidden();
    // "window-shown" from the main loop, unless hidden again meanwhile.
    void postShown();
    void deliver(CPlatX11EventTranslate::CResult& result);
    void deliver(char const* name, CPlatEventParams* params);

    CPlatX11WindowBackend& backend;
    Display* display;
    Window const parent;
    Window window = 0;
    CPlatWindowClient* client;
    std::unique_ptr<CPlatX11Target> target;
    CPlatX11EventTranslate translate;
    CPlatX11ExposeJoin exposures;
    double width, height;
    bool dead = false;
    bool mapped = false;
    bool modal = false;
    bool wantsFocus = false;
    uint64_t focusBefore = 0;
    // The last press in the window, for a move the desktop takes over.
    XButtonEvent lastPress{};
    bool isPressHeld = false;
    // Embedded: the host's window can be seen; top-level: neither hidden
    // with its owner nor by setHidden.
    bool isVisible = true;
    CPlatX11Window* owner = nullptr;
    bool managed = false;
    bool isShown = false;      // show() was asked
    bool isSelfHidden = false; // setHidden(true)
    // The host's window and the windows it lies in, up to the root's child,
    // with their map state as the last events told it.
    struct CAncestor {
        Window window;
        bool isMapped;
    };
    std::vector<CAncestor> ancestors;
    uint64_t parentFilter = 0;
    CPlatDirtyRect dirty;
    // Cleared when the window goes: a paint posted to the main loop finds
    // nobody.
    std::shared_ptr<CPlatX11Window*> self;
};

// The window backend, window order and pointer of the shared display.
class CPlatX11WindowBackend : public CPlatWindowBackend, public CPlatWindowOrder {
public:
    // Opens (or shares) the display; `name` null is the DISPLAY variable's.
    explicit CPlatX11WindowBackend(char const* name = nullptr);
    // Detaches itself if attached and releases the display. Its windows
    // must be gone.
    ~CPlatX11WindowBackend() override;
    CPlatX11WindowBackend(CPlatX11WindowBackend const&) = delete;
    CPlatX11WindowBackend& operator=(CPlatX11WindowBackend const&) = delete;

    // False too once the connection was lost.
    bool isOpen() const;
    CPlatX11Display* getDisplay() const { return display; }
    CPlatX11Cursor* getCursor() const { return cursor.get(); }
    CPlatX11EventPump* getEventPump() const { return pump.get(); }
    CPlatX11Clipboard* getClipboard() const { return clipboard.get(); }

    // Becomes the process's window backend, window order, cursor, event
    // pump and clipboard.
    void attach();
    // Gives them back to the headless ones (only where they are still ours).
    void detach();

    // Null without a display, or when `parent` is no window of it.
    CPlatWindow* createEmbedded(uint64_t parent, double width, double height, CPlatWindowClient* client) override;
    // With a name: the window manager's window, transient for the owner's
    // top-level window.
    CPlatWindow* createTopLevel(double x, double y, double width, double height, CPlatWindowClient* client,
                                CPlatTopLevelOptions const& options = {}) override;
    CPlatWindow* findTopLevel(uint64_t handle) override;
    // One screen, the root window's; its visible part is the desktop's work
    // area (_NET_WORKAREA) where the window manager gives one.
    int getScreenCount() override { return isOpen() ? 1 : 0; }
    CPlatScreen getScreen(int index) override;
    // The place from the front among the root's children; -1 for none.
    int indexOf(uint64_t window) override;

    std::vector<CPlatX11Window*> const& getWindows() const { return windows; }

    // The process-wide backend, made and attached for the first user and
    // taken down after the last; null when no display opens. After its
    // connection was lost the next user gets a new one.
    static CPlatX11WindowBackend* acquire(char const* name = nullptr);
    static void release();

private:
    friend class CPlatX11Window;
    CPlatX11Window* adopt(std::unique_ptr<CPlatX11Window> window);
    void forget(CPlatX11Window* window);
    // The windows `owner` owns follow its visibility.
    void updateOwnedBy(CPlatX11Window* owner);
    // Keeps the modal windows above the others, in the order they were made.
    void raiseModals();
    // The shown named windows `owner` owns, in the order they were made,
    // above the windows they belong to again.
    void restackOwnedBy(CPlatX11Window* owner);
    // Whether the window manager lists the hint in _NET_SUPPORTED.
    bool isOffered(char const* hint);
    // Whether the keyboard is in one of the backend's windows now.
    bool hasFocus();
    // The connection was lost: detached, and every window closed.
    void handleLoss();
    static void retire(CPlatX11WindowBackend* backend);

    CPlatX11Display* display = nullptr;
    std::unique_ptr<CPlatX11Cursor> cursor;
    std::unique_ptr<CPlatX11EventPump> pump;
    std::unique_ptr<CPlatX11Clipboard> clipboard;
    uint64_t clipboardFilter = 0;
    uint64_t lossListener = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::vector<CPlatX11Window*> windows;
    bool attached = false;
};

} // namespace ziq
