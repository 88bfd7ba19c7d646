// The editor's requests: each is one message, run by the audio side before
// the call returns.
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Registry/CAudioPreset.h"
#include "Other/Interface/CParamInterfaceClient.h"
#include "Other/Interface/CParamInterfaceMessage.h"
#include "Other/Interface/CParamMessages.h"

namespace ziq {

void CParamInterfaceClient::changeParam(int listenerId, CAudioParamChangeData const& change, int undoId) const
{
    CParamInterfaceMessage message(CParamMessages::ChangeParam);
    message.writeInt(listenerId);
    message.writeInt(undoId);
    // The change record writes itself into the stream after the two ids; check logs a failed
    // store, and the message is sent anyway.
    message.check(change.store(message.getStream()));
    send(message);
}

void CParamInterfaceClient::resetParam(int listenerId, int group, int element, int undoId, bool flag) const
{
    CParamInterfaceMessage message(CParamMessages::ResetParam);
    message.writeInt(listenerId);
    message.writeInt(group);
    message.writeInt(element);
    message.writeInt(undoId);
    message.writeFlag(flag);
    send(message);
}

int CParamInterfaceClient::createUndoData(CString const& name, bool combinable, int kind)
{
    // The undo id is chosen here, on the client side, and travels inside the message. The caller
    // keeps it for the later removeUndoData and submitUndoData calls.
    int const id = nextId(undoStepCounter);
    // No id is left: nothing is sent, and the caller gets -1.
    if (id == -1)
        return -1;
    CParamInterfaceMessage message(CParamMessages::CreateUndoData);
    message.writeInt(id);
    message.writeString(name);
    message.writeFlag(combinable);
    message.writeInt(kind);
    send(message);
    return id;
}

void CParamInterfaceClient::removeUndoData(int undoId) const
{
    CParamInterfaceMessage message(CParamMessages::RemoveUndoData);
    message.writeInt(undoId);
    send(message);
}

void CParamInterfaceClient::submitUndoData(int undoId, CString const& name) const
{
    CParamInterfaceMessage message(CParamMessages::SubmitUndoData);
    message.writeInt(undoId);
    message.writeString(name);
    send(message);
}

void CParamInterfaceClient::requestUndoHistory() const
{
    CParamInterfaceMessage message(CParamMessages::RequestUndoHistory);
    // Unlike the other requests, this one carries the client's own id rather than a listener or
    // undo id.
    message.writeInt(clientId);
    send(message);
}

void CParamInterfaceClient::setUndoHistoryPos(int position) const
{
    CParamInterfaceMessage message(CParamMessages::SetUndoHistoryPos);
    message.writeInt(position);
    send(message);
}

void CParamInterfaceClient::setCurrentProgram(int registryId, int program) const
{
    CParamInterfaceMessage message(CParamMessages::SetCurrentProgram);
    message.writeInt(registryId);
    message.writeInt(program);
    send(message);
}

void CParamInterfaceClient::renamePreset(int registryId, int index, CString const& name) const
{
    CParamInterfaceMessage message(CParamMessages::RenamePreset);
    message.writeInt(registryId);
    message.writeInt(index);
    message.writeString(name);
    send(message);
}

void CParamInterfaceClient::activateFactoryPreset(int registryId, int index) const
{
    CParamInterfaceMessage message(CParamMessages::ActivateFactoryPreset);
    message.writeInt(registryId);
    message.writeInt(index);
    send(message);
}

bool CParamInterfaceClient::activatePreset(int registryId, CAudioPreset const& preset, int group) const
{
    // The group goes before the record, which runs to the message's end.
    CParamInterfaceMessage message(CParamMessages::ActivatePreset);
    message.writeInt(registryId);
    message.writeInt(group);
    message.check(preset.exportData(message.getStream()));
    // This is the only request that returns whether its send succeeded.
    return send(message);
}

void CParamInterfaceClient::requestPreset(int registryId, int tag, bool bank, int index, int group) const
{
    CParamInterfaceMessage message(CParamMessages::RequestPreset);
    message.writeInt(registryId);
    // The tag comes back unchanged with the answer (onRegistryPresetData), which lets the caller
    // match the answer to its request.
    message.writeInt(tag);
    message.writeFlag(bank);
    message.writeInt(index);
    message.writeInt(group);
    send(message);
}

void CParamInterfaceClient::requestBank(int registryId, int tag, bool flag) const
{
    CParamInterfaceMessage message(CParamMessages::RequestBank);
    message.writeInt(registryId);
    message.writeInt(tag);
    message.writeFlag(flag);
    send(message);
}

void CParamInterfaceClient::exchangeShadowPreset(int registryId) const
{
    CParamInterfaceMessage message(CParamMessages::ExchangeShadowPreset);
    message.writeInt(registryId);
    send(message);
}

void CParamInterfaceClient::updateShadowPreset(int registryId) const
{
    CParamInterfaceMessage message(CParamMessages::UpdateShadowPreset);
    message.writeInt(registryId);
    send(message);
}

void CParamInterfaceClient::activateDefaultPreset(int registryId) const
{
    CParamInterfaceMessage message(CParamMessages::ActivateDefaultPreset);
    message.writeInt(registryId);
    send(message);
}

void CParamInterfaceClient::setDefaultPreset(int registryId, CAudioPreset const& preset) const
{
    CParamInterfaceMessage message(CParamMessages::SetDefaultPreset);
    message.writeInt(registryId);
    // As in activatePreset, the exported record follows the fixed fields and runs to the end of
    // the message.
    message.check(preset.exportData(message.getStream()));
    send(message);
}

} // namespace ziq
