#pragma once
// "ui:knob-labels": the scale of a knob, one small label for each value of
// the child value list ".scale", on an arc of 252 degrees around the view's
// centre from lower left over the top to lower right. The labels are views
// made from the run-time template named by "knob-labels-label-tag"; they are
// remade whenever the list announces new values and placed on every layout
// pass, a label that would cross the window's edge moved inward just enough
// to show whole. The knob shows and hides the whole through the view state
// "show".
#include "Core/Containers/CArray.h"
#include "Core/Objects/CTarget.h"
#include "UI/Controls/Display/CPicture.h"
#include "UI/Params/CValueList.h"

namespace ziq {

class CKnobLabels : public CPicture {
public:
    static constexpr char const* Tag = "ui:knob-labels";
    // Unscaled sizes: distance of a label's centre from the view's centre,
    // and a label's width and height.
    static constexpr double Radius = 38.0;
    static constexpr double LabelWidth = 16.0;
    static constexpr double LabelHeight = 12.0;

    // In value order; null where no label was made. Children of this view.
    CArray<CView*, 32> labels;
    // The texts the labels were made from.
    CStructArray<CString, 32> labelTexts;
    double radius = 0.0; // window pixels, as the two sizes
    double labelWidth = 0.0;
    double labelHeight = 0.0;
    CTarget<CValueList*> scale;

    ~CKnobLabels() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long initChilds() override;
    long handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip) override;

    virtual long onScaleValuesChange();
    static long _onScaleValuesChange(CObject* object);

private:
    // The next layout pass reports this view's area even when unchanged.
    void queueAreaUpdate();
    // Moves a label placed at the outer borders left, top inward as far as
    // its shown box crosses the window's edge.
    void keepInsideWindow(CViewArea* label, double left, double top);
};

} // namespace ziq
