// Conversions of CString: number parsing and formatting, UTF-8, replacing,
// splitting, argument substitution and wildcard matching.
#include "Core/Text/CString.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <xmmintrin.h>

#include "Core/Text/CAsciiRun.h"

namespace ziq {

namespace {

// Value of one hexadecimal digit in either case; 99 for any other code, which is at least every
// base used here, so callers reject it with one comparison.
inline uint32_t hexValue(uint32_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 99;
}

// Optional '-', a base prefix, then at least one digit of that base and
// nothing else. A leading '0' is an ordinary digit unless 'x'/'X' follows.
template <class U>
int parseInt(U const* p, bool& valid)
{
    valid = false;
    bool negative = false;
    // The sign comes before the base prefix, so "-#1F" gives -31 while "#-1F" is rejected, because
    // '-' is then not a hex digit.
    if (uint32_t(*p) == '-') {
        negative = true;
        ++p;
    }
    uint32_t base = 10;
    uint32_t const first = *p;
    // '#' and '$' each select base 16 on their own; "0x" does too, while a lone "0" or "07" stays
    // decimal.
    if (first == '#' || first == '$') {
        base = 16;
        ++p;
    } else if (first == '0' && (uint32_t(p[1]) == 'x' || uint32_t(p[1]) == 'X')) {
        base = 16;
        p += 2;
    }
    uint32_t value = 0;
    int digits = 0;
    // Any code outside the base's digits, a space included, rejects the whole text: "12 " returns
    // 0 with valid false.
    for (uint32_t c; (c = *p) != 0; ++p) {
        uint32_t const d = hexValue(c);
        if (d >= base)
            return 0;
        value = value * base + d; // wraps in 32 bits by design
        ++digits;
    }
    // A sign or prefix with no digits after it, as in "-" or "0x", is invalid.
    if (digits == 0)
        return 0;
    valid = true;
    // Negation is done on the unsigned value and then converted modulo 2^32, so "-0x80000000" and
    // "0x80000000" both give INT_MIN.
    return int(negative ? 0u - value : value);
}

// Whether both floating-point units round to nearest: the C library's
// reader follows the x87 field, arithmetic on doubles the SSE one.
bool roundsToNearest()
{
    unsigned short x87;
    asm volatile("fnstcw %0" : "=m"(x87));
    // These are the rounding-control bits, bits 13-14 of MXCSR and bits 10-11 of the x87 control
    // word; zero in both means round to nearest, which exactValue needs before it trusts its
    // single operation.
    return (_mm_getcsr() & 0x6000u) == 0 && (x87 & 0x0C00u) == 0;
}

// The "C" numeric locale, whatever the host has set; null only if the
// system cannot make it.
locale_t cNumericLocale()
{
    // Created on the first call and never freed; every later call returns the same handle, or the
    // same null if creation failed.
    static locale_t const cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    return cLocale;
}

// The digits of a real number, normalised for the C library's reader: the
// value is 0.<digits> x 10^(pointShift + exponent). Digits past those that
// can decide the rounding of a double only leave a trace.
class DecimalDigits {
public:
    // Leading zeros of the integer part are dropped, and every kept integer digit moves the point
    // one place right: "012" keeps "12" with pointShift 2, meaning 0.12 x 10^2.
    void addIntegerDigit(int d)
    {
        if (count == 0 && d == 0)
            return; // leading zero
        keep(d);
        ++pointShift;
    }

    // Zeros after the point and before any significant digit only move the point left: ".005"
    // keeps "5" with pointShift -2, i.e. 0.5 x 10^-2. Later zeros are kept as digits.
    void addFractionDigit(int d)
    {
        if (count == 0 && d == 0) {
            --pointShift;
            return;
        }
        keep(d);
    }

    // Exponent digits accumulate in decimal until the value reaches ExponentCap, after which it
    // stops growing, so it stays far inside long long.
    void addExponentDigit(int d)
    {
        // Far beyond any double; more digits change nothing.
        if (exponent < ExponentCap)
            exponent = exponent * 10 + d;
    }

