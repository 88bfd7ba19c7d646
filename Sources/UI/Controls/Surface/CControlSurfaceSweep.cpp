/*
 * Runs a temporary sweep point. Starting inserts one point per audio group at the pointer, records
 * each by group, explicitly selects the copy in the current layer's group, and sets the unit
 * labels to "Hz" and "dB". Stopping deletes every copy, keeps the main copy's bandwidth, and
 * restores the saved label titles and, in simple XY mode, the current layer. setControlSurface
 * must be called first, since it reads the view's attributes.
 */
#include "UI/Controls/Surface/CControlSurfaceSweep.h"

#include "Core/App/CErrorCodeInfo.h"
#include "UI/Controls/Surface/CControlSurfaceSelection.h"

namespace ziq {

long CControlSurfaceSweep::setControlSurface(CControlSurfaceBase* view)
{
    controlSurface = view;
    // view is dereferenced here, so it must not be null. With a mode of -1, audioGroupList stays
    // unbound.
    tempPointFilterMode = view->getIntAttribute("temp-point-filter-mode");
    if (tempPointFilterMode != -1)
        audioGroupList.bind(view, CString(), CString(), nullptr, "temp-point-audio-groups");
    int const layer = view->getLayerByName(view->getStringAttribute("temp-point-layer-name"));
    // An unknown layer name keeps the earlier tempPointLayer.
    if (layer >= 0)
        tempPointLayer = layer;
    return 0;
}

bool CControlSurfaceSweep::readAudioGroup(CString const& entry, int& group)
{
    CStructArray<CString, 32> pieces;
    entry.split(pieces, ';', false);
    if (pieces.getItemCount() < 2)
        return false;
    // Splits on ';', needs at least two pieces, and reads the last one minus one. For example,
    // "a;3" gives group 2 and "a;0" gives -1.
    group = pieces[pieces.getItemCount() - 1].getInt(0) - 1;
    return true;
}

void CControlSurfaceSweep::updateAudioGroups()
{
    audioGroups.clear();
    CValueList* list = audioGroupList.get();
    if (!list)
        return;
    int const current = controlSurface->currentLayer;
    // A group below 0 inserts into each parameter's own group: named as that
    // group, so that no group gets two copies, and the stop, removing one,
    // does not leave the other behind in the user's curve.
    int own = controlSurface->getAudioGroup(current);
    CUIParam* count = current >= 0 && current < controlSurface->layers.getItemCount()
                          ? controlSurface->layers[current].uiParamCount
                          : nullptr;
    if (own < 0 && count)
        own = count->getGroupIndex();
    CStructArray<CString, 32> const& entries = list->getValues(false);
    for (int i = 0; i < entries.getItemCount(); ++i) {
        int group = 0;
        if (!readAudioGroup(entries[i], group))
            continue;
        if (group < 0)
            group = own;
        // Groups are kept once each, in list order. The count parameter's group is appended below
        // if it is still missing.
        if (audioGroups.find(group) < 0)
            audioGroups.add(group);
    }
    if (count && audioGroups.find(count->getGroupIndex()) < 0)
        audioGroups.add(count->getGroupIndex());
}

long CControlSurfaceSweep::setUnitTitles(CString const& titleX, CString const& titleY, bool isSaving)
{
    cptr<CObject*> labelX;
    cptr<CObject*> labelY;
    // Both labels are found before either is changed.
    if (long err = controlSurface->findObjectByAttr(labelX, "label-units-x", true))
        return ZIQ_PASS_ERROR(err);
    if (long err = controlSurface->findObjectByAttr(labelY, "label-units-y", true))
        return ZIQ_PASS_ERROR(err);
    // Only the start of a sweep passes true, so the stop restores the titles saved at the start.
    if (isSaving) {
        savedTitleX = labelX->getStringAttribute("title");
        savedTitleY = labelY->getStringAttribute("title");
    }
    if (long err = labelX->setAttribute("title", titleX, true))
        return ZIQ_PASS_ERROR(err);
    if (long err = labelY->setAttribute("title", titleY, true))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CControlSurfaceSweep::startSweepingMode(double x, double y)
{
    CControlSurfaceBase* view = controlSurface;
    if (!view)
        return 0;
    bool const isSimple = view->isSimpleXYParamMode;
    if (isSimple) {
        savedCurrentLayer = view->currentLayer;
        // In simple XY mode the points go into tempPointLayer, and the previous layer is kept to
        // be restored later.
        view->currentLayer = tempPointLayer;
    }
    tempPoints.clear();
    tempPoint = CCSPointIndex();
    updateAudioGroups();
    int const layer = view->currentLayer;
    int const own = view->getAudioGroup(layer);
    // The other groups first: the current group's copy is the one selected.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < audioGroups.getItemCount(); ++i) {
            int const group = audioGroups[i];
            if ((group == own) != (pass == 1))
                continue;
            if (long err = view->insertPointAt(layer, x, y, true, group))
                return ZIQ_PASS_ERROR(err);
            // A group whose insert defines no point is skipped.
            if (!view->insertedPoint.isDefined())
                continue;
            tempPoints[group] = view->insertedPoint;
            // The own group's copy becomes tempPoint, and it replaces the whole selection as the
            // only explicit point.
            if (pass == 1) {
                tempPoint = view->insertedPoint;
                if (view->selection) {
                    view->selection->clearSelectedPoints(true);
                    view->selection->selectPoint(tempPoint, true);
                }
            }
        }
    }
    if (tempPoints.isEmpty()) {
        // No sweep runs, so no stop would put the labels and the layer back.
        if (isSimple && savedCurrentLayer >= 0) {
            view->currentLayer = savedCurrentLayer;
            savedCurrentLayer = -1;
        }
        return 0;
    }
    if (long err = setUnitTitles("Hz", "dB", true))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CControlSurfaceSweep::stopSweepingMode()
{
    CControlSurfaceBase* view = controlSurface;
    if (!view)
        return 0;
    for (auto it = tempPoints.begin(); it != tempPoints.end(); ++it) {
        CCSPointIndex const point = it->value;
        // Only the layer is checked before the point is deleted.
        if (point.layer < 0 || point.layer >= view->layers.getItemCount())
            continue;
        CUIParam* bandwidth = view->layers[point.layer].uiParamBW;
        // The bandwidth is read before the delete removes the point.
        if (point == tempPoint && bandwidth)
            tempPointBandwidth = bandwidth->getRealValue(point.point, -1)[0];
        // Each copy is deleted in the group it was inserted into.
        if (long err = view->deletePoint(point, true, it->key))
            return ZIQ_PASS_ERROR(err);
    }
    tempPoints.clear();
    tempPoint = CCSPointIndex();
    if (long err = setUnitTitles(savedTitleX, savedTitleY, false))
        return ZIQ_PASS_ERROR(err);
    if (view->isSimpleXYParamMode && savedCurrentLayer >= 0) {
        view->currentLayer = savedCurrentLayer;
        savedCurrentLayer = -1;
    }
    return 0;
}

} // namespace ziq
