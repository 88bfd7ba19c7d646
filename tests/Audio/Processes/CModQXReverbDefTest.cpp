// The reverb's module kind: the definition made by its tag, the process it
// makes through the factory and the slots that process binds.
#include "Audio/Processes/CModQXReverbDef.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Processes/CModQXReverb.h"
#include "Audio/DSP/CQDLAXContext.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Audio/DefinitionTestSupport.h"
#include "Audio/ProcessDefTestSupport.h"
#include "Audio/ProcessTestSupport.h"

using namespace ziq;
using namespace ziqtest;
using P = CQXReverbParams;

namespace {

class CModQXReverbDefTest : public DefinitionFixture {
protected:
    void SetUp() override
    {
        DefinitionFixture::SetUp();
        registerClasses(
            {{CModQXReverbDef::Tag, &CModQXReverb_create, &CModQXReverb_registerHandlers},
             {CAudioParamAllocDef::Tag, &CAudioParamAllocDef::create, &CAudioParamAllocDef::registerHandlers}});
    }

    // A definition with one slot binding per index given, each naming a
    // parameter of its own.
    CModQXReverbDef* makeReverbDef(std::initializer_list<int> indices)
    {
        CModQXReverbDef* def = nullptr;
        EXPECT_EQ(makeDef(def, CModQXReverbDef::Tag, {{"is-smooth-update", "false"}}), 0);
        if (!def)
            return nullptr;
        for (int index : indices) {
            CObject* alloc = add(def, "alloc", CAudioParamAllocDef::Tag);
            const std::string name = "p" + std::to_string(index);
            EXPECT_EQ(alloc->setAttribute("index", std::to_string(index).c_str(), false), 0);
            EXPECT_EQ(alloc->setAttribute("param-name", name.c_str(), false), 0);
            EXPECT_EQ(alloc->init(), 0);
            EXPECT_EQ(alloc->initAttrs(), 0);
            EXPECT_EQ(alloc->initChilds(), 0);
        }
        EXPECT_EQ(def->initChilds(), 0);
        return def;
    }

    CQDLAXContext context;
    CDSPBlockManager* manager = context.getBlockManager(0);
    const CString name = "plugin.modQXReverb";
};

} // namespace

TEST_F(CModQXReverbDefTest, TheTagMakesTheDefinitionAndItMakesAnEmptyReverb)
{
    CModQXReverbDef* def = makeReverbDef({});
    ASSERT_NE(def, nullptr);
    CPtrKeeper<CAudioProcessBase*> made(def->createProcessObject());
    auto* reverb = dynamic_cast<CModQXReverb*>(made.get());
    ASSERT_NE(reverb, nullptr);
    EXPECT_EQ(reverb->network.getOperatorCount(), 0);
    EXPECT_EQ(reverb->network.getPairCount(), 0);
    for (const auto& slot : reverb->params) {
        EXPECT_EQ(slot.storage, nullptr);
        EXPECT_EQ(slot.changed, 0);
    }
}

// The factory binds one slot per binding of the definition; a missing
// binding leaves its slot empty, and every slot without values reads its
// built-in value, so the first pull builds the built-in network: 3 pairs.
TEST_F(CModQXReverbDefTest, TheFactoryBindsTheSlotsByIndex)
{
    CModQXReverbDef* def = makeReverbDef({0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12});
    ASSERT_NE(def, nullptr);
    CPtrKeeper<CAudioProcessBase*> out;
    ASSERT_EQ(def->createProcess(out, &name, nullptr, 0, 0, manager, false, false), 0);
    auto* reverb = dynamic_cast<CModQXReverb*>(out.get());
    ASSERT_NE(reverb, nullptr);
    for (int i = 0; i < P::Count; ++i)
        EXPECT_EQ(reverb->params[i].storage == nullptr, i == P::DampHi) << i;
    EXPECT_NE(reverb->params[0].storage, reverb->params[1].storage);

    SinkProcess sink(manager);
    ASSERT_EQ(reverb->attachDownlink(&sink, 0, 0), 0);
    Feed feed(*reverb, manager);
    feed.configure(2);
    feed.publish({std::vector<double>(64, 0.0), std::vector<double>(64, 0.0)});
    reverb->process();
    EXPECT_EQ(reverb->network.getPairCount(), 3);
    EXPECT_EQ(reverb->network.getOperatorCount(), 6);
    EXPECT_EQ(reverb->network.getOperator(0).getOutputTap().delay, 441); // 0.01 s
    EXPECT_NEAR(reverb->network.getOperator(0).a, CModQXReverbDelay::onePoleCoefficient(5000, 44100), 1e-15);
    for (const auto& slot : reverb->params)
        EXPECT_EQ(slot.changed, 0); // the words are cleared after update()
    ASSERT_NE(sink.mainInput->dataObjs[0].getBlockById(1), nullptr);
    EXPECT_TRUE(sink.mainInput->dataObjs[0].getBlockById(1)->data);
    reverb->disconnect();
}

