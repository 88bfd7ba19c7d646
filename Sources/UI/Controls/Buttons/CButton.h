#pragma once
// The button ("ui:button-base"): push button, toggle, checkbox, picture
// button and list button in one class. It keeps its pushed, hover, active
// and temporary pushed looks, runs the view commands of the document on
// pointer input (what a click changes is up to those commands), follows and
// writes its activity parameter (".ui-param-activity"), toggles a shared
// setting, and steps through or announces choices of an item list. Labels
// and shadows are children the document gives it; it draws no text.
//
// Source files by concern: CButton.cpp (class, attributes, picture drawing),
// CButtonPointer.cpp (pointer input and the active state), CButtonParams.cpp
// (parameter, shared setting, disabled state), CButtonItems.cpp (item list
// and popups), CButtonLook.cpp (compact size, picture position, shadow).
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Objects/CTarget.h"
#include "UI/Controls/Display/CFrame.h"
#include "UI/Params/CUIParamUpdateHandler.h"

namespace ziq {

class CDynListObject;
class CSharedAttribute;
class CValueList;

class CButton : public CFrame, public CUIParamUpdateHandler {
public:
    static constexpr char const* Tag = "ui:button-base";
    static constexpr char const* ActivityParamName = ".ui-param-activity";
    // A title that shows no real value.
    static constexpr char const* MissingValueTitle = "---";
    static constexpr char const* UndefinedValueTitle = "?";

    struct CDrawData {
        CColorList colors; // layer colours of the picture, per frame
    };

    int32_t picAlignmentH = -1;
    int32_t picAlignmentV = -1;
    CDrawData drawData;
    int32_t imageSetIndex = 0;
    bool isActive = false;
    bool isInverse = false;
    bool isCheckbox = false;
    bool isPicture = false;
    bool isPushed = false;
    bool isRightClickAllowed = false;
    bool isTempPushed = false;
    bool isXButtonAllowed = false;
    // The activity check of the handler part has run at least once, so an
    // unbound activity parameter is one that went missing.
    bool isActivityChecked = false;
    // The list named by "item-list": a value list, whose short values are
    // the items, or a computed list, whose list 0 is.
    CTarget<CValueList*> itemList;
    CTarget<CDynListObject*> itemDynList;
    CPointInt picturePos;
    CTarget<CSharedAttribute*> sharedAttribute;
    int32_t activityParamId = -1;

    ~CButton() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;

    // --- attributes ---
    virtual long attrImageSetIndex(CAttribute& value);
    virtual long attrIsItemListEmpty(CAttribute& value);
    virtual long attrIsActive(CAttribute& value);
    virtual long attrIsTempPushed(CAttribute& value);
    virtual long attrSelectedItem(CAttribute& value);
    virtual long attrTitle(CAttribute& value);
    virtual long attrUIStyleShadowHidden(CAttribute& value);
    long attrIsDisabled(CAttribute& value) override;

    // --- events ---
    virtual long onItemListUpdated();
    virtual long onPopupToggleCheckPress(CAttributeMap& params);
    virtual long onPopupToggleCheckRelease();
    virtual long onSharedAttrToggle();
    long onPopupClosed() override;
    long onPopupToggle(CAttributeMap& params) override;

    // --- pointer ---
    long onMouseCancel() override;
    long onMouseCancelR() override;
    long onMouseEnter() override;
    long onMouseExit() override;
    long onMousePress(CAttributeMap& params) override;
    long onMousePressR(CAttributeMap& params) override;
    long onMouseRelease(CAttributeMap& params) override;
    long onMouseReleaseR(CAttributeMap& params) override;
    long onMouseWheel(CAttributeMap& params) override;
    long onMouseXButtonRelease(CAttributeMap& params) override;

    // --- parameter ---
    long handleUIParam(CUIParamChangeData const& change) override;
    bool isOwnerView() const override { return true; }
    // The handler part's activity check goes through the button's own
    // disabled decision, so the empty-list rule holds on that path too.
    long setOwnerViewDisabled(bool disable) override;

    // --- layout and drawing ---
    long updateCompactSize() override;
    long handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip) override;
    void draw(CSector const& sector) const override;
    bool prepareDraw() override;

    // Steps through the available items; announces the one found.
    virtual long selectNextItem(int step, bool combineChanges);
    // Hook: 1 when the pushed look is shown, 0 when it goes.
    virtual long updatePushedState(int pushed);

    long setActiveState(bool active, bool writeParam);
    long handleIsDisabled(bool disabled);
    long updateDisabledState();
    long updateShadow(int pushed);

    // Off for values from -0.5 to 0.5 (both exclusive), on beyond, halves
    // rounded away from zero; NaN is off and huge values are on.
    static bool isActiveValue(double value);

    static long _attrImageSetIndex(CObject* object, CAttribute& value);
    static long _attrIsItemListEmpty(CObject* object, CAttribute& value);
    static long _attrIsActive(CObject* object, CAttribute& value);
    static long _attrIsTempPushed(CObject* object, CAttribute& value);
    static long _attrSelectedItem(CObject* object, CAttribute& value);
    static long _attrTitle(CObject* object, CAttribute& value);
    static long _attrUIStyleShadowHidden(CObject* object, CAttribute& value);
    static long _onItemListUpdated(CObject* object);
    static long _onPopupToggleCheckPress(CObject* object, CAttributeMap& params);
    static long _onPopupToggleCheckRelease(CObject* object);
    static long _onSharedAttrToggle(CObject* object);

private:
    // The item titles, generated afresh; false when no list is bound.
    bool getItems(CStructArray<CString, 32>& titles);
    // An item the list offers but that cannot be chosen.
    static bool isItemUnavailable(CStructArray<CString, 32> const& titles, int index);
    // The press look: "pushed" or "hover pushed" set or removed, the hook
    // and the shadow.
    long showPushed(bool pushed, char const* states);
    // The end of a press by release or cancel.
    long endPress(char const* command);
    // "is-active" and the active flag set without writing the parameter.
    long followActive(bool active);
    // Sets "active" when the flag differs from the inverse option.
    long applyActiveLook();
    bool isActivityParamUsable();
};

} // namespace ziq
