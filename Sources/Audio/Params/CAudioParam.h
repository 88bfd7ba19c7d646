#pragma once
// One audio parameter of a plug-in instance: its description, its values,
// the audio-side mirror of what the processes have been handed, and the
// processes that subscribe to it. Parameters live inside the collector's
// name map and are made and named only by the collector.
#include <atomic>
#include <cstdint>

#include "Audio/Params/CAudioEvent.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Params/CAudioParamSync.h"
#include "Core/Containers/CArray.h"
#include "Core/Containers/CPair.h"
#include "Core/Containers/cptr.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Objects/CBridgeBase.h"
#include "Core/Text/CString.h"
#include "Core/Threads/CSyncObject.h"

namespace ziq {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamDef;
class CAudioParamFilter;
class CAudioParamRegistryLink;

// A process's subscription to a parameter; records come from the collector's
// recycled subscriber records.
struct CAudioParamSubscriber {
    CAudioParam* param = nullptr;
    CAudioEventList* eventList = nullptr;  // where the events it concerns are linked
    CAudioParamStorage* storage = nullptr; // the subscriber's copy of the values
    bool* changedFlag = nullptr;           // set whenever an event is linked for it
    int32_t group = -1;                    // -1: all groups
    int32_t element = -1;                  // -1: all elements
    CAudioParamSubscriber* prev = nullptr;
    CAudioParamSubscriber* next = nullptr;      // also the free chain's link
    CAudioParamSubscriber* ownerLink = nullptr; // for the subscriber's owner
};

// What a write hands to the bridges attached to the collector under the
// parameter: the filter is the parameter's address.
struct CAudioParamBridgeEventData : public CBridgeEventData {
    CAudioParamChangeData const* change;
    // The write's context: bridges queue host automation values on it.
    CAudioParamSync* context;

    CAudioParam* getParam() const { return reinterpret_cast<CAudioParam*>(filter); }
};

class CAudioParam : public CCheckedObject {
public:
    CSyncObject sync;                          // held for every write (recursive)
    CAudioParamCollector* collector = nullptr; // set once by the collector
    CAudioParamInfo info;                      // isDefined stays false until a description is assigned
    std::atomic<bool> isWriteBlocked{false};
    CString const* name = nullptr;   // the collector's key
    CAudioParamStorage storage;      // the current values
    CAudioParamStorage resetStorage; // what a reset restores
    // Attached filters in attach order; not owned.
    CInitArray<cptr<CAudioParamFilter*>, 32> filters;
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
    // Set by the hand-over when a change of this parameter could not be
    // linked; the collector then sends the whole state again.
    std::atomic<bool> isResendNeeded{false};
    // The registry whose enumerated presets this parameter selects.
    CAudioParamRegistryLink* registry = nullptr;
    CSyncObject presetNameSync;
    CArray<CAudioParam*, 32> presetNameParams;

    using CRenamePairs = CStructArray<CPair<CString, CString>, 32>;

    CAudioParam() = default;
    CAudioParam(CAudioParam const&) = delete;
    CAudioParam& operator=(CAudioParam const&) = delete;
    ~CAudioParam() override = default;

    // --- the write path ---
    // Every write of the values: under the parameter's lock (taken here when
    // no context is given) records undo for stored parameters, updates the
    // values, queues the change (into the options' event list, else with the
    // collector), lets the registry follow it, tells the bridges and runs the
    // filters. Host automation values are sent once the outermost context
    // has released the lock. Nothing happens while writes are blocked.
    void setElements(CAudioParamChangeData const& change, CAudioParamSync* context, CAudioParamDist const& options);
    // One element of a string (raw) parameter; other parameters are left alone.
    void setStringElement(int group, int element, CString const& text, void* sender, CAudioParamUndoData* undoData,
                          CAudioEventList* eventList);
    void setRawDataElement(int group, int element, CAudioRawData const& bytes, void* sender,
                           CAudioParamUndoData* undoData, CAudioEventList* eventList);
    // The text (bytes) of an element, or of the default element of that index
    // when the element does not exist. The caller holds the lock.
    CString getStringElement(int group, int element) const;
    void getRawDataElement(int group, int element, CAudioRawData& out) const;

