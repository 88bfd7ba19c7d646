/*
 * Lays the editor's model points out as drawn items each time the view area changes. The slider
 * insets shrink the surface area, and a changed area re-ranges the rulers. Each visible layer's
 * points, taken in pointOrder, become draw points with hit boxes, sub-pixel image variants and
 * optional segments; editable layers in slider mode also get slider bars with clip regions. The
 * resulting slider count then sets how many hairline views, each with two rulers, exist.
 * handleViewAreaUpdate keeps this order because updateControlSurface reads surfaceArea, and
 * updateHairlines reads sliderCount, sliderRects and sliderPositions, which addDrawPoint fills.
 */
#include "UI/Controls/Surface/CControlSurfaceVisual.h"

#include <cmath>

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CLocalSettings.h"
#include "Other/Graphics/CBrushSet.h"
#include "UI/Controls/Rulers/CRuler.h"
#include "UI/Controls/Surface/CControlSurfaceSelection.h"
#include "UI/Controls/Surface/CControlSurfaceSweep.h"
#include "UI/Layout/CExpressionSystem.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Controls/Surface/CSurfaceEvents.h"

namespace ziq {

namespace {

int controlSurfaceVisualRound(double value)
{
    // std::round rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3, where a plain int
    // cast would truncate both toward zero.
    return int(std::round(value));
}

// Window pixels of the view's top-left corner.
CPoint controlSurfaceVisualOrigin(CView const* view)
{
    // A view without a view area counts as sitting at the window origin (0,0), so every
    // window-pixel position below is then relative to the view.
    return view->viewArea ? CPoint{view->viewArea->totalRect.x, view->viewArea->totalRect.y} : CPoint{};
}

} // namespace

CObject* CControlSurface::create()
{
    // Members start at their declared defaults; nothing is zero-filled.
    return new CControlSurface;
}

CControlSurfaceVisual::~CControlSurfaceVisual()
{
    drawQueue.clear();
}

long CControlSurfaceVisual::handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip)
{
    // The base handler runs first so the new total rectangle is in the view area before the insets
    // and surface area are derived from it.
    if (long err = CControlSurfaceEvents::handleViewAreaUpdate(total, clip))
        return ZIQ_PASS_OBJECT_ERROR(err);
    updateActualArea();
    // Points are laid out from the fresh surfaceArea; hairlines come after because they read the
    // slider count and positions this call fills.
    if (long err = updateControlSurface())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = updateHairlines())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CControlSurfaceVisual::calcSliderInsets(double& x, double& y)
{
    // Outside slider mode both insets stay 0, so the surface area is the whole view.
    x = y = 0.0;
    bool useX = false, useY = false;
    if (isSliderMode) {
        for (int i = 0; i < layers.getItemCount(); ++i) {
            CCSLayerStruct const& l = layers[i];
            // A layer with several sliders spreads them across the other axis: vertical bars sit
            // side by side and need x room at both ends, horizontal ones stack and need y room.
            if (l.pointCount > 1) {
                if (l.isVertical)
                    useX = true;
                else
                    useY = true;
            }
            if (l.pointCount < 1)
                continue;
            double w = 0.0, h = 0.0;
            getFirstLayerSize(l.isVertical ? SliderBaseVertical : SliderBaseHorizontal, true, w, h);
            // Half the slider image must fit past each end of its travel, e.g. a width of 20 gives
            // an x inset of 10; the largest half-size over all layers with points wins.
            if (w * 0.5 > x) {
                x = w * 0.5;
                if (!l.isVertical)
                    useX = true;
            }
            if (h * 0.5 > y) {
                y = h * 0.5;
                if (l.isVertical)
                    useY = true;
            }
        }
    }
    // An axis no layer needs gets no inset, even when an image size raised it above.
    if (!useX)
        x = 0.0;
    if (!useY)
        y = 0.0;
}

long CControlSurfaceVisual::updateActualArea()
{
    double x = 0.0, y = 0.0;
    calcSliderInsets(x, y);
    CRectangle const total = viewArea ? viewArea->totalRect : CRectangle{};
    // Example: a 300×200 view with insets 10 and 0 gives the area {10, 0, 280, 200}; std::max
    // keeps the size above zero when the insets eat the whole view.
    CRectangle area{x, y, std::max(0.001, total.width - 2.0 * x), std::max(0.001, total.height - 2.0 * y)};
    // Rulers are re-ranged only when a side moves by more than Epsilon, so repeated updates at the
    // same size request no ruler work.
    bool const changed = std::fabs(area.x - surfaceArea.x) > Epsilon || std::fabs(area.y - surfaceArea.y) > Epsilon ||
                         std::fabs(area.width - surfaceArea.width) > Epsilon ||
                         std::fabs(area.height - surfaceArea.height) > Epsilon;
    surfaceArea = area;
    if (changed)
        updateRulers();
    return 0;
}

