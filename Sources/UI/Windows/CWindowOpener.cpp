#include "UI/Windows/CWindowOpener.h"

#include "Core/App/CSystem.h"
#include "Core/Basics/CBusyFlag.h"
#include "Core/Objects/CObjectCreate.h"
#include "Platform/CPlatMainLoop.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowEvents.h"
#include "UI/Views/CViewEvents.h"
#include "Core/Threads/CTimerEvents.h"

namespace ziq {

namespace {

double nowSeconds()
{
    // The main loop's clock: the one the timer child ticks on.
    return CPlatMainLoop::instance().now();
}

} // namespace

CWindowOpener::~CWindowOpener() = default;

void CWindowOpener::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regEvent(CWindowEvents::UpdateTimer, &_onUpdateTimer);
}

long CWindowOpener::_onUpdateTimer(CObject* object)
{
    if (long err = static_cast<CWindowOpener*>(object)->onUpdateTimer())
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CWindowOpener::openWindowDelayed(CString const& parentPath, CString const& windowTag, CString const& windowName,
                                      CAttributeMap const& windowParams, CString const& waitObjectPath,
                                      bool isShowError)
{
    CQueueItem* item = nullptr;
    for (int i = 0; i < queue.getItemCount() && !item; ++i)
        if (queue[i].parentPath == parentPath && queue[i].windowTag == windowTag)
            item = &queue[i];
    if (!item)
        item = &queue.add();
    item->parentPath = parentPath;
    item->windowTag = windowTag;
    item->windowName = windowName;
    item->windowParams = windowParams;
    item->isShowError = isShowError;
    item->waitObjectPath = waitObjectPath;
    item->requestTime = nowSeconds();
    item->waitTimeout = getDoubleAttribute("wait-timeout");
    // Made from an event of a running pass: that pass takes it up. A nested
    // pass could open the item the outer one is opening.
    if (isPassRunning)
        return 0;
    if (long err = onUpdateTimer())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CWindowOpener::onUpdateTimer()
{
    if (isPassRunning)
        return 0;
    CBusyFlag pass(isPassRunning);
    // The length is read afresh for each item: the events sent while a
    // window opens may queue further requests.
    for (int i = 0; i < queue.getItemCount();) {
        CQueueItem const& item = queue[i];
        if (item.waitObjectPath.isEmpty() || !findObjectInternal(item.waitObjectPath)) {
            // Out of the queue before the window exists: whatever fails
            // below, it is never opened a second time.
            CQueueItem const taken = item;
            queue.erase(i);
            if (long err = doOpenWindow(taken)) {
                // The later requests keep their timer.
                if (long timerErr = checkTimerObject())
                    CSystem::echoErrorCodeInfo(timerErr);
                return ZIQ_PASS_OBJECT_ERROR(err);
            }
            continue;
        }
        if (nowSeconds() - item.requestTime > item.waitTimeout)
            queue.erase(i);
        else
            ++i;
    }
    if (long err = checkTimerObject())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CWindowOpener::doOpenWindow(CQueueItem const& item)
{
    auto* owner = dynamic_cast<CView*>(item.parentPath.isEmpty() ? nullptr : findObjectInternal(item.parentPath));
    if (!owner)
        return 0;
    long err = openWindow(item, *owner);
    if (!err)
        return 0;
    if (!item.isShowError)
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Shown by the owner: its error popup is a request of its own, queued
    // for the pass that is running.
    owner->showError(err, CString(), true);
    return 0;
}

long CWindowOpener::openWindow(CQueueItem const& item, CView& owner)
{
    CView* window = nullptr;
    if (long err = owner.createChild(window, item.windowTag, item.windowName, false, &item.windowParams, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    bool const isLocalPopup = window->getBoolAttribute("is-local-popup");
    bool const isPopupWindow = window->getBoolAttribute("is-popup-window");
    CString const windowName = window->getFullName();
    CString const windowRenderer = window->getStringAttribute("window");

    if (isPopupWindow && owner.rootView) {
        CString const& ownerWindowPath = owner.rootView->getStringAttribute("window");
        if (CObject* ownerWindow = ownerWindowPath.isEmpty() ? nullptr : findObjectInternal(ownerWindowPath)) {
            CAttributeMap params;
            params[CWindowEventKeys::Opener].assignOptimal(owner.getFullName());
            params[CWindowEventKeys::Popup].assignOptimal(windowName);
            if (long err = ownerWindow->runEvent(CWindowEvents::PopupChanged, params))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }

    CAttributeMap params;
    params[CWindowEventKeys::IsLocalPopup] = (isPopupWindow || isLocalPopup) ? 1 : 0;
    params[CWindowEventKeys::Window].assignOptimal(windowRenderer);
    params[CWindowEventKeys::WindowTag].assignOptimal(item.windowTag);
    if (long err = owner.runEvent(CViewEvents::PopupCreated, params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CWindowOpener::checkTimerObject()
{
    if (queue.isEmpty() && updateTimer) {
        CObject* timer = updateTimer;
        unlistenObject(timer->getFullName(), CTimerEvents::Tick);
        // Usually inside the timer's own tick: released later by this
        // object's "release-child-bridged".
        timer->releaseBridged();
        updateTimer = nullptr;
    } else if (!queue.isEmpty() && !updateTimer) {
        CAttributeMap attributes;
        attributes["fps"] = getIntAttribute("update-fps");
        CObject* timer = nullptr;
        if (long err = createChild(timer, getStringAttribute("timer-tag"), "update-timer", false, &attributes, nullptr))
            return ZIQ_PASS_OBJECT_ERROR(err);
        updateTimer = timer;
        listenObject(timer->getFullName(), CTimerEvents::Tick, CWindowEvents::UpdateTimer);
    }
    return 0;
}

} // namespace ziq
