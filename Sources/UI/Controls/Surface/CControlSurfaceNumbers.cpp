// The labels of a control surface's points and its "current-graph-point":
// the number of the hovered (else active) point while its filter is on.
#include <cstdint>

#include "UI/Controls/Surface/CControlSurfaceBase.h"
#include "UI/Controls/Surface/CControlSurfaceSweep.h"

namespace ziq {

CString CControlSurfaceBase::getPointNumber(CCSPointIndex const& point)
{
    // Sweep points are auditions, not bands of the curve.
    if (CControlSurfaceSweep* s = sweep.get()) {
        for (auto it = s->tempPoints.begin(); it != s->tempPoints.end(); ++it) {
            if (it->value == point)
                return CString();
        }
    }
    // Invalid indices, layers without an X, Y or x/y parameter, groups outside the shown groups,
    // and point numbers from maxPointNumberShown up all get an empty label.
    if (!checkPointIndex(point))
        return CString();
    CCSLayerStruct& layer = layers[point.layer];
    CCSPointStruct const* record = layer.getPoint(point.point);
    // The X parameter is preferred, then Y, then the combined x/y parameter; only its group index
    // is used.
    CUIParam const* numbering = layer.uiParamX ? layer.uiParamX : layer.uiParamY ? layer.uiParamY : layer.uiParamXY;
    if (!numbering)
        return CString();
    int const group = numbering->getGroupIndex();
    if (group < 0 || group >= maxPointNumberShownGroups || point.point >= maxPointNumberShown)
        return CString();
    // The sum is taken in 64 bits and wrapped into 0..255: point 2 with base -5 gives (-3 % 256 +
    // 256) % 256 = 253.
    int const code = static_cast<int>(((int64_t(point.point) + record->basePointNum) % 256 + 256) % 256);
    CString text;
    // Code 0 leaves the label empty; any other code is appended to an empty string.
    if (code != 0)
        text += code;
    return text;
}

long CControlSurfaceBase::updateCurrentGraphPointAttr(bool force)
{
    // A hovered point counts only when both of its fields are set; otherwise the active point is
    // used.
    CCSPointIndex const candidate = hoveredPoint.layer != -1 && hoveredPoint.point != -1 ? hoveredPoint : activePoint;
    int value = -1;
    if (checkPointIndex(candidate)) {
        if (CUIParam* filter = layers[candidate.layer].uiParamFilterMode) {
            // The point's filter-mode element is rounded. The attribute names the point only when
            // that mode is above 0, or when forced, and is -1 otherwise.
            int const mode = roundToInt(filter->getRealValue(candidate.point, -1)[0]);
            if (mode > 0 || force)
                value = candidate.point;
        }
    }
    // The attribute is written on every call, including when it stays -1.
    if (long err = setAttributePlain<int>("current-graph-point", value, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
