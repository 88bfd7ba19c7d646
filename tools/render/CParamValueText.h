#pragma once
// What a --param value may say: a number, optionally followed by a unit of
// the parameter's kind, written the way --help shows ranges ("1500",
// "1.5 s", "-3 dB", "50%", "5 kHz", "2.00k"). Read here, without the
// locale, before the plug-in sees it: "2,000" or "1500x" are refused
// instead of being read as far as they go.
#include <string>

namespace ziq {

struct CParamValueText {
    // What the plug-in is given: for a parameter with a unit, the number in
    // that unit; for one without (a switch, a choice), a number as it was
    // or any other text unchanged ("On").
    std::string plain;
    // Whether the text was a number (with or without its unit), and which.
    bool isNumber = false;
    double number = 0.0;

    // Reads `text` for a parameter whose unit is `unit` ("ms", "Hz", "dB",
    // "%", or empty). Returns an empty text, or why the value is refused.
    std::string read(std::string const& text, std::string const& unit);

    // The units a parameter of `unit` accepts, for messages: "ms or s".
    static std::string acceptedUnits(std::string const& unit);
};

} // namespace ziq
