#include "Audio/Processes/CModQXReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Audio/Params/CAudioParamStorageP.h"
#include "Audio/DSP/CQDLAXContext.h"
#include "Audio/ParamStorageTestSupport.h"
#include "Audio/ProcessTestSupport.h"
#include "Audio/ReverbReference.h"

using namespace ziq;
using namespace ziqtest;
using P = CQXReverbParams;
using ziq::test::apply;
using ziq::test::layoutOf;
using ziqtest::firstNonZero;
using ziqtest::impulse;

namespace {

struct Stereo {
    std::vector<double> left, right;
};

// One storage per slot, as the process's copies would be; values are real
// values in the converters' units.
struct SlotStorages {
    CAudioParamStorageP storage[P::Count];

    void bind(CModQXReverb& r)
    {
        for (int i = 0; i < P::Count; ++i)
            r.params[i].storage = &storage[i];
    }
    // A single-group value, as the product's shared parameters are.
    void set(int index, double value)
    {
        storage[index].setInfo(layoutOf(1, CAudioParamStorageInfo::DataReal, true, true));
        apply(storage[index], 0, 0, {value}, true);
    }
    void setAll(const CQXReverbParams& p)
    {
        for (int i = 0; i < P::Count; ++i)
            set(i, p[i]);
    }
};

class CModQXReverbTest : public ::testing::Test {
protected:
    CQDLAXContext context;
    CDSPBlockManager* manager = context.getBlockManager(0);

    // A reverb fed by one feed and read through one sink downlink.
    struct Graph {
        CModQXReverb reverb;
        SlotStorages slots;
        std::unique_ptr<Feed> feed;
        SinkProcess sink;
        explicit Graph(CDSPBlockManager* m) : sink(m)
        {
            reverb.blockManager = m;
            feed = std::make_unique<Feed>(reverb, m);
            EXPECT_EQ(reverb.attachDownlink(&sink, 0, 0), 0);
            slots.bind(reverb);
        }
        ~Graph() { reverb.disconnect(); }
        // The downlink's block for an output channel after a pull.
        dspblk output(int channel) const
        {
            const CAudioBlock* b = sink.mainInput->dataObjs[0].getBlockById(channel);
            return b ? b->data : dspblk();
        }
    };

    // Runs the inputs (one vector per input channel) through the graph in
    // blocks of `block` samples and collects the downlink's two channels.
    static Stereo render(Graph& g, const std::vector<std::vector<double>>& inputs, int block)
    {
        Stereo out;
        const int total = int(inputs[0].size());
        for (int done = 0; done < total; done += block) {
            const int n = std::min(block, total - done);
            std::vector<std::vector<double>> chunk;
            for (const auto& in : inputs)
                chunk.emplace_back(in.begin() + done, in.begin() + done + n);
            g.feed->publish(chunk);
            g.reverb.process();
            for (int c = 0; c < 2; ++c) {
                dspblk b = g.output(c);
                EXPECT_TRUE(b);
                if (!b)
                    return out;
                std::vector<double>& o = c == 0 ? out.left : out.right;
                o.insert(o.end(), b.getData(), b.getData() + n);
            }
            g.sink.mainInput->dataObjs[0].releaseData();
        }
        return out;
    }

    // The network alone on the given left and right signals.
    Stereo renderNetwork(const CQXReverbParams& p, double fs, const std::vector<double>& left,
                         const std::vector<double>& right, int block)
    {
        CQXReverbNetwork net;
        net.update(p, (1u << P::Count) - 1, true, fs, manager);
        Stereo out;
        const int total = int(left.size());
        for (int done = 0; done < total; done += block) {
            const int n = std::min(block, total - done);
            dspblk l = manager->allocateBlock(n), r = manager->allocateBlock(n);
            std::copy_n(left.begin() + done, n, l.getData());
            std::copy_n(right.begin() + done, n, r.getData());
            dspblk ol, orr;
            net.process(l, r, n, ol, orr);
            out.left.insert(out.left.end(), ol.getData(), ol.getData() + n);
            out.right.insert(out.right.end(), orr.getData(), orr.getData() + n);
            for (dspblk b : {l, r, ol, orr})
                b.release();
        }
        return out;
    }
};

} // namespace

