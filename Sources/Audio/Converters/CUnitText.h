#pragma once
// A number written with a unit of its parameter's kind, the way read-outs
// show values and musicians type them: "1.5 s" or "750ms" for a time in
// milliseconds, "5 kHz" or "5k" for a frequency in hertz, "-3 dB", "50%".
// Read without the locale; units in any case.
#include "Core/Text/CString.h"

namespace ziq {

class CUnitText {
public:
    // The factor that takes a value written in `suffix` to the parameter's
    // text unit `unit` ("ms", "Hz", "dB", "%", or another label, which
    // takes only itself): 1 for no suffix, 0 when the suffix is no unit of
    // that kind.
    static double factorOf(CString const& suffix, CString const& unit);
    // Splits `text`, blanks around it dropped, into its leading plain
    // decimal number (a sign, digits with one decimal point, an exponent;
    // with `decimalComma` a ',' may stand for the point) and what follows
    // it, blanks dropped and in lower case. False when the text starts with
    // no number or the number is not finite.
    static bool split(CString const& text, bool decimalComma, double& number, CString& suffix);
    // The units a parameter of `unit` takes, for messages: "ms or s".
    static CString acceptedUnits(CString const& unit);
};

} // namespace ziq
