#pragma once
// Base of every audio process, the node of the processing graph: input ports
// fed by data objects, routes by which a container forwards its ports to its
// children, downlinks by which a producer publishes to its consumers, and the
// pull that brings the inputs up to date for each block (configuration,
// latency alignment, summing of channels fed by several blocks, forwarding).
// Blocks travel by reference, never by copy. Wiring only raises change
// counters; a process rebuilds its input configuration at its next pull.
// No lock: one thread works on a graph at a time.
//
// Parameters reach a process only as events: each parameter slot is a copy
// of a parameter's values, subscribed to it, brought up to date by the event
// step of the pull, which marks the changed channel groups in the slot's
// word for the update() that follows.
#include <cstdint>

#include "Audio/Graph/CAudioBlock.h"
#include "Audio/Params/CAudioEvent.h"
#include "Audio/Params/CAudioParamStorageP.h"
#include "Audio/Graph/CAudioProcessPortData.h"
#include "Core/Containers/CArray.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Memory/CIncrementalBuffer.h"
#include "Core/Containers/CLinkedListTail.h"
#include "Core/Containers/CMap.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Text/CString.h"

namespace ziq {

class CAudioParamAllocDef;
class CAudioParamFilter;
class CAudioParamFilterDef;
class CAudioProcessDefBase;
struct CAudioParamSubscriber;
class CAudioProcessPortDataDelayer;
class CDSPBlockManager;
class CQDLAXContext;
struct CAudioProcessEnv;

class CAudioProcessBase : public CCheckedObject {
public:
    static constexpr int MaxChannels = CAudioBlock::ChannelsPerPort; // merged channels per input port
    static constexpr int MaxOutputBlocks = CAudioBlock::MaxBlockIds; // output descriptors
    static constexpr int MaxDownlinks = 16;

    struct CInputRoute {
        CAudioProcessBase* process = nullptr;  // the child that receives the port
        int32_t port = 0;                      // the child's input port
        CAudioProcessPortData* data = nullptr; // owned by the child's port
    };

    class CInputPort {
    public:
        int32_t number = 0;
        int32_t channelCount = 0;
        int32_t changeCount = 0; // configuration not yet handed to the routes
        // Per merged channel: its one source block, or its own entry of
        // channels when several blocks are summed into it.
        const CAudioBlock* channelBlocks[MaxChannels] = {};
        CAudioBlock channels[MaxChannels]; // channel -1 when not in use
        CStructArray<CAudioProcessPortData, 32> dataObjs;
        CArray<CInputRoute, 64> routes;

        CInputPort();
        CInputPort(const CInputPort&) = delete;
        CInputPort& operator=(const CInputPort&) = delete;
        // Releases the sums still held; the data objects go with the array.
        ~CInputPort();

        // Index of a data object in dataObjs, or -1.
        int findDataObj(const CAudioProcessPortData* data) const;
    };

    // Entry of the flat route list; a null data ends the list.
    struct CInputRouteDataObj {
        CAudioProcessPortData* data = nullptr;
        const CAudioBlock* const* blocks = nullptr; // the port's channelBlocks
        int32_t count = 0;                          // the port's channelCount
    };

    struct COutProcess {
        CAudioProcessBase* process = nullptr;
        int32_t dstPort = 0; // the consumer's input port
        int32_t srcPort = 0; // this process's output port
        bool operator==(const COutProcess& o) const
        {
            return process == o.process && dstPort == o.dstPort && srcPort == o.srcPort;
        }
    };

    // A further changed-groups word of a parameter bound to several slots.
    struct CRegParamFlag {
        int* flags = nullptr;
        CPtrKeeper<CRegParamFlag*> next;

        static void* operator new(std::size_t bytes) { return CZiqMemAllocator::allocmem(bytes); }
        static void operator delete(void* p) { CZiqMemAllocator::freemem(p); }
    };

    // One bound parameter: the copy every slot bound to it shares, and the
    // slots' changed-groups words.
    struct CRegParam {
        CAudioParamStorageP storage;
        int* flags = nullptr;                  // the first slot's word, owned by the process
        CPtrKeeper<CRegParamFlag*> extraFlags; // further slots, latest first
    };

    // A timer in audio time.
    struct CInternalEvent {
        double remaining = 0.0; // seconds still to run
        bool* flag = nullptr;   // set once the time has run out
        CInternalEvent* next = nullptr;
    };

    using CInternalEventList = CLinkedListTail<CInternalEvent, CIncrementalBuffer<CInternalEvent, 5, 32>>;