// Unbound slots and slots without values give the built-in values; a bound
// slot reads the process's group and element unless the storage is
// single-group or single-element, and falls back to its defaults.
TEST(CModQXReverbParams, ReadsTheBoundValueOrTheBuiltInOne)
{
    CModQXReverb r;
    const CQXReverbParams builtIn;
    for (int i = 0; i < P::Count; ++i)
        EXPECT_EQ(r.readParam(i), builtIn[i]) << i;
    EXPECT_EQ(builtIn[P::OpCount], 3);
    EXPECT_EQ(builtIn[P::DampHi], 5000.0);
    EXPECT_EQ(builtIn[P::MakeupGain], 1.0);

    CAudioParamStorageP empty;
    r.params[P::Time].storage = &empty;
    EXPECT_EQ(r.readParam(P::Time), 1.0); // no layout, no values

    struct Case {
        const char* what;
        bool singleGroup, singleElement;
        int group, element;
        double expected;
    };
    // Groups 0..2 hold elements {g + 0.1, g + 0.2}; defaults {7, 8}.
    const Case cases[] = {
        {"group and element", false, false, 2, 1, 2.2},
        {"single group", true, false, 2, 1, 0.2},
        {"single element", false, true, 2, 1, 2.1},
        {"both single", true, true, 2, 1, 0.1},
        {"group beyond the values: default of the element", false, false, 5, 1, 8},
        {"element beyond the defaults: first default", false, false, 5, 4, 7},
    };
    for (const Case& c : cases) {
        CAudioParamStorageP s;
        s.setInfo(layoutOf(1, CAudioParamStorageInfo::DataReal, c.singleGroup, c.singleElement));
        s.setDefElements(std::vector<double>{7, 8}.data(), 2, nullptr);
        for (int g = 0; g < 3; ++g)
            apply(s, g, 0, {g + 0.1, g + 0.2}, true);
        r.params[P::Space].storage = &s;
        r.groupIndex = c.group;
        r.stackIndex = c.element;
        EXPECT_DOUBLE_EQ(r.readParam(P::Space), c.expected) << c.what;
        r.params[P::Space].storage = nullptr;
    }
}

// The process is the network on the input port's channels 0 and 1: a mono
// input feeds both sides, other channel numbers fall back to the first two
// positions, and block sizes do not matter.
TEST_F(CModQXReverbTest, ProcessesTheInputPortsChannelsThroughTheNetwork)
{
    struct Case {
        const char* what;
        std::vector<int> ids; // channel ids of the input records
        int left, right;      // input positions expected on each side
        int block;
    };
    const Case cases[] = {
        {"stereo", {0, 1}, 0, 1, 512},
        {"mono", {0}, 0, 0, 300},
        {"channels 2 and 3", {2, 3}, 0, 1, 64},
        {"channel 1 and 4", {1, 4}, 0, 0, 1000},
        {"three channels", {0, 1, 2}, 0, 1, 512},
    };
    const double fs = 44100;
    const int length = 12000;
    CQXReverbParams p = P::productDefaults();
    p[P::OpCount] = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Graph g(manager);
        g.slots.setAll(p);
        std::vector<CAudioBlock> config(c.ids.size());
        for (size_t k = 0; k < c.ids.size(); ++k)
            config[k].channel = c.ids[k];
        g.feed->data->initConfig(fs, config.data(), int(config.size()));
        std::vector<std::vector<double>> inputs;
        for (size_t k = 0; k < c.ids.size(); ++k) {
            std::vector<double> x(length, 0.0);
            x[10 + 97 * k] = 1.0 + double(k);
            x[3000 + 11 * k] = -0.5;
            inputs.push_back(x);
        }
        Stereo got = render(g, inputs, c.block);
        EXPECT_EQ(g.reverb.inputIndex[0], c.left);
        EXPECT_EQ(g.reverb.inputIndex[1], c.right);
        Stereo want = renderNetwork(p, fs, inputs[size_t(c.left)], inputs[size_t(c.right)], 777);
        ASSERT_EQ(got.left.size(), want.left.size());
        for (int t = 0; t < length; ++t) {
            ASSERT_NEAR(got.left[t], want.left[t], 1e-12) << t;
            ASSERT_NEAR(got.right[t], want.right[t], 1e-12) << t;
        }
    }
}

// The outputs are channels 0 and 1 of group 0 with the input's latency, at
// the input's rate; the downlink is configured with them. A new layout or
// rate rebuilds the network, which drops the tail.
TEST_F(CModQXReverbTest, OutputsCarryTheInputLatencyAndAReconfigurationRebuilds)
{
    Graph g(manager);
    g.slots.setAll(P::productDefaults());
    g.feed->configure(2, 300, 44100, 4);
    render(g, {impulse(3000), impulse(3000)}, 1000);
    ASSERT_EQ(g.reverb.outputBlockCount, 2);
    EXPECT_EQ(g.reverb.outputSampleRate, 44100.0);
    const CAudioProcessPortData& down = g.sink.mainInput->dataObjs[0];
    ASSERT_EQ(down.blockCount, 2);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(g.reverb.outputBlocks[c].channel, c);
        EXPECT_EQ(g.reverb.outputBlocks[c].channelGroup, 0);
        EXPECT_EQ(g.reverb.outputBlocks[c].latency, 300);
        EXPECT_EQ(down.blocks[c].channel, c);
        EXPECT_EQ(down.blocks[c].latency, 300);
    }
    EXPECT_EQ(down.sampleRate, 44100.0);
    EXPECT_EQ(g.reverb.network.getOperator(0).getOutputTap().delay, 2205);

    // Mono at 48 kHz: everything new, the tail of the impulse gone.
    g.feed->configure(1, 0, 48000);
    Stereo out = render(g, {std::vector<double>(6000, 0.0)}, 1000);
    EXPECT_EQ(firstNonZero(out.left), -1);
    EXPECT_EQ(firstNonZero(out.right), -1);
    EXPECT_EQ(g.reverb.outputSampleRate, 48000.0);
    EXPECT_EQ(g.reverb.outputBlocks[0].latency, 0);
    EXPECT_EQ(g.reverb.network.getOperator(0).getOutputTap().delay, 2400);
    EXPECT_EQ(g.reverb.network.getOperator(0).getBlockLength(), 2177);
}

