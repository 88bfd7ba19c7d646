/*
 * Receives audio-side message buffers on any thread and queues them under listSync. It then raises
 * a proxy event, which init routes to this object's "process-base-data" handler. That handler
 * detaches the whole queue and runs each buffer on the attached client while holding connectorSync
 * and the client's messageSync. init must run before the first delivery so that the proxy event
 * has a listener. postDelivery runs the same event through the event bridge, and deliverPending
 * drains the queue on the calling thread.
 */
#include "Other/CParamInterfaceClientConnector.h"

#include "Core/CErrorCodeInfo.h"
#include "Other/CParamInterfaceClient.h"

namespace ziq {

void CParamInterfaceClientConnector::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regEvent("process-base-data", &_onProcessBaseData);
}

long CParamInterfaceClientConnector::_onProcessBaseData(CObject* object)
{
    // The handler table holds a static function, so the object is cast back to its connector here.
    if (long err = static_cast<CParamInterfaceClientConnector*>(object)->onProcessBaseData())
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CParamInterfaceClientConnector::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    listenObject(getFullName(), "process-base-data-proxy", "process-base-data");
    return 0;
}

void CParamInterfaceClientConnector::processBaseData(CParamMessageBuffer& data)
{
    queueBaseData(data);
    // processBaseData returns nothing, so a failure to raise the event is printed and released
    // here rather than passed up.
    if (long err = sendEvent("process-base-data-proxy", false)) {
        CErrorCodeInfo::fromCode(err)->echoLines();
        CErrorCodeInfo::release(err);
    }
}

void CParamInterfaceClientConnector::queueBaseData(CParamMessageBuffer& data)
{
    CSyncKeeper lock(listSync);
    // The list is created lazily. The first buffer after a drain starts a new list.
    if (!pendingList)
        pendingList.reset(new CPendingList);
    // takeOver moves the caller's bytes into the list; this is why the base connector copies the
    // buffer for every client but the last.
    pendingList->add().takeOver(data);
}

void CParamInterfaceClientConnector::postDelivery()
{
    CAttributeMap attributes;
    runEventBridged(getFullName(), "process-base-data", attributes);
}

void CParamInterfaceClientConnector::deliverPending()
{
    if (long err = onProcessBaseData()) {
        err = ZIQ_PASS_OBJECT_ERROR(err);
        CErrorCodeInfo::fromCode(err)->echoLines();
        CErrorCodeInfo::release(err);
    }
}

bool CParamInterfaceClientConnector::isOwnedByCallingThread()
{
    pthread_t thread{};
    CObjectEventBridge* bridge = nullptr;
    // True only when an event bridge is found and its thread is the calling thread.
    return locateEventBridge(thread, bridge) && pthread_equal(thread, pthread_self());
}

CParamInterfaceClientConnector::CPendingList* CParamInterfaceClientConnector::takePendingList()
{
    CSyncKeeper lock(listSync);
    // detach hands the whole list to the caller and leaves none behind, so buffers queued during a
    // run start a fresh list for the next event.
    return pendingList.detach();
}

long CParamInterfaceClientConnector::onProcessBaseData()
{
    CPtrKeeper<CPendingList*> taken(takePendingList());
    // The list is empty when an earlier event already drained this batch, which is not an error.
    if (!taken)
        return 0;
    CSyncKeeper lock(connectorSync);
    if (!client)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CParamInterfaceClientConnector_onProcessBaseData_NoClientObject No client "
                               "object defined.");
    // messageSync is held across the whole batch, so the client sees none of these messages
    // interleaved with other work done under that lock.
    CSyncKeeper messageLock(client->messageSync);
    // The first failure ends the batch; the rest is freed unrun.
    for (int i = 0; i < taken->getItemCount(); ++i) {
        // Each buffer gets a fresh reader over its own bytes, and it runs in the order in which it
        // was queued.
        if (long err = runMessage(*client, client->messageReader, CMemoryReader((*taken)[i])))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

} // namespace ziq
