// The renderer object: its handler table, its start (worker threads,
// references, registration, the root view's attributes), "content-ready",
// release and destruction.
#include "UI/Windows/Renderer/CWindowRenderer.h"

#include <pthread.h>

#include <cmath>
#include <cstring>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"
#include "Core/Basics/CFPUState.h"
#include "Platform/CPlatCursor.h"
#include "Platform/CPlatWindowOrder.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Windows/CKeyboardHook.h"
#include "UI/Windows/Renderer/CWindowRendererThread.h"
#include "UI/Windows/CWindowEvents.h"
#include "Core/Threads/CTimerEvents.h"

namespace ziq {

// Converts the platform parameters into an attribute map and runs the named event on the renderer.
// Entries flagged as integers go through int(), which truncates toward zero, so 2.7 becomes 2 and
// -2.7 becomes -2. The others keep their double value. With no parameters, the event runs with no
// map.
void CWindowContent::handleWindowEvent(char const* name, CPlatEventParams* params)
{
    // Only the window the keyboard hook names takes key presses; the others
    // leave them to the host.
    if (std::strcmp(name, CViewEvents::KeyPressed) == 0 && !KeyboardHook.isHook(&renderer))
        return;
    CFPUState roundingGuard;
    long err;
    if (params) {
        CAttributeMap map;
        for (int i = 0; i < params->getCount(); ++i) {
            CPlatEventParams::CValue const& v = params->get(i);
            if (v.isInt)
                map[CString(v.key)] = int(v.value);
            else
                map[CString(v.key)] = v.value;
        }
        err = renderer.runEvent(CString(name), map);
    } else {
        err = renderer.runEvent(CString(name));
    }
    // Nobody above the native window could take the failure.
    if (err)
        CSystem::echoErrorCodeInfo(err);
}

// This is the same test that gates key presses in handleWindowEvent, so it is true exactly when
// "key-pressed" events reach runEvent.
bool CWindowContent::isTakingKeys() const
{
    return KeyboardHook.isHook(&renderer);
}

CWindowRenderer::CWindowRenderer() = default;

// After the workers, the timer, shared-data and settings references are dropped. The native window
// is detached from its client before it is deleted.
CWindowRenderer::~CWindowRenderer()
{
    // No worker may outlive the renderer it draws for.
    workerPool.clear();
    winPosStoreTimer.reset();
    windowSharedData.reset();
    globalSettings.reset();
    if (nativeWindow) {
        nativeWindow->detachClient();
        delete nativeWindow;
        nativeWindow = nullptr;
    }
}

// Base handlers come first. Each event maps to one of the static thunks at the end of this file.
// "x" and "y" share one attribute handler, and input and popup handlers are added by their own
// registration functions.
void CWindowRenderer::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regEvent(CWindowEvents::AutoClickTimer, &_onAutoClickTimer);
    handlers.regEvent(CWindowEvents::ConstrainWindow, &_onConstrainWindow);
    handlers.regEvent(CWindowEvents::ContentReady, &_onContentReady);
    handlers.regEvent(CWindowEvents::DeactivateTimer, &_onDeactivateTimer);
    handlers.regEvent(CViewEvents::MouseMove, &_onMouseMove);
    handlers.regEvent(CViewEvents::MoveMouseCursor, &_onMoveMouseCursor);
    handlers.regEvent(CViewEvents::Paint, &_onPaint);
    handlers.regEvent(CWindowEvents::PopupPositionTimer, &_onPopupPositionTimer);
    handlers.regEvent(CWindowEvents::RenderTimer, &_onRenderTimer);
    handlers.regEvent(CWindowEvents::UpdateWindowBounds, &_onUpdateWindowBounds);
    handlers.regEvent(CWindowEvents::UpdateWindowOrigin, &_onUpdateWindowOrigin);
    handlers.regEvent(CViewEvents::WindowShown, &_onWindowShown);
    handlers.regEvent(CWindowEvents::WinPosStoreTimer, &_onWinPosStoreTimer);
    handlers.regAttribute("x", &_attrOrigin);
    handlers.regAttribute("y", &_attrOrigin);
    registerInputHandlers(handlers);
    registerPopupHandlers(handlers);
}

