// Popups, window closing and error windows of a view.
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CLocalSettings.h"
#include "Core/App/CSystem.h"
#include "Core/Objects/CAttributeReader.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Windows/CWindowEvents.h"

namespace ziq {

// Toggles a popup in a fixed order: skip if an earlier close is still pending, close the popup
// this view opened, close a popup with the same tag recorded on the main root view, and only then
// open a new one. Each close ends the press unless IsPopupToggleAlwaysCreate is set; with that
// flag, the closed window's name goes into waitFor and the new window is requested straight away.
long CView::onPopupToggle(CAttributeMap& params)
{
    CString const tag = CAttributeReader::text(params, CViewEventKeys::PopupTag);
    bool const alwaysCreate = CAttributeReader::flag(params, CViewEventKeys::IsPopupToggleAlwaysCreate);
    CString waitFor;

    // closingPopupWindow is set by an earlier toggle that closed a popup, and stays set as long as
    // that window can still be found.
    if (!alwaysCreate && !closingPopupWindow.isEmpty()) {
        // Presses queued behind the one that closed the popup open no new
        // one before it is gone: a burst of clicks leaves one popup at most.
        if (findObject(closingPopupWindow))
            return 0;
        // Once the closing window is gone, the name is cleared so later presses skip this lookup.
        closingPopupWindow = CString();
    }
    if (!localPopupWindow.isEmpty()) {
        CObject* popup = findObject(localPopupWindow);
        // The recorded popup no longer exists, so the open state is reset and the press goes on as
        // if none were open.
        if (!popup) {
            localPopupWindow = CString();
            isPopupOpen = false;
        } else {
            // A window of its own that lies hidden under others comes to the
            // front: closing what the user cannot see would look like nothing.
            auto* renderer = dynamic_cast<CWindowRenderer*>(popup);
            if (!alwaysCreate && renderer && renderer->bringToFrontIfCovered())
                return 0;
            waitFor = popup->getFullName();
            if (long err = popup->runEvent(CViewEvents::CloseWindow))
                return ZIQ_PASS_OBJECT_ERROR(err);
            // Without the flag, the press only closes the popup; the window is remembered as
            // closing so that queued presses return early at the check above.
            if (!alwaysCreate) {
                localPopupWindow = CString();
                isPopupOpen = false;
                closingPopupWindow = waitFor;
                return 0;
            }
        }
    }

    // Popups of other views are recorded by template tag in the main root view's popupWindows (see
    // onPopupCreated), so a press can also close a popup another view opened from the same
    // template.
    CView* mainRoot = getMainWindowRootView();
    if (mainRoot) {
        if (auto* entry = mainRoot->popupWindows.findNode(tag)) {
            if (auto* open = dynamic_cast<CWindowRenderer*>(findObject(entry->value))) {
                if (!alwaysCreate && open->bringToFrontIfCovered())
                    return 0;
                waitFor = open->getFullName();
                if (long err = open->runEvent(CViewEvents::CloseWindow))
                    return ZIQ_PASS_OBJECT_ERROR(err);
                if (!alwaysCreate) {
                    closingPopupWindow = waitFor;
                    return 0;
                }
            }
        }
    }
    // An empty tag can close popups but never opens one.
    if (tag.isEmpty())
        return 0;

    CWindowRenderer* window = findWindow();
    if (!window || !viewArea)
        return 0;
    double const ax = window->getDoubleAttribute("actual-x");
    double const ay = window->getDoubleAttribute("actual-y");
    // A uiScale of zero or less is treated as 1.
    double const scale = LocalSettings.uiScale > 0 ? LocalSettings.uiScale : 1.0;
    CRectangle const& r = viewArea->totalRect;

    bool const manual = CAttributeReader::flag(params, CViewEventKeys::IsManualCoords);
    bool const sameWidth = CAttributeReader::flag(params, CViewEventKeys::IsSameWidth);
    bool const showErrors = CAttributeReader::flag(params, CViewEventKeys::DoShowError);
    // Shifts and the width change arrive unscaled and are multiplied by the UI scale here;
    // popup-width is divided back by it. With scale 2, r.width 200 and width-modif 10, popup-width
    // is (200 + 20) / 2 = 110.
    double const shiftX = CAttributeReader::number(params, CViewEventKeys::ShiftX) * scale;
    double const shiftY = CAttributeReader::number(params, CViewEventKeys::ShiftY) * scale;
    double const widthModif = CAttributeReader::number(params, CViewEventKeys::WidthModif) * scale;

    // The new window gets every other key of the request; the placement keys used here are removed
    // first.
    CAttributeMap attrs(params);
    for (char const* key : {CViewEventKeys::DoShowError, CViewEventKeys::IsManualCoords, CViewEventKeys::IsSameWidth,
                            CViewEventKeys::ShiftX, CViewEventKeys::ShiftY, "tag", CViewEventKeys::WidthModif})
        attrs.erase(key);
    attrs["opener"] = getFullName();
    // Manual coordinates are measured from the window's own origin; otherwise the popup sits under
    // the view's bottom edge. For example, ay 100, r.y 40 and r.height 20 give window-y 160 plus
    // shiftY.
    if (manual) {
        attrs["window-x"] = ax + shiftX;
        attrs["window-y"] = ay + shiftY;
        attrs["is-manual-coords"] = 1;
    } else {
        attrs["window-x"] = ax + r.x + shiftX;
        attrs["window-y"] = ay + r.y + r.height + shiftY;
    }
    if (sameWidth)
        attrs["popup-width"] = (r.width + widthModif) / scale;
    else
        attrs["popup-width"] = "compact";
    attrs["window-tag"] = tag;

    CWindowSharedData* shared = windowSharedData.get();
    if (!shared)
        return 0;
    // The shared counter gives each popup a distinct name: popup-1, popup-2, and so on.
    ++shared->popupCounter;
    CString const name = CString("popup-") + CString::itos(shared->popupCounter);

    CObject* opener = this;
    // For this one tag, the main root view becomes the opener instead of this view.
    if (tag == CString("ui:spectrum-editor") && mainRoot)
        opener = mainRoot;
    if (long err = shared->openWindowDelayed(opener->getFullName(), tag, name, attrs, waitFor, showErrors))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Records a created popup: a local popup becomes this view's own, and any other is stored on the
// main root view under its window tag, replacing an earlier entry with that tag. Without a main
// root view, a non-local popup is not recorded.
long CView::onPopupCreated(CAttributeMap& params)
{
    CString const window = CAttributeReader::text(params, CWindowEventKeys::Window);
    if (CAttributeReader::flag(params, CWindowEventKeys::IsLocalPopup)) {
        localPopupWindow = window;
        isPopupOpen = true;
        return 0;
    }
    if (CView* mainRoot = getMainWindowRootView())
        mainRoot->popupWindows[CAttributeReader::text(params, CWindowEventKeys::WindowTag)] = window;
    return 0;
}

// Handles a popup's choice: runs this view's own popup-result command, forwards a copy to
// popup-result-target, then asks the view's window to close its popup.
long CView::onPopupResult(CAttributeMap& params)
{
    auto* source = params.findNode(CViewEventKeys::Source);
    // The source check catches a view naming itself; the depth catches a
    // loop through other views.
    if ((source && source->value.getString() == getFullName()) || popupResultDepth >= MaxPopupResultDepth) {
        CConsole::logLine(getFullName(), "Infinite loop caused by popup-result-target");
        return 0;
    }
    if (long err = runCommand(CViewEvents::PopupResult, &params))
        return ZIQ_PASS_OBJECT_ERROR(err);

    CString const& targetPath = getStringAttribute("popup-result-target");
    if (CObject* target = targetPath.isEmpty() ? nullptr : findObject(targetPath)) {
        CAttributeMap copy(params);
        copy[CViewEventKeys::Source] = getFullName();
        // popupResultDepth is raised only during the forwarded call, so a chain that comes back to
        // this view stops at MaxPopupResultDepth. It is lowered before the error check, so a
        // failure does not leave it raised.
        ++popupResultDepth;
        long err = target->runEvent(CViewEvents::PopupResult, copy);
        --popupResultDepth;
        if (err)
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (CWindowRenderer* window = findWindow()) {
        if (long err = window->runEvent(CWindowEvents::PopupClose))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CView::onCloseWindow()
{
    CWindowRenderer* window = findWindow();
    if (!window)
        return 0;
    if (long err = window->runEvent(CViewEvents::CloseWindow))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Confirms the close without conditions, running the answer directly rather than bridged.
long CView::onPreCloseWindow(CAttributeMap& params)
{
    if (long err = confirmCloseWindow(params, true, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Answers the window closer with the request's queue id (0 when absent) and this view's name. A
// closer that cannot be found becomes an error code. In the bridged form the call's outcome is not
// read and the result is always 0.
long CView::confirmCloseWindow(CAttributeMap& params, bool isConfirm, bool isBridged)
{
    auto* idNode = params.findNode(CWindowEventKeys::QueueId);
    int const queueId = idNode ? idNode->value.getInt(0) : 0;
    CString const closerPath = CAttributeReader::text(params, CWindowEventKeys::WindowCloser);
    CObject* closer = closerPath.isEmpty() ? nullptr : findObject(closerPath);
    if (!closer) {
        long const err = createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                         "@ziqstr_CObject_findObjectChecked_FindError Unable to find object '%1' "
                                         "('%2')",
                                         closerPath, buildObjectName(closerPath));
        return ZIQ_PASS_OBJECT_ERROR(err);
    }
    CAttributeMap answer;
    answer[CWindowEventKeys::QueueId] = queueId;
    answer[CWindowEventKeys::Window] = getFullName();
    char const* event = isConfirm ? CWindowEvents::ConfirmCloseWindow : CWindowEvents::DenyCloseWindow;
    if (isBridged) {
        closer->runEventBridged(getFullName(), event, answer);
        return 0;
    }
    if (long err = closer->runEvent(event, answer))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Opens an error window through the popup-toggle path. The always-create flag means an open popup
// is closed and a new one still opens. Failures are echoed, not returned.
void CView::showError(CString const& message, CString const& title, bool isCopyShown)
{
    CAttributeMap params;
    params[CViewEventKeys::DoShowError] = 0;
    params[CViewEventKeys::IsPopupToggleAlwaysCreate] = 1;
    params[CViewEventKeys::PopupTag] = getStringAttribute("win-error-message-tag");
    CString const trimmedTitle = title.trim();
    if (!trimmedTitle.isEmpty())
        params[CViewEventKeys::Title] = trimmedTitle;
    // The key hides the copy button, so its value is the inverse of isCopyShown.
    params[CViewEventKeys::IsCopyToClipboardHidden] = isCopyShown ? 0 : 1;
    params[CViewEventKeys::TitleMessage] = message.trim();
    params[CViewEventKeys::OwnerWindow] = rootView ? rootView->getFullName() : CString();
    long err = runEvent(CViewEvents::PopupToggle, params);
    if (err)
        CSystem::echoErrorCodeInfo(err);
}

// Returns false and shows nothing when the code is not an error.
bool CView::showError(long errorCode, CString const& title, bool isCopyShown)
{
    CString text;
    if (!isError(errorCode, text, false))
        return false;
    showError(text, title, isCopyShown);
    return true;
}

} // namespace ziq
