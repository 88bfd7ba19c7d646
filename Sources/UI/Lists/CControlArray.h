#pragma once
// The control array ("ui:control-array"): one multi-element parameter shown
// as a row of child views made from a run-time template. Child i ("object"
// + i) gets the index, the value and the text of element i as attributes
// and hands the user's choices back ("popup-result", a text to choose,
// toggling the default), which the array writes into element i.
//
// Its UI parameters are its own children, told apart by name: the values
// ("ui-param-values"), the number of children ("ui-param-count") and a
// selected index ("ui-param-selected-object"). The texts of the values come
// from list 0 of the computed list named by "object-value-list" (a value
// list named there is wrapped in one), optional child titles from the value
// list named by "object-title-list".
//
// Source files by concern: CControlArray.cpp (children and what they show),
// CControlArrayInput.cpp (writing back what the children choose).
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Objects/CTarget.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Params/CUIParamGroupUndo.h"
#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CView.h"

namespace ziq {

class CUIParam;

class CControlArray : public CView, public CUIParamUpdateHandler {
public:
    static constexpr char const* Tag = "ui:control-array";
    // More children than this are never made: the count may come from a
    // parameter.
    static constexpr int MaxObjectCount = 256;
    // Two real values closer than this are the same.
    static constexpr double SameValue = 2.220446049250313e-16;

    int32_t element = 0;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    bool isAttrMode = false;
    bool isCallPopupResult = false;
    bool isDisableValuesUpdate = false;
    bool isIgnoreInactiveValues = false;
    bool isUniqueValuesOnly = false;
    // The children in index order; they belong to the tree.
    CArray<CView*, 32> children;
    CString objectTag;
    CTarget<CValueList*> titleList;
    CTarget<CDynListObject*> valueList;
    CUIParamGroupUndo groupUndo;
    // Values kept by the default toggle: element, then child index.
    CMap<int, CMap<int, double>> rememberedValues;
    int32_t selectedObject = -1;
    CUIParam* countParam = nullptr;          // not owned
    CUIParam* selectedObjectParam = nullptr; // not owned
    CUIParam* valuesParam = nullptr;         // not owned
    CString valueSeparator;

    ~CControlArray() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;

    // --- disabled state ---
    long setIsDisabled(bool value) override;
    long attrIsDisabled(CAttribute& value) override;
    long updateCumulativeDisabledState() override;
    long handleIsDisabled(bool requested);

    // --- UI parameters (virtual mode) ---
    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    long updateParamState(CUIParam* param, int offset, int count) override;

    // --- attributes and list changes ---
    virtual long attrElement(CAttribute& value);
    virtual long attrSelectedObject(CAttribute& value);
    virtual long onObjectTitleListUpdate();
    virtual long onObjectValueListUpdate();

    // --- input from the children ---
    long onPopupResult(CAttributeMap& params) override;
    virtual long onSetObjectValueByString(CAttributeMap& params);
    virtual long onToggleDefaultValue(CAttributeMap& params);

    // Binds the value list unless it is bound.
    long findDynamicLists();
    // The item index of element i's value, -1 for none.
    int getParamValue(int index);
    long changeObjectCount(int count);
    // Brings every child's value and text up to date.
    long updateFromCurrentValues();

    // Halves away from zero, NaN as 0, held within +-1e9.
    static int roundValue(double value);

    static long _attrElement(CObject* object, CAttribute& value);
    static long _attrSelectedObject(CObject* object, CAttribute& value);
    static long _onObjectTitleListUpdate(CObject* object);
    static long _onObjectValueListUpdate(CObject* object);
    static long _onSetObjectValueByString(CObject* object, CAttributeMap& params);
    static long _onToggleDefaultValue(CObject* object, CAttributeMap& params);

private:
    // The text shown for a value at a refresh.
    CString getValueTitle(int value);
    // The child's view that shows "error".
    CView* findStateView(CView* child) const;
    void queueAreaUpdate();
    // The values parameter's lowest value, rounded.
    int roundedMinimum();
    // Passes an error of a callback that cannot return one to the log.
    static void logDropped(long code);

    // Binding runs a refresh, and a refresh binds an unbound list: these
    // keep a name that finds nothing from binding round and round.
    bool isAssigningList = false;
    bool isValueListAssigned = false;
    // The wrapper of a value list exists (whatever its class): none more.
    bool isWrapperMade = false;
};

} // namespace ziq
