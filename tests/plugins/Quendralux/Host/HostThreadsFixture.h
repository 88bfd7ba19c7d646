#pragma once
// The product behind its VST3 adapter with a host's two threads: this test's
// thread plays the host's user-interface thread (it owns the main loop), a
// second thread plays the audio thread. The user-interface thread sets,
// reads and formats every parameter, changes programs and now and then
// takes the state, while the audio thread runs blocks with automation. An
// editor can be connected through the in-process connectors, listening to
// every parameter; it is fed by the main loop, which the user-interface
// thread pumps only now and then, so that it falls behind. Counting starts
// once every program has been used: the graph makes the modules a program
// needs on its first use.
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Audio/AllocationCounter.h"
#include "Audio/CAudioHostParam.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Core/MainLoopTestSupport.h"
#include "Core/Threads/CNotifyServer.h"
#include "HostObjects.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "Other/Interface/CParamInterfaceClientConnectorUni.h"
#include "Other/Interface/ClientTestSupport.h"
#include "Platform/CPlatMainLoop.h"
#include "plugins/Quendralux/CExtParamTexts.h"
#include "plugins/Quendralux/ProductCoreFixture.h"

// One real-time block of 32-bit stereo in and out, as a host hands it over.
struct HostThreadsStereoBlock {
    ziq::vst::AudioBusBuffers inBus{};
    ziq::vst::AudioBusBuffers outBus{};
    ziq::vst::ProcessData data{};

    HostThreadsStereoBlock(int frames, float** in, float** out, ziq::vst::IParameterChanges* changes)
    {
        inBus.numChannels = 2;
        inBus.channelBuffers32 = in;
        outBus.numChannels = 2;
        outBus.channelBuffers32 = out;
        data.processMode = ziq::vst::kRealtime;
        data.symbolicSampleSize = ziq::vst::kSample32;
        data.numSamples = frames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = changes;
    }
    HostThreadsStereoBlock(const HostThreadsStereoBlock&) = delete;
    HostThreadsStereoBlock& operator=(const HostThreadsStereoBlock&) = delete;
};

namespace ziqtest {

inline thread_local bool onAudioThread = false;

// Counts what reaches the host, and what of it came from the audio thread
// (which must call the host for nothing).
class CountingHandler : public vst3host::HostUnknown<ziq::vst::IComponentHandler> {
public:
    ziq::vst::tresult beginEdit(ziq::vst::ParamID) override { return count(); }
    ziq::vst::tresult performEdit(ziq::vst::ParamID, ziq::vst::ParamValue) override { return count(); }
    ziq::vst::tresult endEdit(ziq::vst::ParamID) override { return count(); }
    ziq::vst::tresult restartComponent(ziq::vst::int32) override { return count(); }
    std::atomic<int> calls{0};
    std::atomic<int> fromAudio{0};

private:
    ziq::vst::tresult count()
    {
        ++calls;
        if (onAudioThread)
            ++fromAudio;
        return ziq::vst::kResultOk;
    }
};

// Every host parameter automated: the points of one block, made before the
// block so that the host's own allocations stay outside process().
class BlockAutomation {
public:
    BlockAutomation(int params, int frames)
    {
        for (int id = 0; id < params; ++id)
            changes.queues.emplace_back(ziq::vst::ParamID(id), std::vector<std::pair<ziq::vst::int32, double>>{
                                                                   {0, 0.0}, {frames / 2, 0.0}, {frames - 1, 0.0}});
    }
    void next(std::mt19937& rng, bool bypassToo)
    {
        std::uniform_real_distribution<double> value(0.0, 1.0);
        for (auto& queue : changes.queues)
            for (auto& point : queue.points)
                point.second = value(rng);
        // Bypass stays off so that the graph runs.
        if (!bypassToo && bypassId >= 0)
            for (auto& point : changes.queues[size_t(bypassId)].points)
                point.second = 0.0;
    }
    vst3host::ParameterChanges changes;
    int bypassId = -1;
};

class HostThreads : public ProductCore {
public:
    // One run: what the audio thread did inside process(), and how.
    struct Run {
        ThreadProbe::Counts inside;
        long blocks = 0;
        int refusedBlocks = 0;
    };

protected:
    void SetUp() override
    {
        ProductCore::SetUp();
        if (!ziq::CObject::Creators.findNode(ziq::CString(CLoopOwner::Tag))) {
            ASSERT_EQ(ziq::CApplication::registerClass(
                          {CLoopOwner::Tag, &CLoopOwner::create, &ziq::CObject::registerHandlers}),
                      0);
        }
        effect = new ziq::CAudioWrapperVST3(&ziq::CExtParamTexts::get());
        ASSERT_EQ(effect->initialize(&context), ziq::vst::kResultOk);
        ASSERT_EQ(effect->setComponentHandler(&handler), ziq::vst::kResultTrue);
        hostParams = effect->getHostParamList()->getHostParamCount();
        for (int id = 0; id < hostParams; ++id) {
            ziq::vst::ParameterInfo info{};
            effect->getParameterInfo(id, info);
            if (info.flags & ziq::vst::ParameterInfo::kIsBypass)
                bypassId = id;
            stepCounts.push_back(info.stepCount);
        }
    }
    void TearDown() override
    {
        if (editorRoot)
            editorRoot->release();
        drainUI();
        if (effect) {
            effect->setProcessing(0);
            effect->setActive(0);
            effect->terminate();
            effect->release();
        }
        drainUI();
        ProductCore::TearDown();
    }

