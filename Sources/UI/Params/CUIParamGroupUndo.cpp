/*
 * Keeps one undo record of the audio interface client open and gathers a multi-parameter gesture
 * into it. setInterfaceClient opens the first record, and registerParamChange hands that record's
 * id to each joining parameter's bridge. endGesture collects the visual names of changed bridges
 * per channel group, submits the record under a composed name or removes it when nothing changed,
 * and detaches the bridges; restart then opens the next record. The destructor removes a
 * still-open record only after liveClient finds the client's notify server listed and the client
 * still in its tree under the stored name.
 */
#include "UI/Params/CUIParamGroupUndo.h"

#include "Core/Threads/CNotifyServer.h"
#include "Core/Threads/CSyncObject.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CUIParam.h"

namespace ziq {

CUIParamGroupUndo::~CUIParamGroupUndo()
{
    // An owner that goes mid-gesture must not leave an open record on the
    // audio side; the client may have gone first, so it is looked up again.
    if (undoDataId == -1)
        return;
    if (CAudioInterfaceClient* client = liveClient())
        client->removeUndoData(undoDataId);
}

CAudioInterfaceClient* CUIParamGroupUndo::liveClient() const
{
    // A client that was never set, or one set with a negative notify server id, gives null.
    if (!interfaceClient || clientServerId < 0)
        return nullptr;
    // The tree's root deletes its notify server: while the server is listed
    // the root is there to search from.
    {
        // The server list is searched under IdSync, and the lock is released before the tree
        // search starts.
        CSyncKeeper keeper(CNotifyServer::IdSync);
        if (!CNotifyServer::NotifyServers.findNode(clientServerId))
            return nullptr;
    }
    CObject* found = clientRoot ? clientRoot->findObjectInternal(clientName) : nullptr;
    // The pointer comparison means another object that now holds the same full name is not taken
    // for the client.
    return found == interfaceClient ? interfaceClient : nullptr;
}

void CUIParamGroupUndo::setInterfaceClient(CAudioInterfaceClient* client)
{
    interfaceClient = client;
    // The server id, root and full name are captured now because the destructor must not ask a
    // client that may already be gone.
    clientServerId = client ? client->getNotifyServerId() : -1;
    clientRoot = client ? client->getRoot() : nullptr;
    clientName = client ? client->getFullName() : CString();
    if (client)
        undoDataId = client->createUndoData(CString(), false, -1);
}

void CUIParamGroupUndo::registerParamChange(CUIParam* param)
{
    CParamBridge* bridge = param ? param->getBridge() : nullptr;
    if (!bridge)
        return;
    // The linear search keeps each parameter once, so a repeated call changes nothing.
    for (int i = 0; i < params.getItemCount(); ++i) {
        if (params[i] == param)
            return;
    }
    params.add(param);
    // A single bridge spanning several groups is enough to make getRealUndoName append every group
    // name.
    if (!bridge->isSingleGroup())
        isSingleGroupOnly = false;
    // The same record handed to a bridge twice (two handles of one bridge)
    // is kept by the bridge.
    bridge->setUndoDataId(undoDataId);
}

CString const& CUIParamGroupUndo::getVisualName(int index) const
{
    CParamBridge* bridge = params[index]->getBridge();
    // A parameter without a bridge gives the shared empty string.
    return bridge ? bridge->paramInfo.visualName : CString::EmptyString;
}

void CUIParamGroupUndo::processParam(int index)
{
    // Without a client there is no group name to file the change under, so nothing is gathered.
    if (index < 0 || index >= params.getItemCount() || !interfaceClient)
        return;
    CUIParam* param = params[index];
    CParamBridge* bridge = param->getBridge();
    if (!bridge || !bridge->isChanged)
        return;
    // Names are listed under the client's name for this parameter's group index.
    CStructArray<CString, 32>& names = groupParamNames[interfaceClient->getGroupName(param->getGroupIndex())];
    CString const& visual = bridge->paramInfo.visualName;
    // A visual name appears once per group, even when two handles of one parameter both changed
    // it.
    for (int i = 0; i < names.getItemCount(); ++i) {
        if (names[i] == visual)
            return;
    }
    names.add(visual);
}

CString CUIParamGroupUndo::getRealUndoName(CString const& name) const
{
    CString result = name;
    auto first = groupParamNames.begin();
    if (first != groupParamNames.end()) {
        CStructArray<CString, 32> const& names = first->value;
        // With one changed name, say Gain, the result is "Gain change" whatever name was passed.
        // With several names the given name stays, unless it is empty; then the first group's
        // first name is used.
        if (names.getItemCount() > 0 && (name.isEmpty() || names.getItemCount() == 1))
            result = names[0] + " change";
    }
    // For example, "Gain change" over groups L and R becomes "Gain change (L) (R)".
    if (!isSingleGroupOnly) {
        for (auto it = groupParamNames.begin(); it != groupParamNames.end(); ++it)
            result += CString(" (") + it->key + ")";
    }
    return result;
}

void CUIParamGroupUndo::submitUndoData(CString const& name)
{
    if (!interfaceClient || undoDataId == -1)
        return;
    // No gathered names means nothing changed, so the record is discarded and no empty undo step
    // is left.
    if (groupParamNames.isEmpty())
        interfaceClient->removeUndoData(undoDataId);
    else
        interfaceClient->submitUndoData(undoDataId, getRealUndoName(name));
}

void CUIParamGroupUndo::clearParams()
{
    for (int i = 0; i < params.getItemCount(); ++i) {
        if (CParamBridge* bridge = params[i]->getBridge())
            bridge->setUndoDataId(-1);
    }
    params.clear();
    isSingleGroupOnly = true;
}

void CUIParamGroupUndo::restart(bool combinable)
{
    if (interfaceClient)
        undoDataId = interfaceClient->createUndoData(CString(), combinable, -1);
}

void CUIParamGroupUndo::endGesture(CString const& name, bool cancelled)
{
    // Names from an earlier gesture are dropped first so they never reach this record's name.
    groupParamNames.clear();
    if (undoDataId != -1) {
        if (!cancelled) {
            // A cancelled gesture skips collection, so groupParamNames stays empty and
            // submitUndoData removes the record.
            for (int i = 0; i < params.getItemCount(); ++i)
                processParam(i);
        }
        submitUndoData(name);
        // The record is marked closed so that the destructor and later calls leave it alone.
        undoDataId = -1;
    }
    // Bridges are detached even when no record was open.
    clearParams();
}

void CUIParamGroupUndo::submit(CString const& name)
{
    endGesture(name, false);
    // A new non-combinable record is opened at once so the next gesture's bridges have one to
    // join.
    restart(false);
}

void CUIParamGroupUndo::submitCancelled()
{
    endGesture(CString(), true);
    restart(false);
}

void CUIParamGroupUndo::startCombining()
{
    // Only the combinable record is opened: one opened in between would stay
    // open on the audio side for good.
    endGesture(CString(), false);
    restart(true);
}

} // namespace ziq