    CAudioProcessBase();
    CAudioProcessBase(const CAudioProcessBase&) = delete;
    CAudioProcessBase& operator=(const CAudioProcessBase&) = delete;
    // Destroys what the process owns and ends its subscriptions and name
    // remappings; touches no other process, so the owner calls disconnect()
    // first.
    ~CAudioProcessBase() override;

    virtual long init();
    // Clears the latency delay lines; overrides call it.
    virtual void clear();
    virtual void update();
    // Pulls the process for one block: acquireInputData(), the work,
    // releaseInputData().
    virtual void process();
    // Removes every downlink, child output and route of this process.
    virtual void disconnect();
    // Kinds that can run consecutive stack levels as one step name a tag of
    // their own here; null (the default) for every other kind.
    virtual const void* getChainKind() const { return nullptr; }
    // Pulls chain[0..count) (this process first, each level fed only by the
    // one before it, all of this kind) for one block, with the outcome of
    // their process() calls one after another. The default makes those calls.
    virtual void processChain(CAudioProcessBase* const* chain, int count);
    // Binds the parameter slots; called once by the factory, before init().
    virtual void regParam0();

    // The first port with that number, appended empty when there is none.
    CInputPort* getInputPort(int number);
    // The first port with that number, or null; never creates one.
    CInputPort* findInputPort(int number) const;
    // Address of the channelBlocks entry of the first merged channel of the
    // port with that channel and group; null when absent.
    void findDataPtr(const CAudioBlock**& out, int port, int channel, int channelGroup);

    void addInputRoute(int port, CAudioProcessBase* process, int processPort);
    void removeInputRoute(int port, CAudioProcessBase* process, int processPort);
    // Refused (an error code, nothing changed) when this process, or a child
    // output that would carry the downlink, already has MaxDownlinks.
    long attachDownlink(CAudioProcessBase* process, int dstPort, int srcPort);
    void detachDownlink(CAudioProcessBase* process, int dstPort, int srcPort);
    // Refused (an error code, nothing changed) when the child could not take
    // this container's downlinks.
    long attachChildOutput(CAudioProcessBase* child);
    void detachChildOutput(CAudioProcessBase* child);

    // Also drops the delay lines of data objects that are gone from the
    // flat delayer list.
    void updatePortDataObjsList();
    void updateInputRouteDataObjs();
    // Rebuilds the merged input configuration; true when it changed.
    bool updateInputConfig();
    // The pull. False when no data object feeds the process: the block is
    // then 0 samples long and nothing is read. Samples of the graph's input
    // (data objects without a producer) that are not finite are taken as 0
    // first and counted in their data object.
    bool acquireInputData();
    void releaseInputData();

    // Latency alignment: rebuilds the delay lines from the data objects, and
    // runs one of them on its block.
    void updateDelayers(bool rateChanged);
    void processDelayer(CAudioProcessPortDataDelayer& delayer);

    // Sets the output descriptors (at most MaxOutputBlocks kept) and hands
    // them to every downlink's data object.
    void setOutputConfig(double rate, const CAudioBlock* config, int count);
    // Publishes one block under a block identifier to every downlink.
    // computed: the caller hands over the one reference of a block it made;
    // otherwise (a block passed on from the input) it keeps its own.
    void publishOutputBlock(int blockId, dspblk block, bool computed);

    // Further downlinks this process can take, also through its child outputs.
    int getDownlinkRoom() const;
    const CString& getName() const;

    // --- parameter slots, events and timers ---
    // Binds the slot of the definition's slot binding with that index; does
    // nothing (storage untouched) when the definition has none.
    void allocateParam(int index, CAudioParamStorageP*& storage, int* flags);
    // Binds a slot: storage receives the copy to read, flags is the slot's
    // changed-groups word (owned by the caller, 0 outside update()). A
    // remapped or global parameter is followed; any other slot is a constant
    // copy of the definition's defaults.
    void allocateParam(const CAudioParamAllocDef* alloc, CAudioParamStorageP*& storage, int* flags);
    // Subscribes a storage the caller owns to the parameter of that full name
    // (after remapping). Its changes stay queued in events for the process's
    // own update(); the storage must live as long as the subscription.
    void attachParamByName(const CString& name, CAudioParamStorageP& storage, bool useAllGroups, bool useAllElements);
    // Creates, initialises and attaches one parameter filter, whose names
    // are expanded against the process name followed by group; 0 or an error.
    long createParamFilter(const CAudioParamFilterDef* def, const CString& group);
    // Remaps one parameter name to another in the collector for as long as
    // the process lives; an error (nothing added) when the collector refuses.
    long addParamNameRemapping(const CString& from, const CString& to);
    // A timer: *flag becomes true on the first pull after seconds of audio.
    void addInternalEvent(double seconds, bool* flag);
    // Drops every pending timer; no flag is set.
    void clearInternalEvents();
    // Records for count timers, so adding them takes no memory. Drops every
    // pending timer.
    void reserveInternalEvents(int count);
    // The event step of the pull: timers, queued changes applied to the
    // slots with their changed-groups words set, update(), words cleared.
    void processEvents();

