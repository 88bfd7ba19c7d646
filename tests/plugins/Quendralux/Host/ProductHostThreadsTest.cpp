// The audio thread beside a busy user-interface thread and an editor: inside
// process() it allocates no system memory, frees none, grows no pool and
// finds no lock taken; nothing either thread set is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Core/LogCapture.h"
#include "HostThreadsFixture.h"

using namespace ziq;
using namespace ziqtest;

namespace {

#ifdef ZIQ_HOST_THREADS_SHORT
constexpr int Blocks = 200; // under the thread sanitizer
#else
constexpr int Blocks = 2000;
#endif

void expectQuietInside(HostThreads::Run const& run)
{
#ifndef ZIQ_POOLS_USE_SYSTEM_HEAP
    // With the pools on the system heap every block request is a system one:
    // there only the waits and what arrives are checked.
    EXPECT_EQ(run.inside.systemAllocations, 0);
    EXPECT_EQ(run.inside.frees, 0);
#endif
    EXPECT_EQ(run.inside.lockWaits, 0);
    EXPECT_EQ(run.refusedBlocks, 0);
    std::printf("  %ld blocks: %ld system allocations, %ld frees, %ld pool requests, %ld mutex locks, %ld waits\n",
                run.blocks, run.inside.systemAllocations, run.inside.frees, run.inside.poolRequests, run.inside.locks,
                run.inside.lockWaits);
}

// Inside process() on an audio thread: no system memory taken or given
// back, no lock found taken.
void expectNothingTaken(ThreadProbe::Counts const& inside)
{
#ifndef ZIQ_POOLS_USE_SYSTEM_HEAP
    EXPECT_EQ(inside.systemAllocations, 0);
    EXPECT_EQ(inside.frees, 0);
#endif
    EXPECT_EQ(inside.lockWaits, 0);
}

// A block whose buses need not match the arranged layout: `ins` input
// channels (-1: no input bus at all), `outs` output channels, optionally
// with the input's pointer table and the second output's pointer null.
// The outputs start as NaN, so that every sample left unwritten shows.
struct HostThreadsWildBlock {
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtrs, outPtrs;
    ziq::vst::AudioBusBuffers inBus{}, outBus{};
    ziq::vst::ProcessData data{};

    HostThreadsWildBlock(int ins, int outs, bool nullPointers, int frames)
        : in(2, std::vector<float>(512)), out(2, std::vector<float>(512))
    {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 512; ++k)
                in[size_t(c)][size_t(k)] = float(0.25 * std::sin(0.02 * k + c));
        for (auto& channel : out)
            std::fill(channel.begin(), channel.end(), std::numeric_limits<float>::quiet_NaN());
        inPtrs = {in[0].data(), in[1].data()};
        outPtrs = {out[0].data(), out[1].data()};
        if (nullPointers)
            outPtrs[1] = nullptr;
        inBus.numChannels = ins > 0 ? ins : 0;
        inBus.channelBuffers32 = nullPointers ? nullptr : inPtrs.data();
        outBus.numChannels = outs;
        outBus.channelBuffers32 = outPtrs.data();
        data.processMode = ziq::vst::kRealtime;
        data.symbolicSampleSize = ziq::vst::kSample32;
        data.numSamples = frames;
        data.numInputs = ins < 0 ? 0 : 1;
        data.inputs = ins < 0 ? nullptr : &inBus;
        data.numOutputs = 1;
        data.outputs = &outBus;
    }
    HostThreadsWildBlock(HostThreadsWildBlock const&) = delete;
    HostThreadsWildBlock& operator=(HostThreadsWildBlock const&) = delete;

    // process() on a thread of its own, as a host's audio thread.
    ThreadProbe::Counts run(ziq::CAudioWrapperVST3* effect, ziq::vst::tresult& answer)
    {
        ThreadProbe::Counts seen;
        std::thread audio([&] {
            onAudioThread = true;
            ThreadProbe probe;
            answer = effect->process(data);
            seen = probe.seen();
            onAudioThread = false;
        });
        audio.join();
        return seen;
    }
};

} // namespace

