#pragma once
// The gradient overlay ("ui:overlay-gradient"): a picture of a generated
// image 32 pixels wide and as high as the view, running from the top edge to
// the middle and back: white with rising then falling alpha, or a blend of
// three given colours. The image set is the overlay's own; "image-set" is
// ignored.
#include <cstdint>

#include "UI/Controls/Display/CPicture.h"

namespace ziq {

class CImageLayer;
class CImageSet;

class CGradient : public CPicture {
public:
    static constexpr char const* Tag = "ui:overlay-gradient";
    static constexpr int ImageWidth = 32;
    static constexpr int MinHeight = 3;
    static constexpr int MaxHeight = 1024;
    // A height moving by less keeps the image; tiling covers the pixel.
    static constexpr int RegenerateStep = 2;

    CImageLayer* gradientLayer = nullptr;  // owned by the image set's image
    CImageSet* gradientImageSet = nullptr; // owned
    bool isRgbMode = false;
    int32_t lastHeight = 0;
    uint32_t rgbColor1 = 0; // top
    uint32_t rgbColor2 = 0; // middle
    uint32_t rgbColor3 = 0; // bottom

    ~CGradient() override;
    static CObject* create();

    long init() override;
    long handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip) override;
    long attrImageSet(CAttribute& value) override;

    // The image's height for a view of `height` pixels.
    static int imageHeightFor(double height);
    // Fills `raster` (32 x height pixels, bytes red, green, blue, alpha) with
    // the rows of the gradient.
    static void fillRaster(uint8_t* raster, int height, bool isRgbMode, uint32_t top, uint32_t middle, uint32_t bottom);

private:
    void regenerate(double height);
};

} // namespace ziq
