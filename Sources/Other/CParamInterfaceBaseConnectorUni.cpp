/*
 * Keeps a map from integer ids to client connectors and routes audio-side message buffers either
 * to one client or to every client. Registration, removal, counting, delivery and teardown all run
 * under clientMapSync. The destructor tells each client still registered that the base connector
 * is gone before it empties the map.
 */
#include "Other/CParamInterfaceBaseConnectorUni.h"

namespace ziq {

CParamInterfaceBaseConnectorUni::~CParamInterfaceBaseConnectorUni()
{
    CSyncKeeper lock(clientMapSync);
    // Editors still open keep their connectors; they must not reach this one.
    for (auto it = clients.begin(); it != clients.end(); ++it)
        it->value->onBaseConnectorGone();
    clients.clear();
}

CObject* CParamInterfaceBaseConnectorUni::create()
{
    return new CParamInterfaceBaseConnectorUni;
}

void CParamInterfaceBaseConnectorUni::sendDataToClient(int clientId, CParamMessageBuffer& data)
{
    CSyncKeeper lock(clientMapSync);
    // An id of -1 means every client. An id that is not in the map drops the message without any
    // report.
    if (clientId != -1) {
        if (auto* node = clients.findNode(clientId))
            node->value->processBaseData(data);
        return;
    }
    // Every client but the last gets a copy; the last takes the caller's bytes.
    int remaining = clients.getItemCount();
    for (auto it = clients.begin(); it != clients.end(); ++it, --remaining) {
        if (remaining >= 2) {
            // A copy is needed because a client connector's processBaseData takes over the bytes
            // of the buffer it is given.
            CParamMessageBuffer copy;
            copy.copy(data);
            it->value->processBaseData(copy);
        } else {
            it->value->processBaseData(data);
        }
    }
}

int CParamInterfaceBaseConnectorUni::registerClient(CParamInterfaceClientConnector* client)
{
    CSyncKeeper lock(clientMapSync);
    // Ids rise with every registration and are not handed out again after a client unregisters.
    ++lastClientId;
    clients.insertNode(lastClientId)->value = client;
    return lastClientId;
}

void CParamInterfaceBaseConnectorUni::unregisterClient(int clientId, CParamInterfaceClientConnector* client)
{
    CSyncKeeper lock(clientMapSync);
    auto* node = clients.findNode(clientId);
    // The entry is erased only when both the id and the pointer match. A call with a mismatched
    // pointer leaves the entry in place.
    if (node && node->value == client)
        clients.eraseNode(node);
}

int CParamInterfaceBaseConnectorUni::getClientCount()
{
    CSyncKeeper lock(clientMapSync);
    return clients.getItemCount();
}

} // namespace ziq
