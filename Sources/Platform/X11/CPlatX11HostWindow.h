#pragma once
// A host's window for an embedded editor, on a display connection of its
// own: made, sized and mapped by the host, read back as RGBA, and the way
// input reaches the editor's child window as a host forwards it (synthetic
// button and key events sent to that child), or as the user types it
// (XTEST); the keys that reach the host's window itself are noted.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _XDisplay;

namespace ziq {

struct CPlatHostChildGeometry {
    unsigned long window = 0; // 0: the window has no child
    int x = 0, y = 0, width = 0, height = 0;
    bool mapped = false;
};

// A window on the display's root, as `getTopLevelWindows` lists it.
struct CPlatTopLevelWindow {
    CPlatHostChildGeometry geometry;
    bool isHost = false;             // this host's own window
    bool isOverrideRedirect = false; // a popup or helper the window manager leaves alone
    std::string name;                // its WM_NAME, empty without one
};

class CPlatX11HostWindow {
public:
    // Opens the display (empty: $DISPLAY) and makes an unmapped window of
    // the size on its root; null with the message when either fails.
    static std::unique_ptr<CPlatX11HostWindow> create(std::string const& displayName, int width, int height,
                                                      std::string& error);
    ~CPlatX11HostWindow();
    CPlatX11HostWindow(CPlatX11HostWindow const&) = delete;
    CPlatX11HostWindow& operator=(CPlatX11HostWindow const&) = delete;

    // Destroys the window and makes a new unmapped one of the size on the
    // same connection (a server with no client left may reset, refusing
    // connections meanwhile); false for a size below 1 x 1.
    bool makeWindow(int width, int height);
    // Destroys the window; the connection stays.
    void destroyWindow();

    // The window's id: what an embedded view is given as its parent. It
    // fills the top-level window the host maps, unmaps and names.
    unsigned long getWindowId() const { return window; }
    unsigned long getTopLevelId() const { return topLevel; }
    // The connection's descriptor, readable when events wait.
    int getConnectionFd() const;
    std::string const& getDisplayName() const { return displayName; }

    void resize(int width, int height);
    void map();
    // Above the root's other windows (another host window may cover it).
    void raise();
    void unmap();
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    // Reads and drops the events that reached this connection; sends what
    // was queued and waits until the server has done it.
    void processEvents();
    void sync();

