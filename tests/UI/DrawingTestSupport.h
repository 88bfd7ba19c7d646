#pragma once
// Palettes with named flat colours, image sets of solid layers and sectors
// for the drawing tests.
#include <string>
#include <vector>

#include "Core/LogCapture.h"
#include "Other/Graphics/CImage.h"
#include "Other/Graphics/CImageLayer.h"
#include "Other/Graphics/CImageSet.h"
#include "Other/Graphics/CPalette.h"
#include "UI/BitmapTestSupport.h"
#include "UI/Graphics/CSector.h"
#include "UI/Views/CViewColors.h"

namespace ziqtest {

// Each colour flat at a distinct red value, so a pixel names its colour.
inline void addFlat(ziq::CPalette& palette, char const* name, int red)
{
    palette.insertColor(name) = flatColor(red, 10, 20);
}

inline int countLines(ziq::test::RecordingConsole const& log, std::string const& text)
{
    int n = 0;
    for (auto const& l : log.lines)
        n += l.find(text) != std::string::npos;
    return n;
}

// A layer of w x h fully opaque pixels on slot `slot`; `mask` picks which
// columns are opaque (all when empty).
inline ziq::CImageLayer& addSolidLayer(ziq::CImage& image, int w, int h, int slot, std::vector<bool> mask = {})
{
    std::vector<uint8_t> raster(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &raster[(static_cast<size_t>(y) * w + x) * 4];
            bool const on = mask.empty() || mask[x];
            p[0] = 255;
            p[3] = on ? 255 : 0;
        }
    ziq::CImageLayer& layer = image.addLayer();
    layer.compile(slot, raster.data(), w, h, 32, 0, 0, 0, 0, 0.0, 1, 0.0);
    return layer;
}

// An image of `layers` solid layers of w x h under number `number`.
inline ziq::CImage* putSolidImage(ziq::CImageSet& set, int number, int w, int h, int layers = 1)
{
    ziq::CImage* image = set.putImage(number, new ziq::CImage);
    for (int l = 0; l < layers; ++l)
        addSolidLayer(*image, w, h, l);
    return image;
}

// A sector at (column, row) whose whole area is drawn, with a full-size
// bitmap filled with `fill`.
struct SectorFixture {
    ziq::CSector sector;
    ziq::CLinearBitmap bitmap;

    SectorFixture(int column, int row, uint8_t fill = 0)
    {
        bitmap.resize(ziq::CSector::Size, ziq::CSector::Size);
        fillBytes(bitmap, fill);
        sector.target = &bitmap;
        sector.position = ziq::CPointInt{column, row};
        sector.area = ziq::CRectangleInt{column * ziq::CSector::Size, row * ziq::CSector::Size, ziq::CSector::Size,
                                         ziq::CSector::Size};
        sector.drawArea = ziq::CRectangleInt{0, 0, ziq::CSector::Size, ziq::CSector::Size};
    }
};

} // namespace ziqtest
