/*
 * Holds a bitmap of 4 bytes per pixel in a pool block and offers fills, XOR inversion, brush
 * strokes, copies, opacity merges and a stepwise fade. The fill, inversion and stroke routines
 * first cut their rectangle with cutToBitmap, which also refuses a bitmap with no pixels, then
 * work row by row through getPixel. Rows whose stride is four times the width are handled as one
 * run where the code allows. Strokes go through a CLineDrawer the bitmap creates on first use and
 * owns. Copies resize the destination to the source, while merges need both to be the same size
 * already.
 */
#include "UI/Graphics/CLinearBitmap.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Other/Graphics/CColor.h"
#include "UI/Graphics/CLineDrawer.h"

namespace ziq {

namespace {

// Half away from zero.
long long roundAway(double v)
{
    // llround takes halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    return std::llround(v);
}

// A weight from an opacity product, within 0..limit (NaN gives 0).
uint32_t weightOf(double product, double scale, uint32_t limit)
{
    // With scale 255, a product of 0.5 gives 127.5, which rounds to 128; a product of 1 or more
    // gives the limit.
    double const v = product * scale;
    if (!(v > 0.0))
        return 0;
    if (v >= limit)
        return limit;
    return static_cast<uint32_t>(roundAway(v));
}

// A byte above 150 loses 4, a byte from 81 to 150 loses 70, and 80 or less stays: 200 becomes 196,
// 151 becomes 147 and 100 becomes 30. All four bytes of a pixel are treated alike.
void fadeBytes(uint8_t* p, uint8_t* end)
{
    for (; p < end; ++p) {
        uint8_t const v = *p;
        *p = v > 150 ? uint8_t(v - 4) : v > 80 ? uint8_t(v - 70) : v;
    }
}

// Sixteen bytes per step from the first aligned byte on; the same rule.
void fadeSpan(uint8_t* p, size_t count)
{
    uint8_t* const end = p + count;
    // Rounds p up to the next 16-byte boundary for the aligned loads and stores; a span shorter
    // than that distance is done wholly byte by byte.
    uint8_t* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t(15));
    if (aligned > end)
        aligned = end;
    fadeBytes(p, aligned);
    __m128i const zero = _mm_setzero_si128();
    __m128i const at150 = _mm_set1_epi8(static_cast<char>(150));
    __m128i const at80 = _mm_set1_epi8(80);
    __m128i const four = _mm_set1_epi8(4);
    __m128i const seventy = _mm_set1_epi8(70);
    for (; end - aligned >= 16; aligned += 16) {
        __m128i const v = _mm_load_si128(reinterpret_cast<__m128i*>(aligned));
        // subs_epu8 saturates at 0, so a lane is all ones exactly when its byte is at most 150,
        // and likewise for 80. step is then 4 above 150, 70 from 81 to 150, and 0 otherwise.
        __m128i const upTo150 = _mm_cmpeq_epi8(_mm_subs_epu8(v, at150), zero);
        __m128i const upTo80 = _mm_cmpeq_epi8(_mm_subs_epu8(v, at80), zero);
        __m128i const step =
            _mm_or_si128(_mm_andnot_si128(upTo150, four), _mm_and_si128(upTo150, _mm_andnot_si128(upTo80, seventy)));
        _mm_store_si128(reinterpret_cast<__m128i*>(aligned), _mm_sub_epi8(v, step));
    }
    fadeBytes(aligned, end);
}

// Distinct bitmaps never overlap; saying so lets the loop run in vectors.
void mergeBytes(uint8_t* __restrict d, uint8_t const* __restrict s, size_t count, uint32_t w)
{
    for (size_t i = 0; i < count; ++i)
        d[i] = CLinearBitmap::blend16(d[i], s[i], w);
}

} // namespace

CLinearBitmap::~CLinearBitmap()
{
    // The line drawer and the pixel block both belong to the bitmap.
    delete lineDrawer;
    if (pixels)
        CZiqMemAllocator::freemem(pixels);
}

