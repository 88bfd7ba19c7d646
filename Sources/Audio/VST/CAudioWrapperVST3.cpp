#include "Audio/VST/CAudioWrapperVST3.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioHostParam.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Params/CAudioEvent.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Audio/VST/CAudioWrapperVST3Parameter.h"
#include "Audio/VST/CInputStreamVST.h"
#include "Audio/VST/COutputStreamVST.h"
#include "Audio/VST/UString.h"
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"
#include "Core/Basics/CFPUState.h"
#include "Core/Threads/CSyncObject.h"
#include "Platform/CPlatMainLoop.h"

namespace ziq {

using namespace vst;

namespace {

// A requested layout in one word: a mark that it is there, then the main
// input, side chain and output counts, a byte each.
constexpr uint32_t LayoutRequested = uint32_t(1) << 24;

uint32_t packLayout(int main, int side, int out)
{
    return LayoutRequested | uint32_t(main & 0xff) << 16 | uint32_t(side & 0xff) << 8 | uint32_t(out & 0xff);
}

} // namespace

char const* const CAudioWrapperVST3::ChNames[64] = {
    "L",   "R",   "C",    "Lfe", "Ls",  "Rs",  "Lc",  "Rc",  "S",   "Sl",  "Sr",  "Tm",  "Tfl", "Tfc", "Tfr", "Trl",
    "Trc", "Trr", "Lfe2", "M",   "B-W", "B-X", "B-Y", "B-Z", "Tsl", "Tsr", "Lcs", "Rcs", "",    "",    "",    "",
    "",    "",    "",     "",    "",    "",    "",    "",    "",    "",    "",    "",    "",    "",    "",    "",
    "",    "",    "",     "",    "",    "",    "",    "",    "",    "",    "",    "",    "",    "",    "",    ""};

FUnknown* CAudioWrapperVST3::createInstance(void* context)
{
    CFPUState guard;
    auto* instance = new CAudioWrapperVST3(static_cast<CVST3HostParamTexts*>(context));
    return instance ? static_cast<IAudioProcessor*>(instance) : nullptr;
}

CAudioWrapperVST3::CAudioWrapperVST3(CVST3HostParamTexts* texts) : paramTexts(texts) {}

CAudioWrapperVST3::~CAudioWrapperVST3()
{
    // The parameter objects speak to the core's parameters: they go first.
    parameters.removeAll();
    programParameter = nullptr;
}

tresult CAudioWrapperVST3::queryInterface(TUID const queryId, void** obj)
{
    if (obj && IUnitInfo::iid.matches(queryId))
        return answerInterface<IUnitInfo>(this, obj);
    return SingleComponentEffect::queryInterface(queryId, obj);
}

bool CAudioWrapperVST3::isTypeOf(char const* name, bool askBaseClass) const
{
    if (name && std::strcmp(name, "CAudioWrapperVST3") == 0)
        return true;
    return askBaseClass && SingleComponentEffect::isTypeOf(name, true);
}

tresult CAudioWrapperVST3::initialize(FUnknown* context)
{
    CFPUState guard;
    tresult const result = SingleComponentEffect::initialize(context);
    if (result != kResultOk)
        return result;
    if (!coreInitialized) {
        long code = init();
        if (code) {
            CSystem::echoErrorCodeInfo(code);
            // The host releases us without terminate: leave nothing half made.
            SingleComponentEffect::terminate();
            return kResultFalse;
        }
        postInit();
        programListId = ProgramListId;
        rootUnit.id = kRootUnitId;
        rootUnit.parentUnitId = kNoParentUnitId;
        UString::assign(rootUnit.name, 128, "Root");
        rootUnit.programListId = programListId;
        coreInitialized = true;
    }

    addAudioInput("Audio In", SpeakerArr::kStereo, kMain, kDefaultActive);
    addAudioOutput("Audio Out", SpeakerArr::kStereo, kMain, kDefaultActive);
    addEventInput("MIDI In", 1, kMain, kDefaultActive);
    if (useSidechain)
        addAudioInput("Sidechain", SpeakerArr::kStereo, kAux, 0);

    parameters.init(10, 100);
    CAudioHostParamList* list = getHostParamList();
    int const count = list ? list->getHostParamCount() : 0;
    for (int i = 0; i < count; ++i) {
        if (CAudioHostParam* hostParam = list->getHostParam(i))
            parameters.addParameter(new CAudioWrapperVST3Parameter(*hostParam, i, paramTexts));
    }
    programParameter = new CAudioWrapperVST3ProgramParameter(ParamID(programListId), getParamRegistry(),
                                                             static_cast<CAudioWrapper*>(this));
    if (!parameters.addParameter(programParameter))
        programParameter = nullptr;
    // An instance that starts from the user's default preset: the host
    // reads the values at its first call that hands over state or
    // activates, where it knows the parameter list.
    if (isAwayFromDefaults())
        pendingRestartFlags |= IComponentHandler::kParamValuesChanged;
    applyBusLayout();
    runPostedWork();
    return kResultOk;
}

tresult CAudioWrapperVST3::terminate()
{
    CFPUState guard;
    if (coreInitialized && isInitialized())
        finishProcessing();
    // The container releases the program parameter: no pointer may outlive it.
    programParameter = nullptr;
    pendingRestartFlags = 0;
    return SingleComponentEffect::terminate();
}

bool CAudioWrapperVST3::isApplyingHostValues() const
{
    return hostValueThreads.isMarked();
}

int CAudioWrapperVST3::coreInputChannels(int main, int out) const
{
    // Without an input the core runs on silence in the output's layout.
    if (main <= 0)
        return out < intChannelCount ? out : intChannelCount;
    if (main == 1 && out == 2 && intChannelCount >= 2)
        return 2;
    return main;
}

void CAudioWrapperVST3::applyBusLayout()
{
    if (!coreInitialized)
        return;
    Bus const* in = getBus(kAudio, kInput, 0);
    Bus const* out = getBus(kAudio, kOutput, 0);
    Bus const* side = useSidechain ? getBus(kAudio, kInput, 1) : nullptr;
    int const outs = out && out->active ? std::popcount(out->arrangement) : 0;
    int const mains = in && in->active ? std::popcount(in->arrangement) : 0;
    int const sides = side && side->active ? std::popcount(side->arrangement) : 0;
    applyHostLayout(coreInputChannels(mains, outs), sides, outs);
}

void CAudioWrapperVST3::applyHostLayout(int main, int side, int out)
{
    // A block running now (a host that changes its buses while it processes)
    // would meet the graph half built.
    if (!processGate.tryLock()) {
        requestLayout(main, side, out);
        return;
    }
    setHostChannelCounts(main, side, out);
    if (applyLayoutChange() && getAudioEnv()->isProcessing)
        primeGraph();
    processGate.unlock();
}

void CAudioWrapperVST3::requestLayout(int main, int side, int out)
{
    requestedLayout.store(packLayout(main, side, out), std::memory_order_release);
}

void CAudioWrapperVST3::catchUpHostLayout()
{
    if (isRefusedBlockSeen.exchange(false, std::memory_order_acquire))
        CConsole::logLine(CString("plugin"),
                          "A host block with more channels than the instance takes (%i) was answered with silence.",
                          intChannelCount);
    if (int const mode = requestedMode.exchange(0, std::memory_order_acquire))
        setOffline(mode == ModeOffline);
    uint32_t const wanted = requestedLayout.exchange(0, std::memory_order_acquire);
    if (!wanted || !isLive())
        return;
    int const main = int(wanted >> 16 & 0xff);
    int const side = int(wanted >> 8 & 0xff);
    int const out = int(wanted & 0xff);
    if (main + side == inputChannelCount && side == sidechainChannelCount && out == outputChannelCount)
        return;
    CConsole::logLine(CString("plugin"),
                      "Host blocks with %i+%i inputs and %i outputs do not fit the layout in force (%i+%i, %i): "
                      "laid out for them.",
                      main, side, out, inputChannelCount - sidechainChannelCount, sidechainChannelCount,
                      outputChannelCount);
    applyHostLayout(main, side, out);
}

tresult CAudioWrapperVST3::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
    CFPUState guard;
    tresult const result = SingleComponentEffect::activateBus(type, dir, index, state);
    if (result == kResultTrue && type == kAudio)
        applyBusLayout();
    return result;
}

