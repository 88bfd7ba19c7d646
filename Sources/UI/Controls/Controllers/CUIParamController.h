#pragma once
// "ui:ui-param-controller": the invisible engine behind the knobs and
// read-outs. Its owner hands it drags, wheel steps, resets, absolute values
// and scale gestures; it turns them into automation values (0 to 1) of one
// UI parameter's elements, moves the other active channel groups by the same
// amount while multi-change is on, and brackets each gesture as one change,
// so that the bridge records one undo step and the host sees one edit.
//
// The gestures live in CUIParamControllerGestures.cpp.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Objects/CTarget.h"
#include "UI/Params/CUIParam.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CDragInfo.h"
#include "UI/Windows/CGlobalSettings.h"

namespace ziq {

// What "control-surface" must be: the point selection that decides which
// elements a scale drag may change.
class CUIParamScaleFilter {
public:
    virtual ~CUIParamScaleFilter();
    virtual bool canScalePoint(CUIParam* param, int element) = 0;
};

class CUIParamController : public CView {
public:
    static constexpr char const* Tag = "ui:ui-param-controller";

    enum EChangeMode : int32_t {
        ChangeModeScale = 0,  // values scale about the axis
        ChangeModeLinear = 1, // value = start value - precision x offset
        ChangeModeManual = 2, // the owner hands the values over
    };

    double precisionFactor = 0.0;
    double axis = 0.0;
    EChangeMode changeMode = ChangeModeScale;
    CUIParamScaleFilter* controlSurface = nullptr; // not owned
    // Element to newest value, kept only while an update timer exists.
    CMap<int, double> pendingValues;
    CDragInfo dragInfo;
    CArray<double, 32> startValues;
    int firstElement = 0;
    CTarget<CGlobalSettings*> globalSettings;
    bool isAxisZero = false;
    bool isChangeStarted = false;
    bool isDragging = false;
    bool isCursorWrapped = false;
    bool isMultiChange = false; // set by the owner
    bool isSecondSubValue = false;
    bool useFirstElementReset = false;
    CUIParamController* leader = nullptr; // not owned
    CArray<int, 32> activeGroups;         // 0-based
    double sensitivity = 1.0;
    CUIParam* uiParam = nullptr;      // not owned
    CUIParam* uiParamCount = nullptr; // not owned
    CObject* updateTimer = nullptr;   // the child "update-timer"

    ~CUIParamController() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;

    // --- gestures (all element ranges: -1 for either means all) ---
    void startDrag(EChangeMode mode, int first, int elementCount, CUIParamController* leadBy);
    void move(bool isFine, bool isInverted, bool isAutoLimited);
    void setValueManually(double value);
    void finish();
    void shift(double delta, int first, int elementCount, bool isFine);
    void reset(int first, int elementCount);
    void scale(double factor, int first, int elementCount);

    // --- services ---
    void updateUIParams();
    void prepareMultiChange();
    void startUIParamChange();
    double calcAxis();
    int getUIElementCount();
    // These need a bound UI parameter.
    double getParamAutomation(int element);
    double getParamReal(int element);
    void setParamAutomation(int element, double value);

    // --- handlers ---
    virtual long attrUpdateFPS(CAttribute& value);
    virtual long onAdvanceScale(CAttributeMap& attributes);
    virtual long onFinishScale();
    virtual long onScale(CAttributeMap& attributes);
    virtual long onStartScale(CAttributeMap& attributes);
    virtual long onUpdateTimer();

    static long _attrUpdateFPS(CObject* object, CAttribute& value);
    static long _onAdvanceScale(CObject* object, CAttributeMap& attributes);
    static long _onFinishScale(CObject* object);
    static long _onScale(CObject* object, CAttributeMap& attributes);
    static long _onStartScale(CObject* object, CAttributeMap& attributes);
    static long _onUpdateTimer(CObject* object);

private:
    // The sub-value the controller works on.
    int subIndex() const { return isSecondSubValue ? 1 : 0; }
    // The parameter's converter steps in whole real values.
    bool isDiscrete();
    // An automation value moved to the nearest whole real value.
    double roundToDiscrete(double value);
    // Writes one value, the other active groups following by the same amount.
    void writeValue(int element, double value);
    // -1 for either: every element.
    void resolveRange(int& first, int& count);
};

} // namespace ziq
