/*
 * Implements the string type that holds 8-bit units and widens in place to 32-bit units once a
 * code above 255 arrives. Texts that fit InlineSize bytes stay in the object's own store, and
 * larger ones move to an allocator block. The growKeep and growDiscard helpers size storage in
 * bytes for the current width, putSpan copies units in, and putTerminator writes the closing 0
 * unit. The mayHoldZero flag is kept up to date by every write, so that searches and comparisons
 * can take the length as the text end without scanning for a 0 unit.
 */
#include "Core/Text/CString.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Core/App/CStaticInit.h"

namespace ziq {

namespace {

// Prints a message and ends the process. bytesFor, appendSpan and concat call it when a size would
// leave the 32-bit range, so a caller never sees a wrapped length.
[[noreturn]] void stringTooLong()
{
    std::fputs("ziq::CString: length beyond the 32-bit size range\n", stderr);
    std::abort();
}

// Only space, tab, newline and carriage return count as space for trim; other control codes and
// codes above 127 are kept.
inline bool isTrimSpace(uint32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

// Shorthands for the template header and the class name, so that each out-of-class definition
// below stays short. They are undefined before the explicit instantiation.
#define ZIQ_STRING_TEMPLATE template <class Alloc, int InlineSize, class Derived>
#define ZIQ_STRING CStringBase<Alloc, InlineSize, Derived>

// ---------------------------------------------------------------- storage

ZIQ_STRING_TEMPLATE
int ZIQ_STRING::bytesFor(int n, bool w)
{
    // Counts n units plus the terminator, worked out in 64 bits so a large n cannot overflow. For
    // example, n = 10 gives 44 bytes when wide and 11 bytes when narrow.
    long long b = w ? 4LL * (n + 1LL) : n + 1LL;
    // The reserve is added on top, so keep clear of the 32-bit limit.
    if (b > 0x7FFFFF00LL)
        stringTooLong();
    // The check above guarantees the value fits an int.
    return int(b);
}

// Tests whether p lies in [data, data + capacity). assign and append(char const*) use it to spot
// text borrowed from this string's own store, which growing could free or move.
ZIQ_STRING_TEMPLATE
bool ZIQ_STRING::pointsInto(void const* p) const
{
    auto const a = reinterpret_cast<uintptr_t>(p);
    auto const b = reinterpret_cast<uintptr_t>(data);
    return a >= b && a < b + uintptr_t(getCapacity());
}

// Grows storage while keeping the units. The only path that moves text from the inline store to
// the heap is inline to heap; after that, the block is resized with reallocmem.
ZIQ_STRING_TEMPLATE
void ZIQ_STRING::growKeep(int n)
{
    // This is in bytes at the current width, so widen before calling it when the result must hold
    // wide units.
    int const b = bytesFor(n, wide);
    if (isInline()) {
        if (b > InlineSize) {
            int const cap = b + reserve();
            auto* p = static_cast<unsigned char*>(Alloc::allocmem(cap));
            // Copies the current length plus its terminator, not the whole inline store.
            std::memcpy(p, data, bytesFor(length, wide));
            data = p;
            capacity = cap;
        }
    } else if (b > capacity) {
        // Example: a wide string needing b = 4000 bytes past the pooled sizes gets 4000 + max(32,
        // 2000) = 6000 bytes.
        int const cap = grownCapacity(b);
        data = static_cast<unsigned char*>(Alloc::reallocmem(data, cap));
        capacity = cap;
    }
}

// Picks a heap capacity of at least b bytes. Sizes within the pool limit get the fixed width
// reserve, and larger sizes get half again.
ZIQ_STRING_TEMPLATE
int ZIQ_STRING::grownCapacity(int b) const
{
    // Past the pooled sizes a fixed reserve would copy the whole text every
    // few appends; half again keeps long runs of appends linear.
    if (b <= int(CMemoryBlockPoolAllocator::MaxPooledSize))
        return b + reserve();
    long long const cap = b + std::max<long long>(reserve(), b / 2);
    // Clamped so the result stays a valid int32 capacity.
    return int(std::min<long long>(cap, 0x7FFFFFFFLL));
}

// Like growKeep, but the old units are not needed. A heap block that is too small is freed and
// replaced, not reallocated, which saves a copy.
ZIQ_STRING_TEMPLATE
void ZIQ_STRING::growDiscard(int n)
{
    int const b = bytesFor(n, wide);
    if (isInline()) {
        if (b > InlineSize) {
            capacity = b + reserve();
            data = static_cast<unsigned char*>(Alloc::allocmem(capacity));
        }
    } else if (b > capacity) {
        Alloc::freemem(data);
        capacity = b + reserve();
        data = static_cast<unsigned char*>(Alloc::allocmem(capacity));
    }
}

// Unlike clear, this can switch width. It keeps whatever storage the string already has.
ZIQ_STRING_TEMPLATE
void ZIQ_STRING::makeEmpty(bool toWide)
{
    // Every store has room for a 32-bit terminator: 30 inline, 39 or more on the heap.
    length = 0;
    wide = toWide ? 1 : 0;
    mayHoldZero = 0;
    putTerminator(0);
}

// Widens each 8-bit unit by zero extension when the target is wide. memmove allows a source that
// overlaps this store.
ZIQ_STRING_TEMPLATE
void ZIQ_STRING::putSpan(int pos, Span const& s)
{
    if (s.count <= 0)
        return;
    if (wide) {
        WideUnit* d = units32() + pos;
        if (s.wide) {
            std::memmove(d, s.units, size_t(s.count) * sizeof(WideUnit));
        } else {
            auto const* b = static_cast<unsigned char const*>(s.units);
            for (int i = 0; i < s.count; ++i)
                d[i] = b[i];
        }
    } else {
        // Narrow storage only ever receives 8-bit units.
        std::memmove(data + pos, s.units, size_t(s.count));
    }
}

// Starts inline and narrow from the default constructor. A null text is read as "", which leaves
// the string empty.
ZIQ_STRING_TEMPLATE
ZIQ_STRING::CStringBase(char const* text) : CStringBase()
{
    Span const s = Span::of(text);
    growDiscard(s.count);
    putSpan(0, s);
    length = s.count;
    putTerminator(length);
}

ZIQ_STRING_TEMPLATE
ZIQ_STRING::CStringBase(CStringBase const& other) : CStringBase()
{
    // The width is set before growDiscard so that the byte count matches the source's units.
    wide = other.wide;
    growDiscard(other.length);
    // The byte count includes the terminator, so no separate putTerminator is needed.
    std::memcpy(data, other.data, bytesFor(other.length, wide));
    length = other.length;
    mayHoldZero = other.mayHoldZero;
}

ZIQ_STRING_TEMPLATE
ZIQ_STRING::CStringBase(CStringBase&& other) noexcept : CStringBase()
{
    // The whole inline store is copied; this->data already points at this->inlineStore through the
    // delegated default constructor.
    if (other.isInline()) {
        std::memcpy(inlineStore, other.inlineStore, InlineSize);
    } else {
        data = other.data;
        capacity = other.capacity;
        // Pointing the source back at its inline store keeps its destructor from freeing the block
        // it no longer owns.
        other.data = other.inlineStore;
        other.capacity = 0;
    }
    length = other.length;
    wide = other.wide;
    mayHoldZero = other.mayHoldZero;
    other.makeEmpty(false);
}

// Gives the caller n writable bytes of 8-bit storage, resetting the width first. The flag is set
// because the caller's bytes may include 0.
ZIQ_STRING_TEMPLATE
char* ZIQ_STRING::setLengthInitASCII(int n)
{
    if (n < 0)
        n = 0;
    wide = 0;
    growDiscard(n);
    length = n;
    mayHoldZero = n > 0 ? 1 : 0;
    return reinterpret_cast<char*>(data);
}

// With keep, existing units survive and any new tail is uninitialised. Without keep, all units are
// undefined. Both ways a terminator goes at n.
ZIQ_STRING_TEMPLATE
void ZIQ_STRING::setLength(int n, bool keep)
{
    if (n < 0)
        n = 0;
    // New units are whatever the memory held; kept ones stay as they were.
    if (!keep || n > length)
        mayHoldZero = n > 0 ? 1 : 0;
    else if (n == 0)
        mayHoldZero = 0;
    if (keep)
        growKeep(n);
    else
        growDiscard(n);
    // The length is updated only after growing, so storage is sized before the terminator is
    // written at n.
    length = n;
    putTerminator(n);
}

// Cuts the length at the first 0 unit, for example after a caller has filled getData8. No 0 can
// then stand before the length, so the flag is cleared.
ZIQ_STRING_TEMPLATE
void ZIQ_STRING::findZeroAndShrink()
{
    length = textEnd();
    mayHoldZero = 0;
}

ZIQ_STRING_TEMPLATE
void ZIQ_STRING::forceWideCharNoCheck()
{
    // Needs 4 bytes per unit plus a 4-byte terminator, for example 48 bytes for 11 units.
    int const need = bytesFor(length, true);
    if (isInline()) {
        if (need > InlineSize) {
            // The size is exact with no reserve, so the next append will grow again.
            auto* p = static_cast<unsigned char*>(Alloc::allocmem(need));
            // Copies length + 1 bytes, which is the 8-bit text with its terminator.
            std::memcpy(p, data, size_t(length) + 1);
            data = p;
            capacity = need;
        }
    } else if (capacity < need) {
        data = static_cast<unsigned char*>(Alloc::reallocmem(data, need));
        capacity = need;
    }
    // Last unit first: unit i moves to 4i, which is never below an unread byte.
    WideUnit* w = units32();
    for (int i = length; i >= 0; --i)
        w[i] = data[i];
    wide = 1;
}

// ---------------------------------------------------------------- assignment

ZIQ_STRING_TEMPLATE
void ZIQ_STRING::assign(char const* text, int n)
{
    // A null or negative-length input becomes an empty assignment.
    if (n < 0 || !text)
        n = 0;
    // The source lies inside our own store, which growDiscard could free, so the text is built in
    // a fresh string and then moved in.
    if (n > 0 && pointsInto(text)) {
        Derived copy;
        copy.assign(text, n);
        *this = static_cast<CStringBase&&>(copy);
        return;
    }
    // The input is always 8-bit, so a wide string is switched to narrow before it is sized.
    if (wide)
        makeEmpty(false);
    growDiscard(n);
    std::memcpy(data, text ? text : "", size_t(n));
    length = n;
    data[n] = 0;
    // Scans the copied bytes so that the flag matches the new content exactly.
    mayHoldZero = n > 0 && std::memchr(data, 0, size_t(n)) ? 1 : 0;
}

ZIQ_STRING_TEMPLATE
ZIQ_STRING& ZIQ_STRING::operator=(CStringBase const& other)
{
    if (this == &other)
        return *this;
    // Changing width first makes growDiscard and bytesFor use the source's unit size.
    if (wide != other.wide)
        makeEmpty(other.wide != 0);
    growDiscard(other.length);
    // Includes the terminator, so the copy is a complete text.
    std::memcpy(data, other.data, bytesFor(other.length, wide));
    length = other.length;
    mayHoldZero = other.mayHoldZero;
    return *this;
}

ZIQ_STRING_TEMPLATE
ZIQ_STRING& ZIQ_STRING::operator=(CStringBase&& other) noexcept
{
    if (this == &other)
        return *this;
    int const need = bytesFor(other.length, other.wide);
    if (other.isInline() || (!isInline() && capacity >= need)) {
        // Our store holds it: inline data is at most InlineSize bytes, and
        // every heap block is larger than that.
        std::memcpy(data, other.data, size_t(need));
    } else {
        // A heap block that is too small is released before the source's block is adopted.
        if (!isInline())
            Alloc::freemem(data);
        data = other.data;
        capacity = other.capacity;
        other.data = other.inlineStore;
        other.capacity = 0;
    }
    length = other.length;
    wide = other.wide;
    mayHoldZero = other.mayHoldZero;
    other.makeEmpty(false);
    return *this;
}

ZIQ_STRING_TEMPLATE
ZIQ_STRING& ZIQ_STRING::operator=(char const* text)
{
    // A null text assigns the empty string.
    assign(text, text ? int(std::strlen(text)) : 0);
    return *this;
}

ZIQ_STRING_TEMPLATE
void ZIQ_STRING::clear()
{
    length = 0;
    mayHoldZero = 0;
    putTerminator(0);
}

// ---------------------------------------------------------------- appending

ZIQ_STRING_TEMPLATE
void ZIQ_STRING::appendSpan(Span const& s)
{
    // An empty span changes nothing; the width stays as it was.
    if (s.count <= 0)
        return;
    // Widens before growing so that growKeep sizes 4-byte units.
    if (s.wide && !wide)
        forceWideCharNoCheck();
    int const old = length;
    // The check is on units; bytesFor then checks the byte size.
    if ((long long)old + s.count > 0x7FFFFFFFLL)
        stringTooLong();
    growKeep(old + s.count);
    putSpan(old, s);
    length = old + s.count;
    putTerminator(length);
    // Keeps the flag sticky: it is set if the added units hold a 0 and never cleared here.
    if (!mayHoldZero && holdsZero(s))
        mayHoldZero = 1;
}

ZIQ_STRING_TEMPLATE
void ZIQ_STRING::appendCode(WideUnit code)
{
    // A code that cannot fit 8 bits widens the whole string first; a code from 0 to 255 leaves a
    // narrow string narrow.
    if (!wide && code > 255)
        forceWideCharNoCheck();
    growKeep(length + 1);
    if (wide)
        units32()[length] = code;
    else
        data[length] = static_cast<unsigned char>(code);
    ++length;
    // A stored 0 would end the text early for searches, so the flag must record it.
    if (code == 0)
        mayHoldZero = 1;
    putTerminator(length);
}

ZIQ_STRING_TEMPLATE
void ZIQ_STRING::append(CStringBase const& other)
{
    // Appending the string to itself goes through a copy, because growKeep may reallocate the very
    // units the span points at.
    if (this == &other) {
        Derived copy(other);
        appendSpan(copy.span());
        return;
    }
    appendSpan(other.span());
}

ZIQ_STRING_TEMPLATE
void ZIQ_STRING::append(char const* text)
{
    Span const s = Span::of(text);
    // Text inside our store could move while it grows, so it is copied out first.
    if (s.count > 0 && pointsInto(text)) {
        Derived copy(text);
        appendSpan(copy.span());
        return;
    }
    appendSpan(s);
}

ZIQ_STRING_TEMPLATE
ZIQ_STRING& ZIQ_STRING::operator+=(char c)
{
    // Goes through unsigned char so that a negative char becomes a code from 128 to 255, not a
    // huge wide code.
    appendCode(static_cast<unsigned char>(c));
    return *this;
}

ZIQ_STRING_TEMPLATE
ZIQ_STRING& ZIQ_STRING::operator+=(int code)
{
    // An 8-bit string keeps the low byte of a negative code.
    if (!wide && code < 256)
        appendCode(static_cast<unsigned char>(code));
    else
        appendCode(static_cast<WideUnit>(code));
    return *this;
}

// The result is wide when either span is. Example: 3 narrow units plus 2 wide ones give 5 wide
// units in 24 bytes plus the reserve.
ZIQ_STRING_TEMPLATE
Derived ZIQ_STRING::concat(Span const& a, Span const& b)
{
    Derived r;
    // The width is set before growDiscard so the bytes are counted per 4-byte unit.
    r.wide = (a.wide || b.wide) ? 1 : 0;
    long long const n = (long long)a.count + b.count;
    if (n > 0x7FFFFFFFLL)
        stringTooLong();
    r.growDiscard(int(n));
    r.putSpan(0, a);
    r.putSpan(a.count, b);
    r.length = int(n);
    r.putTerminator(r.length);
    r.mayHoldZero = holdsZero(a) || holdsZero(b) ? 1 : 0;
    return r;
}

ZIQ_STRING_TEMPLATE
Derived ZIQ_STRING::operator+(CStringBase const& other) const
{
    return concat(span(), other.span());
}

ZIQ_STRING_TEMPLATE
Derived ZIQ_STRING::operator+(char const* text) const
{
    return concat(span(), Span::of(text));
}

// ---------------------------------------------------------------- comparison

namespace {

// Compares unsigned codes up to the first 0. The shorter text sorts first because its 0 is below
// any code: "ab" against "abc" meets 0 against 'c' and gives -1.
template <class A, class B>
int compareUnits(A const* a, B const* b)
{
    for (;; ++a, ++b) {
        uint32_t const ca = *a;
        uint32_t const cb = *b;
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

} // namespace

ZIQ_STRING_TEMPLATE
int ZIQ_STRING::istrcmp(WideUnit const* w, unsigned char const* a)
{
    return compareUnits(w, a);
}

// Each width pairing gets its own typed loop, so narrow and wide texts with the same codes compare
// equal.
ZIQ_STRING_TEMPLATE
int ZIQ_STRING::compare(CStringBase const& other) const
{
    if (wide) {
        if (other.wide)
            return compareUnits(getData32(), other.getData32());
        return compareUnits(getData32(), other.data);
    }
    if (other.wide)
        return compareUnits(data, other.getData32());
    return compareUnits(data, other.data);
}

ZIQ_STRING_TEMPLATE
int ZIQ_STRING::compare(char const* text) const
{
    // A null text compares as "".
    auto const* t = reinterpret_cast<unsigned char const*>(text ? text : "");
    return wide ? compareUnits(getData32(), t) : compareUnits(data, t);
}

// ---------------------------------------------------------------- search

namespace {

// Whether the m units of n stand at h, the first one already compared.
template <class H, class N>
bool restMatches(H const* h, N const* n, int m)
{
    // Starts at 1 because the caller already matched unit 0.
    for (int k = 1; k < m; ++k)
        if (uint32_t(h[k]) != uint32_t(n[k]))
            return false;
    return true;
}

// First i in [from, last] where the m units of n stand at h + i.
template <class H, class N>
int searchForward(H const* h, int from, int last, N const* n, int m)
{
    for (int i = from; i <= last; ++i)
        if (uint32_t(h[i]) == uint32_t(n[0]) && restMatches(h + i, n, m))
            return i;
    return -1;
}

// The byte-only overload. Overload resolution prefers it over the template when both sides are
// narrow.
int searchForward(unsigned char const* h, int from, int last, unsigned char const* n, int m)
{
    // The first unit by memchr, the rest by memcmp.
    int i = from;
    while (i <= last) {
        // Only start positions up to last are scanned, so the memcmp of the next m - 1 bytes stays
        // within the text.
        void const* p = std::memchr(h + i, n[0], size_t(last - i + 1));
        if (!p)
            return -1;
        i = int(static_cast<unsigned char const*>(p) - h);
        if (std::memcmp(h + i + 1, n + 1, size_t(m - 1)) == 0)
            return i;
        ++i;
    }
    return -1;
}

// Last i in [0, start] where the m units of n stand at h + i.
template <class H, class N>
int searchBackward(H const* h, int start, N const* n, int m)
{
    for (int i = start; i >= 0; --i)
        if (uint32_t(h[i]) == uint32_t(n[0]) && restMatches(h + i, n, m))
            return i;
    return -1;
}

// Uses memrchr on [0, i] to find the rightmost candidate for the first unit, then steps below it
// on a mismatch.
int searchBackward(unsigned char const* h, int start, unsigned char const* n, int m)
{
    int i = start;
    while (i >= 0) {
        void const* p = memrchr(h, n[0], size_t(i) + 1);
        if (!p)
            return -1;
        i = int(static_cast<unsigned char const*>(p) - h);
        if (std::memcmp(h + i + 1, n + 1, size_t(m - 1)) == 0)
            return i;
        --i;
    }
    return -1;
}

// Runs f with the typed units of both spans.
template <class F>
int withUnits(void const* a, bool aWide, void const* b, bool bWide, F f)
{
    auto const* a8 = static_cast<unsigned char const*>(a);
    auto const* a32 = static_cast<uint32_t const*>(a);
    auto const* b8 = static_cast<unsigned char const*>(b);
    auto const* b32 = static_cast<uint32_t const*>(b);
    if (aWide)
        return bWide ? f(a32, b32) : f(a32, b8);
    return bWide ? f(a8, b32) : f(a8, b8);
}

} // namespace

// Returns false at once when the span's flag says it holds no 0, which skips the scan.
ZIQ_STRING_TEMPLATE
bool ZIQ_STRING::holdsZero(Span const& s)
{
    if (!s.mayHoldZero || s.count <= 0)
        return false;
    if (!s.wide)
        return std::memchr(s.units, 0, size_t(s.count)) != nullptr;
    auto const* w = static_cast<WideUnit const*>(s.units);
    for (int i = 0; i < s.count; ++i)
        if (w[i] == 0)
            return true;
    return false;
}

// Returns the index of the first 0 unit before the length, or the length when there is none.
ZIQ_STRING_TEMPLATE
int ZIQ_STRING::textEnd() const
{
    if (!wide) {
        void const* z = std::memchr(data, 0, size_t(length));
        return z ? int(static_cast<unsigned char const*>(z) - data) : length;
    }
    WideUnit const* w = getData32();
    for (int i = 0; i < length; ++i)
        if (w[i] == 0)
            return i;
    return length;
}

ZIQ_STRING_TEMPLATE
int ZIQ_STRING::findChar(char c, int from) const
{
    // The text ends at its first 0 unit, so 0 itself is never found.
    if (c == 0)
        return -1;
    // Uses the length directly when the flag promises no 0 inside the text.
    int const end = searchEnd();
    if (!wide) {
        // The common case without the detour through findCode.
        if (from < 0)
            from = 0;
        if (from >= end)
            return -1;
        void const* p = std::memchr(data + from, static_cast<unsigned char>(c), size_t(end - from));
        return p ? int(static_cast<unsigned char const*>(p) - data) : -1;
    }
    // Zero extends through unsigned char, so a negative char searches for a code from 128 to 255.
    return findCode(static_cast<unsigned char>(c), from, end);
}

ZIQ_STRING_TEMPLATE
int ZIQ_STRING::findCode(WideUnit code, int from, int end) const
{
    if (from < 0)
        from = 0;
    if (from >= end)
        return -1;
    if (!wide) {
        // A narrow string holds no code above 255, so such a code cannot be found.
        if (code > 255)
            return -1;
        void const* p = std::memchr(data + from, int(code), size_t(end - from));
        return p ? int(static_cast<unsigned char const*>(p) - data) : -1;
    }
    WideUnit const* w = getData32();
    for (int i = from; i < end; ++i)
        if (w[i] == code)
            return i;
    return -1;
}

ZIQ_STRING_TEMPLATE
int ZIQ_STRING::rfindChar(char c, int from) const
{
    // Only a from of -1 or one past the text end means the last unit; any other negative value
    // finds nothing.
    if (c == 0)
        return -1;
    int const end = searchEnd();
    if (end == 0)
        return -1;
    // Example: with end 5 and from -1, the search covers units 4 down to 0.
    if (from == -1 || from >= end)
        from = end - 1;
    else if (from < 0)
        return -1;
    unsigned char const code = static_cast<unsigned char>(c);
    if (!wide) {
        void const* p = memrchr(data, code, size_t(from) + 1);
        return p ? int(static_cast<unsigned char const*>(p) - data) : -1;
    }
    WideUnit const* w = getData32();
    for (int i = from; i >= 0; --i)
        if (w[i] == code)
            return i;
    return -1;
}

// Compares code by code through operator[] and Span::at, so the widths may differ; pos +
// text.count must not pass the length.
ZIQ_STRING_TEMPLATE
bool ZIQ_STRING::matchesAt(int pos, Span const& text) const
{
    for (int k = 0; k < text.count; ++k)
        if ((*this)[pos + k] != text.at(k))
            return false;
    return true;
}

ZIQ_STRING_TEMPLATE
int ZIQ_STRING::findSpanIn(Span const& t, int from, int end) const
{
    // This is the last start where the needle still fits. Example: end 10 and 3 units give 7.
    int const last = end - t.count;
    if (from > last)
        return -1;
    return withUnits(data, wide != 0, t.units, t.wide,
                     [&](auto const* h, auto const* n) { return searchForward(h, from, last, n, t.count); });
}

ZIQ_STRING_TEMPLATE
int ZIQ_STRING::findSpan(Span const& t, int from) const
{
    // An empty needle is never found.
    if (t.count == 0)
        return -1;
    if (from < 0)
        from = 0;
    int const end = searchEnd();
    if (from >= end)
        return -1;
    return findSpanIn(t, from, end);
}

ZIQ_STRING_TEMPLATE
int ZIQ_STRING::find(char const* text, int from) const
{
    return findSpan(Span::of(text), from);
}

ZIQ_STRING_TEMPLATE
int ZIQ_STRING::find(CStringBase const& text, int from) const
{
    // textSpan stops the needle at its own first 0 unit.
    return findSpan(text.textSpan(), from);
}

ZIQ_STRING_TEMPLATE
int ZIQ_STRING::rfind(CStringBase const& text, int from) const
{
    Span const t = text.textSpan();
    int const n = t.count;
    if (n == 0)
        return -1;
    int const end = searchEnd();
    int start = from;
    // A start that would let the needle run past the text end is pulled back. Example: end 10,
    // needle 3 and from 9 give start 7.
    if (from == -1 || (long long)from + n > end)
        start = end - n;
    if (start < 0)
        return -1;
    return withUnits(data, wide != 0, t.units, t.wide,
                     [&](auto const* h, auto const* u) { return searchBackward(h, start, u, n); });
}

// ---------------------------------------------------------------- substrings

ZIQ_STRING_TEMPLATE
Derived ZIQ_STRING::substr(int start, int count) const
{
    if (start < 0)
        start = 0;
    // A count of -1, or a count running past the length, takes the rest. Example: length 5 and
    // substr(3, 10) give 2 units.
    if (count == -1 || (long long)start + count > length)
        count = length - start;
    // A start at or past the length gives a count below 1 and returns the shared empty string.
    if (count < 1)
        return EmptyString;
    Derived r;
    r.wide = wide;
    r.growDiscard(count);
    Span const part = slice(start, count);
    r.putSpan(0, part);
    r.length = count;
    r.putTerminator(count);
    // Checks only the copied part, so a 0 elsewhere in the source does not mark the result.
    r.mayHoldZero = holdsZero(part) ? 1 : 0;
    return r;
}

ZIQ_STRING_TEMPLATE
Derived ZIQ_STRING::trim() const
{
    int first = 0;
    while (first < length && isTrimSpace((*this)[first]))
        ++first;
    if (first == length)
        return EmptyString;
    int last = length - 1;
    // No bound is needed because a non-space unit exists at first, which stops this loop.
    while (isTrimSpace((*this)[last]))
        --last;
    return substr(first, last - first + 1);
}

ZIQ_STRING_TEMPLATE
Derived ZIQ_STRING::tolower() const
{
    // Copies first, and then lowers the copy in place, keeping its width.
    Derived r(static_cast<Derived const&>(*this));
    if (r.wide) {
        WideUnit* w = r.units32();
        for (int i = 0; i < r.length; ++i)
            if (w[i] >= 'A' && w[i] <= 'Z')
                w[i] += 'a' - 'A';
    } else {
        for (int i = 0; i < r.length; ++i)
            if (r.data[i] >= 'A' && r.data[i] <= 'Z')
                r.data[i] += 'a' - 'A';
    }
    return r;
}

#undef ZIQ_STRING_TEMPLATE
#undef ZIQ_STRING

// Defines the shared empty string through the constexpr StaticInit constructor, so it is
// constant-initialised before any dynamic initialiser can use it.
template <>
ZIQ_STATIC_ROW(6)
constinit CString const CStringBase<CZiqMemAllocator, 30, CString>::EmptyString{CString::StaticInit{}};

// Explicit instantiation for CString, matching the extern template declaration that lets other
// files use these members without compiling them again.
template class CStringBase<CZiqMemAllocator, 30, CString>;

} // namespace ziq
