#pragma once
// Object "ui:param-group-controller": a set of parameters treated as one
// unit across channel groups. It follows the group chosen in the selector
// named by "group-selector"; "copy-group" copies every parameter of its set
// from that group to another, "reset-group" resets them in that group, each
// as one undo step of the interface client named by "interface-client",
// titled with the group names and the controller's "title".
//
// The set is read once from the children when they are done: a child's
// "bridge" names one parameter bridge (relative to the child); a child
// without one may name another controller by "object" (relative to this
// one), whose bridges as they stand then are taken over: bound again with
// this controller as owner, by their absolute names, so that they outlive
// the other controller.
//
// Groups must lie inside the interface client's group count: a copy or
// reset for a group outside it does nothing. Without the selector or the
// client nothing is sent; each missing object is logged once.
#include "Core/Containers/CArray.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CTarget.h"
#include "Core/Text/CString.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CParamGroupSelector.h"

namespace ziq {

class CParamGroupController : public CObject {
public:
    static constexpr char const* Tag = "ui:param-group-controller";

    ~CParamGroupController() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // Binds the selector and the client, takes the current group and
    // gathers the bridge references from the children.
    long initChilds() override;
    // Drops the bridge references before the children that own them go.
    void releaseBridges() override;

    // "group-change" {"index"}: the current group; a missing or unreadable
    // index reads as 0.
    virtual long onGroupChange(CAttributeMap& params);
    // "copy-group" {"text"}: the destination's 1-based number, after the
    // last ';' when there is one.
    virtual long onCopyGroup(CAttributeMap& params);
    // "reset-group": every element of every parameter in the current group.
    virtual long onResetGroup();

    static long _onGroupChange(CObject* object, CAttributeMap& params);
    static long _onCopyGroup(CObject* object, CAttributeMap& params);
    static long _onResetGroup(CObject* object);

    int getCurrentGroup() const { return currentGroup; }
    int getBridgeCount() const { return bridges.getItemCount(); }

private:
    // The client when it is there and `group` is one of its groups.
    CAudioInterfaceClient* clientFor(int group);

    CStructArray<CTarget<CParamBridge*>, 32> bridges;
    CTarget<CParamGroupSelector*> groupSelector;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    int currentGroup = 0;
    bool isSelectorMissingLogged = false;
    bool isClientMissingLogged = false;
};

} // namespace ziq