    // What every pull reads comes first, on as few cache lines as can be:
    // the graph runs these for a dozen processes per block, between passes of
    // the reverb that leave little of them in the first-level cache.
    int32_t blockLength = 0;
    int32_t inputChangeCount = 1;
    int32_t outputCount = 0;
    int32_t mixSourceCount = 0;
    bool hasEvents = false;    // the next pull runs processEvents()
    bool hasOwnOutputs = true; // false for containers
    // Taken from the definition when the process is made: inputs averaged
    // instead of summed, and latency lines restarting at their first input.
    bool isWeightedInput = false;
    bool isCompInput = false;
    // Whether the lists below name a delay line, a route: most processes
    // have neither, and the pull need not read the lists then.
    bool hasDelayers = false;
    bool hasRoutes = false;
    CAudioBlock* mixList = nullptr;
    CDSPBlockManager* blockManager = nullptr;
    CInputPort* mainInput = nullptr;                                       // port 0, never removed
    CBuffer<CAudioProcessPortData*, 48, CZiqMemAllocator> portDataObjs;    // null-terminated
    CAudioProcessPortData* outputs[MaxDownlinks] = {};                     // per downlink, not owned
    CBuffer<CInputRouteDataObj, 48, CZiqMemAllocator> routeDataObjs;       // null-terminated
    CBuffer<CAudioProcessPortDataDelayer*, 48, CZiqMemAllocator> delayers; // null-terminated
    CBuffer<CAudioBlock*, 48, CZiqMemAllocator> mixSources;

    CQDLAXContext* dspContext = nullptr;
    const CString* name = nullptr;
    const CAudioProcessDefBase* def = nullptr;
    CAudioProcessEnv* env = nullptr;
    int32_t groupIndex = 0;
    bool isStackCopy = false;
    int32_t stackIndex = 0;
    CStructArray<CInputPort, 32> inputPorts;
    double inputSampleRate = 1.0;
    int32_t inputLatency = 0;
    bool isInputConfigChanged = false;
    CArray<CAudioProcessBase*, 32> childOutputs;
    CArray<COutProcess, 32> downlinks;
    int32_t lastOutputIndex = -1;
    double outputSampleRate = 44100.0;
    CAudioBlock outputBlocks[MaxOutputBlocks];
    int32_t outputBlockCount = 0;

    CAudioEventList events; // changes delivered to this process

    // Parameter slot state.
    CAudioParamSubscriber* subscriptions = nullptr;              // newest first, through ownerLink
    CStructArray<CString, 32> remapNames;                        // names this process remapped
    CInitArray<CPtrKeeper<CAudioParamFilter*>, 32> paramFilters; // owned
    CMap<void*, CRegParam> regParams;                            // by parameter, or by a constant slot's key
    bool isParamChanged = false;                                 // some slot word is set
    CInternalEventList internalEvents;
    CIncrementalBuffer<int, 4, 16> slotFlags; // keys of constant slots
    int32_t slotCount = 0;

protected:
    // Marks every parameter slot as changed for the update() of a pull whose
    // input configuration changed.
    void markAllParamsChanged();

private:
    // The slot word pattern of a change to group g.
    static int groupPattern(int group);
    // Binds a slot to a parameter, sharing its copy with earlier slots.
    void bindRealSlot(CAudioParam* param, CAudioParamStorageP*& storage, int* flags, int group, int element);
    void runTimers();
    void applyEvents();
    // Sets every slot word, first and extra, of every bound parameter.
    void setParamWords(int value);
    void clearParamWords();
    // Ends the subscriptions and gives the remapped names back.
    void releaseParamSlots();

    // Destroys a data object of one of this process's ports and tells the
    // process its inputs changed.
    void destroyDataObj(CInputPort& port, int index);
    // The flat delayer list from the data objects' own lists.
    void updateDelayerList();
    void mixInputs();
    void forwardRoutes();
    CAudioProcessPortData* firstDataObj() const { return portDataObjs.getSize() > 0 ? portDataObjs[0] : nullptr; }
};

} // namespace ziq