tresult CAudioWrapperVST3::setActive(TBool state)
{
    CFPUState guard;
    if (!isLive())
        return kResultFalse;
    if (state) {
        applyBusLayout();
        // Hosts deactivate to reset: nothing of the last activation sounds.
        if (CAudioProcessBase* main = getMainProcess())
            main->clear();
        if (modOutput)
            modOutput->clear();
    }
    sendPendingRestart();
    return kResultOk;
}

bool CAudioWrapperVST3::isAwayFromDefaults()
{
    CAudioHostParamList* list = getHostParamList();
    int const count = list ? list->getHostParamCount() : 0;
    for (int i = 0; i < count; ++i) {
        Parameter* parameter = parameters.getParameter(ParamID(i));
        // A factory value kept in single precision is no value of its own.
        if (parameter && std::fabs(parameter->getNormalized() - parameter->getInfo().defaultNormalizedValue) > 1e-6)
            return true;
    }
    return false;
}

void CAudioWrapperVST3::sendPendingRestart()
{
    int32 const flags = pendingRestartFlags;
    if (!flags || !componentHandler)
        return;
    pendingRestartFlags = 0;
    componentHandler->restartComponent(flags);
}

tresult CAudioWrapperVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                              int32 numOuts)
{
    CFPUState guard;
    if (numIns < 1 || numOuts < 1 || !inputs || !outputs || !isLive())
        return kResultFalse;
    int const mainCount = std::popcount(inputs[0]);
    int const outCount = std::popcount(outputs[0]);
    int const sideCount = useSidechain && numIns >= 2 ? std::popcount(inputs[1]) : 0;
    int const c = intChannelCount;
    if (mainCount < 1 || mainCount > c || outCount > c || outCount < 1 || sideCount > MaxSidechainChannels ||
        mainCount + sideCount > c)
        return kResultFalse;
    if (mainCount != outCount && mainCount != 1 && outCount != 2)
        return kResultFalse;

    removeAudioBusses();
    addAudioInput("Audio In", inputs[0], kMain, kDefaultActive);
    addAudioOutput("Audio Out", outputs[0], kMain, kDefaultActive);
    if (sideCount >= 1) {
        addAudioInput("Sidechain", inputs[1], kAux, 0);
        updateChannelNames(inputs[0], inputs[1]);
    } else {
        updateChannelNames(inputs[0], 0);
    }
    applyBusLayout();
    return kResultOk;
}

