// Drawing run-length encoded image layers into the software bitmap.
#include <emmintrin.h>

#include <cstring>

#include "Other/Graphics/CColor.h"
#include "Other/Graphics/CImageLayer.h"
#include "UI/Graphics/CLinearBitmap.h"

namespace ziq {

namespace {

// Where a colour without a ramp draws: white, as its shades read.
struct CWhiteRamp {
    uint8_t bytes[CColor::RampBytes];
    CWhiteRamp() { std::memset(bytes, 255, sizeof bytes); }
};

// The drawn area (rows times visible columns) from which a two-channel
// layer makes its ramp's words: about 250 instructions, against about five
// a pixel saved.
constexpr int WordsArea = 96;

uint32_t readU32(uint8_t const* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Four destination pixels at a time in SSE2, each channel's integer blend
// exactly as the scalar rules compute it; byte 3 of each pixel is kept.
struct CQuad {
    static __m128i load(uint8_t const* p) { return _mm_loadu_si128(reinterpret_cast<__m128i const*>(p)); }
    static void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static __m128i keepAlpha(__m128i out, __m128i d)
    {
        __m128i const keep = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        return _mm_or_si128(_mm_andnot_si128(keep, out), _mm_and_si128(keep, d));
    }
    // d * (256 - a) + c * a stays below 65536 in each 16-bit lane; `a`
    // holds each pixel's alpha in all of its bytes.
    static __m128i blend8(__m128i d, __m128i c, __m128i a)
    {
        __m128i const zero = _mm_setzero_si128();
        __m128i const full = _mm_set1_epi16(256);
        __m128i const al = _mm_unpacklo_epi8(a, zero), ah = _mm_unpackhi_epi8(a, zero);
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, al)),
                                   _mm_mullo_epi16(_mm_unpacklo_epi8(c, zero), al));
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, ah)),
                                   _mm_mullo_epi16(_mm_unpackhi_epi8(c, zero), ah));
        return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
    }
    // One pixel's channels as (d, c) pairs of 16-bit lanes, for madd.
    static void pairs(__m128i d, __m128i c, __m128i (&p)[4])
    {
        __m128i const zero = _mm_setzero_si128();
        __m128i const dl = _mm_unpacklo_epi8(d, zero), dh = _mm_unpackhi_epi8(d, zero);
        __m128i const cl = _mm_unpacklo_epi8(c, zero), ch = _mm_unpackhi_epi8(c, zero);
        p[0] = _mm_unpacklo_epi16(dl, cl);
        p[1] = _mm_unpackhi_epi16(dl, cl);
        p[2] = _mm_unpacklo_epi16(dh, ch);
        p[3] = _mm_unpackhi_epi16(dh, ch);
    }
    static __m128i pack(__m128i const (&v)[4])
    {
        return _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
    }
    // d * (32768 - w) + c * w for 0 < w < 32768: both weights fit a signed
    // 16-bit lane, the sum (below 2^23) a 32-bit one.
    static __m128i blend15(__m128i d, __m128i c, __m128i weights)
    {
        __m128i p[4];
        pairs(d, c, p);
        for (__m128i& v : p)
            v = _mm_srli_epi32(_mm_madd_epi16(v, weights), 15);
        return pack(p);
    }
    // d * u + c * t with u = 8388608 - t, each split at bit 15: hi holds
    // each pixel's (u >> 15, t >> 15), lo its (u & 32767, t & 32767).
    static __m128i blend23(__m128i d, __m128i c, __m128i hi, __m128i lo)
    {
        __m128i p[4];
        pairs(d, c, p);
        p[0] = sum23(p[0], _mm_shuffle_epi32(hi, 0x00), _mm_shuffle_epi32(lo, 0x00));
        p[1] = sum23(p[1], _mm_shuffle_epi32(hi, 0x55), _mm_shuffle_epi32(lo, 0x55));
        p[2] = sum23(p[2], _mm_shuffle_epi32(hi, 0xAA), _mm_shuffle_epi32(lo, 0xAA));
        p[3] = sum23(p[3], _mm_shuffle_epi32(hi, 0xFF), _mm_shuffle_epi32(lo, 0xFF));
        return pack(p);
    }
    static __m128i sum23(__m128i pair, __m128i hi, __m128i lo)
    {
        __m128i const s = _mm_add_epi32(_mm_slli_epi32(_mm_madd_epi16(pair, hi), 15), _mm_madd_epi16(pair, lo));
        return _mm_srli_epi32(s, 23);
    }
};

