#pragma once
// Native windows as the editor's renderers use them: a window embedded in
// the host's window or a borderless top-level one, each showing the images
// blitted into it and reporting the user's input and its own needs as
// framework events ("mouse-button", "mouse-move", "mouse-wheel",
// "mouse-exit", "key-press", "paint", "close-window", ...) to its client;
// the names and their keys are CPlatWindowEvents.h's.
// An embedded window whose host window is hidden (unmapped, or inside a
// window that is) reports "window-hidden", shown again "window-shown"; so
// does a top-level window hidden and shown with its owner.
// Every coordinate is top-left: global positions from the top-left of the
// main screen, window positions from the window's top-left, y downwards.
// A backend is used on the main thread only.
#include <cstdint>

#include "Platform/CPlatImage.h"

namespace ziq {

// The parameters of one window event: flags and codes as whole numbers
// (flags 0 or 1), coordinates as doubles. Keys are static strings
// (CPlatWindowEventKeys), kept by pointer.
class CPlatEventParams {
public:
    static constexpr int MaxValues = 16;

    struct CValue {
        char const* key = nullptr;
        double value = 0.0;
        bool isInt = false;
    };

    // A key given again takes the new value; past MaxValues keys nothing is kept.
    void setInt(char const* key, int value) { put(key, value, true); }
    void setDouble(char const* key, double value) { put(key, value, false); }
    int getCount() const { return count; }
    CValue const& get(int index) const { return values[index]; }
    // The value of the key; `def` when it is missing.
    double find(char const* key, double def) const;

private:
    void put(char const* key, double value, bool isInt);

    CValue values[MaxValues];
    int count = 0;
};

// The renderer behind a native window: runs the events the window reports.
class CPlatWindowClient {
public:
    // `params` is null for events without parameters ("mouse-exit", "close-window").
    virtual void handleWindowEvent(char const* name, CPlatEventParams* params) = 0;
    // Whether a view of the window takes keys now; the keys it does not
    // take go to the host.
    virtual bool isTakingKeys() const { return true; }

protected:
    ~CPlatWindowClient() = default;
};

class CPlatWindow : public CPlatImageTarget {
public:
    // Takes the native window down; the client hears nothing more.
    ~CPlatWindow() override = default;

    // What the desktop's window order names the window by; 0 for an
    // embedded window.
    virtual uint64_t getHandle() const = 0;
    virtual bool isEmbedded() const = 0;
    // Brings a top-level window to the front; `isKey` also gives it the
    // keyboard. Nothing for an embedded window (the host shows it).
    virtual void show(bool isKey) = 0;
    // Keeps a top-level window above the editor's other windows.
    virtual void setModal() = 0;
    // A top-level window takes the global rectangle; an embedded one the size.
    virtual void setFrame(double x, double y, double width, double height) = 0;
    virtual void getSize(double& width, double& height) const = 0;
    // The content's global rectangle as the desktop shows it now (for an
    // embedded window: where the host has put it).
    virtual void getFrame(double& x, double& y, double& width, double& height) const = 0;
    // Asks for a later "paint" of the rectangle (window pixels).
    virtual void invalidate(int x, int y, int width, int height) = 0;
    // The keyboard goes to the window: it takes key presses now. Nothing
    // where the desktop has no such notion.
    virtual void takeFocus() {}
    // The window is done with the keyboard: it goes back to where it was
    // before takeFocus, when the window still has it.
    virtual void releaseFocus() {}
    // From now on the window reports nothing, also when the host destroys it.
    virtual void detachClient() = 0;
    // False while nothing of the window can be seen (an embedded window
    // whose host window is hidden, a top-level window hidden with its owner
    // or by setHidden): no frame needs drawing then.
    virtual bool isShowing() const { return true; }
    // Whether another program's window, or one of the editor's it does not
    // own, lies over part of this top-level window; false where nobody can
    // tell.
    virtual bool isCovered() { return false; }
    // The same at one point of the screen (global pixels): whether what the
    // user sees there is another window.
    virtual bool isCoveredAt(int, int) { return false; }
    // A top-level window comes to the front and asks the desktop for the
    // keyboard, as a click on it would.
    virtual void bringToFront() { show(false); }
    // The desktop takes over the drag that the last press in this top-level
    // window began (a window manager moves the window until the button goes
    // up; the press ends with a release at its point). False where it does
    // not: the editor moves the window itself.
    virtual bool beginDesktopMove() { return false; }
    // A top-level window leaves the screen (a dialog it opened runs) and
    // comes back; it reports "window-hidden" and "window-shown" as with its
    // owner. Nothing for an embedded window.
    virtual void setHidden(bool) {}
};

// What a top-level window is to the desktop.
struct CPlatTopLevelOptions {
    // The editor's window it belongs to: it is shown only while its owner is
    // (hidden with it, back with it) and stays above it.
    CPlatWindow* owner = nullptr;
    // Null: a popup (a menu, the on-screen keyboard) that the editor places
    // and stacks itself, above every window. Else a window of its own that
    // the desktop lists by this name (UTF-8) and keeps above its owner only,
    // not above other programs' windows.
    char const* name = nullptr;
};

// A screen and the part of it windows may use (without panels and docks).
struct CPlatScreen {
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
    double visibleX = 0.0, visibleY = 0.0, visibleWidth = 0.0, visibleHeight = 0.0;
};

class CPlatWindowBackend {
public:
    virtual ~CPlatWindowBackend() = default;

    // A window of the size at (0, 0) inside the host's window `parent`;
    // null when it cannot be made. Shown with its parent.
    virtual CPlatWindow* createEmbedded(uint64_t parent, double width, double height, CPlatWindowClient* client) = 0;
    // A borderless top-level window at a global rectangle, above the host's
    // windows, hidden until shown; null when it cannot be made.
    virtual CPlatWindow* createTopLevel(double x, double y, double width, double height, CPlatWindowClient* client,
                                        CPlatTopLevelOptions const& options = {}) = 0;
    // The live top-level window of the handle; null for none.
    virtual CPlatWindow* findTopLevel(uint64_t handle) = 0;
    virtual int getScreenCount() = 0;
    // Screen 0 is the main screen.
    virtual CPlatScreen getScreen(int index) = 0;
    // The screen a global rectangle is on: the one it overlaps most, the
    // main screen when it overlaps none; false without screens.
    bool getScreenOf(double x, double y, double width, double height, CPlatScreen& screen);

    // The process-wide backend; never null: the attached backend while
    // there is one, otherwise the headless one.
    static CPlatWindowBackend* get();
    // Null goes back to the headless backend. The caller keeps the backend
    // alive until it detaches it.
    static void attachBackend(CPlatWindowBackend* backend);
};

} // namespace ziq
