// Drawing run-length encoded image layers into the software bitmap.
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

// Per-pixel rules of one channel count, unweighted or weighted.
// A pixel's colour comes from the ramp (1 and 2 channels) or its own bytes.
template <int Channels, bool Weighted>
struct CLayerPixels {
    uint8_t const* ramp;
    uint32_t w;

    void colourOf(uint8_t const* src, uint32_t& r, uint32_t& g, uint32_t& b) const
    {
        if constexpr (Channels == 4) {
            r = src[2];
            g = src[1];
            b = src[0];
        } else {
            int const s = Channels == 1 ? 255 : src[0];
            r = ramp[s];
            g = ramp[256 + s];
            b = ramp[512 + s];
        }
    }

    // Class 2 runs: opaque pixels of Channels - 1 bytes.
    void opaque(uint8_t* d, uint8_t const* src, int count) const
    {
        for (int i = 0; i < count; ++i, d += 4, src += Channels - 1) {
            uint32_t r, g, b;
            colourOf(src, r, g, b);
            if constexpr (Weighted) {
                d[0] = CLinearBitmap::blend15(d[0], r, w);
                d[1] = CLinearBitmap::blend15(d[1], g, w);
                d[2] = CLinearBitmap::blend15(d[2], b, w);
            } else {
                d[0] = uint8_t(r);
                d[1] = uint8_t(g);
                d[2] = uint8_t(b);
            }
        }
    }

    // Class 1 runs: translucent pixels of Channels bytes, alpha last.
    void translucent(uint8_t* d, uint8_t const* src, int count) const
    {
        for (int i = 0; i < count; ++i, d += 4, src += Channels) {
            uint32_t r, g, b;
            colourOf(src, r, g, b);
            uint32_t const a = src[Channels - 1];
            if constexpr (Weighted) {
                uint32_t const t = a * w;
                d[0] = CLinearBitmap::blend23(d[0], r, t);
                d[1] = CLinearBitmap::blend23(d[1], g, t);
                d[2] = CLinearBitmap::blend23(d[2], b, t);
            } else {
                d[0] = CLinearBitmap::blend8(d[0], r, a);
                d[1] = CLinearBitmap::blend8(d[1], g, a);
                d[2] = CLinearBitmap::blend8(d[2], b, a);
            }
        }
    }
};

uint32_t readU32(uint8_t const* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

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
    if (weighted)
        drawRows(bitmap, block, r0, r1, X, Y, skip, visible, CLayerPixels<Channels, true>{ramp, w});
    else
        drawRows(bitmap, block, r0, r1, X, Y, skip, visible, CLayerPixels<Channels, false>{ramp, 0});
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
