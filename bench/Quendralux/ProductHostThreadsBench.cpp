// Block times of the audio thread under a host's threads: 10,000 blocks of 64
// frames at 48 kHz through the product behind its VST3 adapter, with host
// automation of every parameter in each block, run on a thread of their own.
// "_base" runs them alone; "_ours" with this thread playing the host's
// user-interface thread meanwhile (setting, reading and formatting every
// parameter, changing programs, taking the state) and an editor connected
// through the in-process connectors that listens to every parameter and is
// fed by the main loop this thread pumps. The reported time is the worst
// block (BlockWorst) and the 99.9th percentile (BlockP999); the summary sets
// busy beside alone with their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "Audio/CAudioHostParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Core/App/CApplication.h"
#include "Core/Objects/CObjectEventBridgeHandler.h"
#include "Core/Threads/CNotifyServer.h"
#include "HostObjects.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "Other/Interface/CParamInterfaceClientConnectorUni.h"
#include "Other/Interface/CParamInterfaceListener.h"
#include "Platform/CPlatMainLoop.h"
#include "ProductStart.h"
#include "plugins/Quendralux/CExtParamTexts.h"

using namespace ziq;

namespace {

// With 10,000 blocks the 99.9th percentile is the sorted index 9990, which leaves nine slower
// blocks above it.
constexpr int Blocks = 10000;
// At 48 kHz a 64-frame block must finish within 64 / 48000 s, about 1333.3 µs; `report` shows this
// as "budget-us".
constexpr int Frames = 64;

// Owns an editor for the calling thread; its events run later on the main loop.
class LoopOwner : public CObjectEventBridgeHandler {
public:
    // The class is registered under this tag only if `CObject::Creators` lacks it, so a second
    // busy run reuses the first registration.
    static constexpr char const* Tag = "bench:loop-owner";
    static CObject* create()
    {
        auto* made = new LoopOwner;
        // The owner is bound to the thread that creates it, which is the benchmark thread building
        // the editor tree, and its bridge receives that owner's events.
        made->setThreadOwner(pthread_self(), &made->bridge);
        return made;
    }
    // Clears the shared cell so any posted event that runs after destruction finds null and is
    // dropped.
    ~LoopOwner() override { *bridge.owner = nullptr; }

private:
    // Hands each event to the main loop instead of handling it on the spot, so events run only
    // when this thread pumps.
    struct Bridge : CObjectEventBridge {
        std::shared_ptr<LoopOwner*> owner;
        long bridgeEvent(CAttributeMap const& attributes) override
        {
            // The attributes are copied because the posted call runs later, after the caller's map
            // may be gone.
            auto copy = std::make_shared<CAttributeMap>(attributes);
            // `held` shares ownership of the cell, not of the owner, so the cell outlives the
            // object and the null check stays valid.
            CPlatMainLoop::instance().post([held = owner, copy] {
                if (*held)
                    (*held)->processBridgeEvent(*copy);
            });
            return 0;
        }
    };
    // The cell is created before any event can arrive and always points at this object until the
    // destructor clears it.
    LoopOwner() { bridge.owner = std::make_shared<LoopOwner*>(this); }
    Bridge bridge;
};

// Counts value changes and ignores info changes, so each delivered change costs only an increment.
class QuietListener : public CParamInterfaceParamListener {
public:
    long onParamInfoChange(CInputStream&) override { return 0; }
    void onParamChange(CAudioParamChangeData const&) override { ++changes; }
    long changes = 0;
};

struct Times {
    double worst = 0;
    double p999 = 0;
};

// The block times in seconds of one run, busy or alone.
Times runBlocks(bool busy)
{
    vst3host::HostApplication context;
    vst3host::ComponentHandler handler;
    auto* effect = new CAudioWrapperVST3(&CExtParamTexts::get());
    // On a failed initialize the run yields zero times, so the reported values read 0.
    if (effect->initialize(&context) != vst::kResultOk)
        return {};
    effect->setComponentHandler(&handler);
    int const params = effect->getHostParamList()->getHostParamCount();
    // Ends as the last index whose info carries the bypass flag, or -1 when none does; that index
    // is held at 0.0 in both threads.
    int bypass = -1;
    for (int id = 0; id < params; ++id) {
        vst::ParameterInfo info{};
        effect->getParameterInfo(id, info);
        if (info.flags & vst::ParameterInfo::kIsBypass)
            bypass = id;
    }
    // Realtime mode, 32-bit samples, at most `Frames` per block, 48 kHz; setup precedes
    // activation, and activation precedes processing.
    vst::ProcessSetup setup{vst::kRealtime, vst::kSample32, Frames, 48000.0};
    effect->setupProcessing(setup);
    effect->setActive(1);
    effect->setProcessing(1);

    CObject* instanceRoot = effect->getRootObject();
    CObject* editorRoot = nullptr;
    std::vector<std::unique_ptr<QuietListener>> listeners;
    if (busy) {
        if (!CObject::Creators.findNode(CString(LoopOwner::Tag)))
            CApplication::registerClass({LoopOwner::Tag, &LoopOwner::create, &CObject::registerHandlers});
        editorRoot = new CObject;
        editorRoot->initRoot();
        editorRoot->setNotifyServer(new CNotifyServer);
        // The editor finds the instance through the address of `instanceRoot`, which stays in
        // scope until the editor tree is released below.
        editorRoot->setAttributePlain<void*>("BaseConnectorRootPtr", static_cast<void*>(&instanceRoot), false);
        CObject* ui = nullptr;
        // `addChild` fills `ui`; the connector and the client are children of this loop owner, so
        // their events go through its bridge.
        editorRoot->addChild(ui, CString(LoopOwner::Tag), CString("ui"), false);
        CObject* connector = nullptr;
        ui->addChild(connector, CString(CParamInterfaceClientConnectorUni::Tag), CString("interface-client-connector"),
                     false);
        connector->setAttribute("base-connector", "plugin.interface-base-connector", false);
        // The connector is initialized before the client is made, since the client names it
        // through its "client-connector" attribute.
        connector->init();
        CObject* made = nullptr;
        ui->addChild(made, CString(CAudioInterfaceClient::Tag), CString("interface-client"), false);
        made->setAttribute("client-connector", "^interface-client-connector", false);
        made->init();
        // If the made object is not an interface client, no listeners are registered, and the busy
        // run still sets, reads and formats parameters.
        if (auto* client = dynamic_cast<CAudioInterfaceClient*>(made)) {
            std::vector<CString> names;
            auto& all = effect->getParamCollector()->params;
            for (auto it = all.begin(); it != all.end(); ++it)
                names.push_back(it->key);
            for (auto const& name : names) {
                // The listeners live in this vector until the function returns, which is after the
                // editor tree is released.
                listeners.push_back(std::make_unique<QuietListener>());
                client->listenParam(name, listeners.back().get());
            }
        }
    }

    // Each slot is written only by the audio thread and read only after the join.
    std::vector<double> times(Blocks);
    std::atomic<bool> running{true};
    std::thread audio([&] {
        // Fixed seeds (3 here, 5 in the busy loop) repeat the same value sequences in every run.
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> value(0.0, 1.0);
        vst3host::ParameterChanges changes;
        // One queue per parameter, with points at frame 0 and at frame 63; only their values
        // change from block to block.
        for (int id = 0; id < params; ++id)
            changes.queues.emplace_back(vst::ParamID(id),
                                        std::vector<std::pair<vst::int32, double>>{{0, 0.0}, {Frames - 1, 0.0}});
        std::vector<std::vector<float>> in(2, std::vector<float>(Frames)), out = in;
        std::vector<float*> inPtrs{in[0].data(), in[1].data()}, outPtrs{out[0].data(), out[1].data()};
        for (int b = 0; b < Blocks; ++b) {
            for (auto& queue : changes.queues)
                for (auto& point : queue.points)
                    point.second = int(queue.id) == bypass ? 0.0 : value(rng);
            for (int k = 0; k < Frames; ++k)
                in[0][size_t(k)] = in[1][size_t(k)] = float(((b * Frames + k) % 101) - 50) / 50.0f;
            vst::AudioBusBuffers inBus{};
            inBus.numChannels = 2;
            inBus.channelBuffers32 = inPtrs.data();
            vst::AudioBusBuffers outBus{};
            outBus.numChannels = 2;
            outBus.channelBuffers32 = outPtrs.data();
            vst::ProcessData data{};
            data.processMode = vst::kRealtime;
            data.symbolicSampleSize = vst::kSample32;
            data.numSamples = Frames;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            data.inputParameterChanges = &changes;
            // Only the `process` call is timed; writing the automation and the input stays outside
            // the measurement.
            auto const start = std::chrono::steady_clock::now();
            effect->process(data);
            times[size_t(b)] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        // The busy loop checks this flag before each parameter, so it stops within one parameter
        // of the last block.
        running = false;
    });
    if (busy) {
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> value(0.0, 1.0);
        for (long round = 0; running.load(); ++round) {
            for (int id = 0; id < params && running.load(); ++id) {
                effect->setParamNormalized(vst::ParamID(id), id == bypass ? 0.0 : value(rng));
                (void)effect->getParamNormalized(vst::ParamID(id));
                vst::String128 text{};
                // Formats a fresh random value, not the one just set.
                effect->getParamStringByValue(vst::ParamID(id), value(rng), text);
            }
            if (round % 5 == 0)
                effect->setParamNormalized(CAudioWrapperVST3::ProgramListId, double(round / 5 % 19) / 18.0);
            if (round % 11 == 0) {
                // Every eleventh round the state is written into a stream that is thrown away.
                vst3host::MemoryStream state;
                effect->getProcessorState(&state);
            }
            // Runs the events the bridge posted, so the editor's work shares this thread with the
            // host calls.
            CPlatMainLoop::instance().pump();
        }
    }
    audio.join();
    // Runs every event still posted before the editor tree is released; the second drain runs
    // whatever the release itself posts.
    while (CPlatMainLoop::instance().pump() > 0) {
    }
    if (editorRoot)
        editorRoot->release();
    while (CPlatMainLoop::instance().pump() > 0) {
    }
    effect->setProcessing(0);
    effect->setActive(0);
    effect->terminate();
    effect->release();

    // Ascending order: `back()` is the slowest block, and index 9990 is the 99.9th percentile.
    std::sort(times.begin(), times.end());
    Times result;
    result.worst = times.back();
    result.p999 = times[size_t(double(Blocks) * 0.999)];
    return result;
}

// Each kind of run happens once, on its first request, so the Worst and P999 benchmarks of one
// kind report the same 10,000 blocks.
Times const& measured(bool busy)
{
    static Times alone;
    static Times loaded;
    static bool doneAlone = false;
    static bool doneLoaded = false;
    if (busy && !doneLoaded) {
        loaded = runBlocks(true);
        doneLoaded = true;
    }
    if (!busy && !doneAlone) {
        alone = runBlocks(false);
        doneAlone = true;
    }
    return busy ? loaded : alone;
}

void report(benchmark::State& state, bool busy, bool worst)
{
    if (!ziqbench::startProduct()) {
        state.SkipWithError("the product did not start");
        return;
    }
    for (auto _ : state) {
        Times const& t = measured(busy);
        // With manual time and one iteration, the reported time is exactly the chosen block time.
        state.SetIterationTime(worst ? t.worst : t.p999);
    }
    Times const& t = measured(busy);
    state.counters["worst-us"] = t.worst * 1e6;
    state.counters["p99.9-us"] = t.p999 * 1e6;
    state.counters["budget-us"] = double(Frames) / 48000.0 * 1e6;
}

void HostBlockWorst_base(benchmark::State& state)
{
    report(state, false, true);
}
void HostBlockWorst_ours(benchmark::State& state)
{
    report(state, true, true);
}
void HostBlockP999_base(benchmark::State& state)
{
    report(state, false, false);
}
void HostBlockP999_ours(benchmark::State& state)
{
    report(state, true, false);
}

} // namespace

BENCHMARK(HostBlockWorst_base)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(HostBlockWorst_ours)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(HostBlockP999_base)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(HostBlockP999_ours)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
