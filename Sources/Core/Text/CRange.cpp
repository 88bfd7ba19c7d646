/*
 * Parses range texts into bounds counted in steps and tests step counts against them.
 * parseRangeStr checks the brackets and splits the inside on ';' into two or three pieces. It
 * reads the step before the bounds, because parseBound divides each bound by it. It fills a local
 * copy and assigns it to *this only after every check passes.
 */
#include "Core/Text/CRange.h"

#include <cmath>

namespace ziq {

namespace {

// One bound: "*" opens the side; otherwise a number whose count of steps
// fits an int32.
bool parseBound(CString const& piece, double step, int32_t& steps, bool& isOpen)
{
    CString const text = piece.trim();
    isOpen = text == "*";
    if (isOpen)
        return true;
    double x = 0.0;
    if (!CRange::parseNumber(text, x))
        return false;
    double const count = x / step;
    // The negated test also refuses NaN. For example, 30000000 with step 0.01 is 3e9 steps and
    // fails.
    if (!(std::fabs(count) < 2147483647.0))
        return false;
    // Rounding takes in an inexact division: 2.5 / 0.01 may come out a hair off 250 and still
    // gives 250.
    steps = CRange::roundHalfAway(count);
    return true;
}

} // namespace

bool CRange::parseNumber(CString const& text, double& value)
{
    bool ok = false;
    double const x = text.getDouble(0.0, &ok);
    if (ok)
        value = x;
    return ok;
}

int32_t CRange::roundHalfAway(double x)
{
    if (std::isnan(x))
        return 0;
    // For example, -2.5 becomes -3.0 and truncates to -3; 2.4 becomes 2.9 and truncates to 2.
    double const r = x >= 0 ? x + 0.5 : x - 0.5;
    if (r >= 2147483647.0)
        return INT32_MAX;
    if (r <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(r);
}

bool CRange::parseRangeStr(CString const& text)
{
    int const length = text.getLength();
    // The shortest valid text, such as "[0;5]", has five characters.
    if (length < 5)
        return false;
    CRange r;
    auto const first = text[0];
    auto const last = text[length - 1];
    if (first != '[' && first != '(')
        return false;
    if (last != ']' && last != ')')
        return false;
    r.isLowInclusive = first == '[';
    r.isHighInclusive = last == ']';

    CStructArray<CString, 32> pieces;
    text.substr(1, length - 2).split(pieces, ';', true);
    if (pieces.getItemCount() == 2) {
        r.step = DefaultStep;
    } else if (pieces.getItemCount() == 3) {
        // Bounds are counted in steps: a step of 0 or below counts nothing.
        if (!parseNumber(pieces[2].trim(), r.step) || !(r.step > 0.0) || std::isinf(r.step))
            return false;
    } else {
        return false;
    }
    if (!parseBound(pieces[0], r.step, r.low, r.isLowOpen))
        return false;
    if (!parseBound(pieces[1], r.step, r.high, r.isHighOpen))
        return false;
    // Equal closed bounds pass, so "(1;1)" parses but contains no step count.
    if (!r.isLowOpen && !r.isHighOpen && r.high < r.low)
        return false;
    r.isSet = true;
    *this = r;
    return true;
}

bool CRange::contains(int32_t steps) const
{
    bool const aboveLow = isLowOpen || (isLowInclusive ? low <= steps : low < steps);
    bool const belowHigh = isHighOpen || (isHighInclusive ? steps <= high : steps < high);
    return aboveLow && belowHigh;
}

} // namespace ziq
