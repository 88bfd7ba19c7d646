// The renderer's native window: made on "content-ready" (inside the host's
// window for the main window, else a borderless top-level window), its
// timers subscribed then, and taken down on close or release.
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CConsole.h"
#include "Platform/CPlatCursor.h"
#include "UI/Graphics/CSectorMap.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CKeyboardHook.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"
#include "UI/Windows/CWindowEvents.h"
#include "Core/Threads/CTimerEvents.h"
#include "Platform/CPlatMainLoop.h"

#include <string>

namespace ziq {

// Pauses or resumes the main-loop timer group keyed by the root object's serial; without a root
// nothing changes.
void CWindowRenderer::pauseEditorTimers(bool isPaused)
{
    if (CObject* root = getRoot())
        CPlatMainLoop::instance().setGroupPaused(root->getSerial(), isPaused);
}

long CWindowRenderer::createWindow()
{
    // Before the children are done nothing is made, and the call returns success.
    if (getState() < StateChildsDone)
        return 0;
    double width = 0.0, height = 0.0;
    getWindowSize(width, height);
    // A size under 1, or NaN, which fails both comparisons, also makes no window.
    if (!(width >= 1.0) || !(height >= 1.0))
        return 0;
    // Once the window has been made, a further call only updates its bounds.
    if (isWindowCreated) {
        if (long err = updateWindowBounds(false))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    if (isPopupWindow) {
        if (CWindowSharedData* shared = windowSharedData.get()) {
            // A popup clears the shared focused view before it opens.
            if (long err = shared->setFocusedView(nullptr, nullptr, false))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    // Alignment and the stored position are applied before the sector map and the native window
    // are made.
    if (long err = updateWindowAlignment())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = restoreWindowPosition())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = sectorMap->resize(rootView, width, height))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = createNativeWindow(width, height))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (rootView->getBoolAttribute("is-modal-window") && nativeWindow && !isEmbedded)
        nativeWindow->setModal();
    // Timers are subscribed and isWindowCreated is set only after the native window exists;
    // onWinPosStoreTimer waits for that flag.
    subscribeTimers();
    setFrameWaker(true);
    isWindowCreated = true;
    return 0;
}

void CWindowRenderer::subscribeTimers()
{
    if (autoClickTimer)
        listenObject(autoClickTimer->getFullName(), CTimerEvents::Tick, CWindowEvents::AutoClickTimer);
    if (deactivateTimer)
        listenObject(deactivateTimer->getFullName(), CTimerEvents::Tick, CWindowEvents::DeactivateTimer);
    if (renderTimer)
        listenObject(renderTimer->getFullName(), CTimerEvents::Tick, CWindowEvents::RenderTimer);
}

long CWindowRenderer::createNativeWindow(double width, double height)
{
    // Only the main window looks for a host, through the root's ParentWindow pointer attribute;
    // any other window, or a main window without it, becomes top-level.
    hostWindow = 0;
    if (isMainWindow) {
        if (CAttribute const* parent = getRoot()->findAttribute("ParentWindow"))
            hostWindow = reinterpret_cast<uintptr_t>(parent->getPointer(nullptr));
    }
    if (!hostWindow) {
        if (long err = createTopLevelWindow(width, height))
            return ZIQ_PASS_OBJECT_ERROR(err);
    } else {
        isEmbedded = true;
        nativeWindow = CPlatWindowBackend::get()->createEmbedded(hostWindow, width, height, &content);
        if (!nativeWindow)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CWindow_createWindow_NoNativeWindow Unable to create the window.");
        // For an embedded window the first osData handle stays 0 and the actual origin is set to
        // 0, 0.
        osData = CWindowOSData{0, nativeWindow->getHandle()};
        actualX = actualY = 0.0;
    }
    if (!isPopupWindow && !isHelperWindow)
        return 0;
    CAttributeMap attrs;
    attrs["fps"] = PopupPositionFps;
    CObject* timer = nullptr;
    if (long err = createChild(timer, getStringAttribute("timer-tag"), "popup-position-timer", false, nullptr, &attrs))
        return ZIQ_PASS_OBJECT_ERROR(err);
    listenObject(timer->getFullName(), CTimerEvents::Tick, CWindowEvents::PopupPositionTimer);
    // The owner's place now is what later ticks compare with.
    if (long err = onPopupPositionTimer())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CWindowRenderer::createTopLevelWindow(double width, double height)
{
    isEmbedded = false;
    // It belongs to the window it was opened from: shown only with it. A
    // window of its own (not a popup) is named for the desktop by its
    // "window-name", else by its title.
    CPlatTopLevelOptions options;
    CWindowRenderer* opener = getParentWindow();
    // A window never owns itself, and with no opener it has no owner.
    options.owner = opener && opener != this ? opener->nativeWindow : nullptr;
    std::string name;
    if (!isPopupWindow && !isHelperWindow) {
        CString const& given = rootView->getStringAttribute("window-name");
        auto const utf8 = (given.isEmpty() ? rootView->getStringAttribute("title") : given).convertToUTF8();
        name.assign(reinterpret_cast<char const*>(utf8.getData()), size_t(utf8.getSize() - 1));
        // options.name points into the local name, which lives until createTopLevel below returns.
        options.name = name.c_str();
    }
    nativeWindow = CPlatWindowBackend::get()->createTopLevel(windowX, windowY, width, height, &content, options);
    if (!nativeWindow)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CWindow_createWindow_NoNativeWindow Unable to create the window.");
    osData = CWindowOSData{nativeWindow->getHandle(), nativeWindow->getHandle()};
    // A top-level window starts at its requested place, so its actual origin equals windowX,
    // windowY.
    actualX = windowX;
    actualY = windowY;
    return 0;
}

long CWindowRenderer::destroyWindow(bool isUnlistenTimers)
{
    if (!isWindowCreated)
        return 0;
    if (CWindowSharedData* shared = windowSharedData.get()) {
        CHIDInfo& hid = shared->hidInfo;
        // A cursor still hidden through this window's shared data is shown again and its hide
        // count reset, so it does not stay hidden once the window is gone.
        if (hid.cursorHideCount > 0) {
            CConsole::logLine(getFullName(), "Cursor is hidden at destroyWindow()");
            CPlatCursor::get()->show();
            hid.cursorHideCount = 0;
            hid.isCursorHidden = false;
        }
    }
    // The client is detached before the window is deleted below.
    if (nativeWindow)
        nativeWindow->detachClient();
    setFrameWaker(false);
    if (isUnlistenTimers) {
        // Each timer pointer is cleared whether or not it was listened to.
        for (cptr<CTimer*>* timer : {&autoClickTimer, &deactivateTimer, &renderTimer}) {
            if (*timer)
                unlistenObject((*timer)->getFullName(), CTimerEvents::Tick);
            *timer = nullptr;
        }
        // The owner tracking ends with the window, not with the release.
        if (isPopupWindow || isHelperWindow)
            unlistenObject(getFullName() + ".popup-position-timer", CTimerEvents::Tick);
    }
    // Helper windows leave the keyboard hook as it is.
    if (!isHelperWindow)
        KeyboardHook.resetHook();
    // The editor's timers never stay paused past its window.
    if (isEmbedded)
        pauseEditorTimers(false);
    // All window state is reset so a later createWindow can make a fresh window.
    delete nativeWindow;
    nativeWindow = nullptr;
    hostWindow = 0;
    osData = CWindowOSData{};
    isWindowCreated = false;
    return 0;
}

} // namespace ziq
