/*
 * Each object of this kind adds one layer to its parent control surface during init and then
 * serves as that layer's front end. Attribute handlers either write into the layer's record in the
 * surface's table or keep a value in the object's own defaultPoint, isBalanced or isVertical. In
 * the second case they rebuild the layer's points from those values. Parameters registered by name
 * are stored in the record's slots, and the count parameter drives the "point-count" attribute and
 * a rebuild. Until init sets a non-negative layerIndex, view() and layer() return null, so
 * handlers that go through them do nothing. Values kept on the object take effect at the next
 * rebuild.
 */
#include "UI/Controls/Surface/CControlSurfaceLayer.h"

#include <algorithm>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObjectHandlers.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CParamEvents.h"

namespace ziq {

namespace {

// Adapts a member handler to the free-function form that regAttribute takes. A nonzero result is
// wrapped into an error code with this source location.
template <long (CControlSurfaceLayer::*Handler)(CAttribute&)>
long controlSurfaceLayerAttr(CObject* object, CAttribute& value)
{
    if (long err = (static_cast<CControlSurfaceLayer*>(object)->*Handler)(value))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

// Whether a "ui:cs-point" gives the attribute a value of its own.
bool controlSurfaceLayerHas(CObject const* point, char const* name)
{
    // An empty string counts as not given, so an explicit "false" still overrides the layer
    // default.
    return !point->getStringAttribute(name).isEmpty();
}

constexpr char const* CSPointTag = "ui:cs-point";

using ControlSurfaceLayerStruct = CControlSurfaceStructs::CCSLayerStruct;

// The layer record's parameter slots by the names that fill them.
constexpr struct {
    char const* name;
    // A pointer to member, so that one loop in registerParam and forgetUIParam can set or clear
    // any slot.
    CUIParam* ControlSurfaceLayerStruct::*slot;
} ControlSurfaceLayerSlots[] = {
    {"ui-param-xy", &ControlSurfaceLayerStruct::uiParamXY},
    {"ui-param-x", &ControlSurfaceLayerStruct::uiParamX},
    {"ui-param-y", &ControlSurfaceLayerStruct::uiParamY},
    {"ui-param-bw", &ControlSurfaceLayerStruct::uiParamBW},
    {"ui-param-dyn", &ControlSurfaceLayerStruct::uiParamDyn},
    {"ui-param-filter-mode", &ControlSurfaceLayerStruct::uiParamFilterMode},
    {"ui-param-prev-filter-mode", &ControlSurfaceLayerStruct::uiParamPrevFilterMode},
    {"ui-param-count", &ControlSurfaceLayerStruct::uiParamCount},
    {"ui-param-sel", &ControlSurfaceLayerStruct::uiParamSel},
    {"ui-param-reset", &ControlSurfaceLayerStruct::uiParamReset},
    {"ui-param-freeform-drawing", &ControlSurfaceLayerStruct::uiParamFreeformDrawing},
    {"ui-param-hide-points", &ControlSurfaceLayerStruct::uiParamHidePoints},
};

} // namespace

CObject* CControlSurfaceLayer::create()
{
    return new CControlSurfaceLayer;
}

void CControlSurfaceLayer::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    using L = CControlSurfaceLayer;
    // Each attribute goes through the adapter to its handler. The base handlers are registered
    // first.
    handlers.regAttribute("base-point-num", &controlSurfaceLayerAttr<&L::attrBasePointNum>);
    handlers.regAttribute("color", &controlSurfaceLayerAttr<&L::attrColor>);
    handlers.regAttribute("color-swatch", &controlSurfaceLayerAttr<&L::attrColorSwatch>);
    handlers.regAttribute("freeform-drawing-distance-threshold",
                          &controlSurfaceLayerAttr<&L::attrFreeformDrawingDistanceThreshold>);
    handlers.regAttribute("freeform-drawing-point-count", &controlSurfaceLayerAttr<&L::attrFreeformDrawingPointCount>);
    handlers.regAttribute("is-balanced", &controlSurfaceLayerAttr<&L::attrIsBalanced>);
    handlers.regAttribute("is-drag-segments", &controlSurfaceLayerAttr<&L::attrIsDragSegments>);
    handlers.regAttribute("is-editable", &controlSurfaceLayerAttr<&L::attrIsEditable>);
    handlers.regAttribute("is-fixed-x", &controlSurfaceLayerAttr<&L::attrIsFixedX>);
    handlers.regAttribute("is-fixed-y", &controlSurfaceLayerAttr<&L::attrIsFixedY>);
    handlers.regAttribute("is-sorted", &controlSurfaceLayerAttr<&L::attrIsSorted>);
    handlers.regAttribute("is-vertical", &controlSurfaceLayerAttr<&L::attrIsVertical>);
    handlers.regAttribute("is-hidden", &controlSurfaceLayerAttr<&L::attrIsHidden>);
    handlers.regAttribute("linked-layer", &controlSurfaceLayerAttr<&L::attrLinkedLayer>);
    handlers.regAttribute("kind", &controlSurfaceLayerAttr<&L::attrKind>);
    handlers.regAttribute("min-distance", &controlSurfaceLayerAttr<&L::attrMinDistance>);
    handlers.regAttribute("min-max-x", &controlSurfaceLayerAttr<&L::attrMinMaxX>);
    handlers.regAttribute("min-max-y", &controlSurfaceLayerAttr<&L::attrMinMaxY>);
    handlers.regAttribute("min-max-y-alt", &controlSurfaceLayerAttr<&L::attrMinMaxYAlt>);
}

CControlSurfaceBase* CControlSurfaceLayer::view() const
{
    return layerIndex >= 0 ? surface.get() : nullptr;
}

CControlSurfaceStructs::CCSLayerStruct* CControlSurfaceLayer::layer() const
{
    CControlSurfaceBase* cs = view();
    return cs ? &cs->layers[layerIndex] : nullptr;
}

// The parent object "^" must be a control surface. addLayer gives the index that every later call
// to the surface uses.
long CControlSurfaceLayer::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = findObjectChecked(surface, "^"))
        return ZIQ_PASS_OBJECT_ERROR(err);
    layerIndex = surface->addLayer(getStringAttribute("name"));
    surface->setLayerUIParamFilterTypeTextSource(layerIndex,
                                                 buildObjectName(getStringAttribute("filter-mode-value-list")));
    return 0;
}

