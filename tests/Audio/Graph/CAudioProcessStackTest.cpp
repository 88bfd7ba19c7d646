// Stacks: copies per channel group or channel, levels from the stack
// parameter, and a product-shaped nesting of a stack inside each copy.
#include <gtest/gtest.h>

#include "Audio/Graph/CAudioProcessStack.h"
#include "Audio/StackTestSupport.h"

using ziq::CAudioProcessStack;
using namespace ziqtest;

namespace {

// in * 2^levels plus the offsets 1, 2, 3, ... of each level, doubled on.
double chain(double in, int levels)
{
    // Each level doubles and adds its one-based level number: chain(1, 2) = (1 * 2 + 1) * 2 + 2 =
    // 8, and zero levels return the input unchanged.
    for (int l = 0; l < levels; ++l)
        in = in * 2 + (l + 1);
    return in;
}

// What a channel gives after `levels` levels of the test copy configured with scale 2 and
// offset-by-level.
std::vector<double> expected(int channel, int levels, int length = 8)
{
    std::vector<double> v;
    for (int i = 0; i < length; ++i)
        v.push_back(chain(GroupFeed::input(channel, i), levels));
    return v;
}

// Plain scaling of a channel's feed, for chains whose whole effect is one factor.
std::vector<double> scaled(int channel, double factor, int length = 8)
{
    std::vector<double> v;
    for (int i = 0; i < length; ++i)
        v.push_back(GroupFeed::input(channel, i) * factor);
    return v;
}

// The test leaf at one level and slot of a group stack, or null when the slot holds nothing or no
// CTestLeaf.
CTestLeaf* leaf(CAudioProcessStack::CGroupStack& gs, int level, int slot)
{
    return dynamic_cast<CTestLeaf*>(gs.levels[level][slot].process.get());
}

// Counts processSeq entries up to the first null one, so the sequence must end in a null entry.
int runCount(const CAudioProcessStack& s)
{
    int n = 0;
    while (s.processSeq[n])
        ++n;
    return n;
}

class StackTest : public StackFixture {
protected:
    // Every stack here comes from a definition marked is-stacked, and its output is wired to the
    // sink before any pull.
    CAudioProcessStack* makeStack(Attrs attrs, const char* fullName = "plugin.eq")
    {
        attrs.push_back({"is-stacked", "true"});
        auto* s = dynamic_cast<CAudioProcessStack*>(make(define("eq", attrs), fullName));
        EXPECT_NE(s, nullptr);
        if (s) {
            EXPECT_EQ(s->attachDownlink(&sink, 0, 0), 0);
        }
        return s;
    }
    void defineCount(const char* name, double value)
    {
        rig.hand.defineReal(name, {value});
        rig.handOver();
        rig.handOver();
    }

    SinkProcess sink{&rig.blocks};
};

} // namespace

