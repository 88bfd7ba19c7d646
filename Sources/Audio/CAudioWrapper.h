#pragma once
// The host-neutral core of one plug-in instance. It builds the instance from
// the shared definition tree (its root, the "plugin" tree, the processes
// "plugin.modMain" and "plugin.modOutput", the host numbering), cuts host
// blocks into sub-blocks at the host's events, converts samples, reports
// latency, keeps the settings shared through application data and stores
// and restores the instance as one preset block. A host adapter derives
// from it and supplies the calls that reach the host.
#include <atomic>
#include <cstdint>
#include <memory>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioInterfaceDataProvider.h"
#include "Audio/CAudioRoutingInfoProvider.h"
#include "Audio/Params/CAudioParamSync.h"
#include "Core/App/CAppDataBridge.h"
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Objects/CBridgeBase.h"
#include "Core/Text/CString.h"
#include "Core/Threads/CSyncObject.h"

namespace ziq {

class CAppData;
class CAudioEditorLink;
class CAudioEventList;
class CAudioHostParamList;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamRegistry;
class CAudioParamUndo;
class CAudioParamUndoData;
class CAudioProcessBase;
class CAudioProcessPortData;
class CAudioVizCollector;
class CDSPBlockManager;
class CInputStream;
class CModOutput;
class CObject;
class COutputStream;
class CQDLAXContext;

class CAudioWrapper : public CAudioExtParamHostBridge,
                      public CAudioInterfaceDataProvider,
                      public CAudioRoutingInfoProvider {
public:
    static constexpr int MaxSubBlock = CAudioEnv::MaxSubBlock;
    // The output fill table: no more output channels are written.
    static constexpr int MaxOutputChannels = 16;
    static constexpr int MaxSidechainChannels = 2;
    // Events one host block can queue: 32 per host parameter plus room for
    // MIDI; further events of the block are dropped.
    static constexpr int MaxExtEvents = 1024;
    // The catch-up timer's pace once nothing was noted for a while, in
    // seconds; the pace of a hidden editor's host timer too.
    static constexpr double CatchUpIdleInterval = 0.25;

    struct CExtEvent {
        static constexpr int TypeMIDI = 0;
        static constexpr int TypeAutomation = 1;
        int32_t sampleOffset = 0;
        int32_t type = 0;
        int32_t index = 0;
        double value = 0.0;
    };

    // One parameter kept in step with one application data item shared by
    // every instance in the process.
    class CGlobalParam : public CBridge {
    public:
        class CDataBridge : public CAppDataBridge<CGlobalParam> {
        public:
            void onEvent(CBridgeEventData const* data) override;
        };

        CGlobalParam() = default;
        ~CGlobalParam() override;

        void attach(CAudioParamCollector* collector, CString const& paramName, CAppData* store, CString const& item);
        // Loads the item into the parameter; `origin` is the change's origin.
        void updateParam(void* origin);
        // A change of the parameter: stores it in the item.
        void onEvent(CBridgeEventData const* data) override;

        CAudioParam* getParam() const { return param; }

    private:
        CDataBridge dataBridge;
        CAudioParam* param = nullptr;
        CAppData* appData = nullptr;
        CString itemName;
        CString defaultText;
    };

    class CWinSizeParamListener : public COwnedBridge<CAudioWrapper> {
    public:
        explicit CWinSizeParamListener(CAudioWrapper* owner) : COwnedBridge(owner) {}
        ~CWinSizeParamListener() override;
        void onEvent(CBridgeEventData const* data) override;
    };

    class CProgramChangeBridge : public COwnedBridge<CAudioWrapper> {
    public:
        explicit CProgramChangeBridge(CAudioWrapper* owner) : COwnedBridge(owner) {}
        void onEvent(CBridgeEventData const* data) override;
    };

    CAudioWrapper();
    ~CAudioWrapper() override;
    CAudioWrapper(CAudioWrapper const&) = delete;
    CAudioWrapper& operator=(CAudioWrapper const&) = delete;

    // --- what the interface base asks ---
    int getInternalChannelCount() const override { return intChannelCount; }
    int getGroupCount() const override { return groupCount; }
    int getInputChannelCount() const override;
    int getOutputChannelCount() const override;
    int getSidechainChannelCount() const override;
    double getSampleRate() const override;
    void beginParamEdit(CAudioParam* param, int group, int element) override;
    void endParamEdit(CAudioParam* param, int group, int element) override;
    void importChannelLabels() override;

    // --- initialisation ---
    // Builds the instance; 0 or the error of the step that failed. A call
    // after a failed one first releases what the failed call built.
    virtual long init();
    // After a successful init: connects the core to the editors and the
    // master registry and runs one start and one finish of processing.
    void postInit();
    // Runs the graph for one silent sample and discards the output.
    void processSingleSample();
    // Applies a changed channel layout or sample rate to the host input
    // port and tells the editors; nothing when none is pending.
    void updateIOConfig();
    long acquirePluginCode();
    long parseVersion();

    // --- routing ---
    void acquireRoutingInfo(CAudioParamUndoData* undoData, CAudioEventList* eventList) override;
    void updateRouting(bool force, CAudioParamUndoData* undoData, CAudioEventList* eventList);
    CObject* getBaseConnector() const;

    // --- host adapter ---
    virtual void updateProgramDisplay() = 0;
    virtual void performBeginParamEdit(int index) = 0;
    virtual void performEndParamEdit(int index) = 0;
    // Asks the host to resize the editor; the core cannot.
    virtual bool setHostWindowSize(int width, int height);
    virtual void setLatencyChange();
    // Tells the host that the latency changed; called from the audio thread
    // once the core is initialised. The core alone has nobody to tell.
    virtual void reportLatencyChange(int samples);
    virtual void handleExtEventMIDI(CExtEvent const& event);
    // Host automation applied on the main thread (a host that processes
    // there, or a call without audio); elsewhere the audio thread hands it
    // to the processes itself and catchUpAutomation applies it later.
    virtual void handleExtEventAutomation(CExtEvent const& event);

    // --- what the audio thread leaves to the main thread ---
    // Applies the host automation the audio thread has handed to the
    // processes since the last call (per host parameter the latest value)
    // and a latency change it saw; on the main thread also the adapter's
    // catchUpHostLayout. Any thread but the audio thread; the
    // adapter runs it before each host call that reads or writes parameters,
    // and a main-loop timer runs it too.
    void catchUpAutomation();

    // --- block processing (audio thread) ---
    // Queues a host event for the next block; false (dropped) when the
    // queue is full.
    bool addExtEvent(CExtEvent const& event);
    // Sets the three host channel counts under the environment's lock;
    // counts beyond what the core can route are cut to its limits.
    void setHostChannelCounts(int mainInputs, int sidechainInputs, int outputs);
    // The sample format of every host buffer: 64-bit or 32-bit samples,
    // interleaved or one buffer per channel.
    void setSampleFormats(bool is64, bool interleaved);
    // Processes one host block of `count` frames.
    void performProcess(void** inputs, void** outputs, int count);
    // Sorts the queued events (stable, by offset) and rewinds the block.
    int prepareExtEvents();
    // Applies the events due at blockPos and shortens `length` to the next
    // one; true when at least one was due.
    bool handleExtEvents(int& length);
    void markLatencyChange();
    void startProcessing();
    void finishProcessing();
    void updateSampleRate(double rate);
    // The longest block the host says it will hand over (frames); taken at
    // the next start of processing, which stocks blocks for runs up to it.
    void setHostMaxBlockLength(int frames);
    void updateHostBPM(double bpm);
    void updateIsHostRecording(bool recording);
    void enableBypass();
    void disableBypass();

    // --- host state ---
    long storePresetData(COutputStream& out);
    long loadPresetData(CInputStream& in);
    long storePresetData(CBuffer<unsigned char, 48, CZiqMemAllocator>& out, bool preset, int header);
    long loadPresetData(void const* data, int size, bool preset, bool header);

    // --- global settings and the editor window ---
    // The host's offline mode: the oversampling it asks for, and whether
    // the processes may wait for their workers (CAudioEnv::isOffline).
    void updateHostOversamplingMode(bool offline);
    bool getMinWindowSize(int& width, int& height) const;
    void setWindowSizeParam(int width, int height);
    int updateWindowSize();

    // --- what init found (null before) ---
    CObject* getRootObject() const { return rootObject; }
    CAudioParamCollector* getParamCollector() const { return processEnv.paramCollector; }
    CAudioParamRegistry* getParamRegistry() const { return paramRegistry; }
    CAudioEnv* getAudioEnv() const { return audioEnv; }
    CAudioProcessBase* getMainProcess() const { return modMain.get(); }
    CModOutput* getOutputProcess() const { return modOutputTyped; }
    CAudioProcessPortData* getInputPortData() const { return inputPortData; }
    CDSPBlockManager* getBlockManager() const { return blockManager; }
    CAudioEditorLink* getEditorLink() const { return interfaceBase; }
    CAudioHostParamList* getHostParamList() const { return extParamList; }
    // The host index bound to an element, or -1.
    int findHostIndex(CAudioParam* param, int group, int element) const;
    int getGlobalParamCount() const { return globalParams.getItemCount(); }
    CGlobalParam& getGlobalParam(int i) { return globalParams[i]; }

    // --- identity and configuration (set by init) ---
    CString appName;
    CString appVendor;
    uint32_t pluginCode = 0;
    int versionMajor = 0;
    int versionMinor = 0;
    int versionRevision = 0;
    int intChannelCount = 0;
    int groupCount = 0;
    double tailSeconds = 0.0;
    bool useSidechain = false;
    bool isVizAlwaysActive = false;
    int autoOversamplingRtMode = 0;
    int oversamplingLevel = 1;
    bool useHostBPM = false;
    bool useHostRecording = false;
    int windowWidth = 0;
    int windowHeight = 0;
    bool useWindowResizing = false;
    bool useRouting = false;
    bool useMidSide = false;

    // --- host buffers, written by the adapter before each block ---
    int inputChannelCount = 1; // main input plus side chain
    int outputChannelCount = 1;
    int sidechainChannelCount = 0;
    bool isIOConfigChanged = true;
    void** sidechainBuffers = nullptr;
    bool isInput64 = false;
    bool isInputInterleaved = false;
    bool isOutput64 = false;
    bool isOutputInterleaved = false;
    bool isSidechain64 = false;
    bool isSidechainInterleaved = false;
    // The host's channel names, under syncObject.
    CStructArray<CString, 32> inChannelNames;
    CStructArray<CString, 32> sidechainChannelNames;
    bool hasHostChannelNames = false;

    // --- state ---
    bool isHostNotifyEnabled = false;
    bool isLatencyRead = false;
    int hostOversamplingMode = 0;
    // The run length the host's declared maximum allows (see maxRunLength).
    int32_t hostRunLength = MaxSubBlock;
    bool isHostOffline = false;
    double hostBPM = -1.0;
    bool isHostRecording = false;
    bool isRoutingRequested = false;

    CSyncObject syncObject; // the name lists and routing updates

protected:
    // A real value into element 0 of group 0, if the parameter holds real
    // values; host notifications leave after its lock is released.
    static void writeSingleValue(CAudioParam* param, double value, void* origin);

    // One sub-block of a host block: `length` frames from frame `done`
    // through the graph into the host's buffers.
    virtual void processSubBlock(void** inputs, void** outputs, int done, int length);

    // Applies a host state's preset record, without an undo step; refused
    // whole when it does not read, does not fill its block or belongs to
    // another product.
    long applyStateRecord(unsigned char const* bytes, int size);

    // Releases everything init builds, in the order the destructor needs.
    void releaseInstance();

    // The set-up's silent passes: the graph builds itself for the layout in
    // force and stocks its blocks at every run length, then starts from
    // silence. Never on the audio thread.
    void primeGraph();

    // The catch-up timer's turn for the host adapter: what the audio thread
    // left for the main thread besides automation. Main thread only.
    virtual void catchUpHostLayout() {}

    // One host value the audio thread has taken, for the main thread: the
    // parameter follows it; `handedOver` when the processes have it already.
    virtual void applyAutomationFromAudio(int index, double value, bool handedOver);

    CObject* rootObject = nullptr;
    CObject* projectObject = nullptr;
    CObject* pluginObject = nullptr;
    CAudioHostParamList* extParamList = nullptr;
    CAudioParamRegistry* paramRegistry = nullptr;
    CAudioEnv* audioEnv = nullptr;
    CAudioEditorLink* interfaceBase = nullptr;
    CAudioParamUndo* undoHistory = nullptr; // the interface base's history
    CAudioVizCollector* vizCollector = nullptr;
    CDSPBlockManager* blockManager = nullptr;
    CObject* ccTable = nullptr;
    CPtrKeeper<CQDLAXContext*> qdlaxContext;
    CAudioProcessEnv processEnv;
    CString modMainName;
    CString modOutputName;
    CPtrKeeper<CAudioProcessBase*> modMain;
    CPtrKeeper<CAudioProcessBase*> modOutput;
    CModOutput* modOutputTyped = nullptr;
    CAudioProcessPortData* inputPortData = nullptr;
    CMap<CAudioParam*, CMap<int, int>> extParamMap;
    CPtrKeeper<CWinSizeParamListener*> winSizeListener;
    CStructArray<CGlobalParam, 32> globalParams;
    CProgramChangeBridge programChangeBridge;

    CAudioParam* hostOversamplingModeParam = nullptr;
    CAudioParam* hostOfflineParam = nullptr;
    CAudioParam* hostLatencyChangeParam = nullptr;
    CAudioParam* bypassEnableParam = nullptr;
    CAudioParam* hostBPMParam = nullptr;
    CAudioParam* hostRecParam = nullptr;
    CAudioParam* mainWindowSizeParam = nullptr;
    CAudioParam* sidechainParam = nullptr;
    CAudioParam* sidechainMuteParam = nullptr;
    CAudioParam* inChannelNamesParam = nullptr;
    CAudioParam* groupNamesParam = nullptr;
    CAudioParam* inRoutingParam = nullptr;
    CAudioParam* groupingParam = nullptr;
    CAudioParam* outRoutingParam = nullptr;
    CAudioParam* msPairsParam = nullptr;

    CBuffer<CExtEvent, 2 * sizeof(CExtEvent), CZiqMemAllocator> extEvents;
    int extEventCount = 0;
    int extEventIndex = 0;
    int blockPos = 0;
    // Events the audio thread could not hand over this block (a lock was
    // taken): moved to the front of extEvents, due at the next block's start.
    int deferredEventCount = 0;

    // Ends a block's events; the deferred ones stay queued.
    void finishExtEvents();

    // The audio thread's host automation: hands the change to the processes
    // without the write path and leaves the rest to catchUpAutomation; false
    // (wait for the next block) while another thread holds the hand-over.
    virtual bool handOverAutomation(CExtEvent const& event);

private:
    // Per host index, the latest automation value the audio thread took and
    // whether the processes have it (Handed) or the main thread must write
    // it (Unhanded). Made at set-up: the audio thread only stores into it.
    struct CAutomationSlot {
        static constexpr int Idle = 0;
        static constexpr int Handed = 1;
        static constexpr int Unhanded = 2;
        std::atomic<double> value{0.0};
        std::atomic<int> state{Idle};
    };

    // Applies one event by its type; false when it must wait for the next block.
    bool dispatchExtEvent(CExtEvent const& event);
    // The main thread outside a host block: the only place where the core's
    // own write paths (and their locks) may run for what a block brings.
    static bool isMainThreadOutsideBlock();
    // Whether an automation event of this host index waits already: later
    // ones wait behind it.
    bool isIndexDeferred(int index) const;
    void makeAutomationSlots();
    // Host input of one sub-block into fresh blocks of the input port data.
    void readInputChannels(void** buffers, int channels, bool is64, bool interleaved, int firstPortChannel, int done,
                           int length);
    // The output process's blocks of one sub-block into the host's buffers.
    void writeOutputChannels(void** outputs, int done, int length);
    // Gives back every block the output process holds.
    void releaseOutputBlocks();
    // Fills the free lists of the block sizes a block uses, so that the
    // first blocks after a start do not allocate.
    void reserveBlocks();
    // Runs the graph on `length` silent samples and discards the output.
    void runSilentPass(int length);
    // One silent pass at the longest length of each block size class a
    // sub-block can take, so that every length finds its blocks stocked.
    void primeSubBlockLengths();
    // The automatic-layout test and the writes of updateRouting.
    void writeAutomaticRouting(CAudioParamUndoData* undoData, CAudioEventList* eventList);

    std::unique_ptr<CAutomationSlot[]> automationSlots;
    int automationSlotCount = 0;
    std::atomic<bool> isAutomationPending{false};
    std::atomic<bool> isLatencyChangePending{false};
    // The host's channel counts changed inside a block on the audio thread:
    // the catch-up timer tells the editors.
    std::atomic<bool> isIOReportPending{false};
    uint64_t catchUpTimer = 0;
    // Catch-ups in a row that found nothing noted (main thread).
    int idleCatchUps = 0;
    // The catch-up timer slows down past a while of idle ticks and speeds up
    // at the first one with work.
    void paceCatchUp(bool isIdle);
};

// Orders events by sample offset without the subtraction's overflow.
int ExtEventsSortFnAscend(void const* a, void const* b);

} // namespace ziq
