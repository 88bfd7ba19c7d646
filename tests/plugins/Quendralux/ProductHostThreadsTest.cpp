// The audio thread beside a busy user-interface thread and an editor: inside
// process() it allocates no system memory, frees none, grows no pool and
// finds no lock taken; nothing either thread set is lost.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "HostThreadsFixture.h"

using namespace ziq;
using namespace ziqtest;

namespace {

#ifdef ZIQ_HOST_THREADS_SHORT
constexpr int Blocks = 200;  // under the thread sanitizer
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
            if (!param->isDefined() || param->info.elementSize != 1
                || param->info.dataType != CAudioParamInfo::DataReal)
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
    processElsewhere(512, &none);  // the host's layout settles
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
    processElsewhere(512, &none);  // the host's layout settles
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
    // The new layout itself (ports, routing) is set up inside this block;
    // the editor's part is only the note.
    std::printf("  layout change: %ld system allocations, %ld frees, %ld mutex locks, %ld waits\n",
                inside.systemAllocations, inside.frees, inside.locks, inside.lockWaits);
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
