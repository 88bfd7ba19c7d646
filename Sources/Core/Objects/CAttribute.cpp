/*
 * Stores one attribute value in a tagged form and fills in the other forms lazily. Each getter
 * checks the bit for its form in marks. On a miss it looks up Converters[stored type][wanted
 * form], writes the result into the mutable cache field and sets the bit. Assignments go through
 * setStored, which clears every form bit except the stored one and keeps the pending and handler
 * marks, so cached forms last only until the next assignment. Text lives in a separately allocated
 * CString that is reused across assignments and freed by releaseText or the destructor.
 */
#include "Core/Objects/CAttribute.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace ziq {

namespace {

// Builds the owned text with placement new in memory from the framework allocator; deleteText
// pairs with it by running the destructor and returning the block to the same allocator.
CString* newText(CString const& value)
{
    return ::new (CZiqMemAllocator::allocmem(sizeof(CString))) CString(value);
}

void deleteText(CString* text)
{
    // Null is accepted, so an attribute that never held text can be released.
    if (text) {
        text->~CString();
        CZiqMemAllocator::freemem(text);
    }
}

int digitValue(uint32_t c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    // 99 is above every base parseInt uses, so the caller's digit-below-base test rejects any
    // character that is not a digit.
    return 99;
}

// Whether `t` is an int exactly as itos writes it: an optional '-', no
// leading zero, no "-0", within the range of int. Such a text reads back to
// the same value and is stored as that number.
bool readCanonicalInt(CString const& t, int& value)
{
    int const n = t.getLength();
    bool const negative = n > 0 && t[0] == '-';
    int i = negative ? 1 : 0;
    // At most ten digits are read, which keeps the magnitude well inside 64 bits before the range
    // check; an empty text or a lone '-' fails here.
    if (i >= n || n - i > 10)
        return false;
    // A leading zero is canonical only as the whole text "0": "007" and "-0" fail, so they stay
    // text.
    if (t[i] == '0') {
        if (negative || n != 1)
            return false;
        value = 0;
        return true;
    }
    uint64_t magnitude = 0;
    for (; i < n; ++i) {
        uint32_t const c = t[i];
        if (c < '0' || c > '9')
            return false;
        magnitude = magnitude * 10 + (c - '0');
    }
    // The negative bound is one larger: "-2147483648" gives magnitude 2147483648, and the unsigned
    // negation below turns it into INT_MIN without signed overflow.
    if (magnitude > (negative ? uint64_t(INT_MAX) + 1 : uint64_t(INT_MAX)))
        return false;
    value = static_cast<int>(negative ? 0u - uint32_t(magnitude) : uint32_t(magnitude));
    return true;
}

} // namespace

// The diagonal is null because setStored marks the stored form as valid, so the getters never ask
// for it; the Undef column is null because no getter wants Undef.
CAttribute::Converter const CAttribute::Converters[TypeCount][TypeCount] = {
    {nullptr, &CAttribute::convertBoolToDouble, &CAttribute::convertBoolToInt, &CAttribute::convertBoolToString,
     &CAttribute::convertBoolToPointer, nullptr},
    {&CAttribute::convertDoubleToBool, nullptr, &CAttribute::convertDoubleToInt, &CAttribute::convertDoubleToString,
     &CAttribute::convertDoubleToPointer, nullptr},
    {&CAttribute::convertIntToBool, &CAttribute::convertIntToDouble, nullptr, &CAttribute::convertIntToString,
     &CAttribute::convertIntToPointer, nullptr},
    {&CAttribute::convertStringToBool, &CAttribute::convertStringToDouble, &CAttribute::convertStringToInt, nullptr,
     &CAttribute::convertStringToPointer, nullptr},
    {&CAttribute::convertPointerToBool, &CAttribute::convertPointerToDouble, &CAttribute::convertPointerToInt,
     &CAttribute::convertPointerToString, nullptr, nullptr},
    {&CAttribute::convertUndefToBool, &CAttribute::convertUndefToDouble, &CAttribute::convertUndefToInt,
     &CAttribute::convertUndefToString, &CAttribute::convertUndefToPointer, nullptr},
};

// Members start from their defaults, so text is null and copyValueFrom allocates a fresh CString
// for a String source.
CAttribute::CAttribute(CAttribute const& other)
{
    copyValueFrom(other);
}

CAttribute::~CAttribute()
{
    deleteText(text);
}

void CAttribute::assignValues(CAttribute const& source)
{
    if (&source != this)
        copyValueFrom(source);
}

