// The module kinds as processes made from their definitions: swap
// cross-fades of the gain and the equaliser's band type, the bypass with its
// second input and group solo, the denormal noise per channel.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterKorrelGen.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Audio/Processes/CModBypass.h"
#include "Audio/Processes/CModDenormNoise.h"
#include "Audio/Processes/CModFilterIIR.h"
#include "Audio/Processes/CModGain.h"
#include "Audio/BiquadSupport.h"
#include "Audio/FilterGenSupport.h"
#include "Audio/ProcessDefTestSupport.h"
#include "Audio/ProcessTestSupport.h"

namespace ziqtest {
namespace {

using ziq::CAudioBlock;
using ziq::CAudioParam;
using ziq::CAudioProcessBase;
using ziq::CString;

constexpr double Noise = ziq::CDSPNoise::Level;

// Fixture that registers the module and filter-generator classes, builds definitions from Node
// trees and turns them into live processes on a shared DSP context.
class ModProcessTest : public ProcessDefFixture {
protected:
    void SetUp() override
    {
        ProcessDefFixture::SetUp();
        using namespace ziq;
        // Each tag is registered with its create and handler functions so buildNode can make
        // objects of that kind.
        ensureClass(CModGainDef::Tag, &CModGain_create, &CModGain_registerHandlers);
        ensureClass(CModBypassDef::Tag, &CModBypass_create, &CModBypass_registerHandlers);
        ensureClass(CModDenormNoiseDef::Tag, &CModDenormNoise_create, &CModDenormNoise_registerHandlers);
        ensureClass(CModFilterIIRDef::Tag, &CModFilterIIR_create, &CModFilterIIR_registerHandlers);
        ensureClass(CAudioFilterGenArray::Tag, &CAudioFilterGenArray::create, &CObject::registerHandlers);
        ensureClass(CAudioFilterGenArrayItem::Tag, &CAudioFilterGenArrayItem::create, &CObject::registerHandlers);
        ensureClass(CAudioFilterBypassGen::Tag, &CAudioFilterBypassGen::create, &CObject::registerHandlers);
        ensureClass(CAudioFilterKorrelGen::Tag, &CAudioFilterKorrelGen::create, &CObject::registerHandlers);
        ensureClass(CAudioFilterRBJGen::Tag, &CAudioFilterRBJGen::create, &CObject::registerHandlers);
        // Set after the base SetUp, so every process created by makeKind sees the same context.
        env.dspContext = &context;
    }

    // A process of a definition built under shared::audio.modMain.
    CAudioProcessBase* makeKind(Node const& node)
    {
        ziq::CObject* made = nullptr;
        EXPECT_EQ(firstLine(buildNode(defs, node, &made)), "");
        auto* def = dynamic_cast<ziq::CAudioProcessDefBase*>(made);
        EXPECT_NE(def, nullptr);
        // The full name is kept on the heap in names, so the pointer passed to createProcess stays
        // valid for as long as the fixture lives.
        names.emplace_back(new CString(CString("plugin.modMain.") + node.name.c_str()));
        keepers.emplace_back();
        // keepers owns each process; the returned raw pointer is valid until the fixture tears
        // down.
        long err = def->createProcess(keepers.back(), names.back().get(), &env, 0, 0, &blocks, false, false);
        EXPECT_EQ(firstLine(err), "");
        return keepers.back().get();
    }
    ziq::CQDLAXContext context; // outlives the processes: they go in TearDown

    CAudioParam* param(char const* process, char const* name)
    {
        // For example, process "modDry" and name "mute" resolve to "plugin.modMain.modDry.mute" in
        // the collector.
        return collector.getParam(CString("plugin.modMain.") + process + "." + name);
    }

