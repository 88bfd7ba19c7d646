/*
 * Keeps each parameter change as an event with its own copy of the change, and keeps lists that
 * queue references to events. The constructor copies the change's numbers into the event's buffer
 * and its string or raw items into the event's own item list. combine later folds a following
 * change into the event through the same copy helpers. A list either appends a new event or shares
 * one from another list, and each list holds one reference. release frees the event, or returns
 * its block to the reserve, when the last reference goes.
 */
#include "Audio/Params/CAudioEvent.h"

#include <cstring>

#include "Audio/Params/CAudioEventReserve.h"
#include "Audio/Params/CAudioParamStorage.h"

namespace ziq {

using CEventValues = CBuffer<double, 64, CZiqMemAllocator>;

CAudioEvent::CAudioEvent(CAudioParam* param, CAudioParamChangeData const& source) : param(param)
{
    change = source;
    // values is set only by setValues, once the event's own buffer holds the copy; items go into
    // data rather than being shared with the writer.
    change.values = nullptr;
    change.data = &data;
    int const esize = source.info.elementSize;
    if (source.elementCount <= 0 || esize <= 0)
        return;
    CEventValues next;
    next.reset(source.elementCount * esize);
    copyElements(next.getData(), source, 0, source.elementCount);
    setValues(next, source.elementCount);
}

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
void CAudioEvent::release()
{
    // The last holder sees every write the others made before letting go.
    int32_t const before = refCount.fetch_sub(1, std::memory_order_acq_rel);
    // The reserve bit is masked out, so only the holder that takes the count from 1 to 0 destroys
    // the event.
    if ((before & ~ReservedBit) != 1)
        return;
    if (!(before & ReservedBit)) {
        delete this;
        return;
    }
    // The address is kept before the destructor runs, because the block goes back to the reserve
    // rather than to the allocator that operator delete uses.
    void* block = this;
    this->~CAudioEvent();
    CAudioEventReserve::giveBack(block);
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

void CAudioEvent::copyElements(double* out, CAudioParamChangeData const& source, int from, int count)
{
    int const esize = source.info.elementSize;
    if (count <= 0)
        return;
    if (!source.values) {
        // A change without numbers stands for zeros (never made by the write path).
        std::memset(out, 0, static_cast<size_t>(count) * esize * sizeof(double));
        return;
    }
    // Each element is esize numbers wide. Example: from 2 with esize 3 starts reading at the
    // seventh number.
    double const* in = source.values + static_cast<size_t>(from) * esize;
    if (!source.info.isItemData()) {
        std::memcpy(out, in, static_cast<size_t>(count) * esize * sizeof(double));
        return;
    }
    // Each id is looked up in the source's items and the item is copied into this event's data;
    // the number written is what copyItemOrEmpty returns.
    for (int i = 0; i < count; ++i)
        out[i] = CAudioParamStorage::copyItemOrEmpty(data, CAudioParamData::idOfValue(in[i]), source.data,
                                                     source.info.dataType);
}

void CAudioEvent::removeItems(int from, int to)
{
    if (!change.info.isItemData() || !change.values)
        return;
    for (int e = from; e < to && e < change.elementCount; ++e)
        data.removeItem(CAudioParamData::idOfValue(change.values[e]));
}

void CAudioEvent::setValues(CEventValues& next, int count)
{
    values.takeOver(next);
    change.elementCount = count;
    change.values = count > 0 ? values.getData() : nullptr;
}

bool CAudioEvent::combine(CAudioParamChangeData const& next)
{
    if (next.info != change.info || change.info.elementSize <= 0 || next.elementCount < 0)
        return false;
    int const esize = change.info.elementSize;
    int const ef = change.firstElement;
    int const ec = change.elementCount;
    int const cf = next.firstElement;
    int const cc = next.elementCount;
    bool const isItems = change.info.isItemData();
    CEventValues merged;

    if (cf <= ef) {
        if (!next.isSetCount && ef > cf + cc)
            return false; // a gap between the change's end and the event's start
        // d is where the event starts inside the change and end is where it ends, both counted
        // from cf. Example: an event at 4..5 (ef 4, ec 2) and a change at 2..6 (cf 2, cc 5) give d
        // 2 and end 4, which is within cc, so the change replaces the event.
        int const d = ef - cf;
        int const end = d + ec;
        // A change that sets the count drops everything past its end, so it replaces the event
        // even when the event reaches further.
        if (next.isSetCount || end <= cc) {
            // The change covers the whole event.
            if (isItems)
                data.clear();
            merged.reset(cc * esize);
            copyElements(merged.getData(), next, 0, cc);
            setValues(merged, cc);
            change.firstElement = cf;
            if (next.isSetCount)
                change.isSetCount = true;
            return true;
        }
        // The event reaches past the change's end: the change's elements,
        // then the event's elements beyond them.
        int const kept = cc - d; // event elements the change overwrites
        // Example: an event at 3..6 (ef 3, ec 4) and a change at 1..4 (cf 1, cc 4) give d 2, end 6
        // and kept 2. Elements 3 and 4 lose their items, and the six merged elements are the
        // change's four followed by the event's elements 5 and 6.
        removeItems(0, kept);
        merged.reset(end * esize);
        copyElements(merged.getData(), next, 0, cc);
        std::memcpy(merged.getData() + static_cast<size_t>(cc) * esize,
                    change.values + static_cast<size_t>(kept) * esize,
                    static_cast<size_t>(ec - kept) * esize * sizeof(double));
        setValues(merged, end);
        change.firstElement = cf;
        return true;
    }

    // Ranges that only touch (cf equal to ef + ec) still merge, and the event grows at its end.
    if (cf > ef + ec)
        return false; // a gap after the event's end
    int const off = cf - ef;
    int const end = off + cc;
    // Items of the elements the change overwrites, and of those a count
    // change drops.
    removeItems(off, next.isSetCount ? ec : (end < ec ? end : ec));
    // Example: an event at 0..4 and a change at 2..3 give off 2 and end 4. Without set-count the
    // count stays 5 and elements 2 and 3 are replaced. With set-count the count becomes 4, and
    // only elements 0 and 1 are carried ahead of the change's two.
    int const count = end > ec || next.isSetCount ? end : ec;
    merged.reset(count * esize);
    if (ec > 0) {
        int const carried = next.isSetCount ? off : ec; // event elements kept in place
        std::memcpy(merged.getData(), change.values,
                    static_cast<size_t>(carried < count ? carried : count) * esize * sizeof(double));
    }
    copyElements(merged.getData() + static_cast<size_t>(off) * esize, next, 0, cc);
    setValues(merged, count);
    if (next.isSetCount)
        change.isSetCount = true;
    return true;
}

bool CAudioEvent::concerns(CAudioParamChangeData const& change, int group, int element)
{
    if (change.isDefaults())
        return true;
    // A single-group change written as group 0 reaches a subscriber of any group.
    bool const groupFits = change.group == group || group == -1 || (change.info.isSingleGroup && change.group == 0);
    if (!groupFits)
        return false;
    if (element == -1)
        return true;
    if (change.info.isSingleElement && change.firstElement == 0)
        return true;
    // A change that sets the count reaches every element from its first one on, since the elements
    // past its end may be dropped.
    return element >= change.firstElement && (change.isSetCount || element < change.firstElement + change.elementCount);
}

CThreadMarks<CAudioEventList::MaxBlockThreads> CAudioEventList::blockThreads;

CAudioEventListItem* CAudioEventList::appendNode()
{
    // Inside a host block, a list with no free node that already holds SubscribedNodes nodes
    // refuses the event instead of allocating.
    if (!items.freeHead && items.getItemTotal() >= SubscribedNodes && isInsideBlock())
        return nullptr;
    return items.append();
}

CAudioEvent* CAudioEventList::addEvent(CAudioParam* param, CAudioParamChangeData const& change)
{
    CAudioEventListItem* item = appendNode();
    if (!item)
        return nullptr;
    item->event = new CAudioEvent(param, change);
    return item->event;
}

CAudioEvent* CAudioEventList::addReservedEvent(CAudioParam* param, CAudioParamChangeData const& change)
{
    void* block = CAudioEventReserve::take();
    if (!block)
        return addEvent(param, change);
    CAudioEventListItem* item = appendNode();
    if (!item) {
        CAudioEventReserve::giveBack(block);
        return nullptr;
    }
    auto* event = new (block) CAudioEvent(param, change);
    // Relaxed order is enough here, because no other holder can see the event yet.
    event->refCount.fetch_or(CAudioEvent::ReservedBit, std::memory_order_relaxed);
    item->event = event;
    return event;
}

bool CAudioEventList::linkEvent(CAudioEvent* event)
{
    CAudioEventListItem* item = appendNode();
    if (!item)
        return false;
    item->event = event;
    event->addRef();
    return true;
}

bool CAudioEventList::combineEvent(CAudioParam* param, CAudioParamChangeData const& change)
{
    if (change.isDefaults())
        return false;
    CAudioEvent* candidate = nullptr;
    // The candidate is the last event of this parameter and group. A later defaults change cancels
    // it, because merging into an earlier event would put the change before that defaults change.
    for (CAudioEventListItem* item = items.getHead(); item; item = item->next) {
        CAudioEvent* event = item->event;
        if (event->param != param)
            continue;
        if (event->change.isDefaults())
            candidate = nullptr;
        else if (event->change.group == change.group)
            candidate = event;
    }
    // An event another list also holds (a caller's batch) is not changed
    // under that holder.
    return candidate && candidate->refCount.load(std::memory_order_acquire) == 1 && candidate->combine(change);
}

void CAudioEventList::clear()
{
    for (CAudioEventListItem* item = items.getHead(); item; item = item->next) {
        item->event->release();
        item->event = nullptr;
    }
    items.clear();
}

int CAudioEventList::getCount() const
{
    int n = 0;
    for (CAudioEventListItem* item = items.getHead(); item; item = item->next)
        ++n;
    return n;
}

} // namespace ziq
