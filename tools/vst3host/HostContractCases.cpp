/*
 * Runs a series of contract cases against one effect class of a loaded VST3 factory; each case
 * prints what it measured and reports every failed expectation through check. Instance creates and
 * initializes a component, takes its processor, controller and unit-info interfaces, installs a
 * CountingHandler, and sorts the parameters into the program-change one, the bypass one and the
 * automatable list. Block holds the 32-bit channel buffers that Instance::run hands to process.
 * HostView models the values two kinds of host believe a parameter has, refreshed only when the
 * effect asks for a restart with kParamValuesChanged. playContractCases calls the cases in a fixed
 * order, and the default-preset case must come last.
 */
#include "HostContractCases.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "HostAllocationCount.h"
#include "HostCheck.h"
#include "HostObjects.h"

namespace vst3host {

namespace {

// Counts the edits that reach the host from any thread; may hand each one
// straight back as Ardour does (single precision, before the call returns).
class CountingHandler : public HostUnknown<IComponentHandler> {
public:
    // Only counts; the answer is always kResultOk, so the effect never sees a refused edit.
    tresult beginEdit(ParamID) override
    {
        ++begins;
        return kResultOk;
    }
    tresult performEdit(ParamID id, ParamValue value) override
    {
        ++performs;
        // With echoTo set, the value is narrowed to float and written straight back into the
        // controller before performEdit returns. For example, 0.123456789 comes back near
        // 0.12345679. An edit sent during a state load would therefore change the restored value
        // and break the byte-exact round trip in nothingGoesBack.
        if (echoTo)
            echoTo->setParamNormalized(id, double(float(value)));
        return kResultOk;
    }
    tresult endEdit(ParamID) override
    {
        ++ends;
        return kResultOk;
    }
    tresult restartComponent(int32 flags) override
    {
        ++restarts;
        // Only the flags of the latest restart are kept; HostView::follow tests
        // kParamValuesChanged against them. With two restarts between looks, only the second one's
        // flags are seen.
        lastRestart = flags;
        return kResultOk;
    }
    // The sum of all three kinds of edit; nothingGoesBack requires it to stay 0.
    int edits() const { return begins + performs + ends; }
    // Atomic because nothingGoesBack's second thread writes parameters while the main thread
    // processes, so an edit could arrive from either thread.
    std::atomic<int> begins{0}, performs{0}, ends{0}, restarts{0};
    std::atomic<int32> lastRestart{0};
    IEditController* echoTo = nullptr;
};

// Channel buffers of one block, 32-bit.
struct Block {
    // inPtrs and outPtrs point into these vectors and are filled once in the constructor. The
    // inner vectors must keep their size afterwards (assign with the same size is fine), or the
    // pointers dangle.
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtrs, outPtrs;

    // Every sample starts at 0; Block(1, 2, 512) gives one input and two outputs of 512 zeros
    // each.
    Block(int inChannels, int outChannels, int frames)
        : in(size_t(inChannels), std::vector<float>(size_t(frames), 0.0f)),
          out(size_t(outChannels), std::vector<float>(size_t(frames), 0.0f))
    {
        for (auto& channel : in)
            inPtrs.push_back(channel.data());
        for (auto& channel : out)
            outPtrs.push_back(channel.data());
    }

    // The largest absolute output sample over all channels. std::fmax returns the other argument
    // when one is NaN, so NaN samples do not raise the peak.
    double peak() const
    {
        double p = 0.0;
        for (auto const& channel : out)
            for (float s : channel)
                p = std::fmax(p, std::fabs(double(s)));
        return p;
    }
};

// One instance of the class with the host objects it holds.
class Instance {
public:
    // If createInstance or initialize fails, the interface fields stay null and ready() is false.
    // A component whose initialize failed is still held, so the destructor deactivates, terminates
    // and releases it.
    Instance(IPluginFactory* factory, char const* classId)
    {
        void* obj = nullptr;
        if (factory->createInstance(classId, IComponent::iid.data(), &obj) != kResultOk || !obj)
            return;
        component = static_cast<IComponent*>(obj);
        if (component->initialize(&context) != kResultOk)
            return;
        // All three interfaces are asked of the component object itself; any that is missing stays
        // null and makes ready() false.
        processor = ask<IAudioProcessor>(component);
        controller = ask<IEditController>(component);
        units = ask<IUnitInfo>(component);
        // The handler is installed before any case runs, so every edit or restart from later calls
        // is counted.
        if (controller)
            controller->setComponentHandler(&handler);
        // The program-change parameter is kept out of automatable even when it can automate, and
        // if several carry the flag the last one wins. The bypass parameter can be both bypassId
        // and automatable. programId and bypassId stay 0 when no parameter has the flag.
        for (int32 i = 0; controller && i < controller->getParameterCount(); ++i) {
            ParameterInfo info{};
            controller->getParameterInfo(i, info);
            if (info.flags & ParameterInfo::kIsProgramChange) {
                programId = info.id;
                programSteps = info.stepCount;
            } else if (info.flags & ParameterInfo::kCanAutomate) {
                automatable.push_back(info.id);
            }
            if (info.flags & ParameterInfo::kIsBypass)
                bypassId = info.id;
        }
    }
    // Teardown runs in host order: stop processing, deactivate, terminate. After that the four
    // interfaces are released, unit info first and component last, each non-null one exactly once.
    ~Instance()
    {
        if (processor)
            processor->setProcessing(0);
        if (component) {
            component->setActive(0);
            component->terminate();
        }
        // Members such as context and handler are destroyed only after this body, so the effect
        // can still reach them while it is being released.
        for (FUnknown* held : {static_cast<FUnknown*>(units), static_cast<FUnknown*>(controller),
                               static_cast<FUnknown*>(processor), static_cast<FUnknown*>(component)})
            if (held)
                held->release();
    }
    Instance(Instance const&) = delete;
    Instance& operator=(Instance const&) = delete;

