// The control surface's frame: prepareDraw queues what the frame shows, with
// every colour, position and brush resolved on the main thread; draw
// replays the queue into one sector on a render thread.
#include <cmath>

#include "Core/App/CErrorCodeInfo.h"
#include "Other/Graphics/CBrushSet.h"
#include "UI/Controls/Surface/CControlSurfaceSelection.h"
#include "UI/Controls/Surface/CControlSurfaceSweep.h"
#include "UI/Controls/Surface/CControlSurfaceVisual.h"
#include "UI/Layout/CViewArea.h"

namespace ziq {

// Returns the set's brush whose width is nearest to width. On a tie the first one wins, since only
// a strictly smaller distance replaces it. For example, widths 1, 3 and 5 asked for 4.5 give 5.
// Returns null when there is no set or the set is empty.
CBrush const* CControlSurfaceVisual::findBrush(double width) const
{
    if (!brushSet)
        return nullptr;
    CBrush const* found = nullptr;
    double best = 99999.0;
    for (int i = 0; i < brushSet->getBrushCount(); ++i) {
        CBrush const* brush = brushSet->getBrush(i);
        double const distance = std::fabs(brush->getWidth() - width);
        if (distance < best) {
            best = distance;
            found = brush;
        }
    }
    return found;
}

// Every queue method appends through here; each caller then fills the fields its item type uses.
CControlSurfaceVisual::CDrawQueueItem& CControlSurfaceVisual::queueItem(int type)
{
    CDrawQueueItem& item = drawQueue.add();
    item.type = type;
    return item;
}

// Records an image draw whose position, clip region, opacity and tiling draw later passes to
// drawImage as recorded.
void CControlSurfaceVisual::queueDrawImage(int image, bool isFromRange, CPointInt const& position, int clip,
                                           double opacity, bool isTiledX, bool isTiledY, bool drawFlag)
{
    CDrawQueueItem& item = queueItem(CDrawQueueItem::Image);
    item.imageIndex = image;
    item.isFromRange = isFromRange;
    item.position = position;
    item.clipRegion = clip;
    item.opacity = opacity;
    item.isTiledX = isTiledX;
    item.isTiledY = isTiledY;
    item.drawFlag = drawFlag;
    // Fixed now: later base colours do not reach a queued item.
    prepareDrawImage(image, isFromRange, item.colors);
}

// Queues a fill of a whole clip region in one colour; shade is left as queueItem returns it.
void CControlSurfaceVisual::queueFilledRect(int clip, CColor const* color)
{
    CDrawQueueItem& item = queueItem(CDrawQueueItem::FilledRect);
    item.clipRegion = clip;
    item.color = color;
}

// Queues a two-point line. Opacity, shade and column spacing are left as queueItem returns them.
void CControlSurfaceVisual::queuePolyLine(CPoint const& from, CPoint const& to, CBrush const* brush,
                                          CColor const* color)
{
    CDrawQueueItem& item = queueItem(CDrawQueueItem::PolyLine);
    item.points.reset(2);
    item.points[0] = from;
    item.points[1] = to;
    item.brush = brush;
    item.color = color;
}

// True only while a sweep exists, holds temporary points and its tempPoint is index. Both
// queuePoints and queueSelection skip such a point.
bool CControlSurfaceVisual::isSweepPoint(CCSPointIndex const& index) const
{
    CControlSurfaceSweep const* s = sweep.get();
    return s && s->tempPoints.getItemCount() > 0 && s->tempPoint == index;
}

bool CControlSurfaceVisual::isSelected(CCSPointIndex const& index) const
{
    return selection && selection->selectedPoints.find(index) >= 0;
}

// Queues the non-slider background: the crosshair as two filled regions (hidden while panning),
// then the segment lines, then the simple x/y baseline.
void CControlSurfaceVisual::queueNotSliderParts()
{
    if (isCrosshairShown && !isPanning) {
        queueFilledRect(crosshairClipRegionX, viewColors->getColor(4));
        queueFilledRect(crosshairClipRegionY, viewColors->getColor(4));
    }
    if (!isDrawSegments)
        return;
    for (int i = 0; i < drawSegments.getItemCount(); ++i) {
        CCSSegmentStruct const& s = drawSegments[i];
        // Segments with fewer than two points are skipped, and only the first two points of a
        // segment are drawn.
        if (s.points.getSize() < 2)
            continue;
        // The hovered segment uses the brush nearest to 4.5 instead of 3.0, but not while
        // isSimpleXYReordered is set.
        bool const hovered = i == hoveredSegment && !isSimpleXYReordered;
        queuePolyLine(s.points[0], s.points[1], findBrush(hovered ? 4.5 : 3.0), s.color);
    }
    // In simple x/y mode with no segments, a current layer whose uiParamXY has a bridge gets a
    // thin horizontal line across the surface at half its height.
    if (isSimpleXYParamMode && drawSegments.getItemCount() == 0 && layers.getItemCount() > 0 && currentLayer >= 0 &&
        currentLayer < layers.getItemCount() && layers[currentLayer].uiParamXY &&
        layers[currentLayer].uiParamXY->getBridge()) {
        CRectangle const total = viewArea ? viewArea->totalRect : CRectangle{};
        CPoint const from{total.x + surfaceArea.x, total.y + surfaceArea.y + surfaceArea.height * 0.5};
        queuePolyLine(from, CPoint{from.x + surfaceArea.width, from.y}, findBrush(1.0), viewColors->getColor(2));
    }
}

// Queues one image per drawn point. Sweep points, points with a layer number out of range, and
// points of freeform or hidden-point layers are skipped.
void CControlSurfaceVisual::queuePoints()
{
    CRectangle const total = viewArea ? viewArea->totalRect : CRectangle{};
    for (int i = 0; i < drawPoints.getItemCount(); ++i) {
        CCSDrawPoint const& d = drawPoints[i];
        if (isSweepPoint(d.index) || d.index.layer < 0 || d.index.layer >= layers.getItemCount())
            continue;
        CCSLayerStruct const& layer = layers[d.index.layer];
        if (layer.isFreeformDrawing || layer.isPointsHidden)
            continue;
        // Clip regions are added only as needed, one for each draw-point number, and reused in
        // later frames. Each is reset to a one-unit-wide, full-height column at the point's x.
        if (d.isAnchorLine) {
            while (anchorLineClipRegions.getItemCount() <= i)
                anchorLineClipRegions.add(addClipRegion());
            changeClipRegion(anchorLineClipRegions[i], CRectangle{d.visualPosition.x, 0.0, 1.0, total.height});
            queueFilledRect(anchorLineClipRegions[i], viewColors->getColor(5));
        }
        // During a freehand stroke, every point of an editable, active layer shows its hover
        // colour, the same points handleFreeHandMode may set. The colour has to be set before
        // queuing, because queueDrawImage resolves colours at that moment.
        bool const hover =
            (isFreehandButtonDown && layer.isEditable && !layer.isInactive) || hoveredPoints.find(d.index) >= 0;
        viewColors->setBaseColorName(hover ? d.colorName + "_Hover" : d.colorName);
        int image = d.imageIndex;
        // In slider mode a selected point uses the next image. An unselected one first gets a
        // shadow image at offset 5, unless shadows are hidden.
        if (isSliderMode) {
            if (isSelected(d.index))
                image += 1;
            else if (!isShadowHidden)
                queueDrawImage(d.imageIndex + 5, true, d.pixelPosition, totalClipRegionIndex, ShadowOpacity, false,
                               false, false);
        }
        // For example, a point of an inactive layer that is out of range draws at InactiveOpacity
        // × 0.5.
        double opacity = layer.isInactive ? InactiveOpacity : 1.0;
        if (!d.isInRange)
            opacity *= 0.5;
        queueDrawImage(image, true, d.pixelPosition, totalClipRegionIndex, opacity, false, false, false);
    }
}

// Queues the selection overlays over the points, then the rubber band if it is shown.
void CControlSurfaceVisual::queueSelection()
{
    viewColors->setBaseColorName("CSSelectLine");
    CCSPointIndex const* activePtr = selection ? selection->getActivePoint() : nullptr;
    CCSPointIndex const active = activePtr ? *activePtr : CCSPointIndex();
    for (int i = 0; i < drawPoints.getItemCount(); ++i) {
        CCSDrawPoint const& d = drawPoints[i];
        if (isSweepPoint(d.index) || d.index.layer < 0 || d.index.layer >= layers.getItemCount())
            continue;
        CCSLayerStruct const& layer = layers[d.index.layer];
        if (layer.isFreeformDrawing)
            continue;
        bool selected = isSelected(d.index);
        bool const isActive = active.isDefined() && active == d.index;
        // While the rubber band is shown and not zooming, points inside it are drawn as they would
        // be selected. Points of inactive or hidden layers show unselected, points of editable
        // layers show selected, and the rest keep their real state. The selection itself is not
        // changed.
        if (isSelectionAreaShown && !isZoomAreaSelecting &&
            isInsideSelectionArea(d.visualPosition.x, d.visualPosition.y)) {
            if (layer.isInactive || layer.isPointsHidden)
                selected = false;
            else if (layer.isEditable)
                selected = true;
        }
        if (isActive) {
            // For example, image 5 gives 25 and image 12 gives 22. Image 35 gives 45, which falls
            // in 40..49 and becomes 75.
            int overlay = d.imageIndex <= 9 ? d.imageIndex + 20 : d.imageIndex + 10;
            if (overlay >= 40 && overlay <= 49)
                overlay += 30;
            queueDrawImage(overlay, true, d.pixelPosition, totalClipRegionIndex, 1.0, false, false, false);
        } else if (selected) {
            queueDrawImage(d.imageIndex + 10, true, d.pixelPosition, totalClipRegionIndex, SelectedOverlayOpacity,
                           false, false, false);
        }
    }
    // The band is a filled region followed by four tiled edges. Entries 0 and 1 of
    // selectionEdgePositions tile along x, and entries 2 and 3 tile along y.
    if (!isSelectionAreaShown)
        return;
    queueFilledRect(selectionClipRegion, viewColors->getColor(0));
    queueDrawImage(RubberBandEdgeX, true, selectionEdgePositions[0], selectionClipRegion, 1.0, true, false, false);
    queueDrawImage(RubberBandEdgeX, true, selectionEdgePositions[1], selectionClipRegion, 1.0, true, false, false);
    queueDrawImage(RubberBandEdgeY, true, selectionEdgePositions[2], selectionClipRegion, 1.0, false, true, false);
    queueDrawImage(RubberBandEdgeY, true, selectionEdgePositions[3], selectionClipRegion, 1.0, false, true, false);
}

// Runs the pending surface, hover, selection and export updates first, then rebuilds drawQueue. It
// returns false, and leaves the queue as it was, when there is nothing to show, while a sweep
// holds temporary points in simple x/y mode, or when there are no view colours.
bool CControlSurfaceVisual::prepareDraw()
{
    if (isSurfaceUpdatePending) {
        isSurfaceUpdatePending = false;
        logAndDrop(updateControlSurface());
    }
    if (isHoverChanged) {
        isHoverChanged = false;
        logAndDrop(updateCurrentGraphPointAttr(false));
    }
    logAndDrop(updateSelectionContext());
    if (selection)
        selection->actualizeNextActivePoint();
    logAndDrop(updateExportedDBDelta());

    if (!isSliderMode && !isSelectionAreaShown && drawSegments.getItemCount() == 0 && !isSimpleXYParamMode &&
        drawPoints.getItemCount() == 0 && !isCrosshairShown)
        return false;
    if (isSimpleXYParamMode && sweep.get() && sweep.get()->tempPoints.getItemCount() > 0)
        return false;
    if (!viewColors)
        return false;

    drawQueue.clear();
    // The configured base colour name is saved here and restored at the end, so the names set
    // while queuing (pit, hover, select line) do not outlast the frame.
    CString const configured = viewColors->baseColorName;
    if (isSliderMode) {
        viewColors->setBaseColorName("CSSliderBarPit");
        // At most MaxSliders bars are drawn. Each bar has a start image, a middle clipped to the
        // bar's own region, and an end image.
        for (int s = 0; s < sliderCount && s < MaxSliders; ++s) {
            CSliderBar const& bar = sliderBars[s];
            queueDrawImage(bar.imageBase + 2, true, bar.startPosition, totalClipRegionIndex, 1.0, false, false, false);
            queueDrawImage(bar.imageBase + 3, true, bar.startPosition, bar.clipRegion, 1.0, false, false, false);
            queueDrawImage(bar.imageBase + 4, true, bar.endPosition, totalClipRegionIndex, 1.0, false, false, false);
        }
    } else {
        queueNotSliderParts();
    }
    queuePoints();
    // In slider mode, selection shows only as the next image chosen in queuePoints.
    if (!isSliderMode)
        queueSelection();
    viewColors->setBaseColorName(configured);
    return true;
}

// Reads only the queue and replays its items in the order they were queued. Items of any other
// type are skipped.
void CControlSurfaceVisual::draw(CSector const& sector) const
{
    for (int i = 0; i < drawQueue.getItemCount(); ++i) {
        CDrawQueueItem const& item = drawQueue[i];
        switch (item.type) {
        case CDrawQueueItem::FilledRect:
            drawFilledRect(sector, item.clipRegion, item.color, item.shade);
            break;
        case CDrawQueueItem::Image:
            drawImage(sector, item.imageIndex, item.isFromRange, item.colors, item.position, item.clipRegion,
                      item.opacity, item.isTiledX, item.isTiledY, item.drawFlag);
            break;
        case CDrawQueueItem::PolyLine:
            drawPolyLine(sector, item.points, item.points.getSize(), item.brush, item.opacity, item.color, item.shade,
                         item.isColumnSpaced);
            break;
        default:
            break;
        }
    }
}

} // namespace ziq
