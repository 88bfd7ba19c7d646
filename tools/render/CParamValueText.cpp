#include "CParamValueText.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace ziq {

namespace {

std::string lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A plain decimal number at the start of `text`: sign, digits with at most
// one point, an exponent. Its length, or 0 when there is none.
size_t numberLength(std::string const& text)
{
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        size_t exponentDigits = 0;
        while (j < text.size() && isDigit(text[j]))
            ++j, ++exponentDigits;
        if (exponentDigits)
            i = j;
    }
    return i;
}

// The factor that takes a value written with `suffix` to the parameter's
// `unit`; 0 when the suffix is no unit of that kind.
double factorOf(std::string const& suffix, std::string const& unit)
{
    std::string const u = lower(unit);
    if (suffix.empty() || suffix == u)
        return 1.0;
    if (u == "ms" && suffix == "s")
        return 1000.0;
    if (u == "hz" && (suffix == "k" || suffix == "khz"))
        return 1000.0;
    return 0.0;
}

} // namespace

std::string CParamValueText::acceptedUnits(std::string const& unit)
{
    std::string const u = lower(unit);
    if (u == "ms")
        return "ms or s";
    if (u == "hz")
        return "Hz or kHz";
    return unit;
}

std::string CParamValueText::read(std::string const& text, std::string const& unit)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    std::string const trimmed = text.substr(begin, end - begin);
    isNumber = false;
    plain = trimmed;
    if (trimmed.empty())
        return "the value is empty";
    size_t const length = numberLength(trimmed);
    std::string suffix;
    for (size_t i = length; i < trimmed.size(); ++i)
        if (!std::isspace(static_cast<unsigned char>(trimmed[i])))
            suffix += char(std::tolower(static_cast<unsigned char>(trimmed[i])));
    if (unit.empty()) {
        // A switch or a choice: its own words go to the plug-in as they are.
        if (length && suffix.empty()) {
            isNumber = true;
            number = std::strtod(trimmed.c_str(), nullptr);
        }
        return {};
    }
    double const factor = length ? factorOf(suffix, unit) : 0.0;
    double const value = length ? std::strtod(trimmed.substr(0, length).c_str(), nullptr) * factor : 0.0;
    if (factor == 0.0 || !std::isfinite(value))
        return "give a number without thousands separators, optionally followed by its unit (" + acceptedUnits(unit) +
               ")";
    isNumber = true;
    number = value;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    plain = buffer;
    return {};
}

} // namespace ziq