    // Each case returns early when this is false, after its check has counted the failure.
    bool ready() const { return component && processor && controller && units; }

    // A real host's order: set-up, buses, arrangement, activation, start.
    bool start(double rate, SpeakerArrangement in = SpeakerArr::kStereo, SpeakerArrangement out = SpeakerArr::kStereo)
    {
        // Realtime, 32-bit samples, at most 512 samples per block; every Block used by the cases
        // is 512 frames or fewer.
        ProcessSetup setup{kRealtime, kSample32, 512, rate};
        bool ok = processor->setupProcessing(setup) == kResultOk;
        // ok sits on the right of &&, so every later step still runs after an earlier one fails.
        // The result is true only when all six calls succeed.
        ok = component->activateBus(kAudio, kInput, 0, 1) == kResultTrue && ok;
        ok = component->activateBus(kAudio, kOutput, 0, 1) == kResultTrue && ok;
        ok = processor->setBusArrangements(&in, 1, &out, 1) == kResultOk && ok;
        ok = component->setActive(1) == kResultOk && ok;
        return processor->setProcessing(1) == kResultOk && ok;
    }

    // The Block is wrapped as one input and one output bus. With withInput false, no input bus is
    // passed at all (numInputs 0, inputs null). frames must not exceed the Block's channel length.
    tresult run(Block& b, int frames, IParameterChanges* changes = nullptr, bool withInput = true)
    {
        AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = int32(b.in.size());
        inBus.channelBuffers32 = b.inPtrs.data();
        outBus.numChannels = int32(b.out.size());
        outBus.channelBuffers32 = b.outPtrs.data();
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numInputs = withInput ? 1 : 0;
        data.inputs = withInput ? &inBus : nullptr;
        data.numOutputs = 1;
        data.outputs = &outBus;
        data.inputParameterChanges = changes;
        return processor->process(data);
    }

    // A call with no samples and no buses that carries only changes.
    tresult flush(IParameterChanges* changes)
    {
        // numSamples is 0 and there are no buses: the call that passes parameter changes without
        // audio.
        ProcessData data{};
        data.inputParameterChanges = changes;
        return processor->process(data);
    }

    // A failed getState is counted, but whatever bytes were written are still returned, possibly
    // none.
    std::vector<unsigned char> state()
    {
        MemoryStream stream;
        check(component->getState(&stream) == kResultOk, "getState");
        return stream.bytes;
    }
    // The same bytes go to the component, and only on success to the controller, as a host hands
    // them over.
    tresult load(std::vector<unsigned char> const& bytes)
    {
        MemoryStream stream;
        stream.bytes = bytes;
        tresult const result = component->setState(&stream);
        // The stream is rewound because setState left it at its read position; without this the
        // controller would read from the end.
        stream.pos = 0;
        if (result == kResultOk)
            controller->setComponentState(&stream);
        // Only the component's answer is returned; the controller's result is not looked at.
        return result;
    }
    // The normalized value of program index `index`; for example, with 9 steps program(3) is 3/9 ≈
    // 0.3333. With no program parameter (0 steps) it gives 0.0.
    double program(int index) const { return programSteps > 0 ? double(index) / double(programSteps) : 0.0; }

