// The undo messages and the history reports. Editors open steps under ids
// of their own, record parameter changes into them and submit them into
// the history that every editor sees.
#include "Other/Interface/CParamInterfaceBase.h"

#include "Audio/Params/CAudioParamUndoData.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Other/Interface/CParamInterfaceDelivery.h"
#include "Other/Interface/CParamInterfaceMessage.h"
#include "Other/Interface/CParamMessages.h"

namespace ziq {

void CParamInterfaceBase::reportUndoChange()
{
    // Called inside the history's changes: no editor code may run here.
    CParamInterfaceDelivery::CWalkScope walk;
    updateUndoHistory(-1);
}

void CParamInterfaceBase::updateUndoHistory(int clientId)
{
    CStructArray<CString, 32> names;
    int position = 0;
    getUndoHistory(names, position);
    CParamInterfaceMessage message(CParamMessages::UpdateUndoHistory);
    message.writeInt(position);
    message.writeInt(names.getItemCount());
    for (int i = 0; i < names.getItemCount(); ++i)
        message.writeString(names[i]);
    sendToClient(clientId, message);
}

void CParamInterfaceBase::finishParamEdits(CAudioParamUndoData* step)
{
    if (!step)
        return;
    CArray<CAudioParamUndoData::CEditItems*, 32> lists;
    step->getAllEditItems(lists);
    // Keys hold the element above the group, so their order is by element,
    // then by group.
    for (int i = 0; i < lists.getItemCount(); ++i) {
        for (auto it = lists[i]->begin(); it != lists[i]->end(); ++it) {
            auto const key = static_cast<uint64_t>(it->key);
            int const group = static_cast<int32_t>(static_cast<uint32_t>(key));
            int const element = static_cast<int32_t>(static_cast<uint32_t>(key >> 32));
            endParamEdit(it->value, group, element);
        }
    }
}

CAudioParamUndoData* CParamInterfaceBase::takeOpenUndoStep(int undoId)
{
    // Out of the map before anything calls out: the host's edit ends and the
    // history report may run editor code that sends undo messages again.
    auto* node = openUndoSteps.findNode(undoId);
    if (!node)
        return nullptr;
    CAudioParamUndoData* step = node->value.detach();
    openUndoSteps.eraseNode(node);
    return step;
}

long CParamInterfaceBase::onCreateUndoData()
{
    int id = 0;
    CString name;
    int combinable = 0;
    int kind = 0;
    long err = messageReader.readInt32(id);
    if (!err)
        err = messageReader.readString(name);
    if (!err)
        err = messageReader.readInt32(combinable);
    if (!err)
        err = messageReader.readInt32(kind);
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);

    CSyncKeeper lock(undoSync);
    if (!openUndoSteps.findNode(id) && openUndoSteps.getItemCount() >= MaxOpenUndoSteps)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CParamInterfaceBase_onCreateUndoData_TooMany Undo step %1 not opened: %2 "
                               "steps are open already.",
                               CString::itos(id), CString::itos(MaxOpenUndoSteps));
    CPtrKeeper<CAudioParamUndoData*> replaced(takeOpenUndoStep(id));
    openUndoSteps[id].reset(new CAudioParamUndoData(name, combinable != 0, kind));
    // A step still open under this id ends its host edits before it goes:
    // nothing could end them later, and the host would stay inside an edit.
    finishParamEdits(replaced.get());
    return 0;
}

long CParamInterfaceBase::onRemoveUndoData()
{
    int id = 0;
    if (long err = messageReader.readInt32(id))
        return ZIQ_PASS_OBJECT_ERROR(err);

    CSyncKeeper lock(undoSync);
    CPtrKeeper<CAudioParamUndoData*> step(takeOpenUndoStep(id));
    finishParamEdits(step.get());
    return 0;
}

long CParamInterfaceBase::onSubmitUndoData()
{
    int id = 0;
    CString name;
    long err = messageReader.readInt32(id);
    if (!err)
        err = messageReader.readString(name);
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);

    // Held across the host's edit ends, entering the history and the report.
    CSyncKeeper lock(undoSync);
    CAudioParamUndoData* step = takeOpenUndoStep(id);
    if (!step)
        return 0;
    finishParamEdits(step);
    if (!name.isEmpty())
        step->name = name;
    addUndoData(step, &lock);
    return 0;
}

long CParamInterfaceBase::onRequestUndoHistory()
{
    int clientId = 0;
    if (long err = messageReader.readInt32(clientId))
        return ZIQ_PASS_OBJECT_ERROR(err);
    updateUndoHistory(clientId);
    return 0;
}

long CParamInterfaceBase::onSetUndoHistoryPos()
{
    int position = 0;
    if (long err = messageReader.readInt32(position))
        return ZIQ_PASS_OBJECT_ERROR(err);
    setUndoHistoryPos(position, true);
    return 0;
}

} // namespace ziq
