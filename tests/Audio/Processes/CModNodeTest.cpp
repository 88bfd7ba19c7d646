// The node and output processes: blocks handed on by reference, and the
// graph's latency published when the output's inputs change.
#include "Audio/Processes/CModNode.h"

#include <gtest/gtest.h>

#include "Audio/CAudioEnv.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/ProcessTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Fixture with one node on a shared block manager and two sinks as downlinks; the manager is
// declared first, so it is destroyed after the node and the sinks that hand blocks back to it.
class NodeTest : public ::testing::Test {
protected:
    CDSPBlockManager manager;
    CModNode node;
    SinkProcess a{&manager}, b{&manager};
    // The node needs its manager before any Feed publishes into it or process() runs.
    void SetUp() override { node.blockManager = &manager; }
};

} // namespace

TEST_F(NodeTest, TwoDestinationsShareEachInputBlock)
{
    Feed feed(node, &manager);
    // Two channels with latency 7, 48000 Hz and channel group 3; the loop below checks that each
    // sink receives exactly these values.
    feed.configure(2, 7, 48000.0, 3);
    ASSERT_EQ(node.attachDownlink(&a, 0, 0), 0);
    ASSERT_EQ(node.attachDownlink(&b, 0, 0), 0);
    feed.publish({{1, 2}, {3, 4}});
    const dspblk left = feed.data->blocks[0].data;
    const dspblk right = feed.data->blocks[1].data;
    // Before the pull, only the feed holds the block, so any later count above one comes from the
    // node's hand-over.
    ASSERT_EQ(left.getRefCount(), 1);

    node.process();
    // Two references from the hand-over; the node's own input was released.
    EXPECT_EQ(left.getRefCount(), 2);
    EXPECT_EQ(right.getRefCount(), 2);
    // An empty block here means the node released its own input slot while passing the data on.
    EXPECT_EQ(feed.data->blocks[0].data, dspblk());
    for (SinkProcess* s : {&a, &b}) {
        CAudioProcessPortData& d = s->mainInput->dataObjs[0];
        EXPECT_EQ(d.getBlockById(0)->data, left);
        EXPECT_EQ(d.getBlockById(1)->data, right);
        EXPECT_EQ(d.sampleCount, 2);
        // The configuration is the input's: rate, channels, group, latency.
        EXPECT_EQ(d.sampleRate, 48000.0);
        ASSERT_EQ(d.blockCount, 2);
        EXPECT_EQ(d.blocks[1].channelGroup, 3);
        EXPECT_EQ(d.blocks[1].latency, 7);
    }
    a.mainInput->dataObjs[0].releaseData();
    b.mainInput->dataObjs[0].releaseData();
    // Once both sinks release, the two blocks go back to the manager's free pool.
    EXPECT_EQ(freeBlocks(manager, 2), 2);
}

TEST_F(NodeTest, WithoutDestinationsTheInputIsStillReleased)
{
    Feed feed(node, &manager);
    feed.configure(1);
    for (int block = 0; block < 3; ++block) {
        feed.publish({{1, 2, 3}});
        node.process();
        // A block is published and then freed in each of the three rounds, so a leak would show as
        // a count above one.
        EXPECT_EQ(freeBlocks(manager, 3), 1) << block;
    }
}

// Two feeds on the same node make two routes into its single input.
TEST_F(NodeTest, TwoRoutesInAreHandedOnAsOneSum)
{
    Feed first(node, &manager), second(node, &manager);
    first.configure(1);
    second.configure(1);
    ASSERT_EQ(node.attachDownlink(&a, 0, 0), 0);
    first.publish({{1, 2}});
    second.publish({{10, 20}});
    node.process();
    const dspblk sum = a.mainInput->dataObjs[0].getBlockById(0)->data;
    ASSERT_TRUE(sum);
    // Sample-wise sum: 1 + 10 = 11 and 2 + 20 = 22.
    EXPECT_EQ(sum.getData()[0], 11.0);
    EXPECT_EQ(sum.getData()[1], 22.0);
    // A count of one means the sum is a new block that only the sink holds, not one of the fed
    // blocks.
    EXPECT_EQ(sum.getRefCount(), 1);
    a.mainInput->dataObjs[0].releaseData();
}

TEST(ModOutput, PublishesTheLatencyWhenItsInputsChange)
{
    CDSPBlockManager manager;
    CAudioEnv audioEnv;
    CAudioProcessEnv env;
    env.audioEnv = &audioEnv;
    CModOutput out;
    out.blockManager = &manager;
    out.env = &env;
    Feed feed(out, &manager);
    feed.configure(2, 256);
    feed.publish({{0}, {0}});
    ASSERT_TRUE(out.acquireInputData());
    out.releaseInputData();
    // The 256 set in configure() is what the output writes into the environment.
    EXPECT_EQ(audioEnv.latency, 256);

    // No change: nothing is written.
    audioEnv.latency = -1;
    feed.publish({{0}, {0}});
    out.acquireInputData();
    out.releaseInputData();
    EXPECT_EQ(audioEnv.latency, -1);

    // A change that keeps the latency writes the same value again.
    feed.configure(1, 256);
    feed.publish({{0}});
    out.acquireInputData();
    out.releaseInputData();
    EXPECT_EQ(audioEnv.latency, 256);

    // Without an environment the output only pulls.
    CModOutput bare;
    bare.blockManager = &manager;
    Feed other(bare, &manager);
    other.configure(1, 5);
    other.publish({{0}});
    // With env left unset, the pull still has to succeed, with nowhere to publish latency.
    EXPECT_TRUE(bare.acquireInputData());
    bare.releaseInputData();
}
