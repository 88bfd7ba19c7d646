// An editor's parameter bridges on a product instance: host automation on
// the audio thread reaches them only through the editor's event bridge, on
// the pumped main thread, in the order the audio side made the changes.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Core/App/CApplication.h"
#include "Core/MainLoopTestSupport.h"
#include "Core/Threads/CNotifyServer.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "Other/Interface/CParamInterfaceClientConnectorUni.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Windows/CStdEventBridge.h"
#include "plugins/Quendralux/ProductCoreFixture.h"

using namespace ziq;
using namespace ziqtest;

namespace {

constexpr char const* TimeParam = "plugin.modMain.modQuendralux.time";
// Time's position in the host order, the index the audio thread's automation events carry.
constexpr int TimeHostIndex = 3;

// What a bridge told: its value at each "param-change" and whether the
// event ran on the main thread.
class CEchoRecorder : public CObject {
public:
    static constexpr char const* Tag = "test:echo-recorder";
    static CObject* create() { return new CEchoRecorder; }
    static void registerHandlers(CObjectHandlers& h)
    {
        CObject::registerHandlers(h);
        // On each bridge change: the bridge's value at group 0, element 0 is appended in arrival
        // order, and offMain counts every event that ran on a thread other than the one stored in
        // mainThread.
        h.regEvent("changed", [](CObject* o) {
            auto* self = static_cast<CEchoRecorder*>(o);
            CSubDouble v;
            self->bridge->getRealValue(0, 0, v);
            self->values.push_back(v[0]);
            self->offMain += pthread_equal(pthread_self(), self->mainThread) ? 0 : 1;
            return 0L;
        });
    }
    CParamBridge* bridge = nullptr;
    pthread_t mainThread{};
    std::vector<double> values;
    int offMain = 0;
};

class ProductParamBridge : public ProductCore {
protected:
    void SetUp() override
    {
        ProductCore::SetUp();
        // The class table outlives each test, so registration is done only the first time; a
        // second registration is skipped rather than attempted.
        if (!CObject::Creators.findNode(CString(CEchoRecorder::Tag))) {
            ASSERT_EQ(CApplication::registerClass(
                          {CEchoRecorder::Tag, &CEchoRecorder::create, &CEchoRecorder::registerHandlers}),
                      0);
        }
        // This thread is made the main loop's main thread before any pump, so later drains and
        // pumps deliver queued events here.
        mainLoop().setMainThread();
        drainLoop();
    }
    void TearDown() override
    {
        // editorRoot is set only if openEditor ran; it is released before the final drain so
        // anything its release queues is delivered before the core is torn down.
        if (editorRoot)
            editorRoot->release();
        drainLoop();
        ProductCore::TearDown();
    }

    // On failure the EXPECT records the error and the returned child is left null.
    static CObject* made(CObject* parent, char const* tag, char const* name)
    {
        CObject* child = nullptr;
        EXPECT_EQ(parent->addChild(child, CString(tag), CString(name), false), 0);
        return child;
    }
    // The three init phases run in order: the object, then its attributes, then its children.
    static void initObject(CObject* o)
    {
        EXPECT_EQ(o->init(), 0);
        EXPECT_EQ(o->initAttrs(), 0);
        EXPECT_EQ(o->initChilds(), 0);
    }