    // The topmost child window (the embedded editor's) as the server has it.
    CPlatHostChildGeometry getChild();
    // The topmost shown popup of the display (an override-redirect window of
    // the root other than this one), at its place on the screen; none when
    // no popup is shown.
    CPlatHostChildGeometry getPopup();
    // The window's pixels as RGBA rows (alpha 255), children included; false
    // with the message when the window is not wholly on the screen or not
    // mapped.
    bool readBack(std::vector<uint8_t>& rgba, std::string& error);
    // The whole screen's pixels (every window shown, as stacked), with its size.
    bool readBackScreen(std::vector<uint8_t>& rgba, int& screenWidth, int& screenHeight, std::string& error);
    // The same of the topmost popup, with its size.
    bool readBackPopup(std::vector<uint8_t>& rgba, int& popupWidth, int& popupHeight, std::string& error);
    // The shown windows on the root besides this one (an embedded editor's
    // popups and helper windows), bottom first, at their root positions.
    std::vector<CPlatHostChildGeometry> getOtherWindows();
    // Every window on the root, shown or not, this one included, bottom
    // first: window-manager frames, other clients' windows, popups.
    std::vector<CPlatTopLevelWindow> getTopLevelWindows();
    // Another window's pixels as readBack gives them; its size is updated.
    bool readBackOther(CPlatHostChildGeometry& other, std::vector<uint8_t>& rgba, std::string& error);
    // A press and release of the button at a point of another window, sent
    // to it; false when the point lies outside it.
    bool sendClickToOther(CPlatHostChildGeometry const& other, int x, int y, int button);
    // A drag's parts and a hover in another window: the left button pressed
    // or released, or the pointer moved with it held or not; false when the
    // point lies outside it.
    enum class OtherPointer { Press, Move, MoveHeld, Release };
    bool sendPointerToOther(CPlatHostChildGeometry const& other, OtherPointer what, int x, int y);
    // A press and release of the button at the window's point, sent to the
    // child under it; false without a child there.
    bool sendClick(int x, int y, int button);
    // The same at the topmost popup's point; false without a popup or when
    // the point lies outside it.
    bool sendPopupClick(int x, int y, int button);
    // The parts of a drag: the button pressed at the window's point (false
    // without a child there), moves to points with it held, and its release
    // at the last point. Where the editor warps the real pointer meanwhile,
    // the later points move with it, as a hand's pointer does. Motion and release go to the child wherever the
    // point lies, as a pointer grab sends them; false without a child.
    bool sendPress(int x, int y, int button);
    bool sendMotion(int x, int y, int button);
    bool sendRelease(int button);
    // A press and release of the key (an X keysym name such as "a",
    // "Return"), with the modifiers of the ModifierShift/Control/Alt bits,
    // sent to the child; false for an unknown name or without a child.
    enum Modifier : unsigned { ModifierShift = 1, ModifierControl = 2, ModifierAlt = 4 };
    bool sendKey(std::string const& keyName, unsigned modifiers);
    // The keys sent one after another with nothing read in between, as a
    // busy host lets them pile up; false (none sent) when a name is unknown.
    bool sendKeys(std::vector<std::string> const& keyNames);
    // The window takes the keyboard, as a host's window has it before its
    // editor asks for it.
    void takeFocus();
    // A press and release of the key typed at the server (XTEST): it goes
    // wherever the keyboard is. False with the message when the server or
    // the system lacks XTEST, or for an unknown name.
    bool typeRealKey(std::string const& keyName, std::string& error);
    // Another window of the display (named "cover", on this connection)
    // put over the other window's place, on top; it goes with the window.
    void cover(CPlatHostChildGeometry const& other);
    // The real pointer moved to the root's point, and a button of it
    // pressed or released, at the server (XTEST); false as typeRealKey.
    bool moveRealPointer(int rootX, int rootY, std::string& error);
    bool pressRealButton(int button, bool isDown, std::string& error);
    // The keys (X keysym names) that reached this window since the last
    // call, a key passed on by the editor marked " (passed)"; read by
    // processEvents.
    std::vector<std::string> takeReceivedKeys();

private:
    CPlatX11HostWindow(_XDisplay* display, std::string name);
    // The window a window manager lists (WM_STATE): the frame itself or one
    // inside it, up to `depth` levels down; 0 for none.
    unsigned long findClient(unsigned long frame, int depth);
    // A child of the root as the lists give it: a frame as its client.
    CPlatHostChildGeometry describeRootChild(CPlatHostChildGeometry const& rootChild, bool isOverrideRedirect);
    // The window's name as a window manager shows it; empty without one.
    std::string readName(unsigned long id);
    // The topmost window among the children of the parent (this window
    // never counts), or only among the shown override-redirect ones.
    CPlatHostChildGeometry findTopmost(unsigned long parentWindow, bool popupsOnly);
    // The child under the window's point; none when there is none there.
    CPlatHostChildGeometry childAt(int x, int y);
    bool readBackWindow(unsigned long id, std::vector<uint8_t>& rgba, int& readWidth, int& readHeight,
                        std::string& error);
    // The real pointer's place on the root; false when it is on another screen.
    bool queryRealPointer(int& rootX, int& rootY);
    // Moves the drag's point by what the editor warped the real pointer
    // since the last step.
    void followWarp();
    // One event of the X type, at the child's point.
    void sendToChild(CPlatHostChildGeometry const& child, int type, unsigned detail, unsigned state, int x, int y);

    _XDisplay* display;
    std::string displayName;
    unsigned long topLevel = 0; // on the root: what the host maps and unmaps
    unsigned long window = 0;   // inside it: the editor's parent
    int width = 0;
    int height = 0;
    int pointerX = 0, pointerY = 0; // the window's point a drag last reached
    // Where the drag put the real pointer, and how far the editor has
    // warped it since the press (a knob carries it across the screen).
    int placedRootX = 0, placedRootY = 0;
    int warpX = 0, warpY = 0;
    bool isPointerPlaced = false;
    std::vector<std::string> receivedKeys;
    std::vector<unsigned long> covers;
};

} // namespace ziq