    // The effect keeps the addresses of context and handler, which is why Instance cannot be
    // copied.
    HostApplication context;
    CountingHandler handler;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    IUnitInfo* units = nullptr;
    ParamID programId = 0;
    int32 programSteps = 0;
    ParamID bypassId = 0;
    std::vector<ParamID> automatable;
};

// After one processed block, the instance is stopped and terminated, and then every interface must
// refuse work. A second terminate must still succeed, and a new initialize must bring back the
// program list and processing. The fields stay set, so the destructor later tears down the
// re-initialized instance.
void callsAfterTerminate(IPluginFactory* factory, char const* cid)
{
    Instance fx(factory, cid);
    check(fx.ready() && fx.start(44100.0), "an instance for the calls after terminate");
    if (!fx.ready())
        return;
    Block b(2, 2, 64);
    fx.run(b, 64);
    fx.processor->setProcessing(0);
    fx.component->setActive(0);
    check(fx.component->terminate() == kResultOk, "terminate");
    ProgramListInfo list{};
    String128 name{};
    check(fx.units->getProgramListInfo(0, list) != kResultOk, "no program list after terminate");
    // A program name is asked with list id 999 and index 1, after terminate.
    check(fx.units->getProgramName(999, 1, name) != kResultOk, "no program name after terminate");
    MemoryStream stream;
    check(fx.component->getState(&stream) != kResultOk, "no state after terminate");
    // Forty filler bytes give setState a non-empty stream, so a refusal cannot come from empty
    // input alone.
    stream.bytes.assign(40, 0x33);
    check(fx.component->setState(&stream) != kResultOk, "no state load after terminate");
    check(fx.run(b, 64) != kResultOk, "no processing after terminate");
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    check(fx.processor->setupProcessing(setup) != kResultOk, "no set-up after terminate");
    check(fx.controller->getParameterCount() == 0, "no parameters after terminate");
    check(fx.controller->setParamNormalized(3, 0.5) != kResultOk, "no parameter write after terminate");
    check(fx.component->terminate() == kResultOk, "a second terminate");
    check(fx.component->initialize(&fx.context) == kResultOk, "initialize after terminate");
    check(fx.units->getProgramListInfo(0, list) == kResultOk && list.programCount > 0,
          "the program list after a new initialize");
    // The handler is given again after the new initialize, so the restarted instance still reports
    // to it.
    fx.controller->setComponentHandler(&fx.handler);
    // The restart uses 48000 Hz, not the 44100 Hz of the first start.
    check(fx.start(48000.0) && fx.run(b, 64) == kResultOk, "processing after a new initialize");
    std::printf("contract: calls after terminate answered\n");
}

// Every automatable parameter swept through the blocks' changes, at points
// that cut each block into sub-blocks of changing lengths, and every
// program chosen as hosts choose one.
void noAllocationsInProcess(IPluginFactory* factory, char const* cid)
{
    // Sanitizer builds count nothing, so the case only reports that and returns.
    if (!HostAllocationCount::available()) {
        std::printf("contract: allocations not counted in this build\n");
        return;
    }
    {
        // The count sees what it is there to see.
        void* (*volatile allocate)(std::size_t) = std::malloc;
        HostAllocationCount count;
        void* p = allocate(24);
        // Exactly one allocation is expected, since the count opened just before and only the
        // single malloc ran.
        check(count.allocations() == 1, "the allocation count sees an allocation");
        std::free(p);
    }
    // A fresh instance for each rate, so set-up and activation allocations at that rate fall
    // outside the counted calls.
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        Instance fx(factory, cid);
        check(fx.ready() && fx.start(rate), "an instance for the allocation count");
        if (!fx.ready())
            return;
        int const frames = 512;
        Block b(2, 2, frames);
        long allocations = 0;
        int firstBlock = -1;
        for (int k = 0; k < 2000; ++k) {
            // At k = 50, 150, 250, … the program is chosen through the controller, outside the
            // count. The index (k/100) % (steps+1) cycles through every program; with 9 steps, k =
            // 1050 gives index 0.
            if (k % 100 == 50)
                fx.controller->setParamNormalized(fx.programId, fx.program((k / 100) % (fx.programSteps + 1)));
            ParameterChanges changes;
            for (size_t p = 0; p < fx.automatable.size(); ++p) {
                // The bypass parameter only gets points in the first four blocks of every 500 (k %
                // 500 from 0 to 3). Otherwise it keeps its value.
                if (fx.automatable[p] == fx.bypassId && k % 500 > 3)
                    continue;
                // v wraps within 0..1, and at is a sample offset in the block. For k = 3 and p =
                // 2, at = (111 + 122) % 512 = 233. Each queue holds v at sample 0 and 1 − v at
                // `at`, so the blocks are cut at changing points.
                double const v = std::fmod(0.011 * k + 0.07 * double(p), 1.0);
                int32 const at = int32((37 * k + 61 * int(p)) % frames);
                changes.queues.emplace_back(fx.automatable[p],
                                            std::vector<std::pair<int32, double>>{{0, v}, {at, 1.0 - v}});
            }
            // A sine per channel, continuous across blocks through k*frames + i and offset in
            // phase by the channel index.
            for (size_t c = 0; c < b.in.size(); ++c)
                for (int i = 0; i < frames; ++i)
                    b.in[c][size_t(i)] = float(0.25 * std::sin(0.01 * double(k * frames + i) + double(c)));
            long now = 0;
            {
                // Only the process call sits inside the count. The changes were built before it
                // and are destroyed after it, so the host's own vector work is not counted.
                HostAllocationCount count;
                fx.run(b, frames, &changes);
                now = count.allocations();
            }
            // firstBlock keeps the first block that allocated, or -1 when none did.
            if (now > 0 && firstBlock < 0)
                firstBlock = k;
            allocations += now;
        }
        std::printf("contract: %.0f Hz, 2000 blocks: %ld system allocations inside process (first in block %d)\n", rate,
                    allocations, firstBlock);
        check(allocations == 0, "no system allocation inside process from the first block");
    }
}

// A second thread writes every parameter and reads its text while the main thread runs 2000
// blocks, each with one change. None of the values the host set may come back to it as an edit.
void nothingGoesBack(IPluginFactory* factory, char const* cid)
{
    Instance fx(factory, cid);
    check(fx.ready() && fx.start(48000.0), "an instance for the second thread");
    if (!fx.ready())
        return;
    std::atomic<bool> done{false};
    std::thread ui([&] {
        int round = 0;
        String128 text{};
        while (!done.load()) {
            for (int32 i = 0; i < fx.controller->getParameterCount(); ++i) {
                ParameterInfo info{};
                fx.controller->getParameterInfo(i, info);
                double const v = std::fmod(0.13 * (i + 1) + 0.017 * round, 1.0);
                fx.controller->setParamNormalized(info.id, v);
                fx.controller->getParamStringByValue(info.id, fx.controller->getParamNormalized(info.id), text);
            }
            ++round;
        }
    });
    Block b(2, 2, 256);
    for (int k = 0; k < 2000; ++k) {
        ParameterChanges changes;
        // With no automatable parameter, id 1 is used. The single point sits at sample k % 256
        // with value (k % 10)/10; k = 13 gives offset 13 and value 0.3.
        changes.queues.emplace_back(fx.automatable.empty() ? 1 : fx.automatable[size_t(k) % fx.automatable.size()],
                                    std::vector<std::pair<int32, double>>{{k % 256, (k % 10) / 10.0}});
        fx.run(b, 256, &changes);
    }
    // The counters are read only after join, once the writing thread has stopped.
    done = true;
    ui.join();
    std::printf("contract: a second thread's writes gave %d edits to the host\n", fx.handler.edits());
    check(fx.handler.edits() == 0, "values the host set are never sent back to it");

    // Through a state load under a host that echoes every edit.
    fx.handler.echoTo = fx.controller;
    // Program 7 and then long-digit values (id 12 gets 0.223456789) are set while the handler
    // echoes. A float-narrowed echo during the later load would show up as changed bytes.
    fx.controller->setParamNormalized(fx.programId, fx.program(7));
    for (ParamID id : fx.automatable)
        if (id != fx.bypassId)
            fx.controller->setParamNormalized(id, 0.123456789 + 0.05 * double(id % 10));
    std::vector<unsigned char> const saved = fx.state();
    // The program is moved to 2, so the load has something to restore.
    fx.controller->setParamNormalized(fx.programId, fx.program(2));
    // The restart count is taken just before the load; exactly one more restart, with
    // kParamValuesChanged, is expected.
    int const restarts = fx.handler.restarts;
    check(fx.load(saved) == kResultOk, "setState");
    check(fx.state() == saved, "the state round trip is byte-exact under an echoing host");
    check(fx.handler.edits() == 0, "a state load sends no edit");
    check(fx.handler.restarts == restarts + 1 && (fx.handler.lastRestart & IComponentHandler::kParamValuesChanged),
          "a state load asks the host once to read the values again");
    // The program parameter must show program 7 again within 1e-12.
    check(std::fabs(fx.controller->getParamNormalized(fx.programId) - fx.program(7)) < 1e-12,
          "the program parameter shows the program the state brought");
}

// Bypass changes reach the controller through flush calls with no audio, and a state saved while
// bypassed must restore bypass on. The comparisons are exact, so 1.0 and 0.0 must come back
// unrounded.
void bypassThroughAFlushAndAReload(IPluginFactory* factory, char const* cid)
{
    Instance fx(factory, cid);
    check(fx.ready() && fx.start(44100.0), "an instance for the bypass");
    if (!fx.ready())
        return;
    ParameterChanges changes;
    changes.queues.emplace_back(fx.bypassId, std::vector<std::pair<int32, double>>{{0, 1.0}});
    check(fx.flush(&changes) == kResultOk, "a flush call");
    check(fx.controller->getParamNormalized(fx.bypassId) == 1.0, "bypass on through a flush call");
    std::vector<unsigned char> const saved = fx.state();
    // The same queue is reused with its point replaced by 0.0 at sample 0.
    changes.queues[0].points = {{0, 0.0}};
    fx.flush(&changes);
    check(fx.controller->getParamNormalized(fx.bypassId) == 0.0, "bypass off through a flush call");
    check(fx.load(saved) == kResultOk, "setState");
    check(fx.controller->getParamNormalized(fx.bypassId) == 1.0, "a state saved bypassed reloads bypassed");
}

// Mono in, stereo out: a 0.5 impulse in the first sample, followed by 40 silent blocks.
void monoIntoStereo(IPluginFactory* factory, char const* cid)
{
    Instance fx(factory, cid);
    check(fx.ready() && fx.start(44100.0, SpeakerArr::kMono, SpeakerArr::kStereo), "mono in, stereo out");
    if (!fx.ready())
        return;
    Block b(1, 2, 512);
    b.in[0][0] = 0.5f;
    check(fx.run(b, 512) == kResultOk, "a mono block");
    double energy[2] = {0.0, 0.0};
    // Each pass sums the energy of the block already run and then runs the next, so the output of
    // the last run is not summed.
    for (int k = 0; k < 40; ++k) {
        for (int c = 0; c < 2; ++c)
            for (float s : b.out[size_t(c)])
                energy[c] += double(s) * double(s);
        b.in[0][0] = 0.0f;
        fx.run(b, 512);
    }
    std::printf("contract: mono into stereo, energy L %.6f R %.6f\n", energy[0], energy[1]);
    // Each side needs more than half the other's energy; L 1.0 with R 0.6 passes, R 0.4 fails.
    check(energy[1] > 0.5 * energy[0] && energy[0] > 0.5 * energy[1], "a mono input feeds both sides");
}

// A unit impulse followed by silence plays into the tail. Deactivating and reactivating must then
// bring the output below 1e-9 on the very next block.
void activationResets(IPluginFactory* factory, char const* cid)
{
    Instance fx(factory, cid);
    check(fx.ready() && fx.start(44100.0), "an instance for the reset");
    if (!fx.ready())
        return;
    Block b(2, 2, 512);
    b.in[0][0] = b.in[1][0] = 1.0f;
    fx.run(b, 512);
    b.in[0][0] = b.in[1][0] = 0.0f;
    // Into the tail, past the dry impulse and the pre-delay.
    fx.run(b, 512);
    // The loop stops at the first block whose peak reaches 1e-3, or after 40 blocks. `before` is
    // that block's peak.
    for (int k = 0; k < 40 && b.peak() < 1e-3; ++k)
        fx.run(b, 512);
    double const before = b.peak();
    fx.component->setActive(0);
    fx.component->setActive(1);
    fx.run(b, 512);
    std::printf("contract: tail peak %.6f before a new activation, %.3g after\n", before, b.peak());
    check(before > 1e-3 && b.peak() < 1e-9, "a new activation starts silent");

    // No input bus: the block runs on silence, whatever the output held.
    for (auto& channel : b.out)
        channel.assign(channel.size(), 7.0f);
    // The output was filled with 7.0, so a block that left its output untouched would show a peak
    // of 7.
    check(fx.run(b, 512, nullptr, false) == kResultOk, "a block without an input bus");
    check(b.peak() < 1e-9, "a block without an input bus writes its output");
}

// Before start, zero, negative, NaN, 5 MHz and 10 MHz must each be answered with exactly
// kResultFalse. A start at 48 kHz and a block must still work afterwards.
void refusedRates(IPluginFactory* factory, char const* cid)
{
    Instance fx(factory, cid);
    check(fx.ready(), "an instance for the rates");
    if (!fx.ready())
        return;
    double const nan = std::numeric_limits<double>::quiet_NaN();
    for (double rate : {0.0, -48000.0, nan, 5e6, 1e7}) {
        ProcessSetup setup{kRealtime, kSample32, 512, rate};
        check(fx.processor->setupProcessing(setup) == kResultFalse, "a sample rate no host runs at is refused");
    }
    check(fx.start(48000.0), "a sample rate hosts run at");
    Block b(2, 2, 256);
    check(fx.run(b, 256) == kResultOk, "processing after refused rates");
}

// process() on threads the module has never seen, as a host's pool workers
// run it: nothing is allocated from each one's first block on.
void noAllocationsOnNewThreads(IPluginFactory* factory, char const* cid)
{
    // Sanitizer builds count nothing; this case then returns without a message.
    if (!HostAllocationCount::available())
        return;
    Instance fx(factory, cid);
    check(fx.ready() && fx.start(48000.0), "an instance for the new threads");
    if (!fx.ready())
        return;
    int const frames = 512;
    // Three workers in turn, each a newly created std::thread running 40 blocks on the same
    // instance.
    for (int worker = 0; worker < 3; ++worker) {
        // The host's own buffers and queues are made before the count opens.
        std::vector<ParameterChanges> blocks(40);
        // One point per non-bypass automatable parameter; for k = 2 and p = 1 the offset is (74 +
        // 11) % 512 = 85 and the value is 0.1.
        for (size_t k = 0; k < blocks.size(); ++k)
            for (size_t p = 0; p < fx.automatable.size(); ++p)
                if (fx.automatable[p] != fx.bypassId)
                    blocks[k].queues.emplace_back(fx.automatable[p],
                                                  std::vector<std::pair<int32, double>>{
                                                      {int32((k * 37 + p * 11) % frames), 0.05 * double(k % 20)}});
        Block b(2, 2, frames);
        long allocations = 0;
        int firstBlock = -1;
        // b, allocations and firstBlock are captured by reference and read only after join. The
        // count is per thread, so only this worker's allocations are seen.
        std::thread audio([&] {
            for (size_t k = 0; k < blocks.size(); ++k) {
                long now = 0;
                {
                    HostAllocationCount count;
                    fx.run(b, frames, &blocks[k]);
                    now = count.allocations();
                }
                if (now > 0 && firstBlock < 0)
                    firstBlock = int(k);
                allocations += now;
            }
        });
        audio.join();
        std::printf("contract: new audio thread %d: %ld system allocations inside process (first in block %d)\n",
                    worker, allocations, firstBlock);
        check(allocations == 0, "no system allocation inside process on a new thread from its first block");
    }
}

// Values no host should send, to every parameter method of every
// parameter: answers within 0..1, readouts made, nothing undefined.
void wildValues(IPluginFactory* factory, char const* cid)
{
    Instance fx(factory, cid);
    check(fx.ready() && fx.start(48000.0), "an instance for the wild values");
    if (!fx.ready())
        return;
    double const inf = std::numeric_limits<double>::infinity();
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // Huge, NaN, infinite, just above 1, and tiny negative values.
    double const wild[] = {1e300, -1e300, nan, inf, -inf, -2.49e87, 1.0000001, -1e-300};
    auto inRange = [](double v) { return v >= 0.0 && v <= 1.0; };
    for (int32 i = 0; i < fx.controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        fx.controller->getParameterInfo(i, info);
        for (double v : wild) {
            // Taken at the nearer end of 0..1, NaN as 0, before any conversion.
            double const near = v >= 0.0 ? (v > 1.0 ? 1.0 : v) : 0.0;
            String128 text{}, nearText{};
            // kResultTrue is required: a readout must be made even for a value outside 0..1.
            check(fx.controller->getParamStringByValue(info.id, v, text) == kResultTrue, "a wild value has a readout");
            fx.controller->getParamStringByValue(info.id, near, nearText);
            // Both whole 128-unit buffers start zeroed and are compared, so anything written past
            // the terminator counts too.
            check(std::memcmp(text, nearText, sizeof text) == 0, "a wild value reads as the nearer end of 0..1");
            // The plain values must be exactly equal, not just close.
            check(fx.controller->normalizedParamToPlain(info.id, v) ==
                      fx.controller->normalizedParamToPlain(info.id, near),
                  "a wild value converts as the nearer end of 0..1");
            check(inRange(fx.controller->plainParamToNormalized(info.id, v)), "a wild plain value converts into 0..1");
            double const before = fx.controller->getParamNormalized(info.id);
            fx.controller->setParamNormalized(info.id, v);
            double const after = fx.controller->getParamNormalized(info.id);
            check(inRange(after), "a wild value is stored within 0..1");
            // For NaN, the stored value must be the one held before the call.
            if (std::isnan(v))
                check(after == before, "NaN leaves the value as it was");
        }
        // The text is widened to UTF-16 one char at a time; the zeroed rest of the buffer
        // terminates it.
        for (char const* typed : {"1e300", "-1e300", "nan", "inf", "-inf"}) {
            String128 text{};
            for (int k = 0; typed[k]; ++k)
                text[k] = char16(typed[k]);
            ParamValue read = 0.5;
            // read starts at 0.5, and the range is checked only when the text was accepted.
            if (fx.controller->getParamValueByString(info.id, text, read) == kResultTrue)
                check(inRange(read), "typed text converts into 0..1");
        }
    }
    // The same values as automation, every point of a block.
    ParameterChanges changes;
    // Each automatable parameter gets all eight wild values, at sample offsets 0, 50, … 350 of one
    // block.
    for (ParamID id : fx.automatable) {
        std::vector<std::pair<int32, double>> points;
        for (size_t k = 0; k < std::size(wild); ++k)
            points.emplace_back(int32(k * 50), wild[k]);
        changes.queues.emplace_back(id, points);
    }
    Block b(2, 2, 512);
    b.in[0][0] = b.in[1][0] = 1.0f;
    check(fx.run(b, 512, &changes) == kResultOk, "a block of wild automation");
    bool finite = true;
    // The wild block's output and 19 more are checked; the output of the last run is not.
    for (int k = 0; k < 20; ++k) {
        for (auto const& channel : b.out)
            for (float x : channel)
                finite = finite && std::isfinite(x);
        fx.run(b, 512);
    }
    check(finite, "wild automation leaves the output finite");
    for (int32 i = 0; i < fx.controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        fx.controller->getParameterInfo(i, info);
        check(inRange(fx.controller->getParamNormalized(info.id)), "wild automation leaves every value within 0..1");
    }
    std::printf("contract: wild values to every parameter method answered\n");
}

// getState then setState gives every value back bit for bit, the host's own
// values between the steps of a list included.
void stateRoundTripIsExact(IPluginFactory* factory, char const* cid)
{
    Instance fx(factory, cid);
    check(fx.ready() && fx.start(48000.0), "an instance for the round trip");
    if (!fx.ready())
        return;
    // Values such as 0.37 + 0.0123456789·2 = 0.3946913578 lie between the steps of stepped
    // parameters, and they must still come back exactly.
    for (size_t p = 0; p < fx.automatable.size(); ++p)
        if (fx.automatable[p] != fx.bypassId)
            fx.controller->setParamNormalized(fx.automatable[p], 0.37 + 0.0123456789 * double(p));
    // Values are collected in parameter-index order, so before and after line up by index.
    auto values = [&] {
        std::vector<double> v;
        for (int32 i = 0; i < fx.controller->getParameterCount(); ++i) {
            ParameterInfo info{};
            fx.controller->getParameterInfo(i, info);
            v.push_back(fx.controller->getParamNormalized(info.id));
        }
        return v;
    };
    std::vector<double> const before = values();
    std::vector<unsigned char> const saved = fx.state();
    check(fx.load(saved) == kResultOk, "setState of the state just taken");
    std::vector<double> const after = values();
    bool same = before.size() == after.size();
    for (size_t i = 0; same && i < before.size(); ++i)
        if (std::memcmp(&before[i], &after[i], sizeof(double)) != 0) {
            std::printf("  parameter %zu was %.17g, is %.17g\n", i, before[i], after[i]);
            same = false;
        }
    check(same, "a state round trip gives back every value bit for bit");
    check(fx.state() == saved, "a state round trip gives back the same bytes");
}

// The values a host holds for an instance's parameters. A reading host
// takes them from the controller at creation; a host like Ardour starts
// from each parameter's default, hands the component's state to the
// controller and reads the values only when the effect asks it to. Both
// read again at a restart with kParamValuesChanged.
class HostView {
public:
    // FromController reads the controller's current values; FromDefaults takes each parameter's
    // defaultNormalizedValue.
    enum Start { FromController, FromDefaults };

