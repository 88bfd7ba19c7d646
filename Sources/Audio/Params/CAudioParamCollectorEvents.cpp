// The collector's hand-over of parameter changes to the audio thread.
//
// The audio environment's spin lock guards the pending list. The hand-over
// also holds it while it updates the mirrors and walks the subscribers, and
// subscriber registration and the immediate path take it too: registrations
// happen while processes are made, which can be on the audio thread between
// two hand-overs or on another thread while the audio core is running, and
// nothing else keeps them apart from a hand-over in progress.
#include <atomic>
#include <cstdint>

#include "Audio/CAudioEnv.h"
#include "Audio/Params/CAudioEventReserve.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Core/App/CConsole.h"
#include "Platform/CPlatMainLoop.h"

namespace ziq {

namespace {

// Host automation events the audio thread hands over in one block at most
// (the adapter's event queue).
constexpr int MaxAutomationEvents = 1024;
// Changes of other threads that wait for one block, for which the lists keep
// room. A node store holds 2^k - 1 nodes: one node more would double every
// parameter's list (a 4 KB block each, never used).
constexpr int WaitingChanges = 255;
// Events the reserve keeps unused for each instance's own hand-over: a
// block's automation, on top of what the processes hold.
constexpr int StockedEvents = MaxAutomationEvents;
// Instances that have stocked the reserve and live still.
std::atomic<int> stockingCollectors{0};

} // namespace

void CAudioParamCollector::reserveNodes(CAudioEventList& list, int count)
{
    auto& items = list.items;
    while (items.getItemTotal() < count)
        if (items.growFree() <= 0)
            return;
}

void CAudioParamCollector::topUpEventReserve()
{
    // The reserve is shared by the instances that live at once.
    if (!hasStockedEvents) {
        hasStockedEvents = true;
        stockingCollectors.fetch_add(1, std::memory_order_relaxed);
    }
    CAudioEventReserve::topUp(StockedEvents * stockingCollectors.load(std::memory_order_relaxed));
}

int CAudioParamCollector::subscriberListReserve() const
{
    // A sub-block's automation, the changes of other threads that wait for
    // a block, and a batch (a preset, a program) of two changes per
    // parameter. A list out of room on the audio thread refuses the rest,
    // and the parameter goes out again in full.
    return MaxAutomationEvents + WaitingChanges + 2 * params.getItemCount();
}

CPlatSpinLock* CAudioParamCollector::getSpinLock() const
{
    return env ? &env->spinLock : nullptr;
}

bool CAudioParamCollector::addEvent(CAudioParam* param, CAudioParamChangeData const& change, bool immediate,
                                    bool latestOnly)
{
    if (!param)
        return true;
    bool kept = true;
    {
        CSyncKeeperSpin hold(getSpinLock());
        if (immediate)
            return handOverNow(*param, change);
        if (!pendingEvents)
            pendingEvents.reset(makePendingList());
        // While the audio core processes, every change stays a change of its
        // own so that the processes see each value in order; one whose
        // latest value is all that counts replaces the one waiting, so that
        // a block takes one change per parameter however fast they come.
        bool const isProcessing = env && env->isProcessing && !latestOnly;
        // Inside a host block (the host may run it on its main thread, with
        // the whole write path) the event comes from the reserve: the pool's
        // free list is what other writers left of it.
        if (isProcessing || !pendingEvents->combineEvent(param, change))
            kept = (CAudioEventList::isInsideBlock() ? pendingEvents->addReservedEvent(param, change)
                                                     : pendingEvents->addEvent(param, change)) != nullptr;
        hasPendingEvents.store(true, std::memory_order_release);
    }
    reportLostEvents();
    return kept;
}

CAudioParamCollector::~CAudioParamCollector()
{
    if (hasStockedEvents)
        stockingCollectors.fetch_sub(1, std::memory_order_relaxed);
    for (int i = 0; i < spareCount; ++i)
        delete spareLists[i];
    for (int i = 0; i < emptiedCount; ++i)
        delete emptiedLists[i];
}

CAudioEventList* CAudioParamCollector::makePendingList()
{
    if (spareCount > 0)
        return spareLists[--spareCount];
    return new CAudioEventList;
}

void CAudioParamCollector::reportLostEvents()
{
    if (lostEventCount.load(std::memory_order_relaxed) == 0 && !isResendPending.load(std::memory_order_relaxed))
        return;
    // The audio thread must not log or wait; the main thread speaks for it.
    if (!CPlatMainLoop::instance().isMainThread() || CAudioEventList::isInsideBlock())
        return;
    int32_t const lost = lostEventCount.exchange(0, std::memory_order_relaxed);
    if (lost > 0)
        CConsole::logLine(getFullName(),
                          "%i parameter change(s) could not be handed to the audio processes; the parameters "
                          "concerned are sent again in full.",
                          lost);
    if (!isResendPending.exchange(false, std::memory_order_acquire))
        return;
    // Only tried: a writer holding a parameter's lock may be waiting for
    // another lock this thread holds.
    CArray<CAudioParam*, 32> stale;
    bool isLeft = !paramSync.tryLock();
    if (!isLeft) {
        for (auto it = params.begin(); it != params.end(); ++it)
            if (it->value.isResendNeeded.load(std::memory_order_relaxed))
                stale.add(&it->value);
        paramSync.unlock();
    }
    for (int i = 0; i < stale.getItemCount(); ++i) {
        CAudioParam* param = stale[i];
        if (!param->sync.tryLock()) {
            isLeft = true;
            continue;
        }
        param->isResendNeeded.store(false, std::memory_order_relaxed);
        param->resendStorage();
        param->sync.unlock();
    }
    if (isLeft)
        isResendPending.store(true, std::memory_order_release);
}

bool CAudioParamCollector::handOverNow(CAudioParam& param, CAudioParamChangeData const& change, bool fromAudio)
{
    bool kept = true;
    // What was handed out before reaches the mirror first; from here on each
    // change reaches it as it goes out, so that a subscriber list out of
    // room loses nothing of the mirror.
    for (CAudioEventListItem* item = param.events.getFirst(); item; item = item->next)
        param.mirrorStorage.setElements(item->event->change);
    param.events.clear();
    // An older queued change of the parameter must not arrive after this one.
    if (pendingEvents) {
        auto& items = pendingEvents->items;
        CAudioEventListItem* prev = nullptr;
        for (CAudioEventListItem* item = items.getHead(); item;) {
            CAudioEventListItem* next = item->next;
            if (item->event->param != &param) {
                prev = item;
                item = next;
                continue;
            }
            CAudioEvent* event = item->event;
            items.remove(prev, item);
            param.mirrorStorage.setElements(event->change);
            kept &= addParamEvent(param, event);
            event->release(); // the pending list's reference
            item = next;
        }
    }
    CAudioEvent* event = fromAudio || CAudioEventList::isInsideBlock() ? param.events.addReservedEvent(&param, change)
                                                                       : param.events.addEvent(&param, change);
    if (event) {
        param.mirrorStorage.setElements(event->change);
        kept &= addParamEvent(param, event);
    } else {
        param.mirrorStorage.setElements(change);
        kept = false;
    }
    param.events.clear();
    // The write path logs a loss of its own; the audio thread's is counted
    // for the main thread. The subscribers still need to catch up.
    if (!kept && fromAudio)
        lostEventCount.fetch_add(1, std::memory_order_relaxed);
    if (!kept) {
        param.isResendNeeded.store(true, std::memory_order_relaxed);
        isResendPending.store(true, std::memory_order_release);
    }
    return kept;
}

void CAudioParamCollector::attachEventList(CPtrKeeper<CAudioEventList*>& list)
{
    if (!list)
        return;
    {
        CSyncKeeperSpin hold(getSpinLock());
        bool const isProcessing = env && env->isProcessing;
        if (!pendingEvents && !isProcessing) {
            pendingEvents.takeOver(list);
        } else {
            // While processing, the batch's events join a pending list of the
            // collector's own: the audio thread keeps the lists it empties for
            // later writers, and more lists than it keeps would be freed there.
            if (!pendingEvents)
                pendingEvents.reset(makePendingList());
            for (CAudioEventListItem* item = list->getFirst(); item; item = item->next) {
                CAudioEvent* event = item->event;
                if (!isProcessing && pendingEvents->combineEvent(event->param, event->change))
                    continue;
                pendingEvents->linkEvent(event);
            }
        }
        hasPendingEvents.store(true, std::memory_order_release);
    }
    reportLostEvents();
}

bool CAudioParamCollector::addParamEvent(CAudioParam& param, CAudioEvent* event)
{
    bool kept = true;
    if (param.touchRound != distributionRound) {
        touchedParams.updateCapacity(touchedCount + 1);
        touchedParams[touchedCount++] = &param;
        param.touchRound = distributionRound;
    }
    for (CAudioParamSubscriber* s = param.subscribers; s; s = s->next) {
        if (!event->concerns(s->group, s->element))
            continue;
        if (!s->eventList->linkEvent(event)) {
            kept = false;
            continue;
        }
        if (s->changedFlag)
            *s->changedFlag = true;
    }
    return kept;
}

void CAudioParamCollector::updateMirrors()
{
    for (int i = 0; i < touchedCount; ++i) {
        CAudioParam* param = touchedParams[i];
        for (CAudioEventListItem* item = param->events.getFirst(); item; item = item->next)
            param->mirrorStorage.setElements(item->event->change);
        param->events.clear();
        param->touchRound = -1;
    }
    touchedCount = 0;
}

void CAudioParamCollector::catchUpMirrors()
{
    CSyncKeeper holdParams(paramSync);
    CSyncKeeperSpin hold(getSpinLock());
    updateMirrors();
    touchedParams.updateCapacity(2 * params.getItemCount() + 64);
    // The events of the audio thread's own hand-over, and the lists it
    // appends to, grow here, not inside a block.
    topUpEventReserve();
    int const listReserve = subscriberListReserve();
    for (auto it = params.begin(); it != params.end(); ++it) {
        CAudioParam& param = it->value;
        // A parameter's own list holds what one hand-over gives it.
        reserveNodes(param.events, WaitingChanges);
        for (CAudioParamSubscriber* s = param.subscribers; s; s = s->next)
            if (s->eventList)
                reserveNodes(*s->eventList, listReserve);
    }
}

CAudioParamCollector::HandOverResult CAudioParamCollector::tryHandOver(CAudioParam& param,
                                                                       CAudioParamChangeData const& change)
{
    CPlatSpinLock* lock = getSpinLock();
    if (lock && !lock->tryLock())
        return HandOverBusy;
    HandOverResult result = HandOverGap;
    if (param.mirrorStorage.getElementCount(change.group) >= change.firstElement) {
        handOverNow(param, change, true);
        result = HandOverDone;
    }
    if (lock)
        lock->unlock();
    return result;
}

void CAudioParamCollector::distributeEvents()
{
    if (!hasPendingEvents.load(std::memory_order_acquire))
        return;
    // A writer holding the lock is not waited for: its changes go out with
    // the next sub-block.
    CPlatSpinLock* lock = getSpinLock();
    if (lock && !lock->tryLock())
        return;
    CAudioEventList* taken = nullptr;
    {
        struct CUnlock {
            CPlatSpinLock* lock;
            ~CUnlock()
            {
                if (lock)
                    lock->unlock();
            }
        } const unlock{lock};
        hasPendingEvents.store(false, std::memory_order_relaxed);
        // What the audio thread emptied before goes back to the writers.
        while (emptiedCount > 0 && spareCount < MaxSpareLists)
            spareLists[spareCount++] = emptiedLists[--emptiedCount];
        taken = pendingEvents.detach();
        if (!taken)
            return;

        // What was handed out last time reaches the mirrors now.
        updateMirrors();
        // Rounds only tell this round from others; wrapping is harmless
        // because a parameter leaves the touched list with round -1.
        distributionRound = distributionRound == INT32_MAX ? 0 : distributionRound + 1;

        for (CAudioEventListItem* item = taken->getFirst(); item; item = item->next) {
            CAudioEvent* event = item->event;
            CAudioParam& param = *event->param;
            bool const linked = param.events.linkEvent(event);
            if (!linked) {
                // Out of room: the mirror takes this round's changes of the
                // parameter at once, in order, rather than lose one.
                for (CAudioEventListItem* done = param.events.getFirst(); done; done = done->next)
                    param.mirrorStorage.setElements(done->event->change);
                param.events.clear();
                param.mirrorStorage.setElements(event->change);
            }
            if (!addParamEvent(param, event) || !linked) {
                param.isResendNeeded.store(true, std::memory_order_relaxed);
                lostEventCount.fetch_add(1, std::memory_order_relaxed);
                isResendPending.store(true, std::memory_order_release);
            }
        }
    }
    // Events no list holds any more go outside the lock; the list is kept
    // for a later pending list.
    taken->clear();
    if (emptiedCount < MaxSpareLists)
        emptiedLists[emptiedCount++] = taken;
    else
        delete taken;
}

} // namespace ziq