// The ramp's shades as words of red, green and blue in bytes 0 to 2.
void rampWords(uint8_t const* ramp, uint32_t* words)
{
    __m128i const zero = _mm_setzero_si128();
    for (int i = 0; i < 256; i += 16) {
        __m128i const r = CQuad::load(ramp + i), g = CQuad::load(ramp + 256 + i), b = CQuad::load(ramp + 512 + i);
        __m128i const rgLo = _mm_unpacklo_epi8(r, g), rgHi = _mm_unpackhi_epi8(r, g);
        __m128i const bLo = _mm_unpacklo_epi8(b, zero), bHi = _mm_unpackhi_epi8(b, zero);
        CQuad::store(reinterpret_cast<uint8_t*>(words + i), _mm_unpacklo_epi16(rgLo, bLo));
        CQuad::store(reinterpret_cast<uint8_t*>(words + i + 4), _mm_unpackhi_epi16(rgLo, bLo));
        CQuad::store(reinterpret_cast<uint8_t*>(words + i + 8), _mm_unpacklo_epi16(rgHi, bHi));
        CQuad::store(reinterpret_cast<uint8_t*>(words + i + 12), _mm_unpackhi_epi16(rgHi, bHi));
    }
}

// Per-pixel rules of one channel count, unweighted or weighted.
// A pixel's colour comes from the ramp (1 and 2 channels) or its own bytes.
// Runs go four pixels at a time, their last few one by one; a two-channel
// layer goes by fours only with its ramp's words at hand (a table worth
// making for larger draws), since gathering from the ramp costs more than
// the quads save.
template <int Channels, bool Weighted>
struct CLayerPixels {
    uint8_t const* ramp;
    uint32_t w;
    uint32_t const* table; // the ramp's words, or null
    uint32_t solid;        // the colour word of a one-channel layer
    __m128i weights15;     // (32768 - w, w) in every 32-bit lane

    CLayerPixels(uint8_t const* r, uint32_t weight, uint32_t const* words) : ramp(r), w(weight), table(words)
    {
        solid = uint32_t(ramp[255]) | uint32_t(ramp[511]) << 8 | uint32_t(ramp[767]) << 16;
        weights15 = Weighted ? _mm_set1_epi32(static_cast<int>((32768 - w) | w << 16)) : _mm_setzero_si128();
    }

    // Red, green and blue in bytes 0 to 2.
    uint32_t word(uint8_t const* src) const
    {
        if constexpr (Channels == 4)
            return uint32_t(src[2]) | uint32_t(src[1]) << 8 | uint32_t(src[0]) << 16;
        else if constexpr (Channels == 2)
            return table ? table[src[0]]
                         : uint32_t(ramp[src[0]]) | uint32_t(ramp[256 + src[0]]) << 8 |
                               uint32_t(ramp[512 + src[0]]) << 16;
        else
            return solid;
    }

    template <int Step>
    __m128i words(uint8_t const* src) const
    {
        if constexpr (Channels == 1)
            return _mm_set1_epi32(static_cast<int>(solid));
        else
            return _mm_set_epi32(static_cast<int>(word(src + 3 * Step)), static_cast<int>(word(src + 2 * Step)),
                                 static_cast<int>(word(src + Step)), static_cast<int>(word(src)));
    }