// Negative extents count as 0, and an unchanged size keeps the pixels as they are. An extent above
// MaxExtent is refused before anything is freed, so the old bitmap stays. Otherwise the old pixels
// are dropped. A zero extent leaves no pixels, and a failed allocation leaves width and height set
// with null pixels, which cutToBitmap, copyFrom and fadeOut refuse.
long CLinearBitmap::resize(int newWidth, int newHeight)
{
    if (newWidth < 0)
        newWidth = 0;
    if (newHeight < 0)
        newHeight = 0;
    if (newWidth == width && newHeight == height)
        return 0;
    if (long code = checkExtent(newWidth, newHeight))
        return code;
    if (pixels)
        CZiqMemAllocator::freemem(pixels);
    pixels = nullptr;
    width = height = bytesPerRow = 0;
    if (newWidth > 0 && newHeight > 0) {
        width = newWidth;
        height = newHeight;
        bytesPerRow = newWidth * 4;
        size_t const bytes = static_cast<size_t>(bytesPerRow) * static_cast<size_t>(height);
        pixels = static_cast<uint8_t*>(CZiqMemAllocator::allocmem(bytes));
        // Transparent black: a window's border drawn with part-transparent
        // images blends onto these pixels, which were whatever the heap held.
        if (pixels)
            std::memset(pixels, 0, bytes);
    }
    return 0;
}

long CLinearBitmap::checkExtent(int newWidth, int newHeight)
{
    if (newWidth <= MaxExtent && newHeight <= MaxExtent)
        return 0;
    return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                           "@ziqstr_CLinearBitmap_resize_TooLarge A bitmap of %1 x %2 pixels is larger than %3 "
                           "pixels a side.",
                           CString::itos(newWidth), CString::itos(newHeight), CString::itos(MaxExtent));
}

bool CLinearBitmap::cutToBitmap(CRectangleInt& rect) const
{
    // Edges are summed in long long so x + width cannot overflow int; {-5, 2, 10, 3} on an 8 × 8
    // bitmap becomes {0, 2, 5, 3}.
    long long x0 = rect.x, y0 = rect.y;
    long long x1 = x0 + rect.width, y1 = y0 + rect.height;
    if (x0 < 0)
        x0 = 0;
    if (y0 < 0)
        y0 = 0;
    if (x1 > width)
        x1 = width;
    if (y1 > height)
        y1 = height;
    if (x1 <= x0 || y1 <= y0 || !pixels)
        return false;
    rect = {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
            static_cast<int32_t>(y1 - y0)};
    return true;
}

