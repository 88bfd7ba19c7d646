#pragma once
// The framework's one text type: 8-bit characters (codes 0..255) that switch
// to 32-bit characters once a code above 255 enters. Short texts live in a
// store inside the object; longer ones in a pool block.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Core/Containers/CArray.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"

namespace ziq {

template <class Alloc, int InlineSize, class Derived>
class CStringBase {
public:
    using WideUnit = uint32_t;

    // Shared empty 8-bit string, constant-initialised so that it is usable
    // from any other static initialiser.
    static Derived const EmptyString;

    // Tag for the constant-initialised construction of EmptyString.
    struct StaticInit {};

    // A run of units of either width, borrowed from a string or a C string.
    struct Span {
        void const* units;
        int count;
        bool wide;
        // False only when no unit of the run is 0.
        bool mayHoldZero = true;
        WideUnit at(int i) const
        {
            return wide ? static_cast<WideUnit const*>(units)[i] : static_cast<unsigned char const*>(units)[i];
        }
        static Span of(char const* text)
        {
            return Span{text ? text : "", text ? int(std::strlen(text)) : 0, false, false};
        }
        static Span of(CStringBase const& s) { return s.span(); }
    };
    // A new string holding a then b; wide when either is.
    static Derived concat(Span const& a, Span const& b);

    CStringBase() noexcept : data(inlineStore), capacity(0), length(0), wide(0), mayHoldZero(0) { inlineStore[0] = 0; }
    constexpr explicit CStringBase(StaticInit) noexcept
        : inlineStore{}, data(inlineStore), capacity(0), length(0), wide(0), mayHoldZero(0)
    {
    }
    CStringBase(char const* text);
    CStringBase(CStringBase const& other);
    // A heap block changes owner; the source is left empty, 8-bit and inline.
    CStringBase(CStringBase&& other) noexcept;
    ~CStringBase()
    {
        if (!isInline())
            Alloc::freemem(data);
    }

    // --- storage ---
    int getLength() const { return length; }
    bool isEmpty() const { return length == 0; }
    bool isWide() const { return wide != 0; }
    bool isInline() const { return static_cast<void const*>(data) == static_cast<void const*>(this); }
    // Bytes the data may use: the inline store size, or the heap capacity.
    int getCapacity() const { return isInline() ? InlineSize : capacity; }

    // Raw character areas; only the one matching isWide() is meaningful.
    // Whatever the caller writes there may hold 0 units: the searches look
    // for the end of the text again until the content is replaced.
    unsigned char* getData8()
    {
        mayHoldZero = 1;
        return data;
    }
    unsigned char const* getData8() const { return data; }
    WideUnit* getData32()
    {
        mayHoldZero = 1;
        return units32();
    }
    WideUnit const* getData32() const { return reinterpret_cast<WideUnit const*>(data); }
    // The 8-bit text; a wide string has no 8-bit form to lend and gives ""
    // (convert it with convertToUTF8 or convertToASCII first).
    char const* c_str() const { return wide ? "" : reinterpret_cast<char const*>(data); }

    char* setLengthInitASCII(int n);
    void setLength(int n, bool keep);
    void findZeroAndShrink();
    void forceWideCharNoCheck();

    // --- assignment ---
    void assign(char const* text, int n);
    CStringBase& operator=(CStringBase const& other);
    // Takes the source's heap block only when this store is too small for
    // the content (storage never shrinks); the source is left empty and 8-bit.
    CStringBase& operator=(CStringBase&& other) noexcept;
    CStringBase& operator=(char const* text);
    // Empties the string and keeps its width.
    void clear();

    // --- appending ---
    void append(CStringBase const& other);
    void append(char const* text);
    CStringBase& operator+=(CStringBase const& other)
    {
        append(other);
        return *this;
    }
    CStringBase& operator+=(char const* text)
    {
        append(text);
        return *this;
    }
    CStringBase& operator+=(char c);
    CStringBase& operator+=(int code);
    Derived operator+(CStringBase const& other) const;
    Derived operator+(char const* text) const;

    // The character code at i (8-bit units zero-extended); no bounds test.
    WideUnit operator[](int i) const { return wide ? getData32()[i] : data[i]; }

