// The core's block loop on the product: sub-blocks cut at the host's
// events, the host's sample formats, missing channels, song time, the
// latency marks and the bypass lock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/Graph/CAudioProcessPortData.h"
#include "plugins/Quendralux/ProductCoreFixture.h"

using namespace ziq;

namespace {

using Event = CAudioWrapper::CExtEvent;

// Records the sub-blocks of the block loop and where it stood when each
// MIDI event ran.
struct RecordingCore : CAudioWrapperOffline {
    // One entry per MIDI event the core hands over: the index the test gave it in midi(), and the
    // core's blockPos at the moment it ran.
    struct Seen {
        int index;
        int blockPos;
    };
    // Filled in handling order; each test clears it before the block it checks.
    std::vector<Seen> seen;
    // Length of each sub-block, in the order the loop asked for them.
    std::vector<int> cuts;
    // Records only and does not call the base class, so the recorded MIDI events reach nothing
    // else.
    void handleExtEventMIDI(Event const& event) override { seen.push_back({event.index, blockPos}); }
    // Forwards to the base class after recording, so audio still passes through the sub-block.
    void processSubBlock(void** inputs, void** outputs, int done, int length) override
    {
        cuts.push_back(length);
        CAudioWrapperOffline::processSubBlock(inputs, outputs, done, length);
    }
};

// Builds a MIDI event at `offset`; `index` only serves as a tag, so tests can tell events apart
// and check their order.
Event midi(int offset, int index)
{
    return {offset, Event::TypeMIDI, index, 0.0};
}

class ProductCoreProcess : public ziqtest::ProductCore {
protected:
    // Every test here starts from a built core at 48000 Hz with two inputs, no sidechain, two
    // outputs and 64-bit separate buffers (setSampleFormats takes 64-bit first, interleaved
    // second).
    void SetUp() override
    {
        ProductCore::SetUp();
        ASSERT_EQ(message(core.build()), "");
        core.updateSampleRate(48000);
        core.setHostChannelCounts(2, 0, 2);
        core.setSampleFormats(true, false);
    }

    // Runs `frames` frames of silence as separate 64-bit buffers, with
    // room for up to three outputs.
    void run(int frames)
    {
        // Fresh zeroed buffers per call, so one run cannot leak samples into the next.
        size_t const n = size_t(frames);
        std::vector<double> in0(n), in1(n), out0(n), out1(n), out2(n);
        void* ins[] = {in0.data(), in1.data()};
        void* outs[] = {out0.data(), out1.data(), out2.data()};
        core.performProcess(ins, outs, frames);
    }

    RecordingCore core;
};

} // namespace

TEST_F(ProductCoreProcess, SubBlocksEndAtTheNextEventAndNeverPassTheirLimit)
{
    struct Case {
        std::vector<int> offsets;
        int frames;
        std::vector<int> cuts;
        std::vector<int> positions; // of the events, in order
    };
    // Worked case one: events at 100, 0 and 100 over 1000 frames run in offset order (positions 0,
    // 100, 100), so the first sub-block ends at 100, the next stops at the 512-frame limit, and
    // 388 are left. The {700} case cuts 512, then 188 up to the event, then 300. A zero-frame
    // block runs no sub-block and handles none of its queued events.
    Case const cases[] = {
        {{100, 0, 100}, 1000, {100, 512, 388}, {0, 100, 100}},
        {{700}, 1000, {512, 188, 300}, {700}},
        {{}, 1500, {512, 512, 476}, {}},
        // Past the end: on the last frame; before the start: at the start.
        {{2000, -5}, 1000, {512, 487, 1}, {0, 999}},
        {{0, 0}, 0, {}, {}},
    };
    // Processing is started once; the cases then run as consecutive blocks on the same core.
    core.startProcessing();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.frames);
        core.seen.clear();
        core.cuts.clear();
        // addExtEvent returns true when the event was queued, so each case fails early if the
        // queue refuses one.
        for (int offset : c.offsets)
            ASSERT_TRUE(core.addExtEvent(midi(offset, 0)));
        run(c.frames);
        EXPECT_EQ(core.cuts, c.cuts);
        std::vector<int> positions;
        for (auto const& s : core.seen)
            positions.push_back(s.blockPos);
        EXPECT_EQ(positions, c.positions);
    }
    // Nothing stays queued for the next block.
    core.seen.clear();
    run(64);
    EXPECT_TRUE(core.seen.empty());
}