void CLinearBitmap::drawFilledRect(CRectangleInt const& rect, CColor const* colour, int shade, double opacity) const
{
    if (!colour)
        return;
    // The weight runs from 0 to 255; at 0 nothing is drawn.
    uint32_t const a = weightOf(colour->getOpacity() * opacity, 255.0, 255);
    CRectangleInt r = rect;
    if (a == 0 || !cutToBitmap(r))
        return;
    uint8_t cr, cg, cb;
    colour->getRGB(cr, cg, cb, shade);

    // An opaque fill overwrites bytes 0 to 2 and keeps byte 3 through the mask. It writes four
    // pixels per 16-byte step, then the rest one by one.
    if (a == 255) {
        uint32_t const word = uint32_t(cr) | uint32_t(cg) << 8 | uint32_t(cb) << 16;
        __m128i const keep = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        __m128i const fill = _mm_set1_epi32(static_cast<int>(word));
        for (int y = r.y; y < r.y + r.height; ++y) {
            uint8_t* p = getPixel(r.x, y);
            int n = r.width;
            for (; n >= 4; n -= 4, p += 16) {
                __m128i const d = _mm_loadu_si128(reinterpret_cast<__m128i*>(p));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(_mm_and_si128(d, keep), fill));
            }
            for (; n > 0; --n, p += 4) {
                p[0] = cr;
                p[1] = cg;
                p[2] = cb;
            }
        }
        return;
    }

    // Per 16-bit lane d * (256 - a) + c * a stays below 65536; byte 3 gets
    // the weights 256 and 0, which keep it.
    short const keepW = static_cast<short>(256 - a);
    // _mm_set_epi16 lists lanes from the highest first, so lanes 3 and 7 are byte 3 of each pixel.
    __m128i const destWeight = _mm_set_epi16(256, keepW, keepW, keepW, 256, keepW, keepW, keepW);
    // The casts to short keep the bit pattern, and lanes are added and shifted as unsigned 16-bit
    // values, so products above 32767 still give the right sums.
    __m128i const colourTerm =
        _mm_set_epi16(0, short(cb * a), short(cg * a), short(cr * a), 0, short(cb * a), short(cg * a), short(cr * a));
    __m128i const zero = _mm_setzero_si128();
    for (int y = r.y; y < r.y + r.height; ++y) {
        uint8_t* p = getPixel(r.x, y);
        int n = r.width;
        for (; n >= 4; n -= 4, p += 16) {
            __m128i const d = _mm_loadu_si128(reinterpret_cast<__m128i*>(p));
            // Widens the bytes of four pixels to 16-bit lanes; after the shift each lane is at
            // most 65280 >> 8 = 255, so packus narrows them back unchanged.
            __m128i lo = _mm_unpacklo_epi8(d, zero);
            __m128i hi = _mm_unpackhi_epi8(d, zero);
            lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(lo, destWeight), colourTerm), 8);
            hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(hi, destWeight), colourTerm), 8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lo, hi));
        }
        for (; n > 0; --n, p += 4) {
            p[0] = blend8(p[0], cr, a);
            p[1] = blend8(p[1], cg, a);
            p[2] = blend8(p[2], cb, a);
        }
    }
}

// XORs each pixel with the mask, m0 into byte 0 through m3 into byte 3; inverting the same
// rectangle twice restores it.
void CLinearBitmap::drawInvertedRect(CRectangleInt const& rect, uint8_t m3, uint8_t m0, uint8_t m1, uint8_t m2,
                                     double) const
{
    CRectangleInt r = rect;
    if (!cutToBitmap(r))
        return;
    uint32_t const mask = uint32_t(m0) | uint32_t(m1) << 8 | uint32_t(m2) << 16 | uint32_t(m3) << 24;
    for (int y = r.y; y < r.y + r.height; ++y) {
        uint8_t* p = getPixel(r.x, y);
        for (int n = 0; n < r.width; ++n, p += 4) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            v ^= mask;
            std::memcpy(p, &v, 4);
        }
    }
}

void CLinearBitmap::drawPolyLine(CPoint const* points, int count, int dx, int dy, CBrush const* brush,
                                 CRectangleInt const& clip, CColor const* colour, int shade, double opacity)
{
    // Too large a bitmap is not stroked at all, because the line drawer sizes its buffer to the
    // next power of two above it.
    if (width > MaxStrokeSize || height > MaxStrokeSize) {
        CConsole::logLine(CString::EmptyString, "Bitmap too large for brush strokes: %d x %d", width, height);
        return;
    }
    CRectangleInt r = clip;
    if (!brush || !colour || !cutToBitmap(r))
        return;
    // Made on the first stroke and deleted with the bitmap; fitTo keeps its buffer while the bit
    // lengths of the size stay the same.
    if (!lineDrawer)
        lineDrawer = new CLineDrawer;
    lineDrawer->fitTo(width, height);
    // Passes the cut clip, so the clip lies inside the fitted bitmap, as the line drawer requires.
    lineDrawer->drawPolyLine(points, count, dx, dy, brush, r);
    lineDrawer->putToLinearBitmap(*this, r, colour, shade, opacity);
}

