#pragma once
// Object "ui:state-switch": lets the editor document set attributes of other
// objects, or replace them by run-time templates, from the values of
// parameters, with no code of the product's own. Each "ui:state-data" below
// the switch (a plain object) is one state:
//  - "if": the condition (see below); empty: part of the default state;
//  - "state-attrs": names of the state-data's own attributes whose values
//    the state sets on the objects of "state-target" (paths from the switch,
//    separated by blanks);
//  - "state-tag": a run-time template that replaces the switch's "target"
//    objects, each under its old parent and name and in its place; a
//    replacement that cannot be made leaves the old object as it was.
// Whenever a watched parameter changes, every state whose condition holds is
// applied in document order; when none holds, the default state is. Nothing
// is undone when a state stops holding.
//
// Conditions (CStateSwitchConditions.cpp): groups separated by "|", any of
// which must hold; in a group, conditions separated by "&", all of which must
// hold; a condition is "bridge[element] = values", values being integers
// separated by blanks that the element's value, rounded, must be one of; "!"
// after the name or before the values negates it. Without "=" the switch's
// "bridge" is meant. Each bridge named gets one UI parameter child of the
// switch ("element" and "group-selector" from the switch), found again by the
// bridge's full name however the condition wrote its path.
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CTarget.h"
#include "Core/Text/CString.h"
#include "UI/Params/CUIParamUpdateHandler.h"

namespace ziq {

class CUIParam;

class CStateSwitch : public CObject, public CUIParamUpdateHandler {
public:
    static constexpr char const* Tag = "ui:state-switch";
    // The plain object each state is written as.
    static constexpr char const* DataTag = "ui:state-data";

    struct CCondition {
        CString bridgeName; // as written (or the default bridge)
        CString bridgeKey;  // full name of the bridge it names
        int element = 0;    // added to the UI parameter's own offset
        bool isNegated = false;
        CArray<int, 32> values; // never empty once parsed
    };
    // All conditions of a group must hold.
    using CConditionGroup = CStructArray<CCondition, 32>;
    // Any group must hold; no group never holds.
    using CExpression = CStructArray<CConditionGroup, 32>;

    struct CState {
        CExpression expression;
        // "state-target" text as written -> attribute name -> value.
        CMap<CString, CAttributeMap> targetAttributes;
        CString tag; // template replacing the targets; empty: none
    };

    CStateSwitch() = default;
    ~CStateSwitch() override;
    static CObject* create();

    // Builds the states (creating the UI parameters their conditions need)
    // and applies them once.
    long initChilds() override;

    // Handler callbacks: a UI parameter is recorded under its bridge's full
    // name; a change of one re-applies the states.
    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    long updateParamState(CUIParam* param, int offset, int count) override;

    // Parses a condition into `expression`, creating the UI parameters it
    // needs; the first error ends the parse.
    long buildExpression(CString const& text, CExpression& expression);
    // Whether the expression holds for the current values.
    bool evaluateExpression(CExpression const& expression);
    // Applies the states that hold, else the default state; before the
    // switch is complete only when forced.
    long updateFromUIParam(bool force);

    // --- read by tests and tools ---
    CState const& getDefaultState() const { return defaultState; }
    int getStateCount() const { return states.getItemCount(); }
    CState const& getStateAt(int index) const { return states[index]; }
    CString const& getCurrentTag() const { return currentTag; }
    // The UI parameter recorded for a bridge's full name, or null.
    CUIParam* getUIParam(CString const& bridgeFullName) const;
    int getUIParamCount() const { return uiParamsByBridge.getItemCount(); }

protected:
    // A UI parameter child going away is forgotten.
    void performRemoveChild(CObject* child) override;

private:
    long registerState(CObject* object);
    long registerStateData(CObject* data);
    // Makes sure a UI parameter watches the bridge at `path`; `key` gets the
    // bridge's full name.
    long createUIParam(CString const& path, CString& key);
    long parseCondition(CString const& text, CCondition& condition);
    bool evaluateCondition(CCondition const& condition);
    long applyState(CState const& state);
    long replaceObject(CString const& tag);
    long replaceTarget(CTarget<CObject*>& target, CObject* old, CString const& tag);

    CString defaultBridge;
    CState defaultState;
    CString currentTag;
    CStructArray<CState, 32> states;
    CStructArray<CTarget<CObject*>, 32> targets;
    CMap<CString, cptr<CUIParam*>> uiParamsByBridge; // children; not owned
    // An update asked for while one is applying states runs after it.
    bool isUpdating = false;
    bool isUpdateAgain = false;
};

} // namespace ziq
