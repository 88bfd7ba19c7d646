#pragma once
// The framework's one text type: 8-bit characters (codes 0..255) that switch
// to 32-bit characters once a code above 255 enters. Short texts live in a
// store inside the object; longer ones in a pool block.
#include <cstdint>
#include <cstring>

#include "Core/CMemoryBlockPoolAllocator.h"

namespace ziq {

template <class T, int N> class CStructArray;
template <class T, int N> class CArray;
template <class T, int N, class A> class CBuffer;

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
        WideUnit at(int i) const
        {
            return wide ? static_cast<WideUnit const*>(units)[i] : static_cast<unsigned char const*>(units)[i];
        }
        static Span of(char const* text) { return Span{text ? text : "", text ? int(std::strlen(text)) : 0, false}; }
        static Span of(CStringBase const& s) { return s.span(); }
    };
    // A new string holding a then b; wide when either is.
    static Derived concat(Span const& a, Span const& b);

    CStringBase() noexcept : data(inlineStore), capacity(0), length(0), wide(0) { inlineStore[0] = 0; }
    constexpr explicit CStringBase(StaticInit) noexcept
        : inlineStore{}, data(inlineStore), capacity(0), length(0), wide(0) {}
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
    unsigned char* getData8() { return data; }
    unsigned char const* getData8() const { return data; }
    WideUnit* getData32() { return reinterpret_cast<WideUnit*>(data); }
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

protected:
    static constexpr int Reserve8 = 8;
    static constexpr int Reserve32 = 32;

    static int bytesFor(int n, bool w);
    int reserve() const { return wide ? Reserve32 : Reserve8; }
    void putTerminator(int n)
    {
        if (wide)
            getData32()[n] = 0;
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
    Span span() const { return Span{data, length, wide != 0}; }

    unsigned char inlineStore[InlineSize];
    unsigned char* data;
    int32_t capacity;
    int32_t length;
    uint8_t wide;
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
};

template <>
CString const CStringBase<CZiqMemAllocator, 30, CString>::EmptyString;

inline CString operator+(char const* text, CString const& s)
{
    return CString::concat(CString::Span::of(text), CString::Span::of(s));
}

extern template class CStringBase<CZiqMemAllocator, 30, CString>;

} // namespace ziq
