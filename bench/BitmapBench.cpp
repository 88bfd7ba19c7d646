// Software bitmap primitives on a 128 x 128 sector against plain loops over
// the same pixels: blended rectangles, merges, fading, image layers, brush
// strokes and one-pixel lines.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Core/Streams/CDataSet.h"
#include "Core/Streams/CMemoryReader.h"
#include "Other/Graphics/CBrushSet.h"
#include "Other/Graphics/CColor.h"
#include "Other/Graphics/CImageLayer.h"
#include "UI/Graphics/CLinearBitmap.h"

namespace {

using ziq::CLinearBitmap;

// Width and height of every bitmap here; loops count Side × Side = 16384 pixels and four bytes per
// pixel.
constexpr int Side = 128;

// Every Sector uses the same seed, so ours and the base start from the same bytes, and two
// Sectors, as in the merges, hold equal pixels.
struct Sector {
    CLinearBitmap bitmap;
    std::vector<uint8_t> plain; // the base loops' pixels
    ziq::CColor colour;

    Sector()
    {
        bitmap.resize(Side, Side);
        plain.resize(Side * Side * 4);
        std::mt19937 rng(1);
        // The bitmap is written row by row through getPixel(0, y), Side × 4 bytes per row, while
        // the plain copy is one contiguous block.
        for (int y = 0; y < Side; ++y)
            for (int i = 0; i < Side * 4; ++i)
                bitmap.getPixel(0, y)[i] = plain[y * Side * 4 + i] = static_cast<uint8_t>(rng());
        colour.assign(200, 120, 40, 0.5, 1.0, 0.0);
    }
};

// Arg 0: weighted (opacity 0.5); 1: opaque.
void FilledRect_ours(benchmark::State& state)
{
    Sector s;
    // Arg 0 gives opacity 0.5, which the base loop mirrors with alpha 128.
    double const opacity = state.range(0) ? 1.0 : 0.5;
    for (auto _ : state) {
        s.bitmap.drawFilledRect({0, 0, Side, Side}, &s.colour, 200, opacity);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Side * Side);
}

void FilledRect_base(benchmark::State& state)
{
    Sector s;
    uint32_t const a = state.range(0) ? 255 : 128;
    int r, g, b;
    s.colour.getRGB(r, g, b, 200);
    uint32_t const c[3] = {uint32_t(r), uint32_t(g), uint32_t(b)};
    for (auto _ : state) {
        uint8_t* p = s.plain.data();
        // Only the first three bytes of each pixel are blended; with alpha 128, p = 100 and c =
        // 200 give (12800 + 25600) >> 8 = 150, and alpha 255 copies the colour.
        for (int i = 0; i < Side * Side; ++i, p += 4)
            for (int k = 0; k < 3; ++k)
                p[k] = a == 255 ? uint8_t(c[k]) : uint8_t((p[k] * (256 - a) + c[k] * a) >> 8);
        benchmark::DoNotOptimize(s.plain.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Side * Side);
}

void Merge_ours(benchmark::State& state)
{
    Sector s, source;
    double const opacity = 0.3 + state.range(0);
    for (auto _ : state) {
        s.bitmap.mergeFrom(source.bitmap, opacity);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Side * Side);
}

void Merge_base(benchmark::State& state)
{
    Sector s, source;
    // Taken at run time, as the merge takes its opacity.
    uint32_t const w = static_cast<uint32_t>(std::llround(0.3 * 65536 + state.range(0)));
    for (auto _ : state) {
        uint8_t* d = s.plain.data();
        uint8_t const* c = source.plain.data();
        // With Arg 0, w = round(0.3 × 65536) = 19661, and each byte becomes a rounded weighted
        // sum: d = 100, c = 200 gives (4587500 + 3932200 + 32768) >> 16 = 130.
        for (int i = 0; i < Side * Side * 4; ++i)
            d[i] = uint8_t((d[i] * (65536 - w) + c[i] * w + 32768) >> 16);
        benchmark::DoNotOptimize(s.plain.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Side * Side);
}

void Fade_ours(benchmark::State& state)
{
    Sector s;
    for (auto _ : state) {
        s.bitmap.fadeOut();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Side * Side);
}

void Fade_base(benchmark::State& state)
{
    Sector s;
    for (auto _ : state) {
        uint8_t* p = s.plain.data();
        // Bytes above 150 lose 4, bytes from 81 to 150 lose 70 and the rest stay: 200 becomes 196,
        // 100 becomes 30, 50 stays 50; the fourth byte is faded too.
        for (int i = 0; i < Side * Side * 4; ++i) {
            uint8_t const v = p[i];
            p[i] = v > 150 ? uint8_t(v - 4) : v > 80 ? uint8_t(v - 70) : v;
        }
        benchmark::DoNotOptimize(s.plain.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Side * Side);
}

// A two-channel picture like a knob: a transparent surround, an opaque
// disc with a translucent rim. The base loop reads the same pixels
// uncompressed (shade, alpha) and applies the same rules to each.
struct Picture {
    std::vector<uint8_t> raster; // 32-bit shade .. alpha
    std::vector<uint8_t> plain;  // shade, alpha
    ziq::CImageLayer layer;

    Picture() : raster(Side * Side * 4), plain(Side * Side * 2)
    {
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                // d is the distance from the centre (63.5, 63.5): alpha is 255 inside 55, falls as
                // (60 − d) × 50 across the rim, e.g. 150 at d = 57, and is 0 beyond 60.
                double const d = std::hypot(x - 63.5, y - 63.5);
                int const alpha = d < 55 ? 255 : d < 60 ? static_cast<int>((60 - d) * 50) : 0;
                uint8_t* p = &raster[(y * Side + x) * 4];
                // Shade 100 + x spans 100..227, so it fits a byte; bytes 1 and 2 stay zero from
                // the vector's initialisation.
                p[0] = static_cast<uint8_t>(100 + x);
                p[3] = static_cast<uint8_t>(alpha);
                plain[(y * Side + x) * 2] = p[0];
                plain[(y * Side + x) * 2 + 1] = p[3];
            }
        layer.compile(0, raster.data(), Side, Side, 32, 0, 0, 0, 0, 0.0, 2, 0.0);
    }
};

void ImageLayer_ours(benchmark::State& state)
{
    Sector s;
    Picture pic;
    for (auto _ : state) {
        s.bitmap.drawImageLayer(&pic.layer, 0, 0, {0, 0, Side, Side}, &s.colour, 1.0, false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Side * Side);
}

void ImageLayer_base(benchmark::State& state)
{
    Sector s;
    Picture pic;
    // The ramp is read as three consecutive 256-byte tables, one per colour channel, each indexed
    // by the shade.
    uint8_t const* ramp = s.colour.getRamp();
    for (auto _ : state) {
        uint8_t* d = s.plain.data();
        uint8_t const* src = pic.plain.data();
        for (int i = 0; i < Side * Side; ++i, d += 4, src += 2) {
            uint32_t const a = src[1];
            // Alpha below 6 leaves the pixel alone, above 249 copies the ramp colour, and in
            // between blends by alpha / 256.
            if (a < 6)
                continue;
            uint32_t const c[3] = {ramp[src[0]], ramp[256 + src[0]], ramp[512 + src[0]]};
            for (int k = 0; k < 3; ++k)
                d[k] = a > 249 ? uint8_t(c[k]) : uint8_t((d[k] * (256 - a) + c[k] * a) >> 8);
        }
        benchmark::DoNotOptimize(s.plain.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Side * Side);
}

// A disc brush of width 2.5: size 5, centre 1.75, 4 sub-pixel bits.
struct Brush {
    ziq::CDataSet::ByteBuffer bytes;
    ziq::CBrushSet set;

    Brush()
    {
        ziq::CBrushSet built;
        auto* brush = new ziq::CBrush;
        brush->setWidth(2.5);
        brush->setSubPixelBits(4);
        ziq::CBrush::CScaledData& v = brush->scaledData[1.0];
        v.stampSize = 5;
        v.centre = 1.75;
        v.stamps.reset(256 * 25);
        // One 5 × 5 stamp for each of the 256 sub-pixel offsets: f & 15 is the x sixteenth, f >> 4
        // the y sixteenth, stamps 25 bytes apart.
        for (int f = 0; f < 256; ++f)
            for (int j = 0; j < 5; ++j)
                for (int i = 0; i < 5; ++i) {
                    double const dx = i + 0.5 - 1.75 - (f & 15) / 16.0, dy = j + 0.5 - 1.75 - (f >> 4) / 16.0;
                    // Coverage is 1.75 minus the distance from the pixel centre to the shifted
                    // disc centre, clamped to 0..255: for f = 0, pixel (1, 1) lies 0.35 away and
                    // gets 255, pixel (2, 1) lies 0.79 away and gets 244, pixel (3, 1) lies 1.77
                    // away and gets 0.
                    double const cover = 1.75 - std::hypot(dx, dy);
                    v.stamps[f * 25 + j * 5 + i] = static_cast<uint8_t>(cover <= 0   ? 0
                                                                        : cover >= 1 ? 255
                                                                                     : cover * 255);
                }
        built.addBrush(brush);
        // The built set is stored and read back, so both stroke benchmarks draw with the brush as
        // loaded from its byte form.
        built.storeSet(bytes);
        set.loadSet(bytes);
    }
};

// A zig-zag across the sector, like a curve view's line.
std::vector<ziq::CPoint> zigzag()
{
    std::vector<ziq::CPoint> points;
    // 33 points, x from 0.3 to 128.3 in steps of 4 and y within 64 ± 50; the last point lies just
    // past the sector's right edge.
    for (int i = 0; i <= 32; ++i)
        points.push_back({i * 4.0 + 0.3, 64 + 50 * std::sin(i * 0.7)});
    return points;
}

void BrushStroke_ours(benchmark::State& state)
{
    Sector s;
    Brush brush;
    std::vector<ziq::CPoint> const points = zigzag();
    for (auto _ : state) {
        s.bitmap.drawPolyLine(points.data(), static_cast<int>(points.size()), 0, 0, brush.set.getBrush(0),
                              {0, 0, Side, Side}, &s.colour, 255, 0.8);
        benchmark::ClobberMemory();
    }
}

// The same stamps into a dense coverage buffer cleared each time, then the
// whole clip blended.
void BrushStroke_base(benchmark::State& state)
{
    Sector s;
    Brush brush;
    ziq::CBrush const& b = *brush.set.getBrush(0);
    std::vector<ziq::CPoint> const points = zigzag();
    // Side + 32 = 160 leaves room for stamps that spill past the sector; adding 8 − centre = 6.25
    // puts each stamp's disc centre at the point plus 8, which the read at (x + 8, y + 8) undoes.
    int const W = Side + 32;
    std::vector<uint8_t> dense(W * W);
    int r, g, bl;
    s.colour.getRGB(r, g, bl, 255);
    uint32_t const c[3] = {uint32_t(r), uint32_t(g), uint32_t(bl)};
    uint32_t const w = 26214;
    for (auto _ : state) {
        std::memset(dense.data(), 0, dense.size());
        double const o = 8 - b.getCentre();
        auto place = [&](double x, double y) {
            // Positions are in sixteenths: px >> 4 is the pixel and px & 15 with py & 15 pick the
            // stamp; a stamp that would leave the buffer is dropped, and overlapping stamps keep
            // the larger coverage.
            int const px = static_cast<int>(std::floor(x * 16)), py = static_cast<int>(std::floor(y * 16));
            if (px < 0 || py < 0 || (px >> 4) + 5 > W || (py >> 4) + 5 > W)
                return;
            uint8_t const* mask = b.getStamps() + ((px & 15) + ((py & 15) << 4)) * 25;
            for (int j = 0; j < 5; ++j)
                for (int i = 0; i < 5; ++i) {
                    uint8_t& d = dense[((py >> 4) + j) * W + (px >> 4) + i];
                    d = d > mask[j * 5 + i] ? d : mask[j * 5 + i];
                }
        };
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            double const x0 = points[i].x + o, y0 = points[i].y + o;
            double const x1 = points[i + 1].x + o, y1 = points[i + 1].y + o;
            // Within a segment stamps lie L / (n + 1) apart, below 0.625; the first segment, about
            // 32.46 long, gets n = 51 stamps 0.624 apart.
            int const n = static_cast<int>(std::hypot(x1 - x0, y1 - y0) / 0.625);
            for (int k = 0; k < n; ++k)
                place(x0 + (x1 - x0) * k / (n + 1), y0 + (y1 - y0) * k / (n + 1));
        }
        // Each segment stops short of its end point, so the final point gets its own stamp.
        place(points.back().x + o, points.back().y + o);
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                uint32_t const v = dense[(y + 8) * W + x + 8];
                if (!v)
                    continue;
                // 8388608 is 2^23, so the weight is coverage × 26214 / 2^23, e.g. 255 × 26214 /
                // 8388608 ≈ 0.797, near the 0.8 the ours side draws with.
                uint8_t* p = &s.plain[(y * Side + x) * 4];
                for (int k = 0; k < 3; ++k)
                    p[k] = uint8_t((p[k] * (8388608 - v * w) + c[k] * v * w) >> 23);
            }
        benchmark::DoNotOptimize(s.plain.data());
        benchmark::ClobberMemory();
    }
}

void AliasedPolyLine_ours(benchmark::State& state)
{
    Sector s;
    std::vector<ziq::CPoint> const points = zigzag();
    for (auto _ : state) {
        s.bitmap.drawPolyLineFast(points.data(), static_cast<int>(points.size()), 0, 0, {0, 0, Side, Side}, &s.colour,
                                  255, 0.7);
        benchmark::ClobberMemory();
    }
}

// The same segments sampled in doubles, one pixel per step of the longer axis.
void AliasedPolyLine_base(benchmark::State& state)
{
    Sector s;
    std::vector<ziq::CPoint> const points = zigzag();
    int r, g, b;
    s.colour.getRGB(r, g, b, 255);
    uint32_t const c[3] = {uint32_t(r), uint32_t(g), uint32_t(b)};
    // 5872026 / 8388608 ≈ 0.700, the weight of each blended pixel, the same as the 0.7 passed to
    // the fast line.
    uint32_t const t = 5872026;
    for (auto _ : state) {
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            double const x0 = points[i].x, y0 = points[i].y, x1 = points[i + 1].x, y1 = points[i + 1].y;
            // One sample per whole pixel of the longer axis, end point excluded: the first segment
            // spans 4 by about 32.21, so n = 32 samples, each truncated to a pixel; samples
            // outside the sector are skipped.
            int const n = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)));
            for (int k = 0; k < n; ++k) {
                int const x = static_cast<int>(x0 + (x1 - x0) * k / n), y = static_cast<int>(y0 + (y1 - y0) * k / n);
                if (x < 0 || y < 0 || x >= Side || y >= Side)
                    continue;
                uint8_t* p = &s.plain[(y * Side + x) * 4];
                for (int q = 0; q < 3; ++q)
                    p[q] = uint8_t((p[q] * (8388608 - t) + c[q] * t) >> 23);
            }
        }
        benchmark::DoNotOptimize(s.plain.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

// FilledRect runs both opacities and Merge only Arg 0; the rest take no argument, and the brush
// and line pairs report no item counts.
BENCHMARK(FilledRect_ours)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(FilledRect_base)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Merge_ours)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(Merge_base)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(Fade_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(Fade_base)->Unit(benchmark::kMicrosecond);
BENCHMARK(ImageLayer_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(ImageLayer_base)->Unit(benchmark::kMicrosecond);
BENCHMARK(BrushStroke_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BrushStroke_base)->Unit(benchmark::kMicrosecond);
BENCHMARK(AliasedPolyLine_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(AliasedPolyLine_base)->Unit(benchmark::kMicrosecond);