TEST_F(ProductCoreProcess, EventsAtOneOffsetKeepTheirArrivalOrder)
{
    core.startProcessing();
    // A fixed seed keeps the 200 offsets the same on every run.
    std::mt19937 rng(5);
    for (int i = 0; i < 200; ++i)
        core.addExtEvent(midi(int(rng() % 4) * 100, i));
    run(512);
    ASSERT_EQ(core.seen.size(), 200u);
    for (size_t i = 1; i < core.seen.size(); ++i) {
        auto const& a = core.seen[i - 1];
        auto const& b = core.seen[i];
        // Positions must never go back, and events that share a position must keep rising indices,
        // so sorting by offset keeps arrival order.
        ASSERT_LE(a.blockPos, b.blockPos);
        if (a.blockPos == b.blockPos) {
            EXPECT_LT(a.index, b.index) << "at " << a.blockPos;
        }
    }

    // Two automation points of one parameter at one offset: the later wins.
    char const* time = "plugin.modMain.modQuendralux.time";
    // Automation index 3 is read back through the Time parameter. Sorted by offset, 0.5 at 5 runs
    // first, then 0.2 and 0.9 at 10 in arrival order; writing 0.9 again below leaves the value
    // where it was, which shows 0.9 won.
    core.addExtEvent({10, Event::TypeAutomation, 3, 0.2});
    core.addExtEvent({10, Event::TypeAutomation, 3, 0.9});
    core.addExtEvent({5, Event::TypeAutomation, 3, 0.5});
    run(64);
    double const last = value(core, time);
    core.addExtEvent({0, Event::TypeAutomation, 3, 0.9});
    run(64);
    EXPECT_DOUBLE_EQ(value(core, time), last);
    // An index outside the list is ignored.
    core.addExtEvent({0, Event::TypeAutomation, 13, 0.1});
    // An event type of 7 is given with a valid index and must likewise change nothing.
    core.addExtEvent({0, Event::TypeAutomation, -1, 0.1});
    core.addExtEvent({0, 7, 3, 0.1});
    run(64);
    EXPECT_DOUBLE_EQ(value(core, time), last);
}

TEST_F(ProductCoreProcess, QueueHasARoomThatNeverGrowsInABlock)
{
    int accepted = 0;
    // Fills the queue before processing starts, until addExtEvent refuses; the 100000 bound stops
    // the loop if it never does.
    while (core.addExtEvent(midi(0, accepted)) && accepted < 100000)
        ++accepted;
    EXPECT_EQ(accepted, CAudioWrapper::MaxExtEvents);
    core.startProcessing();
    // A single short block drains every queued event, even though all of them sit at offset 0.
    run(16);
    EXPECT_EQ(int(core.seen.size()), CAudioWrapper::MaxExtEvents);
    // After the block the room is free again.
    EXPECT_TRUE(core.addExtEvent(midi(0, 0)));
}

namespace {

// Stereo noise for one host block, with NaN and infinity in it.
std::vector<std::vector<double>> noise(int frames, unsigned seed)
{
    // The same seed always yields the same samples, drawn uniformly from [-1, 1).
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    // Two channels, each `frames` samples long.
    std::vector<std::vector<double>> x(2, std::vector<double>(size_t(frames)));
    for (auto& channel : x)
        for (double& v : channel)
            v = uniform(rng);
    return x;
}

} // namespace

