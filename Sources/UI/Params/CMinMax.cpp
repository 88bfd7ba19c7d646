/*
 * Keeps a value range and maps normalised positions onto it. registerParam binds up to three UI
 * parameter children by their "name" attribute. Activation changes and state updates of those
 * children all go through updateRange, which reads both ends and hands them to storeRange.
 * storeRange is the only place min and max change and the only place "min-max-update" is sent. The
 * "min" and "max" attribute handlers also use storeRange, so the next update from a bound source
 * overwrites values that the attributes set.
 */
#include "UI/Params/CMinMax.h"

#include <cfloat>
#include <cmath>

#include "Core/App/CErrorCodeInfo.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CParamEvents.h"

namespace ziq {

namespace {

bool differs(double a, double b)
{
    // The tolerance is absolute: two values less than DBL_EPSILON (about 2.2e-16) apart count as
    // equal whatever their magnitude.
    return std::fabs(a - b) > DBL_EPSILON;
}

} // namespace

CMinMax::~CMinMax() = default;

CObject* CMinMax::create()
{
    return new CMinMax;
}

void CMinMax::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regAttribute("min", &_attrMin);
    handlers.regAttribute("max", &_attrMax);
}

long CMinMax::_attrMin(CObject* object, CAttribute& value)
{
    if (long code = static_cast<CMinMax*>(object)->attrMin(value))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CMinMax::_attrMax(CObject* object, CAttribute& value)
{
    if (long code = static_cast<CMinMax*>(object)->attrMax(value))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CMinMax::init()
{
    if (long code = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(code);
    isLog = getBoolAttribute("is-log");
    // An absent, zero or negative power would make the curve's exponent
    // 1 / 0 or flip it: the plain curve stands in.
    double const power = getDoubleAttribute("scale-power");
    scalePower = power > 0.0 && std::isfinite(power) ? power : 1.0;
    return 0;
}

long CMinMax::initChilds()
{
    if (long code = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(code);
    if (long code = sendEvent(CParamEvents::MinMaxReady, false))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

double CMinMax::getValueAtNormalizedPos(double pos) const
{
    // A logarithmic range needs both ends above zero; otherwise every position maps to min.
    if (isLog && (min <= 0.0 || max <= 0.0))
        return min;
    // The position is raised to 1 / scalePower: with scale-power 2, position 0.25 becomes 0.5
    // before the mapping.
    if (differs(scalePower, 1.0))
        pos = std::pow(pos, 1.0 / scalePower);
    if (isLog)
        return std::exp(std::log(min) + pos * std::log(max / min));
    // Linear: min 0, max 10 and position 0.3 give 3.
    return min + (max - min) * pos;
}

bool CMinMax::isActive() const
{
    // An end with no UI parameter does not make the range inactive, and minMaxParam is not
    // consulted here.
    if (minParam && !minParam->checkActiveState())
        return false;
    if (maxParam && !maxParam->checkActiveState())
        return false;
    return true;
}

void CMinMax::registerParam(CUIParam* param)
{
    // Children with other names are ignored; a later child with the same name takes over the role.
    CString const& name = param->getStringAttribute("name");
    if (name == "ui-param-min")
        minParam = param;
    else if (name == "ui-param-max")
        maxParam = param;
    else if (name == "ui-param-param-min-max")
        minMaxParam = param;
}

void CMinMax::setActive(CUIParam* param, bool active)
{
    // A null or unbound UI parameter changes no flag and triggers no update.
    if (!param)
        return;
    if (param == minParam)
        isMinParamActive = active;
    else if (param == maxParam)
        isMaxParamActive = active;
    else if (param == minMaxParam)
        isMinMaxParamActive = active;
    else
        return;
    // setActive returns nothing, so an error from the announcement is logged and dropped.
    logAndDrop(updateRange());
}

void CMinMax::activateParam(CUIParam* param)
{
    setActive(param, true);
}

void CMinMax::deactivateParam(CUIParam* param)
{
    setActive(param, false);
}

long CMinMax::updateParamState(CUIParam*, int, int)
{
    // Any state change of any bound child recomputes the whole range; which child and which
    // elements do not matter.
    if (long code = updateRange())
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

long CMinMax::updateRange()
{
    double newMin = 0.0;
    double newMax = 0.0;
    // A bound minMaxParam decides the range even while it is inactive, in which case the range
    // becomes 0 to 0.
    if (minMaxParam) {
        // One without a bridge (a shared or simple value) has no range.
        CParamBridge const* bridge = minMaxParam->getBridge();
        if (isMinMaxParamActive && bridge) {
            // The display values at automation 0 and 1 of sub-value 0 give the two ends.
            newMin = bridge->convertAutomationToDisplayValue(0.0, 0);
            newMax = bridge->convertAutomationToDisplayValue(1.0, 0);
        }
    } else {
        if (!minParam || !maxParam)
            return 0;
        if (isMinParamActive && isMaxParamActive) {
            // Each end is the display value of the first automation value that its parameter
            // returns.
            newMin = minParam->getDisplayValue(minParam->getAutomationValue(0, -1)[0], 0);
            newMax = maxParam->getDisplayValue(maxParam->getAutomationValue(0, -1)[0], 0);
        }
    }
    if (long code = storeRange(newMin, newMax))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

long CMinMax::storeRange(double newMin, double newMax)
{
    // Ends that stay within the tolerance send nothing, so repeated updates with the same range
    // stay silent.
    if (!differs(newMin, min) && !differs(newMax, max))
        return 0;
    min = newMin;
    max = newMax;
    // Both ends are stored before the event, so a listener reads a consistent range.
    if (long code = sendEvent(CParamEvents::MinMaxUpdate, false))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

long CMinMax::attrMin(CAttribute& value)
{
    // Only the lower end changes; the current upper end is passed through unchanged.
    if (long code = storeRange(value.getDouble(0.0), max))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

long CMinMax::attrMax(CAttribute& value)
{
    if (long code = storeRange(min, value.getDouble(0.0)))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

void CMinMax::performRemoveChild(CObject* child)
{
    // The roles are cleared before the base removal, so no pointer to a removed child is kept.
    if (child == static_cast<CObject*>(minParam))
        minParam = nullptr;
    if (child == static_cast<CObject*>(maxParam))
        maxParam = nullptr;
    if (child == static_cast<CObject*>(minMaxParam))
        minMaxParam = nullptr;
    CObject::performRemoveChild(child);
}

} // namespace ziq
