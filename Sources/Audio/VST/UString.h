#pragma once
// UTF-16 text in caller-supplied buffers: copies never write past the
// buffer and always end with a 0 unit, so a String128 holds at most 127
// characters.
#include "Audio/VST/FUnknown.h"
#include "Core/Text/CString.h"

namespace ziq::vst {

class UString {
public:
    // 8-bit text, each byte widened to one unit; null gives "".
    static void assign(char16* buffer, int units, char const* text);
    // The string's 8-bit form (wide characters keep their low 8 bits).
    static void assign(char16* buffer, int units, CString const& text);
    // The units up to the first 0 (at most maxUnits), one character each.
    static CString toString(char16 const* text, int maxUnits);
    // For tests and logs: the units as 8-bit text.
    static CString toASCII(char16 const* text, int maxUnits);
};

} // namespace ziq::vst