void CControlSurfaceVisual::updateRulers()
{
    for (int i = 0; i < rulers.getItemCount(); ++i) {
        CRuler* ruler = rulers[i].get();
        if (!ruler)
            continue;
        // The range covers the area's pixels inclusively, so the end is start plus size minus 1,
        // e.g. x 10 and width 280 give 10..289.
        if (ruler->isVertical) {
            ruler->calc.coordStart = surfaceArea.y;
            ruler->calc.coordEnd = surfaceArea.y + surfaceArea.height - 1.0;
        } else {
            ruler->calc.coordStart = surfaceArea.x;
            ruler->calc.coordEnd = surfaceArea.x + surfaceArea.width - 1.0;
        }
        ruler->isCoordRangeExternal = true;
        ruler->requestUpdate();
    }
}

long CControlSurfaceVisual::addDrawPoint(int l, int n, int next, CColorSwatch* swatch, CPoint const& origin)
{
    CCSLayerStruct& layer = layers[l];
    CCSPointStruct const point = *layer.getPoint(n);
    int const sliderBase = layer.isVertical ? SliderBaseVertical : SliderBaseHorizontal;
    isSliderVertical = layer.isVertical;
    // The image is the slider base (100 or 200) in slider mode, otherwise ten per point kind (kind
    // 2 gives 20); the low digit is raised by 1 and 2 below for sub-pixel placement.
    int image = isSliderMode ? sliderBase : 10 * point.kind;
    double w = 0.0, h = 0.0;
    getFirstLayerSize(image, true, w, h);
    // The hit box is a share of the image: 85% both ways outside slider mode, and in slider mode
    // 65% across the bar only (width of a vertical one, height of a horizontal one).
    if (!isSliderMode) {
        w *= HitBoxShare;
        h *= HitBoxShare;
    } else if (layer.isVertical) {
        w *= SliderHitBoxShare;
    } else {
        h *= SliderHitBoxShare;
    }

    CCSDrawPoint& d = drawPoints.add();
    double px = point.x, py = point.y;
    // The in-range test runs before clamping and allows a tiny slack, so a rounding error just
    // past 0 or 1 still counts as in range; out-of-range points are drawn on the nearest edge.
    d.isInRange = px > -InRangeSlack && py > -InRangeSlack && px < 1.0 + InRangeSlack && py < 1.0 + InRangeSlack;
    px = std::clamp(px, 0.0, 1.0);
    py = std::clamp(py, 0.0, 1.0);
    CRectangle const& a = surfaceArea;
    // Model y grows upward and view y downward: py 1 maps to a.y and py 0 to a.y+height. Example:
    // area {10, 0, 281, 200}, px 0.5 gives vx 150, py 0.25 gives vy 150.
    double const vx = (a.width - 1.0) * px + a.x;
    double vy = (1.0 - py) * a.height + a.y;
    d.isAnchorLine = point.kind == 3;
    // A fixed-y anchor line (kind 3) ignores its y and sits AnchorLineOffset design pixels, scaled
    // by uiScale, above the area's bottom.
    if (d.isAnchorLine && point.isFixedY)
        vy = a.y - LocalSettings.uiScale * AnchorLineOffset + a.height;
    d.visualPosition = CPoint{vx, vy};

    d.colorName = swatch->getColor(point.color);
    // A point whose filter-mode value is zero is drawn in the swatch's colour 0 instead of its
    // own.
    if (layer.uiParamFilterMode && std::fabs(layer.uiParamFilterMode->getRealValue(n, -1)[0]) <= Epsilon)
        d.colorName = swatch->getColor(0);

    CPoint const view = controlSurfaceVisualOrigin(this);
    double const rx = CPoint::preroundCoord(vx), ry = CPoint::preroundCoord(vy);
    d.pixelPosition = CPointInt{controlSurfaceVisualRound(view.x + rx), controlSurfaceVisualRound(view.y + ry)};
    // Outside slider mode a coordinate whose rounding moved it by over a quarter pixel is drawn
    // from the lower pixel with a half-step image. Example: 12.4 rounds to 12 with dx -0.4, giving
    // image+1 at 12; 12.6 rounds to 13 with dx 0.4, also giving image+1 at 12. The x step adds 1
    // and the y step adds 2, giving variants 0 to 3.
    if (!isSliderMode) {
        double const dx = d.pixelPosition.x - rx - view.x;
        if (dx > 0.25) {
            d.pixelPosition.x -= 1;
            image += 1;
        } else if (dx < -0.25) {
            image += 1;
        }
        double const dy = d.pixelPosition.y - ry - view.y;
        if (dy > 0.25) {
            d.pixelPosition.y -= 1;
            image += 2;
        } else if (dy < -0.25) {
            image += 2;
        }
    }

    if (isSliderMode && layer.isEditable) {
        if (sliderCount >= MaxSliders) {
            // The table is full: the point is drawn, but gets no slider.
            if (!isSliderLimitLogged) {
                isSliderLimitLogged = true;
                CConsole::logLine(getFullName(), "Too many sliders: only the first %d are made", int(MaxSliders));
            }
        } else {
            // Slot s indexes four parallel tables; updateHairlines reads sliderRects and
            // sliderPositions by the same index.
            int const s = sliderCount;
            sliderPoints[s] = CCSPointIndex{l, n};
            sliderPositions[s] = d.pixelPosition;
            double w2 = 0.0, h2 = 0.0, w4 = 0.0, h4 = 0.0;
            // Image base+2 gives the bar's thickness, and image base+4 gives the inset at the
            // clip's far end.
            getFirstLayerSize(sliderBase + 2, true, w2, h2);
            getFirstLayerSize(sliderBase + 4, true, w4, h4);
            CSliderBar& bar = sliderBars[s];
            CRectangle const total = viewArea ? viewArea->totalRect : CRectangle{};
            CRectangle clip;
            if (!layer.isVertical) {
                sliderRects[s] = CRectangle{a.x, ry - h2 * 0.5, a.width, h2};
                bar.endPosition = CPointInt{controlSurfaceVisualRound(view.x + a.x + a.width), d.pixelPosition.y};
                bar.startPosition = CPointInt{controlSurfaceVisualRound(view.x + a.x), d.pixelPosition.y};
                // Example: a.x 10, width 280, w2 20, w4 30 give a clip from x 20, 255 wide, ending
                // at 275.
                clip = CRectangle{w2 * 0.5 + a.x, 0.0, a.width - (w4 + w2) * 0.5, total.height};
            } else {
                sliderRects[s] = CRectangle{rx - w2 * 0.5, a.y, w2, a.height};
                bar.endPosition = CPointInt{d.pixelPosition.x, controlSurfaceVisualRound(view.y + a.y + a.height)};
                bar.startPosition = CPointInt{d.pixelPosition.x, controlSurfaceVisualRound(view.y + a.y)};
                clip = CRectangle{0.0, h2 * 0.5 + a.y, total.width, a.height - (h4 + h2) * 0.5};
            }
            bar.imageBase = sliderBase;
            // A bar's clip region is created once and reused on later layouts; only its rectangle
            // is changed.
            if (bar.clipRegion == 0)
                bar.clipRegion = addClipRegion();
            changeClipRegion(bar.clipRegion, clip);
            sliderCount += 1;
        }
    }

    d.imageIndex = image;
    d.index = CCSPointIndex{l, n};
    d.hitBox = CRectangle{rx - w * 0.5, ry - h * 0.5, w, h};

    // In drag-segment layers each point joins the next one in pointOrder; the last (next -1) gets
    // no segment. Segment ends use the unclamped model values, with editable layers in view colour
    // 2 and others in 3.
    if (layer.isDragSegments && next >= 0) {
        CCSPointStruct const* to = getPointStruct(CCSPointIndex{l, next});
        if (to) {
            CCSSegmentStruct& s = drawSegments.add();
            s.color = viewColors ? viewColors->getColor(layer.isEditable ? 2 : 3) : nullptr;
            s.from = CCSPointIndex{l, n};
            s.to = CCSPointIndex{l, next};
            s.points.reset(2);
            s.points[0] = CPoint{point.x * (a.width - 1.0) + origin.x, (1.0 - point.y) * a.height + origin.y};
            s.points[1] = CPoint{to->x * (a.width - 1.0) + origin.x, (1.0 - to->y) * a.height + origin.y};
        }
    }
    return 0;
}

