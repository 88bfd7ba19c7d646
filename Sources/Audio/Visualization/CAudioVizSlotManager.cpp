/*
 * Implements the shared export slots. An exporter acquires a slot and queues records per source
 * name in lists ordered by time, and cleanup, dropName, clearData and release free them. Readers'
 * subscriptions build up as net counts in a pending map, which the exporter takes out whole. Each
 * slot's dataSync guards its data lists, free flag and owner, and its attachSync guards the
 * pending map. The manager's managerSync guards names, name owners and counters, and each method
 * here takes only one of these locks.
 */
#include "Audio/Visualization/CAudioVizSlotManager.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/COutputStream.h"

namespace ziq {

// Appends at the tail so first stays the oldest entry; cleanup depends on that order.
void CAudioVizSlot::CList::append(CExportData* entry)
{
    entry->next = nullptr;
    entry->previous = last;
    if (last)
        last->next = entry;
    else
        first = entry;
    last = entry;
}

// Relinks the neighbours, or moves first or last when the entry was at an end, and then deletes
// the entry and the record it keeps.
void CAudioVizSlot::CList::remove(CExportData* entry)
{
    if (entry->previous)
        entry->previous->next = entry->next;
    else
        first = entry->next;
    if (entry->next)
        entry->next->previous = entry->previous;
    else
        last = entry->previous;
    delete entry;
}

void CAudioVizSlot::CList::clear()
{
    // Removing the head repeatedly empties the list from oldest to newest.
    while (first)
        remove(first);
}

// The entry is built before the lock is taken so the allocation happens outside dataSync. The map
// of lists is created on the first submit.
void CAudioVizSlot::submitVizData(CString const& name, CAudioVizData* record, double time, int expectedReaders)
{
    auto* entry = new CExportData;
    entry->time = time;
    entry->record.reset(record);
    entry->expectedReaders = expectedReaders;
    CSyncKeeper hold(dataSync);
    if (!dataLists)
        dataLists.reset(new CDataLists);
    (*dataLists)[name].append(entry);
}

void CAudioVizSlot::cleanup(double now)
{
    CSyncKeeper hold(dataSync);
    if (!dataLists)
        return;
    // Entries are ordered by time, so removal stops at the first one that is young enough. For
    // example, with now 10.0 the limit is 9.25, so entries at 9.0 and 9.2 go and one at 9.3 ends
    // the loop.
    double const limit = now - SlotDataTimeout;
    for (auto it = dataLists->begin(); it != dataLists->end(); ++it) {
        CList& list = it->value;
        while (list.first && list.first->time < limit)
            list.remove(list.first);
    }
}

// Only dataSync is taken, so pendingAttach and attachTotals survive a release.
void CAudioVizSlot::release()
{
    CSyncKeeper hold(dataSync);
    isFree = true;
    ownerId = -1;
    dataLists.reset();
}

void CAudioVizSlot::dropName(CString const& name)
{
    CSyncKeeper hold(dataSync);
    if (dataLists)
        dataLists->erase(name);
}

void CAudioVizSlot::clearData()
{
    CSyncKeeper hold(dataSync);
    dataLists.reset();
}

CAudioVizSlot::CCountMap* CAudioVizSlot::takePendingAttach()
{
    CSyncKeeper hold(attachSync);
    // The caller owns the detached map. The next changeAttach starts a fresh one.
    return pendingAttach.detach();
}

int CAudioVizSlot::getEntryCount(CString const& name)
{
    CSyncKeeper hold(dataSync);
    if (!dataLists)
        return 0;
    auto* node = dataLists->findNode(name);
    int n = 0;
    for (CExportData* e = node ? node->value.first : nullptr; e; e = e->next)
        ++n;
    return n;
}

CAudioVizSlotManager::CAudioVizSlotManager()
{
    for (int i = 0; i < SlotCount; ++i)
        nameOwners[i] = -1;
}

// Pre-increment under the lock makes the first id 1 and gives two callers different ids.
int CAudioVizSlotManager::takeInstanceId()
{
    CSyncKeeper hold(managerSync);
    return ++instanceCounter;
}

int CAudioVizSlotManager::getNamesChangeCounter()
{
    CSyncKeeper hold(managerSync);
    return namesChangeCounter;
}

CAudioVizSlot* CAudioVizSlotManager::acquireExportSlot(int index, int ownerId)
{
    CAudioVizSlot* slot = getSlot(index);
    if (!slot)
        return nullptr;
    // Testing and setting isFree under the same lock means only one of two competing owners gets
    // the slot.
    CSyncKeeper hold(slot->dataSync);
    if (!slot->isFree)
        return nullptr;
    slot->isFree = false;
    slot->ownerId = ownerId;
    return slot;
}

void CAudioVizSlotManager::changeAttach(int index, CString const& name, int change)
{
    CAudioVizSlot* slot = getSlot(index);
    if (!slot)
        return;
    CSyncKeeper hold(slot->attachSync);
    if (!slot->pendingAttach)
        slot->pendingAttach.reset(new CAudioVizSlot::CCountMap);
    auto* node = slot->pendingAttach->insertNode(name);
    // Counts are net, so an attach followed by a detach of the same name leaves no entry at all.
    node->value += change;
    if (node->value == 0)
        slot->pendingAttach->eraseNode(node);
}

void CAudioVizSlotManager::attachViz(int index, CString const& name)
{
    changeAttach(index, name, 1);
}

void CAudioVizSlotManager::detachViz(int index, CString const& name)
{
    changeAttach(index, name, -1);
}

bool CAudioVizSlotManager::changeSlotName(int index, CString const& name, int ownerId)
{
    if (!isSlotIndex(index))
        return false;
    CSyncKeeper hold(managerSync);
    // The owner is recorded even when the text is unchanged, and in that case the counter does not
    // move.
    nameOwners[index] = ownerId;
    if (slotNames[index] == name)
        return false;
    slotNames[index] = name;
    ++namesChangeCounter;
    return true;
}

bool CAudioVizSlotManager::updateSlotNames(CMap<int, CString> const& names, int ownerId)
{
    CSyncKeeper hold(managerSync);
    bool changed = false;
    // First pass: names this owner held that are absent from the new set are cleared and their
    // owners reset.
    for (int i = 0; i < SlotCount; ++i) {
        if (nameOwners[i] == ownerId && !names.findNode(i)) {
            nameOwners[i] = -1;
            slotNames[i].clear();
            changed = true;
        }
    }
    for (auto it = names.begin(); it != names.end(); ++it) {
        int const i = it->key;
        // Keys outside 0 to 47 are ignored. A slot held by another owner is taken over when listed
        // here.
        if (!isSlotIndex(i))
            continue;
        if (nameOwners[i] != ownerId || slotNames[i] != it->value) {
            nameOwners[i] = ownerId;
            slotNames[i] = it->value;
            changed = true;
        }
    }
    // The counter rises at most once per call, however many slots changed.
    if (changed)
        ++namesChangeCounter;
    return changed;
}

long CAudioVizSlotManager::requestExportSlotNames(COutputStream& out)
{
    // Counting and writing happen under one lock, so the count written first matches the pairs
    // that follow.
    CSyncKeeper hold(managerSync);
    int count = 0;
    for (int i = 0; i < SlotCount; ++i) {
        if (!slotNames[i].isEmpty())
            ++count;
    }
    if (long err = out.writeInt32(count))
        return ZIQ_PASS_ERROR(err);
    for (int i = 0; i < SlotCount; ++i) {
        if (slotNames[i].isEmpty())
            continue;
        if (long err = out.writeInt32(i))
            return ZIQ_PASS_ERROR(err);
        if (long err = out.writeString(slotNames[i]))
            return ZIQ_PASS_ERROR(err);
    }
    return 0;
}

} // namespace ziq