    HostView(Instance& fx, Start start, char const* name) : effect(fx), host(name)
    {
        for (int32 i = 0; i < effect.controller->getParameterCount(); ++i) {
            ParameterInfo info{};
            effect.controller->getParameterInfo(i, info);
            ids.push_back(info.id);
            values.push_back(start == FromDefaults ? info.defaultNormalizedValue
                                                   : effect.controller->getParamNormalized(info.id));
        }
        // Restarts that happened before this view was made are not acted on.
        seenRestarts = effect.handler.restarts;
    }

    // Reads again when the effect asked for it since the last look.
    void follow()
    {
        // Values are read again only when the restart count changed and the latest flags include
        // kParamValuesChanged. seenRestarts advances either way, so a restart with other flags is
        // passed over for good.
        if (effect.handler.restarts != seenRestarts &&
            (effect.handler.lastRestart & IComponentHandler::kParamValuesChanged))
            for (size_t i = 0; i < ids.size(); ++i)
                values[i] = effect.controller->getParamNormalized(ids[i]);
        seenRestarts = effect.handler.restarts;
    }
    // -1.0 for an id the view does not know.
    double of(ParamID id) const
    {
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id)
                return values[i];
        return -1.0;
    }
    // Whether the host holds `value` for every parameter `valueOf` gives
    // one for; the others are printed.
    template <typename F>
    bool holds(char const* what, char const* against, F&& valueOf) const
    {
        bool all = true;
        for (size_t i = 0; i < ids.size(); ++i) {
            double value = 0.0;
            // valueOf returning false skips that parameter. The tolerance is 1e-9, so 0.5 against
            // 0.5000000005 still matches.
            if (valueOf(ids[i], value) && std::fabs(values[i] - value) > 1e-9) {
                std::printf("  %s: parameter %u: %s holds %.9g, %s %.9g\n", what, ids[i], host, values[i], against,
                            value);
                all = false;
            }
        }
        return all;
    }

private:
    Instance& effect;
    char const* host;
    std::vector<ParamID> ids;
    std::vector<double> values;
    int seenRestarts = 0;
};

