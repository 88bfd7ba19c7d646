/*
 * Converts times held in the real unit to display-unit texts and back, with real = display ×
 * scale, and maps real values to automation positions in one of three ways: exponential when
 * "is-log" holds and both limits are positive, linear with "is-exact", and square-law otherwise.
 * init reads the four attributes and must succeed first, since scale starts at 0 and every
 * conversion multiplies or divides by it. convertAutomationToDisplay reuses the automation mapping
 * and then divides by scale.
 */
#include "Audio/Converters/CAudioParamConverterTime.h"

#include <cmath>

#include "Audio/Params/CAudioParamInfo.h"

namespace ziq {

CObject* CAudioParamConverterTime::create()
{
    return new CAudioParamConverterTime;
}

long CAudioParamConverterTime::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    logMapping = getBoolAttribute("is-log");
    scale = getDoubleAttribute("scale");
    exact = getBoolAttribute("is-exact");
    precise = getBoolAttribute("is-precise") ? 1 : 0;
    // Only a positive scale passes; 0, a negative scale or NaN fails init, and the message shows
    // the scale with four decimals.
    if (scale > 0)
        return 0;
    return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                           "@ziqstr_CAudioParamConverterTime_init_InvalidScale Invalid scale %1 specified.",
                           roundedText(10000.0 * scale, 4));
}

double CAudioParamConverterTime::convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                                                     bool* success) const
{
    // The minimum is divided by scale so that getDouble's first argument is in the display unit of
    // the text.
    double const display = text.getDouble(minOf(info, component) / scale, success);
    return bringIntoRange(info, component, scale * display);
}

double CAudioParamConverterTime::convertStringToRealInit(CAudioParamInfo const&, int, CString const& text,
                                                         bool* success) const
{
    bool ok = false;
    double const display = text.getDouble(0.0, &ok);
    if (success)
        *success = ok;
    // A failed parse gives 0 rather than whatever getDouble returned.
    return ok ? scale * display : 0.0;
}

CString CAudioParamConverterTime::convertRealToString(CAudioParamInfo const&, int, double real, CAudioParamData const*,
                                                      int form) const
{
    double const d = real / scale;
    // An infinite or NaN quotient skips the size rules below.
    if (!std::isfinite(d))
        return CString::ftos(d, 0);
    // The rounded magnitude, compared as a double so that no size overflows.
    double const n = std::trunc(std::fabs(d) + 0.5);
    if (form == FormCompact) {
        if (n < 10)
            return roundedText(10.0 * d, 1);
        if (n < 100)
            return roundedText(d, 0);
        // From 100 display units upward the compact text switches to the thousandfold unit with
        // one decimal: a real value of 1.5 at scale 0.001 is 1500 display units and goes to
        // roundedText as 15, written "1.5*".
        return roundedText(((real * 0.001) / scale) * 10.0, 1) + "*";
    }
    // Decimals fall as the rounded size grows, plus one with "is-precise": 5 gives 2, 50 gives 1,
    // 500 gives 0, and "is-exact" keeps 2 at any size.
    int const k = precise + (exact || n < 10 ? 2 : (n < 100 ? 1 : 0));
    return roundedText(d * CString::powtable[k], k);
}

double CAudioParamConverterTime::convertAutomationToReal(CAudioParamInfo const& info, int component,
                                                         double automation) const
{
    double const lo = minOf(info, component);
    double const hi = maxOf(info, component);
    if (usesLog(lo, hi))
        return std::exp(std::log(lo) + automation * std::log(hi / lo));
    if (exact)
        return lo + (hi - lo) * automation;
    // Square law: automation 0.5 reaches a quarter of the span from lo.
    return lo + automation * ((hi - lo) * automation);
}

double CAudioParamConverterTime::convertRealToAutomation(CAudioParamInfo const& info, int component, double real) const
{
    double const lo = minOf(info, component);
    double const hi = maxOf(info, component);
    if (usesLog(lo, hi)) {
        // No logarithm of 0 or below: such a value sits where the lower limit does.
        if (!(real > 0))
            real = lo < hi ? lo : hi;
        double const span = std::log(hi / lo);
        // Equal limits give a zero span, and every value then maps to 0.
        return span != 0 ? std::log(real / lo) / span : 0.0;
    }
    double const linear = CAudioParamConverter::convertRealToAutomation(info, component, real);
    // Taking the root of the linear position inverts the square law; fabs keeps the root defined
    // if the base returns a position below 0.
    return exact ? linear : std::sqrt(std::fabs(linear));
}

double CAudioParamConverterTime::convertAutomationToDisplay(CAudioParamInfo const& info, int component,
                                                            double automation) const
{
    return convertAutomationToReal(info, component, automation) / scale;
}

} // namespace ziq
