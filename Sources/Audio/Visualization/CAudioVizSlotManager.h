#pragma once
// The process-wide store of visualisation export slots: 48 slots, each with
// the records its exporter queued per source name, the subscriptions other
// instances counted in it and a display name. It knows nothing of
// parameters, editors or messages; each instance's collector drives it.
#include <cstddef>
#include <cstdint>

#include "Audio/Visualization/CAudioVizData.h"
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Text/CString.h"
#include "Core/Threads/CSyncObject.h"

namespace ziq {

class COutputStream;

class CAudioVizSlot {
public:
    // Age in seconds beyond which a queued entry is dropped.
    static constexpr double SlotDataTimeout = 0.75;

    // One queued record and who has read it.
    struct CExportData : public CCheckedObject {
        double time = 0.0; // the exporter's song time when it was queued
        CPtrKeeper<CAudioVizData*> record;
        CArray<int32_t, 32> readerIds;   // instance ids of the readers so far
        int32_t expectedReaders = 0;     // reads after which the entry goes
        CExportData* next = nullptr;     // newer
        CExportData* previous = nullptr; // older
    };

    // The queued entries of one source name, oldest first; frees them when
    // it goes.
    struct CList {
        CExportData* first = nullptr;
        CExportData* last = nullptr;

        CList() = default;
        CList(CList const&) = delete;
        CList& operator=(CList const&) = delete;
        ~CList() { clear(); }

        void append(CExportData* entry);
        // Takes the entry out of the chain and frees it.
        void remove(CExportData* entry);
        void clear();
    };

    using CCountMap = CMap<CString, int>;
    using CDataLists = CMap<CString, CList>;

    CSyncObject dataSync; // free flag, owner id, data lists
    bool isFree = true;
    int32_t ownerId = -1;
    CSyncObject attachSync; // pending attach changes
    // Net subscription change per source name not yet applied by the exporter.
    CPtrKeeper<CCountMap*> pendingAttach;
    // Subscriptions per source name the exporters have applied; written only
    // by the slot's current exporter, on its audio thread.
    CPtrKeeper<CCountMap*> attachTotals;
    CPtrKeeper<CDataLists*> dataLists;

    CAudioVizSlot() = default;
    CAudioVizSlot(CAudioVizSlot const&) = delete;
    CAudioVizSlot& operator=(CAudioVizSlot const&) = delete;

    // Queues a record (owned from here) under the name as the newest entry.
    void submitVizData(CString const& name, CAudioVizData* record, double time, int expectedReaders);
    // Drops every entry older than SlotDataTimeout before `now` (same clock
    // as the entries' times).
    void cleanup(double now);
    // Frees the slot and drops every queued entry; the counts stay.
    void release();
    // Drops the name's queued entries (the exporter no longer computes it).
    void dropName(CString const& name);
    // Drops every queued entry.
    void clearData();
    // Takes the pending attach changes out of the slot (null when none).
    CCountMap* takePendingAttach();
    // Number of queued entries under the name.
    int getEntryCount(CString const& name);
};

class CAudioVizSlotManager {
public:
    static constexpr int SlotCount = 48;

    CSyncObject managerSync; // counter, names, owners
    int32_t namesChangeCounter = 0;
    CString slotNames[SlotCount];
    int32_t nameOwners[SlotCount];
    CAudioVizSlot slots[SlotCount];
    int32_t instanceCounter = 0;

    CAudioVizSlotManager();
    CAudioVizSlotManager(CAudioVizSlotManager const&) = delete;
    CAudioVizSlotManager& operator=(CAudioVizSlotManager const&) = delete;

    static void* operator new(std::size_t bytes) { return CZiqMemAllocator::allocmem(bytes); }
    static void operator delete(void* p) { CZiqMemAllocator::freemem(p); }

    static bool isSlotIndex(int index) { return index >= 0 && index < SlotCount; }
    // The slot of an index, or null outside 0 to 47.
    CAudioVizSlot* getSlot(int index) { return isSlotIndex(index) ? &slots[index] : nullptr; }

    // The next instance id: 1, 2, 3 ..., never reused.
    int takeInstanceId();
    int getNamesChangeCounter();

    // The slot if it was free (now held by ownerId), else null.
    CAudioVizSlot* acquireExportSlot(int index, int ownerId);
    // Counts one subscription more or less to the name through the slot.
    void attachViz(int index, CString const& name);
    void detachViz(int index, CString const& name);
    // Sets the slot's name owner in every case; true when the text changed.
    bool changeSlotName(int index, CString const& name, int ownerId);
    // Replaces every name the owner holds by the given set (slot index to
    // text); true when anything changed.
    bool updateSlotNames(CMap<int, CString> const& names, int ownerId);
    // The "export-slot-names" payload: the count of named slots, then
    // (index, name) per named slot in index order.
    long requestExportSlotNames(COutputStream& out);

private:
    void changeAttach(int index, CString const& name, int change);
};

} // namespace ziq
