#pragma once
// A range of whole steps read from a text such as "[0;5]", "(0;5]",
// "[*;3)" or "[1;10;1]": an opening bracket ("[" bound included, "("
// excluded), the lower bound, ";", the upper bound, optionally ";" and the
// step, and a closing bracket ("]" or ")"). "*" leaves a side open. Bounds
// are kept as counts of steps (default step 0.01), and values are tested
// by the step count they round to.
#include <cstdint>

#include "Core/Text/CString.h"

namespace ziq {

struct CRange {
    static constexpr double DefaultStep = 0.01;

    bool isSet = false; // a valid range was parsed
    int32_t low = 0;    // in steps
    bool isLowOpen = false;
    bool isLowInclusive = false;
    int32_t high = 0; // in steps
    bool isHighOpen = false;
    bool isHighInclusive = false;
    double step = 0.0;

    // Fills the range and returns true; false for a text that is no valid
    // range, which leaves the range as it was. A step that is not above 0
    // and bounds beyond the int32 range of steps are refused.
    bool parseRangeStr(CString const& text);

    // Whether a count of steps lies within the bounds.
    bool contains(int32_t steps) const;
    // Whether a value, counted in steps of this range, lies within.
    bool containsValue(double value) const { return contains(roundHalfAway(value / step)); }

    // Halves away from zero: 0.5 (or -0.5) added, the fraction cut. Held
    // within the int32 range; NaN gives 0.
    static int32_t roundHalfAway(double x);
    // The number syntax of bounds and steps: an optional sign, digits with
    // "." or "," as the separator, an optional exponent; no blanks.
    static bool parseNumber(CString const& text, double& value);
};

} // namespace ziq