TEST_F(HostThreads, TheAudioThreadNeverWaitsAndNothingIsLost)
{
    struct Case {
        double rate;
        bool editor;
    } const cases[] = {{44100.0, false}, {48000.0, false}, {96000.0, false}, {48000.0, true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + (c.editor ? " with an editor" : ""));
        if (c.editor) {
            openEditor();
            // A small queue: the editor, pumped now and then, overflows.
            client->clientConnector->maxPendingUpdates = 16;
        }
        Run const result = run(c.rate, 512, Blocks);
        expectQuietInside(result);
        EXPECT_EQ(handler.fromAudio.load(), 0);

        // The audio side ends with what the user-interface thread set last.
        for (int id = 0; id < hostParams; ++id) {
            SCOPED_TRACE(id);
            auto const [audio, model] = audioAndModel(id);
            EXPECT_EQ(audio, model);
            EXPECT_EQ(effect->getParamNormalized(vst::ParamID(id)), lastSet[size_t(id)]);
        }
        if (!c.editor)
            continue;
        // The editor, behind all along and overflowed, ends with every
        // parameter's value.
        CAudioParamCollector* collector = effect->getParamCollector();
        for (size_t i = 0; i < listeners.size(); ++i) {
            CAudioParam* param = collector->getParam(listenerNames[i]);
            CSyncKeeper hold(param->sync);
            if (!param->isDefined() || param->info.elementSize != 1 ||
                param->info.dataType != CAudioParamInfo::DataReal)
                continue;
            for (int g = 0; g < param->storage.groupCount; ++g)
                for (int e = 0; e < param->storage.getElementCount(g); ++e)
                    EXPECT_EQ(listeners[i]->value(g, e), param->storage.getElementValue(g, e, -1.0))
                        << listenerNames[i].c_str() << " g" << g << " e" << e;
        }
    }
}

TEST_F(HostThreads, AutomationMeetingABusyHandOverWaitsForTheNextBlockInOrder)
{
    start(48000.0, 512);
    int const id = bypassId == 0 ? 1 : 0;
    CAudioHostParam* host = effect->getHostParamList()->getHostParam(id);
    CPlatSpinLock& handOver = effect->getAudioEnv()->spinLock;
    vst3host::ParameterChanges changes;
    changes.queues.emplace_back(vst::ParamID(id), std::vector<std::pair<vst::int32, double>>{{0, 0.25}, {100, 0.75}});
    vst3host::ParameterChanges none;
    processElsewhere(512, &none); // the host's layout settles
    double const before = audioAndModel(id).first;

    // The user-interface thread holds the hand-over for the whole block:
    // neither point reaches the processes, and the audio thread never waits.
    handOver.lock();
    ThreadProbe::Counts const busy = processElsewhere(512, &changes);
    handOver.unlock();
    EXPECT_EQ(busy.lockWaits, 0);
    EXPECT_EQ(audioAndModel(id).first, before);

    // The next block applies both, in their order, at its start.
    processElsewhere(512, &none);
    double real = 0.0;
    ASSERT_TRUE(host->automationToReal(0.75, real));
    EXPECT_EQ(audioAndModel(id).first, real);

    // The parameter and the host's view follow once the main thread catches up.
    EXPECT_EQ(effect->getParamNormalized(vst::ParamID(id)), 0.75);
    EXPECT_EQ(audioAndModel(id).second, real);
    EXPECT_EQ(handler.fromAudio.load(), 0);
}

