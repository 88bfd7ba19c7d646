// The signal work of the noise, gain and bypass modules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Audio/DSP/CDSPNoise.h"
#include "Audio/Processes/CModBypassChoice.h"
#include "Audio/Processes/CModGainSetting.h"
#include "Audio/DSP/CQDLAXContext.h"
#include "Audio/ParamStorageTestSupport.h"

using namespace ziq;

namespace {

// Every noise sample the tests expect is plus or minus this level, so checks compare against it
// exactly rather than against a tolerance.
constexpr double NoiseLevel = CDSPNoise::Level;

struct SignalFixture : ::testing::Test {
    CQDLAXContext context;
    // The context is declared first, so it is constructed before this reference is bound to its
    // block manager 0; reordering the members would bind to an unconstructed context.
    CDSPBlockManager& manager = *context.getBlockManager(0);
    CDSPNoise noise;

    // Copies the values into a new block from the shared manager; the caller holds the one
    // reference and must release it or hand it to a CQDLAXBlockRef.
    dspblk blockOf(const std::vector<double>& v)
    {
        dspblk b = manager.allocateBlock(int(v.size()));
        std::copy(v.begin(), v.end(), b.getData());
        return b;
    }
};

// A plain transcription of the sequence: state, bit 23, value.
double referenceNoise(uint32_t& s)
{
    // The product is taken in 64 bits and truncated to 32, which is the same wrap-around as 32-bit
    // unsigned arithmetic; from state 0 the first state is 30011.
    s = uint32_t(uint64_t(s) * 30013u + 30011u);
    // Only bit 23 of the state picks the sample, so each value is one of two levels, and the
    // subtraction order is kept so the result matches the module's bits.
    return double(s & 0x800000u) * 2.384185791015625e-18 - 1e-11;
}

} // namespace

TEST_F(SignalFixture, NoiseFromSeedZero)
{
    double y[6];
    noise.fill(y, 6);
    // From seed 0 the signs run -, +, +, -, -, +, following bit 23 of successive states.
    const double expected[] = {-NoiseLevel, NoiseLevel, NoiseLevel, -NoiseLevel, -NoiseLevel, NoiseLevel};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(y[i], expected[i]) << i;
    CDSPNoise first;
    first.advance();
    EXPECT_EQ(first.seed, 30011u);
}

TEST_F(SignalFixture, NoiseFollowsItsSequenceAcrossBlocksAndSeeds)
{
    for (uint32_t seed : {0u, 1u, 0x7fffffffu, 0xffffffffu, 123456789u}) {
        CDSPNoise whole, split;
        whole.seed = split.seed = seed;
        uint32_t ref = seed;
        std::vector<double> a(64), b(64);
        whole.fill(a.data(), 64);
        // Splitting the fill at 32 must continue the same sequence, so the generator's state has
        // to carry across calls.
        split.fill(b.data(), 32);
        split.fill(b.data() + 32, 32);
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(a[size_t(i)], referenceNoise(ref)) << seed << " " << i;
            ASSERT_EQ(a[size_t(i)], b[size_t(i)]);
        }
    }
    // Neighbouring seeds give different sequences.
    CDSPNoise p, q;
    q.seed = 1;
    std::vector<double> a(32), b(32);
    p.fill(a.data(), 32);
    q.fill(b.data(), 32);
    EXPECT_NE(a, b);
}

TEST_F(SignalFixture, DenormalNoiseIsAddedToEverySample)
{
    const std::vector<double> x = {0, 0, 0, 0.25, -1, 1e300};
    std::vector<double> y(x.size());
    noise.add(y.data(), x.data(), int(x.size()));
    uint32_t ref = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        // The reference adds the offset to the input first and the scaled bit second; EXPECT_EQ
        // compares exactly, so this order must match the module's.
        ref = ref * 30013u + 30011u;
        const double b = double(ref & 0x800000u);
        // At 1e300 the added noise is far below one unit in the last place, so the sample comes
        // back unchanged.
        EXPECT_EQ(y[i], (x[i] - 1e-11) + b * 2.384185791015625e-18) << i;
    }
    EXPECT_EQ(y[0], -NoiseLevel); // silence never stays 0
    EXPECT_EQ(y[1], NoiseLevel);
}