void CLinearBitmap::copyFrom(CLinearBitmap const& source)
{
    if (&source == this)
        return;
    // A resize error copies nothing, and a successful resize clears the destination before the
    // copy.
    if ((source.width != width || source.height != height) && resize(source.width, source.height))
        return;
    // Also stops at a zero size or a failed allocation, where no pixels exist.
    if (source.width != width || source.height != height || !pixels)
        return;
    size_t const rowBytes = static_cast<size_t>(width) * 4;
    if (source.bytesPerRow == bytesPerRow) {
        std::memcpy(pixels, source.pixels, rowBytes * height);
        return;
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(getPixel(0, y), source.getPixel(0, y), rowBytes);
}

void CLinearBitmap::copyFromArea(CLinearBitmap const& source, CRectangleInt const& area)
{
    if (&source == this)
        return;
    // The whole destination takes the source's size, not just the area. After a size change, the
    // resize leaves everything outside the area transparent black.
    if ((source.width != width || source.height != height) && resize(source.width, source.height))
        return;
    CRectangleInt r = area;
    if (source.width != width || source.height != height || !cutToBitmap(r))
        return;
    // An area covering the whole bitmap with equal strides is one memcpy.
    if (source.bytesPerRow == bytesPerRow && r.width == width && r.height == height) {
        std::memcpy(pixels, source.pixels, static_cast<size_t>(bytesPerRow) * height);
        return;
    }
    for (int y = r.y; y < r.y + r.height; ++y)
        std::memcpy(getPixel(r.x, y), source.getPixel(r.x, y), static_cast<size_t>(r.width) * 4);
}

void CLinearBitmap::mergeFrom(CLinearBitmap const& source, double opacity)
{
    mergeFromArea(source, opacity, {0, 0, width, height});
}

void CLinearBitmap::mergeFromArea(CLinearBitmap const& source, double opacity, CRectangleInt const& area)
{
    // Merging never resizes: a source of another size, or the bitmap itself, is ignored.
    if (source.width != width || source.height != height || &source == this)
        return;
    // Opacity scales from 0 to 65536, so 0.25 gives 16384. Full weight becomes a plain copy of the
    // whole bitmap or of the area.
    uint32_t const w = weightOf(opacity, 65536.0, 65536);
    CRectangleInt r = area;
    if (w >= 65536) {
        if (r.x == 0 && r.y == 0 && r.width == width && r.height == height)
            copyFrom(source);
        else
            copyFromArea(source, area);
        return;
    }
    if (!cutToBitmap(r))
        return;
    // When the area spans full rows and both strides are packed, its rows form one contiguous run,
    // merged in a single call.
    if (r.width == width && bytesPerRow == width * 4 && source.bytesPerRow == bytesPerRow) {
        mergeBytes(getPixel(0, r.y), source.getPixel(0, r.y), static_cast<size_t>(bytesPerRow) * r.height, w);
        return;
    }
    for (int y = r.y; y < r.y + r.height; ++y)
        mergeBytes(getPixel(r.x, y), source.getPixel(r.x, y), static_cast<size_t>(r.width) * 4, w);
}

// Every call lowers each byte by the fadeBytes rule, so repeated calls bring every byte to 80 or
// less: 151 becomes 147, then 77.
void CLinearBitmap::fadeOut()
{
    if (!pixels)
        return;
    size_t const rowBytes = static_cast<size_t>(width) * 4;
    if (bytesPerRow == width * 4) {
        fadeSpan(pixels, rowBytes * height);
        return;
    }
    for (int y = 0; y < height; ++y)
        fadeSpan(getPixel(0, y), rowBytes);
}

// Applies the same fade rule to any run of bytes, aligned or not.
void CLinearBitmap::fadeOutBytes(uint8_t* bytes, size_t count)
{
    fadeSpan(bytes, count);
}

} // namespace ziq