TEST_F(HostThreads, TheEditorHearsOfNewChannelCountsFromTheMainLoopNotTheAudioThread)
{
    start(48000.0, 512);
    openEditor();
    vst3host::ParameterChanges none;
    processElsewhere(512, &none); // the host's layout settles
    drainLoop();
    ASSERT_EQ(client->inputChannelCount, 2);

    // The host hands in a mono block: the audio thread notes the change and
    // sends the editor nothing.
    ThreadProbe::Counts inside;
    std::thread audio([&] {
        onAudioThread = true;
        std::vector<float> in(512, 0.0f), out(512);
        float* inPtrs[1] = {in.data()};
        float* outPtrs[1] = {out.data()};
        HostThreadsStereoBlock block(512, inPtrs, outPtrs, &none);
        block.inBus.numChannels = 1;
        block.outBus.numChannels = 1;
        ThreadProbe probe;
        effect->process(block.data);
        inside = probe.seen();
        onAudioThread = false;
    });
    audio.join();
    // The block runs in the layout in force; the main thread builds the new
    // one and tells the editor.
    expectNothingTaken(inside);
    EXPECT_EQ(client->clientConnector->getPendingCount(), 0);
    EXPECT_EQ(client->outputChannelCount, 2);

    // The catch-up timer tells it.
    auto* connector = static_cast<CParamInterfaceBaseConnectorUni*>(
        effect->getRootObject()->findObjectInternal(CString("plugin.interface-base-connector")));
    ASSERT_NE(connector, nullptr);
    EXPECT_EQ(connector->audioThreadDrops.load(), 0u);
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (client->outputChannelCount != 1 && std::chrono::steady_clock::now() < until)
        CPlatMainLoop::instance().pump();
    EXPECT_EQ(client->inputChannelCount, 1);
    EXPECT_EQ(client->outputChannelCount, 1);
}

TEST_F(HostThreads, BlocksThatDoNotFitTheLayoutTakeNothingAndTheMainThreadLaysOutForThem)
{
    struct Case {
        char const* name;
        int arranged; // mono or stereo in and out
        int ins;      // -1: no input bus
        int outs;
        bool nullPointers;
        int frames;
        int laidIn; // the layout once the main thread caught up
        int laidOut;
    } const cases[] = {
        {"fewer inputs and outputs", 2, 1, 1, false, 512, 1, 1},
        {"no input bus", 2, -1, 1, false, 512, 1, 1},
        {"more outputs", 1, 1, 2, false, 512, 2, 2},
        {"null channel pointers", 2, 2, 2, true, 512, 2, 2},
        {"no samples", 2, 1, 1, false, 0, 2, 2},
    };
    openEditor();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        effect->setProcessing(0);
        effect->setActive(0);
        ziq::vst::SpeakerArrangement arrangement =
            c.arranged == 1 ? ziq::vst::SpeakerArr::kMono : ziq::vst::SpeakerArr::kStereo;
        ASSERT_EQ(effect->setBusArrangements(&arrangement, 1, &arrangement, 1), ziq::vst::kResultOk);
        start(48000.0, 512);
        drainUI();
        ASSERT_EQ(effect->getOutputChannelCount(), c.arranged);
        test::RecordingConsole console;

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "in the arranged layout" : "in the layout laid out for it");
            int const inForce = round == 0 ? c.arranged : c.laidOut;
            HostThreadsWildBlock block(c.ins, c.outs, c.nullPointers, c.frames);
            ziq::vst::tresult answer = ziq::vst::kInternalError;
            expectNothingTaken(block.run(effect, answer));
            EXPECT_EQ(answer, ziq::vst::kResultOk);
            for (int ch = 0; ch < c.outs && c.frames > 0; ++ch) {
                if (!block.outPtrs[size_t(ch)])
                    continue;
                for (int k = 0; k < c.frames; ++k) {
                    float const v = block.out[size_t(ch)][size_t(k)];
                    ASSERT_TRUE(std::isfinite(v)) << "channel " << ch << " sample " << k;
                    // Channels past the layout in force are silent.
                    if (ch >= inForce) {
                        ASSERT_EQ(v, 0.0f) << "channel " << ch << " sample " << k;
                    }
                }
            }
            if (round == 1)
                break;
            // The catch-up timer lays the core out for the host's buffers.
            auto const until =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(c.laidOut == c.arranged ? 200 : 5000);
            while (std::chrono::steady_clock::now() < until &&
                   (effect->getInputChannelCount() != c.laidIn || effect->getOutputChannelCount() != c.laidOut ||
                    c.laidOut == c.arranged))
                ziq::CPlatMainLoop::instance().pump();
            EXPECT_EQ(effect->getInputChannelCount(), c.laidIn);
            EXPECT_EQ(effect->getOutputChannelCount(), c.laidOut);
            bool const logged = std::any_of(console.lines.begin(), console.lines.end(), [](std::string const& line) {
                return line.find("laid out for them") != std::string::npos;
            });
            EXPECT_EQ(logged, c.laidOut != c.arranged || c.laidIn != c.arranged);
        }
    }
}

