// One instance of the product built from its shared document and run
// offline: the registries with their banks, and the whole graph rendering
// an impulse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "Audio/Registry/CAudioPresetBank.h"
#include "Core/App/CAppData.h"
#include "Core/Objects/DocumentTestSupport.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/StringTestSupport.h"
#include "plugins/Quendralux/ProductInstance.h"
#include "plugins/Quendralux/ProductStart.h"

using namespace ziq;

namespace {

// Fixture that gives each test a freshly built instance, after ProductStarted's own set-up has
// run; the two helpers read the first element of a parameter found by its full path.
class ProductGraph : public ziqtest::ProductStarted {
protected:
    void SetUp() override
    {
        ProductStarted::SetUp();
        instance = std::make_unique<ziqtest::ProductInstance>();
        long const err = instance->build();
        // A fatal failure here ends SetUp, and gtest then skips the test body; firstLine(err) adds
        // a readable message to the error code.
        ASSERT_EQ(err, 0) << ziqtest::firstLine(err);
    }
    // The instance is destroyed after each test, so no test sees another's parameter writes.
    void TearDown() override { instance.reset(); }

    // Reads group 0, element 0 of the parameter's storage while CSyncKeeper holds p->sync for the
    // length of the call.
    double value(char const* path)
    {
        CAudioParam* p = instance->collector->getParam(CString(path));
        CSyncKeeper hold(p->sync);
        return p->storage.getElementValue(0, 0, -12345);
    }
    // Same lookup and lock as value(), but narrows the element's string into a std::string for
    // comparison.
    std::string text(char const* path)
    {
        CAudioParam* p = instance->collector->getParam(CString(path));
        CSyncKeeper hold(p->sync);
        return ziqtest::narrow(p->getStringElement(0, 0));
    }

    // Held by pointer so SetUp can build it and TearDown can drop it.
    std::unique_ptr<ziqtest::ProductInstance> instance;
};

} // namespace

TEST_F(ProductGraph, InstanceTreeHoldsItsObjectsAndRegistries)
{
    // Each short name is prefixed, e.g. "appdata" becomes "plugin.appdata", the path the instance
    // tree uses.
    for (char const* name :
         {"audio-env", "param-collector", "param-registry-io", "param-registry", "appdata", "param-registry-mode"})
        EXPECT_NE(instance->find<CObject>((std::string("plugin.") + name).c_str()), nullptr) << name;
    ASSERT_NE(instance->registry("param-registry"), nullptr);
    EXPECT_EQ(instance->registry("param-registry")->getProgramCount(), 19);
    EXPECT_EQ(ziqtest::narrow(instance->registry("param-registry")->getProgramName(0)), "25r3:Default");
}

TEST_F(ProductGraph, ModeRegistryTakesTheModePresetsOfTheApplicationData)
{
    // The editor reads the list from the application data item, whose
    // embedded fallback is the product's resource.
    CAppData::CByteBuffer raw;
    AppDataLocal.getData(CString("mode-presets"), raw, BlockIdList, false);
    ASSERT_GT(raw.getSize(), 0);
    // The data opens with a 32-bit bank count, which must be one, and the bank itself follows
    // directly in the same reader.
    CMemoryReader in(raw);
    int32_t count = 0;
    ASSERT_EQ(in.readInt32(count), 0);
    ASSERT_EQ(count, 1);
    CAudioPresetBank bank;
    ASSERT_EQ(bank.importData(in), 0);
    // The embedded mode bank carries six presets; index 2 is used below.
    ASSERT_EQ(bank.presets.getItemCount(), 6);

    char const* const name = "plugin.modMain.modQuendralux.mode-params.mode-name";
    char const* const ops = "plugin.modMain.modQuendralux.mode-params.op-count";
    // Before any activation, the mode parameters hold the "Default" name and an op count of 24.
    EXPECT_EQ(text(name), "Default");
    EXPECT_EQ(value(ops), 24);
    CAudioParamRegistry* mode = instance->registry("param-registry-mode");
    ASSERT_NE(mode, nullptr);
    // Preset 2 fits the mode registry but not the main one, so a mode preset can only be applied
    // through the mode registry.
    EXPECT_TRUE(mode->isPresetCompatible(bank.presets[2]));
    EXPECT_FALSE(instance->registry("param-registry")->isPresetCompatible(bank.presets[2]));
    {
        // The registry lock is scoped to this block, so it is released before the parameters are
        // read back.
        CAudioParamRegistry::CRegistryLock hold(*mode);
        ASSERT_EQ(mode->activatePreset(bank.presets[2], nullptr, false, -1), 0);
    }
    EXPECT_EQ(text(name), "Deep");
    EXPECT_NE(value(ops), 24);
}

