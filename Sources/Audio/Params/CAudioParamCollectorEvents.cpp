// The collector's hand-over of parameter changes to the audio thread.
//
// The audio environment's spin lock guards the pending list. The hand-over
// also holds it while it updates the mirrors and walks the subscribers, and
// subscriber registration and the immediate path take it too: registrations
// happen while processes are made, which can be on the audio thread between
// two hand-overs or on another thread while the audio core is running, and
// nothing else keeps them apart from a hand-over in progress.
#include <cstdint>

#include "Audio/CAudioEnv.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Core/CConsole.h"
#include "Platform/CPlatMainLoop.h"

namespace ziq {

CPlatSpinLock* CAudioParamCollector::getSpinLock() const
{
    return env ? &env->spinLock : nullptr;
}

bool CAudioParamCollector::addEvent(CAudioParam* param, CAudioParamChangeData const& change, bool immediate)
{
    if (!param)
        return true;
    bool kept = true;
    {
        CSyncKeeperSpin hold(getSpinLock());
        if (immediate)
            return handOverNow(*param, change);
        if (!pendingEvents)
            pendingEvents.reset(new CAudioEventList);
        // While the audio core processes, every change stays a change of its
        // own so that the processes see each value in order.
        bool const isProcessing = env && env->isProcessing;
        if (isProcessing || !pendingEvents->combineEvent(param, change))
            kept = pendingEvents->addEvent(param, change) != nullptr;
        hasPendingEvents.store(true, std::memory_order_release);
    }
    reportLostEvents();
    return kept;
}

void CAudioParamCollector::reportLostEvents()
{
    if (lostEventCount.load(std::memory_order_relaxed) == 0 && !isResendPending.load(std::memory_order_relaxed))
        return;
    // The audio thread must not log or wait; the main thread speaks for it.
    if (!CPlatMainLoop::instance().isMainThread())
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

bool CAudioParamCollector::handOverNow(CAudioParam& param, CAudioParamChangeData const& change)
{
    bool kept = true;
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
            if (param.events.linkEvent(event))
                kept &= addParamEvent(param, event);
            else
                kept = false;
            event->release();  // the pending list's reference
            item = next;
        }
    }
    CAudioEvent* event = param.events.addEvent(&param, change);
    if (event)
        kept &= addParamEvent(param, event);
    else
        kept = false;
    // Everything handed out reaches the mirror now: nothing needs to wait
    // for a later hand-over that finds changes pending.
    for (CAudioEventListItem* item = param.events.getFirst(); item; item = item->next)
        param.mirrorStorage.setElements(item->event->change);
    param.events.clear();
    // The write path logs this loss; the subscribers still need to catch up.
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
        if (!pendingEvents) {
            pendingEvents.takeOver(list);
        } else {
            bool const isProcessing = env && env->isProcessing;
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
    CSyncKeeperSpin hold(getSpinLock());
    updateMirrors();
}

void CAudioParamCollector::distributeEvents()
{
    if (!hasPendingEvents.load(std::memory_order_acquire))
        return;
    CAudioEventList* taken = nullptr;
    {
        CSyncKeeperSpin hold(getSpinLock());
        hasPendingEvents.store(false, std::memory_order_relaxed);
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
            bool kept = event->param->events.linkEvent(event);
            if (!addParamEvent(*event->param, event) || !kept) {
                event->param->isResendNeeded.store(true, std::memory_order_relaxed);
                lostEventCount.fetch_add(1, std::memory_order_relaxed);
                isResendPending.store(true, std::memory_order_release);
            }
        }
    }
    // Events no list holds any more go outside the lock.
    delete taken;
}

} // namespace ziq
