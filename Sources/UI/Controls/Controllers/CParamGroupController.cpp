/*
 * Ties a set of parameter bridges to a group selector and an interface client. The set can then be
 * copied from the current group to another, or reset in it, as a single undo step. initChilds
 * binds both references by attribute, takes the selector's group and collects bridge references
 * from the children. The group-change event keeps currentGroup current, and copy and reset both go
 * through clientFor, which resolves both references and range-checks the group.
 */
#include "UI/Controls/Controllers/CParamGroupController.h"

#include <cstdint>

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "UI/Params/CParamEvents.h"
#include "UI/Controls/CControlEvents.h"

namespace ziq {

namespace {

// The object, or null with one log line per missing spell: the references
// are not bound as required, which would log at every use.
template <class T>
T* groupControllerResolve(CObject* owner, CTarget<T*>& target, bool& logged, char const* attrName)
{
    if (T* found = target.get()) {
        logged = false;
        return found;
    }
    if (!logged) {
        CConsole::logLine(CString::EmptyString, "Target object not found: %s (attr: %s)",
                          target.getObjectName().convertToASCII().c_str(), attrName);
        CConsole::logLine(CString::EmptyString, "Owner: %s", owner->getFullName().convertToASCII().c_str());
    }
    logged = true;
    return nullptr;
}

} // namespace

CParamGroupController::~CParamGroupController()
{
    interfaceClient.reset();
    groupSelector.reset();
    bridges.clear();
}

CObject* CParamGroupController::create()
{
    return new CParamGroupController;
}

void CParamGroupController::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regEvent(CParamEvents::GroupChange, CAttrEventHandler(&_onGroupChange));
    handlers.regEvent(CControlEvents::CopyGroup, CAttrEventHandler(&_onCopyGroup));
    handlers.regEvent(CControlEvents::ResetGroup, CPlainEventHandler(&_onResetGroup));
}

