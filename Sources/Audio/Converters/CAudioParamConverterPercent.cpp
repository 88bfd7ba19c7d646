/*
 * Converts between a parameter's fractional real value and percent texts: a typed percent is
 * multiplied by 0.01 before the range check, shown values are multiplied by 100, and automation
 * values pass through the base converter's automation mapping before being turned into a
 * percentage.
 */
#include "Audio/Converters/CAudioParamConverterPercent.h"

#include "Audio/Params/CAudioParamInfo.h"

namespace ziq {

CObject* CAudioParamConverterPercent::create()
{
    return new CAudioParamConverterPercent;
}

double CAudioParamConverterPercent::convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                                                        bool* success) const
{
    // The minimum goes to getDouble as its first argument scaled to percent, the same unit as the
    // text; a typed 50 then becomes 0.5 before bringIntoRange sees it.
    return bringIntoRange(info, component, text.getDouble(minOf(info, component) * 100.0, success) * 0.01);
}

double CAudioParamConverterPercent::convertStringToRealInit(CAudioParamInfo const&, int, CString const& text,
                                                            bool* success) const
{
    // Unlike convertStringToReal, the init path skips bringIntoRange and passes 0 to getDouble
    // instead of the minimum.
    return text.getDouble(0.0, success) * 0.01;
}

CString CAudioParamConverterPercent::convertRealToString(CAudioParamInfo const&, int, double real,
                                                         CAudioParamData const*, int form) const
{
    if (form == FormCompact)
        return CString::ftos(real * 100.0, 0);
    // The value goes in premultiplied by ten for its one decimal, as the Time converter does for
    // its own decimals: 0.5 becomes 500.0, which the header's rule shows as 50.0.
    return roundedText(real * 1000.0, 1);
}

double CAudioParamConverterPercent::convertAutomationToDisplay(CAudioParamInfo const& info, int component,
                                                               double automation) const
{
    return 100.0 * convertAutomationToReal(info, component, automation);
}

} // namespace ziq
