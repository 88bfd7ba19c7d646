// The gain, denormal-noise, bypass and IIR filter modules on their own, with
// their fields filled as a terminal fills them.
#include <gtest/gtest.h>

#include "Audio/CAudioEnv.h"
#include "Audio/Processes/CModBypass.h"
#include "Audio/Processes/CModDenormNoise.h"
#include "Audio/Processes/CModFilterIIR.h"
#include "Audio/Processes/CModGain.h"
#include "Core/LogCapture.h"
#include "Audio/ModuleTestSupport.h"
#include "Audio/ParamStorageTestSupport.h"

using namespace ziq;
using ziqtest::ModuleHarness;

namespace {

constexpr double N = CDSPNoise::Level;

void setValue(CAudioParamStorageP& s, double v)
{
    s.setInfo(test::RealLayout);
    test::apply(s, 0, 0, {v}, true);
}

} // namespace

TEST(ModGainModule, UnityPassesTheBlockAndOtherSettingsMakeANewOne)
{
    ModuleHarness<CModGainModule> h;
    CAudioParamStorageP gain, mute, phase;
    h.module->gainStorage = &gain;
    h.module->muteStorage = &mute;
    h.module->phaseInvertStorage = &phase;

    // Storages without values: gain 1, mute and phase off.
    h.firstUpdate();
    dspblk out = h.step({0.5, -1});
    EXPECT_EQ(out, h.input.data);
    EXPECT_EQ(out.getRefCount(), 2);
    out.release();

    setValue(phase, 1);
    h.module->update();
    EXPECT_EQ(h.values(h.step({0.5, -1}), 2), (std::vector<double>{-0.5, 1}));

    setValue(gain, 0.5011872336272722); // -6 dB
    setValue(phase, 0);
    h.module->update();
    EXPECT_EQ(h.values(h.step({2}), 1)[0], 2 * 0.5011872336272722);

    setValue(mute, 1);
    h.module->update();
    const std::vector<double> muted = h.values(h.step({5, 5, 5}), 3);
    for (double v : muted)
        EXPECT_TRUE(v == N || v == -N);
}

TEST(ModNoiseModules, EachModuleTakesTheNextSeed)
{
    CAudioEnv::rndinit = 0;
    ModuleHarness<CModDenormNoiseModule> first, second;
    ModuleHarness<CModGainModule> gain;
    ModuleHarness<CModBypassModule> bypass;
    EXPECT_EQ(first.module->noise.seed, 0u);
    EXPECT_EQ(second.module->noise.seed, 1u);
    EXPECT_EQ(gain.module->noise.seed, 2u);
    EXPECT_EQ(bypass.module->noise.seed, 3u);

    // Silence gets the sequence of seed 0; a second module another one.
    const std::vector<double> a = first.values(first.step({0, 0, 0, 0, 0, 0}), 6);
    EXPECT_EQ(a, (std::vector<double>{-N, N, N, -N, -N, N}));
    const std::vector<double> b = second.values(second.step({0, 0, 0, 0, 0, 0}), 6);
    EXPECT_NE(a, b);

    // The output is always a new block; the input is left as it was.
    dspblk out = first.step({1.0});
    EXPECT_NE(out, first.input.data);
    EXPECT_EQ(first.input.data.getData()[0], 1.0);
    out.release();
    // No input block: noise alone.
    first.input.data.release();
    first.input.data = dspblk();
    const std::vector<double> alone = first.values(first.stepLength(2), 2);
    EXPECT_TRUE(alone[0] == N || alone[0] == -N);
}

TEST(ModBypassModule, PassesTheMainInputOrNoiseWithoutASecondInput)
{
    ModuleHarness<CModBypassModule> h;
    CAudioParamStorageP enable;
    h.module->enableStorage = &enable;
    h.firstUpdate();
    dspblk out = h.step({1, 2});
    EXPECT_EQ(out, h.input.data);
    out.release();

    // Enabled with nothing on port 1 (here: no terminal at all): noise.
    setValue(enable, 1);
    h.firstUpdate();
    EXPECT_EQ(h.module->secondInput, nullptr);
    const std::vector<double> v = h.values(h.step({1, 2}), 2);
    EXPECT_TRUE(v[0] == N || v[0] == -N);
}

TEST(ModFilterIIRModule, WithoutATerminalTheBandPasses)
{
    test::RecordingConsole console;
    ModuleHarness<CModFilterIIRModule> h;
    EXPECT_EQ(console.lines.back(), "The 'gen-array' '' not found.");
    h.firstUpdate();
    dspblk out = h.step({1});
    EXPECT_EQ(out, h.input.data);
    out.release();
}
