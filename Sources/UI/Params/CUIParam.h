#pragma once
// Object "ui:ui-param": the handle through which a control reads and writes
// one parameter. It has one of three sources:
//  - a parameter bridge ("bridge"): a window of that parameter's elements,
//    from "element" on, in one channel group, which follows the selector
//    named by "group-selector" (group 0 without one);
//  - a shared attribute ("shared-attribute"): one value kept as text in the
//    application data and shared by every editor;
//  - a simple value ("is-simple-attr"): one value kept as text in the
//    handle's own "shared-attribute-value".
// It is a child of its owner, a CUIParamUpdateHandler: it registers with it
// when initialised, tells it when it becomes usable (active) or unusable,
// and asks it to refresh the elements that changed. An owner making a batch
// of changes can hold the refreshes and have them delivered merged.
//
// Element indexes that callers pass are relative to the handle; a negative
// group means the handle's own. One change bracket (startChange ...
// finishChange) around the writes of a gesture gives one undo record,
// opened by its first write. Shared and simple values are written as text
// with exactly four decimals and read back as decimal numbers.
//
// The value operations live in CUIParamValues.cpp.
#include "Audio/Params/CAudioParamData.h"
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"
#include "UI/Params/CParamBridge.h"

namespace ziq {

class CSharedAttribute;
class CUIParamUpdateHandler;

// What a handle's "group-selector" must be: the object that keeps the
// selected channel group and announces a new one with "group-change"
// {"index"}.
class CUIParamGroupSource {
public:
    virtual ~CUIParamGroupSource();
    virtual int getGroupIndex() = 0;
};

class CUIParam : public CObject {
public:
    static constexpr char const* Tag = "ui:ui-param";
    // The group of a change record of default values.
    static constexpr int DefaultsGroup = CAudioParamStorage::DefaultsGroup;

    ~CUIParam() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // Binds the source and registers with the owner.
    long init() override;
    // Listens to the bridge, asks for a full refresh, sends "ui-param-ready".
    long initChilds() override;
    // Tells the owner to forget this handle before it goes; a record its
    // bracket opened is submitted.
    void performRelease() override;

    // --- binding, read by controls and the other parameter objects ---
    CParamBridge* getBridge() const { return bridge.get(); }
    int getElementOffset() const { return elementOffset; }
    int getGroupIndex() const { return groupIndex; }
    CUIParamGroupSource* getGroupSelector() const { return groupSelector.get(); }
    CSharedAttribute* getSharedAttribute() const { return sharedAttribute; }
    bool isSimpleAttr() const { return simpleAttr; }
    bool isUpdateOnAnyGroup() const { return updateOnAnyGroup; }
    // The value text of a shared-attribute or simple handle.
    CString const& getSimpleValue() const { return simpleValue; }
    // The stored state, as the last check left it.
    bool getActive() const { return active; }
    // The parent as an owner, or null.
    CUIParamUpdateHandler* getOwner() const { return owner; }

    // Recomputes whether the handle is usable; a change is told to the owner
    // (its failure is logged, the new state stays).
    bool checkActiveState();
    // checkActiveState, then the state.
    bool isActive() { return checkActiveState(); }

    // Refreshes from "param-change", "group-change" and the shared value are
    // recorded instead of delivered until unholdUpdates, which delivers them
    // as merged runs of elements (one full refresh when any was full).
    void holdUpdates();
    long unholdUpdates();
    bool isHoldingUpdates() const { return holdingUpdates; }

    // --- reads (zeros, 0, null or empty text while inactive) ---
    CSubDouble getAutomationValue(int element, int group);
    CSubDouble getRealValue(int element, int group);
    // A negative text form is taken as 0.
    virtual void getStringValue(int element, CString& out, int textForm, int group, int sub);
    // Null past the element count of the handle's group.
    CAudioRawData const* getRawDataValue(int element, int sub);
    // 1 for a shared-attribute or simple handle.
    virtual int getElementCount(int group);
    int getElementSize();
    // A simple handle's "simple-min-value" / "simple-max-value"; 0.0 for a
    // shared-attribute handle.
    double getMinValue(int sub);
    double getMaxValue(int sub);
    // Defaults and display values do not check the active state.
    double getDefAutomationValue(int element, int sub) const;
    double getDefRealValue(int element, int sub) const;
    CString getDefStringValue(int element, int sub, int textForm) const;
    double getDisplayValue(double automation, int sub) const;