TEST_F(StackTest, GroupStacksFollowTheChannelGroupsOfPortZero)
{
    CAudioProcessStack* s = makeStack({{"scale", "2"}, {"offset-by-level", "true"}});
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->hasOwnOutputs);
    EXPECT_TRUE(s->groupStacks.isEmpty()); // nothing before the first pull
    GroupFeed feed(*s, &rig.blocks);
    // Channels 0 and 1 in group 0, channels 2 and 3 in group 1.
    feed.configure({{0, 0}, {1, 0}, {2, 1}, {3, 1}});
    auto out = pullOnce(*s, feed, sink);

    ASSERT_EQ(s->groupStacks.getItemCount(), 2);
    for (int i = 0; i < 2; ++i) {
        auto& gs = s->groupStacks[i];
        EXPECT_EQ(gs.group, i);
        ASSERT_EQ(gs.levels.getItemCount(), 1); // no stack parameter: one level
        ASSERT_EQ(gs.slotCount, 1);
        CTestLeaf* copy = leaf(gs, 0, 0);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->groupIndex, i);
        EXPECT_EQ(copy->stackIndex, 0);
        EXPECT_TRUE(copy->isStackCopy);
        EXPECT_EQ(copy->name, s->name);                                      // the stack's own name string
        EXPECT_EQ(copy->seenChannels, (std::vector<int>{2 * i, 2 * i + 1})); // one object, both channels
    }
    // Every channel passes the single level: input * 2 + 1.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(out[c], expected(c, 1)) << c;

    // Group 0 goes, groups 3 and 2 arrive: existing stacks keep their
    // place, new ones follow in ascending group order.
    CTestLeaf* kept = leaf(s->groupStacks[1], 0, 0);
    // Channel 0 now in group 3, channel 1 in group 2, channel 2 in group 1; group 0 keeps no
    // channel.
    feed.configure({{0, 3}, {1, 2}, {2, 1}});
    out = pullOnce(*s, feed, sink);
    ASSERT_EQ(s->groupStacks.getItemCount(), 3);
    EXPECT_EQ(s->groupStacks[0].group, 1);
    EXPECT_EQ(s->groupStacks[1].group, 2);
    EXPECT_EQ(s->groupStacks[2].group, 3);
    EXPECT_EQ(leaf(s->groupStacks[0], 0, 0), kept);
    // The kept copy now sees only channel 2, the one channel group 1 still has.
    EXPECT_EQ(kept->seenChannels, std::vector<int>{2});
    // Group 0's copy is destroyed: one live copy and one child output per remaining group.
    EXPECT_EQ(CTestLeaf::liveCount, 3);
    EXPECT_EQ(s->childOutputs.getItemCount(), 3);
    EXPECT_EQ(out.size(), 3u);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(out[c], expected(c, 1)) << c;
}

TEST_F(StackTest, StackParameterSetsTheLevelsOfEachGroup)
{
    defineCount("plugin.count", 2.5);
    CAudioProcessStack* s = makeStack({{"stack-param", "^count"}, {"scale", "2"}, {"offset-by-level", "true"}});
    ASSERT_NE(s, nullptr);
    GroupFeed feed(*s, &rig.blocks);
    feed.configure({{0, 0}, {1, 1}});
    auto out = pullOnce(*s, feed, sink);

    // 2.5 gives three levels, chained in order, each copy told its level.
    for (int i = 0; i < 2; ++i) {
        auto& gs = s->groupStacks[i];
        ASSERT_EQ(gs.levels.getItemCount(), 3);
        for (int l = 0; l < 3; ++l)
            EXPECT_EQ(leaf(gs, l, 0)->stackIndex, l);
    }
    // processSeq runs group 0's levels 0 to 2 and then group 1's, so index 3 is group 1's level 0.
    EXPECT_EQ(s->processSeq[0], leaf(s->groupStacks[0], 0, 0));
    EXPECT_EQ(s->processSeq[2], leaf(s->groupStacks[0], 2, 0));
    EXPECT_EQ(s->processSeq[3], leaf(s->groupStacks[1], 0, 0));
    // Two groups of three levels make six entries before the null end.
    EXPECT_EQ(runCount(*s), 6);
    EXPECT_EQ(out[0], expected(0, 3));
    EXPECT_EQ(out[1], expected(1, 3));

    const struct {
        int group;
        double value;
        int levels0, levels1;
    } steps[] = {
        {1, 2.4, 3, 2}, // 2.4 gives two
        {0, 1.0, 1, 2}, // shrinking to one: level 0 is the output
        {0, 3.0, 3, 2}, // growing back chains new levels after level 0
        {1, 0.2, 3, 0}, // rounds to 0: no copy of the group is left
        {1, 1.0, 3, 1},
    };
    // Each step sets one group's count and checks both groups; a step starts from the state the
    // earlier steps left.
    for (const auto& step : steps) {
        rig.set("plugin.count", step.group, {step.value});
        rig.handOver();
        out = pullOnce(*s, feed, sink);
        SCOPED_TRACE(step.value);
        EXPECT_EQ(s->groupStacks[0].levels.getItemCount(), step.levels0);
        EXPECT_EQ(s->groupStacks[1].levels.getItemCount(), step.levels1);
        EXPECT_EQ(CTestLeaf::liveCount, step.levels0 + step.levels1);
        // A group adds a child output only while it has at least one level.
        EXPECT_EQ(s->childOutputs.getItemCount(), (step.levels0 > 0) + (step.levels1 > 0));
        EXPECT_EQ(out[0], expected(0, step.levels0));
        // A group with no level produces nothing, so the sink has no entry for its channel.
        if (step.levels1 > 0)
            EXPECT_EQ(out[1], expected(1, step.levels1));
        else
            EXPECT_EQ(out.count(1), 0u);
    }
    // A wild count is held to the most levels a stack makes.
    rig.set("plugin.count", 1, {1e6});
    rig.handOver();
    pullOnce(*s, feed, sink);
    // A count of 1e6 is clamped to MaxStackSize levels.
    EXPECT_EQ(s->groupStacks[1].levels.getItemCount(), CAudioProcessStack::MaxStackSize);
}

