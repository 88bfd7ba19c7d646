// The editor's requests: each is one message, run by the audio side before
// the call returns.
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Registry/CAudioPreset.h"
#include "Other/CParamInterfaceClient.h"
#include "Other/CParamInterfaceMessage.h"

namespace ziq {

void CParamInterfaceClient::changeParam(int listenerId, CAudioParamChangeData const& change, int undoId) const
{
    // The fields are written in message order: listener id, undo id, then the stored change
    // record.
    CParamInterfaceMessage message("change-param");
    message.writeInt(listenerId);
    message.writeInt(undoId);
    message.check(change.store(message.getStream()));
    send(message);
}

void CParamInterfaceClient::resetParam(int listenerId, int group, int element, int undoId, bool flag) const
{
    // The flag is written last, after the listener id, group, element and undo id.
    CParamInterfaceMessage message("reset-param");
    message.writeInt(listenerId);
    message.writeInt(group);
    message.writeInt(element);
    message.writeInt(undoId);
    message.writeFlag(flag);
    send(message);
}

int CParamInterfaceClient::createUndoData(CString const& name, bool combinable, int kind)
{
    // nextId returns -1 when no id can be given. In that case nothing is sent and -1 is passed
    // back to the caller.
    int const id = nextId(undoStepCounter);
    if (id == -1)
        return -1;
    CParamInterfaceMessage message("create-undo-data");
    message.writeInt(id);
    // The name follows the id and comes before the combinable flag and the kind.
    message.writeString(name);
    message.writeFlag(combinable);
    message.writeInt(kind);
    send(message);
    // The same id is returned so the caller can later submit the step or remove it.
    return id;
}

void CParamInterfaceClient::removeUndoData(int undoId) const
{
    // Only the undo id is sent.
    CParamInterfaceMessage message("remove-undo-data");
    message.writeInt(undoId);
    send(message);
}

void CParamInterfaceClient::submitUndoData(int undoId, CString const& name) const
{
    CParamInterfaceMessage message("submit-undo-data");
    // The name is sent again at submission, after the id.
    message.writeInt(undoId);
    message.writeString(name);
    send(message);
}

void CParamInterfaceClient::requestUndoHistory() const
{
    CParamInterfaceMessage message("request-undo-history");
    // The request carries this client's own id rather than a caller-given one.
    message.writeInt(clientId);
    send(message);
}

void CParamInterfaceClient::setUndoHistoryPos(int position) const
{
    CParamInterfaceMessage message("set-undo-history-pos");
    // Only the position is sent.
    message.writeInt(position);
    send(message);
}

void CParamInterfaceClient::setCurrentProgram(int registryId, int program) const
{
    CParamInterfaceMessage message("set-current-program");
    // Each preset request below starts with the registry id.
    message.writeInt(registryId);
    message.writeInt(program);
    send(message);
}

void CParamInterfaceClient::renamePreset(int registryId, int index, CString const& name) const
{
    CParamInterfaceMessage message("rename-preset");
    message.writeInt(registryId);
    // The index comes before the new name.
    message.writeInt(index);
    message.writeString(name);
    send(message);
}

void CParamInterfaceClient::activateFactoryPreset(int registryId, int index) const
{
    CParamInterfaceMessage message("activate-factory-preset");
    message.writeInt(registryId);
    message.writeInt(index);
    send(message);
}

bool CParamInterfaceClient::activatePreset(int registryId, CAudioPreset const& preset, int group) const
{
    // The group goes before the record, which runs to the message's end.
    CParamInterfaceMessage message("activate-preset");
    message.writeInt(registryId);
    message.writeInt(group);
    message.check(preset.exportData(message.getStream()));
    // This is the one request that returns send's result to its caller; the others discard it.
    return send(message);
}

void CParamInterfaceClient::requestPreset(int registryId, int tag, bool bank, int index, int group) const
{
    CParamInterfaceMessage message("request-preset");
    // The field order is registry id, tag, bank flag, index, then group.
    message.writeInt(registryId);
    message.writeInt(tag);
    message.writeFlag(bank);
    message.writeInt(index);
    message.writeInt(group);
    send(message);
}

void CParamInterfaceClient::requestBank(int registryId, int tag, bool flag) const
{
    CParamInterfaceMessage message("request-bank");
    // The field order is registry id, tag, then flag.
    message.writeInt(registryId);
    message.writeInt(tag);
    message.writeFlag(flag);
    send(message);
}

void CParamInterfaceClient::exchangeShadowPreset(int registryId) const
{
    CParamInterfaceMessage message("exchange-shadow-preset");
    // Only the registry id is sent.
    message.writeInt(registryId);
    send(message);
}

void CParamInterfaceClient::updateShadowPreset(int registryId) const
{
    CParamInterfaceMessage message("update-shadow-preset");
    message.writeInt(registryId);
    send(message);
}

void CParamInterfaceClient::activateDefaultPreset(int registryId) const
{
    CParamInterfaceMessage message("activate-default-preset");
    message.writeInt(registryId);
    send(message);
}

void CParamInterfaceClient::setDefaultPreset(int registryId, CAudioPreset const& preset) const
{
    CParamInterfaceMessage message("set-default-preset");
    message.writeInt(registryId);
    // The preset record is exported straight into the message stream after the registry id.
    message.check(preset.exportData(message.getStream()));
    send(message);
}

} // namespace ziq