    // With no significant digit the result is a signed zero, so "-0.0" gives -0.0; otherwise the
    // exact path is tried first and the C library's reader is the fallback.
    double value(bool negative, bool expNegative) const
    {
        double magnitude = 0.0;
        if (count > 0) {
            // Scale is the power of ten applied to 0.<digits>; clamping it to plus or minus
            // ScaleCap keeps the exponent text short and bounds the sum of a huge exponent and
            // pointShift.
            long long scale = pointShift + (expNegative ? -exponent : exponent);
            scale = scale < -ScaleCap ? -ScaleCap : (scale > ScaleCap ? ScaleCap : scale);
            if (exactValue(scale, magnitude))
                return negative ? -magnitude : magnitude;
            // Room for "0.", every kept digit, the trailing '1' and the longest exponent text,
            // "e-100000".
            char text[MaxDigits + 32];
            int n = 0;
            text[n++] = '0';
            text[n++] = '.';
            for (int i = 0; i < count; ++i)
                text[n++] = digits[i];
            // A '1' after the kept digits stands for the non-zero digits that were dropped, so the
            // reader rounds as if it had seen them all.
            if (dropped)
                text[n++] = '1';
            std::snprintf(text + n, sizeof text - n, "e%lld", scale);
            locale_t const cLocale = cNumericLocale();
            // strtod_l reads '.' as the point whatever the host locale; plain strtod is used only
            // when the C locale could not be made.
            magnitude = cLocale ? strtod_l(text, nullptr, cLocale) : std::strtod(text, nullptr);
        }
        return negative ? -magnitude : magnitude;
    }

private:
    // Few digits and a small power of ten are both exact doubles, so one
    // multiplication or division rounds once, as the C library's reader
    // does: the same double without building its text.
    bool exactValue(long long scale, double& magnitude) const
    {
        static constexpr double Powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        // The value is the integer of the kept digits times 10^power: "12.5" keeps 125 with scale
        // 2, so power is -1 and the result is 125 / 10.
        long long const power = scale - count;
        // Up to 15 decimal digits fit a double exactly and 10^22 is the largest exactly
        // representable power of ten, so both operands are exact; every other case goes through
        // text.
        if (count > 15 || dropped || power < -22 || power > 22 || !roundsToNearest())
            return false;
        int64_t whole = 0;
        for (int i = 0; i < count; ++i)
            whole = whole * 10 + (digits[i] - '0');
        magnitude = power >= 0 ? double(whole) * Powers[power] : double(whole) / Powers[-power];
        return true;
    }

    // A double is decided by its first 767 significant digits and whether
    // any non-zero one follows.
    static constexpr int MaxDigits = 780;
    // Stop point for accumulating the exponent, kept well above ScaleCap so the clamp still
    // decides.
    static constexpr long long ExponentCap = 1000000000000LL;
    // 0.d x 10^ScaleCap overflows and 0.d x 10^-ScaleCap underflows for any d.
    static constexpr long long ScaleCap = 100000;

    void keep(int d)
    {
        // Digits past MaxDigits are not stored; only whether any of them was non-zero is kept.
        if (count < MaxDigits)
            digits[count++] = char('0' + d);
        else if (d != 0)
            dropped = true;
    }

