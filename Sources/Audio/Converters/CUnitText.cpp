/*
 * Reads numbers typed with a unit suffix. split trims blanks and measures the leading plain number
 * with numberLength. It then drops decimal points that have no digit after them, parses the rest
 * and returns what follows as a lower-case suffix. factorOf turns that suffix into the multiplier
 * to the parameter's unit, and acceptedUnits names the accepted suffixes for messages.
 */
#include "Audio/Converters/CUnitText.h"

#include <cmath>

namespace ziq {

namespace {

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

bool isBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The length of the plain decimal number `text` starts with; 0 when there
// is none. An exponent without digits is no part of it.
int numberLength(CString const& text, bool decimalComma)
{
    int const n = text.getLength();
    int i = 0;
    // Only one sign is taken, so "+-5" has no digits and gives 0.
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    int digits = 0;
    while (i < n && isDigit(int(text[i])))
        ++i, ++digits;
    if (i < n && (text[i] == '.' || (decimalComma && text[i] == ','))) {
        ++i;
        while (i < n && isDigit(int(text[i])))
            ++i, ++digits;
    }
    // A sign or a point alone is no number: "-." gives 0.
    if (digits == 0)
        return 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        int j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-'))
            ++j;
        int exponentDigits = 0;
        while (j < n && isDigit(int(text[j])))
            ++j, ++exponentDigits;
        // An exponent without digits stays out of the number: "5e" keeps length 1, and the "e"
        // joins the suffix.
        if (exponentDigits)
            i = j;
    }
    return i;
}

} // namespace

double CUnitText::factorOf(CString const& suffix, CString const& unit)
{
    CString const s = suffix.tolower();
    CString const u = unit.tolower();
    // No suffix, or the unit itself, gives 1; a unit of another kind, such as "s" for "hz", falls
    // through to 0.
    if (s.isEmpty() || s == u)
        return 1.0;
    // Seconds typed for a millisecond parameter: "1.5 s" gives 1.5 × 1000 = 1500 ms.
    if (u == "ms" && s == "s")
        return 1000.0;
    if (u == "hz" && (s == "k" || s == "khz"))
        return 1000.0;
    return 0.0;
}

bool CUnitText::split(CString const& text, bool decimalComma, double& number, CString& suffix)
{
    int begin = 0, end = text.getLength();
    while (begin < end && isBlank(int(text[begin])))
        ++begin;
    while (end > begin && isBlank(int(text[end - 1])))
        --end;
    CString const trimmed = text.substr(begin, end - begin);
    int const length = numberLength(trimmed, decimalComma);
    if (length == 0)
        return false;
    // The number reader takes '.' and ',' but wants a digit after them:
    // "1." and "1.e3" lose their point.
    CString digits;
    for (int i = 0; i < length; ++i)
        if (!((trimmed[i] == '.' || trimmed[i] == ',') && !(i + 1 < length && isDigit(int(trimmed[i + 1])))))
            digits.append(trimmed.substr(i, 1));
    bool ok = false;
    double const value = digits.getDouble(0.0, &ok);
    // Infinite or NaN results, such as an exponent too large for a double, count as no number.
    if (!ok || !std::isfinite(value))
        return false;
    number = value;
    suffix.clear();
    // Blanks inside the suffix are dropped too: "5 k Hz" gives the suffix "khz".
    for (int i = length; i < trimmed.getLength(); ++i)
        if (!isBlank(int(trimmed[i])))
            suffix.append(trimmed.substr(i, 1));
    suffix = suffix.tolower();
    return true;
}

CString CUnitText::acceptedUnits(CString const& unit)
{
    CString const u = unit.tolower();
    if (u == "ms")
        return CString("ms or s");
    if (u == "hz")
        return CString("Hz or kHz");
    // Any other unit accepts only itself.
    return unit;
}

} // namespace ziq
