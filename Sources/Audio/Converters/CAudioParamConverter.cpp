/*
 * Supplies the converter defaults: a straight line between automation positions and a component's
 * limits, clamping to those limits, and helpers that round to whole numbers or to fixed-decimal
 * texts. The logarithmic subclass reads its curve settings in init() and maps automation
 * exponentially. It can split the travel at the point where the real value passes 1. The rounded
 * subclass rounds the straight-line result. Limits are looked up in the description on every call,
 * so one converter serves many parameters.
 */
#include "Audio/Converters/CAudioParamConverter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Audio/Params/CAudioParamInfo.h"
#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

namespace {

// Tolerance for treating 'scale-power' as exactly 1, which skips the curve in both directions.
constexpr double MachineEpsilon = 2.220446049250313e-16;

// Equal limits leave the inverse mappings without a slope: such a
// component maps every value to the bottom of its travel.
double ratio(double numerator, double denominator)
{
    return denominator != 0.0 ? numerator / denominator : 0.0;
}

// The power curve; the sign is kept so that values beyond the travel map
// along the mirrored curve instead of giving NaN.
double curve(double t, double exponent)
{
    return t < 0.0 ? -std::pow(-t, exponent) : std::pow(t, exponent);
}

} // namespace

// ------------------------------------------------------------ the base

long CAudioParamConverter::initChilds()
{
    // A failure in the base setup is passed on before any attribute is read.
    if (long err = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    label = getStringAttribute("label");
    discrete = getBoolAttribute("is-discrete");
    return 0;
}

// Not clamped. Example: limits 20 and 100 with automation 0.25 give 20 + 80 * 0.25 = 40.
double CAudioParamConverter::convertAutomationToReal(CAudioParamInfo const& info, int component,
                                                     double automation) const
{
    double const lo = minOf(info, component);
    return lo + (maxOf(info, component) - lo) * automation;
}

// Inverse of the line: real 40 with limits 20 and 100 gives 20 / 80 = 0.25.
double CAudioParamConverter::convertRealToAutomation(CAudioParamInfo const& info, int component, double real) const
{
    double const lo = minOf(info, component);
    return ratio(real - lo, maxOf(info, component) - lo);
}

double CAudioParamConverter::convertAutomationToDisplay(CAudioParamInfo const& info, int component,
                                                        double automation) const
{
    return convertAutomationToReal(info, component, automation);
}

double CAudioParamConverter::bringIntoRange(CAudioParamInfo const& info, int component, double value)
{
    double lo = minOf(info, component);
    double hi = maxOf(info, component);
    // Swapping lets reversed limits clamp too: limits 10 and -10 turn 15 into 10. NaN fails both
    // tests and comes back unchanged.
    if (lo > hi)
        std::swap(lo, hi);
    if (value < lo)
        return lo;
    if (value > hi)
        return hi;
    return value;
}

double CAudioParamConverter::minOf(CAudioParamInfo const& info, int component)
{
    return component >= 0 && component < info.minValues.getItemCount() ? info.minValues[component] : 0.0;
}

double CAudioParamConverter::maxOf(CAudioParamInfo const& info, int component)
{
    return component >= 0 && component < info.maxValues.getItemCount() ? info.maxValues[component] : 0.0;
}

int CAudioParamConverter::nearestInt(double x)
{
    if (std::isnan(x))
        return 0;
    double const r = std::round(x);
    // Tested on the rounded double before the cast, since casting an out-of-range double to int is
    // undefined.
    if (r <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (r >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(r);
}

CString CAudioParamConverter::roundedText(double scaled, int decimals)
{
    decimals = std::clamp(decimals, 0, 20);
    // llround is defined only for results that fit a signed 64-bit integer; other values are
    // divided back by 10^decimals and written by ftos.
    if (std::isfinite(scaled) && std::fabs(scaled) < 9.2233720368547758e18) {
        CString text;
        text.convertIntToStringDec(std::llround(scaled), decimals);
        return text;
    }
    return CString::ftos(scaled / CString::powtable[decimals], decimals);
}

// ------------------------------------------------------------ logarithmic

long CAudioParamConverterLog::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);

    CString const powerText = getStringAttribute("scale-power");
    // Unreadable text gives power 1, a plain exponential. A power of 0 or below is rejected
    // because its reciprocal is used as an exponent.
    scalePower = powerText.getDouble(1.0);
    if (scalePower <= 0)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamConverterLog_init_InvalidScalePower "
                               "Invalid 'scale-power' attribute value %1 specified.",
                               powerText);

    CString const thresholdText = getStringAttribute("scale-threshold");
    // Unreadable text gives -1: any threshold of 0 or below means none.
    scaleThreshold = thresholdText.getDouble(-1.0);
    if (scaleThreshold > 1)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamConverterLog_init_InvalidScaleThreshold "
                               "Invalid 'scale-threshold' attribute value %1 specified.",
                               thresholdText);
    return 0;
}