TEST_F(StackTest, StackParameterWithoutLayoutGivesOneLevel)
{
    // The name leads to a parameter that nothing describes.
    CAudioProcessStack* s = makeStack({{"stack-param", "^undescribed"}});
    ASSERT_NE(s, nullptr);
    GroupFeed feed(*s, &rig.blocks);
    feed.configure({{0, 0}});
    pullOnce(*s, feed, sink);
    ASSERT_EQ(s->groupStacks.getItemCount(), 1);
    // With no layout to read a count from, the group gets a single level, as a stack without stack
    // parameter does.
    EXPECT_EQ(s->groupStacks[0].levels.getItemCount(), 1);
}

TEST_F(StackTest, ChannelStackHasOneCopyPerChannel)
{
    // Count 2, so every slot chains two levels.
    defineCount("plugin.count", 2);
    CAudioProcessStack* s = makeStack(
        {{"stack-param", "^count"}, {"is-channel-stack", "true"}, {"scale", "2"}, {"offset-by-level", "true"}});
    ASSERT_NE(s, nullptr);
    GroupFeed feed(*s, &rig.blocks);
    // Two channels of group 0: one group stack with one slot per channel.
    feed.configure({{0, 0}, {1, 0}});
    auto out = pullOnce(*s, feed, sink);

    auto& gs = s->groupStacks[0];
    // In a channel stack slotCount follows the channels of the group.
    ASSERT_EQ(gs.slotCount, 2);
    ASSERT_EQ(gs.levels.getItemCount(), 2);
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(leaf(gs, 0, slot)->seenChannels, std::vector<int>{slot});
        EXPECT_EQ(leaf(gs, 1, slot)->seenChannels, std::vector<int>{slot}); // chained slot by slot
        EXPECT_EQ(out[slot], expected(slot, 2));
    }

    // Channel 1 also on port 1: counted twice, its slot survives until both
    // are gone, also when its port goes away.
    GroupFeed side(*s, &rig.blocks, 1);
    side.configure({{1, 0}});
    side.publish();
    pullOnce(*s, feed, sink);
    // Channel 1 is referenced once from each port.
    EXPECT_EQ(gs.channelRefs[1], 2);
    // Channel 1 leaves port 0 but stays on port 1, so its slot stays.
    feed.configure({{0, 0}});
    side.publish();
    out = pullOnce(*s, feed, sink);
    EXPECT_EQ(gs.slotCount, 2);
    EXPECT_EQ(out[0], expected(0, 2));

    // Port 1 is dropped by hand: its only data object erased, the change count raised and the port
    // list updated.
    auto* port1 = s->findInputPort(1);
    ASSERT_NE(port1, nullptr);
    port1->dataObjs.erase(0);
    ++s->inputChangeCount;
    s->updatePortDataObjsList();
    out = pullOnce(*s, feed, sink);
    // After the pull the port is gone and channel 1's last reference with it: one input, one slot,
    // two live copies (two levels of one slot), and only channel 0 comes out.
    EXPECT_EQ(s->findInputPort(1), nullptr);
    EXPECT_EQ(gs.inputs.getItemCount(), 1);
    EXPECT_EQ(gs.slotCount, 1);
    EXPECT_EQ(gs.channelRefTotal, 1);
    EXPECT_EQ(CTestLeaf::liveCount, 2);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], expected(0, 2));
}

