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
#include "Audio/CAudioParamCollector.h"

namespace ziq {

CPlatSpinLock* CAudioParamCollector::getSpinLock() const
{
    return env ? &env->spinLock : nullptr;
}

void CAudioParamCollector::addEvent(CAudioParam* param, CAudioParamChangeData const& change, bool immediate)
{
    if (!param)
        return;
    CSyncKeeperSpin hold(getSpinLock());
    if (immediate) {
        if (CAudioEvent* event = param->events.addEvent(param, change))
            addParamEvent(*param, event);
        return;
    }
    if (!pendingEvents)
        pendingEvents.reset(new CAudioEventList);
    // While the audio core processes, every change stays a change of its own
    // so that the processes see each value in order.
    bool const isProcessing = env && env->isProcessing;
    if (!isProcessing && pendingEvents->combineEvent(param, change))
        return;
    pendingEvents->addEvent(param, change);
}

void CAudioParamCollector::attachEventList(CPtrKeeper<CAudioEventList*>& list)
{
    if (!list)
        return;
    CSyncKeeperSpin hold(getSpinLock());
    if (!pendingEvents) {
        pendingEvents.takeOver(list);
        return;
    }
    bool const isProcessing = env && env->isProcessing;
    for (CAudioEventListItem* item = list->getFirst(); item; item = item->next) {
        CAudioEvent* event = item->event;
        if (!isProcessing && pendingEvents->combineEvent(event->param, event->change))
            continue;
        pendingEvents->linkEvent(event);
    }
}

void CAudioParamCollector::addParamEvent(CAudioParam& param, CAudioEvent* event)
{
    if (param.touchRound != distributionRound) {
        touchedParams.updateCapacity(touchedCount + 1);
        touchedParams[touchedCount++] = &param;
        param.touchRound = distributionRound;
    }
    for (CAudioParamSubscriber* s = param.subscribers; s; s = s->next) {
        if (event->concerns(s->group, s->element) && s->eventList->linkEvent(event) && s->changedFlag)
            *s->changedFlag = true;
    }
}

void CAudioParamCollector::distributeEvents()
{
    CAudioEventList* taken = nullptr;
    {
        CSyncKeeperSpin hold(getSpinLock());
        taken = pendingEvents.detach();
        if (!taken)
            return;

        // What was handed out last time reaches the mirrors now.
        for (int i = 0; i < touchedCount; ++i) {
            CAudioParam* param = touchedParams[i];
            for (CAudioEventListItem* item = param->events.getFirst(); item; item = item->next)
                param->mirrorStorage.setElements(item->event->change);
            param->events.clear();
            param->touchRound = -1;
        }
        touchedCount = 0;
        // Rounds only tell this round from others; wrapping is harmless
        // because a parameter leaves the touched list with round -1.
        distributionRound = distributionRound == INT32_MAX ? 0 : distributionRound + 1;

        for (CAudioEventListItem* item = taken->getFirst(); item; item = item->next) {
            CAudioEvent* event = item->event;
            event->param->events.linkEvent(event);
            addParamEvent(*event->param, event);
        }
    }
    // Events no list holds any more go outside the lock.
    delete taken;
}

} // namespace ziq
