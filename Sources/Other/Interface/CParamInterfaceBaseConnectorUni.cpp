#include "Other/Interface/CParamInterfaceBaseConnectorUni.h"

#include "Audio/Params/CAudioEvent.h"
#include "Core/Containers/CArray.h"
#include "Other/Interface/CParamInterfaceDelivery.h"

namespace ziq {

CParamInterfaceBaseConnectorUni::~CParamInterfaceBaseConnectorUni()
{
    CParamInterfaceDelivery::forget(this);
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
    handOut(clientId, data, nullptr);
}

void CParamInterfaceBaseConnectorUni::sendUpdateToClient(int clientId, CParamMessageBuffer& data,
                                                         CParamUpdateKey const& key)
{
    handOut(clientId, data, &key);
}

void CParamInterfaceBaseConnectorUni::handOut(int clientId, CParamMessageBuffer& data, CParamUpdateKey const* key)
{
    // The client map's lock is shared with the editors' threads: the audio
    // thread leaves the message with its sender and the editors catch up.
    if (CAudioEventList::isInsideBlock()) {
        audioThreadDrops.fetch_add(1, std::memory_order_release);
        return;
    }
    CArray<int, 8 * sizeof(int)> direct;
    {
        CSyncKeeper lock(clientMapSync);
        auto hand = [&](int id, CParamInterfaceClientConnector* client, CParamMessageBuffer& message) {
            client->queueBaseData(message, key);
            // Posted under the lock, so the connector cannot go meanwhile;
            // the bridge only queues.
            if (!client->isOwnedByCallingThread()) {
                client->postDelivery();
                return;
            }
            switch (CParamInterfaceDelivery::getMode()) {
            case CParamInterfaceDelivery::Hold:
                CParamInterfaceDelivery::hold(this, id);
                break;
            case CParamInterfaceDelivery::Post:
                client->postDelivery();
                break;
            case CParamInterfaceDelivery::Direct:
                direct.add(id);
                break;
            }
        };
        if (clientId != -1) {
            if (auto* node = clients.findNode(clientId))
                hand(clientId, node->value, data);
        } else {
            // Every client but the last gets a copy; the last takes the
            // caller's bytes.
            int remaining = clients.getItemCount();
            for (auto it = clients.begin(); it != clients.end(); ++it, --remaining) {
                if (remaining >= 2) {
                    CParamMessageBuffer copy;
                    copy.copy(data);
                    hand(it->key, it->value, copy);
                } else {
                    hand(it->key, it->value, data);
                }
            }
        }
    }
    for (int i = 0; i < direct.getItemCount(); ++i)
        deliverHeld(direct[i]);
}

void CParamInterfaceBaseConnectorUni::deliverHeld(int clientId)
{
    // Looked up again: a handler run for an earlier client may have closed
    // this one. Connectors go on the thread that owns them, which is this
    // one, so the pointer holds once the lock is left.
    CParamInterfaceClientConnector* client = nullptr;
    {
        CSyncKeeper lock(clientMapSync);
        if (auto* node = clients.findNode(clientId))
            client = node->value;
    }
    if (client)
        client->deliverPending();
}

int CParamInterfaceBaseConnectorUni::registerClient(CParamInterfaceClientConnector* client)
{
    CSyncKeeper lock(clientMapSync);
    if (lastClientId >= MaxClientId)
        return -1;
    ++lastClientId;
    clients.insertNode(lastClientId)->value = client;
    return lastClientId;
}

void CParamInterfaceBaseConnectorUni::unregisterClient(int clientId, CParamInterfaceClientConnector* client)
{
    CSyncKeeper lock(clientMapSync);
    auto* node = clients.findNode(clientId);
    if (node && node->value == client)
        clients.eraseNode(node);
}

int CParamInterfaceBaseConnectorUni::getClientCount()
{
    CSyncKeeper lock(clientMapSync);
    return clients.getItemCount();
}

} // namespace ziq