TEST_F(StackTest, CopyWhoseInitFailsIsLoggedAndNotRun)
{
    // Copies of group 1 fail their init; the logged message is checked below.
    CTestLeaf::failGroup = 1;
    CAudioProcessStack* s = makeStack({{"scale", "2"}, {"offset-by-level", "true"}});
    ASSERT_NE(s, nullptr);
    GroupFeed feed(*s, &rig.blocks);
    feed.configure({{0, 0}, {1, 1}});
    auto out = pullOnce(*s, feed, sink);

    bool logged = false;
    for (const auto& line : console.lines)
        logged = logged || line.find("Test copy refuses group 1.") != std::string::npos;
    EXPECT_TRUE(logged);
    ASSERT_EQ(s->groupStacks.getItemCount(), 2);
    // The failed copy's slot stays empty while its group stack remains.
    EXPECT_EQ(s->groupStacks[1].levels[0][0].process.get(), nullptr);
    // Only group 0's copy is in the run sequence, so only channel 0 reaches the sink.
    EXPECT_EQ(runCount(*s), 1);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], expected(0, 1));
}

// The product's shape: a stack with one copy per channel group, each copy a
// container whose equaliser is itself a stack of "^eq-band-count" bands in
// series, band L reading element L of the gain parameter of its group.
TEST_F(StackTest, StackOfChainsWithStackedEqualiserBands)
{
    // Three bands with default gains 2, 3, 5 (product 30); group 1 then gets 1, 10, 100 (product
    // 1000).
    rig.hand.defineReal("plugin.modQ.eq-band-count", {3});
    rig.hand.defineReal("plugin.modQ.modEQ.gain", {2, 3, 5});
    rig.handOver();
    rig.set("plugin.modQ.modEQ.gain", 1, {1, 10, 100});
    rig.handOver();
    rig.handOver();
    // The modEQ definition is made inside the modQ chain definition d through the callback; its
    // bands read the gain parameter named by gain-param.
    auto* modQ = define("modQ", {{"is-stacked", "true"}}, CTestChainDef::Tag, nullptr, [this](ziq::CObject* d) {
        define("modEQ", {{"is-stacked", "true"}, {"stack-param", "^eq-band-count"}, {"gain-param", "gain"}},
               CTestProcessDef::Tag, d);
    });
    auto* s = dynamic_cast<CAudioProcessStack*>(make(modQ, "plugin.modQ"));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->attachDownlink(&sink, 0, 0), 0);
    GroupFeed feed(*s, &rig.blocks);
    feed.configure({{0, 0}, {1, 0}, {2, 1}, {3, 1}});
    auto out = pullOnce(*s, feed, sink);

    ASSERT_EQ(s->groupStacks.getItemCount(), 2);
    for (int g = 0; g < 2; ++g) {
        // One chain copy per group, each naming its inner process by the full dotted path.
        auto* chainCopy = dynamic_cast<CTestChain*>(s->groupStacks[g].levels[0][0].process.get());
        ASSERT_NE(chainCopy, nullptr);
        EXPECT_EQ(chainCopy->innerName, ziq::CString("plugin.modQ.modEQ"));
        auto* eq = dynamic_cast<CAudioProcessStack*>(chainCopy->inner.get());
        ASSERT_NE(eq, nullptr);
        ASSERT_EQ(eq->groupStacks.getItemCount(), 1);
        EXPECT_EQ(eq->groupStacks[0].group, g);
        EXPECT_EQ(eq->groupStacks[0].levels.getItemCount(), 3);
    }
    // Here the output is just the product of the band gains: 30 for group 0, 1000 for group 1.
    EXPECT_EQ(out[0], scaled(0, 30));
    EXPECT_EQ(out[1], scaled(1, 30));
    EXPECT_EQ(out[2], scaled(2, 1000));
    EXPECT_EQ(out[3], scaled(3, 1000));

    // Neither group has a band count of its own, so a default of 2 gives 2 * 3 = 6 and 1 * 10 =
    // 10, with two bands in each of two groups leaving four live leaves.
    rig.set("plugin.modQ.eq-band-count", ziq::CAudioParamStorage::DefaultsGroup, {2});
    rig.handOver();
    out = pullOnce(*s, feed, sink);
    EXPECT_EQ(out[0], scaled(0, 6));
    EXPECT_EQ(out[3], scaled(3, 10));
    EXPECT_EQ(CTestLeaf::liveCount, 4);
}