    void start(double rate, int frames)
    {
        ziq::vst::ProcessSetup setup{ziq::vst::kRealtime, ziq::vst::kSample32, frames, rate};
        ASSERT_EQ(effect->setupProcessing(setup), ziq::vst::kResultOk);
        ASSERT_EQ(effect->setActive(1), ziq::vst::kResultOk);
        ASSERT_EQ(effect->setProcessing(1), ziq::vst::kResultOk);
    }

    // An editor on the instance's interface, listening to every parameter.
    void openEditor()
    {
        instanceRoot = effect->getRootObject();
        editorRoot = new ziq::CObject;
        editorRoot->initRoot();
        editorRoot->setNotifyServer(new ziq::CNotifyServer);
        editorRoot->setAttributePlain<void*>("BaseConnectorRootPtr", static_cast<void*>(&instanceRoot), false);
        ziq::CObject* ui = nullptr;
        ASSERT_EQ(editorRoot->addChild(ui, ziq::CString(CLoopOwner::Tag), ziq::CString("ui"), false), 0);
        ziq::CObject* connector = nullptr;
        ASSERT_EQ(ui->addChild(connector, ziq::CString(ziq::CParamInterfaceClientConnectorUni::Tag),
                               ziq::CString("interface-client-connector"), false),
                  0);
        connector->setAttribute("base-connector", "plugin.interface-base-connector", false);
        ASSERT_EQ(connector->init(), 0);
        ziq::CObject* made = nullptr;
        ASSERT_EQ(
            ui->addChild(made, ziq::CString(ziq::CAudioInterfaceClient::Tag), ziq::CString("interface-client"), false),
            0);
        made->setAttribute("client-connector", "^interface-client-connector", false);
        ASSERT_EQ(made->init(), 0);
        client = dynamic_cast<ziq::CAudioInterfaceClient*>(made);
        ASSERT_NE(client, nullptr);
        std::vector<ziq::CString> names;
        auto& params = effect->getParamCollector()->params;
        for (auto it = params.begin(); it != params.end(); ++it)
            names.push_back(it->key);
        for (auto const& name : names) {
            listeners.push_back(std::make_unique<RecordingParamListener>());
            listenerNames.push_back(name);
            client->listenParam(name, listeners.back().get());
        }
    }

    // What the host reads back after setting `value`: a switch or a list
    // takes only its positions.
    double expectedRead(int id, double value) const
    {
        double const steps = double(stepCounts[size_t(id)]);
        return steps > 0 ? std::floor(value * steps + 0.5) / steps : value;
    }

    // The user-interface thread's round over every parameter.
    // Runs the main loop until it is idle. An open editor's timers keep it
    // busy for good when a frame takes longer than their interval (a
    // sanitizer build), so a few seconds bound it; posted work runs on every
    // pump.
    static void drainUI()
    {
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (ziq::CPlatMainLoop::instance().pump() > 0 && std::chrono::steady_clock::now() < until) {
        }
    }

    void uiRound(std::mt19937& rng, long round)
    {
        std::uniform_real_distribution<double> value(0.0, 1.0);
        for (int id = 0; id < hostParams; ++id) {
            double const v = id == bypassId ? 0.0 : value(rng);
            effect->setParamNormalized(ziq::vst::ParamID(id), v);
            lastSet[size_t(id)] = expectedRead(id, v);
            (void)effect->getParamNormalized(ziq::vst::ParamID(id));
            ziq::vst::String128 text{};
            effect->getParamStringByValue(ziq::vst::ParamID(id), value(rng), text);
        }
        if (round % 5 == 0)
            effect->setParamNormalized(ziq::CAudioWrapperVST3::ProgramListId, double(round / 5 % 19) / 18.0);
        if (round % 11 == 0) {
            vst3host::MemoryStream state;
            effect->getProcessorState(&state);
        }
        // The editor's timer runs only now and then: it falls behind.
        if (round % 25 == 0)
            ziq::CPlatMainLoop::instance().pump();
    }

