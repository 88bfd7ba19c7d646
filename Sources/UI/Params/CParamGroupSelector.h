#pragma once
// Object "ui:param-group-selector": which channel group the editor shows
// and edits (0-based). Every change of the effective index is announced
// with "group-change" {"index"}; followers may also ask getGroupIndex.
//
// The index lives in an audio parameter while the child UI parameter
// "ui-param-group" is bound and active (its value rounded, halves away from
// zero); otherwise it is the stand-alone value of "group-index". Writing the
// index then writes the parameter, and the parameter's echo announces it.
// An optional value list ("active-groups-list") names the groups available
// now, each entry by a 1-based number after its last ";": an index it does
// not name becomes the first group it names. The list's changes and the
// interface client's "update-group-count" re-check and re-announce.
#include "Core/Objects/CObject.h"
#include "Core/Objects/CTarget.h"
#include "Core/Text/CString.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Params/CValueList.h"

namespace ziq {

// A parameter value as an index: rounded half away from zero, NaN as 0,
// held inside the range of int.
int roundHalfAway(double value);

class CParamGroupSelector : public CObject, public CUIParamUpdateHandler, public CUIParamGroupSource {
public:
    static constexpr char const* Tag = "ui:param-group-selector";

    ~CParamGroupSelector() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // Declares ".ui-param-group" and binds the list and the client.
    long init() override;
    // Resolves the list once, then sends "group-selector-ready".
    long initChilds() override;

    // The effective index; -1 until a source gives one. Resolving the list
    // may announce a change before it returns.
    int getGroupIndex() override;
    // Through the group parameter while it is active, else stand-alone.
    long setGroupIndex(int index);
    // Sends "group-change" when the effective index differs from the last
    // one sent.
    long broadcastGroupIndex();
    // The group an active-groups entry names: its number after the last ";"
    // minus 1 (-1 for no group: 0, negative or not a number); 0 without ";".
    static int extractGroupIndexFromString(CString const& entry);

    // The stand-alone index and the last one announced (-1: none).
    int getStandAloneIndex() const { return groupIndex; }
    int getLastBroadcastIndex() const { return lastBroadcastIndex; }

    virtual long attrGroupIndex(CAttribute& value);
    virtual long onUpdateGroupCount();
    long handleUIParam(CUIParamChangeData const& data) override;

    static long _attrGroupIndex(CObject* object, CAttribute& value);
    static long _onUpdateGroupCount(CObject* object);

private:
    // The group parameter while it can give the index, else null.
    CUIParam* activeGroupParam() const;
    int computeGroupIndex();

    CTarget<CValueList*> groupListTarget;                  // by "active-groups-list"
    CTarget<CAudioInterfaceClient*> interfaceClientTarget; // by "interface-client"; only listened to
    int lastBroadcastIndex = -1;
    int groupIndex = -1;
    int uiParamId = -1;
};

} // namespace ziq