// An impulse through a started instance, every channel of every block
// after another; `first` goes with the first block, the hosts look at the
// effect's requests after each one.
std::vector<float> impulseThrough(Instance& fx, IParameterChanges* first, std::vector<HostView*> const& hosts)
{
    // 200 blocks × 2 channels × 256 frames = 102400 samples, appended per block as channel 0
    // followed by channel 1.
    int const frames = 256;
    Block b(2, 2, frames);
    b.in[0][0] = b.in[1][0] = 1.0f;
    std::vector<float> response;
    for (int k = 0; k < 200; ++k) {
        // `first` goes only with block 0; the impulse is cleared after block 0 as well.
        fx.run(b, frames, k == 0 ? first : nullptr);
        for (HostView* host : hosts)
            host->follow();
        for (auto const& channel : b.out)
            response.insert(response.end(), channel.begin(), channel.end());
        b.in[0][0] = b.in[1][0] = 0.0f;
    }
    return response;
}

// A new instance: what a host holds from creation on is what its
// controller reports and what its processor runs. The processor's values
// are heard: a second new instance given every value the host holds, as a
// host that writes its controls out does, must sound the same. `expected`,
// when given, are the values the instance must start from.
void newInstanceReportsWhatItRuns(IPluginFactory* factory, char const* cid, char const* what,
                                  std::vector<std::pair<ParamID, double>> const* expected)
{
    Instance fx(factory, cid);
    check(fx.ready(), "an instance for the values it starts from");
    if (!fx.ready())
        return;
    HostView reader(fx, HostView::FromController, "a reading host");
    HostView ardour(fx, HostView::FromDefaults, "a host that starts from the defaults");
    std::vector<HostView*> const hosts = {&reader, &ardour};
    // What Ardour does next: the component's state handed to the controller.
    MemoryStream stream;
    check(fx.component->getState(&stream) == kResultOk, "getState of a new instance");
    stream.pos = 0;
    fx.controller->setComponentState(&stream);
    for (HostView* host : hosts)
        host->follow();
    // The controller's current value is taken for every parameter.
    auto const controllerNow = [&](ParamID id, double& value) {
        value = fx.controller->getParamNormalized(id);
        return true;
    };
    // Used only when expected is not null; a parameter not listed is skipped.
    auto const startValue = [&](ParamID id, double& value) {
        for (auto const& [known, start] : *expected)
            if (known == id) {
                value = start;
                return true;
            }
        return false;
    };
    bool before = true;
    for (HostView* host : hosts) {
        // before is on the right of &&, so every host is checked and every mismatch printed.
        before = host->holds(what, "the controller reports", controllerNow) && before;
        if (expected)
            before = host->holds(what, "the instance should start from", startValue) && before;
    }
    check(before, "before the first block the host holds the values a new instance starts from");

    check(fx.start(48000.0), "an instance for the values it starts from starts");
    for (HostView* host : hosts)
        host->follow();
    std::vector<float> const heard = impulseThrough(fx, nullptr, hosts);
    bool after = true;
    for (HostView* host : hosts)
        after = host->holds(what, "the controller reports", controllerNow) && after;
    check(after, "after the first blocks the host holds every value the controller reports");

    // The twin gets, at sample 0 of its first block, the value the default-starting host holds for
    // each automatable parameter. The program parameter and non-automatable ones are not given.
    Instance twin(factory, cid);
    check(twin.ready() && twin.start(48000.0), "a second instance for the values the first one runs");
    if (!twin.ready())
        return;
    ParameterChanges given;
    for (ParamID id : twin.automatable)
        given.queues.emplace_back(id, std::vector<std::pair<int32, double>>{{0, ardour.of(id)}});
    std::vector<float> const told = impulseThrough(twin, &given, {});
    double peak = 0.0, apart = 0.0;
    // Compared sample by sample over the shorter response; both have the same length here.
    for (size_t i = 0; i < heard.size() && i < told.size(); ++i) {
        peak = std::fmax(peak, std::fabs(double(heard[i])));
        apart = std::fmax(apart, std::fabs(double(heard[i]) - double(told[i])));
    }
    std::printf("contract: a new instance %s: the hosts hold what the controller reports: %s; audio peak %.6f, "
                "%.3g apart from an instance given the host's values\n",
                what, before && after ? "yes" : "no", peak, apart);
    check(peak > 1e-3, "a new instance's impulse response is heard");
    // The tolerance scales with loudness; a peak of 0.8 allows 8e-7 of difference.
    check(apart <= 1e-6 * peak, "a new instance runs the values the host reads from its controller");
}

