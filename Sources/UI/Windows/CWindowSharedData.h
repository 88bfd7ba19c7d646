#pragma once
// What the windows of one editor share ("ui.window-shared-data"): the
// registry of its windows with the main, popup and system-focused window,
// the hit test over them, the editor clock, the input-device record, and
// the views that hold the keyboard focus, the hover, the hint and the mouse
// while a button is held. Windows and views are kept by full name and
// looked up again at each use: one that was released counts as none.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CTarget.h"
#include "Core/Text/CString.h"
#include "Core/Threads/CSyncObject.h"
#include "UI/Windows/CHIDInfo.h"
#include "UI/Windows/CWindowCloser.h"
#include "UI/Windows/CWindowOpener.h"

namespace ziq {

class CView;
class CWindowRenderer;

class CWindowSharedData : public CObject {
public:
    static constexpr char const* Tag = "ui:window-shared-data";
    // "pressedButton" while no press awaits its release.
    static constexpr int32_t NoButton = 63;

    // Every editor's shared data from its initChilds to its releaseBridges,
    // in that order; IsProcessingEvents is set while the nested event loop
    // dispatches. Both only under WinSharedDatasSync.
    static CArray<CWindowSharedData*, 32> WinSharedDatas;
    static CSyncObject WinSharedDatasSync;
    static bool IsProcessingEvents;

    CString pressedViewPath;
    CString focusedViewPath;
    CString focusedWindowPath;
    CHIDInfo hidInfo;
    CString hintViewPath;
    CString statusWindowPath;
    // The hover view and its ancestor views, innermost first.
    CStructArray<CString, 32> hoverChain;
    CString interceptingViewPath;
    bool isHoverBusy = false;
    // A hover change asked for while one runs: carried out when it ends.
    bool isHoverPending = false;
    bool isRightClickSimulated = false;
    bool isFocusBusy = false;
    bool isShowHints = true;
    bool isTimeOriginSet = false;
    int32_t pressedButton = NoButton;
    CString mainAppWindowPath;
    int32_t popupCounter = 0;
    CString popupViewPath;
    CString popupWindowPath;
    CString pendingHoverViewPath;
    CString realFocusedWindowPath;
    // Seconds since the first updateTime.
    double time = 0.0;
    double timeOrigin = 0.0;
    // Set while a window's frame timer sleeps: `time` then stands still, so
    // currentTime() reads the clock.
    bool isTimeIdle = false;
    // The registered windows' full names, in registration order.
    CStructArray<CString, 32> registeredWindows;

    ~CWindowSharedData() override;

    static CObject* create() { return new CWindowSharedData; }
    static void registerHandlers(CObjectHandlers& handlers);

    long initChilds() override;
    void releaseBridges() override;

    virtual long attrIsShowHints(CAttribute& value);

    // Queues the creation of window `windowTag` named `windowName` under the
    // opener, once `waitFor` no longer resolves: the child "window-opener"
    // does the work; without it the request fails with a lookup error.
    virtual long openWindowDelayed(CString const& openerName, CString const& windowTag, CString const& windowName,
                                   CAttributeMap const& attributes, CString const& waitFor, bool isShowError);

    // Registering twice lists a window twice; unregistering removes its
    // first entry, and unregistering the main window forgets it as such.
    // Both then recompute the modal blocking; the list keeps its change
    // when that fails.
    long registerWindow(CWindowRenderer* window);
    long unregisterWindow(CWindowRenderer* window);
    // The first registered window whose root view's "unique-name" is the text.
    CWindowRenderer* findWindow(CString const& uniqueName);
    CWindowRenderer* getMainAppWindow();
    void setMainAppWindow(CWindowRenderer* window);
    CWindowRenderer* getPopupWindow();
    // The popup window's root view, whichever view was named as its owner.
    CView* getPopupView();
    void setPopupWindow(CObject* view, CWindowRenderer* window);
    CWindowRenderer* getRealFocusedWindow();
    void setRealFocusedWindow(CWindowRenderer* window);

    // The view under a global point: the frontmost unblocked window that
    // holds the point, then its sector map's view there. The window's inner
    // border, and the pixel just inside it, hit nothing (no window below is
    // tried). With isHintLookup the nearest view up from the hit one that
    // carries a hint. `arrivedIn`, the window the event came to, takes the
    // point from a window of ours above it that another window covers
    // there: the user saw and meant the window the display gave it to.
    virtual CView* getViewAt(double x, double y, bool isHintLookup, CWindowRenderer* arrivedIn = nullptr);
    // Advances the editor clock; the first call sets it to 0.
    void updateTime();
    // The editor clock, read afresh while frames sleep.
    double currentTime()
    {
        if (isTimeIdle)
            updateTime();
        return time;
    }

    // Moves the keyboard focus to `view` (none, or a view that takes no
    // focus, leaves no view focused) in `window`, sending "blur" and "focus"
    // ("is-tab") and pointing the keyboard hook at the window. A call from
    // inside those events is ignored.
    long setFocusedView(CWindowRenderer* window, CView* view, bool isTab);
    // Makes the view (or none) the hover view, sending "mouse-exit",
    // "mouse-enter" and "mouse-top-exit" along the old and new chains.
    virtual long setHoverView(CView* view);
    // Shows the hint of `view` (or of its nearest ancestor with one) in the
    // status object of `window`, of the view's own window when none is
    // given, or of the window last used. Nothing while hints are off.
    long setHintView(CView* view, CWindowRenderer* window);
    // Writes the hint text into the "title" of the status window's status
    // object (its root view's "window-status-path", the root view itself
    // when that is empty).
    long updateWinStatus();
    void setInterceptingView(CView* view);
    CView* getInterceptingView();

    int getWindowCount() const { return registeredWindows.getItemCount(); }
    CString const& getWindowName(int index) const { return registeredWindows[index]; }

    static long _attrIsShowHints(CObject* object, CAttribute& value);

    // Opening, closing and modal windows
    // The children "window-closer" and "window-opener", bound by initChilds.
    CTarget<CWindowCloser*> windowCloser;
    CTarget<CWindowOpener*> windowOpener;
    // Sets "is-blocked" on every window's root view: 1 while the modal
    // window registered last is open and the window is neither it nor inside
    // its view tree, else 0. With a modal window the hint and the hover are
    // cleared. Entries that no longer resolve are logged and skipped.
    long updateModalWindowBlocking();
    // Dispatches up to `count` pending events (waiting for the first with
    // `wait`) for a long operation on the main thread. False: the wait gave
    // nothing, or an editor has no window left that is not closing. A call
    // from inside a dispatched event takes no event and gives true.
    static bool processApplicationEvents(bool wait, int count);
    // Starts the confirmed close of the window and of every registered
    // window inside its root view's tree: modal ones first, each group last
    // registered first.
    long prepareCloseWindow(CWindowRenderer* window);

private:
    long changeHoverView(CString const& viewName);
    void leaveWinSharedDatas();
};

} // namespace ziq
