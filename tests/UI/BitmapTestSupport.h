#pragma once
// Bitmaps with known bytes for the drawing tests.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Core/Streams/CMemoryReader.h"
#include "Other/Graphics/CColor.h"
#include "Other/Graphics/GraphicsTestSupport.h"
#include "UI/Graphics/CLinearBitmap.h"

namespace ziqtest {

inline std::vector<uint8_t> bytesOf(ziq::CLinearBitmap const& b)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < b.getHeight(); ++y)
        out.insert(out.end(), b.getPixel(0, y), b.getPixel(0, y) + b.getWidth() * 4);
    return out;
}

inline void fillBytes(ziq::CLinearBitmap& b, uint8_t value)
{
    for (int y = 0; y < b.getHeight(); ++y)
        std::memset(b.getPixel(0, y), value, static_cast<size_t>(b.getWidth()) * 4);
}

inline void fillRandom(ziq::CLinearBitmap& b, std::mt19937& rng)
{
    for (int y = 0; y < b.getHeight(); ++y)
        for (int i = 0; i < b.getWidth() * 4; ++i)
            b.getPixel(0, y)[i] = static_cast<uint8_t>(rng());
}

// A colour whose every shade is (r, g, b).
inline ziq::CColor flatColor(int r, int g, int b, double opacity = 1.0)
{
    std::string const record = LEBytes().flatColor(opacity, r, g, b).s;
    ziq::CMemoryReader in(record.data(), static_cast<int>(record.size()));
    ziq::CColor c;
    EXPECT_EQ(c.readFromStream(in, ziq::CColor::ERampRead::AlwaysCopy), 0);
    return c;
}

// A linear ramp from black to (r, g, b): every shade differs.
inline ziq::CColor rampColor(int r, int g, int b, double opacity = 1.0)
{
    ziq::CColor c;
    c.assignARGBIntLinear(r << 16 | g << 8 | b);
    c.setOpacity(opacity);
    return c;
}

} // namespace ziqtest