    // Class 2 runs: opaque pixels of Channels - 1 bytes.
    void opaque(uint8_t* d, uint8_t const* src, int count) const
    {
        int const quads = quadsOf(count);
        int i = 0;
        for (; i < quads; i += 4, d += 16, src += 4 * (Channels - 1)) {
            __m128i const c = words<Channels - 1>(src);
            __m128i const dv = CQuad::load(d);
            CQuad::store(d, CQuad::keepAlpha(Weighted ? CQuad::blend15(dv, c, weights15) : c, dv));
        }
        for (; i < count; ++i, d += 4, src += Channels - 1) {
            uint32_t const c = word(src);
            if constexpr (Weighted) {
                d[0] = CLinearBitmap::blend15(d[0], c & 255, w);
                d[1] = CLinearBitmap::blend15(d[1], c >> 8 & 255, w);
                d[2] = CLinearBitmap::blend15(d[2], c >> 16, w);
            } else {
                d[0] = uint8_t(c);
                d[1] = uint8_t(c >> 8);
                d[2] = uint8_t(c >> 16);
            }
        }
    }

    // Class 1 runs: translucent pixels of Channels bytes, alpha last.
    void translucent(uint8_t* d, uint8_t const* src, int count) const
    {
        int const quads = quadsOf(count);
        int i = 0;
        for (; i < quads; i += 4, d += 16, src += 4 * Channels) {
            __m128i const c = words<Channels>(src);
            __m128i const dv = CQuad::load(d);
            uint32_t const a0 = src[Channels - 1], a1 = src[2 * Channels - 1];
            uint32_t const a2 = src[3 * Channels - 1], a3 = src[4 * Channels - 1];
            if constexpr (Weighted) {
                uint32_t const t0 = a0 * w, t1 = a1 * w, t2 = a2 * w, t3 = a3 * w;
                __m128i const hi = _mm_set_epi32(hiOf(t3), hiOf(t2), hiOf(t1), hiOf(t0));
                __m128i const lo = _mm_set_epi32(loOf(t3), loOf(t2), loOf(t1), loOf(t0));
                CQuad::store(d, CQuad::keepAlpha(CQuad::blend23(dv, c, hi, lo), dv));
            } else {
                uint32_t const m = 0x01010101u;
                __m128i const a = _mm_set_epi32(static_cast<int>(a3 * m), static_cast<int>(a2 * m),
                                                static_cast<int>(a1 * m), static_cast<int>(a0 * m));
                CQuad::store(d, CQuad::keepAlpha(CQuad::blend8(dv, c, a), dv));
            }
        }
        for (; i < count; ++i, d += 4, src += Channels) {
            uint32_t const c = word(src);
            uint32_t const a = src[Channels - 1];
            if constexpr (Weighted) {
                uint32_t const t = a * w;
                d[0] = CLinearBitmap::blend23(d[0], c & 255, t);
                d[1] = CLinearBitmap::blend23(d[1], c >> 8 & 255, t);
                d[2] = CLinearBitmap::blend23(d[2], c >> 16, t);
            } else {
                d[0] = CLinearBitmap::blend8(d[0], c & 255, a);
                d[1] = CLinearBitmap::blend8(d[1], c >> 8 & 255, a);
                d[2] = CLinearBitmap::blend8(d[2], c >> 16, a);
            }
        }
    }

    // How many of `count` pixels go by fours.
    int quadsOf(int count) const { return Channels == 2 && !table ? 0 : count & ~3; }

    // The weights of t and 8388608 - t above and below bit 15.
    static int hiOf(uint32_t t) { return static_cast<int>((8388608 - t) >> 15 | (t >> 15) << 16); }
    static int loOf(uint32_t t) { return static_cast<int>(((8388608 - t) & 32767) | (t & 32767) << 16); }
};

