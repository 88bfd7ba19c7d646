#pragma once
// The base connector for editors living in the same process as the audio
// side: client connectors register with it under running client ids, and it
// hands each message from the audio side to their queues.
#include <atomic>
#include <cstdint>

#include "Core/Containers/CMap.h"
#include "Core/Threads/CSyncObject.h"
#include "Other/Interface/CParamInterfaceBaseConnector.h"
#include "Other/Interface/CParamInterfaceClientConnector.h"

namespace ziq {

class CParamInterfaceBaseConnectorUni : public CParamInterfaceBaseConnector {
public:
    static constexpr char const* Tag = "other:param-interface-base-connector-uni";

    // Client ids stay below 0x8000: a listener id carries its client's id in
    // its upper 16 bits and must stay positive and apart from other clients'.
    static constexpr int32_t MaxClientId = 0x7FFF;

    CSyncObject clientMapSync;                          // guards the counter and the clients
    int32_t lastClientId = -1;                          // last id handed out; ids are never reused
    CMap<int, CParamInterfaceClientConnector*> clients; // not owned
    // Messages raised inside a block on the audio thread: they are neither
    // queued nor posted, and no lock is taken for them; each editor sees the
    // count move at its next drain and reads every value again.
    std::atomic<uint32_t> audioThreadDrops{0};

    CParamInterfaceBaseConnectorUni() = default;
    ~CParamInterfaceBaseConnectorUni() override;

    static CObject* create();

    // Queues the message for the client(s) under the client-map lock and
    // runs no editor code under it: a client of another thread gets its
    // queue run through its event bridge, one of this thread after the lock
    // is released (CParamInterfaceDelivery says when). Inside a block on the
    // audio thread the message is only counted (audioThreadDrops).
    void sendDataToClient(int clientId, CParamMessageBuffer& data) override;
    void sendUpdateToClient(int clientId, CParamMessageBuffer& data, CParamUpdateKey const& key) override;
    void deliverHeld(int clientId) override;

    // Enters a client under the next id and returns the id; -1 (refused)
    // once MaxClientId has been handed out.
    int registerClient(CParamInterfaceClientConnector* client);
    void unregisterClient(int clientId, CParamInterfaceClientConnector* client);
    int getClientCount();

private:
    // Both sends; `key` null for a message that is never replaced.
    void handOut(int clientId, CParamMessageBuffer& data, CParamUpdateKey const* key);
};

} // namespace ziq