double CAudioParamConverterLog::convertAutomationToReal(CAudioParamInfo const& info, int component,
                                                        double automation) const
{
    double const lo = minOf(info, component);
    double const hi = maxOf(info, component);
    // Logarithms need positive limits; others keep the straight line.
    if (!(lo > 0 && hi > 0))
        return CAudioParamConverter::convertAutomationToReal(info, component, automation);

    // The forward direction uses exponent 1 / scalePower and the inverse uses scalePower, so they
    // undo each other; power 2 turns automation 0.25 into t = 0.5.
    bool const curved = std::fabs(scalePower - 1.0) > MachineEpsilon;
    double const threshold = scaleThreshold;
    // The threshold splits the travel at the value 1. Example: lo 0.01, hi 100, threshold 0.5:
    // automation 0.75 gives 100^0.5 = 10, and automation 0.25 gives 0.01 * 100^0.5 = 0.1. The
    // curve shapes only the lower part.
    if (threshold > 0 && automation >= threshold) {
        // A threshold of 1 leaves no upper part: everything from it up is unity.
        double const t = ratio(automation - threshold, 1.0 - threshold);
        return std::exp(std::log(1.0) + std::log(hi / 1.0) * t);
    }
    if (threshold > 0) {
        double t = automation / threshold;
        if (curved)
            t = curve(t, 1.0 / scalePower);
        return std::exp(std::log(lo) + std::log(1.0 / lo) * t);
    }
    double t = automation;
    if (curved)
        t = curve(t, 1.0 / scalePower);
    // Example: limits 20 and 20000 with automation 0.5 give 20 * 1000^0.5, about 632.5.
    return std::exp(std::log(lo) + std::log(hi / lo) * t);
}

double CAudioParamConverterLog::convertRealToAutomation(CAudioParamInfo const& info, int component, double real) const
{
    double const lo = minOf(info, component);
    double const hi = maxOf(info, component);
    if (!(lo > 0 && hi > 0))
        return CAudioParamConverter::convertRealToAutomation(info, component, real);
    // No logarithm below zero: such a value sits where the lower limit does.
    if (!(real > 0))
        real = std::min(lo, hi);

    bool const curved = std::fabs(scalePower - 1.0) > MachineEpsilon;
    double const threshold = scaleThreshold;
    // Real 10 with hi 100 and threshold 0.5 gives 0.5 * 0.5 + 0.5 = 0.75, matching the forward
    // example.
    if (threshold > 0 && real >= 1.0)
        return ratio(std::log(real), std::log(hi)) * (1.0 - threshold) + threshold;
    if (threshold > 0) {
        // With no curve, real 0.1 with lo 0.01 gives log 10 / log 100 = 0.5, and times threshold
        // 0.5 that is 0.25.
        double t = ratio(std::log(real / lo), std::log(1.0 / lo));
        if (curved)
            t = curve(t, scalePower);
        return t * threshold;
    }
    double t = ratio(std::log(real / lo), std::log(hi / lo));
    if (curved)
        t = curve(t, scalePower);
    return t;
}

// ------------------------------------------------------------ rounded

double CAudioParamConverterRound::convertAutomationToReal(CAudioParamInfo const& info, int component,
                                                          double automation) const
{
    // round() takes halves away from zero and keeps whole magnitudes as they are.
    return std::round(CAudioParamConverter::convertAutomationToReal(info, component, automation));
}

} // namespace ziq
