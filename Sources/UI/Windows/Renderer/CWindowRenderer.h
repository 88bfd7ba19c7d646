#pragma once
// One window of an editor: the main window inside the host's window, a
// popup, a helper window or another top-level window. The renderer is the
// child "window-renderer" of the window's root view and names itself in the
// root's "window" attribute, which is how every view of the window finds
// it. It makes the native window and takes it down again, draws the root
// view's tree sector by sector on the main thread and its own worker
// threads, hands the changed sectors to the native window and runs the
// events the native window reports.
#include <cstdint>

#include "Core/Containers/cptr.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CTarget.h"
#include "Core/Text/CString.h"
#include "Core/Threads/CTimer.h"
#include "Platform/CPlatWindow.h"
#include "UI/Graphics/CRectangle.h"
#include "UI/Layout/CExpressionSystem.h"
#include "UI/Windows/CGlobalSettings.h"
#include "UI/Windows/CWindowSharedData.h"
#include "UI/Windows/Renderer/CWorkerThreadPool.h"

namespace ziq {

class CAppData;
class CSector;
class CSectorMap;
class CView;
class CWindowRenderer;

// X11 handles of a window: its own top-level window (0 for a window inside
// the host's view) and the window its content is drawn in. Zeros headless.
struct CWindowOSData {
    uint64_t window = 0;
    uint64_t contentView = 0;
};

// What the native window reports reaches the renderer here: each event runs
// on the renderer under the rounding guard; failures go to the log. Key
// presses reach only the renderer the keyboard hook names.
class CWindowContent : public CPlatWindowClient {
public:
    explicit CWindowContent(CWindowRenderer& renderer) : renderer(renderer) {}
    void handleWindowEvent(char const* name, CPlatEventParams* params) override;
    bool isTakingKeys() const override;

private:
    CWindowRenderer& renderer;
};

class CWindowRenderer : public CObject {
public:
    static constexpr char const* Tag = "ui:window-renderer";
    // Sector edge in pixels, as a shift and as a length.
    static constexpr int SectorShift = 7;
    static constexpr double SectorSize = 128.0;
    // More dirty sectors than this wake the worker threads.
    static constexpr int MaxSectorsAlone = 2;
    // Rate of the timer that follows the window a popup belongs to.
    static constexpr int PopupPositionFps = 40;

    CWindowOSData osData;
    double trackedWindowX = 0.0;
    double trackedWindowY = 0.0;
    // The host's window the main window is embedded in; 0 for none.
    uint64_t hostWindow = 0;
    double autoClickTime = 0.0;
    cptr<CTimer*> autoClickTimer;
    CObjectEventBridge* eventBridge = nullptr; // not owned
    cptr<CTimer*> deactivateTimer;
    CTarget<CGlobalSettings*> globalSettings;
    double focusKeepUntil = 0.0;
    bool isHelperWindow = false;
    bool isEmbedded = false;
    bool isMainWindow = false;
    bool isPointerInside = false;
    bool isPopupWindow = false;
    bool isClosePending = false;
    bool isWindowCreated = false;
    bool isBoundsChanged = false;
    bool isWindowPositionStored = false;
    bool isWindowPositionStoredGlobally = false;
    bool isWindowPositionChanged = false;
    int32_t frameCounter = 0;
    // Whether the last render() drew any sector.
    bool isFrameDrawn = false;
    cptr<CTimer*> renderTimer;
    CView* rootView = nullptr;       // the parent; not owned
    CSectorMap* sectorMap = nullptr; // the root view's
    // The root view's "unique-name", read when the renderer starts.
    CString uniqueName;
    // On-screen origin as last read ("actual-x", "actual-y").
    double actualX = 0.0;
    double actualY = 0.0;
    double requestedX = 0.0;
    double requestedY = 0.0;
    // The window's global top-left corner.
    double windowX = 0.0;
    double windowY = 0.0;
    CTarget<CWindowSharedData*> windowSharedData;
    CTarget<CTimer*> winPosStoreTimer;
    CWorkerThreadPool workerPool;
    // The native window; owned.
    CPlatWindow* nativeWindow = nullptr;

    CWindowRenderer();
    ~CWindowRenderer() override;

    static CObject* create() { return new CWindowRenderer; }
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initAttrs() override;
    long initChilds() override;
    void performRelease() override;

    CObject* getRootView() const { return getParent(); }
    // The root view's size (its clip rectangle); 0 x 0 without a laid-out
    // root view.
    void getWindowSize(double& width, double& height) const;
    // Whether this window lies behind `other` in the desktop's order of the
    // editor's windows; also true when either is not listed there (a window
    // inside the host's view never is), so among unlisted windows the one
    // asked about counts as in front.
    bool isBelowWindow(CWindowRenderer const& other) const;
    // A window of its own that another window covers comes to the front:
    // true. False for a window on top, a popup or the embedded window.
    bool bringToFrontIfCovered();
    // Whether another window lies over this one's own at a global point
    // (false where the platform cannot tell).
    bool isCoveredAt(double x, double y);
    // The desktop moves the window for the drag the last press began (a
    // window manager does); false when the editor is to move it.
    bool beginDesktopMove();

