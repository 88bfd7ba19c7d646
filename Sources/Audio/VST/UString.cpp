/*
 * Moves text between 8-bit strings and caller-supplied UTF-16 buffers: assign widens each byte
 * into one unit and truncates to fit, while toString reads units back up to a 0 or a limit.
 */
#include "Audio/VST/UString.h"

namespace ziq::vst {

void UString::assign(char16* buffer, int units, char const* text)
{
    if (!buffer || units < 1)
        return;
    int i = 0;
    if (text) {
        // With units 4 and "hello", h, e and l are copied and the 0 goes at index 3; the unsigned
        // char cast keeps bytes above 127 from sign-extending.
        for (; i < units - 1 && text[i]; ++i)
            buffer[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
    }
    buffer[i] = 0;
}

void UString::assign(char16* buffer, int units, CString const& text)
{
    if (text.isWide()) {
        CString const narrow = text.convertToASCII();
        assign(buffer, units, narrow.c_str());
    } else {
        assign(buffer, units, text.c_str());
    }
}

CString UString::toString(char16 const* text, int maxUnits)
{
    CString result;
    if (!text)
        return result;
    for (int i = 0; i < maxUnits && text[i]; ++i)
        result += static_cast<int>(text[i]);
    return result;
}

CString UString::toASCII(char16 const* text, int maxUnits)
{
    return toString(text, maxUnits).convertToASCII();
}

} // namespace ziq::vst