    // Runs blocks of `length` samples of `value` through p into sink until
    // `total` samples came out of channel `channel`; returns them.
    std::vector<double> runBlocks(CAudioProcessBase* p, Feed& feed, SinkProcess& sink, int channels, int total,
                                  int length, double value, int channel = 0)
    {
        std::vector<double> out;
        // Each round publishes one block per channel. distributeEvents runs before process so that
        // a value written between calls reaches the module in that pull.
        while (int(out.size()) < total) {
            feed.publish(
                std::vector<std::vector<double>>(size_t(channels), std::vector<double>(size_t(length), value)));
            collector.distributeEvents();
            p->process();
            const ziq::dspblk b = sink.mainInput->dataObjs[0].getBlockById(channel)->data;
            EXPECT_TRUE(b);
            // Stops instead of dereferencing a missing output block; the failed expectation above
            // already records the fault.
            if (!b)
                break;
            out.insert(out.end(), b.getData(), b.getData() + length);
            sink.mainInput->dataObjs[0].releaseData();
        }
        // Whole blocks can overshoot: 862 samples in blocks of 100 takes nine blocks (900
        // samples), trimmed to 862.
        out.resize(size_t(total));
        return out;
    }
};

// Weight of the outgoing signal at faded sample k of n: 0.5 + 0.5 cos(pi k / n).
double oldWeight(int k, int n)
{
    // Falls from 1 at k = 0 through 0.5 at k = n/2 to 0 at k = n; the incoming signal gets 1 minus
    // this.
    return 0.5 + 0.5 * std::cos(M_PI * k / n);
}

} // namespace

TEST_F(ModProcessTest, AGainChangeCrossFadesOverFifteenMilliseconds)
{
    // Fade lengths are 0.015 s of samples: 44100 × 0.015 = 661.5 becomes 662, and 48000 × 0.015 =
    // 720.
    for (auto [rate, n] : {std::pair{44100.0, 662}, std::pair{48000.0, 720}}) {
        SCOPED_TRACE(rate);
        // A name per rate gives each iteration its own definition and parameter paths.
        const std::string name = "modGain" + std::to_string(n);
        CAudioProcessBase* p = makeKind(
            Node{ziq::CModGainDef::Tag,
                 name,
                 {{"xfade-length", "0.015"}, {"is-smooth-update", "true"}},
                 {paramNode("gain", "1", {{"is-global", "true"}}), paramNode("mute", "0", {{"is-global", "true"}}),
                  paramNode("phase-invert", "0", {{"is-global", "true"}}), allocNode(0, "gain"), allocNode(1, "mute"),
                  allocNode(2, "phase-invert")}});
        ASSERT_NE(dynamic_cast<ziq::CModGain*>(p), nullptr);
        Feed feed(*p, &blocks);
        feed.configure(1, 0, rate);
        SinkProcess sink(&blocks);
        ASSERT_EQ(p->attachDownlink(&sink, 0, 0), 0);

        // 0 dB passes the very block.
        feed.publish({std::vector<double>(64, 1.0)});
        collector.distributeEvents();
        const ziq::dspblk fed = feed.data->blocks[0].data;
        // The extra reference keeps the fed block alive for the comparison after process() has
        // released its input.
        fed.addRef();
        p->process();
        EXPECT_EQ(sink.mainInput->dataObjs[0].getBlockById(0)->data, fed);
        sink.mainInput->dataObjs[0].releaseData();
        fed.release();

        write(param(name.c_str(), "gain"), 0, 0, 0.5);
        const std::vector<double> out = runBlocks(p, feed, sink, 1, n + 200, 100, 1.0);
        EXPECT_EQ(out[0], 1.0) << "the first mixed sample is the old module's";
        for (int k = 0; k < n; ++k)
            ASSERT_NEAR(out[size_t(k)], 0.5 + 0.5 * oldWeight(k, n), 1e-12) << k;
        for (int k = n; k < n + 200; ++k)
            ASSERT_EQ(out[size_t(k)], 0.5) << k;
    }
}

TEST_F(ModProcessTest, PhaseInvertAndMuteThroughTheProcess)
{
    // A zero fade length applies changes at once, and phase-invert starts switched on.
    CAudioProcessBase* p =
        makeKind(Node{ziq::CModGainDef::Tag,
                      "modDry",
                      {{"xfade-length", "0"}},
                      {paramNode("gain", "1", {{"is-global", "true"}}), paramNode("mute", "0", {{"is-global", "true"}}),
                       paramNode("phase-invert", "1", {{"is-global", "true"}}), allocNode(0, "gain"),
                       allocNode(1, "mute"), allocNode(2, "phase-invert")}});
    Feed feed(*p, &blocks);
    feed.configure(2);
    SinkProcess sink(&blocks);
    ASSERT_EQ(p->attachDownlink(&sink, 0, 0), 0);
    // Channel 1 of two: each 0.25 comes out as −0.25.
    EXPECT_EQ(runBlocks(p, feed, sink, 2, 8, 8, 0.25, 1), std::vector<double>(8, -0.25));
    write(param("modDry", "mute"), 0, 0, 1);
    // Once muted, every sample is only the denormal noise at ±Noise.
    std::vector<double> out = runBlocks(p, feed, sink, 2, 64, 64, 0.25, 0);
    for (double v : out)
        ASSERT_TRUE(v == Noise || v == -Noise);
}

TEST_F(ModProcessTest, BypassTakesTheSecondInputAndHonoursGroupSolo)
{
    CAudioProcessBase* p = makeKind(
        Node{ziq::CModBypassDef::Tag,
             "modBypass",
             {{"xfade-length", "0"}, {"is-smooth-update", "true"}},
             {paramNode("enable", "0", {{"is-global", "true"}}), paramNode("group-solo", "0", {{"is-global", "true"}}),
              allocNode(0, "enable", {{"use-all-groups", "true"}}),
              allocNode(1, "group-solo", {{"use-all-groups", "true"}})}});
    // Port 0: channel 0 of group 0 and channel 1 of group 1; port 1 the
    // same channels, the dry signal. The process's copies hold every group.
    CAudioBlock config[2];
    // config[0] keeps its defaults (channel 0, group 0); config[1] is channel 1 in group 1.
    config[1].channel = 1;
    config[1].channelGroup = 1;
    // The third argument puts dry on input port 1, the bypass's second input.
    Feed main(*p, &blocks), dry(*p, &blocks, 1);
    main.data->initConfig(44100.0, config, 2);
    dry.data->initConfig(44100.0, config, 2);
    SinkProcess sink(&blocks);
    ASSERT_EQ(p->attachDownlink(&sink, 0, 0), 0);

    // Returns the first two samples of the channel without releasing the sink's data; settle
    // releases it.
    auto step = [&](int channel) {
        main.publish({{1.0, 1.0}, {1.0, 1.0}});
        dry.publish({{2.0, 2.0}, {2.0, 2.0}});
        collector.distributeEvents();
        p->process();
        const std::vector<double> v(sink.mainInput->dataObjs[0].getBlockById(channel)->data.getData(),
                                    sink.mainInput->dataObjs[0].getBlockById(channel)->data.getData() + 2);
        return v;
    };
    auto settle = [&](int channel) {
        std::vector<double> v;
        for (int i = 0; i < 4; ++i) {
            v = step(channel);
            sink.mainInput->dataObjs[0].releaseData();
        }
        // Four pulls give changes time to settle; the result is the second sample of the last
        // block.
        return v[1];
    };
    EXPECT_EQ(settle(0), 1.0);
    // The second argument picks the group, so enabling both groups sends the dry 2.0 out on both
    // channels.
    write(param("modBypass", "enable"), 0, 0, 1);
    write(param("modBypass", "enable"), 1, 0, 1);
    EXPECT_EQ(settle(0), 2.0);
    EXPECT_EQ(settle(1), 2.0);

    // Group 1 soloed: group 0 goes to noise, group 1 stays.
    write(param("modBypass", "group-solo"), 1, 0, 1);
    // Soloing group 1 mutes group 0 to noise, whatever the sign of the sample.
    EXPECT_EQ(std::fabs(settle(0)), Noise);
    EXPECT_EQ(settle(1), 2.0);
    write(param("modBypass", "group-solo"), 1, 0, 0);
    // With the solo cleared, group 0 returns to the dry signal.
    EXPECT_EQ(settle(0), 2.0);
}

TEST_F(ModProcessTest, DenormalNoisePerChannel)
{
    // No parameter bindings: the noise module needs none.
    CAudioProcessBase* p = makeKind(Node{ziq::CModDenormNoiseDef::Tag, "modDenorm", {{"xfade-length", "0.015"}}});
    Feed feed(*p, &blocks);
    feed.configure(2);
    SinkProcess sink(&blocks);
    ASSERT_EQ(p->attachDownlink(&sink, 0, 0), 0);
    // Every sample of silent input must be exactly ±Noise.
    const std::vector<double> left = runBlocks(p, feed, sink, 2, 32, 32, 0.0, 0);
    for (double v : left)
        ASSERT_EQ(std::fabs(v), Noise);
    const std::vector<double> right = runBlocks(p, feed, sink, 2, 32, 32, 0.0, 1);
    // The channel 1 run comes from later pulls, so any differing sequence between the two channels
    // passes this check.
    EXPECT_NE(left, right);
}

TEST_F(ModProcessTest, ABandTypeChangeCrossFadesTheModules)
{
    // The generators and an array: 1 peaking, 5 high-pass.
    ziq::CObject* flt = add(shared->getNamedChild("audio"), "flt");
    // The array maps index 1 to the peaking generator and index 5 to the high-pass one.
    ASSERT_EQ(buildNode(flt, Node{ziq::CAudioFilterKorrelGen::Tag, "peak", {{"type", "1"}}}), 0);
    ASSERT_EQ(buildNode(flt, Node{ziq::CAudioFilterRBJGen::Tag, "hp", {{"type", "1"}}}), 0);
    ASSERT_EQ(buildNode(flt, Node{ziq::CAudioFilterGenArray::Tag,
                                  "std",
                                  {},
                                  {Node{ziq::CAudioFilterGenArrayItem::Tag,
                                        "item",
                                        {{"index", "1"}, {"fltgen", "shared::audio.flt.peak"}}},
                                   Node{ziq::CAudioFilterGenArrayItem::Tag,
                                        "item",
                                        {{"index", "5"}, {"fltgen", "shared::audio.flt.hp"}}}}}),
              0);
    // The same attributes are shared by all four band parameters.
    const Attrs wide = {{"is-global", "true"}, {"max-values", "30000"}};
    CAudioProcessBase* p =
        makeKind(Node{ziq::CModFilterIIRDef::Tag,
                      "modEQ",
                      {{"xfade-length", "0.015"}, {"gen-array", "shared::audio.flt.std"}},
                      {paramNode("index", "1", wide), paramNode("freq", "1000", wide), paramNode("gain", "2", wide),
                       paramNode("bw", "1", wide), allocNode(0, "index", {{"is-smooth-update", "true"}}),
                       allocNode(1, "freq"), allocNode(2, "gain"), allocNode(3, "bw")}});
    Feed feed(*p, &blocks);
    feed.configure(1, 0, 48000.0);
    SinkProcess sink(&blocks);
    ASSERT_EQ(p->attachDownlink(&sink, 0, 0), 0);

    // The designs the modules run, by the generators themselves.
    auto design = [&](char const* gen) {
        ziq::CAudioFilterStack stack;
        // Band(1000, 2, 1) matches the freq, gain and bw defaults above, so the reference uses the
        // same design as the module.
        Band band(1000, 2, 1);
        dynamic_cast<ziq::CAudioFilterGen*>(flt->getNamedChild(gen))->generate(stack, 48000, band.params(), nullptr);
        // Only the first stage of the generated stack is used as the reference.
        return coeffsOf(stack[0]);
    };
    // hp first steps at the swap, so this expects the incoming module to start from zero state
    // when the fade begins.
    ReferenceBiquad peak(design("peak")), hp(design("hp"));
    const std::vector<double> head = runBlocks(p, feed, sink, 1, 300, 100, 1.0);
    for (int k = 0; k < 300; ++k)
        ASSERT_NEAR(head[size_t(k)], peak.step(1.0), 1e-12) << k;

    write(param("modEQ", "index"), 0, 0, 5);
    const std::vector<double> out = runBlocks(p, feed, sink, 1, 900, 100, 1.0);
    for (int k = 0; k < 900; ++k) {
        const double o = peak.step(1.0), n = hp.step(1.0);
        // 720 = 0.015 s × 48000; after that the output is the high-pass filter alone.
        const double expected = k < 720 ? oldWeight(k, 720) * o + (1 - oldWeight(k, 720)) * n : n;
        ASSERT_NEAR(out[size_t(k)], expected, 1e-9) << k;
    }

    // A frequency change is no module swap: the stage fades in place.
    write(param("modEQ", "freq"), 0, 0, 2000);
    runBlocks(p, feed, sink, 1, 100, 100, 1.0);
    // An empty list shows the frequency change swapped no module and started no module fade.
    EXPECT_TRUE(static_cast<ziq::CModFilterIIR*>(p)->fadingModules.isEmpty());
}

TEST_F(ModProcessTest, AMissingSlotIsLoggedAndTheBandPasses)
{
    // An empty gen-array and a single binding at slot 1 give both of the errors checked below.
    CAudioProcessBase* p = makeKind(Node{ziq::CModFilterIIRDef::Tag,
                                         "modEQ2",
                                         {{"gen-array", ""}},
                                         {paramNode("freq", "10", {{"is-global", "true"}}), allocNode(1, "freq")}});
    Feed feed(*p, &blocks);
    feed.configure(1);
    SinkProcess sink(&blocks);
    ASSERT_EQ(p->attachDownlink(&sink, 0, 0), 0);
    // Clearing first means only the logs from this process's first pull are searched.
    console.lines.clear();
    feed.publish({{0.5}});
    collector.distributeEvents();
    const ziq::dspblk fed = feed.data->blocks[0].data;
    fed.addRef();
    p->process();
    // With no generator array, the band passes the very block it was fed.
    EXPECT_EQ(sink.mainInput->dataObjs[0].getBlockById(0)->data, fed);
    sink.mainInput->dataObjs[0].releaseData();
    fed.release();
    bool slotLogged = false, arrayLogged = false;
    for (auto const& line : console.lines) {
        // Both messages end with the process's full name.
        slotLogged |= line == "regModuleParam error 0 // plugin.modMain.modEQ2";
        arrayLogged |= line == "The 'gen-array' '' not found. // plugin.modMain.modEQ2";
    }
    EXPECT_TRUE(slotLogged);
    EXPECT_TRUE(arrayLogged);
}

} // namespace ziqtest
