/*
 * Tests how a process pulls its input: several feeds on one channel are summed or averaged, data
 * objects from several sources are merged, update() runs only on certain pulls, blocks are passed
 * by reference through routes and downlinks, and non-finite samples in the graph's own input are
 * replaced. Each test builds a small graph from the support processes over one shared block
 * manager. It publishes blocks, calls acquireInputData and releaseInputData in pairs, and then
 * checks the sink's main input port. Reference counts and the manager's free-block count show that
 * every block was given back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/ProcessTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class ProcessPull : public ::testing::Test {
protected:
    // Shared by every process in a test; freeBlocks(manager, n) counts the free blocks of length
    // n, which shows whether all references were dropped.
    CDSPBlockManager manager;
};

// The summing rule written out per sample: sources in reverse collection
// order, folded four at a time into a running partial sum.
double plainSum(const std::vector<double>& collected, bool weighted)
{
    // At most three values wait in pending; a fourth folds all four into one partial sum. For five
    // sources c0..c4: c4, c3 and c2 wait, c1 gives ((c4+c3)+c2)+c1, c0 waits, and the result is
    // that sum plus c0.
    std::vector<double> pending;
    for (auto it = collected.rbegin(); it != collected.rend(); ++it) {
        if (pending.size() < 3) {
            pending.push_back(*it);
            continue;
        }
        // The grouping of the additions matters because the tests compare the sums with exact
        // equality.
        double s = ((pending[0] + pending[1]) + pending[2]) + *it;
        pending.assign(1, s);
    }
    double sum = pending[0];
    if (pending.size() > 1)
        sum = pending[0] + pending[1];
    if (pending.size() > 2)
        sum = sum + pending[2];
    // The average is a product with 1/count, not a division, so the rounding matches bit for bit
    // what the ASSERT_EQ checks expect.
    return weighted ? sum * (1.0 / double(collected.size())) : sum;
}

// n feeds of one channel into a sink; sample i of feed k is value(k, i).
struct FanIn {
    SinkProcess sink;
    std::vector<std::unique_ptr<Feed>> feeds;
    // Each Feed is attached to the sink, and configure(1) gives it a single channel, so all n
    // feeds land on channel 0.
    FanIn(CDSPBlockManager* m, int n, bool weighted) : sink(m)
    {
        sink.isWeightedInput = weighted;
        for (int k = 0; k < n; ++k) {
            feeds.push_back(std::make_unique<Feed>(sink, m));
            feeds.back()->configure(1);
        }
    }
};

TEST_F(ProcessPull, ChannelsFedTwiceAreSummedOrAveraged)
{
    for (bool weighted : {false, true}) {
        FanIn f(&manager, 2, weighted);
        f.feeds[0]->publish({{1.0, 2.0, 3.0}});
        f.feeds[1]->publish({{10.0, 20.0, 30.0}});
        ASSERT_TRUE(f.sink.acquireInputData());
        EXPECT_EQ(f.sink.blockLength, 3);
        const auto& port = *f.sink.mainInput;
        ASSERT_EQ(port.channelCount, 1);
        // The merged channel points at the sum held in the port's own channels, not at either
        // feed's block.
        EXPECT_EQ(port.channelBlocks[0], &port.channels[0]);
        // port counts the sources merged into the channel, here the two feeds.
        EXPECT_EQ(port.channels[0].port, 2);
        const double* got = port.channels[0].data.getData();
        const double scale = weighted ? 0.5 : 1.0;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(got[i], (i + 1) * 11.0 * scale) << weighted;
        f.sink.releaseInputData();
    }
}

TEST_F(ProcessPull, FiveSourcesNeedTwoNewBlocksAndReleaseThePartialSum)
{
    FanIn f(&manager, 5, false);
    const int n = 16;
    for (int k = 0; k < 5; ++k)
        f.feeds[size_t(k)]->publish({std::vector<double>(n, 0.1 * (k + 1) + 1e-7 * k)});
    // Two spare blocks: the partial sum and the result take them; the
    // partial one comes back.
    dspblk spare1 = manager.allocateBlock(n), spare2 = manager.allocateBlock(n);
    // Releasing both spare blocks puts them on the free list, so the pull must reuse them instead
    // of allocating new ones.
    spare1.release();
    spare2.release();
    ASSERT_EQ(freeBlocks(manager, n), 2);
    f.sink.acquireInputData();
    // Of the two reused blocks, only the partial sum comes back; the result stays with the sink.
    EXPECT_EQ(freeBlocks(manager, n), 1);
    const CAudioBlock& m = f.sink.mainInput->channels[0];
    EXPECT_EQ(m.port, 5);
    for (auto& feed : f.feeds)
        EXPECT_NE(m.data, feed->data->blocks[0].data);
    std::vector<double> collected;
    for (int k = 0; k < 5; ++k)
        collected.push_back(f.feeds[size_t(k)]->data->blocks[0].data.getData()[0]);
    // This is plainSum's fold for five sources.
    const double want = ((((collected[4] + collected[3]) + collected[2]) + collected[1]) + collected[0]);
    EXPECT_EQ(m.data.getData()[0], want);
    EXPECT_EQ(m.data.getRefCount(), 1);
    f.sink.releaseInputData();
    // 7 = the 5 feed blocks + the partial-sum block + the result block.
    EXPECT_EQ(freeBlocks(manager, n), 7); // every block is back
}

TEST_F(ProcessPull, SumsOfManySourcesAgreeWithThePlainRule)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int sources = 2; sources <= 13; ++sources) {
        for (bool weighted : {false, true}) {
            FanIn f(&manager, sources, weighted);
            // Blocks of 1 to 90 samples; 2 to 13 sources leave 0, 1 or 2 values waiting after one
            // or more folds.
            const int n = 1 + int(rng() % 90);
            std::vector<std::vector<double>> v(static_cast<size_t>(sources),
                                               std::vector<double>(static_cast<size_t>(n)));
            for (int k = 0; k < sources; ++k) {
                for (double& x : v[size_t(k)])
                    x = value(rng);
                f.feeds[size_t(k)]->publish({v[size_t(k)]});
            }
            f.sink.acquireInputData();
            const double* got = f.sink.mainInput->channels[0].data.getData();
            for (int i = 0; i < n; ++i) {
                std::vector<double> col;
                for (int k = 0; k < sources; ++k)
                    col.push_back(v[size_t(k)][size_t(i)]);
                ASSERT_EQ(got[i], plainSum(col, weighted)) << sources << " sources, sample " << i;
            }
            f.sink.releaseInputData();
        }
    }
}

TEST_F(ProcessPull, MergeKeepsTheDataObjectsPortAndTakesTheLargestLatency)
{
    SourceProcess a(&manager, 3, 7, 2, 0);  // identifiers 0..2, latency 7, group 2
    SourceProcess b(&manager, 2, 40, 5, 1); // identifiers 16, 17, latency 40
    SinkProcess sink(&manager);
    ASSERT_EQ(a.attachDownlink(&sink, 0, 0), 0);
    // Port 0 of b carries no channels, so only a's three channels and a's latency of 7 count.
    ASSERT_EQ(b.attachDownlink(&sink, 0, 0), 0); // port 0 of b: nothing
    sink.updateInputConfig();
    EXPECT_EQ(sink.mainInput->channelCount, 3);
    EXPECT_EQ(sink.inputLatency, 7);
    EXPECT_TRUE(sink.mixList == nullptr);

    b.detachDownlink(&sink, 0, 0);
    // b's two channels on port 1 merge onto a's channels 0 and 1. The latency becomes the larger
    // value, 40, and port counts 2 sources on those two channels.
    ASSERT_EQ(b.attachDownlink(&sink, 0, 1), 0); // port 1 of b: channels 0 and 1
    sink.updateInputConfig();
    const auto& port = *sink.mainInput;
    EXPECT_EQ(port.channelCount, 3);
    EXPECT_EQ(sink.inputLatency, 40);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(port.channels[k].latency, 40);
        EXPECT_EQ(port.channels[k].channelGroup, 2); // of the first source
        EXPECT_EQ(port.channels[k].port, k < 2 ? 2 : 1);
    }
    // Channel 2 has no second source, so it points straight at the block in a's data object,
    // without a copy.
    EXPECT_EQ(port.channelBlocks[2], &sink.mainInput->dataObjs[0].blocks[2]);
    const CAudioBlock** ptr = nullptr;
    sink.findDataPtr(ptr, 0, 1, 2);
    EXPECT_EQ(ptr, &port.channelBlocks[1]);
    // A lookup that matches no channel sets ptr to null instead of leaving it unchanged.
    sink.findDataPtr(ptr, 0, 1, 5);
    EXPECT_EQ(ptr, nullptr);
    a.disconnect();
    b.disconnect();
}

TEST_F(ProcessPull, UpdateRunsOnConfigurationChangesAndPendingEventsOnly)
{
    SpyProcess p(&manager);
    Feed feed(p, &manager);
    feed.configure(2);
    feed.publish({{1.0}, {2.0}});
    p.process();
    EXPECT_EQ(p.updates, 1);
    EXPECT_EQ(p.configUpdates, 1);
    EXPECT_FALSE(p.isInputConfigChanged);
    feed.publish({{1.0}, {2.0}});
    p.process();
    EXPECT_EQ(p.updates, 1);
    p.hasEvents = true;
    feed.publish({{1.0}, {2.0}});
    p.process();
    EXPECT_EQ(p.updates, 2);
    EXPECT_EQ(p.configUpdates, 1);
    // A new latency is a change the routes and update() must hear of.
    feed.configure(2, 12);
    feed.publish({{1.0}, {2.0}});
    p.process();
    EXPECT_EQ(p.configUpdates, 2);
    // A raised counter alone, with nothing different, is not.
    ++p.inputChangeCount;
    feed.publish({{1.0}, {2.0}});
    p.process();
    // updates stays at the value it reached on the pull after the latency change.
    EXPECT_EQ(p.updates, 3);
}

TEST_F(ProcessPull, RoutesAndChildOutputsCarryBlocksByReference)
{
    // source -> container(route -> identity child, child output) -> sink
    SourceProcess source(&manager, 2);
    SpyProcess container(&manager);
    IdentityProcess child(&manager, 3);
    SinkProcess sink(&manager);
    // Without its own outputs, the container's downlink carries its child's output.
    container.hasOwnOutputs = false;
    ASSERT_EQ(source.attachDownlink(&container, 0, 0), 0);
    container.addInputRoute(0, &child, 0);
    ASSERT_EQ(container.attachChildOutput(&child), 0);
    ASSERT_EQ(container.attachDownlink(&sink, 0, 0), 0);

    for (int round = 0; round < 3; ++round) {
        source.process();
        container.acquireInputData();
        child.process();
        container.releaseInputData();
        sink.acquireInputData();
        const auto& port = *sink.mainInput;
        ASSERT_EQ(port.channelCount, 2);
        EXPECT_EQ(sink.inputLatency, 3);
        EXPECT_EQ(sink.blockLength, 64);
        for (int c = 0; c < 2; ++c) {
            const CAudioBlock* b = port.channelBlocks[c];
            ASSERT_TRUE(b->data);
            // Source, container and route have all dropped their references by now.
            EXPECT_EQ(b->data.getRefCount(), 1); // every other holder let go
            // The expected value is c * 1000 plus the running sample index, which advances by 64
            // per round.
            EXPECT_EQ(b->data.getData()[5], c * 1000.0 + 64 * round + 5);
        }
        sink.releaseInputData();
    }
    // Two blocks, one per channel, are free again after every round.
    EXPECT_EQ(freeBlocks(manager, 64), 2);

    container.disconnect();
    // Disconnecting the container removes its data object from the sink.
    EXPECT_EQ(sink.mainInput->dataObjs.getItemCount(), 0);
    source.disconnect();
}

TEST_F(ProcessPull, OneBlockGoesToEveryDownlinkWithOneReferenceEach)
{
    SourceProcess source(&manager, 1);
    SinkProcess a(&manager), b(&manager), c(&manager);
    for (SinkProcess* s : {&a, &b, &c})
        ASSERT_EQ(source.attachDownlink(s, 0, 0), 0);
    source.process();
    dspblk block = a.mainInput->dataObjs[0].blocks[0].data;
    EXPECT_EQ(block, c.mainInput->dataObjs[0].blocks[0].data);
    // The three sinks share one block, one reference each; the source keeps none after process().
    EXPECT_EQ(block.getRefCount(), 3);
    for (SinkProcess* s : {&a, &b, &c}) {
        s->acquireInputData();
        s->releaseInputData();
    }
    EXPECT_EQ(freeBlocks(manager, 64), 1);
    source.disconnect();

    // With no downlink the block goes straight back.
    source.process();
    // With nothing attached, the new block is released at once, so the free count stays at 1.
    EXPECT_EQ(freeBlocks(manager, 64), 1);
}

TEST_F(ProcessPull, APullWithoutInputReadsNothing)
{
    SpyProcess p(&manager);
    // Without any feed, the pull returns false and leaves the port empty; releaseInputData is
    // still called to keep the pair.
    EXPECT_FALSE(p.acquireInputData());
    EXPECT_EQ(p.blockLength, 0);
    EXPECT_EQ(p.mainInput->channelCount, 0);
    p.releaseInputData();

    // A source that published nothing counts as silence in a sum.
    FanIn f(&manager, 3, false);
    f.feeds[0]->publish({{1.0, 2.0}});
    f.feeds[2]->publish({{4.0, 8.0}});
    // Feed 1 sets a length but publishes no block, so it adds zeros: 1 + 4 = 5 and 2 + 8 = 10.
    f.feeds[1]->data->sampleCount = 2;
    ASSERT_TRUE(f.sink.acquireInputData());
    const double* got = f.sink.mainInput->channels[0].data.getData();
    EXPECT_EQ(got[0], 5.0);
    EXPECT_EQ(got[1], 10.0);
    f.sink.releaseInputData();
}

} // namespace

// The graph's input (a data object no producer feeds) reaches nothing
// non-finite: such samples are taken as 0 and counted where the input is
// taken. A producer's blocks inside the graph are not scanned.
TEST_F(ProcessPull, NonFiniteSamplesOfTheGraphsInputAreTakenAsZeroAndCounted)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    SinkProcess sink(&manager);
    Feed feed(sink, &manager);
    feed.configure(2);
    EXPECT_FALSE(feed.data->hasProducer);
    // nan, -inf and inf are the three replaced samples; -0.0 and 1e308 are finite and stay as they
    // are.
    feed.publish({{1.0, nan, -inf, 4.0}, {inf, 2.0, -0.0, 1e308}});
    ASSERT_TRUE(sink.acquireInputData());
    const auto& port = *sink.mainInput;
    const std::vector<double> want[2] = {{1.0, 0.0, 0.0, 4.0}, {0.0, 2.0, -0.0, 1e308}};
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(port.channelBlocks[c]->data.getData()[i], want[c][i]) << c << " " << i;
    EXPECT_EQ(feed.data->replacedSampleCount, 3);
    sink.releaseInputData();
    feed.publish({{1.0, 2.0}, {3.0, nan}});
    sink.acquireInputData();
    // The count keeps growing across pulls: 3 + 1 = 4.
    EXPECT_EQ(feed.data->replacedSampleCount, 4);
    sink.releaseInputData();

    // The value function makes every sample NaN. The data object has a producer, so no sample is
    // scanned and the count stays 0.
    SourceProcess source(&manager, 1, 0, 0, 0, [nan](int, long) { return nan; });
    SinkProcess inside(&manager);
    ASSERT_EQ(source.attachDownlink(&inside, 0, 0), 0);
    source.process();
    inside.acquireInputData();
    EXPECT_TRUE(inside.mainInput->dataObjs[0].hasProducer);
    EXPECT_TRUE(std::isnan(inside.mainInput->channelBlocks[0]->data.getData()[0]));
    EXPECT_EQ(inside.mainInput->dataObjs[0].replacedSampleCount, 0);
    inside.releaseInputData();
    source.disconnect();
}
