#pragma once
// The parameter collector ("audio:param-collector"): owns every audio
// parameter of one plug-in instance by full name, offers new parameters to
// the registries, resolves remapped names, publishes every change through
// its bridge base and hands queued changes to the audio thread at the start
// of each block.
#include <atomic>
#include <cstdint>

#include "Audio/Params/CAudioEvent.h"
#include "Audio/Params/CAudioParam.h"
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Containers/cptr.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CFreeItemList.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Objects/CBridgeBase.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"
#include "Core/Threads/CSyncObject.h"

namespace ziq {

class CAudioEnv;
struct CAudioParamDist;

// What the collector asks of a parameter registry.
class CAudioParamRegistryLink {
public:
    virtual ~CAudioParamRegistryLink() = default;
    // An enumerated registry takes the parameters it accepts exclusively.
    virtual bool isEnumeratedRegistry() const = 0;
    // The registry's "hierarchy" with "." appended.
    virtual CString const& getHierarchyPrefix() const = 0;
    // The registry's full object name.
    virtual CString const& getRegistryName() const = 0;
    virtual bool addParam(CString const& name, CAudioParam* param) = 0;
    virtual void enable() = 0;
    // Every write of a parameter that selects this registry's presets; a
    // registry with enumerated presets activates the one the values choose.
    virtual void updateEnumPresets(CAudioParamChangeData const& change, CAudioParamDist const& options)
    {
        (void)change;
        (void)options;
    }
};

class CAudioParamCollector : public CObject, public CBridgeBase {
public:
    static constexpr char const* Tag = "audio:param-collector";

    using CRegistryList = CInitArray<cptr<CAudioParamRegistryLink*>, 32>;

    struct CParamNameRemap {
        CString newName;
        int32_t refCount = 0;
    };

    int32_t distributionRound = 0;
    bool isRegistriesEnabled = false;
    cptr<CAudioEnv*> env;
    CPtrKeeper<CAudioEventList*> pendingEvents; // under env's spin lock
    // Set under the lock whenever pendingEvents is made or grows: the audio
    // thread's hand-over skips the lock while there is nothing to hand over.
    std::atomic<bool> hasPendingEvents{false};
    CSyncObject paramSync;
    CMap<CString, CAudioParam> params;
    CMap<int, CRegistryList> registryMap; // by hierarchy prefix length
    CRegistryList registries;             // shorter prefixes first
    CSyncObject subscriberSync;
    CFreeItemList<CAudioParamSubscriber, CPyramidalBuffer<CAudioParamSubscriber>> subscriberPool;
    // Processes made on the audio thread look names up while others are
    // added or dropped elsewhere.
    CSyncObject remapSync;
    CMap<CString, CParamNameRemap> paramNameRemaps;
    CBuffer<CAudioParam*, 48, CZiqMemAllocator> touchedParams; // audio thread
    int32_t touchedCount = 0;
    // Events an event list had no room for on the audio thread, which logs
    // nothing; the write path reports its own losses. reportLostEvents
    // reports and resets the count.
    std::atomic<int32_t> lostEventCount{0};
    // Some parameter waits for its whole state to be sent again.
    std::atomic<bool> isResendPending{false};
    // Lists the audio thread has emptied go back to the writers as pending
    // lists instead of being freed there: `spareLists` under the spin lock,
    // `emptiedLists` the audio thread's own until it next has the lock.
    static constexpr int MaxSpareLists = 4;
    CAudioEventList* spareLists[MaxSpareLists] = {};
    int32_t spareCount = 0;
    CAudioEventList* emptiedLists[MaxSpareLists] = {};
    int32_t emptiedCount = 0;
    // This instance has added its share to the audio thread's event reserve.
    bool hasStockedEvents = false;

    // Both bases are framework objects; new and delete go to the pools once.
    using CObject::operator new;
    using CObject::operator delete;

    CAudioParamCollector() = default;
    ~CAudioParamCollector() override;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;