    // --- comparison (unsigned codes up to the first 0 unit) ---
    int compare(CStringBase const& other) const;
    int compare(char const* text) const;
    bool operator==(CStringBase const& other) const { return compare(other) == 0; }
    bool operator!=(CStringBase const& other) const { return compare(other) != 0; }
    bool operator<(CStringBase const& other) const { return compare(other) < 0; }
    bool operator==(char const* text) const { return compare(text) == 0; }
    bool operator!=(char const* text) const { return compare(text) != 0; }
    // Wide text against 8-bit text: -1, 0 or 1 as the wide text orders
    // before, with or after the 8-bit one. Case-sensitive.
    static int istrcmp(WideUnit const* w, unsigned char const* a);

    // --- search (-1 when nothing is found) ---
    int findChar(char c, int from = 0) const;
    int rfindChar(char c, int from = -1) const;
    int find(char const* text, int from = 0) const;
    int find(CStringBase const& text, int from = 0) const;
    int rfind(CStringBase const& text, int from = -1) const;

    // --- substrings, trimming, case ---
    Derived substr(int start, int count = -1) const;
    Derived trim() const;
    // Maps only 'A'..'Z'; every other code, 128..255 included, is kept, so
    // the result does not depend on the process locale.
    Derived tolower() const;

    // --- number parsing: the whole text must spell the number ---
    // Optional '-', then "0x"/"0X", '#' or '$' for hexadecimal, else decimal;
    // the value wraps in 32 bits.
    int getInt(int defaultValue = 0, bool* ok = nullptr) const;
    static int stoiInner(char const* text, bool* ok);
    // Optional sign, digits with '.' or ',' as the decimal separator, an
    // optional exponent; the last part read must end with a digit.
    double getDouble(double defaultValue = 0.0, bool* ok = nullptr) const;
    // The value read so far, also when the text is not a complete number.
    static double stofInner(char const* text, bool* ok);
    static double stofInner(WideUnit const* text, bool* ok);
    // "1"/"true" and "0"/"false", case-sensitive.
    bool getBool(bool defaultValue = false, bool* ok = nullptr) const;

    // --- number formatting (8-bit results) ---
    // 10^0 .. 10^20, indexed by a count of decimals.
    static constexpr double powtable[21] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9, 1e10,
                                            1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};
    // Digits of value in radix 2..36 ('0'-'9', then 'A'-'Z'), zero-padded on
    // the left to minDigits characters (at most 64), a '-' counted among them.
    template <class T>
    static Derived itos(T value, int minDigits = 0, int radix = 10)
    {
        static_assert(std::is_integral_v<T>, "itos takes integers");
        bool const negative = value < 0;
        uint64_t const magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
        return itosInner(magnitude, negative, minDigits, radix);
    }
    static Derived itosInner(uint64_t magnitude, bool negative, int minDigits, int radix);
    // Fixed-point text with `decimals` digits after '.', rounded half away
    // from zero; 0 decimals gives a whole number without '.'.
    static Derived ftos(double value, int decimals);
    // Sets this string to value / 10^decimals with exactly `decimals` digits
    // after '.' (no '.' for 0 decimals).
    void convertIntToStringDec(long long value, int decimals);

    // --- encodings ---
    using UTF8Buffer = CBuffer<unsigned char, 48, Alloc>;
    // Decodes the first n bytes of UTF-8; stops at a code 0 or at a sequence
    // cut by the end of the n bytes. Stays 8-bit unless a code above 255 occurs.
    void assignUTF8(unsigned char const* text, int n);
    // The same up to the terminating 0 byte, which is never read past: a
    // sequence cut by it ends the text and is dropped.
    void assignUTF8(unsigned char const* text);
    // A string from UTF-8 bytes up to their 0 byte: a command-line argument,
    // a name the system gives. A null pointer gives the empty string.
    static Derived fromUTF8(char const* text)
    {
        Derived s;
        if (text)
            s.assignUTF8(reinterpret_cast<unsigned char const*>(text));
        return s;
    }
    // UTF-8 bytes and one 0 byte; the buffer's size counts that 0 byte.
    // Surrogates and codes above 0x10FFFF are left out.
    UTF8Buffer convertToUTF8() const;
    // As convertToUTF8, with every backslash turned into '/'.
    UTF8Buffer convertToUTF8Path() const;
    // 8-bit copy; wide units keep their low 8 bits.
    Derived convertToASCII() const;

