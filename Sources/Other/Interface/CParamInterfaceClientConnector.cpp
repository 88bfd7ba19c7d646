/*
 * Queues messages from the audio side and runs them on the bound client's reply handlers. Any
 * thread appends to pendingList under listSync. onProcessBaseData, reached through the
 * ProcessBaseData event, through drain on the owning thread or through a posted bridge event,
 * moves the queue into running and runs each message while holding connectorSync and the client's
 * messageSync. A keyed parameter update may replace a waiting one, or be dropped past
 * maxPendingUpdates. A drop sets isOverflowed, and the outermost delivery then resubscribes every
 * parameter. The main-loop timer that startDrain creates calls drain, and slows to
 * IdleDrainInterval when nothing waits.
 */
#include "Other/Interface/CParamInterfaceClientConnector.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Other/Interface/CParamInterfaceClient.h"
#include "Other/Interface/CParamInterfaceDelivery.h"
#include "Platform/CPlatMainLoop.h"
#include "Other/Interface/CInterfaceEvents.h"

namespace ziq {

CParamInterfaceClientConnector::~CParamInterfaceClientConnector()
{
    // The drain timer's callback captures this, so the timer is removed before the object goes.
    stopDrain();
}

void CParamInterfaceClientConnector::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regEvent(CInterfaceEvents::ProcessBaseData, &_onProcessBaseData);
}

long CParamInterfaceClientConnector::_onProcessBaseData(CObject* object)
{
    if (long err = static_cast<CParamInterfaceClientConnector*>(object)->onProcessBaseData())
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CParamInterfaceClientConnector::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // processBaseData raises the proxy event, and this mapping turns it into ProcessBaseData,
    // which onProcessBaseData handles.
    listenObject(getFullName(), CInterfaceEvents::ProcessBaseDataProxy, CInterfaceEvents::ProcessBaseData);
    return 0;
}

void CParamInterfaceClientConnector::processBaseData(CParamMessageBuffer& data)
{
    queueBaseData(data);
    // A failure to raise the event is logged and dropped. The message stays queued for a later
    // drain.
    logAndDrop(sendEvent(CInterfaceEvents::ProcessBaseDataProxy, false));
}

void CParamInterfaceClientConnector::queueBaseData(CParamMessageBuffer& data, CParamUpdateKey const* key)
{
    CSyncKeeper lock(listSync);
    if (key) {
        // The latest entry of the listener decides: the same elements are
        // replaced, anything else keeps this one behind it.
        for (int i = pendingKeys.getItemCount(); i-- > 0;) {
            CParamUpdateKey const& waiting = pendingKeys[i];
            if (waiting.count == -2 || waiting.listenerId != key->listenerId)
                continue;
            if (waiting.isReplaceable() && waiting == *key) {
                pendingList[i].takeOver(data);
                return;
            }
            break;
        }
        if (key->isReplaceable()) {
            // Only replaceable updates are counted and limited. Past the limit the data is not
            // taken over, and the flag later triggers a full resubscribe.
            if (pendingUpdates >= maxPendingUpdates) {
                isOverflowed.store(true, std::memory_order_release);
                return;
            }
            ++pendingUpdates;
        }
    }
    pendingList.add().takeOver(data);
    CParamUpdateKey const none{0, 0, 0, -2};
    // Unkeyed messages get a key with count -2, so pendingKeys stays index-aligned with
    // pendingList.
    pendingKeys.add(key ? *key : none);
}

void CParamInterfaceClientConnector::postDelivery()
{
    // Only the first caller since the last delivery started posts. onProcessBaseData clears the
    // flag when it begins.
    if (deliveryPosted.exchange(true))
        return;
    CAttributeMap attributes;
    runEventBridged(getFullName(), CInterfaceEvents::ProcessBaseData, attributes);
}

void CParamInterfaceClientConnector::deliverPending()
{
    if (long err = onProcessBaseData()) {
        err = ZIQ_PASS_OBJECT_ERROR(err);
        logAndDrop(err);
    }
}

bool CParamInterfaceClientConnector::isOwnedByCallingThread()
{
    pthread_t thread{};
    CObjectEventBridge* bridge = nullptr;
    // This is false when no bridge or thread owner is found, and drain then posts instead of
    // running directly.
    return locateEventBridge(thread, bridge) && pthread_equal(thread, pthread_self());
}

void CParamInterfaceClientConnector::startDrain()
{
    {
        CSyncKeeper lock(listSync);
        // The reservation is made under listSync because writers on other threads may already be
        // appending.
        pendingList.reserve(ReservedMessages);
        pendingKeys.reserve(ReservedMessages);
    }
    idleDrains = 0;
    // A second startDrain keeps the existing timer.
    if (!drainTimer)
        drainTimer = CPlatMainLoop::instance().addTimer(
            DrainInterval, [this] { drain(); }, getTimerGroup());
}