    // --- writes (each opens a pending undo record first; ignored while
    // inactive) ---
    void setAutomationValue(int element, CSubDouble value, int group);
    void setRealValue(int element, CSubDouble value, int group);
    void setAutomationValues(int element, int count, CSubDouble const* values, bool isReplacing, int group);
    // String and raw writes always address the handle's own group.
    virtual void setStringValue(int element, CString const& text, int sub);
    void setRawDataValue(int element, int sub, CAudioRawData const& data);

    // --- change bracket, reset and copy ---
    // Opens a (nested) bracket; the outermost records the undo request that
    // the first write of the bracket turns into a record.
    virtual void startChange(bool combinable, int undoKind, CArray<int, 32>* groups);
    // Closes a bracket; the outermost submits the record. An unmatched call
    // is logged and changes nothing.
    virtual void finishChange();
    // The pending-start step every write runs first.
    void doStartChange();
    int getChangeDepth() const { return changeDepth; }
    bool isStartPending() const { return startPending; }
    bool isChangeStarted() const { return changeStarted; }
    // Back to the default value (bridge: under its own or the given record).
    void reset(int element, bool doCreateUndo, bool useFirstElement, int group, int undoId);
    // Copies the whole of the handle's group into another group, one undo
    // step; the target ends with exactly as many elements.
    void copyToGroup(int group);
    // Writes the value text of a shared-attribute or simple handle.
    long setAttrValue(CString const& text, bool runHandlerNow);

    // The value text: four decimals, halves away from zero, no "-0.0000".
    static CString formatValueText(double value);
    // Text that is not a decimal number reads as 0.
    static double parseValueText(CString const& text);

    // --- handlers ---
    virtual long attrBridge(CAttribute& value);
    virtual long attrElement(CAttribute& value);
    virtual long attrSharedAttributeValue(CAttribute& value);
    virtual long onGroupChange(CAttributeMap& attributes);
    virtual long onParamChange(CAttributeMap& attributes);

    static long _attrBridge(CObject* object, CAttribute& value);
    static long _attrElement(CObject* object, CAttribute& value);
    static long _attrSharedAttributeValue(CObject* object, CAttribute& value);
    static long _onGroupChange(CObject* object, CAttributeMap& attributes);
    static long _onParamChange(CObject* object, CAttributeMap& attributes);

protected:
    // Whether the source can be used now.
    virtual bool computeActive();
    // Tells the owner that elements offset..offset+count-1 changed (count 0:
    // all of them).
    long reportUpdate(int offset, int count);
    // Records a refresh while held (count 0: every element), else delivers it.
    long requestUpdate(int offset, int count);

private:
    using BridgeRead = void (CParamBridge::*)(int group, int element, CSubDouble& out) const;
    using BridgeWrite = void (CParamBridge::*)(int group, int element, CSubDouble const& value);
    CSubDouble readValue(int element, int group, BridgeRead read);
    void writeValue(int element, CSubDouble const& value, int group, BridgeWrite write);
    // Whether the source is a shared attribute or a simple value.
    bool isTextValue() const { return sharedAttribute || simpleAttr; }
    CObject* selectorObject() const;
    void listenBridge();
    void unlistenBridge();
    // The reported failure of an operation that returns nothing.
    static void logFailure(long code);

    cptr<CParamBridge*> bridge;
    int elementOffset = 0;
    int groupIndex = 0;
    cptr<CUIParamGroupSource*> groupSelector;
    CMap<int, bool> heldUpdates; // key -1: every element
    bool active = false;
    bool changeStarted = false;
    bool holdingUpdates = false;
    bool simpleAttr = false;
    bool updateOnAnyGroup = false;
    bool startPending = false;
    bool pendingCombinable = false;
    int pendingUndoKind = -1;
    CArray<int, 32> pendingGroups;
    CUIParamUpdateHandler* owner = nullptr;      // the parent; not owned
    CSharedAttribute* sharedAttribute = nullptr; // not owned
    CString simpleValue;
    int changeDepth = 0;
    // The bridge whose "param-change" this handle listens to, by full name.
    CString listenedBridge;
};

} // namespace ziq
