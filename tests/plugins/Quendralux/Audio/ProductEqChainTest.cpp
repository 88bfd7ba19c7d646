// The product's equaliser levels run as one step give, to the bit, what they
// give level after level: two instances side by side, one with every stack
// running its levels on their own, through band gain fades, a band type
// cross-fade, a band count change and blocks of 1 to 700 samples.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Audio/Graph/CAudioProcess.h"
#include "Audio/Graph/CAudioProcessStack.h"
#include "Audio/HandOverTestSupport.h"
#include "plugins/Quendralux/ProductInstance.h"
#include "plugins/Quendralux/ProductStart.h"

using namespace ziq;

namespace {

class ProductEqChain : public ziqtest::ProductStarted {
protected:
    using Signal = ziqtest::ProductInstance::Signal;

    // Every stack below p, copies included.
    static void collectStacks(CAudioProcessBase* p, std::vector<CAudioProcessStack*>& out)
    {
        if (!p)
            return;
        if (auto* stack = dynamic_cast<CAudioProcessStack*>(p)) {
            out.push_back(stack);
            for (int i = 0; i < stack->groupStacks.getItemCount(); ++i)
                for (int l = 0; l < stack->groupStacks[i].levels.getItemCount(); ++l)
                    for (int s = 0; s < stack->groupStacks[i].levels[l].getItemCount(); ++s)
                        collectStacks(stack->groupStacks[i].levels[l][s].process.get(), out);
        }
        if (auto* composite = dynamic_cast<CAudioProcess*>(p))
            for (int i = 0; i < composite->processList.getItemCount(); ++i)
                collectStacks(composite->processList[i]->process.get(), out);
    }

    // The equaliser: the stack whose single-copy levels chain.
    static CAudioProcessStack* findEq(ziqtest::ProductInstance& instance)
    {
        std::vector<CAudioProcessStack*> stacks;
        collectStacks(instance.modMain, stacks);
        for (CAudioProcessStack* s : stacks)
            if (s->getName() == CString("plugin.modMain.modQuendralux.modEQ"))
                return s;
        return nullptr;
    }

    static void set(ziqtest::ProductInstance& instance, char const* name, int element, double value)
    {
        CAudioParam* p = instance.collector->getParam(CString(name));
        ASSERT_NE(p, nullptr) << name;
        test::writeChange(p, test::changeOf(test::RealLayout, 0, element, {value}));
    }
};

} // namespace

TEST_F(ProductEqChain, JoinedLevelsSoundAsLevelAfterLevel)
{
    // Both instances' noise modules take the same seeds.
    uint32_t const seed = CAudioEnv::rndinit.load();
    ziqtest::ProductInstance joined, apart;
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    auto input = [&](int n) {
        Signal in(2, std::vector<double>(size_t(n)));
        for (auto& channel : in)
            for (double& x : channel)
                x = noise(rng);
        return in;
    };
    Signal outJoined(2), outApart(2);
    Signal const first = input(64);
    for (auto* instance : {&joined, &apart}) {
        CAudioEnv::rndinit.store(seed);
        ASSERT_EQ(instance->build(), 0);
        instance->configure(2, 48000);
        instance->pull(first, instance == &joined ? outJoined : outApart);
    }
    auto pullBoth = [&](int n) {
        Signal const in = input(n);
        joined.pull(in, outJoined);
        apart.pull(in, outApart);
    };
    CAudioProcessStack* eq = findEq(joined);
    ASSERT_NE(eq, nullptr);
    ASSERT_EQ(eq->groupStacks.getItemCount(), 1);
    ASSERT_EQ(eq->groupStacks[0].levels.getItemCount(), 3);
    EXPECT_EQ(eq->chainSeq[0], 3);
    std::vector<CAudioProcessStack*> stacks;
    collectStacks(apart.modMain, stacks);
    for (CAudioProcessStack* s : stacks)
        s->isLevelChainJoined = false;

    char const* const gain = "plugin.modMain.modQuendralux.eq-gain";
    char const* const type = "plugin.modMain.modQuendralux.modEQ.index";
    char const* const count = "plugin.modMain.modQuendralux.eq-band-count";
    // The middle band's input takes its block only when the levels run
    // one by one: a block of a new length it did not see shows the joint step.
    int joinedSteps = 0;
    for (int round = 0; round < 160; ++round) {
        for (auto* instance : {&joined, &apart}) {
            if (round == 10)
                set(*instance, gain, 1, 2.0);
            if (round == 30) {
                set(*instance, gain, 0, 0.5);
                set(*instance, gain, 2, 1.5);
            }
            if (round == 50)
                set(*instance, type, 1, 4);
            if (round == 80)
                set(*instance, count, 0, 2);
            if (round == 110)
                set(*instance, count, 0, 3);
        }
        int const n = 1 + int(rng() % 700);
        pullBoth(n);
        auto& levels = eq->groupStacks[0].levels;
        if (levels.getItemCount() >= 2) {
            CAudioProcessBase* middle = levels[1][0].process.get();
            joinedSteps += middle->portDataObjs[0]->sampleCount != n;
        }
    }
    ASSERT_EQ(outJoined.size(), outApart.size());
    for (size_t c = 0; c < outJoined.size(); ++c) {
        ASSERT_EQ(outJoined[c].size(), outApart[c].size());
        for (size_t i = 0; i < outJoined[c].size(); ++i)
            ASSERT_EQ(outJoined[c][i], outApart[c][i]) << "channel " << c << ", sample " << i;
    }
    EXPECT_GT(joinedSteps, 60);
}