    // --- native window ---
    // Makes the native window on the first call that finds the renderer's
    // children initialised and the root view at least 1 x 1; later calls
    // only update the bounds.
    long createWindow();
    // The native window of the size: inside the host's window for the main
    // window when the editor has one ("ParentWindow"), else top-level.
    long createNativeWindow(double width, double height);
    long createTopLevelWindow(double width, double height);
    // Takes the native window down; with isUnlistenTimers also the
    // subscriptions to the auto-click, deactivate and render timers.
    long destroyWindow(bool isUnlistenTimers);

    // --- frames ---
    long render();
    long renderCalcUpdates();
    void prepareSector(CPointInt const& sector);
    // Prepares the sector's views (those meeting `reach` when given) and
    // lists the visible ones to draw.
    void collectDrawViews(CSector& sector, CRectangle const* reach);
    // Draws one dirty sector, taken from the end of the list; isMore turns
    // false once the list is empty. Main thread and workers alike.
    long renderNextSector(bool& isMore);
    long renderSector(CPointInt const& position, CSector* sector);
    void invalidateSector(CPointInt const& sector);
    long updateWindowBoundsReal();
    // The update rectangle of a sector (sector pixels) for a dirty area in
    // window coordinates.
    static CRectangleInt getUpdateRect(CRectangle const& dirty, CPointInt const& sector);

    // --- idle ---
    // The render timer sleeps once a tick draws nothing and nothing is left
    // to draw; queued layout or redraws, an animation's "render" listener, a
    // bounds change or the window shown again wake it. A hidden window's
    // timer sleeps until "window-shown".
    void wakeRenderTimer();
    // Every timer of the editor's tree stands still (a hidden main window)
    // or goes on.
    void pauseEditorTimers(bool isPaused);
    // Whether a frame has work still: "render" listeners, layout or redraws
    // queued, dirty sectors, bounds of a top-level window to apply.
    bool hasFrameWork() const;
    bool isRenderTimerAwake() const { return renderTimer && renderTimer->isAwake(); }
    virtual long onWindowShown();
    static long _onWindowShown(CObject* object);

    // --- handlers ---
    virtual long onContentReady();
    virtual long onPaint(CAttributeMap& params);
    virtual long onRenderTimer();
    // Input dispatch
    // Pointer, wheel and key events of the native window and the host, the
    // auto-click of text views, keyboard focus requests and pointer wraps.
    virtual long onMouseButton(CAttributeMap& params);
    virtual long onMouseXButton(CAttributeMap& params);
    virtual long onMouseMove(CAttributeMap& params);
    virtual long onMouseWheel(CAttributeMap& params);
    virtual long onMouseExit();
    virtual long onAutoClickTimer();
    virtual long onResetAutoClick();
    // A wheel step the host hands the editor, at the pointer's last known
    // place; a failure goes to the log. Always true.
    bool handleMouseWheel(bool isNegative);
    virtual long onKeyPress(CAttributeMap& params);
    virtual long onKeyRelease(CAttributeMap& params);
    // The editing shortcuts of Ctrl and Shift, then the key to the focused view.
    long translateKey(CAttributeMap& params, bool isPress);
    virtual long onChangeKeyFocus(CAttributeMap& params);
    virtual long onFocusLost();
    virtual long onWrapAroundMouseCursor();
    // The usable part of the screen that holds a global point; false (the
    // rectangle untouched) when no screen does.
    bool getDesktopRectAt(CPoint const& point, CRectangle& desktop) const;
    static void registerInputHandlers(CObjectHandlers& handlers);
    static long _onMouseButton(CObject* object, CAttributeMap& params);
    static long _onMouseXButton(CObject* object, CAttributeMap& params);
    static long _onMouseWheel(CObject* object, CAttributeMap& params);
    static long _onMouseExit(CObject* object);
    static long _onResetAutoClick(CObject* object);
    static long _onKeyPress(CObject* object, CAttributeMap& params);
    static long _onKeyRelease(CObject* object, CAttributeMap& params);
    static long _onChangeKeyFocus(CObject* object, CAttributeMap& params);
    static long _onFocusLost(CObject* object);
    static long _onWrapAroundMouseCursor(CObject* object);
    // End of input dispatch
    // Stores the global position in the input-device record and warps the
    // system pointer there.
    virtual long onMoveMouseCursor(CAttributeMap& params);

