#pragma once
// The audio side's end of an editor connection: runs each message an editor
// sends on the registered interface object and passes the interface's
// replies on to the editors. Subclasses decide how bytes reach an editor.
#include "Core/Objects/CObject.h"
#include "Core/Threads/CSyncObject.h"
#include "Other/Interface/CParamInterfaceMessage.h"

namespace ziq {

class CMemoryReader;
class CParamInterfaceBase;

class CParamInterfaceBaseConnector : public CObject {
public:
    CSyncObject connectorSync;                 // held while one editor message runs
    CParamInterfaceBase* baseObject = nullptr; // null until the interface registers

    CParamInterfaceBaseConnector() = default;
    ~CParamInterfaceBaseConnector() override = default;

    // Registers the interface that runs editor messages; null detaches.
    void setBaseObject(CParamInterfaceBase* base);
    CParamInterfaceBase* getBaseObject();

    // Hands one message to a client (-1: every client). The buffer's
    // contents may be taken over.
    virtual void sendDataToClient(int clientId, CParamMessageBuffer& data) = 0;
    // A parameter message: a connector may let it replace an earlier one of
    // the same key that still waits.
    virtual void sendUpdateToClient(int clientId, CParamMessageBuffer& data, CParamUpdateKey const& key)
    {
        (void)key;
        sendDataToClient(clientId, data);
    }
    // Runs one editor message, read from the reader's position, on the base
    // object under the connector lock and the object's message lock. The
    // answers for editors of this thread run after the locks are released,
    // before it returns (unless an outer request is still running).
    virtual long processClientData(CMemoryReader& reader);
    // Runs what waits in the queue of that client, which the calling thread
    // owns; nothing when the client is gone.
    virtual void deliverHeld(int clientId) { (void)clientId; }

private:
    long runClientData(CMemoryReader& reader);
};

} // namespace ziq
