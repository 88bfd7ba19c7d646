// Freeform drawing of a control surface layer: switched on, the layer's
// points become a fixed number of evenly spaced points on a spline through
// them; switched off, points close to the line between their neighbours
// are dropped again. Each switch is one undo step.
#include <cmath>

#include "Audio/Curves/CAudioSpline.h"
#include "Core/App/CErrorCodeInfo.h"
#include "UI/Controls/Surface/CControlSurfaceBase.h"
#include "UI/Controls/Surface/CControlSurfaceSelection.h"

namespace ziq {

// Switching on resamples the layer's XY automation into m evenly spaced spline points. Switching
// off drops each point that lies within freeformDrawingDistanceThreshold of the line through its
// neighbours. Both paths register the XY and flag parameters and submit one undo step.
long CControlSurfaceBase::setFreeformDrawingMode(int layer, bool isOn)
{
    if (layer < 0 || layer >= layers.getItemCount())
        return 0;
    CCSLayerStruct& l = layers[layer];
    // Asking for the current state changes nothing and records no undo step.
    if (l.isFreeformDrawing == isOn)
        return 0;
    // Everything the switch needs is checked before anything changes.
    CUIParam* xy = l.uiParamXY;
    CUIParam* flag = l.uiParamFreeformDrawing;
    if (!xy || !flag)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CControlSurfaceBase_setFreeformDrawingMode_NoParams Freeform drawing of "
                               "layer '%1' needs \"ui-param-xy\" and \"ui-param-freeform-drawing\".",
                               l.name);
    int const m = l.freeformDrawingPointCount;
    // m must be at least 2 because the resampled x divides by m - 1.
    if (isOn && m < 2)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CControlSurfaceBase_setFreeformDrawingMode_FewPoints Freeform drawing of "
                               "layer '%1' needs a point count of 2 or more, not %2.",
                               l.name, CString::itos(m));
    int count = 0, maxCount = 0;
    // The point count is read before anything is modified, so a failure here leaves the layer
    // untouched.
    if (long err = getPointCount(layer, count, maxCount, -1))
        return ZIQ_PASS_OBJECT_ERROR(err);

    l.isFreeformDrawing = isOn;
    requestViewAreaUpdate();
    // Point indices change under both paths, so any selection is dropped.
    if (selection)
        selection->clearSelectedPoints(true);
    groupUndo.registerParamChange(xy);
    groupUndo.registerParamChange(flag);
    CSubDouble on;
    on[0] = isOn ? 1.0 : 0.0;
    flag->setRealValue(0, on, -1);

    // The current points are copied as automation values, x and y in separate arrays.
    CArray<double, 32> x;
    CArray<double, 32> y;
    for (int p = 0; p < count; ++p) {
        CSubDouble const v = xy->getAutomationValue(p, -1);
        x.add(v[0]);
        y.add(v[1]);
    }
    CArray<CSubDouble, 32> points;
    if (isOn) {
        CAudioSpline spline;
        spline.init(m, 0.5, false);
        CArray<double, 32> grid;
        for (int k = 0; k < m; ++k)
            grid.add(0.0);
        // With no points, null arrays and a count of 0 are passed.
        spline.buildSpline(count > 0 ? &x[0] : nullptr, count > 0 ? &y[0] : nullptr, count, &grid[0], m, 0.0, 1);
        for (int k = 0; k < m; ++k) {
            CSubDouble& v = points.add(CSubDouble());
            // x is spread evenly from 0 to 1, so m = 5 gives 0, 0.25, 0.5, 0.75 and 1.
            v[0] = double(k) / double(m - 1);
            v[1] = grid[k];
        }
    } else {
        double const threshold = l.freeformDrawingDistanceThreshold;
        int i = 0;
        // Tests the middle point i+1 against the line from i to i+2. |cross| / length is its
        // distance. For example, (0,0), (0.5,0.01) and (1,0) give 0.01, so a threshold of 0.02
        // drops it. After a drop, i stays put so the next point is tested against the same left
        // neighbour, and the first and last points always remain.
        while (x.getItemCount() > i + 2) {
            double const dx = x[i + 2] - x[i];
            double const dy = y[i + 2] - y[i];
            double const lengthSquared = dx * dx + dy * dy;
            // Coincident neighbours give no line: the point between stays.
            bool isNear = false;
            if (lengthSquared > 0.0) {
                double const cross = dx * (y[i] - y[i + 1]) - dy * (x[i] - x[i + 1]);
                isNear = threshold > std::fabs(cross) / lengthSquared * std::sqrt(lengthSquared);
            }
            if (isNear) {
                x.erase(i + 1);
                y.erase(i + 1);
            } else {
                ++i;
            }
        }
        for (int k = 0; k < x.getItemCount(); ++k) {
            CSubDouble& v = points.add(CSubDouble());
            v[0] = x[k];
            v[1] = y[k];
        }
    }
    int const written = points.getItemCount();
    // The surviving or resampled points replace the automation from index 0, and the whole switch
    // becomes one undo step.
    xy->setAutomationValues(0, written, written > 0 ? &points[0] : nullptr, true, -1);
    groupUndo.submit("Freeform drawing mode toggle");
    return 0;
}

} // namespace ziq
