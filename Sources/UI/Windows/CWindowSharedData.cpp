#include "UI/Windows/CWindowSharedData.h"

#include "Core/App/CConsole.h"
#include "Core/App/CStaticInit.h"
#include "Core/App/CSystem.h"
#include "Core/Basics/CBusyFlag.h"
#include "Platform/CPlatMainLoop.h"
#include "UI/Graphics/CSectorMap.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Windows/CKeyboardHook.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"

namespace ziq {

ZIQ_STATIC_ROW(39) CSyncObject CWindowSharedData::WinSharedDatasSync;
ZIQ_STATIC_ROW(39) CArray<CWindowSharedData*, 32> CWindowSharedData::WinSharedDatas;
bool CWindowSharedData::IsProcessingEvents = false;

namespace {

template <class T>
T* resolve(CObject* from, CString const& path)
{
    return path.isEmpty() ? nullptr : dynamic_cast<T*>(from->findObject(path));
}

CString nameOf(CObject const* object)
{
    return object ? object->getFullName() : CString();
}

} // namespace

CWindowSharedData::~CWindowSharedData()
{
    // Deleted without being released: a listed pointer would dangle.
    leaveWinSharedDatas();
}

void CWindowSharedData::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regAttribute("is-show-hints", &_attrIsShowHints);
}

