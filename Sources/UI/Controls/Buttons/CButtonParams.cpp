// The button's activity parameter, its shared setting, and its disabled
// state with the title and list markers.
#include <cmath>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CSharedAttribute.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Params/CUIParam.h"

namespace ziq {

bool CButton::isActiveValue(double value)
{
    if (std::isnan(value))
        return false;
    // Clamped first: converting a value beyond the int range is undefined.
    constexpr double Limit = 2147483647.0;
    double const clamped = std::fmax(-Limit, std::fmin(Limit, value));
    double const rounded = std::trunc(clamped >= 0 ? clamped + 0.5 : clamped - 0.5);
    return static_cast<int32_t>(std::fmax(-Limit, std::fmin(Limit, rounded))) != 0;
}

long CButton::handleUIParam(CUIParamChangeData const& change)
{
    if (change.id != activityParamId || !change.param)
        return 0;
    bool const active = isActiveValue(change.param->getRealValue(0, -1)[0]);
    if (active == isActive)
        return 0;
    if (long err = followActive(active))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::followActive(bool active)
{
    // The handler of "is-active" stays pending and then finds the flag
    // already set, so the parameter is not written.
    if (long err = setAttributePlain<int>("is-active", active ? 1 : 0, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = setActiveState(active, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::onSharedAttrToggle()
{
    CSharedAttribute* shared = sharedAttribute.get();
    if (!shared)
        return 0;
    CString const name = shared->getStringAttribute("attribute");
    bool const current = shared->getBoolAttribute(name);
    if (long err = shared->setValue(CString(current ? "false" : "true")))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::setOwnerViewDisabled(bool disable)
{
    isActivityChecked = true;
    if (long err = handleIsDisabled(disable))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::attrIsDisabled(CAttribute& value)
{
    if (long err = handleIsDisabled(value.getBool(false)))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::handleIsDisabled(bool disabled)
{
    bool disable = disabled || getBoolAttribute("is-item-list-empty");
    // The activity parameter counts whichever path decides: a bound one
    // that is inactive, or one the activity check found missing.
    if (!disable && isRegisteredMode) {
        if (CUIParam* param = getDeclaredParam(activityParamId))
            disable = !param->checkActiveState();
        else
            disable = isActivityChecked && !isIgnoreMissingParams;
    }
    if (long err = setIsDisabled(disable))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::updateDisabledState()
{
    CStructArray<CString, 32> titles;
    bool isEmpty = false;
    if (getItems(titles)) {
        int const count = titles.getItemCount();
        isEmpty = count == 0 || (count == 1 && titles[0] == MissingValueTitle);
    }
    CString const& title = getStringAttribute("title");
    bool const isUndefined = title == MissingValueTitle || title == UndefinedValueTitle;
    if (long err = setAttributePlain<int>("is-value-undefined", isUndefined || isEmpty ? 1 : 0, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = setAttributePlain<int>("is-item-list-empty", isEmpty ? 1 : 0, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::attrTitle(CAttribute&)
{
    if (long err = updateDisabledState())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::attrSelectedItem(CAttribute&)
{
    if (long err = updateDisabledState())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
