/*
 * Frequency converter: texts are read as hertz with an optional kilohertz suffix and written in
 * forms that move to kilohertz as the value grows. The exponential travel comes from the
 * logarithmic base. Unreadable texts fall back to the clamped minimum, or to 0 for limit texts.
 */
#include "Audio/Converters/CAudioParamConverterFreq.h"

#include <cmath>

#include "Audio/Params/CAudioParamInfo.h"

namespace ziq {

namespace {

// Only the last character is looked at: no blank is dropped, no other unit known.
double readFrequency(CString const& text, bool& ok)
{
    int const n = text.getLength();
    if (n > 0 && (text[n - 1] == 'k' || text[n - 1] == 'K'))
        return text.substr(0, n - 1).getDouble(0.0, &ok) * 1000.0;
    return text.getDouble(0.0, &ok);
}

} // namespace

CObject* CAudioParamConverterFreq::create()
{
    return new CAudioParamConverterFreq;
}

double CAudioParamConverterFreq::convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                                                     bool* success) const
{
    bool ok = false;
    double const value = readFrequency(text, ok);
    if (success)
        *success = ok;
    return bringIntoRange(info, component, ok ? value : minOf(info, component));
}

double CAudioParamConverterFreq::convertStringToRealInit(CAudioParamInfo const&, int, CString const& text,
                                                         bool* success) const
{
    bool ok = false;
    double const value = readFrequency(text, ok);
    if (success)
        *success = ok;
    return ok ? value : 0.0;
}

CString CAudioParamConverterFreq::convertRealToString(CAudioParamInfo const&, int, double real, CAudioParamData const*,
                                                      int form) const
{
    return convertRealToStringS(real, form);
}

CString CAudioParamConverterFreq::convertRealToStringS(double f, int form)
{
    if (!std::isfinite(f))
        return CString::ftos(f, 0);
    // The thresholds compare rounded values as doubles, so frequencies of
    // any size get the kilohertz form instead of a wrapped 32-bit number.
    if (form == FormFine)
        return roundedText(100.0 * f, 2);
    if (form == FormCompact) {
        double const tenths = 10.0 * f;
        // Tenths are rounded half away from zero. Below 10000 means under 999.95 Hz, written in
        // whole hertz. Under 9999.95 Hz gives kilohertz with one decimal (2500 gives '2.5k').
        // Anything higher gives whole kilohertz (12000 gives '12k').
        double const n = std::trunc(tenths >= 0 ? tenths + 0.5 : tenths - 0.5);
        if (n < 10000)
            return roundedText(f, 0);
        if (n < 100000)
            return roundedText(0.01 * f, 1) + "k";
        return roundedText(0.001 * f, 0) + "k";
    }
    // Normal form: under 99.95 Hz gets one decimal (50.25 gives '50.3'), then whole hertz below
    // 999.5. From 9995 Hz it is kilohertz with one decimal (12345 gives '12.3k'); otherwise
    // kilohertz with two decimals (2500 gives '2.50k').
    if (std::round(10.0 * f) < 1000)
        return roundedText(10.0 * f, 1);
    if (std::round(f) < 1000)
        return roundedText(f, 0);
    if (std::round(0.1 * f) >= 1000)
        return roundedText(0.01 * f, 1) + "k";
    return roundedText(0.1 * f, 2) + "k";
}

} // namespace ziq
