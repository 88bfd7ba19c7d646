#pragma once
// Change events: a self-contained copy of one change of one parameter, shared
// by reference between the lists that wait to apply it (the collector's
// pending list, a batch of a preset or an undo step, a parameter's own list,
// the lists of the processes that subscribe to the parameter).
#include <atomic>
#include <cstdint>

#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamData.h"
#include "Core/Containers/CLinkedListTail.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Threads/CThreadMarks.h"

namespace ziq {

class CAudioParam;

class CAudioEvent {
public:
    CAudioParam* param = nullptr; // not owned
    // Its values point into `values` (null without elements), its items at `data`.
    CAudioParamChangeData change;
    CBuffer<double, 64, CZiqMemAllocator> values;
    CAudioParamData data;
    // Lists holding the event. A batch handed to a list that is already
    // pending shares its events with it, and the two are released on
    // different threads, so the count is atomic.
    std::atomic<int32_t> refCount{1};
    // In refCount: made in the audio thread's reserve, its block goes back
    // there (a bit, not a member, so that the event keeps its pool size).
    static constexpr int32_t ReservedBit = 1 << 30;

    // A copy of the change with its own numbers and items; one reference.
    CAudioEvent(CAudioParam* param, CAudioParamChangeData const& source);
    CAudioEvent(CAudioEvent const&) = delete;
    CAudioEvent& operator=(CAudioEvent const&) = delete;

    void addRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Gives one reference up; the last one destroys the event.
    void release();

    // Merges a change that follows this event into it, so that the event
    // alone has the effect of both; false (and nothing changed) when the
    // layouts differ or the element ranges neither overlap nor touch.
    bool combine(CAudioParamChangeData const& next);

    // Whether a change reaches a subscriber of `group` (-1: all) and
    // `element` (-1: all).
    static bool concerns(CAudioParamChangeData const& change, int group, int element);
    bool concerns(int group, int element) const { return concerns(change, group, element); }

    static void* operator new(std::size_t bytes) { return CZiqMemAllocator::allocmem(bytes); }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void* p) { CZiqMemAllocator::freemem(p); }

private:
    ~CAudioEvent() = default;

    // Writes `count` elements of `source` from element `from` to `out`,
    // copying the items of string and raw elements into this event's list.
    void copyElements(double* out, CAudioParamChangeData const& source, int from, int count);
    // Removes the items of this event's elements from .. to - 1.
    void removeItems(int from, int to);
    // Takes `next` as the value buffer and points the change at it.
    void setValues(CBuffer<double, 64, CZiqMemAllocator>& next, int count);
};

struct CAudioEventListItem {
    CAudioEvent* event = nullptr;
    CAudioEventListItem* next = nullptr;
};

// Ordered references to events, oldest first. Nodes are recycled through a
// free chain and never freed one by one, so a warmed-up list appends and
// clears without allocating. No lock: the holder serialises all access.
class CAudioEventList {
public:
    // Every parameter's list is stocked at set-up past the pooled block
    // sizes; those blocks come from the kept lists, not the system heap.
    CLinkedListTail<CAudioEventListItem, CPyramidalBuffer<CAudioEventListItem, CZiqKeptMemAllocator>> items;

    CAudioEventList() = default;
    CAudioEventList(CAudioEventList const&) = delete;
    CAudioEventList& operator=(CAudioEventList const&) = delete;
    ~CAudioEventList() { clear(); }

    // A new event made from the change, appended; null (nothing kept) only
    // when the node store is exhausted.
    CAudioEvent* addEvent(CAudioParam* param, CAudioParamChangeData const& change);
    // The same with the event in the audio thread's reserve (the pool when
    // the reserve is empty).
    CAudioEvent* addReservedEvent(CAudioParam* param, CAudioParamChangeData const& change);
    // Merges the change into the latest pending event of the parameter and
    // group that no later defaults change of the parameter follows; false
    // when the caller must append instead.
    bool combineEvent(CAudioParam* param, CAudioParamChangeData const& change);
    // Appends an existing event and adds a reference to it; false (no
    // reference taken) only when the node store is exhausted.
    bool linkEvent(CAudioEvent* event);
    // Releases every event in queue order; the nodes go back to the free
    // chain.
    void clear();

    bool isEmpty() const { return items.isEmpty(); }
    CAudioEventListItem* getFirst() const { return items.getHead(); }
    int getCount() const;

    static void* operator new(std::size_t bytes) { return CZiqMemAllocator::allocmem(bytes); }
    static void operator delete(void* p) { CZiqMemAllocator::freemem(p); }

    // Threads inside a host block at once; past this many a block runs as
    // if outside one.
    static constexpr int MaxBlockThreads = 64;
    // While one is open on a thread, lists appended there use only the nodes
    // they have: a list out of nodes refuses the event (the collector then
    // sends the parameter again in full from the main thread) instead of
    // allocating. process() opens one for each host block, whichever thread
    // the host runs it on.
    // A list made inside a block (a process a program change makes there)
    // still grows to its first SubscribedNodes, in blocks the pools hold.
    class CFixedNodesScope {
    public:
        CFixedNodesScope() : mark(blockThreads) {}

    private:
        CThreadMarks<MaxBlockThreads>::CScope mark;
    };
    // Whether this thread runs a host block now: nothing there may lock,
    // allocate or post.
    static bool isInsideBlock() { return blockThreads.isMarked(); }
    // The nodes a list gets when it subscribes: its node blocks up to the
    // largest a pool serves.
    static constexpr int SubscribedNodes = 255;

private:
    static CThreadMarks<MaxBlockThreads> blockThreads;
    // A node at the end, or null when there is none to take.
    CAudioEventListItem* appendNode();
};

} // namespace ziq