void CAttribute::copyValueFrom(CAttribute const& source)
{
    type = source.type;
    uint32_t forms = source.marks & FormMarks;
    if (type == String) {
        if (text)
            *text = *source.text;
        else
            text = newText(*source.text);
    } else {
        // This attribute's text is not updated for other types, so its String mark must stay off
        // even if the source had cached text; the CString object itself is kept for reuse.
        forms &= ~(1u << String);
    }
    // Only the form bits are replaced; this attribute's pending and handler-resolved marks stay as
    // they were.
    marks = (marks & ~FormMarks) | forms;
    // Only forms marked valid are copied; the rest are never read before a getter converts them.
    if (forms & (1u << Bool))
        boolValue = source.boolValue;
    if (forms & (1u << Double))
        doubleValue = source.doubleValue;
    if (forms & (1u << Int))
        intValue = source.intValue;
    if (forms & (1u << Pointer))
        pointerValue = source.pointerValue;
}

void CAttribute::releaseText()
{
    deleteText(text);
    text = nullptr;
}

CAttribute& CAttribute::operator=(int value)
{
    // The text is freed on a numeric assignment; setStored then leaves only the new form marked.
    releaseText();
    setStored(Int);
    intValue = value;
    return *this;
}

CAttribute& CAttribute::operator=(double value)
{
    releaseText();
    setStored(Double);
    doubleValue = value;
    return *this;
}

CAttribute& CAttribute::operator=(void* value)
{
    releaseText();
    setStored(Pointer);
    pointerValue = value;
    return *this;
}

CAttribute& CAttribute::operator=(char const* value)
{
    assignOptimal(CString(value));
    return *this;
}

void CAttribute::assignOptimal(CString const& value)
{
    int number = 0;
    // The number test comes first: "42" becomes Int 42, while "042", "+42" and "4.0" fall through
    // and, not being "true" or "false", are kept as String.
    if (readCanonicalInt(value, number)) {
        // The text has already been read in full, so freeing it is fine even when value refers to
        // this attribute's own text.
        releaseText();
        setStored(Int);
        intValue = number;
        return;
    }
    // Undef keeps the text object allocated; its String mark is cleared, so the old text is never
    // returned.
    if (value.isEmpty()) {
        setStored(Undef);
        return;
    }
    uint32_t const first = value[0];
    bool const isTrue = first == 't' && value == "true";
    if (isTrue || (first == 'f' && value == "false")) {
        releaseText();
        setStored(Bool);
        boolValue = isTrue;
        return;
    }
    // The text object is reused; the value may be this attribute's own text.
    if (text)
        *text = value;
    else
        text = newText(value);
    setStored(String);
}

bool CAttribute::convert(Type wanted, void* destination) const
{
    // A null entry reports failure.
    Converter c = Converters[type][wanted];
    return c && (this->*c)(destination);
}

bool CAttribute::getBool(bool def) const
{
    // Converting straight into the mutable cache works because the bit is set only on success; a
    // failed conversion returns def and is tried again on the next call.
    if (!(marks & (1u << Bool))) {
        if (!convert(Bool, &boolValue))
            return def;
        marks |= 1u << Bool;
    }
    return boolValue;
}

int CAttribute::getInt(int def) const
{
    if (!(marks & (1u << Int))) {
        // A local receives the result, so the cached intValue changes only when the conversion
        // succeeds.
        int value = 0;
        if (!convert(Int, &value))
            return def;
        intValue = value;
        marks |= 1u << Int;
    }
    return intValue;
}

double CAttribute::getDouble(double def) const
{
    if (!(marks & (1u << Double))) {
        if (!convert(Double, &doubleValue))
            return def;
        marks |= 1u << Double;
    }
    return doubleValue;
}

void* CAttribute::getPointer(void* def) const
{
    if (!(marks & (1u << Pointer))) {
        if (!convert(Pointer, &pointerValue))
            return def;
        marks |= 1u << Pointer;
    }
    return pointerValue;
}

CString const& CAttribute::getString() const
{
    if (!(marks & (1u << String))) {
        // The result is converted into a local, then moved into the owned text, reusing the
        // existing CString when there is one; on failure the shared empty string is returned and
        // no mark is set.
        CString converted;
        if (!convert(String, &converted))
            return CString::EmptyString;
        if (text)
            *text = static_cast<CString&&>(converted);
        else
            text = newText(converted);
        marks |= 1u << String;
    }
    // The reference points into the owned text and stays valid only until the next assignment
    // replaces or frees it.
    return *text;
}

