// The reverb's module kind: the definition made by its tag, the process it
// makes through the factory and the slots that process binds.
#include "Audio/CModQXReverbDef.h"

#include <gtest/gtest.h>

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CModQXReverb.h"
#include "Audio/CQDLAXContext.h"
#include "Core/CPtrKeeper.h"
#include "DefinitionTestSupport.h"
#include "ProcessTestSupport.h"

using namespace ziq;
using namespace ziqtest;
using P = CQXReverbParams;

namespace {

class CModQXReverbDefTest : public DefinitionFixture {
protected:
    void SetUp() override
    {
        DefinitionFixture::SetUp();
        registerClasses({{CModQXReverbDef::Tag, &CModQXReverb_create, &CModQXReverb_registerHandlers},
                         {CAudioParamAllocDef::Tag, &CAudioParamAllocDef::create,
                          &CAudioParamAllocDef::registerHandlers}});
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
    EXPECT_EQ(reverb->network.getOperator(0).getOutputTap().delay, 441);  // 0.01 s
    EXPECT_NEAR(reverb->network.getOperator(0).a, CModQXReverbDelay::onePoleCoefficient(5000, 44100), 1e-15);
    for (const auto& slot : reverb->params)
        EXPECT_EQ(slot.changed, 0);  // the words are cleared after update()
    ASSERT_NE(sink.mainInput->dataObjs[0].getBlockById(1), nullptr);
    EXPECT_TRUE(sink.mainInput->dataObjs[0].getBlockById(1)->data);
    reverb->disconnect();
}