    char digits[MaxDigits];
    int count = 0;
    bool dropped = false;
    long long pointShift = 0;
    long long exponent = 0;
};

// State machine over the text: 0 start, 1 integer part, 2 fraction,
// 3 exponent begun, 4 exponent sign read. `counter` counts the digits since
// the last change of part; the text is complete when it ends above 0. The
// value is that of the digits read so far, rounded once.
template <class U>
double parseReal(U const* p, bool& valid)
{
    int state = 0;
    int counter = 0;
    bool negative = false;
    bool expNegative = false;
    bool broken = false;
    DecimalDigits number;
    for (uint32_t c; (c = *p) != 0; ++p) {
        // A sign is accepted only at the very start or right after 'e'; anywhere else, as in "1-2"
        // or "1e5-", the text is broken.
        if (c == '+' || c == '-') {
            if (state == 0) {
                negative = c == '-';
                state = 1;
            } else if (state == 3 && counter == 0) {
                expNegative = c == '-';
                state = 4;
            } else {
                broken = true;
                break;
            }
        } else if (c == '.' || c == ',') {
            // '.' and ',' both serve as the point. A second one, or one in the exponent, stops
            // reading with counter at 0, so "1.2.3" is invalid though its value is 1.2.
            counter = 0;
            if (state > 1)
                break;
            state = 2;
        } else if (c == 'e' || c == 'E') {
            // 'e' needs a digit in the part before it: "1e5" and "1.5e3" pass, while "1.e3" and
            // "e3" are broken.
            if ((state != 1 && state != 2) || counter == 0) {
                broken = true;
                break;
            }
            state = 3;
            counter = 0;
        } else if (c >= '0' && c <= '9') {
            int const d = int(c - '0');
            // A digit in state 0 starts the integer part, so an unsigned number needs no sign.
            if (state <= 1) {
                number.addIntegerDigit(d);
                state = 1;
            } else if (state == 2) {
                number.addFractionDigit(d);
            } else {
                number.addExponentDigit(d);
            }
            ++counter;
        } else {
            broken = true;
            break;
        }
    }
    // The last part read must hold a digit, so "1.", "-" and "1e-" are invalid; the value of the
    // digits read so far is still returned.
    valid = !broken && counter > 0;
    return number.value(negative, expNegative);
}

// Digits of |r| into the end of `out` (at least one), count returned.
int decimalDigits(uint64_t magnitude, char (&out)[20])
{
    // Collects digits lowest first in tmp, then reverses them so out[0] holds the most
    // significant: 305 fills "305" and returns 3, and zero gives "0". Twenty places hold any
    // 64-bit value.
    int n = 0;
    char tmp[20];
    do {
        tmp[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    for (int i = 0; i < n; ++i)
        out[i] = tmp[n - 1 - i];
    return n;
}

// printf in the "C" numeric locale, whatever the host has set.
int formatInCLocale(char* buf, size_t size, int decimals, double value)
{
    locale_t const cLocale = cNumericLocale();
    // uselocale changes only the calling thread's locale and returns the one before, which is
    // restored right after formatting, so the host's locale is left as it was.
    locale_t const previous = cLocale ? uselocale(cLocale) : locale_t(0);
    // With buf null and size 0 only the length is measured, which ftos uses to size the result.
    int const n = std::snprintf(buf, size, "%.*f", decimals, value);
    if (cLocale)
        uselocale(previous);
    return n;
}

} // namespace

// Shorthand for the template head and class name of the out-of-class members below; both macros
// are undefined before CString's own members.
#define ZIQ_STRING_TEMPLATE template <class Alloc, int InlineSize, class Derived>
#define ZIQ_STRING CStringBase<Alloc, InlineSize, Derived>

// ---------------------------------------------------------------- parsing

ZIQ_STRING_TEMPLATE
int ZIQ_STRING::getInt(int defaultValue, bool* ok) const
{
    bool valid;
    // Wide text is parsed from its 32-bit units and narrow text from its bytes, by the same
    // parser. On failure the caller's default is returned, not the parser's 0.
    int const v = wide ? parseInt(getData32(), valid) : parseInt(data, valid);
    if (ok)
        *ok = valid;
    return valid ? v : defaultValue;
}

ZIQ_STRING_TEMPLATE
int ZIQ_STRING::stoiInner(char const* text, bool* ok)
{
    bool valid;
    // A null pointer reads as empty text and so as invalid. Unlike getInt, the parser's result is
    // returned as is, which is 0 for every invalid input; the cast makes bytes from 128 up compare
    // as codes.
    int const v = parseInt(reinterpret_cast<unsigned char const*>(text ? text : ""), valid);
    if (ok)
        *ok = valid;
    return v;
}

ZIQ_STRING_TEMPLATE
double ZIQ_STRING::getDouble(double defaultValue, bool* ok) const
{
    bool valid;
    double const v = wide ? parseReal(getData32(), valid) : parseReal(data, valid);
    if (ok)
        *ok = valid;
    return valid ? v : defaultValue;
}

ZIQ_STRING_TEMPLATE
double ZIQ_STRING::stofInner(char const* text, bool* ok)
{
    bool valid;
    // Unlike getDouble, an incomplete text still yields the value of the digits read so far:
    // "2.5x" gives 2.5 with ok false.
    double const v = parseReal(reinterpret_cast<unsigned char const*>(text ? text : ""), valid);
    if (ok)
        *ok = valid;
    return v;
}

ZIQ_STRING_TEMPLATE
double ZIQ_STRING::stofInner(WideUnit const* text, bool* ok)
{
    // A static zero unit gives the parser an empty wide text when the pointer is null.
    static WideUnit const empty = 0;
    bool valid;
    double const v = parseReal(text ? text : &empty, valid);
    if (ok)
        *ok = valid;
    return v;
}

ZIQ_STRING_TEMPLATE
bool ZIQ_STRING::getBool(bool defaultValue, bool* ok) const
{
    // Only the four texts "1", "true", "0" and "false" are recognised; anything else keeps
    // defaultValue and reports invalid.
    bool value = defaultValue;
    bool valid = true;
    if (*this == "1" || *this == "true")
        value = true;
    else if (*this == "0" || *this == "false")
        value = false;
    else
        valid = false;
    if (ok)
        *ok = valid;
    return value;
}

// ---------------------------------------------------------------- formatting

ZIQ_STRING_TEMPLATE
Derived ZIQ_STRING::itosInner(uint64_t magnitude, bool negative, int minDigits, int radix)
{
    // A radix outside 2 to 36 falls back to decimal.
    if (radix < 2 || radix > 36)
        radix = 10;
    // 64 binary digits plus a sign fit; digits are written from the end, so no reversal is needed,
    // with 'A' to 'Z' for digit values 10 to 35.
    char buf[68];
    int pos = int(sizeof(buf));
    do {
        int const d = int(magnitude % unsigned(radix));
        buf[--pos] = char(d < 10 ? '0' + d : 'A' + d - 10);
        magnitude /= unsigned(radix);
    } while (magnitude);
    int count = int(sizeof(buf)) - pos;
    // For negative numbers minDigits counts the sign, and padding is capped at 64 characters:
    // magnitude 5, negative, minDigits 3 pads to "05" and gives "-05".
    int const limit = negative ? (minDigits - 1 < 63 ? minDigits - 1 : 63) : (minDigits < 64 ? minDigits : 64);
    while (count < limit) {
        buf[--pos] = '0';
        ++count;
    }
    if (negative)
        buf[--pos] = '-';
    Derived r;
    r.assign(buf + pos, int(sizeof(buf)) - pos);
    return r;
}

ZIQ_STRING_TEMPLATE
void ZIQ_STRING::convertIntToStringDec(long long value, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    bool const negative = value < 0;
    // The magnitude is taken in unsigned arithmetic, so LLONG_MIN still has a representable
    // absolute value.
    uint64_t const magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    char digits[20];
    int const nd = decimalDigits(magnitude, digits);
    // Digits beyond decimals form the integer part; with none left a single '0' is written. 12345
    // with 2 decimals gives "123.45", and 5 with 3 gives "0.005".
    int const intDigits = nd > decimals ? nd - decimals : 1;
    long long const total = (negative ? 1 : 0) + intDigits + (decimals > 0 ? 1LL + decimals : 0);
    makeEmpty(false);
    // The full length is set before any character is stored; an enormous decimals count is clamped
    // to the int range.
    setLength(int(total < 0x7FFFFFFF ? total : 0x7FFFFFFF), false);
    // Built from the right: the lowest digits first.
    int pos = length;
    // k counts fraction places from the right; places past the available digits become zero
    // padding, which is how 5 becomes "0.005".
    for (int k = 0; k < decimals; ++k)
        data[--pos] = k < nd ? digits[nd - 1 - k] : '0';
    if (decimals > 0)
        data[--pos] = '.';
    if (nd > decimals)
        for (int k = nd - decimals - 1; k >= 0; --k)
            data[--pos] = digits[k];
    else
        data[--pos] = '0';
    if (negative)
        data[--pos] = '-';
}

ZIQ_STRING_TEMPLATE
Derived ZIQ_STRING::ftos(double value, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    Derived r;
    // NaN and infinities are written as fixed words, not digits.
    if (std::isnan(value)) {
        r = "nan";
        return r;
    }
    if (std::isinf(value)) {
        r = value < 0 ? "-inf" : "inf";
        return r;
    }
    if (decimals <= 20) {
        // Scaling by the table entry for decimals makes the wanted places whole units, so rounding
        // to an integer rounds to that many places. The bound is 2^63, the first magnitude that
        // long long cannot hold.
        double const scaled = value * powtable[decimals];
        if (std::fabs(scaled) < 9.2233720368547758e18) {
            long long const rounded = std::llround(scaled); // halves away from zero
            // -1.5 with 0 decimals rounds to -2 and is printed as "-2".
            r.convertIntToStringDec(rounded, decimals);
            return r;
        }
    }
    // Magnitudes beyond 64 bits (or more than 20 decimals): the C library's
    // fixed-point text, with '.' whatever the host's locale.
    int const n = formatInCLocale(nullptr, 0, decimals, value);
    char* out = r.setLengthInitASCII(n);
    formatInCLocale(out, size_t(n) + 1, decimals, value);
    return r;
}

// ---------------------------------------------------------------- encodings

ZIQ_STRING_TEMPLATE
void ZIQ_STRING::assignUTF8Inner(unsigned char const* text, int n, bool terminated)
{
    // A null text is empty; when terminated is set, n is ignored and replaced by the
    // NUL-terminated length.
    if (!text)
        n = 0;
    else if (terminated)
        n = int(std::strlen(reinterpret_cast<char const*>(text)));
    if (n < 0)
        n = 0;
    // Decoding from this string's own storage would overwrite the source while writing, so such
    // input is decoded into a separate copy, which is then assigned.
    if (n > 0 && pointsInto(text)) {
        Derived copy;
        copy.assignUTF8Inner(text, n, false);
        *this = copy;
        return;
    }
    // Never more characters than bytes, so this room is enough.
    makeEmpty(false);
    setLength(n, false);
    // The leading bytes counted by CAsciiRun::length are copied as they stand, and decoding starts
    // after them.
    int count = CAsciiRun::length(text, n);
    if (count > 0)
        std::memcpy(data, text, size_t(count));
    unsigned char const* p = text + count;
    unsigned char const* const end = text + n;
    // The lead byte sets the sequence length: 0xC0-0xDF take one continuation byte, 0xE0-0xEF two,
    // 0xF0-0xF7 three, each adding its low six bits. For 0xC3 0xA9 that gives (3 << 6) | 0x29 =
    // 0xE9.
    while (p < end) {
        uint32_t code = *p++;
        int extra;
        if (code < 0x80) {
            extra = 0;
        } else if (code >= 0xC0 && code <= 0xDF) {
            code &= 0x1F;
            extra = 1;
        } else if (code >= 0xE0 && code <= 0xEF) {
            code &= 0x0F;
            extra = 2;
        } else if (code >= 0xF0 && code <= 0xF7) {
            code &= 0x07;
            extra = 3;
        } else {
            continue; // stray continuation byte or invalid lead
        }
        // A sequence cut by the end of the input ends the text.
        if (end - p < extra)
            break;
        for (int k = 0; k < extra; ++k)
            code = (code << 6) | (p[k] & 0x3Fu);
        p += extra;
        // A decoded NUL ends the text even when more bytes follow.
        if (code == 0)
            break;
        // The first code above 255 switches an 8-bit string to 32-bit units: the characters
        // decoded so far are kept, the terminator marks their end, and room for n units is made
        // again before the code is stored.
        if (code > 255 && !wide) {
            length = count;
            putTerminator(count);
            forceWideCharNoCheck();
            setLength(n, true);
        }
        if (wide)
            getData32()[count] = code;
        else
            data[count] = static_cast<unsigned char>(code);
        ++count;
    }
    // Every byte a character (plain text): the length set above stands.
    if (count != n)
        setLength(count, true);
}

ZIQ_STRING_TEMPLATE
void ZIQ_STRING::assignUTF8(unsigned char const* text, int n)
{
    assignUTF8Inner(text, n, false);
}

ZIQ_STRING_TEMPLATE
void ZIQ_STRING::assignUTF8(unsigned char const* text)
{
    assignUTF8Inner(text, 0, true);
}

ZIQ_STRING_TEMPLATE
typename ZIQ_STRING::UTF8Buffer ZIQ_STRING::encodeUTF8(bool path) const
{
    UTF8Buffer out;
    out.increaseCapacity(length);
    // Plain ASCII that opens a narrow text is its own encoding; it fits the
    // room made above, so the rest grows the buffer as it would have.
    int pos = wide ? 0 : CAsciiRun::length(data, length);
    std::memcpy(out.data, data, size_t(pos));
    // For path output each backslash becomes '/', here in the copied prefix and below for every
    // later character.
    if (path) {
        for (int k = 0; k < pos; ++k)
            if (out.data[k] == '\\')
                out.data[k] = '/';
    }
    // i reaches length, so the terminator is encoded by the same loop as the characters.
    for (int i = pos; i <= length; ++i) {
        WideUnit code = i < length ? (*this)[i] : 0;
        if (path && code == '\\')
            code = '/';
        unsigned char bytes[4];
        int n;
        if (code == 0) {
            bytes[0] = 0;
            n = 1;
        } else if (code < 0x80) {
            bytes[0] = static_cast<unsigned char>(code);
            n = 1;
        } else if (code < 0x800) {
            bytes[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
            bytes[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            n = 2;
        } else if (code < 0x10000) {
            // Surrogate codes have no UTF-8 form and are dropped, as are codes above 0x10FFFF
            // further down.
            if (code >= 0xD800 && code <= 0xDFFF)
                continue;
            bytes[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
            bytes[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            n = 3;
        } else if (code <= 0x10FFFF) {
            bytes[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
            bytes[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            bytes[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            n = 4;
        } else {
            continue;
        }
        // The buffer grows only when the next sequence would pass its current size.
        if (pos + n > out.size)
            out.updateCapacity(pos + n);
        std::memcpy(out.data + pos, bytes, size_t(n));
        pos += n;
        // A zero code, whether the terminator or one inside the text, ends the output; its byte is
        // counted in size.
        if (code == 0)
            break;
    }
    out.size = pos;
    return out;
}

ZIQ_STRING_TEMPLATE
typename ZIQ_STRING::UTF8Buffer ZIQ_STRING::convertToUTF8() const
{
    return encodeUTF8(false);
}

ZIQ_STRING_TEMPLATE
typename ZIQ_STRING::UTF8Buffer ZIQ_STRING::convertToUTF8Path() const
{
    return encodeUTF8(true);
}

ZIQ_STRING_TEMPLATE
Derived ZIQ_STRING::convertToASCII() const
{
    Derived r;
    r.setLength(length, false);
    // Wide units keep only their low byte, so 0x20AC becomes 0xAC; narrow text is copied byte for
    // byte.
    if (wide) {
        WideUnit const* w = getData32();
        for (int i = 0; i < length; ++i)
            r.data[i] = static_cast<unsigned char>(w[i]);
    } else {
        std::memcpy(r.data, data, size_t(length));
    }
    return r;
}

// ---------------------------------------------------------------- replacing

ZIQ_STRING_TEMPLATE
void ZIQ_STRING::replaceAll(Span const& from, Span const& to)
{
    // Matches are searched only before searchEnd(); an empty pattern or an empty search range
    // changes nothing.
    int const end = searchEnd();
    if (from.count == 0 || end == 0)
        return;
    auto next = [&](int start) { return findSpanIn(from, start, end); };
    int found = next(0);
    // With no match the string is left as it is and no copy is made.
    if (found < 0)
        return;
    // One pass over the original: what was inserted is never searched.
    Derived result;
    // The result takes this string's width, with room reserved for its current length.
    result.makeEmpty(wide != 0);
    result.growKeep(length);
    int copied = 0;
    // Matches are taken left to right without overlap: replacing "aa" with "b" in "aaa" finds 0,
    // resumes at 2 and gives "ba".
    while (found >= 0) {
        result.appendSpan(slice(copied, found - copied));
        result.appendSpan(to);
        copied = found + from.count;
        found = next(copied);
    }
    // The tail runs to length, not to searchEnd(), so anything past the search range is kept
    // unchanged.
    result.appendSpan(slice(copied, length - copied));
    *this = result;
}

ZIQ_STRING_TEMPLATE
void ZIQ_STRING::replace(CStringBase const& from, CStringBase const& to)
{
    replaceAll(from.textSpan(), to.span());
}

ZIQ_STRING_TEMPLATE
void ZIQ_STRING::replace(char const* from, char const* to)
{
    replaceAll(Span::of(from), Span::of(to));
}

ZIQ_STRING_TEMPLATE
void ZIQ_STRING::replaceRange(int pos, int count, Span const& text)
{
    // A negative pos means 0; count -1 means to the end of the text, and any other negative count
    // removes nothing.
    if (pos < 0)
        pos = 0;
    if (count == -1)
        count = pos < length ? length - pos : 0;
    else if (count < 0)
        count = 0;
    // The tail is copied before the string is cut, since appending would otherwise overwrite it:
    // "abcdef" with pos 2, count 2 and "X" keeps "ef", cuts to "ab" and gives "abXef".
    Derived const kept = (long long)pos + count < length ? substr(pos + count) : Derived();
    // A pos past the end cuts nothing, so the text is appended at the end.
    if (length > pos)
        setLength(pos, true);
    appendSpan(text);
    appendSpan(kept.span());
}

ZIQ_STRING_TEMPLATE
void ZIQ_STRING::replace(int pos, int count, CStringBase const& text)
{
    // When the source is this string, cutting it would change the span, so a copy is taken first.
    if (&text == this) {
        Derived const copy(text);
        replaceRange(pos, count, copy.span());
        return;
    }
    replaceRange(pos, count, text.span());
}

ZIQ_STRING_TEMPLATE
void ZIQ_STRING::replace(int pos, int count, char const* text)
{
    // The same applies to a C string that lies inside this string's storage.
    if (text && pointsInto(text)) {
        Derived const copy(text);
        replaceRange(pos, count, copy.span());
        return;
    }
    replaceRange(pos, count, Span::of(text));
}

// ---------------------------------------------------------------- matching

ZIQ_STRING_TEMPLATE
bool ZIQ_STRING::doPatternMatch(CStringBase const& pattern, int textPos, int patternPos) const
{
    // Greedy scan that returns to the last '*' on a mismatch: the same answer
    // as trying every split recursively, without the exponential cost.
    int const tn = length;
    int const pn = pattern.length;
    int t = textPos < 0 ? 0 : (textPos > tn ? tn : textPos);
    int p = patternPos < 0 ? 0 : (patternPos > pn ? pn : patternPos);
    int starP = -1;
    int starT = 0;
    while (t < tn) {
        // A run of '*' counts as one; a '*' at the end of the pattern matches all the text that is
        // left. Otherwise the place after the stars and the text position are kept for
        // backtracking.
        if (p < pn && pattern[p] == '*') {
            while (p < pn && pattern[p] == '*')
                ++p;
            if (p == pn)
                return true;
            starP = p;
            starT = t;
            continue;
        }
        // '?' matches any one character; every other pattern code matches only itself.
        if (p < pn && (pattern[p] == '?' || pattern[p] == (*this)[t])) {
            ++p;
            ++t;
            continue;
        }
        if (starP < 0)
            return false;
        // On a mismatch the last '*' takes one more text character and matching restarts after it.
        // "abcbd" against "a*bd": 'c' fails against 'd', the star then takes "bc", and "bd"
        // matches.
        p = starP;
        t = ++starT;
    }
    // Once the text is used up, only stars may be left in the pattern.
    while (p < pn && pattern[p] == '*')
        ++p;
    return p == pn;
}

#undef ZIQ_STRING_TEMPLATE
#undef ZIQ_STRING

// ---------------------------------------------------------------- CString

namespace {

// A separator given as a (signed) char stands for its byte.
inline uint32_t separatorCode(int separator)
{
    // -23 becomes 233 (0xE9), the byte a signed char holds; every other value is converted as it
    // is.
    return separator < 0 && separator >= -128 ? uint32_t(separator & 0xFF) : uint32_t(separator);
}

} // namespace

void CString::split(CStructArray<CString, 32>& out, int separator, bool dropEmpty) const
{
    out.clear();
    uint32_t const code = separatorCode(separator);
    // Only the text up to textEnd() is split.
    int const end = textEnd();
    int p = 0;
    for (;;) {
        // Reaching the end right after a separator adds a final empty item unless dropEmpty is
        // set, so "a," gives "a" and ""; an empty string gives no items.
        if (p >= end) {
            if (!dropEmpty && p >= 1)
                out.add(); // the text ended with a separator
            return;
        }
        // "a,,b" gives "a", "" and "b", or just "a" and "b" when dropEmpty is set.
        int const q = findCode(code, p, end);
        if (q < 0) {
            out.add() = substr(p, end - p);
            return;
        }
        if (q > p)
            out.add() = substr(p, q - p);
        else if (!dropEmpty)
            out.add();
        p = q + 1;
    }
}

void CString::join(CStructArray<CString, 32> const& items, int separator)
{
    clear();
    // Stored as += (int) stores a code: an 8-bit string keeps the low byte.
    int const code = int(separatorCode(separator));
    // The separator goes only between items, so a single item gives that item alone and no items
    // give an empty string.
    for (int i = 0; i < items.getItemCount(); ++i) {
        if (i > 0)
            *this += code;
        append(items[i]);
    }
}

CString CString::substArgs(CArray<CString const*, 32> const& args) const
{
    CString r;
    // "%1" to "%9" insert args[0] to args[8], and "%%" gives one '%'. A missing or null argument,
    // "%0", and '%' before any other character insert nothing; a '%' at the very end is dropped.
    for (int i = 0; i < length; ++i) {
        WideUnit const c = (*this)[i];
        if (c != '%') {
            r.appendCode(c);
            continue;
        }
        if (i + 1 >= length)
            break;
        WideUnit const next = (*this)[++i];
        if (next == '%') {
            r.appendCode('%');
        } else if (next >= '1' && next <= '9') {
            int const k = int(next - '1');
            if (k < args.getItemCount() && args[k])
                r.append(*args[k]);
        }
    }
    return r;
}

using CStringBaseType = CStringBase<CZiqMemAllocator, 30, CString>;
// These explicit instantiations emit the member definitions above for CString, so callers in other
// files can link against them.
template int CStringBaseType::getInt(int, bool*) const;
template int CStringBaseType::stoiInner(char const*, bool*);
template double CStringBaseType::getDouble(double, bool*) const;
template double CStringBaseType::stofInner(char const*, bool*);
template double CStringBaseType::stofInner(WideUnit const*, bool*);
template bool CStringBaseType::getBool(bool, bool*) const;
template CString CStringBaseType::itosInner(uint64_t, bool, int, int);
template CString CStringBaseType::ftos(double, int);
template void CStringBaseType::convertIntToStringDec(long long, int);
template void CStringBaseType::assignUTF8Inner(unsigned char const*, int, bool);
template void CStringBaseType::assignUTF8(unsigned char const*, int);
template void CStringBaseType::assignUTF8(unsigned char const*);
template CStringBaseType::UTF8Buffer CStringBaseType::encodeUTF8(bool) const;
template CStringBaseType::UTF8Buffer CStringBaseType::convertToUTF8() const;
template CStringBaseType::UTF8Buffer CStringBaseType::convertToUTF8Path() const;
template CString CStringBaseType::convertToASCII() const;
template void CStringBaseType::replaceAll(Span const&, Span const&);
template void CStringBaseType::replace(CStringBaseType const&, CStringBaseType const&);
template void CStringBaseType::replace(char const*, char const*);
template void CStringBaseType::replaceRange(int, int, Span const&);
template void CStringBaseType::replace(int, int, CStringBaseType const&);
template void CStringBaseType::replace(int, int, char const*);
template bool CStringBaseType::doPatternMatch(CStringBaseType const&, int, int) const;

} // namespace ziq