    // `blocks` automated blocks of `frames` frames on a second thread while
    // this thread plays the user-interface thread; then every parameter is
    // set once more while the audio thread runs on without automation, and
    // the audio thread stops after it has run some blocks past those sets.
    Run run(double rate, int frames, int blocks)
    {
        start(rate, frames);
        lastSet.assign(size_t(hostParams), 0.0);
        Run result;
        std::atomic<bool> counting{false};
        std::atomic<bool> automating{true};
        std::atomic<long> done{0};
        std::atomic<bool> stop{false};
        std::thread audio([&] {
            onAudioThread = true;
            std::mt19937 rng(7);
            BlockAutomation automation(hostParams, frames);
            automation.bypassId = bypassId;
            vst3host::ParameterChanges none;
            std::vector<std::vector<float>> in(2, std::vector<float>(size_t(frames))), out = in;
            std::vector<float*> inPtrs{in[0].data(), in[1].data()}, outPtrs{out[0].data(), out[1].data()};
            long counted = 0;
            for (long b = 0; !stop.load(); ++b) {
                bool const count = counting.load();
                bool const automate = !count || counted < blocks;
                if (!automate)
                    automating = false;
                for (int c = 0; c < 2; ++c)
                    for (int k = 0; k < frames; ++k)
                        in[size_t(c)][size_t(k)] = float(((b * frames + k) * (c + 3)) % 97) / 97.0f - 0.5f;
                if (automate)
                    automation.next(rng, false);
                HostThreadsStereoBlock block(frames, inPtrs.data(), outPtrs.data(),
                                             automate ? &automation.changes : &none);
                ziq::vst::ProcessData& data = block.data;
                ziq::vst::tresult answer;
                {
                    ThreadProbe probe;
                    answer = effect->process(data);
                    if (count)
                        result.inside += probe.seen();
                }
                if (count) {
                    if (answer != ziq::vst::kResultOk)
                        ++result.refusedBlocks;
                    ++result.blocks;
                    ++counted;
                }
                done = b + 1;
            }
            onAudioThread = false;
        });
        // Warm-up, not counted: every program once, each for a few blocks.
        // The graph makes the modules a program needs on its first use.
        auto waitBlocks = [&](long n) {
            long const until = done.load() + n;
            while (done.load() < until && !stop.load())
                std::this_thread::yield();
        };
        for (int program = 0; program < 19; ++program) {
            effect->setParamNormalized(ziq::CAudioWrapperVST3::ProgramListId, double(program) / 18.0);
            drainUI();
            waitBlocks(4);
        }
        counting = true;
        std::mt19937 rng(11);
        for (long round = 0; automating.load(); ++round)
            uiRound(rng, round);
        // Automation that met a busy hand-over lands a block late.
        waitBlocks(2);
        // The last word is the user-interface thread's, after the work that
        // earlier program changes left on the main loop.
        drainUI();
        std::uniform_real_distribution<double> value(0.0, 1.0);
        for (int id = 0; id < hostParams; ++id) {
            double const v = id == bypassId ? 0.0 : value(rng);
            effect->setParamNormalized(ziq::vst::ParamID(id), v);
            lastSet[size_t(id)] = expectedRead(id, v);
        }
        waitBlocks(8);
        stop = true;
        audio.join();
        drainUI();
        // What the processes were handed last reaches the mirrors.
        effect->getParamCollector()->catchUpMirrors();
        effect->setProcessing(0);
        effect->setActive(0);
        return result;
    }

    // One block of `frames` frames on a thread of its own (not the main
    // thread, as a host's audio thread), with what it did inside process().
    ThreadProbe::Counts processElsewhere(int frames, vst3host::ParameterChanges* changes)
    {
        ThreadProbe::Counts seen;
        std::thread audio([&] {
            onAudioThread = true;
            std::vector<std::vector<float>> in(2, std::vector<float>(size_t(frames))), out = in;
            std::vector<float*> inPtrs{in[0].data(), in[1].data()}, outPtrs{out[0].data(), out[1].data()};
            HostThreadsStereoBlock block(frames, inPtrs.data(), outPtrs.data(), changes);
            ziq::vst::ProcessData& data = block.data;
            ThreadProbe probe;
            effect->process(data);
            seen = probe.seen();
            onAudioThread = false;
        });
        audio.join();
        return seen;
    }

    // The bound element's value on the audio side (the mirror the
    // hand-over keeps) and in the parameter's storage.
    std::pair<double, double> audioAndModel(int id)
    {
        ziq::CAudioHostParam* host = effect->getHostParamList()->getHostParam(id);
        ziq::CAudioParam* param = host->getParam();
        ziq::CSyncKeeper hold(param->sync);
        return {param->mirrorStorage.getElementValue(host->getGroup(), host->getElementIndex(), -1.0),
                param->storage.getElementValue(host->getGroup(), host->getElementIndex(), -2.0)};
    }

    ziq::CAudioWrapperVST3* effect = nullptr;
    vst3host::HostApplication context;
    CountingHandler handler;
    int hostParams = 0;
    int bypassId = -1;
    std::vector<int> stepCounts;
    std::vector<double> lastSet;
    ziq::CObject* instanceRoot = nullptr;
    ziq::CObject* editorRoot = nullptr;
    ziq::CAudioInterfaceClient* client = nullptr;
    std::vector<std::unique_ptr<RecordingParamListener>> listeners;
    std::vector<ziq::CString> listenerNames;
};

} // namespace ziqtest
