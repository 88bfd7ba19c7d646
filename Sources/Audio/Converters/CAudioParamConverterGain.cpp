/*
 * Gain converter: the real value is a linear factor, while texts and display values are decibels.
 * init runs the logarithmic base setup first, then reads the 'decimals' count for the normal text
 * form. Reading converts decibels to a factor, and writing converts back and rounds per form.
 */
#include "Audio/Converters/CAudioParamConverterGain.h"

#include <cmath>
#include <limits>

#include "Audio/Params/CAudioParamInfo.h"

namespace ziq {

CObject* CAudioParamConverterGain::create()
{
    return new CAudioParamConverterGain;
}

long CAudioParamConverterGain::init()
{
    if (long err = CAudioParamConverterLog::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    decimals = getIntAttribute("decimals");
    if (decimals < 0 || decimals > 10)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamConverterGain_init_InvalidDecimals "
                               "Invalid 'decimals' attribute value %1 specified.",
                               getStringAttribute("decimals"));
    return 0;
}

double CAudioParamConverterGain::toDecibels(double factor)
{
    // NaN passes through unchanged, being the only value unequal to itself; 0 and negatives give
    // -inf. A factor of 2 gives about 6.02 dB.
    if (!(factor > 0))
        return factor == factor ? -std::numeric_limits<double>::infinity() : factor;
    return std::log(factor) * DbPerLog;
}

double CAudioParamConverterGain::convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                                                     bool* success) const
{
    bool ok = false;
    double const db = text.getDouble(0.0, &ok);
    if (success)
        *success = ok;
    // Unreadable text returns the minimum unclamped. '-6' gives a factor of about 0.501 before
    // clamping.
    if (!ok)
        return minOf(info, component);
    return bringIntoRange(info, component, std::exp(db / DbPerLog));
}

double CAudioParamConverterGain::convertStringToRealInit(CAudioParamInfo const&, int, CString const& text,
                                                         bool* success) const
{
    bool ok = false;
    double const db = text.getDouble(0.0, &ok);
    if (success)
        *success = ok;
    return std::exp(db / DbPerLog);
}

CString CAudioParamConverterGain::convertRealToString(CAudioParamInfo const&, int, double real, CAudioParamData const*,
                                                      int form) const
{
    double const db = toDecibels(real);
    if (!std::isfinite(db))
        return CString::ftos(db, 0);
    if (form == FormFine)
        return roundedText(std::log(real) * 868.5889638065037, 2);
    if (form == FormCompact) {
        // Magnitudes from 9.95 dB up get whole decibels and smaller ones get one decimal: -12.3
        // gives '-12', and 3.14 gives '3.1'.
        if (std::fabs(db) * 10.0 + 0.5 >= 100.0)
            return roundedText(db, 0);
        return roundedText(db * 10.0, 1);
    }
    // Example: decimals 1 scales 6.0206 dB to 60.206, which gives '6.0'.
    return roundedText(db * CString::powtable[decimals], decimals);
}

double CAudioParamConverterGain::convertAutomationToDisplay(CAudioParamInfo const& info, int component,
                                                            double automation) const
{
    // Goes through the virtual forward mapping, so the display follows the exponential travel.
    return toDecibels(convertAutomationToReal(info, component, automation));
}

} // namespace ziq
