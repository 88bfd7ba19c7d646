// Pointer input of the button: the pushed and hover looks, the commands of
// the document, extra buttons and the wheel, and the active state.
#include "Core/App/CErrorCodeInfo.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Params/CUIParam.h"
#include "UI/Views/CViewEvents.h"

namespace ziq {

// Order: view states, then the hook, then the shadow, which reads the press passed in.
long CButton::showPushed(bool pushed, char const* states)
{
    CString const names(states);
    if (long err = pushed ? setState(names, false) : unsetState(names, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = updatePushedState(pushed ? 1 : 0))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = updateShadow(pushed ? 1 : 0))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::onMousePress(CAttributeMap&)
{
    // Set before the command so the command can end the press, as onPopupToggle does.
    isPushed = true;
    if (long err = runCommand(CViewEvents::MousePress, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The command may have ended the press (a popup that opened).
    if (isPushed)
        if (long err = showPushed(true, "pushed"))
            return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::onMousePressR(CAttributeMap&)
{
    // Without the option a right press changes nothing, neither flag nor look.
    if (!isRightClickAllowed)
        return 0;
    isPushed = true;
    if (long err = runCommand(CViewEvents::MousePressR, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (isPushed)
        if (long err = showPushed(true, "pushed"))
            return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::endPress(char const* command)
{
    // Cleared before the command runs, so the command and the hook see the press ended.
    isPushed = false;
    if (long err = runCommand(command, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // "pushed" is removed on every end, whether or not it was shown.
    if (long err = showPushed(false, "pushed"))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::onMouseRelease(CAttributeMap&)
{
    // CButtonAB swaps its state before calling this.
    return endPress(CViewEvents::MouseRelease);
}

long CButton::onMouseReleaseR(CAttributeMap&)
{
    return isRightClickAllowed ? endPress(CViewEvents::MouseReleaseR) : 0;
}

long CButton::onMouseCancel()
{
    return endPress(CViewEvents::MouseCancel);
}

long CButton::onMouseCancelR()
{
    return isRightClickAllowed ? endPress(CViewEvents::MouseCancelR) : 0;
}

long CButton::onMouseEnter()
{
    // A disabled button shows no hover and runs no enter command.
    if (getIsDisabled())
        return 0;
    // The pointer came back during a press: the pushed look returns as "hover pushed".
    if (isPushed) {
        if (long err = showPushed(true, "hover pushed"))
            return ZIQ_PASS_OBJECT_ERROR(err);
    } else if (long err = setState(CString("hover"), false)) {
        return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (long err = runCommand(CViewEvents::MouseEnter, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::onMouseExit()
{
    if (getIsDisabled())
        return 0;
    // Leaving during a press drops the pushed look, but the press itself (isPushed) goes on.
    if (isPushed) {
        if (long err = showPushed(false, "hover pushed"))
            return ZIQ_PASS_OBJECT_ERROR(err);
    } else if (long err = unsetState(CString("hover"), false)) {
        return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (long err = runCommand(CViewEvents::MouseExit, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::onMouseWheel(CAttributeMap& params)
{
    auto* delta = params.findNode(CViewEventKeys::Delta);
    double const d = delta ? delta->value.getDouble(0.0) : 0.0;
    CAttributeMap xbutton;
    // A positive delta becomes extra button 1 (next item); zero, negative or missing becomes 2
    // (previous). Example: 120 steps +1, -120 steps -1.
    xbutton[CViewEventKeys::XButton] = d > 0 ? 1 : 2;
    if (long err = onMouseXButtonRelease(xbutton))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::onMouseXButtonRelease(CAttributeMap& params)
{
    // The command runs whether or not extra buttons may step the items.
    if (long err = runCommand(CViewEvents::MouseXButtonRelease, &params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (!isXButtonAllowed)
        return 0;
    auto* node = params.findNode(CViewEventKeys::XButton);
    if (!node)
        return 0;
    int const button = node->value.getInt(0);
    // Only buttons 1 and 2 step; any other number is ignored.
    if (button != 1 && button != 2)
        return 0;
    if (long err = selectNextItem(button == 1 ? 1 : -1, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::attrIsActive(CAttribute& value)
{
    // A set "is-active" writes the parameter; followActive avoids that path.
    if (long err = setActiveState(value.getBool(false), true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::attrIsTempPushed(CAttribute& value)
{
    bool const pushed = value.getBool(false);
    // A repeated value returns early, so the view state is not set or removed twice.
    if (pushed == isTempPushed)
        return 0;
    isTempPushed = pushed;
    CString const name("temp-pushed");
    if (long err = pushed ? setState(name, false) : unsetState(name, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::updatePushedState(int)
{
    // Default hook does nothing; CButtonAB moves its labels here.
    return 0;
}

bool CButton::isActivityParamUsable()
{
    return isRegisteredMode && isParamsActive && getDeclaredParam(activityParamId) != nullptr;
}

long CButton::setActiveState(bool active, bool writeParam)
{
    if (active == isActive)
        return 0;
    // Stored before the write below, so the parameter's echo into handleUIParam finds no change
    // and returns.
    isActive = active;
    // The shadow follows the new flag with the current press.
    if (long err = updateShadow(isPushed ? 1 : 0))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (writeParam && isActivityParamUsable()) {
        CUIParam* param = getDeclaredParam(activityParamId);
        CSubDouble value;
        value[0] = active ? 1.0 : 0.0;
        // The write is bracketed by startChange and finishChange as one change of the parameter.
        param->startChange(false, -1, nullptr);
        param->setRealValue(0, value, -1);
        param->finishChange();
    }
    if (long err = applyActiveLook())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::applyActiveLook()
{
    CString const name("active");
    // The state shows when the flag differs from the inverse option: active and not inverse sets
    // it, active and inverse removes it, inactive and inverse sets it.
    if (long err = isActive != isInverse ? setState(name, false) : unsetState(name, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
