/*
 * These tests check latency alignment at a sink that sums feeds with different latencies. Each
 * earlier block gets a delayer that delays it to the latest latency, and the sink's summed input
 * lines up. A delay change glides over a raised-cosine fade of 15 ms rounded. A rate change
 * rebuilds the line without fading. A compensating input primes its line from the first sample,
 * and blocks that are already aligned lose their delayers. Delayers of removed data objects drop
 * out of the sink's list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessPortDataDelayer.h"
#include "Audio/ProcessTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class LatencyAlign : public ::testing::Test {
protected:
    // All processes in a test draw their blocks from this one manager.
    CDSPBlockManager manager;
};

// Input signal of the tests: distinct, smooth and never 0.
double signalAt(long t)
{
    return 1.0 + std::sin(0.01 * double(t)) + 1e-4 * double(t);
}

std::vector<double> signalBlock(long start, int n)
{
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = signalAt(start + i);
    return v;
}

int delayerCount(const CAudioProcessBase& p)
{
    int n = 0;
    // The sink keeps its delayers packed at the front, so counting stops at the first null.
    while (n < p.delayers.getSize() && p.delayers[n])
        ++n;
    return n;
}

// A sink with two feeds of one channel each, of their own latencies.
struct TwoFeeds {
    SinkProcess sink;
    Feed early, late;
    TwoFeeds(CDSPBlockManager* m, int earlyLatency, int lateLatency, double rate = 44100.0)
        : sink(m), early(sink, m), late(sink, m)
    {
        early.configure(1, earlyLatency, rate);
        late.configure(1, lateLatency, rate);
    }
    // Publishes the signal (late feed: zeros) and pulls; returns the early
    // feed's block after alignment.
    std::vector<double> pull(long start, int n)
    {
        // The late feed carries zeros, so the sink's sum must equal the early feed's aligned block
        // exactly.
        early.publish({signalBlock(start, n)});
        late.publish({std::vector<double>(size_t(n), 0.0)});
        sink.acquireInputData();
        const double* d = early.data->blocks[0].data.getData();
        std::vector<double> out(d, d + n);
        const double* sum = sink.mainInput->channels[0].data.getData();
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(sum[i], out[size_t(i)] + 0.0);
        // Each pull releases its input before the next publish.
        sink.releaseInputData();
        return out;
    }
};

TEST_F(LatencyAlign, FadeLengthIsFifteenMillisecondsRounded)
{
    struct Case {
        double rate;
        int samples;
    } cases[] = {{44100.0, 662}, {48000.0, 720}, {96000.0, 1440}, {100.0, 2}, {20.0, 1},
                 {1.0, 1},       {0.0, 1},       {-5.0, 1},       {NAN, 1},   {1e300, CDSPModDelay::MaxDelaySamples}};
    for (const Case& c : cases)
        EXPECT_EQ(CAudioProcessPortDataDelayer::fadeLengthFor(c.rate), c.samples) << c.rate;
}

TEST_F(LatencyAlign, EarlierBlockIsDelayedToTheLatestAndTheSumLinesUp)
{
    // The early feed lags the late one by 64 samples and gets that delay.
    TwoFeeds f(&manager, 0, 64);
    long t = 0;
    std::vector<double> got;
    // Uneven block sizes make the 64-sample delay straddle block boundaries.
    for (int n : {50, 100, 13, 200}) {
        auto part = f.pull(t, n);
        got.insert(got.end(), part.begin(), part.end());
        t += n;
    }
    EXPECT_EQ(f.sink.inputLatency, 64);
    EXPECT_EQ(f.sink.mainInput->channels[0].latency, 64);
    ASSERT_EQ(delayerCount(f.sink), 1);
    // Only the early feed's block gets a delayer; the late feed's data object lists none.
    EXPECT_EQ(f.sink.delayers[0]->block, &f.early.data->blocks[0]);
    EXPECT_EQ(f.early.data->delayers.getItemCount(), 1);
    EXPECT_EQ(f.late.data->delayers.getItemCount(), 0);
    for (long i = 0; i < t; ++i)
        ASSERT_EQ(got[size_t(i)], i < 64 ? 0.0 : signalAt(i - 64)) << i;
}

TEST_F(LatencyAlign, SharedBlocksAreDelayedIntoANewBlock)
{
    TwoFeeds f(&manager, 0, 10);
    for (long t = 0; t < 40; t += 20) {
        f.early.publish({signalBlock(t, 20)});
        f.late.publish({std::vector<double>(20, 0.0)});
        dspblk shared = f.early.data->blocks[0].data;
        // The extra reference makes the block shared, so alignment must write into a new block,
        // not into this one.
        shared.addRef();
        f.sink.acquireInputData();
        EXPECT_NE(f.early.data->blocks[0].data, shared);
        EXPECT_EQ(shared.getRefCount(), 1);          // the data object let go
        EXPECT_EQ(shared.getData()[0], signalAt(t)); // untouched
        // With a delay of 10, sample 15 of the block at t holds the signal from t + 5.
        EXPECT_EQ(f.early.data->blocks[0].data.getData()[15], t + 15 < 10 ? 0.0 : signalAt(t + 5));
        f.sink.releaseInputData();
        shared.release();
    }
}

// The glide written out per sample: after the change, sample i of the fade
// weighs the new delay by 0.5 - 0.5 cos(pi i / X) and the old by the rest.
TEST_F(LatencyAlign, ChangedDelayGlidesOver662SamplesAt44100)
{
    TwoFeeds f(&manager, 0, 64);
    long t = 0;
    // Three pulls of 100 samples fill the line at a delay of 64 before the change.
    for (; t < 300; t += 100)
        f.pull(t, 100);
    ASSERT_EQ(f.sink.delayers[0]->delay.getFadeLength(), 662);
    // The needed delay falls from 64 to 32 while the sink's latency stays 64.
    f.early.configure(1, 32); // the early source is now 32 samples late
    const long change = t;
    std::vector<double> got;
    for (int n : {128, 37, 512, 300}) {
        auto part = f.pull(t, n);
        got.insert(got.end(), part.begin(), part.end());
        t += n;
    }
    EXPECT_EQ(f.sink.inputLatency, 64);
    const int X = 662;
    for (long i = 0; i < t - change; ++i) {
        const long now = change + i;
        double want = signalAt(now - 32);
        if (i < X) {
            // At i = 0, y = 0.5 and only the old delay counts; near i = 331 the two are weighted
            // equally; from i = 662 only the new delay is used.
            const double y = 0.5 * std::cos(std::numbers::pi * double(i) / X);
            want = (0.5 - y) * signalAt(now - 32) + (0.5 + y) * signalAt(now - 64);
        }
        ASSERT_NEAR(got[size_t(i)], want, 1e-9) << "sample " << i;
    }
    // 977 samples follow the change, more than the 662 of the fade, so the tap has stopped fading.
    EXPECT_EQ(f.sink.delayers[0]->delay.getOutputTap().fading, false);
}

TEST_F(LatencyAlign, RateChangeRebuildsEveryLineWithoutAFade)
{
    TwoFeeds f(&manager, 0, 64);
    f.pull(0, 100);
    CAudioProcessPortDataDelayer* before = f.sink.delayers[0];
    // At 48000 Hz, with latencies 16 and 64, the delay becomes 48 and the fade 720 samples. The
    // rebuilt line is empty, hence 48 leading zeros.
    f.early.configure(1, 16, 48000.0);
    f.late.configure(1, 64, 48000.0);
    auto got = f.pull(100, 100);
    ASSERT_EQ(delayerCount(f.sink), 1);
    CAudioProcessPortDataDelayer* after = f.sink.delayers[0];
    EXPECT_NE(after, before);
    EXPECT_EQ(after->delay.getFadeLength(), 720);
    EXPECT_FALSE(after->delay.getOutputTap().fading);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(got[size_t(i)], i < 48 ? 0.0 : signalAt(100 + i - 48)) << i;
}

TEST_F(LatencyAlign, CompInputPrefillsFromTheFirstSample)
{
    for (bool comp : {false, true}) {
        SinkProcess sink(&manager);
        // Without compensation the first 100 samples are zero; with it, the line is primed from
        // the first sample, so 0.5 appears from the start.
        sink.isCompInput = comp;
        Feed early(sink, &manager), late(sink, &manager);
        early.configure(1, 0);
        late.configure(1, 100);
        for (int block = 0; block < 3; ++block) {
            early.publish({std::vector<double>(64, 0.5)});
            late.publish({std::vector<double>(64, 0.0)});
            sink.acquireInputData();
            const double* d = early.data->blocks[0].data.getData();
            for (int i = 0; i < 64; ++i) {
                const long at = block * 64 + i;
                ASSERT_EQ(d[i], comp || at >= 100 ? 0.5 : 0.0) << comp << " sample " << at;
            }
            sink.releaseInputData();
        }
        // clear() restarts the line; the next block primes it again.
        sink.clear();
        early.publish({std::vector<double>(64, 0.25)});
        late.publish({std::vector<double>(64, 0.0)});
        sink.acquireInputData();
        // After clear, only the compensating input outputs the new block's value at once.
        EXPECT_EQ(early.data->blocks[0].data.getData()[0], comp ? 0.25 : 0.0);
        sink.releaseInputData();
    }
}

TEST_F(LatencyAlign, InputsOfOneLatencyNeedNoDelayers)
{
    // Equal latencies give no delayer, and samples pass through unchanged.
    TwoFeeds f(&manager, 25, 25);
    auto got = f.pull(0, 30);
    EXPECT_EQ(delayerCount(f.sink), 0);
    EXPECT_EQ(got[0], signalAt(0));
    // A block whose latency rises to the latest loses its delayer.
    TwoFeeds g(&manager, 0, 25);
    g.pull(0, 30);
    EXPECT_EQ(delayerCount(g.sink), 1);
    // The early latency now matches the late one, so its delayer leaves both the sink and the data
    // object.
    g.early.configure(1, 25);
    g.pull(30, 30);
    EXPECT_EQ(delayerCount(g.sink), 0);
    EXPECT_EQ(g.early.data->delayers.getItemCount(), 0);
}

TEST_F(LatencyAlign, LowRatesGiveAOneSampleFade)
{
    // The first configuration of a process may carry rate 1.0: no division
    // by a zero fade, and the glide still ends.
    TwoFeeds f(&manager, 0, 8, 1.0);
    f.pull(0, 20);
    ASSERT_EQ(f.sink.delayers[0]->delay.getFadeLength(), 1);
    f.early.configure(1, 4, 1.0);
    auto got = f.pull(20, 20);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(std::isfinite(got[size_t(i)]));
        // With a one-sample fade, the first sample after the change still weighs only the old
        // delay of 8; from the next sample on, the delay is 4.
        ASSERT_EQ(got[size_t(i)], i == 0 ? signalAt(20 + i - 8) : signalAt(20 + i - 4)) << i;
    }
}

TEST_F(LatencyAlign, RemovingADataObjectDropsItsLinesFromTheList)
{
    SourceProcess early(&manager, 1, 0), late(&manager, 1, 30);
    SinkProcess sink(&manager);
    ASSERT_EQ(early.attachDownlink(&sink, 0, 0), 0);
    ASSERT_EQ(late.attachDownlink(&sink, 0, 0), 0);
    early.process();
    late.process();
    sink.acquireInputData();
    sink.releaseInputData();
    ASSERT_EQ(delayerCount(sink), 1);
    // Disconnecting the early source removes its data object together with the sink's delayer for
    // it.
    early.disconnect();
    EXPECT_EQ(delayerCount(sink), 0);
    sink.clear(); // touches no freed line
    late.disconnect();

    // So does a container that edits a port itself and lists it again.
    TwoFeeds f(&manager, 0, 30);
    f.pull(0, 10);
    ASSERT_EQ(delayerCount(f.sink), 1);
    f.sink.mainInput->dataObjs.erase(0);
    // The entry is erased from the port directly; relisting the data objects must then drop its
    // delayer as well.
    f.sink.updatePortDataObjsList();
    EXPECT_EQ(delayerCount(f.sink), 0);
    f.sink.clear();
}

} // namespace