// Where the product keeps the user's default preset, below the host's
// (scratch) configuration folder.
constexpr char const* DefaultPresetItem = "/Quarmel/Audio Plug-Ins/Quendralux/default-preset";

// A new instance without a default preset and with one. The module keeps
// the item once read: this runs after every other case.
void newInstancesStartWhereTheHostSees(IPluginFactory* factory, char const* cid)
{
    // XDG_CONFIG_HOME must be set and non-empty so the preset item lands in a folder of the host's
    // own; otherwise a failure is counted.
    char const* config = std::getenv("XDG_CONFIG_HOME");
    if (!config || !*config) {
        check(false, "the host runs in a configuration folder of its own");
        return;
    }
    std::string const item = std::string(config) + DefaultPresetItem;
    std::error_code error;
    // The error_code overload is used so a missing item raises no exception.
    std::filesystem::remove(item, error);
    newInstanceReportsWhatItRuns(factory, cid, "without a default preset", nullptr);

    // The default: another program with every value moved, as the state
    // holds it (the preset manager stores the same record).
    std::vector<unsigned char> preset;
    std::vector<std::pair<ParamID, double>> chosen;
    {
        Instance fx(factory, cid);
        check(fx.ready(), "an instance for the default preset");
        if (!fx.ready())
            return;
        // Program 3, then values fmod(0.31 + 0.173p, 0.9) + 0.05, which stay within 0.05..0.95.
        // For p = 5: 1.175 mod 0.9 = 0.275, plus 0.05 gives 0.325.
        fx.controller->setParamNormalized(fx.programId, fx.program(3));
        for (size_t p = 0; p < fx.automatable.size(); ++p)
            if (fx.automatable[p] != fx.bypassId)
                fx.controller->setParamNormalized(fx.automatable[p], std::fmod(0.31 + 0.173 * double(p), 0.9) + 0.05);
        // What the controller reports after setting, including the unmoved bypass, is what the new
        // instance must start from.
        for (ParamID id : fx.automatable)
            chosen.emplace_back(id, fx.controller->getParamNormalized(id));
        // The state is taken inside the block, so this instance is gone before the item is
        // written.
        preset = fx.state();
    }
    std::filesystem::create_directories(std::filesystem::path(item).parent_path(), error);
    std::ofstream file(item, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<char const*>(preset.data()), std::streamsize(preset.size()));
    file.close();
    // The write counts only when the preset is non-empty and the stream is still good after close.
    bool const written = !preset.empty() && file.good();
    check(written, "the default preset written into the host's configuration folder");
    if (written)
        newInstanceReportsWhatItRuns(factory, cid, "with a default preset", &chosen);
}

} // namespace

// The order is fixed, and newInstancesStartWhereTheHostSees stays last because the module keeps
// the default preset once read.
void playContractCases(IPluginFactory* factory, char const* classId)
{
    callsAfterTerminate(factory, classId);
    noAllocationsInProcess(factory, classId);
    nothingGoesBack(factory, classId);
    bypassThroughAFlushAndAReload(factory, classId);
    monoIntoStereo(factory, classId);
    activationResets(factory, classId);
    refusedRates(factory, classId);
    noAllocationsOnNewThreads(factory, classId);
    wildValues(factory, classId);
    stateRoundTripIsExact(factory, classId);
    newInstancesStartWhereTheHostSees(factory, classId);
}

} // namespace vst3host