// Output blocks: released at once without a downlink; one block shared by
// two downlinks, one reference each.
TEST_F(CModQXReverbTest, OutputBlocksGoToEveryDownlinkOrBack)
{
    const int n = 256;
    {
        CModQXReverb reverb;
        reverb.blockManager = manager;
        Feed feed(reverb, manager);
        feed.configure(2);
        feed.publish({impulse(n), impulse(n)});
        reverb.process(); // the first pull takes the operators' rings
        feed.publish({impulse(n), impulse(n)});
        const int before = freeBlocks(*manager, n);
        reverb.process();
        EXPECT_EQ(freeBlocks(*manager, n), before + 2); // only the feed's two
    }
    SinkProcess second(manager); // outlives the graph that links to it
    Graph g(manager);
    ASSERT_EQ(g.reverb.attachDownlink(&second, 0, 0), 0);
    g.feed->configure(2);
    g.feed->publish({impulse(n), impulse(n)});
    g.reverb.process();
    for (int c = 0; c < 2; ++c) {
        dspblk a = g.output(c);
        const CAudioBlock* b = second.mainInput->dataObjs[0].getBlockById(c);
        ASSERT_TRUE(a);
        ASSERT_TRUE(b);
        EXPECT_EQ(a, b->data);
        EXPECT_EQ(a.getRefCount(), 2);
        EXPECT_EQ(second.mainInput->dataObjs[0].sampleCount, n);
    }
    EXPECT_FALSE(g.output(0) == g.output(1));
}

// clear() empties the tail but keeps the network: the next impulse sounds
// as in a fresh process.
TEST_F(CModQXReverbTest, ClearDropsTheTailAndKeepsTheSettings)
{
    const int length = 5000;
    Graph fresh(manager);
    fresh.slots.setAll(P::productDefaults());
    fresh.feed->configure(2);
    Stereo want = render(fresh, {impulse(length), impulse(length, 7)}, 500);

    Graph g(manager);
    g.slots.setAll(P::productDefaults());
    g.feed->configure(2);
    render(g, {impulse(length), impulse(length)}, 500);
    g.reverb.clear();
    EXPECT_EQ(g.reverb.network.getOperatorCount(), 48);
    Stereo got = render(g, {impulse(length), impulse(length, 7)}, 500);
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.right, want.right);
}

// A pull with pending changes runs update(): every value reaches the
// network, the damping only fades when its own slots (or the op count)
// changed.
TEST_F(CModQXReverbTest, ChangedSlotsReachTheNetworkInThePull)
{
    Graph g(manager);
    g.slots.setAll(P::productDefaults());
    g.feed->configure(2);
    render(g, {impulse(1000), impulse(1000)}, 500);
    CModQXReverbDelay& op = g.reverb.network.getOperator(0);
    const double a = op.a;

    auto pullWith = [&](P::Index index, double value) {
        g.slots.storage[index].groupValues[0][0] = value;
        g.reverb.params[index].changed = 1;
        g.reverb.hasEvents = true;
        render(g, {std::vector<double>(500, 0.0), std::vector<double>(500, 0.0)}, 500); // past a tap fade
        g.reverb.params[index].changed = 0;
    };
    pullWith(P::Time, 6.0);
    EXPECT_NEAR(op.getFeedbackTap().gain, std::pow(0.001, 0.07 / 9.0), 1e-12);
    EXPECT_EQ(op.coefficientFadeSamplesLeft, 0);

    // The value alone, without its changed word, still reaches the network:
    // every update applies all values. The damping waits for its word.
    g.slots.storage[P::DampHi].groupValues[0][0] = 3000;
    pullWith(P::Space, 0.09);
    EXPECT_EQ(op.getFeedbackTap().delay, 3969);
    EXPECT_EQ(op.coefficientFadeSamplesLeft, 0);
    EXPECT_EQ(op.a, a);

    pullWith(P::DampHi, 3000);
    EXPECT_EQ(op.coefficientFadeSamplesLeft, 662 - 500);
    EXPECT_NEAR(op.newA, CModQXReverbDelay::onePoleCoefficient(3000, 44100), 1e-15);
    EXPECT_EQ(g.reverb.network.getPairCount(), 24);
}
