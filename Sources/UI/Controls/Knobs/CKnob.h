#pragma once
// "ui:knob": the rotary control. It shows one element of its child UI
// parameter "ui-param" as a frame of its image set chosen by the automation
// value, and turns presses, moves, the wheel and double-clicks into gestures
// of its child controller ".ui-param-controller": a press in the inner circle
// drags linearly, one in the ring drags radially (when the user chose the
// radial knob mode) or linearly, one outside starts nothing. It shows its
// scale labels ".knob-labels" on hover, can drive linked knobs (Ctrl or the
// right button) and can change several channel groups at once (Alt).
//
// Input lives in CKnobInput.cpp, linked knobs and multi-change in
// CKnobLinks.cpp.
#include "Core/Containers/CArray.h"
#include "Core/Objects/CTarget.h"
#include "UI/Controls/Controllers/CUIParamController.h"
#include "UI/Controls/Knobs/CKnobLabels.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CGlobalSettings.h"

namespace ziq {

class CImage;

class CKnob : public CView, public CUIParamUpdateHandler {
public:
    static constexpr char const* Tag = "ui:knob";
    // Changes of the shown value up to this much are not redrawn.
    static constexpr double ValueEpsilon = 2.220446049250313e-16;

    enum EDragMode { DragNone = 0, DragLinear = 1, DragRadial = 2 };

    // The frame the last prepareDraw chose and its layers' colours.
    struct CDrawData {
        CImage* frame = nullptr; // not owned
        CColorList colors;
    };

    double centerX = 0.0; // fractions of the view's width and height
    double centerY = 0.0;
    int dragMode = DragNone;
    CTarget<CColorSwatch*> colorSwatch;
    int colorIndex = 0;
    double value = -1.0; // the automation value last shown
    CPointInt imagePos;
    double centerXPixels = 0.0;
    double centerYPixels = 0.0;
    double innerRadiusPixels = 0.0;
    double outerRadiusPixels = 0.0;
    int firstFrame = 0;
    int lastFrame = -1;
    CDrawData drawData;
    int element = 0;
    CTarget<CGlobalSettings*> globalSettings;
    double innerRadius = 0.0; // fractions of the view's width
    bool isLinkInversed = false;
    bool isMultiChangeShown = false;
    bool linkInversion = false;
    bool isLinkedDragActive = false;
    CTarget<CKnobLabels*> labels;
    CTarget<CView*> multiChangePopup;
    CArray<CTarget<CKnob*>*, 32> linkedKnobs; // owned
    double outerRadius = 0.0;
    CUIParam* uiParam = nullptr;              // the child "ui-param"
    CUIParamController* controller = nullptr; // the child ".ui-param-controller"
    double zoneStart = 0.0;                   // turn fractions clockwise from pointing left
    double zoneEnd = 0.0;

    ~CKnob() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;

    long handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip) override;
    bool prepareDraw() override;
    void draw(CSector const& sector) const override;

    long onMouseEnter() override;
    long onMouseExit() override;
    long onMouseMove(CAttributeMap& params) override;
    long onMousePress(CAttributeMap& params) override;
    long onMousePressR(CAttributeMap& params) override;
    long onMouseRelease(CAttributeMap& params) override;
    long onMouseReleaseR(CAttributeMap& params) override;
    long onMouseWheel(CAttributeMap& params) override;

    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    long updateParamState(CUIParam* param, int offset, int count) override;
    virtual long attrElement(CAttribute& attribute);
    static long _attrElement(CObject* object, CAttribute& attribute);

    long checkActivity();
    // The value of a point of the view on the radial scale; not clamped.
    double getRadialValue(double x, double y) const;
    // The frame index of a value: -1 for an empty range.
    int getFrameIndex(double shown) const;
    void startDrag(bool isLinearOnly, double x, double y, bool isReset, CKnob* leader);
    void stopDrag();
    void setOuterValue(double x, double y);

    // --- linked knobs and multi-change ---
    void updateLinkedKnob();
    void checkLinkedKnob(bool drive, double x, double y, bool isDoubleClick);
    long updateMultiChangeVisibility(bool show);
    long updateMultiChange();
    long obtainGroupValueList(CStructArray<CString, 32>& names, CStructArray<CString, 32>& values);

private:
    long press(CAttributeMap& params, bool isRight);
    long release();
    // The followers' direction and drive during a move.
    long driveLinkedKnobs(CAttributeMap& params, bool isFine);
    // The children of the popup's list that are not on their way out.
    static int countLiveItems(CView* items);
};

} // namespace ziq
