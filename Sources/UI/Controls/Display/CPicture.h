#pragma once
// The picture view ("ui:picture"): the first image of the view's image-set
// range, aligned in the view or in a cropped part of it, drawn once or
// repeated along either axis; its compact size is the image's. Base of the
// light and gradient overlays.
#include <cstdint>

#include "UI/Views/CView.h"

namespace ziq {

class CPicture : public CView {
public:
    static constexpr char const* Tag = "ui:picture";

    CPointInt imagePos; // window pixels
    int32_t alignH = 0; // -1 left, 0 centre, 1 right
    int32_t alignV = 0; // -1 top, 0 centre, 1 bottom
    double cropBottom = 0.0;
    double cropLeft = 0.0;
    double cropRight = 0.0;
    double cropTop = 0.0;
    CColorList imageColors;
    bool isCropped = false;
    bool isTilingX = false;
    bool isTilingY = false;
    int32_t imageRegion = 0;

    ~CPicture() override;
    static CObject* create();

    long init() override;
    long handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip) override;
    void draw(CSector const& sector) const override;
    bool prepareDraw() override;
    long updateCompactSize() override;

    // The user-interface scale sizes are multiplied by (1 when unset).
    static double getUIScale();
};

} // namespace ziq