void CParamInterfaceClientConnector::setDrainInterval(double interval)
{
    if (!drainTimer)
        return;
    CPlatMainLoop& loop = CPlatMainLoop::instance();
    // The timer is not retimed: it is removed and added anew in the same group.
    loop.removeTimer(drainTimer);
    drainTimer = loop.addTimer(
        interval, [this] { drain(); }, getTimerGroup());
}

uint64_t CParamInterfaceClientConnector::getTimerGroup() const
{
    // The editor's tree: its timers stand still while it cannot be seen.
    return getRoot() ? getRoot()->getSerial() : 0;
}

void CParamInterfaceClientConnector::stopDrain()
{
    if (drainTimer)
        CPlatMainLoop::instance().removeTimer(drainTimer);
    // Resetting to 0 lets a later startDrain create a new timer.
    drainTimer = 0;
}

void CParamInterfaceClientConnector::drain()
{
    // Drops on the audio side count as an overflow, so the next outermost delivery resubscribes
    // everything.
    if (takeAudioSideDrops())
        isOverflowed.store(true, std::memory_order_release);
    // Not while a request of this thread is on the audio side: its answers
    // run when it ends.
    if (CParamInterfaceDelivery::isInRequest())
        return;
    // With these constants, 2.0 / 0.015 = 133.3, truncated to 133 empty drains, about two seconds
    // at the fast rate.
    int const idleLimit = int(IdleAfter / DrainInterval);
    if (getPendingCount() == 0 && !isOverflowed.load(std::memory_order_acquire)) {
        // The interval switches once, on the drain that reaches the limit. idleDrains then stays
        // at the limit until work appears.
        if (idleDrains < idleLimit && ++idleDrains == idleLimit)
            setDrainInterval(IdleDrainInterval);
        return;
    }
    // Work after an idle stretch restores the fast interval before delivering.
    if (idleDrains >= idleLimit)
        setDrainInterval(DrainInterval);
    idleDrains = 0;
    if (isOwnedByCallingThread())
        deliverPending();
    else
        postDelivery();
}

bool CParamInterfaceClientConnector::takePending(std::deque<CParamMessageBuffer>& into)
{
    CSyncKeeper lock(listSync);
    // Messages move in order, and both lists and the update count are reset together under the
    // lock, so they stay aligned.
    int const count = pendingList.getItemCount();
    for (int i = 0; i < count; ++i)
        into.emplace_back().takeOver(pendingList[i]);
    pendingList.clear();
    pendingKeys.clear();
    pendingUpdates = 0;
    return count > 0;
}

int CParamInterfaceClientConnector::getPendingCount()
{
    CSyncKeeper lock(listSync);
    return pendingList.getItemCount();
}

long CParamInterfaceClientConnector::onProcessBaseData()
{
    // Cleared before the queue is taken: a message queued after the take
    // posts a delivery of its own.
    deliveryPosted = false;
    CSyncKeeper lock(connectorSync);
    if (!client) {
        // Without a client the queue is still emptied, so messages do not pile up. An error is
        // returned only when some message went unrun.
        takePending(running);
        // If running holds 3 messages with runningNext at 1 from an outer delivery, dropped is
        // true and runningNext becomes 3. Because depth is nonzero, the outer delivery frees them.
        bool const dropped = runningNext < running.size();
        // Skipped, and freed unless an outer delivery still reads them.
        runningNext = running.size();
        if (runningDepth == 0) {
            running.clear();
            runningNext = 0;
        }
        if (!dropped)
            return 0;
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CParamInterfaceClientConnector_onProcessBaseData_NoClientObject No client "
                               "object defined.");
    }
    CParamInterfaceClient* target = client;
    CSyncKeeper messageLock(target->messageSync);
    // Only the outermost delivery clears running, since outer loops still hold references into the
    // deque, and push_back does not move its elements.
    ++runningDepth;
    long err = 0;
    // The queue is taken once per run, so that writers on other threads
    // cannot keep this thread here.
    bool tookQueue = false;
    for (;;) {
        // The batch takes the queue at most once. After running, say, 5 taken messages it stops
        // even if more arrived, and those wait for the next delivery.
        if (runningNext >= running.size()) {
            if (tookQueue)
                break;
            tookQueue = true;
            if (!takePending(running))
                break;
        }
        CParamMessageBuffer const& message = running[runningNext++];
        if ((err = runMessage(*target, target->messageReader, CMemoryReader(message)))) {
            // The first failure ends the batch; the rest is freed unrun.
            runningNext = running.size();
            break;
        }
        if (client != target)
            break; // the client left while its message ran
    }
    // Only the outermost delivery resets running and resubscribes after an overflow, so
    // relistenParams runs with no batch in progress. The flag is kept if the client has left.
    if (--runningDepth == 0) {
        running.clear();
        runningNext = 0;
        // Updates were dropped: the editor hears every value again.
        if (client == target && isOverflowed.exchange(false, std::memory_order_acquire))
            target->relistenParams();
    }
    return err ? ZIQ_PASS_OBJECT_ERROR(err) : 0;
}

} // namespace ziq
