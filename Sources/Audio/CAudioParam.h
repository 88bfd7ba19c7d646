#pragma once
// One audio parameter of a plug-in instance: its description, its values,
// the audio-side mirror of what the processes have been handed, and the
// processes that subscribe to it. Parameters live inside the collector's
// name map and are made and named only by the collector.
#include <cstdint>

#include "Audio/CAudioEvent.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CString.h"
#include "Core/CSyncObject.h"

namespace ziq {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamRegistry;

// A process's subscription to a parameter; records come from the collector's
// recycled subscriber records.
struct CAudioParamSubscriber {
    CAudioParam* param = nullptr;
    CAudioEventList* eventList = nullptr;  // where the events it concerns are linked
    CAudioParamStorage* storage = nullptr;  // the subscriber's copy of the values
    bool* changedFlag = nullptr;  // set whenever an event is linked for it
    int32_t group = -1;  // -1: all groups
    int32_t element = -1;  // -1: all elements
    CAudioParamSubscriber* prev = nullptr;
    CAudioParamSubscriber* next = nullptr;  // also the free chain's link
    CAudioParamSubscriber* ownerLink = nullptr;  // for the subscriber's owner
};

class CAudioParam : public CCheckedObject {
public:
    CSyncObject sync;  // held for every write (recursive)
    CAudioParamCollector* collector = nullptr;  // set once by the collector
    CAudioParamInfo info;  // isDefined stays false until a description is assigned
    bool isWriteBlocked = false;
    CString const* name = nullptr;  // the collector's key
    CAudioParamStorage storage;  // the current values
    CAudioParamStorage resetStorage;  // what a reset restores
    // Subscribers in registration order. Changed only under the audio
    // environment's spin lock, which the hand-over holds while it walks them.
    CAudioParamSubscriber* subscribers = nullptr;
    CAudioParamSubscriber* lastSubscriber = nullptr;
    // The values as handed to the audio thread up to the last hand-over that
    // found changes; `events` holds what was handed out since. Both belong
    // to the collector's hand-over.
    CAudioParamStorage mirrorStorage;
    CAudioEventList events;
    // The hand-over round in which the parameter sits on the collector's
    // touched list; -1 when it is on none.
    int32_t touchRound = -1;
    CAudioParamRegistry* registry = nullptr;  // the registry whose presets it selects
    CSyncObject presetNameSync;
    CArray<CAudioParam*, 32> presetNameParams;

    CAudioParam() = default;
    CAudioParam(CAudioParam const&) = delete;
    CAudioParam& operator=(CAudioParam const&) = delete;
    ~CAudioParam() override = default;

    // Applies a change to the values under the parameter lock and queues it:
    // into `eventList` when one is given, else with the collector (at the
    // next hand-over, or at once with `immediate`). The full write path
    // (undo capture, the registry's preset selection, bridges, filters, host
    // automation) is built on this step.
    void addChange(CAudioParamChangeData const& change, CAudioEventList* eventList, bool immediate);

    // Adds a subscriber for a group and an element (-1: all) and primes it:
    // its storage takes the mirror's layout and defaults, its list gets the
    // mirror's values and every handed-out event that concerns it. Null for
    // a parameter that no collector holds.
    CAudioParamSubscriber* registerSubscriber(CAudioEventList* eventList, CAudioParamStorage* storage,
                                              bool* changedFlag, int group, int element);
    void unregisterSubscriber(CAudioParamSubscriber* subscriber);

    bool isDefined() const { return info.isDefined; }
    int getSubscriberCount() const;

private:
    void primeSubscriber(CAudioParamSubscriber& subscriber);
};

} // namespace ziq