    // The editor's tree as its document makes it: the thread owner "ui",
    // the connector, the client and a bridge on the decay time.
    CEchoRecorder* openEditor(CAudioWrapper& core)
    {
        // Kept in a member because its address goes into BaseConnectorRootPtr, so it has to stay
        // valid while editorRoot is alive.
        instanceRoot = core.getRootObject();
        editorRoot = new CObject;
        editorRoot->initRoot();
        editorRoot->setNotifyServer(new CNotifyServer);
        editorRoot->setAttributePlain<void*>("BaseConnectorRootPtr", static_cast<void*>(&instanceRoot), false);
        CObject* ui = made(editorRoot, CStdEventBridge::Tag, "ui");
        CObject* connector = made(ui, CParamInterfaceClientConnectorUni::Tag, "interface-client-connector");
        // The connector names the instance's base connector by its full path, while the client and
        // bridge name their siblings under ui with relative paths.
        connector->setAttribute("base-connector", "plugin.interface-base-connector", false);
        initObject(connector);
        CObject* client = made(ui, CAudioInterfaceClient::Tag, "interface-client");
        client->setAttribute("client-connector", "^interface-client-connector", false);
        initObject(client);
        auto* bridge = static_cast<CParamBridge*>(made(ui, CParamBridge::Tag, "time-bridge"));
        bridge->setAttribute("interface-client", "^interface-client", false);
        bridge->setAttribute("param", TimeParam, false);
        initObject(bridge);
        // The recorder gets no init; it only listens for the bridge's param-change events, routed
        // to its changed handler.
        auto* recorder = static_cast<CEchoRecorder*>(made(ui, CEchoRecorder::Tag, "echoes"));
        recorder->bridge = bridge;
        // openEditor runs on the thread SetUp made the main thread, so this is the thread every
        // echo must arrive on.
        recorder->mainThread = pthread_self();
        recorder->listenObject(bridge->getFullName(), "param-change", "changed");
        return recorder;
    }

    CObject* instanceRoot = nullptr;
    CObject* editorRoot = nullptr;
};

} // namespace

TEST_F(ProductParamBridge, HostAutomationEchoesArriveOnTheMainThreadInOrder)
{
    CAudioWrapperOffline core;
    ASSERT_EQ(message(core.build()), "");
    core.updateSampleRate(48000);
    core.setHostChannelCounts(2, 0, 2);
    core.setSampleFormats(true, false);
    CEchoRecorder* echoes = openEditor(core);
    drainLoop();
    ASSERT_TRUE(echoes->bridge->isValid());
    // Echoes from the editor's first sync are dropped so that only those caused by automation are
    // judged.
    echoes->values.clear();

    // The audio thread automates the decay time upwards, one point a block
    // at about the pace of 64-frame blocks, for two seconds.
    core.startProcessing();
    std::atomic<bool> done{false};
    std::thread audio([&] {
        constexpr int Frames = 64;
        std::vector<double> in0(Frames), in1(Frames), out0(Frames), out1(Frames), out2(Frames);
        void* ins[] = {in0.data(), in1.data()};
        void* outs[] = {out0.data(), out1.data(), out2.data()};
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (int block = 0; std::chrono::steady_clock::now() < end; ++block) {
            // Rises with every block and never falls: block 0 gives 0.05, block 100 gives 0.05 +
            // 0.9 × 0.5 = 0.5, and it approaches 0.95, so echoes in order must never decrease.
            double const automation = 0.05 + 0.9 * (1.0 - 1.0 / (1.0 + block * 0.01));
            // One automation point at offset 0 for Time's host index, given before the block it
            // applies to.
            core.addExtEvent({0, CAudioWrapper::CExtEvent::TypeAutomation, TimeHostIndex, automation});
            core.performProcess(ins, outs, Frames);
            // 64 frames at 48000 Hz last about 1.33 ms, hence the 1300 µs pause between blocks.
            std::this_thread::sleep_for(std::chrono::microseconds(1300));
        }
        done = true;
    });
    // The main thread pumps while the audio thread runs, so echoes are delivered during processing
    // and not only after it.
    while (!done)
        mainLoop().pump();
    audio.join();
    // Drained after the join so the echoes of the last blocks arrive before the final value is
    // compared.
    drainLoop();
    core.finishProcessing();

    EXPECT_EQ(echoes->offMain, 0);
    // Enough echoes must arrive for the order check to mean something; each must be at least the
    // one before.
    ASSERT_GT(echoes->values.size(), 10u);
    for (size_t i = 1; i < echoes->values.size(); ++i)
        ASSERT_GE(echoes->values[i], echoes->values[i - 1]) << "echo " << i;
    // The last echo must equal the parameter's final value, so no later change was lost.
    EXPECT_DOUBLE_EQ(echoes->values.back(), value(core, TimeParam));
}
