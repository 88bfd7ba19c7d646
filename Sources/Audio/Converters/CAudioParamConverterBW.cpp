/*
 * Bandwidth converter whose real value grows with the square of the automation position. The
 * inverse takes the square root of the base class's straight-line position. Texts are read as
 * plain numbers and written with two or three decimals.
 */
#include "Audio/Converters/CAudioParamConverterBW.h"

#include <cmath>

#include "Audio/Params/CAudioParamInfo.h"

namespace ziq {

CObject* CAudioParamConverterBW::create()
{
    return new CAudioParamConverterBW;
}

double CAudioParamConverterBW::convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                                                   bool* success) const
{
    // Unreadable text falls back to the minimum, and the result is clamped.
    return bringIntoRange(info, component, text.getDouble(minOf(info, component), success));
}

double CAudioParamConverterBW::convertStringToRealInit(CAudioParamInfo const&, int, CString const& text,
                                                       bool* success) const
{
    return text.getDouble(0.001, success);
}

CString CAudioParamConverterBW::convertRealToString(CAudioParamInfo const&, int, double real, CAudioParamData const*,
                                                    int form) const
{
    return CString::ftos(real, form == FormFine ? 3 : 2);
}

double CAudioParamConverterBW::convertAutomationToReal(CAudioParamInfo const& info, int component,
                                                       double automation) const
{
    double const lo = minOf(info, component);
    // Example: limits 0.1 and 4 with automation 0.5 give 3.9 * 0.25 + 0.1 = 1.075.
    return ((maxOf(info, component) - lo) * automation) * automation + lo;
}

// Real 1.075 gives linear 0.25, whose root is 0.5. fabs turns values below the minimum into a real
// root instead of NaN.
double CAudioParamConverterBW::convertRealToAutomation(CAudioParamInfo const& info, int component, double real) const
{
    // The linear position, taken through the square root.
    return std::sqrt(std::fabs(CAudioParamConverter::convertRealToAutomation(info, component, real)));
}

} // namespace ziq
