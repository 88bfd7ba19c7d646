/*
 * Layer records live in CControlSurfaceBase's `layers` array and are addressed by the index
 * addLayer returns. Every setter here indexes that array directly, so the caller must pass an
 * index that is in range. The flag setters change nothing, and request nothing, when the stored
 * value is already the one given. The drawing flags request a view-area update when they change.
 * The sorting flags instead rebuild the layer's point order through reorderLayerPoints, so
 * keepMinDistance and drawing see the new neighbours.
 */
#include "UI/Controls/Surface/CControlSurfaceBase.h"

namespace ziq {

// The new record is always the last one, so its index is the count minus one. Names are not
// checked for duplicates.
int CControlSurfaceBase::addLayer(CString const& name)
{
    CCSLayerStruct& layer = layers.add();
    layer.name = name;
    return layers.getItemCount() - 1;
}

// Linear search that returns the first record with this name, so a duplicated name always resolves
// to the earliest layer; -1 when none matches.
int CControlSurfaceBase::getLayerByName(CString const& name) const
{
    for (int i = 0; i < layers.getItemCount(); ++i) {
        if (layers[i].name == name)
            return i;
    }
    return -1;
}

void CControlSurfaceBase::setLayerColorSwatch(int layer, CColorSwatch* swatch)
{
    CCSLayerStruct& l = layers[layer];
    // Passing the swatch already bound returns early without a redraw. A non-null swatch is bound
    // by its full name; null clears the binding.
    if (l.colorSwatch.get() == swatch)
        return;
    if (swatch)
        l.colorSwatch.bindRequired(this, swatch->getFullName(), CString(), nullptr, CString());
    else
        l.colorSwatch.reset();
    requestViewAreaUpdate();
}

// Stores the value only: unlike the flag setters, no redraw is requested.
void CControlSurfaceBase::setLayerFreeformDrawingDistanceThreshold(int layer, double value)
{
    layers[layer].freeformDrawingDistanceThreshold = value;
}

void CControlSurfaceBase::setLayerFreeformDrawingPointCount(int layer, int value)
{
    // Stored without a redraw, like the distance threshold above.
    layers[layer].freeformDrawingPointCount = value;
}

namespace {

// Stores a flag; true when it changed.
bool controlSurfaceStoreFlag(bool& flag, bool value)
{
    if (flag == value)
        return false;
    flag = value;
    return true;
}

} // namespace

void CControlSurfaceBase::setLayerIsDragSegments(int layer, bool value)
{
    // Redraws only when the flag actually changed.
    if (controlSurfaceStoreFlag(layers[layer].isDragSegments, value))
        requestViewAreaUpdate();
}

void CControlSurfaceBase::setLayerIsEditable(int layer, bool value)
{
    if (controlSurfaceStoreFlag(layers[layer].isEditable, value))
        requestViewAreaUpdate();
}

void CControlSurfaceBase::setLayerIsVisible(int layer, bool value)
{
    if (controlSurfaceStoreFlag(layers[layer].isVisible, value))
        requestViewAreaUpdate();
}

void CControlSurfaceBase::setLayerIsSorted(int layer, bool value)
{
    // Turning sorting off keeps the order until the next reorder.
    if (controlSurfaceStoreFlag(layers[layer].isSorted, value) && value)
        reorderLayerPoints(layer);
}

void CControlSurfaceBase::setLayerIsVertical(int layer, bool value)
{
    // The order is rebuilt only for a sorted layer: an unsorted layer's order is plain point
    // numbering, which does not depend on the axis.
    if (controlSurfaceStoreFlag(layers[layer].isVertical, value) && layers[layer].isSorted)
        reorderLayerPoints(layer);
}

void CControlSurfaceBase::setLayerUIParamFilterTypeTextSource(int layer, CString const& text)
{
    // Stored text only; no redraw or reorder follows.
    layers[layer].filterTypeTextSource = text;
}

} // namespace ziq
