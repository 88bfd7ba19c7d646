// The product process's shape from a document: a composite stacked per
// channel group, each copy running an equaliser stacked by the enclosing
// process's band count.
#include <gtest/gtest.h>

#include "Audio/Graph/CAudioProcess.h"
#include "Audio/Graph/CAudioProcessStack.h"
#include "Audio/CompositeTestSupport.h"
#include "Audio/StackTestSupport.h"

using ziq::CAudioProcessStack;
using namespace ziqtest;

namespace {

class ProductStackTest : public CompositeFixture {
protected:
    void SetUp() override
    {
        CompositeFixture::SetUp();
        // A fail group of -1 matches none of the groups used here, so every copy initialises.
        CTestLeaf::failGroup = -1;
        ensureClass(CTestProcessDef::Tag, &CTestProcessDef::create, &ziq::CObject::registerHandlers);
        ASSERT_EQ(firstLine(shared->loadXMLData("Stacks.xml", true)), "");
    }

    // Expected output of one channel: each of its eight feed samples multiplied by factor.
    std::vector<double> times(int channel, double factor)
    {
        std::vector<double> v;
        for (int i = 0; i < 8; ++i)
            v.push_back(GroupFeed::input(channel, i) * factor);
        return v;
    }
};

} // namespace

TEST_F(ProductStackTest, EachGroupRunsItsOwnChainWithItsOwnEqualiserBands)
{
    // Three bands by default, with default gains 2, 3 and 5 for bands 0 to 2, which multiply to 30
    // for any group without gains of its own.
    rig.defineReal("plugin.modQuendralux.eq-band-count", {3});
    rig.defineReal("plugin.modQuendralux.modEQ.gain", {2, 3, 5});
    rig.collector.distributeEvents();
    ziq::CAudioParam* gain = rig.collector.getParam(ziq::CString("plugin.modQuendralux.modEQ.gain"));
    // Group 1 gets its own gains 1, 10 and 100 (product 1000) from element 0 on; group 0 keeps the
    // defaults.
    ziq::test::writeChange(gain, ziq::test::changeOf(ziq::test::RealLayout, 1, 0, {1, 10, 100}, true));
    rig.collector.distributeEvents();
    rig.collector.distributeEvents();

    auto* def = dynamic_cast<ziq::CAudioProcessDefBase*>(shared->findObject(ziq::CString("stacks.modQuendralux")));
    ASSERT_NE(def, nullptr);
    processName = ziq::CString("plugin.modQuendralux");
    // The process is made for group index 0, and what it makes must be a stack.
    ASSERT_EQ(firstLine(def->createProcess(made, &processName, &penv, 0, 0, &manager, false, false)), "");
    auto* stack = dynamic_cast<CAudioProcessStack*>(made.get());
    ASSERT_NE(stack, nullptr);
    GroupFeed feed(*stack, &manager);
    // Channels 0 and 1 in group 0, channels 2 and 3 in group 1, so the stack builds two group
    // stacks.
    feed.configure({{0, 0}, {1, 0}, {2, 1}, {3, 1}});
    ASSERT_EQ(stack->attachDownlink(&sink, 0, 0), 0);
    auto out = pullOnce(*stack, feed, sink);

    ASSERT_EQ(stack->groupStacks.getItemCount(), 2);
    for (int g = 0; g < 2; ++g) {
        auto& gs = stack->groupStacks[g];
        ASSERT_EQ(gs.levels.getItemCount(), 1); // no stack parameter
        auto* copy = dynamic_cast<ziq::CAudioProcess*>(gs.levels[0][0].process.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->groupIndex, g);
        // Each copy's equaliser is a stack of its own that holds only its copy's group.
        auto* eq = dynamic_cast<CAudioProcessStack*>(processOf(*copy, "modEQ"));
        ASSERT_NE(eq, nullptr);
        EXPECT_EQ(eq->getName(), ziq::CString("plugin.modQuendralux.modEQ"));
        ASSERT_EQ(eq->groupStacks.getItemCount(), 1);
        EXPECT_EQ(eq->groupStacks[0].group, g);
        // Three levels from eq-band-count, one band per level, each band told its level as stack
        // index and its copy's group.
        ASSERT_EQ(eq->groupStacks[0].levels.getItemCount(), 3);
        for (int l = 0; l < 3; ++l) {
            auto* band = eq->groupStacks[0].levels[l][0].process.get();
            EXPECT_EQ(band->groupIndex, g);
            EXPECT_EQ(band->stackIndex, l);
        }
    }
    // Wet: x2, the bands' gains, x3; dry: x1.
    EXPECT_EQ(out[0], times(0, 2 * 30 * 3 + 1));
    EXPECT_EQ(out[1], times(1, 2 * 30 * 3 + 1));
    EXPECT_EQ(out[2], times(2, 2 * 1000 * 3 + 1));
    EXPECT_EQ(out[3], times(3, 2 * 1000 * 3 + 1));

    // Two bands from the defaults: both groups' equalisers shrink.
    ziq::CAudioParam* count = rig.collector.getParam(ziq::CString("plugin.modQuendralux.eq-band-count"));
    // Neither group has a band count of its own, so a count of 2 written to the defaults reaches
    // both.
    ziq::test::writeChange(
        count, ziq::test::changeOf(ziq::test::RealLayout, ziq::CAudioParamStorage::DefaultsGroup, 0, {2}, true));
    rig.collector.distributeEvents();
    out = pullOnce(*stack, feed, sink);
    // With two bands, group 0 keeps 2 * 3 = 6 and group 1 keeps 1 * 10 = 10, giving 37 and 61
    // times the input.
    EXPECT_EQ(out[0], times(0, 2 * 6 * 3 + 1));
    EXPECT_EQ(out[3], times(3, 2 * 10 * 3 + 1));
}