TEST_F(SignalFixture, GainSettingsFromTheThreeParameters)
{
    // This is the factor for a gain of -6 dB, which is not unity, so it must be flagged as not
    // unity.
    const double minus6 = 0.5011872336272722;
    const struct {
        double gain, mute, phase;
        bool muted, notUnity;
        double factor;
    } rows[] = {
        {1.0, 0, 0, false, false, 1.0},
        {1.0, 0, 1, false, true, -1.0},
        {1.0, 0.5, 0, true, true, 0.0},
        {4.0, 1, 1, true, true, 0.0},
        {minus6, 0, 0, false, true, minus6},
        {1.0 + 2.220446049250313e-16, 0, 0, false, false, 1.0 + 2.220446049250313e-16},
        {1.0 + 4.440892098500626e-16, 0, 0, false, true, 1.0 + 4.440892098500626e-16},
        {1.0, 0.49, 0.49, false, false, 1.0},
    };
    for (const auto& r : rows) {
        const CModGainSetting s = CModGainSetting::fromValues(r.gain, r.mute, r.phase);
        EXPECT_EQ(s.isMuted, r.muted) << r.gain << " " << r.mute << " " << r.phase;
        EXPECT_EQ(s.isNotUnity, r.notUnity) << r.gain << " " << r.mute << " " << r.phase;
        EXPECT_EQ(s.factor, r.factor);
    }
    // A NaN gain fails every unity test and so is treated as a real gain.
    EXPECT_TRUE(CModGainSetting::fromValues(std::nan(""), 0, 0).isNotUnity);
}

TEST_F(SignalFixture, GainBlockSteps)
{
    CQDLAXBlockRef x(blockOf({0.5, -0.25, 0, 1}));

    // 0 dB: the very block, one more reference.
    dspblk same = CModGainSetting::fromValues(1.0, 0, 0).process(x.get(), 4, manager, noise);
    // At unity, process returns the input block with one more reference instead of a copy, which
    // is why `same` is released here.
    EXPECT_EQ(same, x.get());
    EXPECT_EQ(x.get().getRefCount(), 2);
    same.release();

    // Phase invert: every sample negated in a new block.
    CQDLAXBlockRef neg(CModGainSetting::fromValues(1.0, 0, 1).process(x.get(), 4, manager, noise));
    ASSERT_NE(neg.get(), x.get());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(neg.getData()[i], -x.getData()[i]);

    // Mute: the noise sequence whatever the gain.
    CQDLAXBlockRef muted(CModGainSetting::fromValues(8.0, 1, 0).process(x.get(), 4, manager, noise));
    const double expected[] = {-NoiseLevel, NoiseLevel, NoiseLevel, -NoiseLevel};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(muted.getData()[i], expected[i]);
    EXPECT_EQ(x.getData()[0], 0.5); // the input is left alone

    CQDLAXBlockRef scaled(CModGainSetting::fromValues(0.5, 0, 0).process(x.get(), 4, manager, noise));
    EXPECT_EQ(scaled.getData()[0], 0.25);
    // Only the muted step advanced the noise.
    CDSPNoise four;
    for (int i = 0; i < 4; ++i)
        four.advance();
    // Only the four muted samples drew from the shared noise, so its seed equals that of a fresh
    // generator advanced four times.
    EXPECT_EQ(noise.seed, four.seed);
}

// A gain's block step at any length and factor gives the plain product of
// every sample, to the bit (its loop may run in wider vectors).
TEST_F(SignalFixture, GainStepMatchesThePlainProduct)
{
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    for (int round = 0; round < 200; ++round) {
        // The first 20 rounds use lengths 1 to 20 so that every short remainder of a wider loop is
        // covered; after that, lengths are random up to 600.
        const int n = round < 20 ? round + 1 : int(rng() % 600) + 1;
        std::vector<double> v(static_cast<size_t>(n));
        for (double& x : v)
            x = rng() % 9 == 0 ? std::ldexp(value(rng), -1060) : value(rng); // denormals too
        const double gain = value(rng);
        CQDLAXBlockRef x(blockOf(v));
        CQDLAXBlockRef y(CModGainSetting::fromValues(gain, 0, round % 2).process(x.get(), n, manager, noise));
        const double factor = round % 2 ? -gain : gain;
        for (int i = 0; i < n; ++i) {
            const double want = v[size_t(i)] * factor;
            // memcmp compares the bit patterns, so a sign difference on zero or a flushed
            // subnormal counts as a mismatch where == would not.
            ASSERT_EQ(std::memcmp(&y.getData()[i], &want, sizeof want), 0) << "round " << round << ", sample " << i;
        }
    }
}