// Starts one worker per "num-threads", so zero or a negative count starts none. The first failing
// start returns at once, and the workers already started stay in the pool until the destructor
// clears it.
long CWindowRenderer::startWorkers()
{
    int const count = getIntAttribute("num-threads");
    for (int i = 0; i < count; ++i) {
        if (long err = workerPool.start(new CWindowRendererThread(CString("worker-thread"), this)))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CWindowRenderer::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = startWorkers())
        return err;
    frameCounter = 0;
    // Both references are bound by global name. Later code still checks windowSharedData.get() for
    // null before each use.
    globalSettings.bindRequired(this, "ui.global-settings", CString(), nullptr, CString());
    windowSharedData.bindRequired(this, "ui.window-shared-data", CString(), nullptr, CString());
    isPointerInside = false;
    isBoundsChanged = false;
    isMainWindow = getBoolAttribute("is-main-window");

    // The renderer must be a child of its root view. Under any other parent, init fails here.
    rootView = dynamic_cast<CView*>(getParent());
    if (!rootView)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CWindow_init_NoRootView Unable to find root view.");
    // The root view records the renderer's full name under "window".
    if (long err = rootView->setAttributeLiteral("window", getFullName(), false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    sectorMap = rootView->getSectorMap();
    if (!sectorMap)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CWindow_init_NoSectorMap Unable to find sector map.");
    uniqueName = rootView->getStringAttribute("unique-name");
    // Registration needs rootView already set: it recomputes modal blocking, which reads each
    // registered window's root view.
    if (CWindowSharedData* shared = windowSharedData.get()) {
        if (long err = shared->registerWindow(this))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }

    pthread_t thread{};
    CObjectEventBridge* bridge = nullptr;
    // The bridge must exist and belong to the calling thread, so init has to run on the thread
    // that owns its event bridge.
    if (!locateEventBridge(thread, bridge) || !bridge || !pthread_equal(thread, pthread_self()))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CWindow_init_NoEventBridge Unable to locate a suitable event bridge.");
    eventBridge = bridge;

    // The root view's requested position goes through this object's own "x" and "y" attributes,
    // which registerHandlers routes to _attrOrigin.
    requestedX = rootView->getIntAttribute("window-x");
    requestedY = rootView->getIntAttribute("window-y");
    if (long err = setAttribute("x", requestedX, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = setAttribute("y", requestedY, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    isHelperWindow = rootView->getBoolAttribute("is-helper-window");
    isPopupWindow = rootView->getBoolAttribute("is-popup-window");
    if (isPopupWindow) {
        // The opener is the object named by the root view's "opener" attribute. A name that does
        // not resolve passes null.
        if (CWindowSharedData* shared = windowSharedData.get())
            shared->setPopupWindow(findObjectInternal(rootView->getStringAttribute("opener")), this);
    }
    isWindowPositionStored = rootView->getBoolAttribute("is-window-position-stored");
    isWindowPositionStoredGlobally = rootView->getBoolAttribute("is-window-position-stored-globally");
    return 0;
}

long CWindowRenderer::initAttrs()
{
    if (long err = CObject::initAttrs())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // isMainWindow, read from "is-main-window" in init, makes this renderer the shared data's main
    // application window.
    if (isMainWindow) {
        if (CWindowSharedData* shared = windowSharedData.get())
            shared->setMainAppWindow(this);
    }
    return 0;
}

long CWindowRenderer::initChilds()
{
    if (long err = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The auto-click timer is looked up only for a positive "auto-click-timeout", and the
    // deactivate timer only for popups. The render timer is required for every window.
    if (rootView && rootView->getDoubleAttribute("auto-click-timeout") > 0) {
        if (long err = findObjectChecked(autoClickTimer, ".auto-click-timer"))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (isPopupWindow) {
        if (long err = findObjectChecked(deactivateTimer, ".deactivate-timer"))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (long err = findObjectChecked(renderTimer, ".render-timer"))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (!isWindowPositionStored)
        return 0;
    // Each Tick of the child timer is relayed as WinPosStoreTimer, which registerHandlers sends to
    // _onWinPosStoreTimer.
    winPosStoreTimer.bindRequired(this, ".winpos-store-timer", CString(), nullptr, CString());
    winPosStoreTimer.listen(CTimerEvents::Tick, CWindowEvents::WinPosStoreTimer);
    return 0;
}

long CWindowRenderer::onContentReady()
{
    // The steps run in order: create the native window, render, show it unless embedded, then keep
    // it on screen. The first failure stops the rest, including the pointer replay.
    if (long err = createWindow())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = render())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (!isEmbedded && nativeWindow)
        nativeWindow->show(isPopupWindow);
    if (long err = constrainWindowToScreen())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Hover and hint follow the pointer at once, as if it had just moved;
    // a pointer gone off the editor's windows hovers nothing here before
    // it comes back.
    CWindowSharedData* shared = windowSharedData.get();
    if (!shared || !shared->hidInfo.isPosKnown)
        return 0;
    CAttributeMap params;
    params[CViewEventKeys::X] = shared->hidInfo.pos.x;
    params[CViewEventKeys::Y] = shared->hidInfo.pos.y;
    if (long err = onMouseMove(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CWindowRenderer::performRelease()
{
    // The main window's root view keys its popup windows by "window-tag". An empty tag leaves that
    // map alone.
    if (rootView) {
        CString const& tag = rootView->getStringAttribute("window-tag");
        if (!tag.isEmpty()) {
            if (CView* mainRoot = rootView->getMainWindowRootView())
                mainRoot->popupWindows.erase(tag);
        }
    }
    if (CWindowSharedData* shared = windowSharedData.get()) {
        // An unregistration error is only echoed, so the native window is still destroyed and the
        // base release still runs.
        if (long err = shared->unregisterWindow(this))
            CSystem::echoErrorCodeInfo(err);
    }
    logAndDrop(destroyWindow(false));
    CObject::performRelease();
}

void CWindowRenderer::getWindowSize(double& width, double& height) const
{
    // Gives the root view's clip size, or 0 by 0 when the root is not a placement view or has no
    // view area.
    auto const* root = dynamic_cast<CViewBasePlacement const*>(getRootView());
    CViewArea const* area = root ? root->viewArea : nullptr;
    width = area ? area->clipRect.width : 0.0;
    height = area ? area->clipRect.height : 0.0;
}

bool CWindowRenderer::isBelowWindow(CWindowRenderer const& other) const
{
    CPlatWindowOrder* order = CPlatWindowOrder::get();
    // A smaller index is nearer the front. For example, mine 3 and theirs 1 gives true. A window
    // missing from the order (negative index) on either side also counts as below.
    int const mine = order->indexOf(osData.window);
    int const theirs = order->indexOf(other.osData.window);
    return mine < 0 || theirs < 0 || mine > theirs;
}

bool CWindowRenderer::bringToFrontIfCovered()
{
    // Only a top-level window that is neither popup nor helper, and whose native window is showing
    // and covered, is raised. True means it was brought forward.
    if (isEmbedded || isPopupWindow || isHelperWindow || !nativeWindow || !nativeWindow->isShowing() ||
        !nativeWindow->isCovered())
        return false;
    nativeWindow->bringToFront();
    return true;
}

bool CWindowRenderer::isCoveredAt(double x, double y)
{
    // Coordinates are floored, so -0.5 tests pixel -1 and 10.9 tests pixel 10. A window not
    // showing is never covered.
    return nativeWindow && nativeWindow->isShowing() &&
           nativeWindow->isCoveredAt(int(std::floor(x)), int(std::floor(y)));
}

bool CWindowRenderer::beginDesktopMove()
{
    // Popup, helper and embedded windows never start a desktop move. Otherwise the result is the
    // native window's.
    return !isEmbedded && !isPopupWindow && !isHelperWindow && nativeWindow && nativeWindow->beginDesktopMove();
}

long CWindowRenderer::onMoveMouseCursor(CAttributeMap& params)
{
    double x = 0.0, y = 0.0;
    // A missing or unreadable X or Y moves to 0 on that axis. The shared data is looked up by name
    // here rather than through windowSharedData.
    if (auto* n = params.findNode(CViewEventKeys::X))
        x = n->value.getDouble(0.0);
    if (auto* n = params.findNode(CViewEventKeys::Y))
        y = n->value.getDouble(0.0);
    // Running drags hear of the jump before any event from the new place.
    if (auto* shared = dynamic_cast<CWindowSharedData*>(findObject("ui.window-shared-data")))
        shared->hidInfo.setProgrammaticPosition(CPoint{x, y});
    CPlatCursor::get()->warp(x, y);
    return 0;
}

// Each thunk casts the object to CWindowRenderer and calls the member. A nonzero error is wrapped
// in a new error code carrying this source location and an empty object name; success gives 0.
#define ZIQ_RENDERER_THUNK(name, call) \
    long CWindowRenderer::name \
    { \
        if (long err = static_cast<CWindowRenderer*>(object)->call) \
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString()); \
        return 0; \
    }
ZIQ_RENDERER_THUNK(_onUpdateWindowOrigin(CObject* object), updateWindowOrigin())
ZIQ_RENDERER_THUNK(_onUpdateWindowBounds(CObject* object, CAttributeMap& params), onUpdateWindowBounds(params))
ZIQ_RENDERER_THUNK(_onMoveMouseCursor(CObject* object, CAttributeMap& params), onMoveMouseCursor(params))
ZIQ_RENDERER_THUNK(_onContentReady(CObject* object), onContentReady())
ZIQ_RENDERER_THUNK(_onPaint(CObject* object, CAttributeMap& params), onPaint(params))
ZIQ_RENDERER_THUNK(_onRenderTimer(CObject* object), onRenderTimer())
ZIQ_RENDERER_THUNK(_onMouseMove(CObject* object, CAttributeMap& params), onMouseMove(params))
ZIQ_RENDERER_THUNK(_onAutoClickTimer(CObject* object), onAutoClickTimer())
ZIQ_RENDERER_THUNK(_onDeactivateTimer(CObject* object), onDeactivateTimer())
ZIQ_RENDERER_THUNK(_onPopupPositionTimer(CObject* object), onPopupPositionTimer())
ZIQ_RENDERER_THUNK(_onWinPosStoreTimer(CObject* object), onWinPosStoreTimer())
#undef ZIQ_RENDERER_THUNK

} // namespace ziq