// Decodes the rows r0 .. r1 - 1; each row's runs from column `skip` up to
// column `visible` (counted from the layer's first column).
template <int Channels, bool Weighted>
void drawRows(CLinearBitmap const& bitmap, uint8_t const* block, int r0, int r1, int X, int Y, int skip, int visible,
              CLayerPixels<Channels, Weighted> const& px)
{
    for (int r = r0; r < r1; ++r) {
        uint32_t const offset = readU32(block + 2 + 4 * r);
        if (offset == 0)
            continue;
        uint8_t const* src = block + offset;
        int col = X; // may lie left of the bitmap while skipping
        int remaining = visible;
        int toSkip = skip;
        while (remaining > 0) {
            int value = *src++;
            if (value & 4)
                value |= *src++ << 8;
            int const kind = value & 3;
            int k = value >> 3;
            int const bytes = kind == 0 ? 0 : kind == 1 ? Channels : Channels - 1;
            if (toSkip > 0) {
                if (k <= toSkip) {
                    src += k * bytes;
                    col += k;
                    remaining -= k;
                    toSkip -= k;
                    continue;
                }
                src += toSkip * bytes;
                col += toSkip;
                remaining -= toSkip;
                k -= toSkip;
                toSkip = 0;
            }
            int const m = remaining < k ? remaining : k;
            if (kind == 2)
                px.opaque(bitmap.getPixel(col, Y + r), src, m);
            else if (kind == 1)
                px.translucent(bitmap.getPixel(col, Y + r), src, m);
            src += m * bytes;
            col += m;
            remaining -= m;
        }
    }
}

template <int Channels>
void drawChannels(CLinearBitmap const& bitmap, uint8_t const* block, int r0, int r1, int X, int Y, int skip,
                  int visible, uint8_t const* ramp, bool weighted, uint32_t w)
{
    alignas(16) uint32_t words[256];
    uint32_t const* table = nullptr;
    if (Channels == 2 && (r1 - r0) * visible >= WordsArea) {
        rampWords(ramp, words);
        table = words;
    }
    if (weighted)
        drawRows(bitmap, block, r0, r1, X, Y, skip, visible, CLayerPixels<Channels, true>(ramp, w, table));
    else
        drawRows(bitmap, block, r0, r1, X, Y, skip, visible, CLayerPixels<Channels, false>(ramp, 0, table));
}

} // namespace

void CLinearBitmap::drawImageLayer(CImageLayer const* layer, int x, int y, CRectangleInt const& clip,
                                   CColor const* colour, double opacity, bool fullOpacity) const
{
    if (!layer || !colour || layer->textureMode)
        return;
    CImageLayerData const& v = layer->current;
    uint8_t const* block = v.getPixelData();
    CRectangleInt c = clip;
    if (!block || v.textureIndex >= 0 || !cutToBitmap(c))
        return;
    int const W = v.width, H = v.height;
    long long const X = static_cast<long long>(x) + v.offsetX;
    long long const Y = static_cast<long long>(y) + v.offsetY;

    long long skip = 0;
    if (X < c.x) {
        skip = c.x - X;
        if (skip >= W)
            return;
    }
    long long visible = W;
    if (X + W > static_cast<long long>(c.x) + c.width)
        visible -= X + W - (static_cast<long long>(c.x) + c.width);
    if (visible < 1)
        return;
    long long r0 = 0;
    if (Y < c.y) {
        r0 = c.y - Y;
        if (r0 >= H)
            return;
    }
    long long r1 = H;
    if (Y + H > static_cast<long long>(c.y) + c.height)
        r1 -= Y + H - (static_cast<long long>(c.y) + c.height);
    if (r1 < 1 || r1 <= r0)
        return;

    double const product = opacity * 32768.0 * colour->getOpacity();
    long long w = product > 0.0 ? static_cast<long long>(product < 65536.0 ? product : 65536.0) : 0;
    bool const weighted = !fullOpacity && w < 32640;
    if (weighted && w == 0)
        return; // every blend would give the destination back

    static CWhiteRamp const white;
    uint8_t const* ramp = colour->getRamp() ? colour->getRamp() : white.bytes;
    int const sx = static_cast<int>(skip), vis = static_cast<int>(visible);
    int const a = static_cast<int>(r0), b = static_cast<int>(r1), ix = static_cast<int>(X), iy = static_cast<int>(Y);
    uint32_t const uw = static_cast<uint32_t>(w);
    switch (v.channels) {
    case 1:
        drawChannels<1>(*this, block, a, b, ix, iy, sx, vis, ramp, weighted, uw);
        break;
    case 2:
        drawChannels<2>(*this, block, a, b, ix, iy, sx, vis, ramp, weighted, uw);
        break;
    case 4:
        drawChannels<4>(*this, block, a, b, ix, iy, sx, vis, ramp, weighted, uw);
        break;
    default:
        break;
    }
}

} // namespace ziq
