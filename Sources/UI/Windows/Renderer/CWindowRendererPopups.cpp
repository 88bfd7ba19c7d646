// A window among the editor's others: its parent and main window, the
// editor's current popup (recorded, kept open while activation stays inside
// it, closed when it loses it or its owner moves), the confirmed close and
// its completion, put off while a nested event loop dispatches; the popups
// and helper windows of a window the host hides.
#include <cmath>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CAttributeReader.h"
#include "Core/Threads/CSyncObject.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Windows/CPopupPositionRest.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"
#include "UI/Windows/CWindowEvents.h"

namespace ziq {

namespace {

constexpr double Epsilon = 2.220446049250313e-16;

} // namespace

CWindowRenderer* CWindowRenderer::getParentWindow()
{
    auto* root = dynamic_cast<CView*>(getParent());
    CView* ownRoot = root ? root->rootView : nullptr;
    auto* opener = ownRoot ? dynamic_cast<CView*>(ownRoot->getParent()) : nullptr;
    if (!opener || !opener->rootView)
        return nullptr;
    return dynamic_cast<CWindowRenderer*>(findObjectInternal(opener->rootView->getStringAttribute("window")));
}

CWindowRenderer* CWindowRenderer::getMainWindow()
{
    CWindowRenderer* window = this;
    // A chain of openers never loops back in practice; the bound keeps a
    // damaged one from hanging the editor.
    for (int hops = 0; hops < 64; ++hops) {
        CWindowRenderer* parent = window->getParentWindow();
        if (!parent || parent == window)
            break;
        window = parent;
    }
    return window;
}

long CWindowRenderer::onActivateWindow()
{
    CWindowSharedData* shared = windowSharedData.get();
    CWindowRenderer* popup = shared ? shared->getPopupWindow() : nullptr;
    CView* popupRoot = shared ? shared->getPopupView() : nullptr;
    CObject* ownRoot = getParent();
    if (!popup || !popupRoot || !ownRoot || !ownRoot->descendsFromOrEqual(popupRoot->getFullName()))
        return 0;
    if (long err = popup->setAttribute("popup-deactivated", 0, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CWindowRenderer::onDeactivateWindow()
{
    CWindowSharedData* shared = windowSharedData.get();
    if (!shared || shared->getPopupWindow() != this)
        return 0;
    if (long err = setAttribute("popup-deactivated", 1, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CWindowRenderer::onDeactivateTimer()
{
    if (!getBoolAttribute("popup-deactivated"))
        return 0;
    if (long err = runEvent(CViewEvents::CloseWindow))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CWindowRenderer::onPopupChanged(CAttributeMap& params)
{
    CString const openerName = CAttributeReader::text(params, CWindowEventKeys::Opener);
    CString const popupName = CAttributeReader::text(params, CWindowEventKeys::Popup);
    CObject* opener = openerName.isEmpty() ? nullptr : findObjectInternal(openerName);
    CObject* popupRoot = popupName.isEmpty() ? nullptr : findObjectInternal(popupName);
    CWindowRenderer* popup = nullptr;
    if (popupRoot)
        popup = dynamic_cast<CWindowRenderer*>(findObjectInternal(popupRoot->getStringAttribute("window")));
    if (CWindowSharedData* shared = windowSharedData.get())
        shared->setPopupWindow(opener, popup);
    return 0;
}

long CWindowRenderer::onPopupClose()
{
    CWindowSharedData* shared = windowSharedData.get();
    CWindowRenderer* popup = shared ? shared->getPopupWindow() : nullptr;
    if (!popup)
        return 0;
    if (long err = popup->runEvent(CViewEvents::CloseWindow))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

CWindowRenderer* CWindowRenderer::getOwnerWindow()
{
    if (isHelperWindow && !isPopupWindow)
        return getParentWindow();
    if (!isPopupWindow)
        return nullptr;
    CWindowSharedData* shared = windowSharedData.get();
    auto* view = shared ? dynamic_cast<CView*>(shared->findObjectInternal(shared->popupViewPath)) : nullptr;
    if (!view || !view->rootView)
        return nullptr;
    return dynamic_cast<CWindowRenderer*>(findObjectInternal(view->rootView->getStringAttribute("window")));
}

long CWindowRenderer::onPopupPositionTimer()
{
    CWindowRenderer* owner = getOwnerWindow();
    bool isStill = true;
    double left = 0.0, top = 0.0, width = 0.0, height = 0.0;
    if (owner && owner->isWindowCreated && owner->nativeWindow) {
        owner->nativeWindow->getFrame(left, top, width, height);
        // (0, 0) stands for "not seen yet", as an owner at the origin shows.
        if (std::fabs(trackedWindowX) <= Epsilon && std::fabs(trackedWindowY) <= Epsilon) {
            trackedWindowX = left;
            trackedWindowY = top;
        }
        isStill = std::fabs(left - trackedWindowX) <= Epsilon && std::fabs(top - trackedWindowY) <= Epsilon;
    }
    // Nothing moves: the timer comes to rest until the pointer stirs again.
    CPopupPositionRest::tick(*this, isStill);
    if (isStill)
        return 0;
    if (isHelperWindow && !isPopupWindow) {
        // The owner's focus loss may close the view that opened this window
        // and release this renderer with it.
        CString const name = getFullName();
        uint64_t const serial = getSerial();
        CObject* const root = getRoot();
        if (long err = owner->runEvent(CViewEvents::FocusLost))
            return ZIQ_PASS_OBJECT_ERROR(err);
        CObject* const still = root ? root->findObjectInternal(name) : nullptr;
        if (!still || still->getSerial() != serial)
            return 0;
    }
    if (long err = runEvent(CViewEvents::CloseWindow))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CWindowRenderer::onWindowHidden()
{
    // A hidden editor costs its host nothing: none of its timers runs until
    // the host shows it again.
    if (isEmbedded && nativeWindow && !nativeWindow->isShowing())
        pauseEditorTimers(true);
    CWindowSharedData* shared = windowSharedData.get();
    if (!shared)
        return 0;
    // The names first: each close may release windows of the list.
    CStructArray<CString, 32> closing;
    for (int i = shared->getWindowCount() - 1; i >= 0; --i) {
        auto* other = dynamic_cast<CWindowRenderer*>(shared->findObjectInternal(shared->getWindowName(i)));
        if (other && other != this && (other->isPopupWindow || other->isHelperWindow) && other->getMainWindow() == this)
            closing.add(other->getFullName());
    }
    // The focus goes first: an edit box takes its text as typed so far, and
    // its on-screen keyboard goes with it.
    auto* focused = dynamic_cast<CWindowRenderer*>(shared->findObjectInternal(shared->focusedWindowPath));
    if (focused && focused->getMainWindow() == this) {
        if (long err = shared->setFocusedView(nullptr, nullptr, false))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    for (int i = 0; i < closing.getItemCount(); ++i) {
        auto* other = dynamic_cast<CWindowRenderer*>(shared->findObjectInternal(closing[i]));
        if (!other || !other->isWindowCreated)
            continue;
        if (long err = other->runEvent(CViewEvents::CloseWindow))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CWindowRenderer::onCloseWindow()
{
    CWindowSharedData* shared = windowSharedData.get();
    if (!shared)
        return 0;
    if (long err = shared->prepareCloseWindow(this))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CWindowRenderer::onPerformCloseWindow()
{
    bool isNested;
    {
        CSyncKeeper keep(CWindowSharedData::WinSharedDatasSync);
        isNested = CWindowSharedData::IsProcessingEvents;
    }
    if (isNested) {
        // Back from the main loop later, when no nested pass dispatches.
        isClosePending = true;
        CAttributeMap params;
        runEventBridged(getFullName(), CWindowEvents::PerformCloseWindow, params);
        return 0;
    }
    CWindowSharedData* shared = windowSharedData.get();
    // Only the editor's current popup speaks for the popup record: an older
    // one closing late must not clear a newer one's.
    if (isPopupWindow && shared && shared->getPopupWindow() == this) {
        if (CObject* opener = shared->findObjectInternal(shared->popupViewPath)) {
            if (long err = opener->runEvent(CViewEvents::PopupClosed))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
        shared->setPopupWindow(nullptr, nullptr);
    }
    if (long err = destroyWindow(true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (CObject* root = getParent())
        root->releaseBridged();
    return 0;
}

long CWindowRenderer::onCloseApp()
{
    CWindowSharedData* shared = windowSharedData.get();
    CWindowRenderer* main = shared ? shared->getMainAppWindow() : nullptr;
    CObject* root = main ? main->getRootView() : nullptr;
    if (!root || main->isEmbedded)
        return 0;
    if (long err = root->runEvent(CViewEvents::CloseWindow))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

#define ZIQ_POPUPS_THUNK(name, call) \
    long CWindowRenderer::name \
    { \
        if (long err = static_cast<CWindowRenderer*>(object)->call) \
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString()); \
        return 0; \
    }
ZIQ_POPUPS_THUNK(_onActivateWindow(CObject* object), onActivateWindow())
ZIQ_POPUPS_THUNK(_onDeactivateWindow(CObject* object), onDeactivateWindow())
ZIQ_POPUPS_THUNK(_onPopupChanged(CObject* object, CAttributeMap& params), onPopupChanged(params))
ZIQ_POPUPS_THUNK(_onPopupClose(CObject* object), onPopupClose())
ZIQ_POPUPS_THUNK(_onCloseWindow(CObject* object), onCloseWindow())
ZIQ_POPUPS_THUNK(_onWindowHidden(CObject* object), onWindowHidden())
ZIQ_POPUPS_THUNK(_onPerformCloseWindow(CObject* object), onPerformCloseWindow())
ZIQ_POPUPS_THUNK(_onCloseApp(CObject* object), onCloseApp())
#undef ZIQ_POPUPS_THUNK

void CWindowRenderer::registerPopupHandlers(CObjectHandlers& handlers)
{
    handlers.regEvent(CWindowEvents::ActivateWindow, &_onActivateWindow);
    handlers.regEvent(CWindowEvents::CloseApp, &_onCloseApp);
    handlers.regEvent(CViewEvents::CloseWindow, &_onCloseWindow);
    handlers.regEvent(CWindowEvents::DeactivateWindow, &_onDeactivateWindow);
    handlers.regEvent(CWindowEvents::PerformCloseWindow, &_onPerformCloseWindow);
    handlers.regEvent(CWindowEvents::PopupChanged, &_onPopupChanged);
    handlers.regEvent(CWindowEvents::PopupClose, &_onPopupClose);
    handlers.regEvent(CViewEvents::WindowHidden, &_onWindowHidden);
}

} // namespace ziq