    // Defines the parameter and writes its defaults (no undo); a description
    // of the same name and layout is ignored.
    void assignParamInfo(CAudioParamInfo const& description, CAudioParamSync* context, CAudioParamDist const& options);
    // Defines an undefined parameter from the definition that
    // findRemappedDefinition finds for its name.
    bool forceDefined(CRenamePairs const& pairs, CAudioParamSync& context, CAudioParamDist const& options);
    // The definition in the shared tree that the pairs lead a full name to:
    // for each pair in order whose prefix starts the name, the prefix is
    // replaced and the first definition found wins. Names come from preset
    // keys: one whose rest would climb or jump in the tree finds nothing.
    // Whatever checks an item for a parameter and whatever defines it use
    // this one lookup, so that both see the same definition.
    static CAudioParamDef* findRemappedDefinition(CRenamePairs const& pairs, CString const& fullName);
    // Appends a filter and replays the current values to it alone. The
    // caller holds the lock; `context` collects what the replay raises for
    // the host.
    void attachParamFilter(CAudioParamFilter* filter, CAudioParamSync* context = nullptr);
    // Removes the first entry of the filter; the caller holds the lock.
    void detachParamFilter(CAudioParamFilter* filter);
    // After an editor change: the preset-name parameters of the registries
    // that hold this parameter read "User".
    void touchPresetNameParams(int group, CAudioParamUndoData* undoData);
    // Queues the whole current state (the default elements, then every
    // group) for the audio thread, so that the mirror and every subscriber
    // catch up after a lost hand-over. The caller holds the lock.
    void resendStorage();

    // --- reset, export and import ---
    // To the reset values: all groups (group < 0), a whole group (element
    // -1) or one element (the reset value of element 0 of group 0 with
    // `firstDefault`).
    void resetElement(int group, int element, CAudioParamSync* context, CAudioParamDist const& options,
                      bool firstDefault);
    // To the storage's default elements (group 9999: the description's).
    void resetToDefaults(int group, int element, bool resize, CAudioParamSync* context, CAudioParamDist const& options);
    // The definition's name, then a storage record of one group or all (-1);
    // failures are logged.
    void exportStorage(CAudioRawData& out, CAudioParamSync* context, int group);
    // Reads exported bytes: as the reset values, as the whole parameter
    // (group -1) or into one group, element or default element. The record
    // is read in full before anything changes.
    long importStorage(CAudioRawData const& bytes, CAudioParamSync* context, bool asDefaults,
                       CAudioParamDist const& options, int group, int element, bool resize);

    // --- subscribers ---
    // Adds a subscriber for a group and an element (-1: all) and primes it:
    // its storage takes the mirror's layout and defaults, its list gets the
    // mirror's values and every handed-out event that concerns it. Null for
    // a parameter that no collector holds.
    CAudioParamSubscriber* registerSubscriber(CAudioEventList* eventList, CAudioParamStorage* storage,
                                              bool* changedFlag, int group, int element);
    void unregisterSubscriber(CAudioParamSubscriber* subscriber);

    bool isDefined() const { return info.isDefined; }
    int getSubscriberCount() const;
    // The collector's name of the parameter; empty for one no collector holds.
    CString const& getName() const { return name ? *name : CString::EmptyString; }

    // A change of `count` elements (values null without elements).
    static CAudioParamChangeData makeChange(int group, int first, int count, bool setCount, void* sender,
                                            CAudioParamStorageInfo const& layout, double const* values,
                                            CAudioParamData const* items);
    // The layout of the description as a storage takes it.
    CAudioParamStorageInfo getLayout() const;

private:
    void primeSubscriber(CAudioParamSubscriber& subscriber);
    // Calls fn with the whole state as changes: the default elements
    // (group 9999), then each group from element 0, setting the count.
    template <class Fn>
    void forEachStateChange(Fn&& fn) const;
    // Queues a change, lets the registry follow it (when asked), tells the
    // bridges and runs the filters: the steps after the values changed.
    void distributeChange(CAudioParamChangeData const& change, CAudioParamSync& context, CAudioParamDist const& options,
                          bool tellRegistry);
    // The value an element read: the element, else the default of its index.
    double getElementOrDefault(int group, int element) const;
};

} // namespace ziq
