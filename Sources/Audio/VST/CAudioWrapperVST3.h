#pragma once
// One plug-in instance as a VST3 host sees it: a single-component effect
// that also answers unit information, and is, by inheritance, the
// instance's host-neutral core. It declares the unit, buses and parameters,
// accepts or refuses bus arrangements, turns host automation into the
// core's events, writes the host buffers' layout into the core, runs its
// block processing and moves its state through the host's stream.
#include <atomic>
#include <cstdint>

#include "Audio/CAudioWrapper.h"
#include "Audio/VST/SingleComponentEffect.h"
#include "Core/Containers/CMap.h"
#include "Core/Threads/CThreadMarks.h"
#include "Platform/CPlatSpinLock.h"

namespace ziq {

class CAudioWrapperVST3ProgramParameter;
class CVST3HostParamTexts;

class CAudioWrapperVST3 : public vst::SingleComponentEffect, public vst::IUnitInfo, public CAudioWrapper {
public:
    static constexpr vst::ProgramListID ProgramListId = 999;
    // Points of one parameter a host block hands to the core at most.
    static constexpr int MaxPointsPerQueue = 32;
    // Speaker names by bit number.
    static char const* const ChNames[64];
    // Sample rates a host runs at; others are refused.
    static constexpr double MinSampleRate = 1000.0;
    static constexpr double MaxSampleRate = 768000.0;

    // The factory's create function; `context` is the module's
    // CVST3HostParamTexts (or null). A new instance as its audio processor.
    static vst::FUnknown* createInstance(void* context);

    explicit CAudioWrapperVST3(CVST3HostParamTexts* texts);

    // --- FUnknown ---
    vst::tresult queryInterface(vst::TUID const queryId, void** obj) override;
    vst::uint32 addRef() override { return SingleComponentEffect::addRef(); }
    vst::uint32 release() override { return SingleComponentEffect::release(); }
    char const* isA() const override { return "CAudioWrapperVST3"; }
    bool isTypeOf(char const* name, bool askBaseClass = true) const override;

    // --- component and processor ---
    vst::tresult initialize(vst::FUnknown* context) override;
    // Lets go of every parameter object and every host object; the core
    // stays for a later initialize. Calls in between answer as uninitialised.
    vst::tresult terminate() override;
    vst::tresult activateBus(vst::MediaType type, vst::BusDirection dir, vst::int32 index, vst::TBool state) override;
    // An activation starts from silence.
    vst::tresult setActive(vst::TBool state) override;
    vst::tresult setBusArrangements(vst::SpeakerArrangement* inputs, vst::int32 numIns,
                                    vst::SpeakerArrangement* outputs, vst::int32 numOuts) override;
    vst::tresult canProcessSampleSize(vst::int32 symbolicSampleSize) override;
    vst::uint32 getLatencySamples() override;
    vst::tresult setupProcessing(vst::ProcessSetup& setup) override;
    vst::tresult setProcessing(vst::TBool state) override;
    vst::tresult process(vst::ProcessData& data) override;
    vst::uint32 getTailSamples() override;
    vst::tresult setProcessorState(vst::IBStream* state) override;
    vst::tresult getProcessorState(vst::IBStream* state) override;

    // --- controller calls that also run the main loop's posted work ---
    vst::tresult setComponentState(vst::IBStream* state) override;
    vst::tresult setParamNormalized(vst::ParamID id, vst::ParamValue value) override;
    vst::ParamValue getParamNormalized(vst::ParamID id) override;
    // A new editor view for "editor" (exact text), with one reference for
    // the caller; null for any other name or none, and while the instance
    // is not initialised. Nothing else happens.
    vst::IPlugView* createView(vst::FIDString name) override;

    // --- IUnitInfo ---
    vst::int32 getUnitCount() override { return 1; }
    vst::tresult getUnitInfo(vst::int32 unitIndex, vst::UnitInfo& info) override;
    vst::int32 getProgramListCount() override { return 1; }
    vst::tresult getProgramListInfo(vst::int32 listIndex, vst::ProgramListInfo& info) override;
    vst::tresult getProgramName(vst::ProgramListID listId, vst::int32 programIndex, vst::String128 name) override;
    vst::tresult getProgramInfo(vst::ProgramListID listId, vst::int32 programIndex, vst::char8 const* attributeId,
                                vst::String128 attributeValue) override;
    vst::tresult hasProgramPitchNames(vst::ProgramListID listId, vst::int32 programIndex) override;
    vst::tresult getProgramPitchName(vst::ProgramListID listId, vst::int32 programIndex, vst::int16 midiPitch,
                                     vst::String128 name) override;
    vst::UnitID getSelectedUnit() override { return selectedUnit; }
    vst::tresult selectUnit(vst::UnitID unitId) override;
    vst::tresult getUnitByBus(vst::int32 type, vst::int32 dir, vst::int32 busIndex, vst::int32 channel,
                              vst::UnitID& unitId) override;
    vst::tresult setUnitProgramData(vst::int32 listOrUnitId, vst::int32 programIndex, vst::IBStream* data) override;

