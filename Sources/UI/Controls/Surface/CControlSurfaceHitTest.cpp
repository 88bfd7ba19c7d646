// The control surface against the pointer: the drawn point, segment or
// slider under it, the hover state, the rubber band, where the dragged
// element is, and the redraw of what changed since the last drawing.
#include <cmath>

#include "UI/Controls/Surface/CControlSurfaceBase.h"
#include "UI/Controls/Surface/CControlSurfaceSelection.h"
#include "UI/Layout/CViewArea.h"

namespace ziq {

namespace {

double controlSurfaceHitLength(CPoint const& d)
{
    return std::sqrt(d.x * d.x + d.y * d.y);
}

CPoint controlSurfaceHitDelta(CPoint const& a, CPoint const& b)
{
    return CPoint{a.x - b.x, a.y - b.y};
}

// Half-open: the right and bottom edges are outside.
bool controlSurfaceHitInside(CRectangle const& r, double x, double y)
{
    return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
}

} // namespace

// An out-of-range index yields false, so callers can pass the layer of any draw point or segment
// without checking it first. A layer takes hits only when it is editable, active and has its
// points shown.
bool CControlSurfaceBase::isLayerEditing(int layer) const
{
    if (layer < 0 || layer >= layers.getItemCount())
        return false;
    CCSLayerStruct const& l = layers[layer];
    return l.isEditable && !l.isInactive && !l.isPointsHidden;
}

// Segment points are held with this origin added and pointer coordinates without it, so the origin
// converts between the two frames. With no view area the origin is (0, 0).
CPoint CControlSurfaceBase::getViewOrigin() const
{
    return viewArea ? CPoint{viewArea->totalRect.x, viewArea->totalRect.y} : CPoint{};
}

// Distance to the infinite line through a and b: the absolute cross product divided by |ab|.
// Example: a = (0,0), b = (2,0), p = (1,3) gives cross = -6 and lengthSquared = 4, so 6 / 4 * 2 =
// 3.
double CControlSurfaceBase::getDistancePointToLine(CPoint const& p, CPoint const& a, CPoint const& b)
{
    CPoint const d = controlSurfaceHitDelta(b, a);
    double const lengthSquared = d.x * d.x + d.y * d.y;
    // No direction: the line is the point itself.
    if (lengthSquared <= Epsilon)
        return controlSurfaceHitLength(controlSurfaceHitDelta(p, a));
    double const cross = (a.y - p.y) * d.x - (a.x - p.x) * d.y;
    return std::fabs(cross) / lengthSquared * std::sqrt(lengthSquared);
}

// Projects p onto ab: s is the dot product, and s / l is the fraction along the segment. For s <=
// 0 the nearest point is a, and for s >= l it is b. foot is written only in the interior case.
// Example: a = (0,0), b = (4,0), p = (1,2) gives s = 4, l = 16, foot (1,0) and distance 2. With
// guardEnds, a pointer near either end reports FarDistance so it does not count as on the segment.
double CControlSurfaceBase::getDistancePointToSegment(CPoint const& p, CPoint const& a, CPoint const& b, CPoint* foot,
                                                      bool guardEnds)
{
    CPoint const pa = controlSurfaceHitDelta(p, a);
    CPoint const pb = controlSurfaceHitDelta(p, b);
    if (guardEnds &&
        (controlSurfaceHitLength(pa) < MinDistToSegmentVertex || controlSurfaceHitLength(pb) < MinDistToSegmentVertex))
        return FarDistance;
    CPoint const ab = controlSurfaceHitDelta(b, a);
    double const s = pa.x * ab.x + pa.y * ab.y;
    if (s <= 0.0)
        return controlSurfaceHitLength(pa);
    double const l = ab.x * ab.x + ab.y * ab.y;
    if (s >= l)
        return controlSurfaceHitLength(pb);
    if (std::fabs(l) <= Epsilon)
        return FarDistance;
    CPoint const f{a.x + s / l * ab.x, a.y + s / l * ab.y};
    if (foot)
        *foot = f;
    return controlSurfaceHitLength(controlSurfaceHitDelta(p, f));
}

// Returns the foot's distance from the first end as a fraction of the segment length. foot changes
// only when the projection falls strictly inside the segment, so otherwise the caller's value is
// measured. Example: ends (0,0) and (10,0) after the origin, pointer (3,5): s = 30, l = 100, foot
// (3,0), result 0.3. Segments shorter than MinSegmentLength give 0.
double CControlSurfaceBase::getPositionOnSegment(double x, double y, CCSSegmentStruct const& segment,
                                                 CPoint& foot) const
{
    if (segment.points.getSize() < 2)
        return 0.0;
    CPoint const origin = getViewOrigin();
    CPoint const a = controlSurfaceHitDelta(segment.points[0], origin);
    CPoint const b = controlSurfaceHitDelta(segment.points[1], origin);
    CPoint const ab = controlSurfaceHitDelta(b, a);
    CPoint const pa{x - a.x, y - a.y};
    double const s = pa.x * ab.x + pa.y * ab.y;
    double const l = ab.x * ab.x + ab.y * ab.y;
    if (s > 0.0 && s < l && std::fabs(l) > Epsilon)
        foot = CPoint{a.x + s / l * ab.x, a.y + s / l * ab.y};
    double const length = std::sqrt(l);
    if (length < MinSegmentLength)
        return 0.0;
    return controlSurfaceHitLength(controlSurfaceHitDelta(foot, a)) / length;
}

// Returns an index into drawPoints, or -1. With xOnly, only the horizontal distance counts and hit
// boxes are ignored. Otherwise the pointer must be inside the point's hit box, and the distance to
// its visual position decides. Points at FarDistance or beyond never match.
int CControlSurfaceBase::getNearestDrawPoint(double x, double y, bool onlyEditing, bool xOnly) const
{
    double best = FarDistance;
    int found = -1;
    // From the last drawn: of equal distances the one on top wins.
    for (int i = drawPoints.getItemCount() - 1; i >= 0; --i) {
        CCSDrawPoint const& d = drawPoints[i];
        if (onlyEditing && !isLayerEditing(d.index.layer))
            continue;
        double distance = 0.0;
        if (xOnly) {
            distance = std::fabs(x - d.visualPosition.x);
        } else {
            if (!controlSurfaceHitInside(d.hitBox, x, y))
                continue;
            distance = controlSurfaceHitLength(CPoint{x - d.visualPosition.x, y - d.visualPosition.y});
        }
        if (distance < best) {
            best = distance;
            found = i;
        }
    }
    return found;
}

// The pointer is moved into the segments' frame by adding the view origin. Only segments closer
// than MaxDistToSegment count. Near an end the guarded distance is FarDistance, so the point there
// wins. Of equal distances the first segment found is kept.
int CControlSurfaceBase::getNearestSegment(double x, double y, bool onlyEditing) const
{
    CPoint const origin = getViewOrigin();
    CPoint const p{x + origin.x, y + origin.y};
    double best = MaxDistToSegment;
    int found = -1;
    for (int i = 0; i < drawSegments.getItemCount(); ++i) {
        CCSSegmentStruct const& s = drawSegments[i];
        if (s.points.getSize() < 2 || (onlyEditing && !isLayerEditing(s.from.layer)))
            continue;
        double const distance = getDistancePointToSegment(p, s.points[0], s.points[1], nullptr, true);
        if (distance < best) {
            best = distance;
            found = i;
        }
    }
    return found;
}

// hoveredPoints holds at most one index, the point from getNearestDrawPoint restricted to editing
// layers. The hovered slider is the first slider rectangle that holds the pointer. The loop is
// bounded by both sliderCount and MaxSliders.
void CControlSurfaceBase::hoverAt(double x, double y)
{
    hoveredSegment = -1;
    int const i = getNearestDrawPoint(x, y, true, false);
    hoveredPoints.clear();
    if (i >= 0) {
        hoveredPoints.add(drawPoints[i].index);
        hoveredPoint = drawPoints[i].index;
    } else {
        hoveredPoint = CCSPointIndex();
    }
    isHoverChanged = true;
    redrawAll();
    // A point under the pointer hides the segment it sits on.
    if (hoveredPoints.getItemCount() == 0)
        hoveredSegment = getNearestSegment(x, y, true);
    hoveredSlider = CCSPointIndex();
    for (int k = 0; k < sliderCount && k < MaxSliders; ++k) {
        if (controlSurfaceHitInside(sliderRects[k], x, y)) {
            hoveredSlider = sliderPoints[k];
            break;
        }
    }
}

// The margin is added only when the area is at least MinSelectionArea in both directions. A
// smaller band is tested as it is, and with the half-open test a band of zero width or height
// contains no point.
bool CControlSurfaceBase::isInsideSelectionArea(double x, double y) const
{
    CRectangle r = selectionArea;
    if (r.width >= MinSelectionArea && r.height >= MinSelectionArea) {
        r.x -= SelectionAreaMargin;
        r.y -= SelectionAreaMargin;
        r.width += 2.0 * SelectionAreaMargin;
        r.height += 2.0 * SelectionAreaMargin;
    }
    return controlSurfaceHitInside(r, x, y);
}

// When a segment is dragged, its position is interpolated at dragSegmentPosition between the two
// selected ends; otherwise the position is the dragged point. Values are clamped to 0..1 and y is
// flipped so that 1 is at the top. Example: surfaceArea (10, 20, 200, 100) and point (0.25, 0.75)
// give (60, 45). With nothing found, false is returned and coords is the bottom-left corner.
bool CControlSurfaceBase::getDragElementCoords(CPoint& coords)
{
    CPoint position;
    bool isFound = false;
    if (dragSegment >= 0 && selection && selection->segmentPoints.getItemCount() == 2) {
        CCSPointIndex const first = selection->segmentPoints[0];
        CCSPointIndex const second = selection->segmentPoints[1];
        CCSPointStruct const* a = getPointStruct(first);
        CCSPointStruct const* b = getPointStruct(second);
        if (a && b) {
            double u = dragSegmentPosition;
            // The ends swapped places since the press: measure from the other.
            if (dragSegment < drawSegments.getItemCount() && drawSegments[dragSegment].from != first &&
                drawSegments[dragSegment].to != second)
                u = 1.0 - u;
            position = CPoint{a->x + u * (b->x - a->x), a->y + u * (b->y - a->y)};
            isFound = true;
        }
    } else if (CCSPointStruct const* p = getPointStruct(dragPoint)) {
        position = CPoint{p->x, p->y};
        isFound = true;
    }
    double const x = position.x < 0.0 ? 0.0 : position.x > 1.0 ? 1.0 : position.x;
    double const y = position.y < 0.0 ? 0.0 : position.y > 1.0 ? 1.0 : position.y;
    coords = CPoint{surfaceArea.x + x * surfaceArea.width, surfaceArea.y + (1.0 - y) * surfaceArea.height};
    return isFound;
}

// Outside slider mode every change updates the whole view area. In slider mode, lastDrawPoints
// keeps each drawn point's position, hover and selection from the last pass. Only the slider
// strips of points whose state changed are redrawn.
void CControlSurfaceBase::calcWeakUpdates()
{
    if (!isSliderMode) {
        requestViewAreaUpdate();
        return;
    }
    auto isHovered = [this](CCSPointIndex const& index) { return hoveredPoints.find(index) >= 0; };
    auto isSelected = [this](CCSPointIndex const& index) {
        return selection && selection->selectedPoints.find(index) >= 0;
    };
    // A different number of drawn points means the snapshot no longer lines up by index, so it is
    // rebuilt and the whole view is updated.
    if (lastDrawPoints.getItemCount() != drawPoints.getItemCount()) {
        lastDrawPoints.clear();
        for (int i = 0; i < drawPoints.getItemCount(); ++i) {
            CCSDrawPointLast& last = lastDrawPoints.add();
            last.index = drawPoints[i].index;
            last.isHovered = isHovered(last.index);
            last.isSelected = isSelected(last.index);
            if (CCSPointStruct const* p = getPointStruct(last.index)) {
                last.x = p->x;
                last.y = p->y;
            }
        }
        requestViewAreaUpdate();
        return;
    }
    CRectangle const total = viewArea ? viewArea->totalRect : CRectangle{};
    for (int i = 0; i < lastDrawPoints.getItemCount(); ++i) {
        CCSDrawPointLast& last = lastDrawPoints[i];
        CCSPointStruct const* p = getPointStruct(last.index);
        if (!p)
            continue;
        bool const hovered = isHovered(last.index);
        bool const selected = isSelected(last.index);
        if (std::fabs(p->x - last.x) <= Epsilon && std::fabs(p->y - last.y) <= Epsilon && hovered == last.isHovered &&
            selected == last.isSelected)
            continue;
        last.isHovered = hovered;
        last.isSelected = selected;
        last.x = p->x;
        last.y = p->y;
        // The strip is the slider that shows this point, wherever it stands
        // in the table.
        for (int k = 0; k < sliderCount && k < MaxSliders; ++k) {
            if (sliderPoints[k] != last.index)
                continue;
            CRectangle strip = sliderRects[k];
            // A vertical layer's strip spans the view's full height, and a horizontal layer's
            // strip spans its full width.
            if (layers[last.index.layer].isVertical) {
                strip.y = 0.0;
                strip.height = total.height;
            } else {
                strip.x = 0.0;
                strip.width = total.width;
            }
            isSurfaceUpdatePending = true;
            redrawArea(strip);
            break;
        }
    }
}

} // namespace ziq
