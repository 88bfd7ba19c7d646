#pragma once
// "ui:param-bridge": the editor's local copy of one audio parameter. It
// listens to the parameter through the editor's interface client, keeps its
// description and a copy of its values, answers reads and conversions from
// that copy and raises "param-change" {"group", "element-offset",
// "element-count", "is-replacing"} for every change, those that come back
// from the audio side and its own edits alike. Edits are sent with
// "change-param" under the bridge's undo record and applied to the copy at
// once, so the editor redraws without waiting for the audio side.
// Everything runs on the editor's main thread.
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/Containers/CArray.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CTarget.h"
#include "Core/Text/CString.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "Other/Interface/CParamInterfaceListener.h"

namespace ziq {

// The sub-values of one element; the first element-size ones are used.
// Elements of more sub-values read their first Count and keep the rest
// when written through this form.
struct CSubDouble {
    static constexpr int Count = 4;
    double values[Count] = {};

    double& operator[](int i) { return values[i]; }
    double operator[](int i) const { return values[i]; }
};

class CParamBridge : public CObject, public CParamInterfaceParamListener {
public:
    static constexpr char const* Tag = "ui:param-bridge";
    static CAudioRawData const& EmptyRawData;

    int listenerId = -1;       // -1 while not listening
    bool isChanged = false;    // a change was sent since the record was opened or given
    CAudioParamInfo paramInfo; // valid (isDefined) once a description arrived
    int infoRevision = 0;      // counts descriptions taken and dropped
    CAudioParamStorage paramStorage;
    int undoDataId = -1;                             // the record changes are sent under; -1: none
    CTarget<CAudioInterfaceClient*> interfaceClient; // by "interface-client"

    CParamBridge() = default;
    ~CParamBridge() override = default;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    // Stops listening and drops an open record while the client is there.
    void releaseBridges() override;

    bool isValid() const { return paramInfo.isDefined; }
    bool isSingleGroup() const { return paramInfo.isSingleGroup; }
    int getElementSize() const { return paramStorage.info.elementSize; }
    double getMinValue(int sub) const;
    double getMaxValue(int sub) const;

    // --- reads, from the local copy ---
    int getElementCount(int group) const;
    void getRealValue(int group, int element, CSubDouble& out) const;
    void getAutomationValue(int group, int element, CSubDouble& out) const;
    void getStringValue(int group, int element, int sub, CString& out, int textForm) const;
    CAudioRawData const& getRawDataValue(int group, int element, int sub) const;
    double getDefRealValue(int element, int sub) const;
    double getDefAutomationValue(int element, int sub) const;
    // Default elements of the copy; none while it has no layout.
    int getDefElementCount() const;

    // --- conversions through the sub-value's converter ---
    double convertAutomationToRealValue(double automation, int sub) const;
    double convertRealToAutomationValue(double real, int sub) const;
    double convertAutomationToDisplayValue(double automation, int sub) const;
    CString convertRealToStringValue(double real, int sub, int textForm) const;
    CString convertAutomationToStringValue(double automation, int sub, int textForm) const;
    double convertStringToRealValue(CString const& text, int sub) const;

    // --- edits (CParamBridgeEdits.cpp) ---
    // The one write path: clamps, sends "change-param" under undoDataId and,
    // with localEcho, applies the change here before it returns.
    void setElements(int group, int first, int count, double const* values, bool isReplacing, bool localEcho);
    void setRealValue(int group, int element, CSubDouble const& value);
    void setAutomationValue(int group, int element, CSubDouble const& value);
    void setAutomationValues(int group, int first, int count, CSubDouble const* values, bool isReplacing);
    void setStringValue(int group, int element, int sub, CString const& text);
    void setRawDataValue(int group, int element, int sub, CAudioRawData const& bytes);
    // The bridge's own record for a gesture on this parameter.
    void startParamChange(int group, bool combinable, int kind, CArray<int, 32>* groups);
    void finishParamChange();
    // Adopts another object's record (-1: forgets it, sending nothing).
    void setUndoDataId(int id);
    void resetParam(int group, int element, int undoId, bool doCreateUndo, bool useFirstElement);
    void copyGroupToGroup(int sourceGroup, int targetGroup, int undoId);

    // --- handlers ---
    virtual long attrParam(CAttribute& value);
    virtual long onReset(CAttributeMap& attributes);
    long onParamInfoChange(CInputStream& stream) override;
    void onParamChange(CAudioParamChangeData const& change) override;

    static long _attrParam(CObject* object, CAttribute& value);
    static long _onReset(CObject* object, CAttributeMap& attributes);

private:
    // The group a read or write addresses: 0 for a single-group parameter,
    // -1 (nothing) for a negative one otherwise.
    int addressGroup(int group) const;
    // The element's current numbers, else its default, else default 0;
    // null while the copy has no layout.
    double const* elementSource(int group, int element) const;
    CAudioParamConverter const* converterOf(int sub) const;
    // The whole element (every sub-value) as a write starts from it.
    void copyElementSource(int group, int element, CBuffer<double, 48, CZiqMemAllocator>& out) const;
    CString groupNames(int group, CArray<int, 32> const* groups);
};

} // namespace ziq
