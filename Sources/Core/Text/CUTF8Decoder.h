#pragma once
// One UTF-8 sequence at a time, for the readers that decode text as they
// go and the check of stored text. Valid text decodes to its code points. A
// byte that should continue a sequence but does not ends it as Invalid and
// is left to be read again as itself, so a broken sequence never swallows a
// line feed or a separator; overlong forms, surrogates and codes past
// U+10FFFF are Invalid too. Readers show Invalid as ReplacementChar.

namespace ziq {

class CUTF8Decoder {
public:
    static constexpr int ReplacementChar = 0xFFFD;
    // The bytes hold the start of a sequence that they cut short.
    static constexpr int NeedMore = -1;
    // The first byte starts no sequence (a stray continuation byte, or 0xF8
    // to 0xFF); it is to be skipped.
    static constexpr int NoStart = -2;
    // A broken, overlong or surrogate form, or one past U+10FFFF.
    static constexpr int Invalid = -3;

    // The character at `p` (`count` >= 1 bytes there), or NeedMore, NoStart
    // or Invalid; `used` receives the bytes it took (0 with NeedMore).
    static int decode(unsigned char const* p, int count, int& used)
    {
        unsigned const b0 = p[0];
        if (b0 < 0x80) {
            used = 1;
            return static_cast<int>(b0);
        }
        int need;
        unsigned code;
        unsigned least; // below it a form is overlong
        if ((b0 & 0xE0) == 0xC0) {
            need = 2;
            code = b0 & 0x1F;
            least = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            need = 3;
            code = b0 & 0x0F;
            least = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            need = 4;
            code = b0 & 0x07;
            least = 0x10000;
        } else {
            used = 1;
            return NoStart;
        }
        int const have = count < need ? count : need;
        for (int i = 1; i < have; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                used = i;
                return Invalid;
            }
            code = code << 6 | (p[i] & 0x3F);
        }
        if (have < need) {
            used = 0;
            return NeedMore;
        }
        used = need;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return Invalid;
        return static_cast<int>(code);
    }
};

} // namespace ziq