void CAudioWrapperVST3::updateChannelNames(SpeakerArrangement main, SpeakerArrangement sidechain)
{
    CSyncKeeper hold(syncObject);
    inChannelNames.clear();
    for (int bit = 0; bit < 64; ++bit) {
        if (main & (SpeakerArrangement(1) << bit))
            inChannelNames.add(CString(ChNames[bit]));
    }
    sidechainChannelNames.clear();
    hasHostChannelNames = true;
    for (int bit = 0; bit < 64; ++bit) {
        if (sidechain & (SpeakerArrangement(1) << bit))
            sidechainChannelNames.add(CString(ChNames[bit]));
    }
    updateRouting(true, nullptr, nullptr);
}

tresult CAudioWrapperVST3::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultOk : kResultFalse;
}

uint32 CAudioWrapperVST3::getLatencySamples()
{
    CFPUState guard;
    if (!isLive())
        return 0;
    markLatencyChange();
    int32_t const latency = getAudioEnv()->latency;
    return latency > 0 ? uint32(latency) : 0;
}

uint32 CAudioWrapperVST3::getTailSamples()
{
    CFPUState guard;
    if (!isLive())
        return 0;
    double const t = tailSeconds * getAudioEnv()->sampleRate;
    if (!(t > 0.0))
        return 0;
    if (t >= 4294967295.0)
        return 0xFFFFFFFFu;
    return uint32(t + 0.5);
}

