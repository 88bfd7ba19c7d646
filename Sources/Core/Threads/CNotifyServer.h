#pragma once
// The event hub of one object tree: listeners register for (event name,
// sender's full name); a send calls the listeners of the sending thread
// directly and hands every other listener's call to its thread's bridge.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Containers/cptr.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Objects/CObjectHandlers.h"
#include "Core/Text/CString.h"
#include "Core/Threads/CSyncObject.h"
#include "Platform/CPlatSpinLock.h"

namespace ziq {

class CObject;

class CNotifyServer : public CCheckedObject {
public:
    struct CListenerData {
        CEventHandler handler;
        CString procName; // the handler's name, for calls that cross threads
    };

    // The listeners of one (event, sender name).
    struct CNotifierData {
        CMap<cptr<CObject*>, CListenerData> listeners; // by address
    };

    struct CCallEntry {
        CObject* listener;
        CEventHandler handler;
    };

    // The direct calls one send makes; handlers may purge entries not yet made.
    struct CCallList {
        CArray<CCallEntry, 16 * sizeof(CCallEntry)> entries;
        int32_t nextIndex = 0;
    };

    // Everything of one event name; lives as long as the server.
    struct CEventData {
        CSyncObject eventSync; // held for a whole delivery
        CMap<CString, CNotifierData> senders;
        // One list per send of this event in progress, innermost last.
        CArray<CCallList*, 4 * sizeof(CCallList*)> callLists;
    };

    // Live servers by id; LastId and NotifyServers are guarded by IdSync.
    static CMap<int, CNotifyServer*> NotifyServers;
    static int32_t LastId;
    static CSyncObject IdSync;

    CNotifyServer();
    ~CNotifyServer() override;
    CNotifyServer(CNotifyServer const&) = delete;
    CNotifyServer& operator=(CNotifyServer const&) = delete;

    int getId() const { return id; }
    // The next object id of this tree.
    int takeObjectId();

    // Registering again replaces the handler and procedure name.
    void registerListener(CObject* listener, CEventHandler handler, CString const& procName, CString const& senderName,
                          CString const& eventName);
    // Also drops this listener's calls that running sends of the event have
    // not made yet.
    void unregisterListener(CObject* listener, CString const& senderName, CString const& eventName);
    // Whether anyone listens for the event from that sender.
    bool hasListeners(CString const& senderName, CString const& eventName);
    // Adds "sender" and "event-name" to the map (and the listener entries for
    // each hand-over to a bridge).
    long sendEvent(CString const& senderName, CString const& eventName, CAttributeMap& attributes, bool alwaysQueue);
    // Sends, every call queued, into the server of that id if it still lives.
    static long sendEventById(int serverId, CString const& senderName, CString const& eventName,
                              CAttributeMap& attributes);

private:
    CEventData* findEvent(CString const& eventName);

    int32_t id = 0;
    CPlatSpinLock objectIdLock;
    int32_t nextObjectId = 0;
    CSyncObject serverSync; // over the event map only
    CMap<CString, CEventData> events;
};

} // namespace ziq