// Rebuilt after the children exist, so that a zero point count can count the "ui:cs-point"
// children.
long CControlSurfaceLayer::initChilds()
{
    if (long err = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = rebuildPoints())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// The count parameter is also kept on this object, even before the layer exists, because
// updateParamState checks it. Record slots are set only once the layer exists. A name not in the
// table fills no slot.
void CControlSurfaceLayer::registerParam(CUIParam* param)
{
    CString const& name = param->getStringAttribute("name");
    CControlSurfaceStructs::CCSLayerStruct* l = layer();
    if (name == "ui-param-count")
        uiParamCount = param;
    if (!l)
        return;
    for (auto const& s : ControlSurfaceLayerSlots) {
        if (name == s.name) {
            l->*s.slot = param;
            return;
        }
    }
}

// Every slot that holds param is cleared, not only the first, so no slot keeps a forgotten
// parameter.
void CControlSurfaceLayer::forgetUIParam(CUIParam* param)
{
    CUIParamUpdateHandler::forgetUIParam(param);
    if (uiParamCount == param)
        uiParamCount = nullptr;
    if (ControlSurfaceLayerStruct* l = layer()) {
        for (auto const& s : ControlSurfaceLayerSlots) {
            if (l->*s.slot == param)
                l->*s.slot = nullptr;
        }
    }
}

void CControlSurfaceLayer::activateParam(CUIParam* param)
{
    if (CControlSurfaceBase* cs = view())
        cs->activateParam(layerIndex, param);
}

void CControlSurfaceLayer::deactivateParam(CUIParam* param)
{
    if (CControlSurfaceBase* cs = view())
        cs->deactivateParam(layerIndex, param);
}

// The count parameter is handled here and not forwarded. Its first real value, passed through
// boundPointCount, becomes "point-count" and the points are rebuilt. Every other parameter goes to
// the surface with this layer's index.
long CControlSurfaceLayer::updateParamState(CUIParam* param, int elementOffset, int elementCount)
{
    CControlSurfaceBase* cs = view();
    if (!cs)
        return 0;
    if (param && param == uiParamCount) {
        int const count = CControlSurfaceBase::boundPointCount(param, param->getRealValue(0, -1)[0]);
        if (long err = setAttribute("point-count", count, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = rebuildPoints())
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    if (long err = cs->updateParamState(layerIndex, param, elementOffset, elementCount))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Two names map to fixed image numbers. Any other text, the empty string included, keeps the
// layer's default kind.
int CControlSurfaceLayer::getImageFromKind(CString const& kind) const
{
    if (kind == "anchor")
        return 3;
    if (kind == "point")
        return 0;
    return defaultPoint.kind;
}

// Builds the layer's point records and hands them to the surface: first the count, then the
// points. A negative count builds no points. A count of zero switches to child mode and counts the
// "ui:cs-point" children, up to MaxPointCount.
long CControlSurfaceLayer::rebuildPoints()
{
    CControlSurfaceBase* cs = view();
    if (!cs)
        return 0;
    // The document, or an object linked to the attribute, may say anything.
    int n = std::min(getIntAttribute("point-count"), int(CControlSurfaceBase::MaxPointCount));
    bool const isChildMode = n == 0;
    if (isChildMode) {
        for (int i = 0; i < getChildCount() && n < CControlSurfaceBase::MaxPointCount; ++i)
            n += getChild(i)->getTag() == CSPointTag;
    }
    // Positions spread evenly from 0 to 1. Example: n = 5 gives 0, 0.25, 0.5, 0.75, 1. A single
    // point sits at 0.5.
    double position = n >= 2 ? 0.0 : 0.5;
    double const step = n >= 2 ? 1.0 / (n - 1) : 0.0;
    // Balanced points are spread along x on vertical layers and along y on horizontal ones. The
    // other coordinate is 0.
    bool const isAlongX = isBalanced && isVertical;
    bool const isAlongY = isBalanced && !isVertical;

    CInitArray<CCSPointStruct, 32> records;
    if (!isChildMode) {
        for (int i = 0; i < n; ++i, position += step) {
            CCSPointStruct& p = records.add();
            p.basePointNum = defaultPoint.basePointNum;
            p.color = defaultPoint.color;
            p.kind = defaultPoint.kind;
            p.isFixedX = defaultPoint.isFixedX;
            p.isFixedY = defaultPoint.isFixedY;
            p.x = isAlongX ? position : 0.0;
            p.y = isAlongY ? position : 0.0;
        }
    } else {
        // Points of children are numbered from '1' whatever the base says.
        for (int i = 0; i < getChildCount() && records.getItemCount() < n; ++i) {
            CObject const* child = getChild(i);
            if (child->getTag() != CSPointTag)
                continue;
            CCSPointStruct& p = records.add();
            int const color = child->getIntAttribute("color");
            // A color of -1 means the child gives none, so the layer default is used.
            p.color = color == -1 ? defaultPoint.color : color;
            p.isFixedX = controlSurfaceLayerHas(child, "is-fixed-x") ? child->getBoolAttribute("is-fixed-x")
                                                                     : defaultPoint.isFixedX;
            p.isFixedY = controlSurfaceLayerHas(child, "is-fixed-y") ? child->getBoolAttribute("is-fixed-y")
                                                                     : defaultPoint.isFixedY;
            p.kind = getImageFromKind(child->getStringAttribute("kind"));
            // An explicit x or y overrides the spread position. position advances for every child
            // point, so the points without coordinates keep their evenly spaced places.
            p.x = controlSurfaceLayerHas(child, "x") ? child->getDoubleAttribute("x") : isAlongX ? position : 0.0;
            p.y = controlSurfaceLayerHas(child, "y") ? child->getDoubleAttribute("y") : isAlongY ? position : 0.0;
            position += step;
        }
    }

    // The surface's copy of the default point is refreshed before the count, so that points added
    // by setLayerPointCount can use it.
    cs->layers[layerIndex].defaultPoint = defaultPoint;
    if (long err = cs->setLayerPointCount(layerIndex, records.getItemCount()))
        return ZIQ_PASS_OBJECT_ERROR(err);
    cs->setLayerPoints(layerIndex, records);
    return 0;
}

// An unchanged value skips the rebuild, so re-applying an attribute does not reset the points.
template <class T>
long CControlSurfaceLayer::storeAndRebuild(T& field, T value)
{
    if (field == value)
        return 0;
    field = value;
    if (long err = rebuildPoints())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Stores the code of the first character. Example: "1" stores the character '1', not the number
// one. Empty text leaves the base unchanged.
long CControlSurfaceLayer::attrBasePointNum(CAttribute& value)
{
    CString const& text = value.getString();
    if (text.isEmpty())
        return 0;
    return storeAndRebuild<int32_t>(defaultPoint.basePointNum, static_cast<int32_t>(text[0]));
}

long CControlSurfaceLayer::attrColor(CAttribute& value)
{
    return storeAndRebuild<int32_t>(defaultPoint.color, value.getInt(0));
}

long CControlSurfaceLayer::attrColorSwatch(CAttribute& value)
{
    CControlSurfaceBase* cs = view();
    if (!cs)
        return 0;
    // Empty text detaches the swatch; otherwise the object named by the attribute is looked up.
    if (value.getString().isEmpty()) {
        cs->setLayerColorSwatch(layerIndex, nullptr);
        return 0;
    }
    cptr<CColorSwatch*> swatch;
    if (long err = findObjectByAttr(swatch, "color-swatch", false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    cs->setLayerColorSwatch(layerIndex, swatch.get());
    return 0;
}

long CControlSurfaceLayer::attrFreeformDrawingDistanceThreshold(CAttribute& value)
{
    if (CControlSurfaceBase* cs = view())
        cs->setLayerFreeformDrawingDistanceThreshold(layerIndex, value.getDouble(0.0));
    return 0;
}

long CControlSurfaceLayer::attrFreeformDrawingPointCount(CAttribute& value)
{
    if (CControlSurfaceBase* cs = view())
        cs->setLayerFreeformDrawingPointCount(layerIndex, value.getInt(0));
    return 0;
}

long CControlSurfaceLayer::attrIsBalanced(CAttribute& value)
{
    return storeAndRebuild(isBalanced, value.getBool(false));
}

long CControlSurfaceLayer::attrIsDragSegments(CAttribute& value)
{
    if (CControlSurfaceBase* cs = view())
        cs->setLayerIsDragSegments(layerIndex, value.getBool(false));
    return 0;
}

long CControlSurfaceLayer::attrIsEditable(CAttribute& value)
{
    if (CControlSurfaceBase* cs = view())
        cs->setLayerIsEditable(layerIndex, value.getBool(false));
    return 0;
}

long CControlSurfaceLayer::attrIsFixedX(CAttribute& value)
{
    return storeAndRebuild(defaultPoint.isFixedX, value.getBool(false));
}

long CControlSurfaceLayer::attrIsFixedY(CAttribute& value)
{
    return storeAndRebuild(defaultPoint.isFixedY, value.getBool(false));
}

long CControlSurfaceLayer::attrIsSorted(CAttribute& value)
{
    if (CControlSurfaceBase* cs = view())
        cs->setLayerIsSorted(layerIndex, value.getBool(false));
    return 0;
}

long CControlSurfaceLayer::attrIsVertical(CAttribute& value)
{
    // Balanced points follow at the next rebuild.
    isVertical = value.getBool(false);
    if (CControlSurfaceBase* cs = view())
        cs->setLayerIsVertical(layerIndex, isVertical);
    return 0;
}

long CControlSurfaceLayer::attrIsHidden(CAttribute& value)
{
    // The attribute says hidden, while the surface takes visible, so the value is inverted.
    if (CControlSurfaceBase* cs = view())
        cs->setLayerIsVisible(layerIndex, !value.getBool(false));
    return 0;
}

long CControlSurfaceLayer::attrLinkedLayer(CAttribute& value)
{
    if (auto* l = layer())
        l->linkedLayer = value.getString();
    return 0;
}

long CControlSurfaceLayer::attrKind(CAttribute& value)
{
    return storeAndRebuild<int32_t>(defaultPoint.kind, getImageFromKind(value.getString()));
}

long CControlSurfaceLayer::attrMinDistance(CAttribute& value)
{
    if (auto* l = layer())
        l->minDistance = value.getDouble(0.0);
    return 0;
}

// Empty text, or a name that finds no object, clears the binding. A range is bound by its full
// name, the name that onMinMaxUpdate compares with the sender's. Listened ranges register for
// MinMaxUpdate so that the surface refreshes the affected parameters. The alternate y range is
// bound as required and gets no notifications.
long CControlSurfaceLayer::bindRange(CAttribute& value, char const* name,
                                     CTarget<CMinMax*> CControlSurfaceStructs::CCSLayerStruct::*target, bool isListened)
{
    CControlSurfaceBase* cs = view();
    if (!cs)
        return 0;
    cptr<CMinMax*> found;
    if (long err = findObjectByAttr(found, name, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    CTarget<CMinMax*>& ref = cs->layers[layerIndex].*target;
    if (value.getString().isEmpty() || !found) {
        ref.reset();
        return 0;
    }
    if (isListened) {
        ref.bind(cs, found->getFullName(), CString(), nullptr, CString());
        ref.listen(CParamEvents::MinMaxUpdate, CParamEvents::MinMaxUpdate);
    } else {
        ref.bindRequired(cs, found->getFullName(), CString(), nullptr, CString());
    }
    return 0;
}

long CControlSurfaceLayer::attrMinMaxX(CAttribute& value)
{
    return bindRange(value, "min-max-x", &CControlSurfaceStructs::CCSLayerStruct::minMaxX, true);
}

long CControlSurfaceLayer::attrMinMaxY(CAttribute& value)
{
    return bindRange(value, "min-max-y", &CControlSurfaceStructs::CCSLayerStruct::minMaxY, true);
}

long CControlSurfaceLayer::attrMinMaxYAlt(CAttribute& value)
{
    return bindRange(value, "min-max-y-alt", &CControlSurfaceStructs::CCSLayerStruct::minMaxYAlt, false);
}

} // namespace ziq