    // --- replacing and matching ---
    // Replaces every occurrence of `from`, left to right; inserted text is
    // not searched again.
    void replace(CStringBase const& from, CStringBase const& to);
    void replace(char const* from, char const* to);
    // Replaces `count` characters at `pos` (-1: up to the end) by text.
    void replace(int pos, int count, CStringBase const& text);
    void replace(int pos, int count, char const* text);
    // Wildcard match from the given positions: '?' is any one character,
    // '*' any run, none included. Case-sensitive.
    bool doPatternMatch(CStringBase const& pattern, int textPos = 0, int patternPos = 0) const;

protected:
    static constexpr int Reserve8 = 8;
    static constexpr int Reserve32 = 32;

    static int bytesFor(int n, bool w);
    // The wide area for the class's own writes, which keep mayHoldZero right.
    WideUnit* units32() { return reinterpret_cast<WideUnit*>(data); }
    int reserve() const { return wide ? Reserve32 : Reserve8; }
    int grownCapacity(int bytesNeeded) const;
    void putTerminator(int n)
    {
        if (wide)
            units32()[n] = 0;
        else
            data[n] = 0;
    }
    bool pointsInto(void const* p) const;

    // Room for n characters of the current width, content kept.
    void growKeep(int n);
    // Room for n characters of the current width, content dropped.
    void growDiscard(int n);
    // Sets length 0 and the given width, in place.
    void makeEmpty(bool toWide);
    // Copies the units of s to position pos of this (this is at least as wide).
    void putSpan(int pos, Span const& s);
    bool matchesAt(int pos, Span const& text) const;
    int findSpan(Span const& text, int from) const;
    // First occurrence of t starting in [from, end - t.count]; t is not empty
    // and end is at most the text end.
    int findSpanIn(Span const& t, int from, int end) const;
    Span span() const { return Span{data, length, wide != 0, mayHoldZero != 0}; }
    // Searches see the text up to its first 0 unit, whatever the length says.
    int textEnd() const;
    // The same without a scan when no 0 unit can stand before the length.
    int searchEnd() const { return mayHoldZero ? textEnd() : length; }
    Span textSpan() const { return Span{data, searchEnd(), wide != 0, false}; }
    Span slice(int start, int count) const
    {
        return Span{wide ? static_cast<void const*>(getData32() + start) : data + start, count, wide != 0,
                    mayHoldZero != 0};
    }
    // Whether a unit of s is 0 (false without a look when s says so).
    static bool holdsZero(Span const& s);
    // First `code` in [from, end); end is at most the length.
    int findCode(WideUnit code, int from, int end) const;
    void appendSpan(Span const& s);
    void appendCode(WideUnit code);
    void replaceAll(Span const& from, Span const& to);
    void replaceRange(int pos, int count, Span const& text);
    void assignUTF8Inner(unsigned char const* text, int n, bool terminated);
    UTF8Buffer encodeUTF8(bool path) const;

    unsigned char inlineStore[InlineSize];
    unsigned char* data;
    int32_t capacity;
    int32_t length;
    uint8_t wide;
    // 1 when a 0 unit may stand before the length (the caller wrote the
    // units, or 0 was stored); 0 when none does, so that a search takes the
    // length as the text end instead of scanning the whole text for it.
    uint8_t mayHoldZero;
};

class CString : public CStringBase<CZiqMemAllocator, 30, CString> {
    using Base = CStringBase<CZiqMemAllocator, 30, CString>;

public:
    CString() noexcept = default;
    constexpr explicit CString(StaticInit tag) noexcept : Base(tag) {}
    CString(char const* text) : Base(text) {}
    CString(CString const&) = default;
    CString(CString&&) noexcept = default;
    CString(Base const& other) : Base(other) {}
    CString& operator=(CString const&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(char const* text)
    {
        Base::operator=(text);
        return *this;
    }
    ~CString() = default;

    // Clears `out`, then adds the pieces between separator codes; without
    // dropEmpty, empty pieces (also after a final separator) are kept.
    void split(CStructArray<CString, 32>& out, int separator, bool dropEmpty) const;
    // Sets this string (keeping its width) to the items with one separator
    // code between neighbours.
    void join(CStructArray<CString, 32> const& items, int separator);
    // This string as a template: "%1".."%9" become the arguments (nothing
    // when there are fewer), "%%" a '%', '%' with anything else nothing.
    CString substArgs(CArray<CString const*, 32> const& args) const;
};

template <>
CString const CStringBase<CZiqMemAllocator, 30, CString>::EmptyString;

inline CString operator+(char const* text, CString const& s)
{
    return CString::concat(CString::Span::of(text), CString::Span::of(s));
}

extern template class CStringBase<CZiqMemAllocator, 30, CString>;

} // namespace ziq
