#pragma once
// "ui:control-surface-layer": how a definition document declares one layer
// of a control surface. A direct child of the view; it registers a layer
// record with the view, turns its attributes into the layer's settings,
// routes its "ui:ui-param" children into the layer's parameter slots by
// name and passes their changes on, and builds the layer's point records
// from "point-count" or from its "ui:cs-point" children. The view never
// refers back to it: the record is addressed by layer index.
#include "Core/Containers/cptr.h"
#include "Core/Objects/CObject.h"
#include "UI/Controls/Surface/CControlSurfaceVisual.h"
#include "UI/Params/CUIParamUpdateHandler.h"

namespace ziq {

class CControlSurfaceLayer : public CObject, public CUIParamUpdateHandler {
public:
    static constexpr char const* Tag = "ui:control-surface-layer";
    using CCSPointStruct = CControlSurfaceStructs::CCSPointStruct;

    // The point defaults the attributes give.
    CCSPointStruct defaultPoint;
    cptr<CControlSurface*> surface;
    bool isBalanced = false;
    bool isVertical = false;
    int32_t layerIndex = -1;
    CUIParam* uiParamCount = nullptr; // not owned

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;

    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    long updateParamState(CUIParam* param, int elementOffset, int elementCount) override;
    // Empties the slots that hold the handle: the layer record outlives it.
    void forgetUIParam(CUIParam* param) override;

    // Builds the point records and hands them to the view.
    virtual long rebuildPoints();
    // 3 for "anchor", 0 for "point", else the default point's kind.
    int getImageFromKind(CString const& kind) const;

    virtual long attrBasePointNum(CAttribute& value);
    virtual long attrColor(CAttribute& value);
    virtual long attrColorSwatch(CAttribute& value);
    virtual long attrFreeformDrawingDistanceThreshold(CAttribute& value);
    virtual long attrFreeformDrawingPointCount(CAttribute& value);
    virtual long attrIsBalanced(CAttribute& value);
    virtual long attrIsDragSegments(CAttribute& value);
    virtual long attrIsEditable(CAttribute& value);
    virtual long attrIsFixedX(CAttribute& value);
    virtual long attrIsFixedY(CAttribute& value);
    virtual long attrIsSorted(CAttribute& value);
    virtual long attrIsVertical(CAttribute& value);
    virtual long attrIsHidden(CAttribute& value);
    virtual long attrLinkedLayer(CAttribute& value);
    virtual long attrKind(CAttribute& value);
    virtual long attrMinDistance(CAttribute& value);
    virtual long attrMinMaxX(CAttribute& value);
    virtual long attrMinMaxY(CAttribute& value);
    virtual long attrMinMaxYAlt(CAttribute& value);

private:
    // The view and the layer, once init found them.
    CControlSurfaceBase* view() const;
    CControlSurfaceStructs::CCSLayerStruct* layer() const;
    // Stores a default point field; rebuilds when it changed.
    template <class T>
    long storeAndRebuild(T& field, T value);
    // The range object named by the attribute, bound into `target`.
    long bindRange(CAttribute& value, char const* name,
                   CTarget<CMinMax*> CControlSurfaceStructs::CCSLayerStruct::*target, bool isListened);
};

} // namespace ziq