namespace {

using Signal = ziqtest::ProductInstance::Signal;

// One second of stereo with a unit impulse at the start of both channels.
Signal impulse(double rate)
{
    // One second means size_t(rate) samples, e.g. 44100 at 44.1 kHz.
    Signal in(2, std::vector<double>(size_t(rate), 0.0));
    in[0][0] = in[1][0] = 1.0;
    return in;
}

// Sum of squares from index `from` to the end; from = rate / 10 (4410 at 44.1 kHz) skips the first
// tenth of a second.
double energy(std::vector<double> const& x, size_t from = 0)
{
    double sum = 0;
    for (size_t i = from; i < x.size(); ++i)
        sum += x[i] * x[i];
    return sum;
}

// Largest absolute sample difference over the channels and samples both signals have; the longer
// signal's extra samples are ignored, and empty signals give 0.
double maxDifference(Signal const& a, Signal const& b)
{
    double worst = 0;
    for (size_t c = 0; c < a.size() && c < b.size(); ++c)
        for (size_t i = 0; i < a[c].size() && i < b[c].size(); ++i)
            worst = std::max(worst, std::fabs(a[c][i] - b[c][i]));
    return worst;
}

} // namespace

TEST_F(ProductGraph, ImpulseGivesAFiniteStereoTailAtEitherRate)
{
    for (double rate : {44100.0, 48000.0}) {
        SCOPED_TRACE(rate);
        // Rendered in blocks of 512 samples.
        Signal const out = instance->render(impulse(rate), rate, 512);
        ASSERT_EQ(out.size(), 2u);
        for (auto const& channel : out) {
            ASSERT_EQ(channel.size(), size_t(rate));
            for (double x : channel)
                ASSERT_TRUE(std::isfinite(x));
            // The tail: energy well after the direct sound.
            EXPECT_GT(energy(channel, size_t(rate / 10)), 1e-6);
        }
        // Each channel is wrapped as a one-channel Signal so maxDifference compares left against
        // right.
        EXPECT_GT(maxDifference({out[0]}, {out[1]}), 1e-6); // the width decorrelates the channels
    }
}

TEST_F(ProductGraph, RenderIsReproducibleApartFromTheSeededNoise)
{
    // A second instance rendering the same impulse must agree within 1e-9.
    Signal const first = instance->render(impulse(48000), 48000, 512);
    ziqtest::ProductInstance again;
    ASSERT_EQ(again.build(), 0);
    Signal const second = again.render(impulse(48000), 48000, 512);
    EXPECT_LT(maxDifference(first, second), 1e-9);
}

TEST_F(ProductGraph, BypassGivesTheDrySignal)
{
    // A direct write to the bypass parameter: one element of group 0 set to 1 before any audio
    // runs.
    CAudioParam* bypass = instance->collector->getParam(CString("plugin.modMain.bypass-enable"));
    double const on = 1;
    CAudioParamChangeData change;
    change.group = 0;
    change.firstElement = 0;
    change.elementCount = 1;
    change.isSetCount = true;
    change.info = bypass->storage.info;
    // values points at the local `on`, which outlives the setElements call.
    change.values = &on;
    bypass->setElements(change, nullptr, CAudioParamDist{});
    Signal const in = impulse(44100);
    Signal const out = instance->render(in, 44100, 512);
    // Bypassed from the start: no cross-fade, the output is the input.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_LT(maxDifference(out, in), 1e-9);
}

TEST_F(ProductGraph, EachFactoryPresetGivesItsOwnTail)
{
    ASSERT_EQ(instance->registry("param-registry")->getProgramCount(), 19);
    std::vector<Signal> tails;
    // Each preset gets its own instance so nothing from an earlier preset carries over; every tail
    // must differ from each earlier one by more than 1e-3, 171 pairs for 19 presets.
    for (int preset = 0; preset < 19; ++preset) {
        ziqtest::ProductInstance one;
        ASSERT_EQ(one.build(), 0);
        one.registry("param-registry")->activateFactoryPreset(preset);
        tails.push_back(one.render(impulse(48000), 48000, 512));
        for (int earlier = 0; earlier < preset; ++earlier)
            EXPECT_GT(maxDifference(tails[size_t(earlier)], tails.back()), 1e-3) << earlier << " and " << preset;
    }
}

TEST_F(ProductGraph, CoreRendersEachFactoryPresetAsTheGraphDoes)
{
    for (int preset = 0; preset < 19; ++preset) {
        SCOPED_TRACE(preset);
        ziqtest::ProductInstance graph, core;
        ASSERT_EQ(graph.build(), 0);
        ASSERT_EQ(core.build(), 0);
        // The same preset is activated in both instances, so only the render path differs.
        graph.registry("param-registry")->activateFactoryPreset(preset);
        core.registry("param-registry")->activateFactoryPreset(preset);
        Signal const in = impulse(48000);
        Signal const expected = graph.render(in, 48000, 512);
        // Host blocks of 4096 frames reach the graph as sub-blocks of 512.
        Signal const out = core.renderThroughCore(in, 48000, 4096);
        EXPECT_LT(maxDifference(out, expected), 1e-9);
        // 4800 samples is a tenth of a second at 48 kHz, so this checks the core's output still
        // has a tail.
        EXPECT_GT(energy(out[0], 4800), 1e-6);
    }
}