    // --- parameters by name ---
    // The parameter of a full name, made and offered on first request.
    CAudioParam* getParam(CString const& name);
    // The parameter a name is remapped to (chains followed), else that of the name.
    CAudioParam* getParamRemapped(CString const& name);
    bool isParamRemapped(CString const& name);
    // Maps an old name to a new one, or raises the count of its entry.
    // Refuses (and leaves the map as it was) a mapping that would close a
    // chain of remaps into a loop.
    long addParamNameRemap(CString const& oldName, CString const& newName);
    void removeParamNameRemap(CString const& name);
    // Attaches a parameter the collector does not hold; `name` must outlive it.
    void initParam(CAudioParam& param, CString const& name);

    // --- registries ---
    CAudioParamRegistryLink* getRegistry(CString const& fullName);
    void registerRegistry(CAudioParamRegistryLink* registry);
    // Also makes the parameters that select the registry's presets forget it.
    void unregisterRegistry(CAudioParamRegistryLink* registry);
    void enableRegistries();
    void updateRegLists();

    // --- hand-over to the audio thread ---
    // Queues a change for the next hand-over (merged into a pending event of
    // the parameter while the audio core is not processing, or always when
    // only the latest value counts, as for a host's values), or, with
    // `immediate`, hands it to the parameter's subscribers at once, after
    // the changes of the parameter still pending. False when an event list
    // had no room left and the change did not reach everyone.
    bool addEvent(CAudioParam* param, CAudioParamChangeData const& change, bool immediate, bool latestOnly = false);
    // Queues a whole batch for one hand-over: it becomes the pending list
    // when nothing is pending (the keeper is emptied), else its events are
    // merged or shared into the pending list and the caller keeps its list.
    void attachEventList(CPtrKeeper<CAudioEventList*>& list);
    // Links an event for every subscriber of the parameter it concerns; the
    // caller holds the environment's spin lock. False when a list had no room.
    bool addParamEvent(CAudioParam& param, CAudioEvent* event);
    // Audio thread, at each sub-block start: brings the mirrors up to date
    // with what was handed out last time, then hands the pending events out.
    // It never waits: while a writer holds the lock, the pending events wait
    // for the next call.
    void distributeEvents();
    // Audio thread: hands a change to the parameter's subscribers and mirror
    // at once, after the parameter's pending events, without the write path.
    // Nothing is done while another thread holds the lock (HandOverBusy), or
    // when the change starts past the mirror's elements (HandOverGap: only
    // the write path fills the elements between).
    enum HandOverResult { HandOverDone, HandOverBusy, HandOverGap };
    HandOverResult tryHandOver(CAudioParam& param, CAudioParamChangeData const& change);
    // Brings every mirror up to date with what was handed out, as the next
    // hand-over with pending changes would. Processing set-up calls it, so
    // that the mirrors take their layouts, defaults and items there and not
    // inside the first block after the first write. It also makes room for
    // every parameter in the touched list.
    void catchUpMirrors();
    // Gives a list free nodes until it holds `count` in all, so that appending
    // that many does not allocate.
    static void reserveNodes(CAudioEventList& list, int count);
    // Main thread: refills the audio thread's event reserve with what the
    // processes hold now; set-up and the adapter's timer run it.
    void topUpEventReserve();
    // The nodes each subscriber's list keeps from set-up (or its registration) on.
    int subscriberListReserve() const;
    // On the main thread only (elsewhere nothing happens): logs the events
    // lost since the last report, once, resets the count, and resends the
    // whole state of every parameter a loss left behind. A parameter whose
    // lock is busy is left for the next call. Run by every queued write and
    // every attached batch.
    void reportLostEvents();

private:
    // The immediate path: hands out the parameter's pending events in order,
    // then the new one, and brings its mirror up to date at once. The caller
    // holds the spin lock.
    // `fromAudio`: the audio thread's own hand-over. Its events, and those made
    // inside a host block on any thread, come from the reserve.
    bool handOverNow(CAudioParam& param, CAudioParamChangeData const& change, bool fromAudio = false);
    // Applies the touched parameters' handed-out events to their mirrors and
    // empties the touched list; the caller holds the spin lock.
    void updateMirrors();
    // A new pending list: a spare one when there is one. The caller holds the
    // spin lock.
    CAudioEventList* makePendingList();
    void offerParam(CString const& name, CAudioParam* param);
    void attachParam(CAudioParam& param, CString const* name);
    CPlatSpinLock* getSpinLock() const;
};

} // namespace ziq
