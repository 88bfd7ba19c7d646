#pragma once
// Brush sets built with the writer: disc-shaped pens sampled at every
// sub-pixel offset, and small pens whose masks tell the offsets apart.
#include <cmath>
#include <string>
#include <vector>

#include "Other/Graphics/CBrushSet.h"
#include "Other/Graphics/GraphicsTestSupport.h"

namespace ziqtest {

struct BrushVariant {
    double scale;
    int size;
    double centre;
};

// Coverage of a disc of the given width whose centre lies at centre plus the
// mask's sub-pixel offset, 4 x 4 samples per pixel.
inline ziq::CBrush::StampBuffer discMasks(int bits, int size, double centre, double width)
{
    int const n = 1 << bits;
    ziq::CBrush::StampBuffer masks;
    masks.reset(n * n * size * size);
    double const r = width / 2;
    for (int fy = 0; fy < n; ++fy)
        for (int fx = 0; fx < n; ++fx) {
            unsigned char* m = masks.getData() + (fx + fy * n) * size * size;
            double const cx = centre + double(fx) / n, cy = centre + double(fy) / n;
            for (int j = 0; j < size; ++j)
                for (int i = 0; i < size; ++i) {
                    int inside = 0;
                    for (int sy = 0; sy < 4; ++sy)
                        for (int sx = 0; sx < 4; ++sx) {
                            double const x = i + (sx + 0.5) / 4 - cx, y = j + (sy + 0.5) / 4 - cy;
                            inside += x * x + y * y <= r * r ? 1 : 0;
                        }
                    m[j * size + i] = static_cast<unsigned char>(inside * 255 / 16);
                }
        }
    return masks;
}

inline ziq::CBrush* discBrush(double width, int bits, std::vector<BrushVariant> const& variants)
{
    auto* brush = new ziq::CBrush;
    brush->setWidth(width);
    brush->setSubPixelBits(bits);
    for (BrushVariant const& v : variants) {
        ziq::CBrush::CScaledData& data = brush->scaledData[v.scale];
        data.stampSize = v.size;
        data.centre = v.centre;
        data.stamps = discMasks(bits, v.size, v.centre, width * v.scale);
    }
    return brush;
}

// Like the shipped set: widths 0, 1.48, 2.5, 3.5 and 4.5, 4 sub-pixel bits,
// scales 0.8, 1.0 and 1.25 (width 2.5 at 1.0: size 5, centre 1.75).
inline std::string shippedLikeBrushes()
{
    ziq::CBrushSet set;
    set.addBrush(discBrush(0.0, 4, {{0.8, 2, 0.5}, {1.0, 2, 0.5}, {1.25, 2, 0.5}}));
    set.addBrush(discBrush(1.48, 4, {{0.8, 3, 1.0}, {1.0, 3, 1.25}, {1.25, 4, 1.4}}));
    set.addBrush(discBrush(2.5, 4, {{0.8, 4, 1.5}, {1.0, 5, 1.75}, {1.25, 6, 2.0}}));
    set.addBrush(discBrush(3.5, 4, {{0.8, 5, 1.9}, {1.0, 6, 2.25}, {1.25, 7, 2.7}}));
    set.addBrush(discBrush(4.5, 4, {{0.8, 6, 2.3}, {1.0, 7, 2.75}, {1.25, 8, 3.3125}}));
    return storedSet(set);
}

// A one-scale brush whose masks are single pixels of value fx + 16 fy + 1:
// its coverage shows where each stamp's corner fell.
inline std::string offsetCodedBrush(double width)
{
    ziq::CBrushSet set;
    auto* brush = new ziq::CBrush;
    brush->setWidth(width);
    brush->setSubPixelBits(4);
    ziq::CBrush::CScaledData& data = brush->scaledData[1.0];
    data.stampSize = 1;
    data.centre = 0.5;
    data.stamps.reset(256);
    for (int v = 0; v < 256; ++v)
        data.stamps[v] = static_cast<unsigned char>(v + 1 > 255 ? 255 : v + 1);
    set.addBrush(brush);
    return storedSet(set);
}

} // namespace ziqtest