// A host that loads and processes on one thread (an offline renderer, a
// plug-in server) while its user-interface thread calls the controller:
// the blocks on the main loop's own thread take the same lock-free path.
TEST_F(HostThreads, BlocksOnTheLoadingThreadNeverWaitForTheControllerThread)
{
    start(48000.0, 512);
    for (int program = 0; program < 19; ++program) {
        effect->setParamNormalized(ziq::CAudioWrapperVST3::ProgramListId, double(program) / 18.0);
        drainUI();
        processElsewhere(512, nullptr);
    }
    std::atomic<bool> stop{false};
    std::atomic<long> rounds{0};
    std::thread ui([&] {
        std::mt19937 rng(17);
        std::uniform_real_distribution<double> value(0.0, 1.0);
        while (!stop.load()) {
            for (int id = 0; id < hostParams; ++id) {
                effect->setParamNormalized(vst::ParamID(id), id == bypassId ? 0.0 : value(rng));
                (void)effect->getParamNormalized(vst::ParamID(id));
                vst::String128 text{};
                effect->getParamStringByValue(vst::ParamID(id), value(rng), text);
            }
            ++rounds;
        }
    });
    ASSERT_TRUE(CPlatMainLoop::instance().isMainThread());
    std::mt19937 rng(7);
    BlockAutomation automation(hostParams, 512);
    automation.bypassId = bypassId;
    std::vector<std::vector<float>> in(2, std::vector<float>(512)), out = in;
    std::vector<float*> inPtrs{in[0].data(), in[1].data()}, outPtrs{out[0].data(), out[1].data()};
    Run result;
    for (int b = 0; b < Blocks; ++b) {
        automation.next(rng, false);
        for (int k = 0; k < 512; ++k)
            in[0][size_t(k)] = in[1][size_t(k)] = float((b * 512 + k) % 89) / 89.0f - 0.5f;
        HostThreadsStereoBlock block(512, inPtrs.data(), outPtrs.data(), &automation.changes);
        ThreadProbe probe;
        if (effect->process(block.data) != vst::kResultOk)
            ++result.refusedBlocks;
        result.inside += probe.seen();
        ++result.blocks;
    }
    stop = true;
    ui.join();
    EXPECT_GT(rounds.load(), 0);
    expectQuietInside(result);
    EXPECT_EQ(handler.fromAudio.load(), 0);
}

// A user-interface thread that sets every parameter over and over between
// two blocks leaves one waiting change per parameter, not one per write.
TEST_F(HostThreads, HostWritesWaitingForABlockAreOneChangePerParameter)
{
    start(48000.0, 512);
    vst3host::ParameterChanges none;
    processElsewhere(512, &none);
    CAudioParamCollector* collector = effect->getParamCollector();
    auto waiting = [&] {
        CSyncKeeperSpin hold(&effect->getAudioEnv()->spinLock);
        return collector->pendingEvents ? collector->pendingEvents->getCount() : 0;
    };
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> value(0.0, 1.0);
    auto round = [&] {
        for (int id = 0; id < hostParams; ++id)
            effect->setParamNormalized(vst::ParamID(id), id == bypassId ? 0.0 : value(rng));
    };
    round();
    int const once = waiting();
    for (int k = 0; k < 300; ++k)
        round();
    EXPECT_GT(once, 0);
    EXPECT_EQ(waiting(), once);
    EXPECT_LE(once, collector->params.getItemCount());

    // The next block takes the latest of each.
    processElsewhere(512, &none);
    collector->catchUpMirrors();
    for (int id = 0; id < hostParams; ++id) {
        SCOPED_TRACE(id);
        auto const [audio, model] = audioAndModel(id);
        EXPECT_EQ(audio, model);
    }
}
