/*
 * Mirrors and drives another view's scroll position along one axis. offset and ratio are the
 * fractions of the scrolled view's virtual extent that lie in view: they are read from its view
 * area and written back through its "offset-x/y" and "ratio-x/y" attributes and, in registered
 * mode, through two UI params. displayOffset and displayRatio describe the drawn thumb, which
 * getMinThumbRatio keeps from getting too small, so a tiny real range moves inside an enlarged
 * thumb. updateScroller syncs from the view; updateAreas turns the display values into clip
 * regions, image coordinates and hit rectangles, which prepareDraw and draw then use. Param
 * changes, rebinding and the scrolled view's UpdateScroller events all lead back to
 * updateScroller.
 */
#include "UI/Controls/Scrollers/CScrollerBar.h"

#include <cmath>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObjectCreate.h"
#include "UI/Layout/CExpressionSystem.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Params/CUIParam.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Controls/CControlEvents.h"

namespace ziq {

namespace {

// Half away from zero.
double scrollerRound(double x)
{
    // For example, 2.5 gives 3 and -2.5 gives -3, where a plain floor(x + 0.5) would give -2.
    return x < 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5);
}

// The low bound is tested first, so when high < low any x at or above low returns high; clamp(0.5,
// 0, 0.3) is 0.3.
double scrollerClamp(double x, double low, double high)
{
    if (x < low)
        return low;
    return x > high ? high : x;
}

} // namespace

CScrollerBar::CDrawData::~CDrawData()
{
    colors.clear();
}

// Null for an image that the last prepareDraw did not prepare; draw skips such images.
CColorList const* CScrollerBar::CDrawData::find(int image) const
{
    auto* node = colors.findNode(image);
    return node ? &node->value : nullptr;
}

CScrollerBar::CScrollerBar()
{
    // Both disable options start on; init turns off the missing one.
    isDisableOnMissingParam = true;
    isDisableOnInactiveParam = true;
}

CScrollerBar::~CScrollerBar()
{
    scrolledView.reset();
}

CObject* CScrollerBar::create()
{
    return new CScrollerBar;
}

void CScrollerBar::registerHandlers(CObjectHandlers& handlers)
{
    // Base handlers first; attribute handlers receive the event's value, plain handlers do not.
    CView::registerHandlers(handlers);
    handlers.regEvent(CControlEvents::ChangeRatioBy, CAttrEventHandler(&_onChangeRatioBy));
    handlers.regEvent(CControlEvents::Scroll, CAttrEventHandler(&_onScroll));
    handlers.regEvent(CControlEvents::ScrollBy, CAttrEventHandler(&_onScrollBy));
    handlers.regEvent(CControlEvents::ScrollStart, CAttrEventHandler(&_onScrollStart));
    handlers.regEvent(CControlEvents::ScrollStop, CPlainEventHandler(&_onScrollStop));
    handlers.regEvent(CControlEvents::ScrollTimer, CPlainEventHandler(&_onScrollTimer));
    handlers.regEvent(CControlEvents::ScrolledViewChanged, CPlainEventHandler(&_onScrolledViewChanged));
    handlers.regEvent(CControlEvents::SwitchSnapshot, CPlainEventHandler(&_onSwitchSnapshot));
    handlers.regEvent(CViewEvents::UpdateScroller, CPlainEventHandler(&_onUpdateScroller));
}