void CAudioWrapperVST3::setOffline(bool isOffline)
{
    requestedMode.store(0, std::memory_order_relaxed);
    if (isOffline == offline.load(std::memory_order_relaxed))
        return;
    offline.store(isOffline, std::memory_order_relaxed);
    updateHostOversamplingMode(isOffline);
}

tresult CAudioWrapperVST3::setupProcessing(ProcessSetup& setup)
{
    CFPUState guard;
    // A rate no host runs at would size the delay lines past all reason.
    if (!isLive() || !(setup.sampleRate >= MinSampleRate && setup.sampleRate <= MaxSampleRate) ||
        canProcessSampleSize(setup.symbolicSampleSize) != kResultOk)
        return kResultFalse;
    updateSampleRate(setup.sampleRate);
    setHostMaxBlockLength(setup.maxSamplesPerBlock);
    setOffline(setup.processMode == kOffline);
    applyBusLayout();
    processSetup = setup;
    return kResultOk;
}

tresult CAudioWrapperVST3::setProcessing(TBool state)
{
    CFPUState guard;
    if (!isLive())
        return kResultFalse;
    if (state)
        startProcessing();
    else
        finishProcessing();
    return kResultOk;
}

void CAudioWrapperVST3::queueAutomation(IParameterChanges* changes)
{
    int32 const queues = changes->getParameterCount();
    CAudioHostParamList* list = getHostParamList();
    int32 const known = list ? list->getHostParamCount() : 0;
    for (int32 i = 0; i < queues; ++i) {
        IParamValueQueue* queue = changes->getParameterData(i);
        if (!queue)
            continue;
        ParamID const id = queue->getParameterId();
        if (id >= ParamID(known))
            continue;
        int32 const n = queue->getPointCount();
        if (n <= 0)
            continue;
        int32 const m = n < MaxPointsPerQueue ? n : MaxPointsPerQueue;
        // The first and the last point always, evenly spread points between.
        for (int32 k = 0; k < m; ++k) {
            int32 const j = k < m - 1 ? int32((int64(k) * n) / m) : n - 1;
            int32 offset = 0;
            ParamValue value = 0.0;
            // NaN is no value; the rest is taken at the nearer end of 0..1,
            // as a value set through the controller is.
            if (queue->getPoint(j, offset, value) != kResultOk || std::isnan(value))
                continue;
            value = Parameter::toUnitRange(value);
            CExtEvent event;
            event.sampleOffset = offset;
            event.type = CExtEvent::TypeAutomation;
            event.index = int32_t(id);
            event.value = value;
            addExtEvent(event);
        }
    }
}

void CAudioWrapperVST3::applyQueuedEvents()
{
    if (extEventCount == 0)
        return;
    // No samples to place them in: every point applies now, in order.
    for (int i = 0; i < extEventCount; ++i)
        extEvents[i].sampleOffset = 0;
    prepareExtEvents();
    int length = 1;
    handleExtEvents(length);
    processEnv.paramCollector->distributeEvents();
    finishExtEvents();
}

bool CAudioWrapperVST3::applyLayoutChange()
{
    // Tried only: while another thread holds the lock, the next block looks.
    CPlatSpinLock& lock = getAudioEnv()->spinLock;
    if (!lock.tryLock())
        return false;
    bool const changed = isIOConfigChanged;
    lock.unlock();
    if (!changed)
        return false;
    // Editors are told, the input port is described again, then the routing.
    updateIOConfig();
    updateRouting(true, nullptr, nullptr);
    return true;
}

void CAudioWrapperVST3::silenceOutputs(ProcessData& data, int first)
{
    if (data.numOutputs < 1 || !data.outputs || data.numSamples <= 0)
        return;
    AudioBusBuffers& out = data.outputs[0];
    if (first < 0)
        first = 0;
    if (out.numChannels <= first || !out.channelBuffers32)
        return;
    for (int32 c = first; c < out.numChannels; ++c) {
        if (data.symbolicSampleSize == kSample64) {
            if (out.channelBuffers64[c])
                std::memset(out.channelBuffers64[c], 0, sizeof(double) * size_t(data.numSamples));
        } else if (out.channelBuffers32[c]) {
            std::memset(out.channelBuffers32[c], 0, sizeof(float) * size_t(data.numSamples));
        }
    }
    uint64 const all = out.numChannels >= 64 ? ~uint64(0) : (uint64(1) << out.numChannels) - 1;
    uint64 const below = first >= 64 ? ~uint64(0) : (uint64(1) << first) - 1;
    out.silenceFlags = first == 0 ? all : out.silenceFlags | (all & ~below);
}

