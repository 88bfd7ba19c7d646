/*
 * Adds and removes the subscriptions through which processes receive a parameter's changes.
 * Registration takes a record from the collector's pool under the collector's subscriber lock,
 * then links it at the tail and primes it under the environment's spin lock. Priming gives the
 * subscriber's storage the mirror's layout and defaults. It then appends the mirror's values as
 * changes that set the count, followed by a link to every handed-out event that concerns the
 * subscriber. Removal unlinks the record under both locks and returns it to the pool.
 */
#include "Audio/Params/CAudioParam.h"

#include "Audio/CAudioEnv.h"
#include "Audio/Params/CAudioParamCollector.h"

namespace ziq {

CAudioParamSubscriber* CAudioParam::registerSubscriber(CAudioEventList* eventList, CAudioParamStorage* storage,
                                                       bool* changedFlag, int group, int element)
{
    // A parameter with no collector has no pool or locks, so it takes no subscribers.
    if (!collector || !eventList || !storage)
        return nullptr;
    CSyncKeeper hold(collector->subscriberSync);
    CAudioParamSubscriber* subscriber = collector->subscriberPool.take();
    if (!subscriber)
        return nullptr;
    *subscriber = CAudioParamSubscriber{};
    // The record is cleared first, so no link left from its last use survives.
    subscriber->param = this;
    subscriber->eventList = eventList;
    subscriber->storage = storage;
    subscriber->changedFlag = changedFlag;
    subscriber->group = group;
    subscriber->element = element;
    // A process made after set-up gets room at once, outside a block (inside
    // one the list grows as it goes); the next set-up gives it the room of
    // the others.
    if (!CAudioEventList::isInsideBlock())
        CAudioParamCollector::reserveNodes(*eventList, CAudioEventList::SubscribedNodes);

    // The hand-over walks the subscribers and writes the mirror and the
    // handed-out events under this lock.
    CSyncKeeperSpin handOver(collector->env ? &collector->env->spinLock : nullptr);
    subscriber->prev = lastSubscriber;
    if (lastSubscriber)
        lastSubscriber->next = subscriber;
    else
        subscribers = subscriber;
    lastSubscriber = subscriber;
    // Priming under the spin lock means no hand-over can add events between the mirror copy and
    // the links.
    primeSubscriber(*subscriber);
    return subscriber;
}

void CAudioParam::primeSubscriber(CAudioParamSubscriber& subscriber)
{
    auto markChanged = [&] {
        if (subscriber.changedFlag)
            *subscriber.changedFlag = true;
    };
    if (mirrorStorage.isInfoSet) {
        subscriber.storage->setInfo(mirrorStorage.info);
        subscriber.storage->setDefElements(mirrorStorage.defElements, mirrorStorage.data);
        int from = 0;
        int to = mirrorStorage.groupCount;
        if (subscriber.group != -1) {
            // A single-group parameter keeps its values in group 0 whatever group was asked for; a
            // group at or past groupCount gives an empty range.
            from = mirrorStorage.info.isSingleGroup ? 0 : subscriber.group;
            to = from < mirrorStorage.groupCount ? from + 1 : from;
        }
        for (int g = from; g < to; ++g) {
            int count = mirrorStorage.getElementCount(g);
            if (subscriber.element != -1) {
                // A subscriber of one element gets elements 0 up to it, because the change starts
                // at element 0. Example: element 3 of a ten-element group sends 4.
                int limit = mirrorStorage.info.isSingleElement ? 1 : subscriber.element + 1;
                if (count > limit)
                    count = limit;
            }
            CAudioParamChangeData change;
            change.group = g;
            change.firstElement = 0;
            change.elementCount = count;
            change.isSetCount = true;
            change.source = this;
            change.info = mirrorStorage.info;
            change.values = count > 0 ? mirrorStorage.getGroupValues(g) : nullptr;
            change.data = &mirrorStorage.data;
            // addEvent copies the mirror's numbers and items, so later mirror updates do not alter
            // this event.
            subscriber.eventList->addEvent(this, change);
            markChanged();
        }
    }
    // Events handed out since the mirror was last updated follow, in queue order; the flag is set
    // only for those actually linked.
    for (CAudioEventListItem* item = events.getFirst(); item; item = item->next) {
        if (item->event->concerns(subscriber.group, subscriber.element) && subscriber.eventList->linkEvent(item->event))
            markChanged();
    }
}

void CAudioParam::unregisterSubscriber(CAudioParamSubscriber* subscriber)
{
    // A subscriber of another parameter is refused, because its prev and next belong to that
    // parameter's chain.
    if (!subscriber || !collector || subscriber->param != this)
        return;
    CSyncKeeper hold(collector->subscriberSync);
    {
        // Only the unlinking runs under the spin lock; resetting the record and returning it to
        // the pool happen outside it.
        CSyncKeeperSpin handOver(collector->env ? &collector->env->spinLock : nullptr);
        if (subscriber->prev)
            subscriber->prev->next = subscriber->next;
        else
            subscribers = subscriber->next;
        if (subscriber->next)
            subscriber->next->prev = subscriber->prev;
        else
            lastSubscriber = subscriber->prev;
    }
    *subscriber = CAudioParamSubscriber{};
    collector->subscriberPool.giveBack(subscriber);
}

int CAudioParam::getSubscriberCount() const
{
    int n = 0;
    for (CAudioParamSubscriber* s = subscribers; s; s = s->next)
        ++n;
    return n;
}

} // namespace ziq