long CScrollerBar::init()
{
    if (long err = CView::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Documents give the bar no parameters: that must not disable it.
    isDisableOnMissingParam = false;
    offsetParamId = registerUIParam(".ui-param-offset", true);
    ratioParamId = registerUIParam(".ui-param-ratio", true);
    isResizeable = getBoolAttribute("is-resizeable");
    isShowRealRange = getBoolAttribute("is-show-real-range");
    isSnapshotsEnabled = getBoolAttribute("is-snapshots-enabled");
    isVertical = getBoolAttribute("is-vertical");
    // updateShownState makes "shown" changes immediate during the first second after this time.
    initTime = getTime();
    // One clip region per image slot, indexed by the Image constants; the real-range strip gets
    // its own only when shown.
    for (int& region : clipRegions)
        region = addClipRegion();
    if (isShowRealRange)
        realRangeClipRegion = addClipRegion();

    // The timer child gets its frame rate from "scroll-fps" and its type from "timer-tag"; failing
    // to create it fails init.
    CAttributeMap creation;
    creation["fps"] = getDoubleAttribute("scroll-fps");
    CObject* timer = nullptr;
    if (long err = createChild(timer, getStringAttribute("timer-tag"), "scroll-timer", false, &creation, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    scrollTimer = timer;

    viewColors->setSlotColor(0, CString());
    viewColors->setSlotColor(1, CString("Edge"));
    if (long err = updateScroller())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // A resizeable bar keeps its parent shown permanently, since updateShownState leaves
    // resizeable bars alone.
    if (isResizeable && parentView) {
        if (long err = parentView->setState(CString("shown"), true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (CObject* parent = getParent()) {
        // Follows the parent's "scrolled-view" attribute; ScrolledViewChanged tells this bar when
        // the target changes.
        scrolledView.bind(parent, CString(), CControlEvents::ScrolledViewChanged, this, "scrolled-view");
        CString const& path = parent->getStringAttribute("scrolled-view");
        if (!path.isEmpty())
            listenObject(parent->buildObjectName(path), CViewEvents::UpdateScroller, CViewEvents::UpdateScroller);
    }
    return 0;
}

void CScrollerBar::performRelease()
{
    // Ended while the view still finds its window's pointer record.
    dragInfo.stop();
    // Clearing the part also matters because onUpdateScroller does nothing while a part is
    // dragged.
    dragPart = PartNone;
    // The release ended every subscription before it freed the children,
    // "scroll-timer" among them: the pointer must not be used here.
    scrollTimer = nullptr;
    CView::performRelease();
}

double CScrollerBar::getLength() const
{
    if (!viewArea)
        return 0.0;
    // Zero without a view area, which callers' MinLength checks treat as a bar too short to lay
    // out.
    return viewArea->get(isVertical ? CViewArea::sizeY : CViewArea::sizeX);
}

double CScrollerBar::getMinThumbRatio() const
{
    double const length = getLength();
    if (length < MinLength)
        return 1.0;
    // Pixels clipped to the bar length, as a fraction: with a length of 200 and MinThumbPixels of
    // 20 this is 0.1; a bar shorter than MinThumbPixels gives 1.
    return std::fmin(length, MinThumbPixels) / length;
}

void CScrollerBar::readViewPosition(CView* view, double& viewOffset, double& viewRatio) const
{
    CViewArea const* area = view->viewArea;
    // A view that cannot scroll counts as fully visible, and ratio 1 unsets the parent's "shown"
    // state.
    if (!area || !area->isScrollable) {
        viewOffset = 0.0;
        viewRatio = 1.0;
        return;
    }
    viewOffset = area->get(isVertical ? CViewArea::virtualOffsetY : CViewArea::virtualOffsetX);
    viewRatio = area->get(isVertical ? CViewArea::virtualRatioY : CViewArea::virtualRatioX);
}

long CScrollerBar::writeViewAttribute(CView* view, bool isRatio, double value)
{
    char const* name = isRatio ? (isVertical ? "ratio-y" : "ratio-x") : (isVertical ? "offset-y" : "offset-x");
    if (long err = view->setAttribute(CString(name), value, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CScrollerBar::writeParam(int id, double value)
{
    // The bar's own write arrives at handleUIParam as an element change, so it does not move the
    // view again.
    if (!isRegisteredMode || !isParamsActive)
        return;
    CUIParam* param = getDeclaredParam(id);
    if (!param)
        return;
    CSubDouble sub;
    sub[0] = value;
    param->setAutomationValue(0, sub, -1);
}

long CScrollerBar::setScrollOffset(double value, bool isSetView, bool isMoveDisplay)
{
    CView* view = scrolledView.get();
    if (!view)
        return 0;
    // Event parameters are outside input.
    if (!std::isfinite(value))
        return 0;
    // The offset stays in [0, 1 - ratio], so the real range never passes the end; with ratio 1
    // only 0 is possible.
    double const clamped = value < 0.0 ? 0.0 : std::fmin(value, 1.0 - ratio);
    double const d = clamped - offset;
    // Tiny changes return before any redraw, which also ends repeated syncs that change nothing.
    if (std::fabs(d) <= ChangeLimit)
        return 0;
    offset = clamped;
    // When the thumb is not enlarged it moves by the full change; otherwise see below.
    if (isMoveDisplay) {
        if (displayRatio <= ratio) {
            displayOffset += d;
        } else {
            // The enlarged thumb moves at half speed, the real range inside it.
            double const t = displayOffset + d / 2;
            // Half-speed motion is overridden when it would let the real range leave the thumb.
            // For example, with displayOffset 0.4, displayRatio 0.1, ratio 0.02 and an offset
            // moving from 0.45 to 0.47, t is 0.41 and the real end 0.49 is still inside 0.51, so
            // the thumb starts at 0.41.
            if (d < 0 && t > offset)
                displayOffset = offset;
            else if (d > 0 && offset + ratio > t + displayRatio)
                displayOffset = offset + ratio - displayRatio;
            else
                displayOffset = t;
        }
        displayOffset = displayOffset < 0.0 ? 0.0 : std::fmin(displayOffset, 1.0 - displayRatio);
    }
    // Syncing from the view passes false here, so a value read from the view is not written back
    // to it or to the params.
    if (isSetView) {
        if (long err = writeViewAttribute(view, false, offset))
            return ZIQ_PASS_OBJECT_ERROR(err);
        writeParam(offsetParamId, offset);
    }
    updateAreas();
    redrawAll();
    view->redrawAll();
    return 0;
}

// Mode -1 keeps the offset, mode 0 keeps the centre and mode 1 keeps the end; any other mode
// changes nothing. The lower limit is the view area's minimum ratio when it has one.
long CScrollerBar::setScrollRatio(double value, int mode, bool isSetView, bool)
{
    CView* view = scrolledView.get();
    if (!view || getLength() < MinLength || !std::isfinite(value))
        return 0;
    double const m = getMinThumbRatio();
    double lower = CViewArea::DefaultMinRatio;
    if (view->viewArea)
        lower = isVertical ? view->viewArea->virtualMinRatioY : view->viewArea->virtualMinRatioX;
    double const r = value < lower ? lower : std::fmin(value, 1.0);
    double const d = r - ratio;
    if (std::fabs(d) <= ChangeLimit)
        return 0;
    double const old = ratio;
    if (mode == -1) {
        // Mode -1 shrinks the ratio to fit: at offset 0.7 a request of 0.5 gives 0.3.
        ratio = offset <= 1.0 - r ? r : 1.0 - offset;
        if (ratio > m) {
            displayOffset = offset;
            displayRatio = ratio;
        } else {
            displayRatio = m;
            if (ratio > old && offset - m + ratio > displayOffset)
                displayOffset = offset - m + ratio;
        }
    } else if (mode == 0) {
        // ratio is set before setScrollOffset so that its clamp uses the new ratio.
        ratio = r;
        // Half the change shifts the offset to keep the centre: offset 0.4 and ratio 0.2 going to
        // 0.1 give offset 0.45, and the centre stays at 0.5. Near the end the offset is pinned to
        // 1 - r instead.
        double const next = offset <= 1.01 - r ? offset - d / 2 : 1.0 - r;
        if (long err = setScrollOffset(next, isSetView, false))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (ratio < m) {
            displayRatio = m;
            displayOffset = scrollerClamp(offset + (ratio - m) / 2, 0.0, 1.0 - m);
        } else {
            displayOffset = offset;
            displayRatio = ratio;
        }
    } else if (mode == 1) {
        double e = d;
        // When the start would pass 0, the ratio grows only by the offset. At offset 0.05 and
        // ratio 0.2, a request of 0.3 gives ratio 0.25 and offset 0, so the end stays at 0.25.
        if (offset - d < 0)
            e = offset;
        double const prevOffset = offset, prevDisplayOffset = displayOffset, prevDisplayRatio = displayRatio;
        ratio = old + e;
        if (ratio > m) {
            displayRatio = ratio;
            displayOffset = scrollerClamp(offset - e, 0.0, 1.0 - ratio);
        } else {
            displayRatio = m;
            // The enlarged thumb keeps its end where it was while the real range grows or shrinks
            // at its start.
            displayOffset = prevDisplayOffset - m + prevDisplayRatio;
            if (ratio > old && prevDisplayOffset > prevOffset &&
                prevDisplayOffset + prevDisplayRatio > ratio + prevOffset)
                displayOffset = prevOffset;
        }
        if (long err = setScrollOffset(offset - e, isSetView, false))
            return ZIQ_PASS_OBJECT_ERROR(err);
    } else {
        return 0;
    }
    // The drawn thumb stays on the bar whatever the mode left.
    displayOffset = scrollerClamp(displayOffset, 0.0, 1.0 - displayRatio);
    if (isSetView) {
        if (long err = writeViewAttribute(view, true, ratio))
            return ZIQ_PASS_OBJECT_ERROR(err);
        writeParam(ratioParamId, ratio);
    }
    if (long err = updateShownState())
        return ZIQ_PASS_OBJECT_ERROR(err);
    updateAreas();
    redrawAll();
    view->redrawAll();
    return 0;
}

long CScrollerBar::updateShownState()
{
    // For a non-resizeable bar the parent is shown only while part of the view is hidden (ratio
    // not 1).
    if (isResizeable || !parentView)
        return 0;
    // No transition while the window opens.
    bool const isImmediate = getTime() - initTime < 1.0;
    long err = std::fabs(ratio - 1.0) > ChangeLimit ? parentView->setState(CString("shown"), isImmediate)
                                                    : parentView->unsetState(CString("shown"), isImmediate);
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CScrollerBar::updateAreas()
{
    double const length = getLength();
    // Nothing changes until the bar has a usable length, and hit rectangles keep their last
    // values.
    if (length < MinLength || !viewArea)
        return;
    double const thickness = viewArea->get(isVertical ? CViewArea::sizeX : CViewArea::sizeY);
    auto along = [&](int image) {
        double w = 0.0, h = 0.0;
        getFirstLayerSize(image, true, w, h);
        return isVertical ? h : w;
    };
    double const s1 = along(ImageEndCap), s2 = along(ImageStartCap);
    // Grip sizes are zero unless the bar is resizeable, so the body then spans the whole thumb.
    double const s3 = isResizeable ? along(ImageEndGrip) : 0.0;
    double const s4 = isResizeable ? along(ImageStartGrip) : 0.0;
    double const start = displayOffset * length;
    double const size = displayRatio * length;
    auto rect = [&](double pos, double len, double across, double acrossLen) {
        return isVertical ? CRectangle{across, pos, acrossLen, len} : CRectangle{pos, across, len, acrossLen};
    };
    if (isShowRealRange)
        changeClipRegion(realRangeClipRegion, rect(offset * length, ratio * length, 0.4 * thickness, 0.2 * thickness));
    // Positions are rounded to a tenth, then to a whole pixel: a start of 12.34 becomes 123, then
    // 12.3, then 12.
    double const p2 = scrollerRound(scrollerRound(10 * start) * 0.1);
    double const p1 = scrollerRound(scrollerRound(10 * (start + size - s1)) * 0.1);
    changeClipRegion(clipRegions[ImageStartCap], rect(p2, s2, 0, thickness));
    changeClipRegion(clipRegions[ImageEndCap], rect(p1, s1, 0, thickness));
    // The middle image fills the whole pixels between the start cap's end and the end cap's start.
    changeClipRegion(clipRegions[ImageMiddle],
                     rect(scrollerRound(10 * (p2 + s2)) * 0.1, scrollerRound(p1 - (p2 + s2)), 0, thickness));
    changeClipRegion(clipRegions[ImageStartGrip], rect(start, s4, 0, thickness));
    changeClipRegion(clipRegions[ImageEndGrip], rect(start + size - s3, s3, 0, thickness));

    // The hit rectangles split the thumb into start grip, body and end grip.
    partRects[PartStartGrip] = rect(start, s4, 0, thickness);
    partRects[PartBody] = rect(start + s4, size - s4 - s3, 0, thickness);
    partRects[PartEndGrip] = rect(start + size - s3, s3, 0, thickness);

    // Along the axis from the region's start, centred across it.
    int const alignH = isVertical ? 0 : -1;
    int const alignV = isVertical ? -1 : 0;
    for (int i = 0; i < ImageCount; ++i)
        getAlignedImageCoords(i, true, alignH, alignV, clipRegions[i], imageCoords[i]);
}

long CScrollerBar::updateScroller()
{
    CView* view = scrolledView.get();
    if (!view)
        return 0;
    double o = 0.0, r = 1.0;
    readViewPosition(view, o, r);
    if (long err = setScrollOffset(o, false, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = setScrollRatio(r, 0, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The centred ratio change moved the offset; this puts it back.
    if (long err = setScrollOffset(o, false, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    updateAreas();
    return 0;
}

// The current position is saved into the active slot, then the other slot is applied, so repeated
// calls toggle between two positions.
long CScrollerBar::switchSnapshot()
{
    if (!isSnapshotsEnabled)
        return 0;
    CView* view = scrolledView.get();
    if (!view)
        return 0;
    CSnapshot& current = snapshots[snapshotIndex];
    readViewPosition(view, current.offset, current.ratio);
    snapshotIndex = 1 - snapshotIndex;
    CSnapshot const next = snapshots[snapshotIndex];
    if (long err = writeViewAttribute(view, false, next.offset))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = writeViewAttribute(view, true, next.ratio))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = view->redrawScrollers())
        return ZIQ_PASS_OBJECT_ERROR(err);
    writeParam(offsetParamId, next.offset);
    writeParam(ratioParamId, next.ratio);
    // The thumb has moved, so a hover on the old part no longer applies.
    hoverPart = PartNone;
    redrawAll();
    return 0;
}

long CScrollerBar::handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip)
{
    if (long err = CView::handleViewAreaUpdate(total, clip))
        return ZIQ_PASS_OBJECT_ERROR(err);
    updateAreas();
    return 0;
}

long CScrollerBar::handleUIParam(CUIParamChangeData const& change)
{
    // An element write (the bar's own among them) never moves the view.
    if (change.count > 0)
        return 0;
    CView* view = scrolledView.get();
    CUIParam* offsetParam = getDeclaredParam(offsetParamId);
    CUIParam* ratioParam = getDeclaredParam(ratioParamId);
    if (!view || !offsetParam || !ratioParam || !isParamsActive)
        return 0;
    // Element 0 of each param holds the value; the view is then read back by updateScroller, so
    // the bar shows what the view accepted.
    double const o = offsetParam->getAutomationValue(0, -1)[0];
    double const r = ratioParam->getAutomationValue(0, -1)[0];
    if (long err = writeViewAttribute(view, true, r))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = writeViewAttribute(view, false, o))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = updateScroller())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CScrollerBar::onScrolledViewChanged()
{
    if (!scrolledView.get())
        return 0;
    if (isRegisteredMode && isParamsActive && getDeclaredParam(offsetParamId) && getDeclaredParam(ratioParamId)) {
        // Pushes the current param values into the newly bound view, using a change with a count
        // of 0, the kind that handleUIParam accepts.
        if (long err = handleUIParam(CUIParamChangeData{0, 0, nullptr, -1}))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    queueAreaUpdate();
    return 0;
}

void CScrollerBar::queueAreaUpdate()
{
    if (!viewArea)
        return;
    // The flag forces the update; without an expression system only the flag is set.
    viewArea->isUpdateForced = true;
    if (viewArea->expressionSystem)
        viewArea->expressionSystem->updateObject(viewArea);
}

long CScrollerBar::onSwitchSnapshot()
{
    if (long err = switchSnapshot())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CScrollerBar::onUpdateScroller()
{
    // The running drag owns the position.
    if (dragPart != PartNone)
        return 0;
    if (long err = updateScroller())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

bool CScrollerBar::prepareDraw()
{
    // Cleared first, so draw finds no colours for images skipped this time, such as the grips of a
    // non-resizeable bar.
    drawData.colors.clear();
    if (!viewColors)
        return true;
    int const saved = viewColors->colorStateIndex;
    // Caps and middle highlight together while the body is hovered; each grip shows its own hover
    // state.
    viewColors->setColorState(CString(hoverPart == PartBody ? "Hilite" : ""));
    for (int image : {ImageMiddle, ImageEndCap, ImageStartCap})
        prepareDrawImage(image, true, drawData.colors[image]);
    if (isResizeable) {
        viewColors->setColorState(CString(hoverPart == PartEndGrip ? "Hover" : ""));
        prepareDrawImage(ImageEndGrip, true, drawData.colors[ImageEndGrip]);
        viewColors->setColorState(CString(hoverPart == PartStartGrip ? "Hover" : ""));
        prepareDrawImage(ImageStartGrip, true, drawData.colors[ImageStartGrip]);
    }
    // Restores the colour state index that the setColorState calls replaced.
    viewColors->colorStateIndex = saved;
    return true;
}

void CScrollerBar::draw(CSector const& sector) const
{
    // Draws the images in their constant order from ImageMiddle; the grips come after
    // ImageStartCap and are included only when resizeable.
    int const last = isResizeable ? ImageStartGrip : ImageStartCap;
    for (int image = ImageMiddle; image <= last; ++image) {
        CColorList const* colors = drawData.find(image);
        if (!colors)
            continue;
        bool const isTiled = image == ImageMiddle;
        // Only the middle image tiles, along the bar's axis.
        drawImage(sector, image, true, *colors, imageCoords[image], clipRegions[image], 1.0, isTiled && !isVertical,
                  isTiled && isVertical, false);
    }
    if (isShowRealRange)
        drawInvertedRect(sector, realRangeClipRegion);
}

// These static entry points, registered in registerHandlers, cast the object back to the bar and
// pass any error on.
long CScrollerBar::_onScrolledViewChanged(CObject* object)
{
    if (long err = static_cast<CScrollerBar*>(object)->onScrolledViewChanged())
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CScrollerBar::_onSwitchSnapshot(CObject* object)
{
    if (long err = static_cast<CScrollerBar*>(object)->onSwitchSnapshot())
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CScrollerBar::_onUpdateScroller(CObject* object)
{
    if (long err = static_cast<CScrollerBar*>(object)->onUpdateScroller())
        return ZIQ_PASS_ERROR(err);
    return 0;
}

} // namespace ziq