TEST_F(SignalFixture, BypassChoiceTable)
{
    // Groups 0 and 1 of "group-solo"; group 2 holds no element.
    auto soloOf = [](std::vector<double> perGroup) {
        auto s = std::make_unique<CAudioParamStorage>();
        s->setInfo(test::RealLayout);
        for (size_t g = 0; g < perGroup.size(); ++g)
            test::apply(*s, int(g), 0, {perGroup[g]}, true);
        return s;
    };
    auto none = soloOf({0, 0});
    // Group 0's value of 0.5 is enough to solo it, which is what makes this storage the group's
    // own solo.
    auto ownSolo = soloOf({0.5, 0});
    auto otherSolo = soloOf({0, 1});
    const CAudioParamStorage* noStorage = nullptr;
    enum { Main, Second, Noise };
    const struct {
        double enable;
        bool hasSecond;
        const CAudioParamStorage* solo;
        int output;
    } rows[] = {
        {0.0, false, none.get(), Main},       {0.0, true, ownSolo.get(), Main},     {0.49, true, noStorage, Main},
        {0.0, false, otherSolo.get(), Noise}, {0.0, true, otherSolo.get(), Noise},  {0.5, false, none.get(), Noise},
        {1.0, false, ownSolo.get(), Noise},   {1.0, false, otherSolo.get(), Noise}, {1.0, true, none.get(), Second},
        {1.0, true, ownSolo.get(), Second},   {1.0, true, otherSolo.get(), Noise},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        // Each row checks the same case: enable below 0.5 passes main, at 0.5 or more it passes
        // the second input if there is one, and any solo in another group gives noise.
        const CModBypassChoice c = CModBypassChoice::choose(rows[i].enable, rows[i].hasSecond, rows[i].solo, 0);
        const int output = c.isPassMain ? Main : (c.isNoise ? Noise : Second);
        EXPECT_EQ(output, rows[i].output) << "row " << i;
    }

    // A group without elements is never soloed; group 1's solo silences
    // group 0 and passes group 1.
    auto empty = soloOf({});
    bool any = true, own = true;
    // Both flags start true, so scanSolo must clear `any` itself for a storage with no groups.
    CModBypassChoice::scanSolo(empty.get(), 0, any, own);
    EXPECT_FALSE(any);
    // Seen from group 1, the solo in otherSolo is its own, so group 1 passes main.
    EXPECT_TRUE(CModBypassChoice::choose(0, false, otherSolo.get(), 1).isPassMain);
}

TEST_F(SignalFixture, BypassBlockSteps)
{
    CQDLAXBlockRef main(blockOf({1, 2}));
    CQDLAXBlockRef second(blockOf({3, 4}));
    CModBypassChoice c;
    // A default choice passes main and returns the same block with an added reference.
    dspblk out = c.process(main.get(), second.get(), 2, manager, noise);
    EXPECT_EQ(out, main.get());
    EXPECT_EQ(main.get().getRefCount(), 2);
    out.release();

    c.isPassMain = false;
    out = c.process(main.get(), second.get(), 2, manager, noise);
    EXPECT_EQ(out, second.get());
    out.release();

    c.isNoise = true;
    CQDLAXBlockRef silent(c.process(main.get(), second.get(), 2, manager, noise));
    // The fixture's noise starts at seed 0, so the first two noise samples are -level and +level.
    EXPECT_EQ(silent.getData()[0], -NoiseLevel);
    EXPECT_EQ(silent.getData()[1], NoiseLevel);
}