long CParamGroupController::_onGroupChange(CObject* object, CAttributeMap& params)
{
    if (long code = static_cast<CParamGroupController*>(object)->onGroupChange(params))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CParamGroupController::_onCopyGroup(CObject* object, CAttributeMap& params)
{
    if (long code = static_cast<CParamGroupController*>(object)->onCopyGroup(params))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CParamGroupController::_onResetGroup(CObject* object)
{
    if (long code = static_cast<CParamGroupController*>(object)->onResetGroup())
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CParamGroupController::initChilds()
{
    if (long code = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(code);
    interfaceClient.bindByAttr(this, "interface-client", CString(), nullptr);
    groupSelector.bindByAttr(this, "group-selector", CString(), nullptr);
    groupSelector.listen(CParamEvents::GroupChange, CParamEvents::GroupChange);
    CParamGroupSelector* selector =
        groupControllerResolve(this, groupSelector, isSelectorMissingLogged, "group-selector");
    // Without a selector the controller stays on group 0, since no group-change event can arrive.
    currentGroup = selector ? selector->getGroupIndex() : 0;

    for (int i = 0; i < getChildCount(); ++i) {
        CObject* child = getChild(i);
        CString const& bridgeName = child->getStringAttribute("bridge");
        if (!bridgeName.isEmpty()) {
            // A child's bridge name resolves relative to that child, and such a child is not
            // checked for an "object" reference as well.
            bridges.add().bind(child, bridgeName, CString(), nullptr, CString());
            continue;
        }
        // Only the bridges the other controller has already gathered are taken, so it must have
        // run its own initChilds before this one.
        CString const& otherName = child->getStringAttribute("object");
        if (otherName.isEmpty())
            continue;
        auto* other = dynamic_cast<CParamGroupController*>(findObjectInternal(otherName));
        // This controller's own list is the one being built.
        if (!other || other == this)
            continue;
        // The other controller and the child a reference was bound from may
        // go before this one: each is bound again here, by the absolute name
        // it resolved by there.
        for (int k = 0; k < other->bridges.getItemCount(); ++k)
            bridges.add().bind(this, other->bridges[k].getTargetFullName(), CString(), nullptr, CString());
    }
    return 0;
}

void CParamGroupController::releaseBridges()
{
    bridges.clear();
    CObject::releaseBridges();
}

long CParamGroupController::onGroupChange(CAttributeMap& params)
{
    auto const* index = params.findNode(CString(CParamEventKeys::Index));
    currentGroup = index ? index->value.getInt(0) : 0;
    return 0;
}

CAudioInterfaceClient* CParamGroupController::clientFor(int group)
{
    // The selector is only checked for presence; the group itself comes from currentGroup.
    if (!groupControllerResolve(this, groupSelector, isSelectorMissingLogged, "group-selector"))
        return nullptr;
    CAudioInterfaceClient* client =
        groupControllerResolve(this, interfaceClient, isClientMissingLogged, "interface-client");
    // Group names and stored values exist for the client's groups only.
    if (!client || group < 0 || group >= client->groupCount)
        return nullptr;
    return client;
}

long CParamGroupController::onCopyGroup(CAttributeMap& params)
{
    auto const* node = params.findNode(CString(CControlEventKeys::Text));
    CString text = node ? node->value.getString() : CString();
    // Only the part after the last ';' is parsed, so an entry such as "Lead;3" yields 3.
    int const semicolon = text.rfind(CString(";"));
    if (semicolon >= 0)
        text = text.substr(semicolon + 1);
    bool ok = false;
    int const number = text.getInt(0, &ok);
    // The 1-based number becomes a 0-based index, so "3" gives 2. The 64-bit width keeps the minus
    // one from wrapping for the smallest int. Unreadable text gives 0 and so -1, which is rejected
    // below.
    int64_t const destination = int64_t(ok ? number : 0) - 1;
    // Copying a group onto itself does nothing.
    if (destination < 0 || destination == currentGroup)
        return 0;
    int const source = currentGroup;
    CAudioInterfaceClient* client = clientFor(source);
    // clientFor has checked the source, and the destination is checked here against the same group
    // count.
    if (!client || destination >= client->groupCount)
        return 0;
    // The range check above means the narrowing keeps the value.
    int const target = int(destination);

    // Example: copying group "A" to "B" with the title "Filter" gives "Group A to B copy
    // (Filter)".
    CString title = CString("Group ") + client->getGroupName(source) + " to " + client->getGroupName(target) + " copy";
    CString const& suffix = getStringAttribute("title");
    if (!suffix.isEmpty())
        title += CString(" (") + suffix + ")";
    // One undo record covers every bridge's change; a result of -1 is still passed to the bridges,
    // but nothing is submitted.
    int const undoId = client->createUndoData(title, false, -1);
    for (int i = 0; i < bridges.getItemCount(); ++i) {
        if (CParamBridge* bridge = bridges[i].get())
            bridge->copyGroupToGroup(source, target, undoId);
    }
    // Submitted only after every bridge has written, so the whole copy undoes as one step.
    if (undoId != -1)
        client->submitUndoData(undoId, CString());
    return 0;
}

long CParamGroupController::onResetGroup()
{
    int const group = currentGroup;
    CAudioInterfaceClient* client = clientFor(group);
    if (!client)
        return 0;
    CString const& prefix = getStringAttribute("title");
    // Example: with the title "Filter" and group "B" this is "Filter (B) reset", and without a
    // title it is "Group B reset".
    CString const title = prefix.isEmpty() ? CString("Group ") + client->getGroupName(group) + " reset"
                                           : prefix + " (" + client->getGroupName(group) + ") reset";
    int const undoId = client->createUndoData(title, false, -1);
    for (int i = 0; i < bridges.getItemCount(); ++i) {
        if (CParamBridge* bridge = bridges[i].get())
            bridge->resetParam(group, -1, undoId, false, false);
    }
    if (undoId != -1)
        client->submitUndoData(undoId, CString());
    return 0;
}

} // namespace ziq
