/*
 * Helpers that views call from their sector draw callbacks to paint images, layers, rectangles,
 * polylines and waveforms into one sector's bitmap, each cut to a clip region's piece for that
 * sector. drawAll wraps a callback: it points sector.target at scratch bitmaps for partial opacity
 * and for morphing between two looks, sets the look's image range and colour state on the sector,
 * calls the callback, merges the results back and restores the target. The other helpers take
 * their clip from getArea, subtract sector.area's corner to get sector-local positions, and
 * multiply opacity by the source's cumulative draw opacity.
 */
#include "UI/Views/CViewDraw.h"

#include <cmath>

#include "Core/App/CConsole.h"
#include "Other/Graphics/CBrush.h"
#include "Other/Graphics/CImage.h"
#include "Other/Graphics/CImageLayer.h"
#include "Other/Graphics/CImageSet.h"
#include "UI/Graphics/CLinearBitmap.h"
#include "UI/Graphics/CSector.h"
#include "UI/Graphics/CWaveform.h"
#include "UI/Views/CViewColors.h"

namespace ziq {

namespace {

int floorDiv(int a, int b)
{
    // Division that rounds toward negative infinity for positive b: floorDiv(-5, 4) is -((5 + 3) /
    // 4) = -2, where -5 / 4 gives -1.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int rangeStart(CImageSet const* set, CString const& lookRange, CString const& viewRange)
{
    return set->getRangeStartIndex(lookRange.isEmpty() ? viewRange : lookRange);
}

CString const& nameOf(CViewDrawSource const& source)
{
    // Serves only as the name in log lines, and is empty when the source has no full name.
    return source.fullName ? *source.fullName : CString::EmptyString;
}

} // namespace

void CViewDraw::drawAll(CSector& sector, CViewDrawSource const& source, CViewDrawLooks const& looks,
                        CRectangle const& clipRect, double cumulativeOpacity, bool isDebugArea, CDrawFunction draw,
                        void* context)
{
    if (clipRect.width <= MinVisibleSize || clipRect.height <= MinVisibleSize || cumulativeOpacity < MinOpacity)
        return;
    CLinearBitmap* const target = sector.target;
    if (!target)
        return;
    CRectangleInt const& area = sector.drawArea;
    bool const isTransparent = cumulativeOpacity < OpaqueOpacity;
    CLinearBitmap* surface = target;
    // With partial opacity the callback draws on a copy of the target's area, which is merged back
    // with cumulativeOpacity at the end.
    if (isTransparent) {
        sector.opacityBitmap.copyFromArea(*target, area);
        surface = &sector.opacityBitmap;
    }
    sector.target = surface;
    // The from look is drawn on a copy of the surface and merged with weight 1 - f. The to copy is
    // taken afterwards, so the to look lands on that blend and is merged with weight f. With f at
    // 0.25, the from look merges at 0.75 and the to look at 0.25. A look whose weight is at or
    // below MinLookWeight is skipped.
    if (looks.isMorphRunning) {
        double const f = looks.factor;
        sector.fromBitmap.copyFromArea(*surface, area);
        sector.target = &sector.fromBitmap;
        sector.imageSetRange = looks.fromRange;
        if (1.0 - f > MinLookWeight) {
            sector.colorStateIndex = looks.fromColorState;
            draw(context, sector);
            surface->mergeFromArea(sector.fromBitmap, 1.0 - f, area);
        }
        sector.toBitmap.copyFromArea(*surface, area);
        sector.target = &sector.toBitmap;
        sector.imageSetRange = looks.toRange;
        if (f > MinLookWeight) {
            sector.colorStateIndex = looks.toColorState;
            draw(context, sector);
            surface->mergeFromArea(sector.toBitmap, f, area);
        }
    } else {
        sector.imageSetRange = looks.fromRange;
        sector.colorStateIndex = looks.fromColorState;
        draw(context, sector);
    }
    // Only target is restored; the range and colour state stay as last set. The debug rectangle
    // therefore goes onto the real target before the transparent surface is merged over it.
    sector.target = target;
    if (isDebugArea)
        drawInvertedRect(source, sector, source.totalClipRegionIndex);
    if (isTransparent)
        target->mergeFromArea(*surface, cumulativeOpacity, area);
}

CImage* CViewDraw::findImage(CImageSet const* set, int number)
{
    // Rejects images without layers as well as numbers outside the set.
    if (!set || number < 0 || number >= set->getImageCount())
        return nullptr;
    CImage* image = set->getImage(number);
    return image && image->getLayerCount() > 0 ? image : nullptr;
}

CImage* CViewDraw::getImageNoContext(CViewDrawSource const& source, int index, bool isInRange, CString const& lookRange)
{
    if (!source.imageSet)
        return nullptr;
    // Unlike drawImage, this takes the range from the lookRange argument rather than the sector,
    // and it still returns an image with no layers.
    int const i = isInRange ? rangeStart(source.imageSet, lookRange, source.imageSetRange) + index : index;
    if (i < 0 || i >= source.imageSet->getImageCount())
        return nullptr;
    return source.imageSet->getImage(i);
}

void CViewDraw::prepareDrawImage(CViewDrawSource const& source, int index, bool isInRange, CString const& lookRange,
                                 CColorList& colors)
{
    // The list is cleared first, so any early return leaves it empty, and drawImage then refuses
    // it as a layer-count mismatch.
    colors.clear();
    CImage* image = getImageNoContext(source, index, isInRange, lookRange);
    if (!image || image->getLayerCount() == 0 || !source.colors)
        return;
    CViewColors* table = source.colors;
    table->update();
    // Builds one colour per layer, in layer order, from the layer's colour slot under the table's
    // current colour state; a disabled view gets the disabled colour for every layer.
    for (int l = 0; l < image->getLayerCount(); ++l) {
        if (source.isDrawDisabled)
            colors.add(table->disabledColor);
        else
            colors.add(table->getResolvedSlotColor(table->colorStateIndex, image->getLayer(l)->colorSlot));
    }
}

void CViewDraw::getAlignedImageCoords(CViewDrawSource const& source, int index, bool isInRange,
                                      CString const& lookRange, int alignH, int alignV, int clip, CPointInt& position)
{
    // Clip 0 is only logged; the computation still runs.
    if (clip == 0)
        CConsole::logLine(nameOf(source), "getAlignedImageCoords CLIP 0");
    CImage* image = getImageNoContext(source, index, isInRange, lookRange);
    CImageLayer const* layer = image ? image->getFirstLayer() : nullptr;
    // On any failure, position is left unchanged.
    if (!layer || !source.clipRegions || clip < 0 || clip >= source.clipRegions->getItemCount())
        return;
    // Alignment uses requestedRect, the unclipped rectangle. An align value of 0 centres, 1 aligns
    // to the right or bottom, and any other value keeps the left or top edge. A 100-wide region
    // and a 40-wide centred image give x + 30.
    CRectangle const& r = (*source.clipRegions)[clip].requestedRect;
    double const w = layer->current.imageWidth;
    double const h = layer->current.imageHeight;
    double x = r.x, y = r.y;
    if (alignH == 0)
        x += (r.width - w) * 0.5;
    else if (alignH == 1)
        x += r.width - w;
    if (alignV == 0)
        y += (r.height - h) * 0.5;
    else if (alignV == 1)
        y += r.height - h;
    position = CPointInt{static_cast<int32_t>(std::round(x)), static_cast<int32_t>(std::round(y))};
}

void CViewDraw::getFirstLayerSize(CViewDrawSource const& source, int index, bool isInRange, CString const& lookRange,
                                  double& width, double& height)
{
    CImage* image = getImageNoContext(source, index, isInRange, lookRange);
    CImageLayer const* layer = image ? image->getFirstLayer() : nullptr;
    // Both sizes are 0 when there is no image or layer.
    width = layer ? layer->current.imageWidth : 0.0;
    height = layer ? layer->current.imageHeight : 0.0;
}

void CViewDraw::getFirstLayerColor(CViewDrawSource const& source, int index, bool isInRange, CString const& lookRange,
                                   CColor const*& color, int& shade)
{
    color = nullptr;
    shade = 0;
    CImage* image = getImageNoContext(source, index, isInRange, lookRange);
    CImageLayer const* layer = image ? image->getFirstLayer() : nullptr;
    if (!layer || !source.colors)
        return;
    source.colors->update();
    // Here the layer's colorSlot indexes the colour names, not the slot names.
    color = source.colors->getResolvedColor(source.colors->colorStateIndex, layer->colorSlot);
    shade = layer->current.fillIndex;
}

bool CViewDraw::getArea(CViewDrawSource const& source, CSector const& sector, int clip, CRectangleInt& area)
{
    if (!source.clipRegions || clip < 0 || clip >= source.clipRegions->getItemCount() || !sector.target)
        return false;
    // sector.position holds the sector's column and row, and the area comes back in sector-local
    // pixels.
    return (*source.clipRegions)[clip].getSectorDrawArea(sector.position.x, sector.position.y, sector.drawArea, area);
}

int CViewDraw::firstTileStart(int position, int step, int edge)
{
    // Returns the tile start at or to the left of edge. Position 10, step 32 and edge 128 give 10
    // + 3 * 32 = 106; position 200 gives 200 - 3 * 32 = 104.
    return position + floorDiv(edge - position, step) * step;
}

void CViewDraw::drawImage(CViewDrawSource const& source, CSector const& sector, int index, bool isInRange,
                          CColorList const& colors, CPointInt const& position, int clip, double opacity, bool tileX,
                          bool tileY, bool opaque)
{
    if (!source.imageSet)
        return;
    // The range comes from the look that drawAll set on the sector, or else from the view's range.
    int const i = isInRange ? rangeStart(source.imageSet, sector.imageSetRange, source.imageSetRange) + index : index;
    CImage* image = findImage(source.imageSet, i);
    if (!image)
        return;
    int const layers = image->getLayerCount();
    // The colour list must come from prepareDrawImage for this same image.
    if (layers != colors.getItemCount()) {
        CConsole::logLine(nameOf(source), "PreparedColors mismatch");
        return;
    }
    CRectangleInt area;
    if (!getArea(source, sector, clip, area))
        return;
    double const weight = opacity * source.cumulativeDrawOpacity;
    int const sx = sector.area.x, sy = sector.area.y;
    if (!tileX && !tileY) {
        for (int l = 0; l < layers; ++l)
            sector.target->drawImageLayer(image->getLayer(l), position.x - sx, position.y - sy, area, colors[l], weight,
                                          opaque);
        return;
    }
    // The first layer's size sets the tile size for every layer.
    CImageLayer const* first = image->getFirstLayer();
    int const w = first->current.imageWidth;
    int const h = first->current.imageHeight;
    if (w <= 0 || h <= 0)
        return;
    // On an untiled axis the end is one past the start, so that loop runs once at the given
    // position. A tiled axis repeats from the first tile start to the sector's far edge, and every
    // copy gets the same clip area.
    int const x0 = tileX ? firstTileStart(position.x, w, sx) : position.x;
    int const y0 = tileY ? firstTileStart(position.y, h, sy) : position.y;
    int const xEnd = tileX ? sx + sector.area.width : x0 + 1;
    int const yEnd = tileY ? sy + sector.area.height : y0 + 1;
    for (int l = 0; l < layers; ++l)
        for (int y = y0; y < yEnd; y += h)
            for (int x = x0; x < xEnd; x += w)
                sector.target->drawImageLayer(image->getLayer(l), x - sx, y - sy, area, colors[l], weight, opaque);
}

void CViewDraw::drawImageLayer(CViewDrawSource const& source, CSector const& sector, CImageLayer const* layer,
                               CPointInt const& position, int clip, CColor const* colour, double opacity,
                               bool isDisabledText, bool opaque)
{
    CRectangleInt area;
    if (!layer || !getArea(source, sector, clip, area))
        return;
    // A disabled view replaces the colour with the disabled text colour or the disabled colour.
    if (source.isDrawDisabled && source.colors)
        colour = isDisabledText ? source.colors->disabledTextColor : source.colors->disabledColor;
    sector.target->drawImageLayer(layer, position.x - sector.area.x, position.y - sector.area.y, area, colour,
                                  opacity * source.cumulativeDrawOpacity, opaque);
}

void CViewDraw::drawFilledRect(CViewDrawSource const& source, CSector const& sector, int clip, CColor const* colour,
                               int shade)
{
    CRectangleInt area;
    if (!getArea(source, sector, clip, area))
        return;
    if (source.isDrawDisabled && source.colors)
        colour = source.colors->disabledColor;
    sector.target->drawFilledRect(area, colour, shade, source.cumulativeDrawOpacity);
}

void CViewDraw::drawInvertedRect(CViewDrawSource const& source, CSector const& sector, int clip)
{
    CRectangleInt area;
    if (getArea(source, sector, clip, area))
        sector.target->drawInvertedRect(area, 255, 255, 255, 64, 0.0);
}

void CViewDraw::drawPolyLine(CViewDrawSource const& source, CSector const& sector, CPointBuffer const& points,
                             int count, CBrush const* brush, double opacity, CColor const* colour, int shade,
                             bool isOnePointPerColumn)
{
    // count is capped at the buffer size.
    count = count < points.getSize() ? count : points.getSize();
    if (!brush || count <= 0)
        return;
    CRectangleInt area;
    if (!getArea(source, sector, source.totalClipRegionIndex, area))
        return;
    CPoint const* first = points.getData();
    int n = count;
    // Points are taken as one per pixel column starting at first[0].x, so column x maps to index x
    // - x0. Only points from pad columns left of the clip to pad columns past its right edge are
    // drawn. With x0 at 0, sector x at 128, clip x 0, width 128 and brush width 3, pad is 3, skip
    // is 125 and last is 260 or count.
    if (isOnePointPerColumn) {
        int const x0 = static_cast<int>(std::floor(first[0].x));
        int const pad = static_cast<int>(std::ceil(0.5 * brush->getWidth())) + 1;
        int const left = sector.area.x + area.x - pad;
        int const right = sector.area.x + area.x + area.width + pad + 1;
        if (right <= x0)
            return;
        int const skip = left > x0 ? left - x0 : 0;
        if (skip >= count)
            return;
        int const last = right - x0 < count ? right - x0 : count; // exclusive
        first += skip;
        n = last - skip;
        if (n <= 0)
            return;
    }
    // The negated sector corner turns window coordinates into sector-local ones.
    sector.target->drawPolyLine(first, n, -sector.area.x, -sector.area.y, brush, area, colour, shade,
                                opacity * source.cumulativeDrawOpacity);
}

void CViewDraw::drawPolyLineFast(CViewDrawSource const& source, CSector const& sector, CPointBuffer const& points,
                                 int count, double opacity, CColor const* colour, int shade, bool isPerPixel,
                                 bool isFilled)
{
    count = count < points.getSize() ? count : points.getSize();
    if (count <= 0)
        return;
    CRectangleInt area;
    if (!getArea(source, sector, source.totalClipRegionIndex, area))
        return;
    double const weight = opacity * source.cumulativeDrawOpacity;
    CLinearBitmap* bitmap = sector.target;
    int const dx = -sector.area.x, dy = -sector.area.y;
    CPoint const* first = points.getData();
    if (!isPerPixel) {
        if (isFilled)
            bitmap->drawPolyLineFilled(first, count, dx, dy, area, colour, shade, weight);
        else
            bitmap->drawPolyLineFast(first, count, dx, dy, area, colour, shade, weight);
        return;
    }
    // Here x0 is sector-local, and one point is kept on each side of the clip. A first x of 100 in
    // a sector at 128, with clip x 0 and width 128, gives x0 -28, skip 27 and last 157, so points
    // from local x -1 to 128 are drawn.
    int const x0 = static_cast<int>(std::floor(first[0].x - sector.area.x));
    if (area.x + area.width <= x0)
        return;
    int const skip = area.x - 1 > x0 ? area.x - 1 - x0 : 0;
    int const last = area.x + area.width - x0 + 1 < count ? area.x + area.width - x0 + 1 : count;
    if (skip >= last)
        return;
    if (isFilled)
        bitmap->drawPolyLineFilled(first + skip, last - skip, dx, dy, area, colour, shade, weight);
    else
        bitmap->drawPolyLineFastPerPixel(first + skip, last - skip, dx, dy, area, colour, shade, weight);
}

void CViewDraw::drawWaveform(CViewDrawSource const& source, CSector const& sector, CRectangle const& rect,
                             CWaveform const& waveform, CBrush const* brush, CColor const* colour, int shade,
                             CColor const* gridColour, int gridShade, bool isColumns)
{
    if (!brush)
        return;
    CRectangleInt area;
    // A clip piece with no width or height draws nothing.
    if (!getArea(source, sector, source.totalClipRegionIndex, area) || area.width <= 0 || area.height <= 0)
        return;
    waveform.drawWaveform(rect, sector.target, -sector.area.x, -sector.area.y, area, colour, shade,
                          source.cumulativeDrawOpacity, gridColour, gridShade, brush, isColumns);
}

} // namespace ziq
