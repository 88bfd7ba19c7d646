/*
 * Converts plain numbers with no unit scaling: a typed text parses straight to the real value, and
 * output uses the "decimals" attribute, or one or zero decimals in the compact form. init reads
 * and checks that attribute, and convertRealToString relies on the count it leaves.
 */
#include "Audio/Converters/CAudioParamConverterReal.h"

#include <cmath>

#include "Audio/Params/CAudioParamInfo.h"

namespace ziq {

CObject* CAudioParamConverterReal::create()
{
    return new CAudioParamConverterReal;
}

long CAudioParamConverterReal::init()
{
    // A base init error is passed on before any attribute is read.
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    decimals = getIntAttribute("decimals");
    // Only counts from 0 to 10 pass; any other count fails init, and the message quotes the
    // attribute's text as written.
    if (decimals < 0 || decimals > 10)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamConverterReal_init_InvalidDecimals Invalid decimals %1 specified.",
                               getStringAttribute("decimals"));
    return 0;
}

double CAudioParamConverterReal::convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                                                     bool* success) const
{
    // The minimum goes to getDouble as its first argument unscaled, since text and real value
    // share one unit here.
    return bringIntoRange(info, component, text.getDouble(minOf(info, component), success));
}

double CAudioParamConverterReal::convertStringToRealInit(CAudioParamInfo const&, int, CString const& text,
                                                         bool* success) const
{
    return text.getDouble(0.0, success);
}

CString CAudioParamConverterReal::convertRealToString(CAudioParamInfo const&, int, double real, CAudioParamData const*,
                                                      int form) const
{
    if (form == FormCompact)
        return CString::ftos(real, std::fabs(real) * 10.0 + 0.5 < 100.0 ? 1 : 0);
    return CString::ftos(real, decimals);
}

} // namespace ziq
