// What lies under the pointer of a control surface, published as the view's
// "curpos-" attributes for the editor's text views: the x value with its
// note and detune, the y values, the bandwidth, where the labels sit and
// which are hidden, the active point's colour, and the level difference of
// two spectra; and the two crosshair lines through the read-out position.
#include <algorithm>
#include <cmath>

#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Core/App/CLocalSettings.h"
#include "Core/Basics/clampr.h"
#include "UI/Controls/Spectrum/CSpectrumLevelSource.h"
#include "UI/Controls/Surface/CControlSurfaceBase.h"
#include "UI/Controls/Surface/CControlSurfaceSweep.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Params/CValueConverter.h"
#include "UI/Windows/CHIDInfo.h"

namespace ziq {

namespace {

// Works out what lies under the pointer, or under a point being edited, and publishes it as the
// view's "curpos-" attributes, then places the two crosshair clip regions. updateExportedReadouts
// chooses a reference point: the sweep's temporary point, the hovered point, or the active point
// while it is dragged. Without one it uses the pointer, which may be snapped onto a hovered
// segment or moved to the dragged element. isReadoutParamInactive decides when every label is
// hidden instead. The x, y and bandwidth texts come from the layer's parameter bridges where they
// exist, and otherwise from the layer's ranges. updateExportedDBDelta separately reads two level
// curves at the pointer's column and publishes their difference in tenths of a dB.
double controlSurfaceReadoutUnit(double value)
{
    // Pointer positions beyond the surface edge are held to 0..1, so the readouts show the ends of
    // the range rather than values outside it.
    return clampr(value, 0.0, 1.0);
}

// Linked and switched off: a bound parameter whose audio side is gone.
bool controlSurfaceReadoutLinkedOff(CUIParam* param)
{
    // A null parameter, or one with no bridge, never counts as off.
    return param && param->getBridge() && !param->isActive();
}

// The level (dB) of the curve at a column, NoLevelDB outside it.
double controlSurfaceReadoutLevel(CSpectrumBuilder const& curve, int column)
{
    // Columns index the curve's points directly.
    if (column < 0 || column >= curve.curve.getSize())
        return CControlSurfaceBase::NoLevelDB;
    double const span = curve.bottomY - curve.topY;
    // A curve of no height shows its lowest level everywhere.
    if (std::fabs(span) <= CControlSurfaceBase::Epsilon)
        return curve.minDB;
    // Rows map linearly from bottomY (minDB) to topY (maxDB). For example, with minDB -60, maxDB
    // 0, bottomY 100 and topY 0, a point at y 25 gives -60 + 60 * 75 / 100 = -15 dB.
    return curve.minDB + (curve.maxDB - curve.minDB) * (curve.bottomY - curve.curve[column].y) / span;
}

} // namespace

// True when the parameter behind an exported axis is switched off, so the readouts hide rather
// than show a value with no effect. The x check covers the x/y and x parameters and the x range.
// The y check covers the x/y parameter, an unlinked y parameter and both y ranges. The reference
// point r matters only for bandwidth.
bool CControlSurfaceBase::isReadoutParamInactive(int l, CCSPointIndex const& r)
{
    CCSLayerStruct& layer = layers[l];
    if (isExportX) {
        CMinMax* range = layer.minMaxX.get();
        if (controlSurfaceReadoutLinkedOff(layer.uiParamXY) || controlSurfaceReadoutLinkedOff(layer.uiParamX) ||
            (range && !range->isActive()))
            return true;
    }
    if (isExportY) {
        CMinMax* range = layer.minMaxY.get();
        CMinMax* alt = layer.minMaxYAlt.get();
        // y counts only while it is not linked, unlike x/y and x.
        bool const yOff = layer.uiParamY && !layer.uiParamY->getBridge() && !layer.uiParamY->isActive();
        if (controlSurfaceReadoutLinkedOff(layer.uiParamXY) || yOff || (range && !range->isActive()) ||
            (alt && !alt->isActive()))
            return true;
    }
    // Bandwidth belongs to a point, so without a reference point it cannot make the readout
    // inactive.
    return isExportBW && r.isDefined() && layer.uiParamBW && !layer.uiParamBW->isActive();
}

// Returns 0 or the first attribute error. On an error the remaining attributes and both crosshair
// clip regions keep their previous state.
long CControlSurfaceBase::updateExportedReadouts()
{
    // Subtracting one maps 0..1 onto the first through last pixel. The 1.1 floor keeps the divisor
    // at 0.1 or more: a width of 0 gives w = 0.1.
    double const w = std::max(surfaceArea.width, 1.1) - 1.0;
    double h = std::max(surfaceArea.height, 1.1) - 1.0;
    // With nothing exported or no layers, the crosshairs are removed and no attribute is written.
    if ((!isExportX && !isExportY && !isExportBW) || layers.getItemCount() == 0) {
        clearClipRegion(crosshairClipRegionX);
        clearClipRegion(crosshairClipRegionY);
        return 0;
    }
    CRectangle const total = viewArea ? viewArea->totalRect : CRectangle{};
    CRectangle const clip = viewArea ? viewArea->clipRect : CRectangle{};
    // Off the view until a read-out places them.
    CRectangle horizontal{0.0, -1.0, total.width, 1.0};
    CRectangle vertical{-1.0, 0.0, 1.0, total.height};

    CPoint p;
    getCursorCoords(p, false);
    bool const isOutside = getIsMouseOutside();
    // While nothing is dragged, a hovered segment snaps the position to its foot point. During a
    // drag, the dragged element's coordinates replace the pointer whenever they can be obtained.
    if (dragSegment < 0 && hoveredSegment >= 0 && hoveredSegment < drawSegments.getItemCount()) {
        CPoint foot = p;
        getPositionOnSegment(p.x, p.y, drawSegments[hoveredSegment], foot);
        p = foot;
    } else if (dragSegment >= 0) {
        CPoint coords;
        if (getDragElementCoords(coords)) {
            p = coords;
            h = std::max(surfaceArea.height, 1.1);
        }
    }

    // The reference point is chosen in this order: the sweep's temporary point while the sweep
    // holds points, then the hovered point, then the active point only while its drag has started.
    CCSPointIndex r;
    if (sweep.get() && sweep.get()->tempPoints.getItemCount() > 0)
        r = sweep.get()->tempPoint;
    else if (hoveredPoint.isDefined())
        r = hoveredPoint;
    else if (activePoint.isDefined() && pointDrag.isStarted)
        r = activePoint;
    // A reference that names no point reads as none.
    CCSPointStruct const* rp = r.isDefined() ? getPointStruct(r) : nullptr;
    if (!rp)
        r = CCSPointIndex();
    // A reference point decides the layer; without one the current layer is used.
    int const l = rp ? r.layer : currentLayer;
    if (l < 0 || l >= layers.getItemCount()) {
        clearClipRegion(crosshairClipRegionX);
        clearClipRegion(crosshairClipRegionY);
        return 0;
    }
    CCSLayerStruct& layer = layers[l];

    // When the pointer is inside and a parameter is off, all four hide flags are set and the
    // crosshairs cleared, so no stale value stays on screen. When the pointer is outside, this
    // check is skipped and the flags further down hide the labels.
    if (!isOutside && isReadoutParamInactive(l, r)) {
        for (char const* name :
             {"curpos-hide-labels", "curpos-hide-spectrum", "curpos-hide-values", "curpos-hide-td-values"}) {
            if (long err = setAttributePlain<int>(name, 1, true))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
        clearClipRegion(crosshairClipRegionX);
        clearClipRegion(crosshairClipRegionY);
        return 0;
    }

    if (isExportX && !isOutside) {
        // A reference point's own normalised x takes priority over the pointer. For example, w =
        // 199, surfaceArea.x = 10 and a pointer at 109.5 give xn = 0.5, and the vertical line
        // lands at 109.5.
        double const xn = rp ? rp->x : controlSurfaceReadoutUnit((p.x - surfaceArea.x) / w);
        vertical.x = w * xn + surfaceArea.x;
        // v stays 1.0 and the text stays empty when the layer has no x range. The note and detune
        // below are still computed from v.
        double v = 1.0;
        CString text;
        if (CMinMax* range = layer.minMaxX.get()) {
            v = range->getValueAtNormalizedPos(xn);
            // The text comes from the x/y parameter's bridge first, then the x parameter's bridge,
            // then a plain frequency format.
            if (layer.uiParamXY && layer.uiParamXY->getBridge())
                text = layer.uiParamXY->getBridge()->convertRealToStringValue(v, 0, 0);
            else if (layer.uiParamX && layer.uiParamX->getBridge())
                text = layer.uiParamX->getBridge()->convertRealToStringValue(v, 0, 0);
            else
                text = CAudioParamConverterFreq::convertRealToStringS(v, 0);
        }
        CString note;
        int detune = 0;
        CValueConverter::convertFreqToNote(v, note, detune);
        if (long err = setAttributeLiteral("curpos-x", text, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = setAttributeLiteral("curpos-note", note, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = setAttributeLiteral("curpos-detune", CString::itos(detune), true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }

    bool const hasY = isExportY && !isOutside;
    double yn = 0.0;
    if (hasY) {
        // y is inverted, so the top of the surface reads 1. For example, h = 99, surfaceArea.y = 0
        // and a pointer at y 24.75 give yn = 0.75, and the horizontal line lands at 24.75.
        yn = rp ? rp->y : controlSurfaceReadoutUnit(1.0 - (p.y - surfaceArea.y) / h);
        horizontal.y = (1.0 - yn) * h + surfaceArea.y;
        // For a kind 3 point, the horizontal line sits a fixed distance above the surface bottom
        // instead of at the point's y. That distance is scaled by uiScale, or by 1 when uiScale is
        // not positive.
        if (rp && rp->kind == 3) {
            double const scale = LocalSettings.uiScale > 0.0 ? LocalSettings.uiScale : 1.0;
            horizontal.y = surfaceArea.y + h - AnchorCrosshairOffset * scale;
        }
        // yn passes through the layer's visual-to-automation mapping before a bridge formats it.
        // The plain range fallback uses yn directly.
        double const a = convertNormVisualPosToAutomation(yn, true, l);
        CString text;
        if (layer.uiParamXY && layer.uiParamXY->getBridge())
            text = layer.uiParamXY->getBridge()->convertAutomationToStringValue(a, 1, 0);
        else if (layer.uiParamY && layer.uiParamY->getBridge())
            text = layer.uiParamY->getBridge()->convertAutomationToStringValue(a, 0, 0);
        else if (CMinMax* range = layer.minMaxY.get())
            text = CString::ftos(range->getValueAtNormalizedPos(yn), 1);

        CString altText;
        CMinMax* alt = layer.minMaxYAlt.get();
        CView* altView = scrollerBaseViewYAlt.get();
        // The alternate text needs both the alternate range and its scroller view. From a point,
        // the row is shifted by the difference between the two views' top edges. Without a point,
        // the pointer is read in the alternate view itself.
        if (alt && altView) {
            CRectangle const altTotal = altView->viewArea ? altView->viewArea->totalRect : CRectangle{};
            double y = 0.0;
            if (rp) {
                y = h * (1.0 - rp->y) + surfaceArea.y + (total.y - altTotal.y);
            } else {
                CPoint c;
                altView->getCursorCoords(c, false);
                y = c.y;
            }
            double const height = altTotal.height - 1.0;
            // A flat alternate view reads t = 0, the bottom of the alternate range.
            double const t = std::fabs(height) <= Epsilon ? 0.0 : 1.0 - y / height;
            altText = CString::ftos(alt->getValueAtNormalizedPos(controlSurfaceReadoutUnit(t)), 1);
        }

        CHIDInfo const* hid = getHIDInfo();
        // The y text shows only while gain display is on or Ctrl is held. An empty text also sets
        // the opacity to 0.
        bool const isShown = isGainShown || (hid && hid->isCtrl);
        if (!isShown)
            text = CString();
        if (long err = setAttributeLiteral("curpos-y", text, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = setAttributePlain<double>("curpos-y-opacity", text.isEmpty() ? 0.0 : 1.0, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = setAttributeLiteral("curpos-y-alt", altText, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }

    if (isExportBW && !isOutside) {
        CString text;
        // The bandwidth text needs a reference point, so with only the pointer it is empty and its
        // opacity 0.
        if (rp && layer.uiParamBW && layer.uiParamBW->getBridge())
            text = layer.uiParamBW->getBridge()->convertAutomationToStringValue(rp->bandwidth, 0, 0);
        if (long err = setAttributeLiteral("curpos-bw", text, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = setAttributePlain<double>("curpos-bw-opacity", text.isEmpty() ? 0.0 : 1.0, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }

    if (hasY) {
        // The labels change sides only near the visible edges, so that they
        // do not flip back and forth in between.
        double const upper = clip.y + ReadoutAlignMargin;
        double const lower = clip.y - ReadoutAlignMargin + clip.height;
        bool const isBottom = getStringAttribute("curpos-alignment") == CString("bottom");
        // The row is placed in the view's total rectangle, not in the surface's h.
        double const row = (1.0 - yn) * total.height + total.y;
        char const* next = nullptr;
        // For example, clip.y 0, height 300 and a margin of 20 give upper 20 and lower 280. A row
        // at 290 moves bottom-aligned labels to the top, a row at 10 moves top-aligned labels to
        // the bottom, and rows in between keep the current side.
        if (isBottom && row > lower)
            next = "top";
        else if (!isBottom && row < upper)
            next = "bottom";
        if (next) {
            if (long err = setAttribute("curpos-alignment", next, true))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }

    // Labels and spectrum are hidden only while the pointer is off the surface.
    for (char const* name : {"curpos-hide-labels", "curpos-hide-spectrum"}) {
        if (long err = setAttributePlain<int>(name, isOutside ? 1 : 0, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }

    // The values show only when the active point lies within its layer's point count. Separate
    // flags cover the current layer and another layer, so at most one of the two is shown.
    CCSPointIndex const active = activePoint;
    bool isActiveCounted = false;
    if (active.layer >= 0 && active.point >= 0 && active.layer < layers.getItemCount()) {
        int count = layers[active.layer].pointCount;
        // A layer whose points the layer object made keeps its own count.
        if (layers[active.layer].uiParamCount || isSimpleXYParamMode) {
            int maxCount = 0;
            // The queried count replaces the stored one; maxCount is not used here.
            if (long err = getPointCount(active.layer, count, maxCount, -1))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
        isActiveCounted = active.point < count;
    }
    bool const isOwnLayer = isActiveCounted && active.layer == currentLayer;
    bool const isOtherLayer = isActiveCounted && active.layer != currentLayer;
    if (long err = setAttributePlain<int>("curpos-hide-values", isOwnLayer ? 0 : 1, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = setAttributePlain<int>("curpos-hide-td-values", isOtherLayer ? 0 : 1, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (isActiveCounted) {
        // The colour comes from the first draw point that carries the active index. If no draw
        // point does, the attribute keeps its old value.
        for (int i = 0; i < drawPoints.getItemCount(); ++i) {
            if (drawPoints[i].index != active)
                continue;
            if (long err = setAttributeLiteral("curpos-active-color", drawPoints[i].colorName, true))
                return ZIQ_PASS_OBJECT_ERROR(err);
            break;
        }
    }

    // The crosshairs move only after every attribute write above has succeeded.
    changeClipRegion(crosshairClipRegionX, horizontal);
    changeClipRegion(crosshairClipRegionY, vertical);
    return 0;
}

// Only a spectrum container that is a level source takes part. The main curve is compared with the
// extra record, or with main curve 1 when there is no extra record. Off the surface, or when a
// curve is missing, only the opacity drops to 0 and the text keeps its last value.
long CControlSurfaceBase::updateExportedDBDelta()
{
    auto* source = dynamic_cast<CSpectrumLevelSource*>(spectrumContainer.get());
    if (!source)
        return 0;
    double opacity = 0.0;
    if (!getIsMouseOutside()) {
        CSpectrumBuilder const* a = source->getLevelCurve(CSpectrumLevelSource::RecordMain, 0);
        CSpectrumBuilder const* b = source->getLevelCurve(CSpectrumLevelSource::RecordExtra, 0);
        if (!b)
            b = source->getLevelCurve(CSpectrumLevelSource::RecordMain, 1);
        if (a && b) {
            CPoint c;
            getCursorCoords(c, true);
            // A column outside either curve reads NoLevelDB for that curve.
            int const column = roundToInt(c.x);
            int const tenths =
                roundToInt((controlSurfaceReadoutLevel(*b, column) - controlSurfaceReadoutLevel(*a, column)) * 10.0);
            // The sign is written separately so that values between -1 and 0 keep their minus. For
            // example, -0.46 dB gives tenths -5 and the text "-0.5", while 3.04 gives 30 and
            // "3.0".
            int const magnitude = tenths < 0 ? -tenths : tenths;
            CString text(tenths < 0 ? "-" : "");
            text += CString::itos(magnitude / 10);
            text += ".";
            text += CString::itos(magnitude % 10);
            if (long err = setAttributeLiteral("curpos-db-delta", text, true))
                return ZIQ_PASS_OBJECT_ERROR(err);
            opacity = 1.0;
        }
    }
    if (long err = setAttributePlain<double>("curpos-db-delta-opacity", opacity, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
