/*
 * Helpers on the surface's plain data: rounding to a bounded int, per-layer point storage that
 * grows on demand, resetting a layer's parameters, and index checks. checkPointIndex is the gate
 * the other files use. It compares a point against the layer's pointCount, not against the length
 * of its points array, which getPoint pads as needed.
 */
#include "UI/Controls/Surface/CControlSurfaceBase.h"

#include "Core/Basics/clampr.h"
#include "Core/Text/CRange.h"

namespace ziq {

int CControlSurfaceStructs::roundToInt(double value)
{
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The result is bounded to
    // ±1000000000.
    return clampr(int(CRange::roundHalfAway(value)), -1000000000, 1000000000);
}

CControlSurfaceStructs::CCSPointStruct* CControlSurfaceStructs::CCSLayerStruct::getPoint(int index)
{
    // With 2 stored points and index 4, three copies of defaultPoint are added before &points[4]
    // is returned.
    while (points.getItemCount() <= index)
        points.add(defaultPoint);
    return &points[index];
}

void CControlSurfaceStructs::CCSLayerStruct::resetPoint(int point, int undoId)
{
    // An undoId of -1 gives each reset its own undo step; any other value joins that step. A point
    // of -1 also resets the freeform drawing and the count.
    bool const isOwnUndo = undoId == -1;
    if (point == -1 && uiParamFreeformDrawing)
        uiParamFreeformDrawing->reset(0, isOwnUndo, false, -1, undoId);
    CUIParam* const perPoint[] = {
        uiParamXY, uiParamX, uiParamY, uiParamBW, uiParamDyn, uiParamFilterMode, uiParamPrevFilterMode};
    for (CUIParam* p : perPoint) {
        if (p)
            p->reset(point, isOwnUndo, false, -1, undoId);
    }
    if (point == -1 && uiParamCount)
        uiParamCount->reset(-1, isOwnUndo, false, -1, undoId);
}

bool CControlSurfaceBase::checkPointIndex(CCSPointIndex const& index) const
{
    // The layer must be in range and the point must be below that layer's pointCount.
    if (index.layer < 0 || index.point < 0 || index.layer >= layers.getItemCount())
        return false;
    return index.point < layers[index.layer].pointCount;
}

CControlSurfaceStructs::CCSPointStruct* CControlSurfaceBase::getPointStruct(CCSPointIndex const& index)
{
    if (!checkPointIndex(index))
        return nullptr;
    return layers[index.layer].getPoint(index.point);
}

int CControlSurfaceBase::getAudioGroup(int layer) const
{
    if (layer < 0 || layer >= layers.getItemCount())
        return -1;
    CCSLayerStruct const& l = layers[layer];
    // The group is taken from the X parameter, else the Y parameter, else the XY parameter. A bad
    // layer, or one with none of these, gives -1.
    CUIParam const* p = l.uiParamX ? l.uiParamX : l.uiParamY ? l.uiParamY : l.uiParamXY;
    return p ? p->getGroupIndex() : -1;
}

} // namespace ziq