long CControlSurfaceVisual::updateControlSurface()
{
    // The previous count is kept so SliderCountChanged goes out only when the number of sliders
    // actually changes.
    int const lastSliderCount = sliderCount;
    sliderCount = 0;
    CPoint const view = controlSurfaceVisualOrigin(this);
    CPoint const origin{view.x + surfaceArea.x, view.y + surfaceArea.y};
    drawPoints.clear();
    drawSegments.clear();

    // Layers are walked last to first, so the draw list and the slider table start with the last
    // layer's points.
    for (int l = layers.getItemCount() - 1; l >= 0; --l) {
        CCSLayerStruct& layer = layers[l];
        CColorSwatch* swatch = layer.colorSwatch.get();
        if (!swatch)
            swatch = colorSwatch.get();
        // The swatch is checked before visibility, so a layer with no swatch of its own and none
        // on the view fails the update even when hidden.
        if (!swatch)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(), "Unable to locate color swatch");
        if (!layer.isVisible)
            continue;
        for (int k = 0; k < layer.pointOrder.getItemCount(); ++k) {
            int const next = k + 1 < layer.pointOrder.getItemCount() ? layer.pointOrder[k + 1] : -1;
            if (long err = addDrawPoint(l, layer.pointOrder[k], next, swatch, origin))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }

    if (maxPointNumberShown > 0) {
        // Labels are added up to the draw-point count but never removed; surplus ones get empty
        // text below and are hidden.
        while (pointNumberLabels.getItemCount() < drawPoints.getItemCount()) {
            CObject* label = nullptr;
            if (long err = createChild(label, getStringAttribute("point-num-tag"), "point-num", true, nullptr, nullptr))
                return ZIQ_PASS_OBJECT_ERROR(err);
            pointNumberLabels.add().bindRequired(this, label->getFullName(), CString(), nullptr, CString());
        }
        double const scale = LocalSettings.uiScale;
        for (int j = 0; j < pointNumberLabels.getItemCount(); ++j) {
            CView* label = pointNumberLabels[j].get();
            if (!label)
                continue;
            CString const text = j < drawPoints.getItemCount() ? getPointNumber(drawPoints[j].index) : CString();
            if (text.isEmpty()) {
                if (long err = label->setAttribute("is-hidden", "true", true))
                    return ZIQ_PASS_OBJECT_ERROR(err);
                continue;
            }
            if (long err = label->setAttribute("title", text, true))
                return ZIQ_PASS_OBJECT_ERROR(err);
            if (long err = label->setAttribute("is-hidden", "false", true))
                return ZIQ_PASS_OBJECT_ERROR(err);
            if (label->viewArea) {
                // Each label sits LabelOffset scaled design pixels up and left of its point.
                label->viewArea->setOuterBorderLeft(drawPoints[j].visualPosition.x - scale * LabelOffset);
                label->viewArea->setOuterBorderTop(drawPoints[j].visualPosition.y - scale * LabelOffset);
            }
        }
    }

    if (sliderCount != lastSliderCount) {
        if (long err = sendEvent(CSurfaceEvents::SliderCountChanged, false))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (long err = updateExportedReadouts())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CControlSurfaceVisual::updateHairlines()
{
    // Outside slider mode the hairline views are left exactly as they are.
    if (!isSliderMode)
        return 0;
    int const n = sliderCount;
    int const m = hairlineViews.getItemCount();
    double const scale = LocalSettings.uiScale > 0.0 ? LocalSettings.uiScale : 1.0;
    if (m < n) {
        for (int i = m; i < n; ++i) {
            CAttributeMap attrs;
            attrs["min-max"] = getStringAttribute("min-max");
            // The width is passed in design pixels by dividing by scale, which falls back to 1
            // when uiScale is not positive.
            attrs["width"] = sliderRects[i].width / scale;
            CObject* view = nullptr;
            if (long err = createChild(view, getStringAttribute("hairlines-tag"), "hairlines", true, &attrs, nullptr))
                return ZIQ_PASS_OBJECT_ERROR(err);
            CString const name = view->getFullName();
            hairlineViews.add().bindRequired(this, name, CString(), nullptr, CString());
            rulers.add().bind(this, name + ".ruler1", CString(), nullptr, CString());
            rulers.add().bind(this, name + ".ruler2", CString(), nullptr, CString());
        }
        // updateRulers gives the newly bound rulers their ranges along with the existing ones.
        updateRulers();
    } else if (m > n) {
        // Each surplus view first loses its two rulers, found by name, then is released; the
        // trailing entries are then dropped, leaving exactly n.
        for (int i = n; i < m; ++i) {
            CView* view = hairlineViews[i].get();
            if (!view)
                continue;
            CString const name = view->getFullName();
            for (char const* suffix : {".ruler1", ".ruler2"}) {
                CString const rulerName = name + suffix;
                for (int k = 0; k < rulers.getItemCount(); ++k) {
                    if (rulers[k].getObjectName() == rulerName) {
                        rulers.erase(k);
                        break;
                    }
                }
            }
            view->releaseBridged();
        }
        while (hairlineViews.getItemCount() > n)
            hairlineViews.erase(hairlineViews.getItemCount() - 1);
        updateRulers();
    }
    CPoint const origin = controlSurfaceVisualOrigin(this);
    for (int i = 0; i < n; ++i) {
        CView* view = hairlineViews[i].get();
        if (view && view->viewArea)
            view->viewArea->setOuterBorderLeft(sliderPositions[i].x - 0.5 - origin.x - sliderRects[i].width * 0.5);
    }
    return 0;
}

} // namespace ziq