TEST_F(ProductCoreProcess, HostFormatsReadAndWriteTheSameSamples)
{
    // Bypassed, the product passes its input through unchanged.
    write(core, "plugin.modMain.bypass-enable", 1.0);
    core.startProcessing();
    run(8192); // past the bypass's cross-fade
    int const frames = 1500;
    auto const x = noise(frames, 9);
    // Every pairing of width (64 or 32 bit) and layout (interleaved or separate) runs on the same
    // core and the same noise.
    for (bool is64 : {true, false})
        for (bool interleaved : {false, true}) {
            SCOPED_TRACE(std::string(is64 ? "64" : "32") + (interleaved ? " interleaved" : " separate"));
            core.setSampleFormats(is64, interleaved);
            std::vector<double> in64, out64;
            std::vector<float> in32, out32;
            std::vector<void*> ins, outs;
            size_t const total = size_t(frames) * 2;
            if (is64) {
                in64.resize(total);
                // Outputs start at 7.0, so any sample the core fails to write breaks the
                // comparison.
                out64.assign(total, 7.0);
            } else {
                in32.resize(total);
                out32.assign(total, 7.0f);
            }
            for (int c = 0; c < 2; ++c) {
                for (int k = 0; k < frames; ++k) {
                    // Interleaved puts frame k of channel c at k*2+c (frame 3, channel 1 is 7);
                    // separate puts it at c*frames+k (channel 1, frame 3 is 1503).
                    size_t const at = interleaved ? size_t(k) * 2 + size_t(c) : size_t(c) * size_t(frames) + size_t(k);
                    if (is64)
                        in64[at] = x[size_t(c)][size_t(k)];
                    else
                        in32[at] = float(x[size_t(c)][size_t(k)]);
                }
            }
            for (int c = 0; c < 2; ++c) {
                // Interleaved, both channel pointers name the start of one buffer; separate, each
                // points at its own half.
                size_t const base = interleaved ? 0 : size_t(c) * size_t(frames);
                ins.push_back(is64 ? static_cast<void*>(in64.data() + base) : static_cast<void*>(in32.data() + base));
                outs.push_back(is64 ? static_cast<void*>(out64.data() + base)
                                    : static_cast<void*>(out32.data() + base));
            }
            core.performProcess(ins.data(), outs.data(), frames);
            for (size_t i = 0; i < total; ++i) {
                if (is64)
                    ASSERT_EQ(out64[i], in64[i]) << i;
                else
                    ASSERT_EQ(out32[i], in32[i]) << i;
            }
        }
}

TEST_F(ProductCoreProcess, MissingChannelsAreSilenceAndBadSamplesZero)
{
    write(core, "plugin.modMain.bypass-enable", 1.0);
    // Three host outputs against two routed channels leave output 2 with nothing behind it.
    core.setHostChannelCounts(2, 0, 3);
    core.startProcessing();
    run(8192);
    int const frames = 700;
    auto x = noise(frames, 3);
    x[0][10] = std::nan("");
    x[0][11] = INFINITY;
    // Outputs are pre-filled with 7.0, so a zero proves the core wrote silence and did not just
    // leave the buffer alone.
    std::vector<std::vector<double>> y(3, std::vector<double>(size_t(frames), 7.0));
    // No buffer for input 1; output 2 has no channel behind it.
    void* ins[] = {x[0].data(), nullptr};
    void* outs[] = {y[0].data(), y[1].data(), y[2].data()};
    core.performProcess(ins, outs, frames);
    for (int k = 0; k < frames; ++k) {
        // The NaN at sample 10 and the infinity at sample 11 must come out as 0; every other
        // sample of input 0 passes unchanged.
        double const expected = k == 10 || k == 11 ? 0.0 : x[0][size_t(k)];
        ASSERT_EQ(y[0][size_t(k)], expected) << k;
        ASSERT_EQ(y[1][size_t(k)], 0.0) << k;
        ASSERT_EQ(y[2][size_t(k)], 0.0) << k;
    }
    // A missing output buffer is skipped.
    void* fewer[] = {y[0].data(), nullptr, nullptr};
    // No expectation follows: the call with null output slots only has to return.
    core.performProcess(ins, fewer, frames);
}