    static long _onUpdateWindowOrigin(CObject* object);
    static long _onUpdateWindowBounds(CObject* object, CAttributeMap& params);
    static long _onMoveMouseCursor(CObject* object, CAttributeMap& params);
    static long _onContentReady(CObject* object);
    static long _onPaint(CObject* object, CAttributeMap& params);
    static long _onRenderTimer(CObject* object);
    static long _onMouseMove(CObject* object, CAttributeMap& params);
    static long _onAutoClickTimer(CObject* object);
    static long _onDeactivateTimer(CObject* object);
    static long _onPopupPositionTimer(CObject* object);
    static long _onWinPosStoreTimer(CObject* object);

    // Placement
    // Where the window stands, in global top-left points: placed by its
    // alignment from the base point ("window-x", "window-y"), a popup
    // flipped above its opener when there is no room below, kept on the
    // visible part of its screen; "x" and "y" move it (whole points).
    // The visible part of the window's screen and the window's rectangle;
    // false (both untouched) without a native window.
    bool getWindowAndDesktopRect(CRectangle& desktop, CRectangle& window) const;
    // Reads the position from the desktop (when there is a native window)
    // and publishes "actual-x", "actual-y", "x" and "y" without handlers.
    virtual long updateWindowOrigin();
    // updateWindowOrigin, its failure logged; the last known position.
    CPoint getWindowActualOrigin();
    virtual long attrOrigin(CAttribute& value);
    // Sizes the sector grid, realigns and, with isReal, moves and sizes the
    // native window. Nothing before the children are initialised or while
    // the root view is smaller than 1 x 1.
    virtual long updateWindowBounds(bool isReal);
    virtual long updateWindowAlignment();
    virtual long updateWindowAlignmentVertical();
    virtual long constrainWindowToScreen();
    // "update-window-bounds"; "is-winsize" also draws, applies and constrains now.
    virtual long onUpdateWindowBounds(CAttributeMap& params);
    static long _attrOrigin(CObject* object, CAttribute& value);
    static long _onConstrainWindow(CObject* object);
    // End of placement

    // Activation, popups and closing
    // The window whose view opened this one (the window of the view that is
    // the parent of this window's root view); null for none.
    CWindowRenderer* getParentWindow();
    // The outermost window up the parents; this one without a parent.
    CWindowRenderer* getMainWindow();
    // The window a popup (its opener's) or a helper window (its parent)
    // belongs to; null for other windows or when it is gone.
    CWindowRenderer* getOwnerWindow();
    virtual long onActivateWindow();
    virtual long onDeactivateWindow();
    virtual long onDeactivateTimer();
    virtual long onPopupChanged(CAttributeMap& params);
    virtual long onPopupClose();
    virtual long onPopupPositionTimer();
    // The host hid this window: the focus inside it goes (an edit box keeps
    // what was typed) and its popups and helper windows close.
    virtual long onWindowHidden();
    // Starts the confirmed close; the window goes on "perform-close-window".
    virtual long onCloseWindow();
    virtual long onPerformCloseWindow();
    virtual long onCloseApp();
    static void registerPopupHandlers(CObjectHandlers& handlers);
    static long _onActivateWindow(CObject* object);
    static long _onDeactivateWindow(CObject* object);
    static long _onPopupChanged(CObject* object, CAttributeMap& params);
    static long _onPopupClose(CObject* object);
    static long _onCloseWindow(CObject* object);
    static long _onWindowHidden(CObject* object);
    static long _onPerformCloseWindow(CObject* object);
    static long _onCloseApp(CObject* object);
    // End of activation, popups and closing

    // Position store
    // The offset from the parent window, kept under "winpos-<parent's
    // window-position-id>-<own id>" in the local or the global store. A
    // window without a parent window stores and restores nothing.
    virtual long restoreWindowPosition();
    virtual long storeWindowPosition();
    virtual long onWinPosStoreTimer();
    CAppData& getPositionStore() const;
    // End of position store

private:
    friend class CWindowContent;
    long startWorkers();
    // Wakes the running workers; how many were woken.
    int wakeWorkers();
    // Returns once every woken worker is idle again; the first failure a
    // worker reported, or 0.
    long waitForWorkers(int woken);
    void subscribeTimers();
    // The render timer goes to sleep; the editor clock then reads live.
    void sleepRenderTimer();
    // Joins (or leaves) the root area's layout lists as their waker.
    void setFrameWaker(bool isJoined);

    class CFrameWaker : public CExpressionSystem::CQueueWaker {
    public:
        explicit CFrameWaker(CWindowRenderer& renderer) : renderer(renderer) {}
        void objectQueued() override { renderer.wakeRenderTimer(); }

    private:
        CWindowRenderer& renderer;
    };
    CFrameWaker frameWaker{*this};
    CExpressionSystem* frameWakerSystem = nullptr;
    // Sets "x" or "y"; a failure comes back wrapped.
    long setOriginAttribute(char const* name, double value, bool callNow);

    CWindowContent content{*this};
};

} // namespace ziq
