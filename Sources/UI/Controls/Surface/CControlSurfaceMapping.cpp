/*
 * Maps a layer's parameter automation values to normalised visual positions on one axis and back.
 * getAxis gathers the axis's CMinMax range and the parameter's display values at automation 0 and
 * 1. When it fails, both conversions return their input unchanged. A forward conversion turns the
 * automation value into a display value (linear, or geometric between the display ends). It then
 * takes that value's fraction of the range's min..max and raises the fraction to scalePower;
 * positionToAutomation runs these steps backwards. Example: display 0..100, range 0..50, power 2,
 * automation 0.25 gives display 25, fraction 0.5 and position 0.25, and the reverse gives 0.25
 * again.
 */
#include <cmath>

#include "UI/Controls/Surface/CControlSurfaceBase.h"

namespace ziq {

bool CControlSurfaceBase::getAxis(bool isY, int layer, CAxisRange& range, double& dmin, double& dmax)
{
    // Simple x/y mode can be told to ignore min/max, in which case every conversion is the
    // identity.
    if (isSimpleXYParamMode && isSimpleXYIgnoreMinMax)
        return false;
    CCSLayerStruct& l = layers[layer];
    CMinMax* minMax = isY ? l.minMaxY.get() : l.minMaxX.get();
    // A combined x/y parameter takes precedence over the separate X and Y parameters for both
    // axes.
    CUIParam* param = l.uiParamXY ? l.uiParamXY : isY ? l.uiParamY : l.uiParamX;
    if (!minMax || !param)
        return false;
    // In the combined parameter, sub-element 1 carries y and sub-element 0 carries x.
    int const sub = l.uiParamXY && isY ? 1 : 0;
    range.min = minMax->getMin();
    range.max = minMax->getMax();
    range.isLog = minMax->getIsLog();
    range.scalePower = minMax->getScalePower();
    // The display values at automation 0 and 1 are the ends of the parameter's own scale.
    dmin = param->getDisplayValue(0.0, sub);
    dmax = param->getDisplayValue(1.0, sub);
    return true;
}

double CControlSurfaceBase::convertAutomationToNormVisualPos(double value, bool isY, int layer)
{
    CAxisRange range;
    double dmin = 0.0, dmax = 0.0;
    // No range or no parameter: the value passes through unchanged.
    if (!getAxis(isY, layer, range, dmin, dmax))
        return value;
    return automationToPosition(value, dmin, dmax, range);
}

double CControlSurfaceBase::convertNormVisualPosToAutomation(double position, bool isY, int layer)
{
    CAxisRange range;
    double dmin = 0.0, dmax = 0.0;
    if (!getAxis(isY, layer, range, dmin, dmax))
        return position;
    return positionToAutomation(position, dmin, dmax, range);
}

double CControlSurfaceBase::automationToPosition(double value, double dmin, double dmax, CAxisRange const& range)
{
    double const m0 = range.min, m1 = range.max;
    double d = dmin;
    double t = 0.0;
    if (range.isLog) {
        // Log example: display ends 10 and 1000 with automation 0.5 give exp(log 10 + 0.5·log 100)
        // = 100. A non-positive display end leaves d at dmin.
        if (dmin > 0.0 && dmax > 0.0)
            d = std::exp(std::log(dmin) + value * std::log(dmax / dmin));
        // Equal bounds span nothing: position 0, as a non-positive bound.
        double const span = m0 > 0.0 && m1 > 0.0 ? std::log(m1 / m0) : 0.0;
        // t stays 0 when the range spans nothing or d is not positive, so the result is position
        // 0.
        if (std::fabs(span) > Epsilon && d > 0.0)
            t = std::log(d / m0) / span;
    } else {
        d = dmin + (dmax - dmin) * value;
        if (std::fabs(m1 - m0) > Epsilon)
            t = (d - m0) / (m1 - m0);
    }
    // A power of 1 skips pow. Otherwise a negative fraction becomes 0, while a fraction above 1 is
    // not clamped here.
    if (std::fabs(range.scalePower - 1.0) <= Epsilon)
        return t;
    return t < 0.0 ? 0.0 : std::pow(t, range.scalePower);
}

double CControlSurfaceBase::positionToAutomation(double position, double dmin, double dmax, CAxisRange const& range)
{
    double const m0 = range.min, m1 = range.max;
    double d = m0;
    // A log range with a non-positive bound skips the mapping, leaving d at the range's minimum.
    if (!range.isLog || (m0 > 0.0 && m1 > 0.0)) {
        double t = position;
        // Applies the inverse power, 1/scalePower, of the forward conversion.
        if (std::fabs(range.scalePower - 1.0) > Epsilon)
            t = t < 0.0 ? 0.0 : std::pow(t, 1.0 / range.scalePower); // no real root below 0
        d = range.isLog ? std::exp(std::log(m0) + t * std::log(m1 / m0)) : m0 + (m1 - m0) * t;
    }
    if (range.isLog) {
        // The negated test also catches a NaN d: any unusable log input gives automation 0.
        if (dmin <= 0.0 || dmax <= 0.0 || !(d > 0.0))
            return 0.0;
        double const span = std::log(dmax / dmin);
        return std::fabs(span) > Epsilon ? std::log(d / dmin) / span : 0.0;
    }
    // Equal display ends span nothing, so every position maps to automation 0.
    if (std::fabs(dmax - dmin) <= Epsilon)
        return 0.0;
    return (d - dmin) / (dmax - dmin);
}

} // namespace ziq