void CAttribute::getStringConst(CString& out, CString const& def) const
{
    // Unlike getString, neither the text nor the marks change, so the cache is never filled; a
    // cached text is copied as is.
    if (marks & (1u << String)) {
        out = *text;
        return;
    }
    if (!convert(String, &out))
        out = def;
}

// --- converters ---

bool CAttribute::convertBoolToDouble(void* d) const
{
    *static_cast<double*>(d) = boolValue ? 1.0 : 0.0;
    return true;
}

bool CAttribute::convertBoolToInt(void* d) const
{
    *static_cast<int*>(d) = boolValue ? 1 : 0;
    return true;
}

bool CAttribute::convertBoolToString(void* d) const
{
    *static_cast<CString*>(d) = boolValue ? "true" : "false";
    return true;
}

bool CAttribute::convertBoolToPointer(void*) const
{
    return false;
}

bool CAttribute::convertDoubleToBool(void* d) const
{
    // NaN has no truth value: the conversion fails and getBool returns its default.
    if (std::isnan(doubleValue))
        return false;
    *static_cast<bool*>(d) = doubleValue != 0.0;
    return true;
}

bool CAttribute::convertDoubleToInt(void* d) const
{
    // Out-of-range values clamp; NaN has no integer form.
    double v = doubleValue;
    if (std::isnan(v))
        return false;
    // Rounds half away from zero before truncation: 2.5 gives 3, -2.5 gives -3, and 3e9 clamps to
    // INT_MAX.
    v += v >= 0.0 ? 0.5 : -0.5;
    int result;
    if (v >= 2147483647.0)
        result = INT_MAX;
    else if (v <= -2147483648.0)
        result = INT_MIN;
    else
        result = static_cast<int>(v);
    *static_cast<int*>(d) = result;
    return true;
}

bool CAttribute::convertDoubleToString(void* d) const
{
    return formatDouble(doubleValue, *static_cast<CString*>(d));
}

bool CAttribute::convertDoubleToPointer(void*) const
{
    return false;
}

bool CAttribute::convertIntToBool(void* d) const
{
    *static_cast<bool*>(d) = intValue != 0;
    return true;
}

bool CAttribute::convertIntToDouble(void* d) const
{
    *static_cast<double*>(d) = intValue;
    return true;
}

bool CAttribute::convertIntToString(void* d) const
{
    *static_cast<CString*>(d) = CString::itos(intValue, 0, 10);
    return true;
}

bool CAttribute::convertIntToPointer(void*) const
{
    return false;
}

bool CAttribute::convertStringToBool(void* d) const
{
    CString const& t = *text;
    // Only these four exact texts convert; "yes" or "TRUE" fail and getBool falls back to its
    // default.
    if (t == "1" || t == "true") {
        *static_cast<bool*>(d) = true;
        return true;
    }
    if (t == "0" || t == "false") {
        *static_cast<bool*>(d) = false;
        return true;
    }
    return false;
}

bool CAttribute::convertStringToDouble(void* d) const
{
    return parseDouble(*text, *static_cast<double*>(d));
}

bool CAttribute::convertStringToInt(void* d) const
{
    return parseInt(*text, *static_cast<int*>(d));
}

bool CAttribute::convertStringToPointer(void*) const
{
    return false;
}

bool CAttribute::convertPointerToBool(void*) const
{
    return false;
}

bool CAttribute::convertPointerToDouble(void*) const
{
    return false;
}

bool CAttribute::convertPointerToInt(void*) const
{
    return false;
}

bool CAttribute::convertPointerToString(void*) const
{
    return false;
}

bool CAttribute::convertUndefToBool(void* d) const
{
    *static_cast<bool*>(d) = false;
    return true;
}

bool CAttribute::convertUndefToDouble(void* d) const
{
    *static_cast<double*>(d) = 0.0;
    return true;
}

bool CAttribute::convertUndefToInt(void* d) const
{
    *static_cast<int*>(d) = 0;
    return true;
}

bool CAttribute::convertUndefToString(void* d) const
{
    // Undef reads as the empty text, as zero and as false; only the Pointer form fails.
    static_cast<CString*>(d)->clear();
    return true;
}

bool CAttribute::convertUndefToPointer(void*) const
{
    return false;
}

// --- text readers and writer ---