namespace {

// The reverb as an instance runs it: parameters in a collector, changes
// written, handed over and applied in the pull.
class CModQXReverbLiveTest : public ProcessDefFixture {
protected:
    void SetUp() override
    {
        ProcessDefFixture::SetUp();
        ensureClass(CModQXReverbDef::Tag, &CModQXReverb_create, &CModQXReverb_registerHandlers);
    }

    // "time" and "damp-hi" global, "space" remapped to the instance's
    // "room"; the other slots are constants without definitions and read
    // their built-in values.
    CModQXReverb* makeReverb()
    {
        defineParam("plugin.modMain.room", {0.02});
        static const char* const names[P::Count] = {"op-count",   "vol-ramp",  "delay-ramp", "len-ramp", "damp-lo",
                                                    "damp-hi",    "pre-delay", "space",      "time",     "width",
                                                    "cross-gain", "ramp-type", "makeup-gain"};
        std::vector<Node> children = {
            paramNode("time", "2.5", {{"is-global", "true"}}),
            paramNode("damp-hi", "7000", {{"is-global", "true"}, {"max-values", "21000"}}),
            remapNode("space", "^room"),
        };
        for (int i = 0; i < P::Count; ++i)
            children.push_back(allocNode(i, names[i]));
        CObject* made = nullptr;
        EXPECT_EQ(firstLine(buildNode(defs, Node{CModQXReverbDef::Tag, "modQXReverb", {}, children}, &made)), "");
        auto* def = dynamic_cast<CModQXReverbDef*>(made);
        EXPECT_NE(def, nullptr);
        if (!def)
            return nullptr;
        long err = def->createProcess(keeper, &name, &env, 0, 0, &blocks, false, false);
        EXPECT_EQ(firstLine(err), "");
        return dynamic_cast<CModQXReverb*>(keeper.get());
    }

    void TearDown() override
    {
        keeper.reset(nullptr);
        ProcessDefFixture::TearDown();
    }

    const CString name = "plugin.modMain.modQXReverb";
    CPtrKeeper<CAudioProcessBase*> keeper;
};

} // namespace

// Written values reach the network at the next pull; only a damping change
// starts a coefficient fade.
TEST_F(CModQXReverbLiveTest, WrittenValuesReachTheNetworkInTheNextPull)
{
    CModQXReverb* reverb = makeReverb();
    ASSERT_NE(reverb, nullptr);
    CAudioParam* time = collector.getParam("plugin.modMain.modQXReverb.time");
    CAudioParam* dampHi = collector.getParam("plugin.modMain.modQXReverb.damp-hi");
    CAudioParam* room = collector.getParam("plugin.modMain.room");
    Feed feed(*reverb, &blocks);
    feed.configure(2);
    auto block = [&] {
        collector.distributeEvents();
        feed.publish({std::vector<double>(100, 0.0), std::vector<double>(100, 0.0)});
        reverb->process();
    };
    // Longer rings at once, as in an offline render (their growth off the
    // audio thread has its own tests).
    audioEnv.isOffline = true;
    block();
    const CQXReverbNetwork& net = reverb->network;
    CModQXReverbDelay& op = reverb->network.getOperator(0);
    ASSERT_EQ(net.getPairCount(), 3);          // built in
    EXPECT_EQ(op.getFeedbackTap().delay, 882); // 0.02 s from "room"
    EXPECT_NEAR(op.getFeedbackTap().gain, std::pow(0.001, 0.02 / 3.75), 1e-12);
    EXPECT_NEAR(op.a, CModQXReverbDelay::onePoleCoefficient(7000, 44100), 1e-15);

    write(time, 0, 0, 5.0);
    block();
    for (int i = 0; i < 5; ++i)
        block(); // past the tap's fade
    EXPECT_NEAR(op.getFeedbackTap().gain, std::pow(0.001, 0.02 / 7.5), 1e-12);
    EXPECT_EQ(op.coefficientFadeSamplesLeft, 0);

    write(room, 0, 0, 0.03);
    write(dampHi, 0, 0, 3000);
    block();
    EXPECT_EQ(op.coefficientFadeSamplesLeft, 662 - 100);
    EXPECT_NEAR(op.newA, CModQXReverbDelay::onePoleCoefficient(3000, 44100), 1e-15);
    for (int i = 0; i < 5; ++i)
        block();
    EXPECT_EQ(op.getFeedbackTap().delay, 1323);
    for (const auto& slot : reverb->params)
        EXPECT_EQ(slot.changed, 0);
}