namespace {

// Half a second of stereo noise at 48 kHz.
Signal noise(unsigned seed)
{
    // A fixed seed gives the same noise on every call; 24000 samples is half a second at 48 kHz.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-0.5, 0.5);
    Signal in(2, std::vector<double>(24000));
    for (auto& channel : in)
        for (double& x : channel)
            x = d(rng);
    return in;
}

bool allFinite(Signal const& s)
{
    // Stops at the first NaN or infinity in any channel.
    for (auto const& channel : s)
        for (double x : channel)
            if (!std::isfinite(x))
                return false;
    return true;
}

} // namespace

// Non-finite input samples are taken as 0 where the graph takes its input:
// the output is that of the input with zeros there, finite throughout, and
// the replaced samples are counted.
TEST_F(ProductGraph, NonFiniteInputIsTakenAsZeroAndTheOutputRecovers)
{
    Signal clean = noise(4);
    Signal bad = clean;
    struct Spot {
        size_t channel, at;
        double value;
    };
    Spot const spots[] = {{0, 100, std::nan("")},
                          {1, 2000, std::numeric_limits<double>::infinity()},
                          {0, 9000, -std::numeric_limits<double>::infinity()},
                          {1, 9001, std::nan("")}};
    // Each bad sample in `bad` is zeroed at the same place in `clean`, so `clean` is exactly what
    // the graph should see once the four are replaced.
    for (Spot const& s : spots) {
        bad[s.channel][s.at] = s.value;
        clean[s.channel][s.at] = 0.0;
    }
    Signal const out = instance->render(bad, 48000, 512);
    EXPECT_TRUE(allFinite(out));
    // Four spots were written, so four samples are counted as replaced.
    EXPECT_EQ(instance->core.getInputPortData()->replacedSampleCount, 4);
    // A separate instance renders the clean input as the reference.
    ziqtest::ProductInstance reference;
    ASSERT_EQ(reference.build(), 0);
    Signal const cleanOut = reference.render(clean, 48000, 512);
    EXPECT_LT(maxDifference(out, cleanOut), 1e-9);
    // 12000 samples is the second half of the half-second signal, where the output must have
    // recovered.
    EXPECT_GT(energy(out[0], 12000), 1e-3);

    // Checked in the copy that brings it in, as the product's wrapper does:
    // the graph makes no pass of its own, and the output is the clean
    // input's (instances differ by their noise only).
    ziqtest::ProductInstance copyChecked;
    ASSERT_EQ(copyChecked.build(), 0);
    // With this set, the bad samples are replaced while the input is copied in, so the graph finds
    // none and its count stays 0.
    copyChecked.checksInputInCopy = true;
    Signal const checkedOut = copyChecked.render(bad, 48000, 512);
    EXPECT_TRUE(allFinite(checkedOut));
    EXPECT_LT(maxDifference(checkedOut, cleanOut), 1e-9);
    EXPECT_EQ(copyChecked.core.getInputPortData()->replacedSampleCount, 0);
}

// Values no host write can give (past the limits, not a number) reach the
// reverb through a direct write: its output stays finite.
TEST_F(ProductGraph, ReverbValuesPastTheirLimitsKeepTheOutputFinite)
{
    struct Write {
        char const* param;
        double value;
    };
    Write const writes[] = {{"plugin.modMain.modQuendralux.time", -1.0},
                            {"plugin.modMain.modQuendralux.time", std::nan("")},
                            {"plugin.modMain.modQuendralux.time", 1e300},
                            {"plugin.modMain.modQuendralux.space", -0.5},
                            {"plugin.modMain.modQuendralux.predelay", 1e9},
                            {"plugin.modMain.modQuendralux.mode-params.vol-ramp", -3.0},
                            {"plugin.modMain.modQuendralux.mode-params.delay-ramp", 0.0},
                            {"plugin.modMain.modQuendralux.mode-params.op-count", 1e6},
                            {"plugin.modMain.modQuendralux.damphi", std::nan("")}};
    // Each write gets a fresh instance, so one out-of-range value never meets another.
    for (Write const& w : writes) {
        SCOPED_TRACE(std::string(w.param) + " = " + std::to_string(w.value));
        ziqtest::ProductInstance one;
        ASSERT_EQ(one.build(), 0);
        CAudioParam* p = one.collector->getParam(CString(w.param));
        ASSERT_NE(p, nullptr);
        CAudioParamChangeData change;
        change.group = 0;
        change.firstElement = 0;
        change.elementCount = 1;
        change.isSetCount = true;
        change.info = p->storage.info;
        // values points into the writes array, which lives across the setElements call.
        change.values = &w.value;
        p->setElements(change, nullptr, CAudioParamDist{});
        EXPECT_TRUE(allFinite(one.render(noise(5), 48000, 512)));
    }
}