bool CAttribute::parseInt(CString const& t, int& value)
{
    int const n = t.getLength();
    int i = 0;
    bool negative = false;
    if (i < n && t[i] == '-') {
        negative = true;
        ++i;
    }
    uint32_t base = 10;
    // Hex comes from "0x"/"0X" followed by at least one more character, or from a '#' or '$'
    // prefix: "0x1F" and "#1f" both give 31. A lone "0" returns 0 at once, and "010" skips the
    // zero and reads 10 in decimal.
    if (i + 2 < n && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i + 1 < n && (t[i] == '#' || t[i] == '$')) {
        base = 16;
        i += 1;
    } else if (i + 1 == n && t[i] == '0') {
        value = 0;
        return true;
    } else if (i + 1 < n && t[i] == '0') {
        i += 1; // a leading zero is skipped, the rest read in decimal
    }
    // A text that is only a sign or a prefix, such as "-", fails here.
    if (i >= n)
        return false;
    uint32_t v = 0;
    for (; i < n; ++i) {
        int digit = digitValue(t[i]);
        if (uint32_t(digit) >= base)
            return false;
        v = v * base + uint32_t(digit);
    }
    // The negation is done in unsigned arithmetic and the cast gives the two's-complement int:
    // "-5" reads 5, becomes 4294967291, and is stored as -5.
    if (negative)
        v = 0u - v;
    value = static_cast<int>(v);
    return true;
}

bool CAttribute::parseDouble(CString const& t, double& value)
{
    // A small state machine: an optional sign, integer digits, a '.' or ',' fraction, then 'e'
    // with an optional signed exponent. count holds the digits of the current part and restarts at
    // each separator.
    enum { Start, IntegerPart, Fraction, Exponent, SignedExponent } state = Start;
    double integer = 0.0, fraction = 0.0, exponent = 0.0;
    int fractionDigits = 0, count = 0;
    bool negative = false, negativeExponent = false;
    for (int i = 0, n = t.getLength(); i < n; ++i) {
        uint32_t c = t[i];
        if (c == '+' || c == '-') {
            if (state == Start) {
                negative = c == '-';
                state = IntegerPart;
            } else if (state == Exponent && count == 0) {
                negativeExponent = c == '-';
                state = SignedExponent;
            } else {
                return false;
            }
        } else if (c == '.' || c == ',') {
            if (state != Start && state != IntegerPart)
                return false;
            state = Fraction;
            count = 0;
        } else if (c == 'e' || c == 'E') {
            // An exponent needs digits just before it: "1e3" gives 1000, but "1.e3" fails because
            // count restarted at the point.
            if ((state != IntegerPart && state != Fraction) || count < 1)
                return false;
            state = Exponent;
            count = 0;
        } else if (c >= '0' && c <= '9') {
            double digit = double(c - '0');
            if (state == Start || state == IntegerPart) {
                integer = integer * 10.0 + digit;
                state = IntegerPart;
            } else if (state == Fraction) {
                fraction = fraction * 10.0 + digit;
                ++fractionDigits;
            } else {
                exponent = exponent * 10.0 + digit;
            }
            ++count;
        } else {
            return false;
        }
    }
    // The last part must have a digit: ".5" gives 0.5, while "5.", "1e" and "-" fail.
    if (count < 1)
        return false;
    // The fraction digits are scaled by their count: "1,25" gives 1 + 25 × 10^-2 = 1.25.
    double v = (integer + fraction * std::pow(10.0, -fractionDigits)) *
               std::pow(10.0, negativeExponent ? -exponent : exponent);
    value = negative ? -v : v;
    return true;
}

bool CAttribute::formatDouble(double value, CString& out)
{
    if (!std::isfinite(value))
        return false;
    // Four decimals are kept by rounding value × 10000 to an integer: 1.5 gives 15000, printed as
    // "1", then "." and "5000", giving "1.5000".
    double const scaled = value * 10000.0;
    // The bound stays under the largest long long (about 9.22e18), so llround below cannot
    // overflow.
    if (std::fabs(scaled) >= 9.0e18) {
        // Past 64-bit fixed point: the C library's exact digits.
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%.4f", value);
        out = buffer;
        return true;
    }
    long long const n = std::llround(scaled);
    // The magnitude is taken in unsigned arithmetic so the sign is printed once; a tiny negative
    // such as -0.00001 rounds to 0 and prints "0.0000" without a sign.
    unsigned long long const magnitude = n < 0 ? 0ull - static_cast<unsigned long long>(n) : n;
    out = n < 0 ? "-" : "";
    out.append(CString::itos(magnitude / 10000, 0, 10));
    out += '.';
    // The remainder is written four digits wide, so 0.05 (remainder 500) prints as "0.0500".
    out.append(CString::itos(magnitude % 10000, 4, 10));
    return true;
}

} // namespace ziq