tresult CAudioWrapperVST3::process(ProcessData& data)
{
    CFPUState guard;
    if (!isLive())
        return kNotInitialized;
    // The main thread is laying the core out: this block is silent.
    if (!processGate.tryLock()) {
        silenceOutputs(data, 0);
        return kResultOk;
    }
    tresult const result = processBlock(data);
    processGate.unlock();
    return result;
}

tresult CAudioWrapperVST3::processBlock(ProcessData& data)
{
    // What the host hands in here is its own: none of it goes back.
    HostValueScope fromHost(hostValueThreads);
    // A new process mode writes parameters: the main thread does that.
    bool const isOfflineBlock = data.processMode == kOffline;
    if (isOfflineBlock != offline.load(std::memory_order_relaxed)) {
        getAudioEnv()->isOffline.store(isOfflineBlock);
        requestedMode.store(isOfflineBlock ? ModeOffline : ModeRealtime, std::memory_order_release);
    }
    // Whichever thread the host runs blocks on, the event lists take no
    // memory and the core takes the audio thread's lock-free path.
    CAudioEventList::CFixedNodesScope fixedNodes;
    if (data.inputParameterChanges)
        queueAutomation(data.inputParameterChanges);

    if (data.numOutputs <= 0 || !data.outputs) {
        applyQueuedEvents();
        return kResultOk;
    }

    bool const wide = data.symbolicSampleSize == kSample64;
    // No input bus: the block runs on silence.
    bool const hasInput = data.numInputs > 0 && data.inputs;
    AudioBusBuffers const* mainIn = hasInput ? &data.inputs[0] : nullptr;
    AudioBusBuffers& mainOut = data.outputs[0];
    AudioBusBuffers const* sideIn = data.numInputs >= 2 && data.inputs && useSidechain ? &data.inputs[1] : nullptr;
    int const main = mainIn ? mainIn->numChannels : 0;
    int const out = mainOut.numChannels;
    int const side = sideIn ? sideIn->numChannels : 0;
    // More channels than the instance can take: the block is refused rather
    // than run past the core's tables.
    if (main < 0 || out < 0 || main > intChannelCount || out > intChannelCount || side < 0 ||
        side > MaxSidechainChannels || main + side > intChannelCount) {
        applyQueuedEvents();
        silenceOutputs(data, 0);
        isRefusedBlockSeen.store(true, std::memory_order_release);
        return kInvalidArgument;
    }
    if (data.numSamples <= 0) {
        applyQueuedEvents();
        return kResultOk;
    }

    // The block runs in the layout in force: building another one takes
    // memory, so a host whose buffers do not fit it has its layout built by
    // the main thread, and until then missing channels read as silence and
    // channels past the layout are written silent.
    int const forceSide = sidechainChannelCount;
    int const forceMain = inputChannelCount - forceSide;
    int const forceOut = outputChannelCount;
    int const coreMain = coreInputChannels(main, out);
    if (coreMain != forceMain || side != forceSide || out != forceOut)
        requestLayout(coreMain, side, out);
    void* const* hostIns = mainIn && main > 0 ? reinterpret_cast<void* const*>(mainIn->channelBuffers32) : nullptr;
    void* ins[MaxOutputChannels] = {};
    for (int c = 0; c < forceMain && c < MaxOutputChannels; ++c) {
        // A mono input feeds both sides of a stereo graph.
        int const from = main == 1 && forceMain == 2 ? 0 : c;
        ins[c] = hostIns && from < main ? hostIns[from] : nullptr;
    }
    void* sides[MaxSidechainChannels] = {};
    void* const* hostSides = sideIn ? reinterpret_cast<void* const*>(sideIn->channelBuffers32) : nullptr;
    // A side chain the host marks silent is read as silence.
    uint64 const sideMask = side >= 1 && side <= MaxSidechainChannels ? (uint64(1) << side) - 1 : 0;
    if (hostSides && sideMask && (sideIn->silenceFlags & sideMask) != sideMask)
        for (int c = 0; c < forceSide && c < side && c < MaxSidechainChannels; ++c)
            sides[c] = hostSides[c];
    void* const* hostOuts = reinterpret_cast<void* const*>(mainOut.channelBuffers32);
    void* outs[MaxOutputChannels] = {};
    for (int c = 0; c < forceOut && c < MaxOutputChannels; ++c)
        outs[c] = hostOuts && c < out ? hostOuts[c] : nullptr;

    setSampleFormats(wide, false);
    sidechainBuffers = sides;
    mainOut.silenceFlags = 0;
    performProcess(ins, outs, data.numSamples);
    sidechainBuffers = nullptr;
    silenceOutputs(data, forceOut);
    return kResultOk;
}

