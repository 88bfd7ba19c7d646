/*
 * Builds the overlay's own one-image set in init. Whenever the view's height moves far enough, it
 * refills a raster and compiles it into that image's only layer. The picture base then aligns and
 * draws the layer like any other image.
 */
#include "UI/Controls/Display/CGradient.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Other/Graphics/CImage.h"
#include "Other/Graphics/CImageLayer.h"
#include "Other/Graphics/CImageSet.h"

namespace ziq {

namespace {

// Byte k of the colour `t` of 255 of the way from a to b.
uint8_t blendByte(uint32_t a, uint32_t b, int k, int t)
{
    int const from = static_cast<int>((a >> (8 * k)) & 0xFF);
    int const to = static_cast<int>((b >> (8 * k)) & 0xFF);
    // Integer blend: blending from 0 to 255 at t 128 gives 128.
    return static_cast<uint8_t>(from * (255 - t) / 255 + to * t / 255);
}

} // namespace

CGradient::~CGradient()
{
    // imageSet is cleared before the owned set is deleted, so it is not left pointing at freed
    // memory.
    if (imageSet == gradientImageSet)
        imageSet = nullptr;
    delete gradientImageSet;
}

CObject* CGradient::create()
{
    return new CGradient;
}

long CGradient::init()
{
    if (long err = CPicture::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    isRgbMode = getBoolAttribute("is-rgb-mode");
    // A last height of 0 makes the first area update regenerate, since every image is at least 3
    // rows high.
    lastHeight = 0;
    rgbColor1 = static_cast<uint32_t>(getIntAttribute("rgb-color1"));
    rgbColor2 = static_cast<uint32_t>(getIntAttribute("rgb-color2"));
    rgbColor3 = static_cast<uint32_t>(getIntAttribute("rgb-color3"));
    delete gradientImageSet;
    gradientImageSet = new CImageSet;
    CImage* image = gradientImageSet->putImage(0, new CImage);
    gradientLayer = &image->addLayer();
    imageSet = gradientImageSet;
    redrawAll();
    return 0;
}

long CGradient::attrImageSet(CAttribute&)
{
    // Returns without touching imageSet, so the document's image set never replaces the generated
    // one.
    return 0;
}

long CGradient::handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip)
{
    if (long err = CPicture::handleViewAreaUpdate(total, clip))
        return ZIQ_PASS_OBJECT_ERROR(err);
    regenerate(total.height);
    return 0;
}

int CGradient::imageHeightFor(double height)
{
    double const rounded = std::round(height);
    // The negated test also sends NaN to MinHeight. Examples: 2.4 gives 3, 99.6 gives 100, and
    // 1500 gives 1024.
    if (!(rounded >= MinHeight))
        return MinHeight;
    return rounded > MaxHeight ? MaxHeight : static_cast<int>(rounded);
}

void CGradient::fillRaster(uint8_t* raster, int height, bool isRgbMode, uint32_t top, uint32_t middle, uint32_t bottom)
{
    int const upper = (height + 1) / 2;
    // The ramp climbs by step per row to near the int32 maximum at row upper, then falls. Shifting
    // by 23 maps it to 0-255; for height 5 (upper 3) the alpha values are 0, 85, 170, 255, 170.
    int32_t const step = 2147483647 / upper;
    for (int row = 0; row < height; ++row) {
        bool const isUpper = row < upper;
        int32_t const scaled = isUpper ? step * row : step * upper - step * (row - upper);
        int const t = scaled >> 23;
        uint8_t pixel[4] = {255, 255, 255, static_cast<uint8_t>(t)};
        // Byte k of each colour comes from bit 8k, alpha included. The upper half blends from the
        // top colour toward the middle one, and the lower half from the bottom colour.
        if (isRgbMode)
            for (int k = 0; k < 4; ++k)
                pixel[k] = blendByte(isUpper ? top : bottom, middle, k, t);
        uint8_t* p = raster + static_cast<size_t>(row) * ImageWidth * 4;
        for (int x = 0; x < ImageWidth; ++x, p += 4)
            std::copy(pixel, pixel + 4, p);
    }
}

void CGradient::regenerate(double height)
{
    int const h = imageHeightFor(height);
    // A height within RegenerateStep of the last one keeps the image; before init there is no
    // layer at all.
    if (!gradientLayer || std::abs(h - lastHeight) < RegenerateStep)
        return;
    size_t const bytes = static_cast<size_t>(h) * ImageWidth * 4;
    auto* raster = static_cast<uint8_t*>(CMemoryBlockPoolAllocator::allocmem(bytes));
    // If allocation fails, the old image and lastHeight stay as they were.
    if (!raster)
        return;
    fillRaster(raster, h, isRgbMode, rgbColor1, rgbColor2, rgbColor3);
    gradientLayer->compile(0, raster, ImageWidth, h, 32, 0, 0, 0, 0, 0.0, isRgbMode ? 4 : 2, 0.0);
    lastHeight = h;
    CMemoryBlockPoolAllocator::freemem(raster);
}

} // namespace ziq
