/*
 * Draws a view as a flat fill, or as a nine-cell frame around that fill. init reads the flags and
 * makes the cell clip regions. An area update only marks the cells dirty. prepareDraw then
 * recomputes the cell rectangles and the image positions inside them, and draw fills the centre
 * and paints each border image into its cell.
 */
#include "UI/Controls/Display/CFrame.h"

#include <algorithm>

#include "Core/App/CErrorCodeInfo.h"
#include "UI/Layout/CViewArea.h"

namespace ziq {

CFrame::~CFrame() = default;

CObject* CFrame::create()
{
    return new CFrame;
}

long CFrame::init()
{
    if (long err = CView::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    hasBorders = getBoolAttribute("has-borders");
    isFixedFrame = getBoolAttribute("is-fixed-frame");
    isIgnoreColorOpacity = getBoolAttribute("is-ignore-color-opacity");
    // Only framed views get the nine cell regions; an unframed view fills the view's whole clip
    // region instead.
    if (hasBorders)
        for (auto& column : pieceRegion)
            for (int32_t& region : column)
                region = addClipRegion();
    return 0;
}

long CFrame::handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip)
{
    if (long err = CView::handleViewAreaUpdate(total, clip))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The relayout waits for prepareDraw, so several updates before one draw cost a single layout.
    isAreaDirty = true;
    return 0;
}

bool CFrame::prepareDraw()
{
    getFirstLayerColor(5, true, fillColor, fillLevel);
    // Without borders only the fill remains, so a view with no fill colour reports nothing to
    // draw.
    if (!hasBorders)
        return fillColor != nullptr;
    if (isAreaDirty) {
        isAreaDirty = false;
        updateFrameAreas();
        updateFrameCoords();
    }
    if (isFrameShown)
        prepareDrawImage(6, true, pieceColors);
    return true;
}

void CFrame::updateFrameAreas()
{
    isFrameShown = false;
    // With no view area the cells keep their old rectangles, but the frame is hidden.
    if (!viewArea)
        return;
    CRectangle const& total = viewArea->totalRect;
    CRectangle const& frame = isFixedFrame ? viewArea->clipRect : total;
    double const w = frame.width, h = frame.height;
    if (w < MinCellSize || h < MinCellSize)
        return;
    double size[8][2] = {};
    for (int image : {6, 5, 7, 4})
        getFirstLayerSize(image, true, size[image][0], size[image][1]);
    // Each side is as thick as the larger of the two corner images on it.
    double left = std::max(size[6][0], size[4][0]);
    double right = std::max(size[7][0], size[5][0]);
    double top = std::max(size[6][1], size[7][1]);
    double bottom = std::max(size[4][1], size[5][1]);
    // Corners that don't fit give up the overflow equally: left 10 and right 6 in a width of 12
    // lose 2 each, leaving 8 and 4.
    if (left + right > w) {
        double const d = (left + right - w) / 2;
        left -= d;
        right -= d;
    }
    if (top + bottom > h) {
        double const d = (top + bottom - h) / 2;
        top -= d;
        bottom -= d;
    }
    double const widths[3] = {left, w - left - right, right};
    double const heights[3] = {top, h - top - bottom, bottom};
    double const xs[3] = {0.0, left, w - right};
    double const ys[3] = {0.0, top, h - bottom};
    // A fixed frame is laid out on the clip rectangle, so its cells move by that rectangle's
    // offset within the total one.
    double const shiftX = isFixedFrame ? frame.x - total.x : 0.0;
    double const shiftY = isFixedFrame ? frame.y - total.y : 0.0;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) {
            CRectangle cell;
            if (widths[c] > MinCellSize && heights[r] > MinCellSize) {
                cell = CRectangle{xs[c], ys[r], widths[c], heights[r]};
                // The frame counts as shown only when its top-left cell is larger than
                // MinCellSize. Smaller cells keep an empty rectangle, shifted like the rest.
                if (c == 0 && r == 0)
                    isFrameShown = true;
            }
            cell.x += shiftX;
            cell.y += shiftY;
            changeClipRegion(pieceRegion[c][r], cell);
        }
}

void CFrame::updateFrameCoords()
{
    // The right column and bottom row align to their far side and the others to the near side, so
    // each image sits against its own corner or edge.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            if (borderImage(c, r) >= 0)
                getAlignedImageCoords(borderImage(c, r), true, c == 2 ? 1 : -1, r == 2 ? 1 : -1, pieceRegion[c][r],
                                      piecePos[c][r]);
}

void CFrame::draw(CSector const& sector) const
{
    if (!hasBorders) {
        if (fillColor)
            drawFilledRect(sector, totalClipRegionIndex, fillColor, fillLevel);
        return;
    }
    // A frame too small to show draws nothing, not even its fill.
    if (!isFrameShown)
        return;
    if (fillColor)
        drawFilledRect(sector, pieceRegion[1][1], fillColor, fillLevel);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            if (borderImage(c, r) >= 0)
                drawImage(sector, borderImage(c, r), true, pieceColors, piecePos[c][r], pieceRegion[c][r], 1.0, c == 1,
                          r == 1, isIgnoreColorOpacity);
}

} // namespace ziq