tresult CAudioWrapperVST3::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
    if (unitIndex != 0)
        return kResultFalse;
    info = rootUnit;
    return kResultOk;
}

tresult CAudioWrapperVST3::selectUnit(UnitID unitId)
{
    if (unitId != 0)
        return kResultFalse;
    selectedUnit = unitId;
    return kResultOk;
}

tresult CAudioWrapperVST3::getProgramListInfo(int32 listIndex, ProgramListInfo& info)
{
    if (listIndex != 0 || !programParameter)
        return kResultFalse;
    programParameter->refreshProgramCount();
    info.id = programListId;
    UString::assign(info.name, 128, "Programs");
    info.programCount = programParameter->getProgramCount();
    return kResultOk;
}

tresult CAudioWrapperVST3::getProgramName(ProgramListID listId, int32 programIndex, String128 name)
{
    if (listId != programListId || !programParameter || !name)
        return kResultFalse;
    CFPUState guard;
    UString::assign(name, 128, programParameter->getProgramDisplayName(programIndex));
    return kResultOk;
}

tresult CAudioWrapperVST3::getProgramInfo(ProgramListID, int32, char8 const*, String128)
{
    return kResultFalse;
}

tresult CAudioWrapperVST3::hasProgramPitchNames(ProgramListID, int32)
{
    return kResultFalse;
}

tresult CAudioWrapperVST3::getProgramPitchName(ProgramListID, int32, int16, String128)
{
    return kResultFalse;
}

tresult CAudioWrapperVST3::getUnitByBus(int32, int32, int32, int32, UnitID&)
{
    return kResultFalse;
}

tresult CAudioWrapperVST3::setUnitProgramData(int32, int32, IBStream*)
{
    return kResultFalse;
}

void CAudioWrapperVST3::setAutomationValue(int index, double value)
{
    Parameter* parameter = parameters.getParameter(ParamID(index));
    if (!parameter || !parameter->isTypeOf("CAudioWrapperVST3Parameter", false))
        return;
    static_cast<CAudioWrapperVST3Parameter*>(parameter)->setValueFromCore(value);
    if (!isHostNotifyEnabled || isApplyingHostValues())
        return;
    // Hosts record automation only inside a gesture: a lone value (an undo
    // step, a loaded preset) is one of its own.
    bool const isLone = !openEdits.findNode(index);
    if (isLone)
        beginEdit(ParamID(index));
    performEdit(ParamID(index), value);
    if (isLone)
        endEdit(ParamID(index));
}

void CAudioWrapperVST3::performBeginParamEdit(int index)
{
    if (isApplyingHostValues())
        return;
    ++openEdits[index];
    beginEdit(ParamID(index));
}

void CAudioWrapperVST3::performEndParamEdit(int index)
{
    if (isApplyingHostValues())
        return;
    if (auto* open = openEdits.findNode(index); open && --open->value <= 0)
        openEdits.eraseNode(open);
    endEdit(ParamID(index));
}

