#pragma once
// The frame view ("ui:frame", "ui:shadow"): a flat fill in the colour of image
// 5, optionally inside a nine-part frame from images 0-7 of the view's image
// set (corners once, edges repeated, the centre left to the fill). Shadows
// are frames too; only their documents tell them apart.
#include <cstdint>

#include "UI/Views/CView.h"

namespace ziq {

class CFrame : public CView {
public:
    static constexpr char const* Tag = "ui:frame";
    static constexpr char const* ShadowTag = "ui:shadow";
    // The image of each cell, entry column + 3 * row; -1: the centre.
    static constexpr int32_t BorderIndices[9] = {6, 3, 7, 1, -1, 2, 4, 0, 5};
    // Cells at most this size are empty; a top-left cell above it shows the frame.
    static constexpr double MinCellSize = 0.1;

    CColor const* fillColor = nullptr;
    int32_t fillLevel = 0;
    CColorList pieceColors;
    int32_t pieceRegion[3][3] = {}; // [column][row]
    CPointInt piecePos[3][3] = {};  // [column][row], window pixels
    bool hasBorders = true;
    bool isFixedFrame = false;
    bool isFrameShown = false;
    bool isIgnoreColorOpacity = false;
    bool isAreaDirty = true;

    ~CFrame() override;
    static CObject* create();
    // Both tags, with the view's handlers.

    long init() override;
    long handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip) override;
    void draw(CSector const& sector) const override;
    bool prepareDraw() override;

    virtual void updateFrameAreas();
    virtual void updateFrameCoords();

    static int borderImage(int column, int row) { return BorderIndices[column + 3 * row]; }
};

} // namespace ziq
