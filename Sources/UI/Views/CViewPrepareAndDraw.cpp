// The view's side of drawing: the per-frame prepare step on the main thread,
// the composition into a sector and the helpers controls draw with, and the
// view's clip regions.
#include "Other/Graphics/CImage.h"
#include "Other/Graphics/CImageLayer.h"
#include "UI/Graphics/CSector.h"
#include "UI/Views/CView.h"
#include "UI/Layout/CViewArea.h"

namespace ziq {

namespace {

// Adapts a view to CViewDraw's plain function pointer; the context is the view that drawAll
// passes.
void drawThunk(void* context, CSector const& sector)
{
    static_cast<CView const*>(context)->draw(sector);
}

// A range seldom changes between frames: copied only when it does.
void assignChanged(CString& to, CString const& from)
{
    if (to != from)
        to = from;
}

} // namespace

// Builds a fresh source from the view's current state, unlike drawSource, which is the copy taken
// when the frame is prepared.
CViewDrawSource CView::makeDrawSource() const
{
    CViewDrawSource s;
    fillDrawSource(s);
    return s;
}

void CView::fillDrawSource(CViewDrawSource& s) const
{
    // Clip regions are passed by pointer, so later updates to the regions are seen without
    // refilling the source.
    s.clipRegions = &clipRegions;
    s.totalClipRegionIndex = totalClipRegionIndex;
    s.colors = viewColors;
    s.imageSet = imageSet;
    assignChanged(s.imageSetRange, imageSetRange);
    s.cumulativeDrawOpacity = cumulativeDrawOpacity;
    s.isDrawDisabled = isDrawDisabled;
    s.fullName = &getFullName();
}

// Prepares the view at most once per frame. A second call with the same frame number, or an older
// one, returns the cached answer; for example, calls for frames 5, 5 and 6 prepare twice.
bool CView::getIsPrepareDraw(int frame)
{
    if (preparedFrame >= frame)
        return isPrepareDraw;
    preparedFrame = frame;
    isDrawDisabled = getIsDisabled();
    CMorphTransition const& m = morphTransition;
    drawLooks.isMorphRunning = isMorphTransitionRunning;
    drawLooks.factor = m.factor;
    // Both looks use state 0 when the view has no colour table.
    drawLooks.fromColorState = drawLooks.toColorState = 0;
    assignChanged(drawLooks.fromRange, m.fromState.imageSetRange);
    assignChanged(drawLooks.toRange, m.toState.imageSetRange);
    if (viewColors) {
        // Both looks' colour states are added and resolved here, so that the
        // render threads only read the table.
        if (!isSharedColors) {
            drawLooks.fromColorState = viewColors->addColorState(m.fromState.colorState);
            // With no morph running, both looks read the same state.
            drawLooks.toColorState =
                isMorphTransitionRunning ? viewColors->addColorState(m.toState.colorState) : drawLooks.fromColorState;
            viewColors->colorStateIndex = drawLooks.fromColorState;
        } else {
            // A shared table keeps whatever state index it already holds, and both looks use it.
            drawLooks.fromColorState = drawLooks.toColorState = viewColors->colorStateIndex;
        }
        viewColors->update();
    }
    // The snapshot is taken after the colours are resolved, so the render threads read this
    // frame's values.
    fillDrawSource(drawSource);
    isPrepareDraw = prepareDraw();
    return isPrepareDraw;
}

// The base view draws nothing; controls override this.
void CView::draw(CSector const&) const {}

void CView::drawAll(CSector& sector) const
{
    CRectangle const clip = viewArea ? viewArea->clipRect : CRectangle{};
    // The void* context needs a non-const pointer; drawThunk casts it back to const before calling
    // draw.
    CViewDraw::drawAll(sector, drawSource, drawLooks, clip, cumulativeOpacity, isDebugArea, &drawThunk,
                       const_cast<CView*>(this));
}

// The main-thread helpers use the current look's range and a freshly built source.
CImage* CView::getImageNoContext(int index, bool isInRange) const
{
    return CViewDraw::getImageNoContext(makeDrawSource(), index, isInRange, morphTransition.fromState.imageSetRange);
}

void CView::prepareDrawImage(int index, bool isInRange, CColorList& colors)
{
    CViewDraw::prepareDrawImage(makeDrawSource(), index, isInRange, morphTransition.fromState.imageSetRange, colors);
}

// Fills one colour per image layer, using the sector's range and colour state. All layers get the
// disabled colour while drawing is disabled. The list stays empty without an image or a colour
// table.
void CView::getImageColors(CSector const& sector, int index, bool isInRange, CColorList& colors) const
{
    colors.clear();
    CImage* image = CViewDraw::getImageNoContext(drawSource, index, isInRange, sector.imageSetRange);
    if (!image || !viewColors)
        return;
    for (int l = 0; l < image->getLayerCount(); ++l)
        colors.add(isDrawDisabled
                       ? viewColors->disabledColor
                       : viewColors->getResolvedSlotColor(sector.colorStateIndex, image->getLayer(l)->colorSlot));
}

void CView::getAlignedImageCoords(int index, bool isInRange, int alignH, int alignV, int clip,
                                  CPointInt& position) const
{
    CViewDraw::getAlignedImageCoords(makeDrawSource(), index, isInRange, morphTransition.fromState.imageSetRange,
                                     alignH, alignV, clip, position);
}

void CView::getFirstLayerSize(int index, bool isInRange, double& width, double& height) const
{
    CViewDraw::getFirstLayerSize(makeDrawSource(), index, isInRange, morphTransition.fromState.imageSetRange, width,
                                 height);
}

void CView::getFirstLayerColor(int index, bool isInRange, CColor const*& color, int& shade)
{
    CViewDraw::getFirstLayerColor(makeDrawSource(), index, isInRange, morphTransition.fromState.imageSetRange, color,
                                  shade);
}

void CView::drawImage(CSector const& sector, int index, bool isInRange, CColorList const& colors,
                      CPointInt const& position, int clip, double opacity, bool tileX, bool tileY, bool opaque) const
{
    CViewDraw::drawImage(drawSource, sector, index, isInRange, colors, position, clip, opacity, tileX, tileY, opaque);
}

void CView::drawImageLayer(CSector const& sector, CImageLayer* layer, CPointInt const& position, int clip,
                           CColor const* colour, double opacity, bool isDisabledText, bool opaque) const
{
    CViewDraw::drawImageLayer(drawSource, sector, layer, position, clip, colour, opacity, isDisabledText, opaque);
}

void CView::drawFilledRect(CSector const& sector, int clip, CColor const* colour, int shade) const
{
    CViewDraw::drawFilledRect(drawSource, sector, clip, colour, shade);
}

void CView::drawInvertedRect(CSector const& sector, int clip) const
{
    CViewDraw::drawInvertedRect(drawSource, sector, clip);
}

void CView::drawPolyLine(CSector const& sector, CPointBuffer const& points, int count, CBrush const* brush,
                         double opacity, CColor const* colour, int shade, bool isOnePointPerColumn) const
{
    CViewDraw::drawPolyLine(drawSource, sector, points, count, brush, opacity, colour, shade, isOnePointPerColumn);
}

void CView::drawPolyLineFast(CSector const& sector, CPointBuffer const& points, int count, double opacity,
                             CColor const* colour, int shade, bool isPerPixel, bool isFilled) const
{
    CViewDraw::drawPolyLineFast(drawSource, sector, points, count, opacity, colour, shade, isPerPixel, isFilled);
}

void CView::drawWaveform(CSector const& sector, CRectangle const& rect, CWaveform const& waveform, CBrush const* brush,
                         CColor const* colour, int shade, CColor const* gridColour, int gridShade, bool isColumns) const
{
    CViewDraw::drawWaveform(drawSource, sector, rect, waveform, brush, colour, shade, gridColour, gridShade, isColumns);
}

// Every region after the first gets region 0 as its parent; returns the new region's index.
int CView::addClipRegion()
{
    CViewClipRegion& region = clipRegions.add();
    if (clipRegions.getItemCount() > 1)
        region.parentRegion = &clipRegions[0];
    return clipRegions.getItemCount() - 1;
}

// Only regions after the total region can be changed. The rectangle is relative to the view, so x
// 5 in a view whose total rect starts at x 100 becomes 105.
void CView::changeClipRegion(int index, CRectangle const& rect)
{
    if (index <= totalClipRegionIndex || index >= clipRegions.getItemCount())
        return;
    CRectangle const origin = viewArea ? viewArea->totalRect : CRectangle{};
    clipRegions[index].requestedRect = CRectangle{rect.x + origin.x, rect.y + origin.y, rect.width, rect.height};
    clipRegions[index].doUpdate();
}

void CView::clearClipRegion(int index)
{
    if (index <= totalClipRegionIndex || index >= clipRegions.getItemCount())
        return;
    // An empty requested rectangle clears the region, while the region itself keeps its index.
    clipRegions[index].requestedRect = CRectangle{};
    clipRegions[index].doUpdate();
}

} // namespace ziq
