/*
 * Routes named events from named senders to registered listeners and keeps a process-wide map of
 * live servers by id. serverSync guards only the map of events, while each event's eventSync
 * guards its senders and call lists and is held for a whole send. A send hands cross-thread
 * listeners to their bridges, then calls same-thread ones from a call list that unregisterListener
 * may prune.
 */
#include "Core/Threads/CNotifyServer.h"

#include <pthread.h>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CStaticInit.h"
#include "Core/Objects/CObject.h"
#include "Core/Threads/CNotifyKeys.h"

namespace ziq {

ZIQ_STATIC_ROW(23) CMap<int, CNotifyServer*> CNotifyServer::NotifyServers;
int32_t CNotifyServer::LastId = 0;
ZIQ_STATIC_ROW(24) CSyncObject CNotifyServer::IdSync;

CNotifyServer::CNotifyServer()
{
    CSyncKeeper keeper(IdSync);
    // Ids start at 1, as LastId starts at 0 and is raised before use.
    id = ++LastId;
    NotifyServers[id] = this;
}

CNotifyServer::~CNotifyServer()
{
    CSyncKeeper keeper(IdSync);
    // The erase waits on IdSync, so a sendEventById already using this server finishes first.
    NotifyServers.erase(id);
}

int CNotifyServer::takeObjectId()
{
    CSyncKeeperSpin keeper(objectIdLock);
    return nextObjectId++;
}

CNotifyServer::CEventData* CNotifyServer::findEvent(CString const& eventName)
{
    // Only the lookup is locked: nothing here erases events, so the returned pointer stays valid.
    CSyncKeeper keeper(serverSync);
    auto* node = events.findNode(eventName);
    return node ? &node->value : nullptr;
}

void CNotifyServer::registerListener(CObject* listener, CEventHandler handler, CString const& procName,
                                     CString const& senderName, CString const& eventName)
{
    CEventData* event;
    {
        CSyncKeeper keeper(serverSync);
        event = &events.insertNode(eventName)->value;
    }
    CSyncKeeper keeper(event->eventSync);
    // Operator [] makes the sender and listener entries as needed; an existing listener entry is
    // overwritten.
    CListenerData& entry = event->senders[senderName].listeners[listener];
    entry.handler = handler;
    entry.procName = procName;
}

bool CNotifyServer::hasListeners(CString const& senderName, CString const& eventName)
{
    CEventData* event = findEvent(eventName);
    if (!event)
        return false;
    CSyncKeeper keeper(event->eventSync);
    auto* sender = event->senders.findNode(senderName);
    return sender && !sender->value.listeners.isEmpty();
}

void CNotifyServer::unregisterListener(CObject* listener, CString const& senderName, CString const& eventName)
{
    CEventData* event = findEvent(eventName);
    if (!event)
        return;
    CSyncKeeper keeper(event->eventSync);
    auto* sender = event->senders.findNode(senderName);
    if (!sender)
        return;
    auto* entry = sender->value.listeners.findNode(listener);
    if (!entry)
        return;

    CEventHandler const& registered = entry->value.handler;
    // A send holds eventSync throughout (a recursive mutex), so every list here belongs to a send
    // on this thread.
    for (int l = 0; l < event->callLists.getItemCount(); ++l) {
        CCallList& list = *event->callLists[l];
        int kept = list.nextIndex;
        // Prunes only calls not yet made: with entries A, B, A and nextIndex 1, removing A leaves
        // A, B.
        for (int i = list.nextIndex; i < list.entries.getItemCount(); ++i) {
            CCallEntry const& call = list.entries[i];
            if (call.listener == listener && call.handler.isSameAs(registered))
                continue;
            list.entries[kept++] = call;
        }
        list.entries.setItemCount(kept);
    }

    sender->value.listeners.eraseNode(entry);
    if (sender->value.listeners.isEmpty())
        event->senders.eraseNode(sender);
}

long CNotifyServer::sendEvent(CString const& senderName, CString const& eventName, CAttributeMap& attributes,
                              bool alwaysQueue)
{
    CEventData* event = findEvent(eventName);
    if (!event)
        return 0;
    // Written before the sender check, so the keys are added even when nobody listens.
    attributes[CNotifyKeys::Sender].assignOptimal(senderName);
    attributes[CNotifyKeys::EventName].assignOptimal(eventName);

    CSyncKeeper keeper(event->eventSync);
    auto* sender = event->senders.findNode(senderName);
    if (!sender)
        return 0;

    pthread_t const self = pthread_self();
    CCallList calls;
    // Pushed so unregisterListener can prune it; CPop removes it again on every return, errors
    // included.
    event->callLists.add(&calls);
    // Pops this send's list on every way out.
    struct CPop {
        CEventData* event;
        ~CPop() { event->callLists.setItemCount(event->callLists.getItemCount() - 1); }
    } pop{event};

    auto& listeners = sender->value.listeners;
    for (auto it = listeners.begin(); it != listeners.end(); ++it) {
        CObject* listener = it->key;
        pthread_t thread;
        CObjectEventBridge* bridge = nullptr;
        if (!listener->locateEventBridge(thread, bridge))
            continue;
        // Collected and made after the walk, so no handler runs while the listener map is
        // iterated.
        if (!alwaysQueue && pthread_equal(thread, self)) {
            calls.entries.add(CCallEntry{listener, it->value.handler});
            continue;
        }
        if (!bridge)
            continue;
        attributes["listener"].assignOptimal(listener->getFullName());
        attributes["listener-id"] = listener->getId();
        attributes["listener-proc"].assignOptimal(it->value.procName);
        // The first bridge failure ends the send: later listeners and all collected direct calls
        // are skipped.
        if (long err = bridge->bridgeEvent(attributes))
            return ZIQ_PASS_ERROR(err);
    }

    // Count and index are read again after every call: handlers may purge.
    while (calls.nextIndex < calls.entries.getItemCount()) {
        // Copied, as a handler may compact the entries; nextIndex passes it first, so compaction
        // keeps it.
        CCallEntry const call = calls.entries[calls.nextIndex++];
        if (long err = call.handler.call(call.listener, attributes))
            return ZIQ_PASS_ERROR(err);
    }
    return 0;
}

long CNotifyServer::sendEventById(int serverId, CString const& senderName, CString const& eventName,
                                  CAttributeMap& attributes)
{
    CSyncKeeper keeper(IdSync);
    auto* found = NotifyServers.findNode(serverId);
    if (!found)
        return 0;
    // IdSync is held through the send; with every call queued, no handler runs under it.
    if (long err = found->value->sendEvent(senderName, eventName, attributes, true))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

} // namespace ziq