// Host samples that are not finite enter as 0 while they are copied in, in
// both widths, and every other value (-0, denormals, the largest finite
// values) as it is: a randomized comparison with the plain class test. The
// graph's own check then finds nothing left to replace.
TEST_F(ProductCoreProcess, HostSamplesEnterAsThePlainFiniteTestTakesThem)
{
    write(core, "plugin.modMain.bypass-enable", 1.0);
    core.startProcessing();
    run(8192);
    double const specials[] = {std::nan(""),
                               -std::nan(""),
                               INFINITY,
                               -INFINITY,
                               -0.0,
                               std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::denorm_min()};
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    // Read before the loop, so the final check covers both widths.
    int64_t const replacedBefore = core.getInputPortData()->replacedSampleCount;
    for (bool is64 : {true, false}) {
        core.setSampleFormats(is64, false);
        int const frames = 1000;
        std::vector<double> in64(size_t(frames) * 2), out64(in64.size(), 7.0);
        std::vector<float> in32(in64.size()), out32(in64.size(), 7.0f);
        for (size_t i = 0; i < in64.size(); ++i) {
            // About one sample in four comes from the special values, the rest from uniform noise.
            double const v = rng() % 4 == 0 ? specials[rng() % std::size(specials)] : value(rng);
            in64[i] = v;
            in32[i] = float(v);
        }
        void* ins[2];
        void* outs[2];
        for (size_t c = 0; c < 2; ++c) {
            size_t const base = c * size_t(frames);
            ins[c] = is64 ? static_cast<void*>(in64.data() + base) : static_cast<void*>(in32.data() + base);
            outs[c] = is64 ? static_cast<void*>(out64.data() + base) : static_cast<void*>(out32.data() + base);
        }
        core.performProcess(ins, outs, frames);
        for (size_t i = 0; i < in64.size(); ++i) {
            if (is64) {
                // memcmp compares bits, so -0.0 must stay negative zero and denormals must not be
                // flushed; ASSERT_EQ would take -0.0 and 0.0 as equal.
                double const want = std::isfinite(in64[i]) ? in64[i] : 0.0;
                ASSERT_EQ(std::memcmp(&out64[i], &want, sizeof want), 0) << i << " " << in64[i];
            } else {
                float const want = std::isfinite(in32[i]) ? in32[i] : 0.0f;
                ASSERT_EQ(std::memcmp(&out32[i], &want, sizeof want), 0) << i << " " << in32[i];
            }
        }
    }
    EXPECT_EQ(core.getInputPortData()->replacedSampleCount, replacedBefore);
}

TEST_F(ProductCoreProcess, SongTimeAdvancesEveryBlock)
{
    core.startProcessing();
    double const start = core.getAudioEnv()->songTime;
    run(1000);
    // 1000 frames at 48000 Hz add 1000/48000 seconds.
    EXPECT_NEAR(core.getAudioEnv()->songTime - start, 1000.0 / 48000, 1e-15);
    run(1);
    // A zero-frame block adds no time, so one more frame gives 1001/48000 in total.
    run(0);
    EXPECT_NEAR(core.getAudioEnv()->songTime - start, 1001.0 / 48000, 1e-15);
    // Each start and finish of processing is one silent sample more.
    core.finishProcessing();
    EXPECT_NEAR(core.getAudioEnv()->songTime - start, 1002.0 / 48000, 1e-15);
    // A second finish without a start in between adds nothing.
    core.finishProcessing();
    EXPECT_NEAR(core.getAudioEnv()->songTime - start, 1002.0 / 48000, 1e-15);
}

TEST_F(ProductCoreProcess, LatencyChangeIsMarkedReportedAndReadOnce)
{
    char const* mark = "plugin.modMain.host-latency-change";
    core.startProcessing();
    run(64);
    EXPECT_EQ(value(core, mark), 0.0);
    // The graph's latency as the output process publishes it, changed
    // behind the core's back during a block.
    struct LatencyCore : RecordingCore {
        void processSubBlock(void** in, void** out, int done, int length) override
        {
            RecordingCore::processSubBlock(in, out, done, length);
            getAudioEnv()->latency += 1;
        }
    };
    int const before = core.latencyReportCount;
    core.getAudioEnv()->latency = 0;
    core.setLatencyChange();
    // setLatencyChange raises the mark to 1 and counts one report to the host.
    EXPECT_EQ(value(core, mark), 1.0);
    EXPECT_EQ(core.latencyReportCount, before + 1);
    // Reading the mark resets it to 0.
    core.markLatencyChange();
    EXPECT_EQ(value(core, mark), 0.0);
    write(core, mark, 5.0);
    core.markLatencyChange(); // already read: nothing written
    EXPECT_EQ(value(core, mark), 5.0);

    LatencyCore other;
    ASSERT_EQ(other.build(), 0);
    other.setHostChannelCounts(2, 0, 2);
    other.startProcessing();
    int const reports = other.latencyReportCount;
    std::vector<double> a(1000), b(1000);
    void* bufs[] = {a.data(), b.data()};
    // In and out share buffers, so processing runs in place. 1000 frames make two sub-blocks (512
    // and 488), each of which moves the latency, yet the host hears of it once.
    other.performProcess(bufs, bufs, 1000);
    EXPECT_EQ(other.latencyReportCount, reports + 1); // once, after the last sub-block
    EXPECT_EQ(value(other, mark), 1.0);
}