void CAudioWrapperVST3::updateProgramDisplay()
{
    if (!programParameter)
        return;
    bool const resized = programParameter->refreshProgramCount();
    ParamValue const value = programParameter->showCurrentProgram();
    if (isApplyingHostValues()) {
        // The host chose it (or loaded it): it hears of a new bank size
        // later, never from inside its own call.
        if (resized)
            pendingRestartFlags |= IComponentHandler::kParamTitlesChanged;
        return;
    }
    ParamID const id = ParamID(programListId);
    beginEdit(id);
    performEdit(id, value);
    endEdit(id);
    if (!componentHandler)
        return;
    if (auto unitHandler = queryInterfaceOf<IUnitHandler>(componentHandler))
        unitHandler->notifyProgramListChange(programListId, kAllProgramInvalid);
    // A bank of another size changes the program parameter's steps.
    if (resized)
        componentHandler->restartComponent(IComponentHandler::kParamTitlesChanged);
}

void CAudioWrapperVST3::handleExtEventAutomation(CExtEvent const& event)
{
    if (Parameter* parameter = parameters.getParameter(ParamID(event.index)))
        parameter->setNormalized(event.value);
}

IPlugView* CAudioWrapperVST3::createView(FIDString name)
{
    // An instance not initialised (or terminated) has no tree to show.
    if (!name || std::strcmp(name, "editor") != 0 || !isLive())
        return nullptr;
    CFPUState guard;
    return new CAudioWrapperVST3Editor(this);
}

void CAudioWrapperVST3::runPostedWork()
{
    CPlatMainLoop& loop = CPlatMainLoop::instance();
    if (loop.isMainThread())
        loop.pump();
}

void CAudioWrapperVST3::applyAutomationFromAudio(int index, double value, bool handedOver)
{
    // The host reads back what its automation set; it is the host's own
    // value, so none of it goes back as an edit.
    HostValueScope fromHost(hostValueThreads);
    Parameter* parameter = parameters.getParameter(ParamID(index));
    if (parameter && parameter->isTypeOf("CAudioWrapperVST3Parameter", false))
        static_cast<CAudioWrapperVST3Parameter*>(parameter)->setValueFromCore(value);
    CAudioWrapper::applyAutomationFromAudio(index, value, handedOver);
}

tresult CAudioWrapperVST3::setComponentState(IBStream* state)
{
    if (coreInitialized)
        catchUpAutomation();
    runPostedWork();
    if (!isLive())
        return kResultFalse;
    tresult const result = SingleComponentEffect::setComponentState(state);
    // Ardour hands the component's state over right after it read the
    // parameter list: the first moment it can read the values.
    sendPendingRestart();
    return result;
}

tresult CAudioWrapperVST3::setParamNormalized(ParamID id, ParamValue value)
{
    // What the audio thread took from the automation comes first, so that
    // this value is the later one.
    if (coreInitialized)
        catchUpAutomation();
    tresult result = kResultFalse;
    {
        HostValueScope fromHost(hostValueThreads);
        result = SingleComponentEffect::setParamNormalized(id, value);
    }
    runPostedWork();
    return result;
}

ParamValue CAudioWrapperVST3::getParamNormalized(ParamID id)
{
    if (coreInitialized)
        catchUpAutomation();
    return SingleComponentEffect::getParamNormalized(id);
}

tresult CAudioWrapperVST3::getProcessorState(IBStream* state)
{
    CFPUState guard;
    runPostedWork();
    if (!isLive() || !state)
        return kResultFalse;
    catchUpAutomation();
    COutputStreamVST out(state);
    long code = storePresetData(out);
    return isError(code) ? kResultFalse : kResultOk;
}

tresult CAudioWrapperVST3::setProcessorState(IBStream* state)
{
    CFPUState guard;
    runPostedWork();
    if (!isLive() || !state)
        return kResultFalse;
    catchUpAutomation();
    long code = 0;
    {
        HostValueScope fromHost(hostValueThreads);
        CInputStreamVST in(state);
        code = loadPresetData(in);
    }
    if (isError(code))
        return kResultFalse;
    // The program the state brought, then every value read again at once.
    if (programParameter)
        programParameter->showCurrentProgram();
    int32 const flags = IComponentHandler::kParamValuesChanged | pendingRestartFlags;
    pendingRestartFlags = 0;
    if (componentHandler)
        componentHandler->restartComponent(flags);
    return kResultOk;
}

} // namespace ziq