// Random channel layouts and stack sizes: after every pull the group stacks,
// slots, levels, child outputs and live copies match the layout, and every
// channel comes out through as many levels as its group asks for.
TEST_F(StackTest, RandomReshapingKeepsTheShape)
{
    // The test runs once as a group stack and once as a channel stack, each with its own parameter
    // and process name.
    for (bool channelStack : {false, true}) {
        SCOPED_TRACE(channelStack);
        defineCount(channelStack ? "plugin.c.count" : "plugin.g.count", 1);
        Attrs attrs = {{"stack-param", "^count"}, {"scale", "2"}, {"offset-by-level", "true"}};
        if (channelStack)
            attrs.push_back({"is-channel-stack", "true"});
        CAudioProcessStack* s = makeStack(attrs, channelStack ? "plugin.c.eq" : "plugin.g.eq");
        ASSERT_NE(s, nullptr);
        GroupFeed feed(*s, &rig.blocks);
        const char* param = channelStack ? "plugin.c.count" : "plugin.g.count";
        // Fixed seed and a linear congruential step, so every run draws the same 150 layouts.
        unsigned seed = 12345;
        auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 16) % unsigned(n));
        };
        // The count each group was last set to; groups start at one level, matching the defined
        // count 1.
        int levels[4] = {1, 1, 1, 1};
        for (int round = 0; round < 150; ++round) {
            SCOPED_TRACE(round);
            std::vector<std::pair<int, int>> layout;
            for (int c = 0; c < 6; ++c)
                if (next(3) > 0)
                    layout.push_back({c, next(4)});
            feed.configure(layout);
            // Each round one group gets a new count from 0 to 3, which can leave a group with no
            // level.
            const int g = next(4);
            levels[g] = next(4);
            rig.set(param, g, {double(levels[g])});
            rig.handOver();
            auto out = pullOnce(*s, feed, sink);

            // Expected shape from the layout: a group stack per group with channels, one slot per
            // group or per channel, outputs only from groups with levels, and levels times slots
            // live copies.
            int channelsOf[4] = {};
            for (const auto& [c, group] : layout)
                ++channelsOf[group];
            int groups = 0, outputs = 0, copies = 0;
            for (int group = 0; group < 4; ++group)
                if (channelsOf[group] > 0) {
                    ++groups;
                    const int slots = channelStack ? channelsOf[group] : 1;
                    outputs += levels[group] > 0 ? slots : 0;
                    copies += levels[group] * slots;
                }
            ASSERT_EQ(s->groupStacks.getItemCount(), groups);
            for (int i = 0; i < groups; ++i) {
                auto& gs = s->groupStacks[i];
                ASSERT_GT(channelsOf[gs.group], 0);
                EXPECT_EQ(gs.levels.getItemCount(), levels[gs.group]);
                EXPECT_EQ(gs.slotCount, channelStack ? channelsOf[gs.group] : 1);
                // In a channel stack each slot's level-0 copy sees exactly the channel mapped to
                // that slot.
                if (channelStack && !gs.levels.isEmpty()) {
                    for (int slot = 0; slot < gs.slotCount; ++slot)
                        EXPECT_EQ(leaf(gs, 0, slot)->seenChannels, std::vector<int>{gs.channelOfSlot[slot]});
                }
            }
            EXPECT_EQ(s->childOutputs.getItemCount(), outputs);
            EXPECT_EQ(CTestLeaf::liveCount, copies);
            // Every live copy is in the run sequence, once each.
            EXPECT_EQ(runCount(*s), copies);
            for (const auto& [c, group] : layout) {
                // No copy anywhere: the container hands its input straight on.
                const int through = outputs == 0 ? 0 : levels[group];
                // A channel of a zero-level group has no output while some other group has one.
                if (outputs > 0 && levels[group] == 0) {
                    EXPECT_EQ(out.count(c), 0u) << c;
                } else {
                    EXPECT_EQ(out[c], expected(c, through)) << c;
                }
            }
        }
        // Disconnecting and dropping the processes destroys every copy before the next pass.
        s->disconnect();
        processes.clear();
        EXPECT_EQ(CTestLeaf::liveCount, 0);
    }
}