    // --- the core's calls to the host ---
    void setAutomationValue(int index, double value) override;
    void updateProgramDisplay() override;
    void performBeginParamEdit(int index) override;
    void performEndParamEdit(int index) override;
    void handleExtEventAutomation(CExtEvent const& event) override;
    void applyAutomationFromAudio(int index, double value, bool handedOver) override;

    bool isCoreInitialized() const { return coreInitialized; }
    // Initialised and not terminated: the host may use the instance.
    bool isLive() const { return coreInitialized && isInitialized(); }
    bool isOffline() const { return offline.load(std::memory_order_relaxed); }
    CAudioWrapperVST3ProgramParameter* getProgramParameter() const { return programParameter; }

protected:
    ~CAudioWrapperVST3() override;

private:
    // Tells whether this thread is applying values that came from the host:
    // those are never sent back to it.
    bool isApplyingHostValues() const;
    // The core's channel counts from the buses the host set and activated,
    // applied now so that the first block finds its layout built.
    void applyBusLayout();
    // Lays the core out for these counts (main input, side chain, output);
    // during processing the graph is built for them here, not by a block.
    // While a block runs the catch-up timer does it instead.
    void applyHostLayout(int main, int side, int out);
    // The layout the host's blocks fit, for the main thread (audio thread).
    void requestLayout(int main, int side, int out);
    // The main thread's part of a block the layout in force did not fit: the
    // core is laid out for the host's buffers, and a refused block is logged.
    void catchUpHostLayout() override;
    // process() with the gate held: the block runs in the layout in force,
    // whatever channel counts the host's buffers have.
    vst::tresult processBlock(vst::ProcessData& data);
    // Channels of the core's main input for `main` host inputs and `out`
    // outputs: a mono input feeds both sides of a stereo output.
    int coreInputChannels(int main, int out) const;
    // Labels the input channels after the host's speakers and re-routes.
    void updateChannelNames(vst::SpeakerArrangement main, vst::SpeakerArrangement sidechain);
    // Queues at most MaxPointsPerQueue points of each known queue.
    void queueAutomation(vst::IParameterChanges* changes);
    // Without a host run loop (no editor), work posted to the main thread
    // runs at the next host call made on it.
    static void runPostedWork();
    // A changed channel layout or sample rate reaches the editors, the
    // input port and the routing; false when none was pending.
    bool applyLayoutChange();
    // A call without audio: the queued automation applies at once.
    void applyQueuedEvents();
    // Silences the host's output channels from `first` on.
    static void silenceOutputs(vst::ProcessData& data, int first);
    void setOffline(bool isOffline);
    // Whether a parameter's value is not its default: a host that takes the
    // defaults until told otherwise (Ardour) must read the values.
    bool isAwayFromDefaults();
    // Sends the pending restart flags, when there are any and a handler.
    void sendPendingRestart();

    CVST3HostParamTexts* paramTexts;
    vst::ProgramListID programListId = 0;
    CAudioWrapperVST3ProgramParameter* programParameter = nullptr;
    // Written by the main thread; a block only reads it and, when the host
    // switched its process mode, leaves the new mode in requestedMode
    // (ModeRealtime, ModeOffline or 0) for the main thread to apply.
    std::atomic<bool> offline{false};
    static constexpr int ModeRealtime = 1;
    static constexpr int ModeOffline = 2;
    std::atomic<int> requestedMode{0};
    bool coreInitialized = false;
    // Restart flags a host call could not send at once (a bank of another
    // size loaded by the host, the values of an instance that starts away
    // from its parameters' defaults); sent at the next activation, state
    // load or state handed to the controller.
    vst::int32 pendingRestartFlags = 0;
    vst::UnitInfo rootUnit{};
    vst::UnitID selectedUnit = 0;
    // Held by a block while it runs and by the main thread while it lays the
    // core out; both only try it: a block that finds it taken is silent, a
    // layout that finds it taken waits for the catch-up timer.
    CPlatSpinLock processGate;
    // A layout the host's blocks asked for (packed counts, 0: none), and a
    // block refused for its channel counts: news for the main thread.
    std::atomic<uint32_t> requestedLayout{0};
    std::atomic<bool> isRefusedBlockSeen{false};
    // Threads inside a host call (a block, a value or state the host set)
    // that applies the host's own values: none of them goes back to it.
    // Kept in the instance, never in thread-local storage, whose first touch
    // on a new audio thread would allocate inside process().
    using HostValueMarks = CThreadMarks<8>;
    using HostValueScope = HostValueMarks::CScope;
    HostValueMarks hostValueThreads;
    // The host parameters inside an edit gesture (begun, not yet ended), by
    // index, with how many begins are open: a value the core sends outside
    // one (undo, redo, a preset) gets a gesture of its own. Main thread only.
    CMap<int, int> openEdits;
};

} // namespace ziq
