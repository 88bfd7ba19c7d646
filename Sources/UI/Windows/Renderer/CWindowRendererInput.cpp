// Pointer input of a window: presses and releases with the bookkeeping of
// the awaited button, popups closed by outside presses, focus moved by
// presses, moves and wheel steps with hover and hint, the pointer leaving
// the window, and the auto-click of text views.
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"
#include "Core/Objects/CAttributeReader.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Windows/CPopupPositionRest.h"
#include "UI/Windows/CTextViewMarker.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"

namespace ziq {

namespace {

// Button codes of the native window's events.
constexpr int ButtonLeft = 76;
// Only compared with ButtonLeft: any button that is not ButtonLeft gets the right-button events
// below, and a simulated right click turns a left release into this code.
constexpr int ButtonRight = 82;

// An empty path gives null without a lookup, and a found object that is not a view gives null too.
CView* viewNamed(CObject* from, CString const& path)
{
    return path.isEmpty() ? nullptr : dynamic_cast<CView*>(from->findObject(path));
}

// True for the ancestor itself or any view whose full name descends from it; a null on either side
// gives false.
bool isWithin(CView const* view, CView const* ancestor)
{
    return view && ancestor && (view == ancestor || view->descendsFrom(ancestor->getFullName()));
}

// Only keys present in `from` are copied, so a flag the event lacks stays absent in `to` rather
// than becoming zero.
void copyIfPresent(CAttributeMap& to, CAttributeMap& from, char const* key)
{
    if (auto* node = from.findNode(key))
        to[CString(key)].assignValues(node->value);
}

// A global point in the coordinates of the view, whose window is `window`.
void putViewCoordinates(CAttributeMap& map, CView const* view, CWindowRenderer const* window, double x, double y)
{
    // A view without a view area counts from the window's origin. Example: global x 500, window
    // actualX 100, view area x 40 gives a view x of 360.
    double vx = 0.0, vy = 0.0;
    if (view->viewArea) {
        vx = view->viewArea->totalRect.x;
        vy = view->viewArea->totalRect.y;
    }
    map[CViewEventKeys::X] = x - window->actualX - vx;
    map[CViewEventKeys::Y] = y - window->actualY - vy;
}

// Reads the window's "is-blocked" attribute; blocked windows get no pointer events here.
bool isBlocked(CWindowRenderer const* window)
{
    return window->getBoolAttribute("is-blocked");
}

} // namespace

// Handles a press or release of a pointer button from the native window or the host. It keeps one
// awaited button in the shared data, picks the target view, lets an intercepting view or an open
// popup redirect or consume the event, then runs the view's press, release or extra-button event.
// Last it refreshes hover and hint at the pointer's last known place.
long CWindowRenderer::onMouseButton(CAttributeMap& params)
{
    CWindowSharedData* shared = windowSharedData.get();
    if (!shared)
        return 0;
    shared->hidInfo.updateFromMouseEvent(params);
    int button = CAttributeReader::integer(params, CViewEventKeys::Button);
    bool const isDown = CAttributeReader::flag(params, CViewEventKeys::IsButtonDown);
    // The simulated-right-click flag is taken from each press, so the release of a left button
    // pressed that way is reported as the right button and matches the awaited button below.
    if (isDown)
        shared->isRightClickSimulated = CAttributeReader::flag(params, CViewEventKeys::IsRightClickSimulated);
    else if (button == ButtonLeft && shared->isRightClickSimulated)
        button = ButtonRight;
    // Refreshes this window's actualX and actualY before the global point is turned into view
    // coordinates.
    if (long err = updateWindowOrigin())
        return ZIQ_PASS_OBJECT_ERROR(err);
    double const x = CAttributeReader::number(params, CViewEventKeys::X),
                 y = CAttributeReader::number(params, CViewEventKeys::Y);

    // Only one button at a time: the others' presses and releases are dropped.
    if (isDown) {
        // A second press of the held button, whose release never came, clears the record and is
        // accepted again. A press of another button while one is held is dropped: with left held,
        // a right press returns here.
        if (button == shared->pressedButton)
            shared->pressedButton = CWindowSharedData::NoButton;
        if (shared->pressedButton != CWindowSharedData::NoButton)
            return 0;
        shared->pressedButton = button;
    } else if (button == shared->pressedButton) {
        shared->pressedButton = CWindowSharedData::NoButton;
    } else {
        // A release with no button held also drops any intercepting view, so a lost capture cannot
        // outlive the gesture.
        if (shared->pressedButton == CWindowSharedData::NoButton)
            shared->setInterceptingView(nullptr);
        return 0;
    }

    CView* target = shared->getViewAt(x, y, false, this);
    CView* intercepting = shared->getInterceptingView();
    CView* pressed = viewNamed(this, shared->pressedViewPath);
    CView* popupView = viewNamed(this, shared->popupViewPath);
    CView* popupRoot = shared->getPopupView();

    // The intercepting view takes the event unless it allows children and the pointer is over one
    // of them; a release ends the interception.
    if (intercepting) {
        if (!intercepting->isInterceptingAllowChilds || !isWithin(target, intercepting))
            target = intercepting;
        if (!isDown)
            shared->setInterceptingView(nullptr);
    } else {
        // Click-through views hand the press to their nearest ancestor that is not click-through.
        while (target && target->isClickThrough)
            target = target->parentView;
        // A press on no view while a popup is open only closes the popup; the press reaches no
        // view.
        if (isDown && !target && popupRoot) {
            if (long err = popupRoot->runEvent(CViewEvents::CloseWindow))
                return ZIQ_PASS_OBJECT_ERROR(err);
            return 0;
        }
    }

    // A release on a view inside the pressed one counts as on the pressed one.
    bool const isInsidePressed =
        !isDown && pressed && target && !popupRoot && target != pressed &&
        target->descendsFrom(pressed->getFullName()) && target->rootView && pressed->rootView &&
        target->rootView->getStringAttribute("window") == pressed->rootView->getStringAttribute("window");
    if (!isDown) {
        // A release away from the pressed view cancels it, except on a drag from a drop-down's
        // control into its popup, or when the pressed view is disabled.
        if (pressed && pressed != target && !isInsidePressed) {
            bool const isIntoPopup = pressed == popupView && popupRoot && isWithin(target, popupRoot);
            if (!isIntoPopup && !pressed->getIsDisabled()) {
                if (long err =
                        pressed->runEvent(button == ButtonLeft ? CViewEvents::MouseCancel : CViewEvents::MouseCancelR))
                    return ZIQ_PASS_OBJECT_ERROR(err);
            }
        }
        // The pressed view is forgotten on every release that gets this far, even when the release
        // itself is not delivered.
        shared->pressedViewPath = CString();
        // Releasing on the control that opened a drop-down leaves it open.
        if (popupView && popupRoot && target == popupView &&
            !popupView->getBoolAttribute("is-drop-down-behavior-disabled"))
            return 0;
    }
    if (!target)
        return 0;

    if (!isDown) {
        if (isInsidePressed)
            target = pressed;
        // A drag from a drop-down's control into its popup ends on the item.
        bool const isIntoPopup = isWithin(pressed, popupView) && isWithin(target, popupRoot);
        // A release is delivered only to the pressed view, or into the popup when the press began
        // on the popup's control.
        if (!pressed || (target != pressed && !isIntoPopup))
            return 0;
    } else if (popupView && popupRoot && !isWithin(target, popupRoot)) {
        // The name is taken before closing so the target can be looked up again afterwards.
        CString const targetName = target->getFullName();
        if (long err = popupRoot->runEvent(CViewEvents::CloseWindow))
            return ZIQ_PASS_OBJECT_ERROR(err);
        // Closing may have released the view under the pointer.
        target = viewNamed(this, targetName);
        if (!target)
            return 0;
    }

    // The target's window can differ from this renderer, since views of all windows are found
    // through the shared data.
    CWindowRenderer* window = target->findWindow();
    if (!window || isBlocked(window))
        return 0;

    CAttributeMap map;
    putViewCoordinates(map, target, window, x, y);
    copyIfPresent(map, params, CViewEventKeys::IsAlt);
    copyIfPresent(map, params, CViewEventKeys::IsCtrl);
    copyIfPresent(map, params, CViewEventKeys::IsShift);
    if (isDown) {
        // Every delivered press records its view so the matching release can be checked against
        // it.
        shared->pressedViewPath = target->getFullName();
        bool const isTextView = dynamic_cast<CTextViewMarker*>(target) != nullptr;
        // A left press, or a right press outside a text view, moves the focus; helper windows
        // never take view focus but still become the real focused window.
        if (button == ButtonLeft || (button == ButtonRight && !isTextView)) {
            if (!isHelperWindow) {
                if (long err = shared->setFocusedView(this, target, false))
                    return ZIQ_PASS_OBJECT_ERROR(err);
            }
            shared->setRealFocusedWindow(this);
        }
        // A press on an intercepting view starts capturing all later pointer events until a
        // release.
        if (target->isIntercepting)
            shared->setInterceptingView(target);
        copyIfPresent(map, params, CViewEventKeys::IsDoubleClick);
    }

    char const* eventName = button == ButtonLeft ? (isDown ? CViewEvents::MousePress : CViewEvents::MouseRelease)
                                                 : (isDown ? CViewEvents::MousePressR : CViewEvents::MouseReleaseR);
    // An extra button replaces the press or release event names chosen above.
    int const xbutton = CAttributeReader::integer(params, CViewEventKeys::XButton);
    if (xbutton > 0) {
        map[CViewEventKeys::XButton] = xbutton;
        // No backend reports these two; they are handed on when a map has them.
        copyIfPresent(map, params, CViewEventKeys::IsXButton1);
        copyIfPresent(map, params, CViewEventKeys::IsXButton2);
        eventName = isDown ? CViewEvents::MouseXButtonPress : CViewEvents::MouseXButtonRelease;
    }

    // A disabled target gets no event, although its press is already recorded and focus already
    // moved.
    if (target->getIsDisabled())
        return 0;
    CString const targetName = target->getFullName();
    CString const windowName = window->getFullName();
    if (long err = target->runEvent(eventName, map))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The view's handler may have released it, or its window.
    target = viewNamed(this, targetName);
    if (!target)
        return 0;
    // Runs only when the view still exists after its handler.
    if (long err = target->updateDelayedOperations())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The shared pointer position from the device record is used, not this event's x and y.
    CPoint const pos = shared->hidInfo.pos;
    CView* hover = shared->getViewAt(pos.x, pos.y, false, this);
    if (hover && hover != target) {
        if (long err = shared->setHoverView(hover))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    CView* hint = shared->getViewAt(pos.x, pos.y, true, this);
    if (hint && hint != target) {
        if (long err = shared->setHintView(hint, nullptr))
            return ZIQ_PASS_OBJECT_ERROR(err);
        // The window is looked up by name because the event may have released it.
        if (auto* targetWindow = dynamic_cast<CWindowRenderer*>(findObject(windowName)))
            targetWindow->isPointerInside = false;
    }
    return 0;
}

// Extra buttons take the same path; the extra-button value in params selects their event names.
long CWindowRenderer::onMouseXButton(CAttributeMap& params)
{
    if (long err = onMouseButton(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Handles pointer moves and wheel steps, which arrive as moves with a non-zero delta. The target
// follows the same interception and pass-through rules as presses, and hover and hint are
// refreshed after each event.
long CWindowRenderer::onMouseMove(CAttributeMap& params)
{
    CWindowSharedData* shared = windowSharedData.get();
    if (!shared)
        return 0;
    shared->hidInfo.updateFromMouseEvent(params);
    // The pointer about: the host's window may be moved next.
    CPopupPositionRest::wake(*this);
    if (long err = updateWindowOrigin())
        return ZIQ_PASS_OBJECT_ERROR(err);
    double const x = CAttributeReader::number(params, CViewEventKeys::X),
                 y = CAttributeReader::number(params, CViewEventKeys::Y);

    CView* intercepting = shared->getInterceptingView();
    CView* target = shared->getViewAt(x, y, false, this);
    CView* hintTarget = shared->getViewAt(x, y, true, this);
    CView* other = nullptr;
    // Without an intercepting view, a move over no view is handled as the pointer leaving the
    // window.
    if (!intercepting) {
        if (!target) {
            if (long err = onMouseExit())
                return ZIQ_PASS_OBJECT_ERROR(err);
            return 0;
        }
    } else {
        // With hover-other, the view under the pointer, past decorative views, keeps the hover and
        // also receives the moves.
        if (intercepting->isInterceptingHoverOther) {
            other = target;
            while (other && other->isDecorative)
                other = other->parentView;
        }
        if (intercepting->isInterceptingAllowChilds && !target) {
            if (long err = onMouseExit())
                return ZIQ_PASS_OBJECT_ERROR(err);
            return 0;
        }
        if (!intercepting->isInterceptingAllowChilds || !isWithin(target, intercepting)) {
            target = intercepting;
            // With the cursor hidden, the hint follows the intercepting view as well.
            if (shared->hidInfo.isCursorHidden)
                hintTarget = intercepting;
        }
    }
    while (target && target->isDecorative)
        target = target->parentView;
    if (!target)
        return 0;

    CWindowRenderer* window = target->findWindow();
    // A target without a window is not stopped here; it returns after the popup check below.
    if (window && isBlocked(window))
        return 0;
    // Events may release any of these views: they are named again after each.
    CString const targetName = target->getFullName();
    CString const otherName = other ? other->getFullName() : CString();
    CString const hintName = hintTarget ? hintTarget->getFullName() : CString();
    // The hover goes to the other view when there is one, else to the target; both are found again
    // by name because the events before may have released them.
    auto updateHoverAndHint = [&]() -> long {
        CView* hover = viewNamed(this, otherName.isEmpty() ? targetName : otherName);
        if (long err = shared->setHoverView(hover))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = shared->setHintView(viewNamed(this, hintName), nullptr))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    };

    // With a popup open and the pointer outside the popup's window and its opening control, hover
    // and hint are updated first, and the target is found again.
    CWindowRenderer* popupWindow = shared->getPopupWindow();
    if (popupWindow && window != popupWindow && !isWithin(target, viewNamed(this, shared->popupViewPath))) {
        if (long err = updateHoverAndHint())
            return err;
        target = viewNamed(this, targetName);
        if (!target)
            return 0;
        window = target->findWindow();
    }
    if (!window)
        return 0;
    window->isPointerInside = true;

    if (!target->getIsDisabled()) {
        CAttributeMap map;
        // Carries the awaited button, which is NoButton when none is held.
        map[CViewEventKeys::Button] = shared->pressedButton;
        for (char const* key : {CViewEventKeys::IsButtonL, CViewEventKeys::IsButtonR, CViewEventKeys::IsAlt,
                                CViewEventKeys::IsCtrl, CViewEventKeys::IsShift})
            copyIfPresent(map, params, key);
        putViewCoordinates(map, target, window, x, y);
        int const delta = CAttributeReader::integer(params, CViewEventKeys::Delta);
        if (delta != 0) {
            // A wheel step goes where a press would: past views the pointer
            // clicks through (a knob's shadow lies over its face).
            CView* wheeled = target;
            // An intercepting view takes the wheel step itself, with no walk past click-through
            // views.
            if (!intercepting) {
                while (wheeled && wheeled->isClickThrough)
                    wheeled = wheeled->parentView;
            }
            // Each step is reduced to its sign: a delta of 120 becomes 1, one of -240 becomes -1.
            map[CViewEventKeys::Delta] = delta < 0 ? -1 : 1;
            if (wheeled && !wheeled->getIsDisabled()) {
                putViewCoordinates(map, wheeled, window, x, y);
                if (long err = wheeled->runEvent(CViewEvents::MouseWheel, map))
                    return ZIQ_PASS_OBJECT_ERROR(err);
            }
        } else {
            if (long err = target->runEvent(CViewEvents::MouseMove, map))
                return ZIQ_PASS_OBJECT_ERROR(err);
            // The other view receives the same map, so its coordinates are those of the target
            // view.
            CView* otherView = viewNamed(this, otherName);
            if (otherView && otherName != targetName) {
                if (long err = otherView->runEvent(CViewEvents::MouseMove, map))
                    return ZIQ_PASS_OBJECT_ERROR(err);
            }
        }
    }
    return updateHoverAndHint();
}

long CWindowRenderer::onMouseWheel(CAttributeMap& params)
{
    if (long err = onMouseMove(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Clears the pointer's known position, then drops hover and hint if the pointer was inside this
// window.
long CWindowRenderer::onMouseExit()
{
    CWindowSharedData* shared = windowSharedData.get();
    CPopupPositionRest::wake(*this);
    // Until the pointer comes back its last place is nobody's.
    if (shared)
        shared->hidInfo.isPosKnown = false;
    // An intercepting view keeps the hover while the pointer is outside.
    if (!shared || !isPointerInside || isBlocked(this) || shared->getInterceptingView())
        return 0;
    // Cleared before the handlers run, so a nested exit returns at the check above.
    isPointerInside = false;
    if (long err = shared->setHoverView(nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = shared->setHintView(nullptr, this))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Builds the wheel map from the device's current state rather than from an event, using the
// pointer's last known position.
bool CWindowRenderer::handleMouseWheel(bool isNegative)
{
    CWindowSharedData* shared = windowSharedData.get();
    if (!shared)
        return true;
    CHIDInfo& hid = shared->hidInfo;
    hid.updateFromCurrentState(false, false);
    CAttributeMap map;
    map[CViewEventKeys::Delta] = isNegative ? -1 : 1;
    map[CViewEventKeys::X] = hid.pos.x;
    map[CViewEventKeys::Y] = hid.pos.y;
    map[CViewEventKeys::IsButtonL] = hid.isButtonL ? 1 : 0;
    map[CViewEventKeys::IsButtonR] = hid.isButtonR ? 1 : 0;
    map[CViewEventKeys::IsAlt] = hid.isAlt ? 1 : 0;
    map[CViewEventKeys::IsCtrl] = hid.isCtrl ? 1 : 0;
    map[CViewEventKeys::IsShift] = hid.isShift ? 1 : 0;
    // The host takes no failure: it goes to the log and the step counts as handled.
    long err = runEvent(CViewEvents::MouseWheel, map);
    if (err)
        CSystem::echoErrorCodeInfo(err);
    return true;
}

// Repeats an auto-click on the text view under the pointer once per "auto-click-timeout". A
// deadline below 1.0 means none is set: the first tick only sets it. Example: timeout 0.5 and now
// 10 set 10.5; the tick at or after 10.5 clicks and sets a new deadline half a timeout after that
// tick.
long CWindowRenderer::onAutoClickTimer()
{
    CWindowSharedData* shared = windowSharedData.get();
    if (!shared)
        return 0;
    CObject* root = getRootView();
    double const timeout = root ? root->getDoubleAttribute("auto-click-timeout") : 0.0;
    double const now = shared->currentTime();
    if (autoClickTime < 1.0) {
        autoClickTime = now + timeout;
        return 0;
    }
    if (autoClickTime > now)
        return 0;
    autoClickTime = now + timeout;
    // The deadline advances even when no click is made, as when the pointer has left.
    if (!shared->hidInfo.isPosKnown)
        return 0;
    CPoint const pos = shared->hidInfo.pos;
    CView* view = shared->getViewAt(pos.x, pos.y, false);
    while (view && view->isClickThrough)
        view = view->parentView;
    // Only an enabled text view in this window, with the window not blocked, gets the click.
    if (!view || !dynamic_cast<CTextViewMarker*>(view) || view->getIsDisabled() || view->findWindow() != this ||
        isBlocked(this))
        return 0;
    CAttributeMap map;
    putViewCoordinates(map, view, this, pos.x, pos.y);
    if (long err = view->runEvent(CViewEvents::AutoClick, map))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Pushes the next auto-click a full timeout from now; without shared data the deadline counts from
// 0.
long CWindowRenderer::onResetAutoClick()
{
    CWindowSharedData* shared = windowSharedData.get();
    CObject* root = getRootView();
    double const timeout = root ? root->getDoubleAttribute("auto-click-timeout") : 0.0;
    autoClickTime = (shared ? shared->currentTime() : 0.0) + timeout;
    return 0;
}

} // namespace ziq