TEST_F(ProductCoreProcess, BypassLockHoldsAgainstHostAutomation)
{
    char const* bypass = "plugin.modMain.bypass-enable";
    core.startProcessing();
    // enableBypass sets the bypass parameter itself to 1 and holds it there.
    core.enableBypass();
    EXPECT_EQ(value(core, bypass), 1.0);
    // Automation index 0 reaches bypass; while locked, neither this host event nor the direct
    // write below can clear it.
    core.addExtEvent({0, Event::TypeAutomation, 0, 0.0});
    run(64);
    write(core, bypass, 0.0);
    EXPECT_EQ(value(core, bypass), 1.0);
    core.disableBypass();
    EXPECT_EQ(value(core, bypass), 0.0);
    // Once disableBypass releases the lock, the same kind of automation switches bypass on again.
    core.addExtEvent({0, Event::TypeAutomation, 0, 1.0});
    run(64);
    EXPECT_EQ(value(core, bypass), 1.0);
}

TEST_F(ProductCoreProcess, SampleRateChangeReconfiguresTheInputOnce)
{
    core.startProcessing();
    run(64);
    // The rate set in SetUp again is no change and flags nothing.
    core.updateSampleRate(48000);
    EXPECT_FALSE(core.isIOConfigChanged);
    core.updateSampleRate(96000);
    EXPECT_TRUE(core.isIOConfigChanged);
    EXPECT_EQ(core.getSampleRate(), 96000);
    // The next block applies the new rate to the input port and clears the flag.
    run(64);
    EXPECT_FALSE(core.isIOConfigChanged);
    EXPECT_EQ(core.getInputPortData()->sampleRate, 96000);
    // Channel counts past what the core routes are cut to its limits.
    core.setHostChannelCounts(40, 5, 40);
    // The input count includes the sidechain: its limit is the output limit plus the sidechain
    // limit.
    EXPECT_EQ(core.getInputChannelCount(), CAudioWrapper::MaxOutputChannels + CAudioWrapper::MaxSidechainChannels);
    EXPECT_EQ(core.getSidechainChannelCount(), CAudioWrapper::MaxSidechainChannels);
    EXPECT_EQ(core.getOutputChannelCount(), CAudioWrapper::MaxOutputChannels);
}

TEST_F(ProductCoreProcess, TempoAndRecordingFollowOnlyTheirSwitches)
{
    // Both are off in this product: nothing is taken.
    core.updateHostBPM(120);
    core.updateIsHostRecording(true);
    // With their switches off, both keep their initial values: -1 tempo and not recording.
    EXPECT_EQ(core.hostBPM, -1.0);
    EXPECT_FALSE(core.isHostRecording);
    core.useHostBPM = core.useHostRecording = true;
    core.updateHostBPM(120);
    // A NaN tempo after 120 leaves 120 in place.
    core.updateHostBPM(std::nan("")); // no tempo at all
    core.updateIsHostRecording(true);
    EXPECT_EQ(core.hostBPM, 120.0);
    EXPECT_TRUE(core.isHostRecording);
    // Routing is off too: a forced update changes nothing.
    core.inChannelNames.add(CString("Left"));
    core.hasHostChannelNames = true;
    core.updateRouting(true, nullptr, nullptr);
    // The group names stay undefined even though a host name was given and the update was forced.
    EXPECT_FALSE(core.getParamCollector()->getParam(CString("plugin.modMain.io-params.group-names"))->isDefined());
}