long CWindowSharedData::initChilds()
{
    if (long err = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    {
        CSyncKeeper keep(WinSharedDatasSync);
        WinSharedDatas.add(this);
    }
    // A missing child is reported where it is needed.
    windowCloser.bindRequired(this, ".window-closer", CString(), nullptr, CString());
    windowOpener.bindRequired(this, ".window-opener", CString(), nullptr, CString());
    return 0;
}

void CWindowSharedData::releaseBridges()
{
    leaveWinSharedDatas();
    CObject::releaseBridges();
}

void CWindowSharedData::leaveWinSharedDatas()
{
    CSyncKeeper keep(WinSharedDatasSync);
    WinSharedDatas.erase(WinSharedDatas.find(this));
}

long CWindowSharedData::attrIsShowHints(CAttribute& value)
{
    isShowHints = value.getBool(false);
    return 0;
}

long CWindowSharedData::_attrIsShowHints(CObject* object, CAttribute& value)
{
    if (long err = static_cast<CWindowSharedData*>(object)->attrIsShowHints(value))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

// --- the registry ---

long CWindowSharedData::registerWindow(CWindowRenderer* window)
{
    if (!window)
        return 0;
    registeredWindows.add(window->getFullName());
    if (long err = updateModalWindowBlocking())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CWindowSharedData::unregisterWindow(CWindowRenderer* window)
{
    if (!window)
        return 0;
    int const index = registeredWindows.find(window->getFullName());
    registeredWindows.erase(index);
    if (long err = updateModalWindowBlocking())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (getMainAppWindow() == window)
        mainAppWindowPath = CString();
    return 0;
}

CWindowRenderer* CWindowSharedData::findWindow(CString const& uniqueName)
{
    for (int i = 0; i < registeredWindows.getItemCount(); ++i) {
        auto* window = resolve<CWindowRenderer>(this, registeredWindows[i]);
        if (window && window->uniqueName == uniqueName)
            return window;
    }
    return nullptr;
}

CWindowRenderer* CWindowSharedData::getMainAppWindow()
{
    return resolve<CWindowRenderer>(this, mainAppWindowPath);
}

void CWindowSharedData::setMainAppWindow(CWindowRenderer* window)
{
    mainAppWindowPath = nameOf(window);
}

CWindowRenderer* CWindowSharedData::getPopupWindow()
{
    return resolve<CWindowRenderer>(this, popupWindowPath);
}

CView* CWindowSharedData::getPopupView()
{
    CWindowRenderer* window = getPopupWindow();
    return window ? dynamic_cast<CView*>(window->getRootView()) : nullptr;
}

void CWindowSharedData::setPopupWindow(CObject* view, CWindowRenderer* window)
{
    popupViewPath = nameOf(view);
    popupWindowPath = nameOf(window);
}

CWindowRenderer* CWindowSharedData::getRealFocusedWindow()
{
    return resolve<CWindowRenderer>(this, realFocusedWindowPath);
}

void CWindowSharedData::setRealFocusedWindow(CWindowRenderer* window)
{
    realFocusedWindowPath = nameOf(window);
}

// --- hit test and clock ---

CView* CWindowSharedData::getViewAt(double x, double y, bool isHintLookup, CWindowRenderer* arrivedIn)
{
    CWindowRenderer* candidate = nullptr;
    double width = 0.0, height = 0.0;
    double arrivedWidth = 0.0, arrivedHeight = 0.0;
    bool isInArrived = false;
    for (int i = 0; i < registeredWindows.getItemCount(); ++i) {
        auto* window = resolve<CWindowRenderer>(this, registeredWindows[i]);
        if (!window || window->getBoolAttribute("is-blocked"))
            continue;
        // A window moved since its origin was read would be hit-tested where
        // it no longer is; a failed read keeps the last origin.
        if (long err = window->updateWindowOrigin())
            CSystem::echoErrorCodeInfo(err);
        double w = 0.0, h = 0.0;
        window->getWindowSize(w, h);
        double const ox = window->actualX, oy = window->actualY;
        if (!(ox <= x && oy <= y && x < ox + w && y < oy + h))
            continue;
        if (window == arrivedIn) {
            isInArrived = true;
            arrivedWidth = w;
            arrivedHeight = h;
        }
        if (!candidate || candidate->isBelowWindow(*window)) {
            candidate = window;
            width = w;
            height = h;
        }
    }
    // The editor's order puts a helper above the embedded window always;
    // where another window hides it, what shows is the event's own window.
    if (isInArrived && candidate != arrivedIn && candidate->isCoveredAt(x, y)) {
        candidate = arrivedIn;
        width = arrivedWidth;
        height = arrivedHeight;
    }
    if (!candidate)
        return nullptr;
    double const lx = x - candidate->actualX, ly = y - candidate->actualY;
    auto* root = dynamic_cast<CViewBasePlacement*>(candidate->getRootView());
    if (!root || !root->viewArea)
        return nullptr;
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    root->viewArea->getInnerBorder(left, top, right, bottom);
    if (!(left + 1.0 <= lx && lx <= width - right - 1.0 && top + 1.0 <= ly && ly <= height - bottom - 1.0))
        return nullptr;
    CSectorMap* map = root->getSectorMap();
    return map ? dynamic_cast<CView*>(map->getViewAt(lx, ly, isHintLookup)) : nullptr;
}

void CWindowSharedData::updateTime()
{
    // The main loop's clock: the timers tick on it, and tests drive it by hand.
    double const now = CPlatMainLoop::instance().now();
    if (!isTimeOriginSet) {
        timeOrigin = now;
        isTimeOriginSet = true;
    }
    time = now - timeOrigin;
}

// --- focus ---

long CWindowSharedData::setFocusedView(CWindowRenderer* window, CView* view, bool isTab)
{
    if (isFocusBusy)
        return 0;
    CBusyFlag busy(isFocusBusy);
    auto* oldWindow = resolve<CWindowRenderer>(this, focusedWindowPath);
    auto* oldView = resolve<CView>(this, focusedViewPath);
    if (oldView == view) {
        // A click back into the focused view takes the keyboard again: the
        // host may have given it to another window meanwhile.
        if (view && view->isFocusable && !view->getIsDisabled() && window && window->nativeWindow)
            window->nativeWindow->takeFocus();
        return 0;
    }
    CString const newWindowPath = nameOf(window);
    CString const oldWindowPath = focusedWindowPath;
    if (oldWindow && oldView && registeredWindows.find(focusedWindowPath) >= 0) {
        if (!oldView->getIsDisabled()) {
            if (long err = oldView->runEvent(CViewEvents::Blur))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
        KeyboardHook.resetHook();
    }
    bool const isFocusing = view && view->isFocusable && !view->getIsDisabled();
    if (!isFocusing) {
        // No view wants keys: the keyboard goes back to the host. Looked up
        // again, as the blur may have closed the window.
        auto* left = resolve<CWindowRenderer>(this, oldWindowPath);
        if (left && left->nativeWindow)
            left->nativeWindow->releaseFocus();
    }
    focusedViewPath = CString();
    // The window is recorded before "focus" runs, so that a failing handler
    // leaves the focused view with its own window and it is blurred later.
    focusedWindowPath = newWindowPath;
    if (isFocusing) {
        focusedViewPath = view->getFullName();
        KeyboardHook.setHook(window);
        // Keys come to the window that has the keyboard: the host forwards
        // none on this desktop.
        if (window && window->nativeWindow)
            window->nativeWindow->takeFocus();
        CAttributeMap params;
        params[CViewEventKeys::IsTab] = isTab ? 1 : 0;
        if (long err = view->runEvent(CViewEvents::Focus, params))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

// --- hover ---

long CWindowSharedData::setHoverView(CView* view)
{
    CString const name = nameOf(view);
    if (isHoverBusy) {
        // The hover events may move the hover again; the last such request
        // waits until they have all been sent.
        isHoverPending = true;
        pendingHoverViewPath = name;
        return 0;
    }
    CBusyFlag busy(isHoverBusy);
    long result = changeHoverView(name);
    // Views that keep moving the hover from their hover events would loop
    // for ever; past this many rounds the request is dropped.
    constexpr int MaxPendingRounds = 16;
    for (int round = 0; isHoverPending; ++round) {
        isHoverPending = false;
        if (round == MaxPendingRounds) {
            CConsole::logLine(getFullName(), "Hover change to %s dropped: hover events keep moving the hover",
                              pendingHoverViewPath.convertToASCII().c_str());
            break;
        }
        CString const next = pendingHoverViewPath;
        long err = changeHoverView(next);
        if (!result)
            result = err;
        else if (err)
            CSystem::echoErrorCodeInfo(err);
    }
    return result;
}

long CWindowSharedData::changeHoverView(CString const& viewName)
{
    bool const isSame = hoverChain.isEmpty() ? viewName.isEmpty() : hoverChain[0] == viewName;
    if (isSame)
        return 0;
    CStructArray<CString, 32> newChain;
    // A view released meanwhile is no longer under the pointer: none.
    for (auto* v = resolve<CView>(this, viewName); v; v = v->parentView)
        newChain.add(v->getFullName());
    if (newChain.isEmpty() && hoverChain.isEmpty())
        return 0;

    // The views are looked up by name before each event: an event's
    // commands may release views of either chain.
    long first = 0;
    auto send = [&](CString const& name, char const* eventName, bool skipDisabled) {
        auto* v = resolve<CView>(this, name);
        if (!v || (skipDisabled && v->getIsDisabled()))
            return;
        long err = v->runEvent(eventName);
        if (err && !first)
            first = err;
        else if (err)
            CSystem::echoErrorCodeInfo(err);
    };
    CStructArray<CString, 32> const oldChain = hoverChain;
    hoverChain = newChain;
    for (int i = 0; i < oldChain.getItemCount(); ++i)
        if (newChain.find(oldChain[i]) < 0)
            send(oldChain[i], CViewEvents::MouseExit, false);
    for (int i = 0; i < newChain.getItemCount(); ++i)
        if (oldChain.find(newChain[i]) < 0)
            send(newChain[i], CViewEvents::MouseEnter, true);
    for (int i = 1; i < newChain.getItemCount(); ++i)
        send(newChain[i], CViewEvents::MouseTopExit, false);
    return first ? ZIQ_PASS_OBJECT_ERROR(first) : 0;
}

// --- hints and the window status ---

long CWindowSharedData::setHintView(CView* view, CWindowRenderer* window)
{
    if (!isShowHints)
        return 0;
    if (resolve<CView>(this, hintViewPath) == view)
        return 0;
    hintViewPath = nameOf(view);
    if (view && !window)
        window = view->findWindow();
    if (!window)
        window = resolve<CWindowRenderer>(this, statusWindowPath);
    if (!window)
        return 0;
    statusWindowPath = window->getFullName();
    if (long err = updateWinStatus())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CWindowSharedData::updateWinStatus()
{
    auto* window = resolve<CWindowRenderer>(this, statusWindowPath);
    CObject* root = window ? window->getRootView() : nullptr;
    if (!root)
        return 0;
    CObject* status = root->findObject(CString(".") + root->getStringAttribute("window-status-path"));
    if (!status)
        return createErrorCode(
            0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
            "@ziqstr_CWindowSharedData_setHintView_NoWinStatus Unable to find window status object.");
    CString text;
    for (auto* v = resolve<CView>(this, hintViewPath); v && text.isEmpty(); v = v->parentView)
        text = v->hint;
    // The hint was substituted when the view took it; it is shown as it is.
    if (long err = status->setAttributeLiteral("title", text, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CWindowSharedData::setInterceptingView(CView* view)
{
    interceptingViewPath = nameOf(view);
}

CView* CWindowSharedData::getInterceptingView()
{
    return resolve<CView>(this, interceptingViewPath);
}

} // namespace ziq
