/*
 * Checks a parameter value typed as text before the plug-in gets it. read trims surrounding
 * whitespace, lets CUnitText split off a leading number and its suffix, and for a parameter with a
 * unit scales the number by the suffix's factor. plain, isNumber and number are reset on every
 * call.
 */
#include "CParamValueText.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "Audio/Converters/CUnitText.h"

namespace ziq {

std::string CParamValueText::acceptedUnits(std::string const& unit)
{
    return CUnitText::acceptedUnits(CString(unit.c_str())).c_str();
}

std::string CParamValueText::read(std::string const& text, std::string const& unit)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    std::string const trimmed = text.substr(begin, end - begin);
    // plain starts as the trimmed text, so a unitless choice such as "On" passes through
    // unchanged.
    isNumber = false;
    plain = trimmed;
    if (trimmed.empty())
        return "the value is empty";
    // No decimal comma: "2,000" would be two.
    double read = 0.0;
    CString suffix;
    bool const leads = CUnitText::split(CString::fromUTF8(trimmed.c_str()), false, read, suffix);
    if (unit.empty()) {
        // A switch or a choice: its own words go to the plug-in as they are.
        if (leads && suffix.isEmpty()) {
            isNumber = true;
            number = read;
        }
        return {};
    }
    // A factor of 0 means the suffix is not accepted for this unit, or that no number leads the
    // text; both give the refusal below.
    double const factor = leads ? CUnitText::factorOf(suffix, CString(unit.c_str())) : 0.0;
    double const value = read * factor;
    if (factor == 0.0 || !std::isfinite(value))
        return "give a number without thousands separators, optionally followed by its unit (" + acceptedUnits(unit) +
               ")";
    isNumber = true;
    number = value;
    char buffer[40];
    // %.17g prints enough digits to read back the same double bit for bit.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    plain = buffer;
    return {};
}

} // namespace ziq
