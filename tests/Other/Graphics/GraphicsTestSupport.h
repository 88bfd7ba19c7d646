#pragma once
// Builders of graphic data sets for the tests: little-endian bytes, palettes
// built with the writers, and colour shades as tuples.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CDataSet.h"
#include "Core/Text/CString.h"
#include "Other/Graphics/CColor.h"
#include "Other/Graphics/CImageSet.h"
#include "Other/Graphics/CPalette.h"

namespace ziqtest {

using Shade = std::tuple<int, int, int>;

inline Shade shadeOf(ziq::CColor const& c, int index)
{
    int r, g, b;
    c.getRGB(r, g, b, index);
    return {r, g, b};
}

// Little-endian byte builder.
struct LEBytes {
    std::string s;

    LEBytes& u8(unsigned v)
    {
        s += static_cast<char>(v);
        return *this;
    }
    LEBytes& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8 & 0xFF); }
    LEBytes& u32(uint64_t v) { return u16(v & 0xFFFF).u16(v >> 16 & 0xFFFF); }
    LEBytes& f64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return u32(bits & 0xFFFFFFFF).u32(bits >> 32);
    }
    LEBytes& str(std::string const& text) { return u32(text.size()).raw(text); }
    LEBytes& raw(std::string const& bytes)
    {
        s += bytes;
        return *this;
    }
    // A colour record whose every shade is (r, g, b).
    LEBytes& flatColor(double opacity, int r, int g, int b)
    {
        f64(opacity);
        raw(std::string(256, static_cast<char>(r)));
        raw(std::string(256, static_cast<char>(g)));
        return raw(std::string(256, static_cast<char>(b)));
    }
};

inline ziq::CDataSet::ByteBuffer toBuffer(std::string const& bytes)
{
    ziq::CDataSet::ByteBuffer buffer;
    buffer.reset(static_cast<int>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(buffer.getData(), bytes.data(), bytes.size());
    return buffer;
}

inline std::string toString(ziq::CDataSet::ByteBuffer const& buffer)
{
    return std::string(reinterpret_cast<char const*>(buffer.getData()), buffer.getSize());
}

// A palette file: "Default" (grey 69), "Knob" (red), the 16 members of
// "Alarm" (linear ramps to 0x0000k0) and the one member of "Solo".
inline std::string samplePaletteBytes()
{
    ziq::CPalette p;
    p.insertColor("Default").assign(69, 69, 69, 0.5, 1.0, 0.0);
    p.insertColor("Knob").assign(255, 0, 0, 0.5, 0.75, 0.0);
    for (int k = 0; k < 16; ++k)
        p.insertColor(ziq::CString("Alarm|") + ziq::CString::itos(k)).assignARGBIntLinear(k << 4);
    p.setGroup("Alarm", 16);
    p.insertColor("Solo|0").assignARGBIntLinear(0x123456);
    p.setGroup("Solo", 1);
    ziq::CDataSet::ByteBuffer out;
    EXPECT_EQ(p.storeSet(out), 0);
    return toString(out);
}

} // namespace ziqtest

namespace ziqtest {

// A raster of 32-bit pixels (shade or blue, green, red, alpha).
struct Raster32 {
    int width, height;
    std::vector<unsigned char> bytes;

    Raster32(int w, int h, unsigned char shade = 0, unsigned char alpha = 0)
        : width(w), height(h), bytes(static_cast<size_t>(w) * h * 4)
    {
        for (int i = 0; i < w * h; ++i) {
            bytes[i * 4] = shade;
            bytes[i * 4 + 3] = alpha;
        }
    }
    void set(int x, int y, unsigned char shade, unsigned char alpha)
    {
        bytes[(static_cast<size_t>(y) * width + x) * 4] = shade;
        bytes[(static_cast<size_t>(y) * width + x) * 4 + 3] = alpha;
    }
};

// Compiles a one-layer image of w x h pixels of one shade and alpha 255 at
// each of the scales, its width grown by `step` per scale so the variants
// tell apart.
inline ziq::CImage* makeImage(int slot, int w, int h, unsigned char shade, std::vector<double> const& scales,
                              int step = 1)
{
    auto* image = new ziq::CImage;
    ziq::CImageLayer& layer = image->addLayer();
    for (size_t i = 0; i < scales.size(); ++i) {
        Raster32 r(w + static_cast<int>(i) * step, h, shade, 255);
        layer.compile(slot, r.bytes.data(), r.width, r.height, 32, 0, 0, 0, 0, 0.0, 2, scales[i]);
    }
    return image;
}

inline std::string storedSet(ziq::CDataSet& set)
{
    ziq::CDataSet::ByteBuffer out;
    EXPECT_EQ(set.storeSet(out), 0);
    return toString(out);
}

} // namespace ziqtest
