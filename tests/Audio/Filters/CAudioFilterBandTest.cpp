/*
 * Tests CAudioFilterBand. The fixture binds a band to a kernel context, the ProductFilters
 * generator array and three-element parameter storages, then calls update to design stages from
 * one element and process to run blocks through them. Outputs are checked against a direct-form
 * reference biquad, against the kernel run over one buffer, and to the bit between processPair or
 * processChainPair and bands run alone. The cases cover type rounding, bypass, fades after a
 * parameter change, bands above half the rate, clear, null inputs and bands missing parts of their
 * binding.
 */
#include "Audio/Filters/CAudioFilterBand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Audio/BiquadSupport.h"
#include "Audio/DSP/QDLAXBiquadKernels.h"
#include "Audio/FilterGenSupport.h"
#include "Audio/ParamStorageTestSupport.h"

using namespace ziq;
using ziqtest::Coeffs;
using ziqtest::ReferenceBiquad;

namespace {

// The product's equaliser parameters for three bands (elements 0, 1, 2):
// the stored gain is the linear factor.
struct EqParams {
    EqParams()
    {
        // Type values index the generator array, so the defaults make element 0 a low shelf,
        // element 1 a peak and element 2 a high shelf. Gain has one default, 1.0, the linear
        // factor for 0 dB.
        init(type, {2, 1, 3});
        init(freq, {121, 641, 3300});
        init(gain, {1.0});
        init(bw, {2.62, 4.82, 2.62});
    }
    static void init(CAudioParamStorageP& s, std::vector<double> defaults)
    {
        s.setInfo(test::RealLayout);
        s.setDefElements(defaults.data(), int(defaults.size()), nullptr);
    }
    // Stores one element of group 0, keeping the others at their values.
    static void set(CAudioParamStorageP& s, int element, double value)
    {
        // Reads all three current elements, using 0.0 where none is stored, so writing the whole
        // row back changes only the chosen element.
        std::vector<double> v(3);
        for (int e = 0; e < 3; ++e)
            v[size_t(e)] = s.getElementValue(0, e, 0.0);
        v[size_t(element)] = value;
        test::apply(s, 0, 0, v, true);
    }
    CAudioParamStorageP type, freq, gain, bw;
};

struct BandFixture : ::testing::Test {
    CQDLAXContext context;
    ziqtest::ProductFilters filters;
    EqParams params;
    CAudioFilterBand band;

    void SetUp() override { bind(band); }
    // Every band bound here shares the same storages, so a change to params reaches all of them at
    // their next update.
    void bind(CAudioFilterBand& b)
    {
        b.context = &context;
        b.blockManager = context.getBlockManager(0);
        b.genArray = &filters.array;
        b.typeStorage = &params.type;
        b.addParam("freq", &params.freq);
        b.addParam("gain", &params.gain);
        b.addParam("bw", &params.bw);
    }
    CDSPBlockManager* manager() { return context.getBlockManager(0); }
    dspblk blockOf(const std::vector<double>& v)
    {
        dspblk b = manager()->allocateBlock(int(v.size()));
        std::copy(v.begin(), v.end(), b.getData());
        return b;
    }
    // Runs the band on v in blocks of at most `step` samples.
    std::vector<double> run(CAudioFilterBand& b, const std::vector<double>& v, int step = 64)
    {
        std::vector<double> out;
        // The last block may be shorter: 300 samples at step 37 give eight blocks of 37 and one
        // block of 4.
        for (size_t at = 0; at < v.size(); at += size_t(step)) {
            const size_t n = std::min(v.size() - at, size_t(step));
            CQDLAXBlockRef x(blockOf(std::vector<double>(v.begin() + long(at), v.begin() + long(at + n))));
            CQDLAXBlockRef y(b.process(x.get(), int(n)));
            out.insert(out.end(), y.getData(), y.getData() + n);
        }
        return out;
    }
    std::vector<double> run(const std::vector<double>& v, int step = 64) { return run(band, v, step); }
    // The coefficients of the band's single designed stage.
    Coeffs designed() const { return ziqtest::coeffsOf(band.stack[0]); }
};

// Uniform noise in [-1, 1), repeatable from the seed.
std::vector<double> bandNoise(int n, unsigned seed = 7)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<double> v(size_t(n), 0.0);
    for (double& x : v)
        x = d(gen);
    return v;
}

// Filters v from a zero state with a direct-form biquad of k.
std::vector<double> bandReference(const Coeffs& k, const std::vector<double>& v)
{
    ReferenceBiquad f(k);
    std::vector<double> out;
    for (double x : v)
        out.push_back(f.step(x));
    return out;
}

// Stops at the first sample outside tol; a tol of 0 demands exact equality.
void bandExpectNear(const std::vector<double>& a, const std::vector<double>& b, double tol = 1e-12)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], tol) << "sample " << i;
}

} // namespace

TEST_F(BandFixture, ProductDefaultsRunOneStagePerBandLikeADirectForm)
{
    const struct {
        int element;
        int filterId;
        const CAudioFilterGen* gen;
    } rows[] = {{0, 11, &filters.ls}, {1, 11, &filters.peak}, {2, 11, &filters.hs}};
    // A first update designs from scratch. Each default type gives one stage of the general
    // kernel, and the three rows feed it noise from seeds 0, 1 and 2.
    for (const auto& r : rows) {
        CAudioFilterBand b;
        bind(b);
        b.update(48000.0, 0, r.element, true);
        ASSERT_EQ(b.stages.getItemCount(), 1) << r.element;
        EXPECT_EQ(b.currentGen, r.gen);
        EXPECT_EQ(b.stages[0].run, &QDLAXFunc_fltbiqcommon);
        const Coeffs k = ziqtest::coeffsOf(b.stack[0]);
        const std::vector<double> in = bandNoise(300, unsigned(r.element));
        // Blocks of uneven length: the stage's memory carries across them.
        const std::vector<double> out = run(b, in, 37);
        bandExpectNear(out, bandReference(k, in));
        // The kernel run in place on one block gives the same samples.
        ziqtest::KernelStage inPlace(*b.stages[0].run);
        inPlace.load(k, 48000.0);
        std::vector<double> buffer = in;
        // The same kernel and coefficients over one 300-sample block match the 37-sample run
        // exactly, so splitting into blocks loses no state.
        inPlace.process(buffer.data(), buffer.data(), int(buffer.size()));
        bandExpectNear(out, buffer, 0);
    }
    // At 0 dB the shelves are flat and the peaking band dips to 0.999.
    CAudioFilterBand peak;
    bind(peak);
    peak.update(48000.0, 0, 1, true);
    EXPECT_NEAR(ziqtest::magnitudeAt(ziqtest::coeffsOf(peak.stack[0]), 641, 48000), 0.999, 1e-9);
}

TEST_F(BandFixture, OffPassesTheVeryBlock)
{
    // Type 0 selects the bypass item, which designs no stage.
    EqParams::set(params.type, 1, 0);
    band.update(48000.0, 0, 1, true);
    EXPECT_EQ(band.stages.getItemCount(), 0);
    CQDLAXBlockRef x(blockOf({1, 2, 3}));
    dspblk y = band.process(x.get(), 3);
    // The band returns the input block itself with one more reference, which y then drops.
    EXPECT_EQ(y, x.get());
    EXPECT_EQ(x.get().getRefCount(), 2);
    y.release();
}

TEST_F(BandFixture, TypeValuesRoundHalfAwayAndUnknownTypesPass)
{
    const struct {
        double value;
        const CAudioFilterGen* gen;
    } rows[] = {{2.5, &filters.hs}, {5.4, &filters.hp}, {0.49, &filters.bypass},
                {6.0, nullptr},     {-1.0, nullptr},    {-0.5, nullptr}};
    // Values round half away from zero: 2.5 becomes 3 (high shelf), 5.4 becomes 5 (high-pass),
    // 0.49 becomes 0 (bypass) and −0.5 becomes −1. 6 and −1 have no item, so they give no
    // generator and no stage.
    for (const auto& r : rows) {
        EqParams::set(params.type, 1, r.value);
        CAudioFilterBand b;
        bind(b);
        b.update(48000.0, 0, 1, true);
        EXPECT_EQ(b.currentGen, r.gen) << r.value;
        EXPECT_EQ(b.stages.getItemCount(), r.gen == nullptr || r.gen == &filters.bypass ? 0 : 1) << r.value;
    }
}

TEST_F(BandFixture, AFrequencyChangeFadesTheRunningStage)
{
    for (double rate : {44100.0, 48000.0}) {
        CAudioFilterBand b;
        bind(b);
        EqParams::set(params.freq, 1, 641);
        // Each rate gets a fresh band, so this first update designs without a fade.
        b.update(rate, 0, 1, true);
        const Coeffs before = ziqtest::coeffsOf(b.stack[0]);
        ziqtest::KernelStage mirror;
        mirror.load(before, rate);
        const std::vector<double> in = bandNoise(3000, 3);
        std::vector<double> head(in.begin(), in.begin() + 500);
        // Until the change, the band matches a kernel stage loaded with the same coefficients,
        // exactly.
        bandExpectNear(run(b, head), mirror.process(head), 0);

        EqParams::set(params.freq, 1, 1000);
        // A later update with a new frequency keeps the stage and its memory and starts a
        // coefficient fade.
        b.update(rate, 0, 1, false);
        ASSERT_EQ(b.stages.getItemCount(), 1);
        const CQDLAXBiquadState s = CQDLAXBiquadState::read(b.stages[0].state.getData());
        // Both counts are 0.025 s at their rate: 48000 × 0.025 = 1200, and 44100 × 0.025 = 1102.5,
        // expected here as 1103.
        EXPECT_EQ(s.fadeLeft, rate == 44100.0 ? 1103 : 1200);
        // The mirror gets the same new coefficients, so its fade must track the band's sample for
        // sample.
        mirror.update(ziqtest::coeffsOf(b.stack[0]));
        std::vector<double> tail(in.begin() + 500, in.end());
        const std::vector<double> out = run(b, tail);
        bandExpectNear(out, mirror.process(tail), 0);
        // The first sample after the change is still the old filter's.
        ReferenceBiquad old(before);
        double expected = 0;
        // Stepping the old filter through samples 0 to 500 leaves its output for sample 500, which
        // is out[0].
        for (size_t i = 0; i <= 500; ++i)
            expected = old.step(in[i]);
        EXPECT_NEAR(out[0], expected, 1e-12);
    }
}

TEST_F(BandFixture, AnUnchangedReadDoesNotTouchTheStages)
{
    band.update(48000.0, 0, 1, true);
    // A second update with unchanged values must not start a fade.
    band.update(48000.0, 0, 1, false);
    EXPECT_EQ(CQDLAXBiquadState::read(band.stages[0].state.getData()).fadeLeft, 0);
}

TEST_F(BandFixture, ATypeChangeBuildsAFreshStage)
{
    band.update(48000.0, 0, 1, true);
    run(bandNoise(200));
    EqParams::set(params.type, 1, 5);
    // Type 5 is the high-pass. A type change replaces the stage, so its memory is zero, no fade
    // runs and the output matches a reference starting from rest.
    band.update(48000.0, 0, 1, false);
    ASSERT_EQ(band.stages.getItemCount(), 1);
    EXPECT_EQ(band.stages[0].run, &QDLAXFunc_fltbiqhp);
    const CQDLAXBiquadState s = CQDLAXBiquadState::read(band.stages[0].state.getData());
    EXPECT_EQ(s.fadeLeft, 0);
    EXPECT_EQ(s.memA[0], 0.0);
    const std::vector<double> in = bandNoise(100, 9);
    bandExpectNear(run(in), bandReference(designed(), in));
}

TEST_F(BandFixture, ABandAboveHalfTheRatePassesThrough)
{
    // 21 kHz: one stage at 44.1 kHz, none at 32 kHz.
    EqParams::set(params.type, 1, 5);
    // 21 kHz is below 22.05 kHz, half of 44.1 kHz, but above 16 kHz, half of 32 kHz.
    EqParams::set(params.freq, 1, 21000);
    band.update(44100.0, 0, 1, true);
    EXPECT_EQ(band.stages.getItemCount(), 1);
    band.update(32000.0, 0, 1, true);
    EXPECT_EQ(band.stages.getItemCount(), 0);

    // A band designed lower that moves above half the rate no longer keeps
    // its old filter: it passes, as it would after a reset.
    EqParams::set(params.freq, 1, 15000);
    band.update(32000.0, 0, 1, true);
    ASSERT_EQ(band.stages.getItemCount(), 1);
    EqParams::set(params.freq, 1, 21000);
    band.update(32000.0, 0, 1, false);
    EXPECT_EQ(band.stages.getItemCount(), 0);
    CQDLAXBlockRef x(blockOf({0.5, -0.5}));
    CQDLAXBlockRef y(band.process(x.get(), 2));
    // With no stage, the input block itself comes back.
    EXPECT_EQ(y.get(), x.get());
    // And coming back designs a stage again.
    EqParams::set(params.freq, 1, 15000);
    band.update(32000.0, 0, 1, false);
    EXPECT_EQ(band.stages.getItemCount(), 1);
}

TEST_F(BandFixture, ClearRestartsFromTheLatestDesign)
{
    band.update(48000.0, 0, 1, true);
    run(bandNoise(300));
    EqParams::set(params.freq, 1, 2000);
    band.update(48000.0, 0, 1, false);
    run(bandNoise(100, 4)); // in the middle of the coefficient fade
    // Clear stops the fade and zeroes the stage memory, and the stage keeps the coefficients of
    // the latest update.
    band.clear();
    const CQDLAXBiquadState s = CQDLAXBiquadState::read(band.stages[0].state.getData());
    EXPECT_EQ(s.fadeLeft, 0);
    const std::vector<double> in = bandNoise(200, 5);
    bandExpectNear(run(in), bandReference(designed(), in));
}

TEST_F(BandFixture, NothingIsDesignedWithoutValuesOrGenerators)
{
    CAudioParamStorageP empty;
    CAudioFilterBand b;
    b.context = &context;
    b.blockManager = manager();
    b.genArray = &filters.array;
    b.typeStorage = &params.type;
    // Only freq is added, and its storage holds no values, so nothing is designed and a reset
    // stays pending.
    b.addParam("freq", &empty);
    b.update(48000.0, 0, 1, true);
    EXPECT_EQ(b.stages.getItemCount(), 0);
    EXPECT_TRUE(b.isResetPending);

    CAudioFilterBand noArray;
    bind(noArray);
    noArray.genArray = nullptr;
    noArray.update(48000.0, 0, 1, true);
    EXPECT_EQ(noArray.stages.getItemCount(), 0);

    // Without a kernel context the stages have no kernels: none are made.
    CAudioFilterBand noContext;
    bind(noContext);
    noContext.context = nullptr;
    noContext.update(48000.0, 0, 1, true);
    EXPECT_EQ(noContext.stages.getItemCount(), 0);
}

TEST_F(BandFixture, AMissingInputIsFilteredAsSilence)
{
    band.update(48000.0, 0, 1, true);
    // A null block acts as zeros: from rest the stage outputs a real block of zeros.
    CQDLAXBlockRef y(band.process(dspblk(), 16));
    ASSERT_TRUE(y);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(y.getData()[i], 0.0);
}

namespace {

// Two channels run as a pair give, to the bit, what each gives alone:
// steady, while one of them fades, with a silent (null) input, and across
// blocks of changing length.
TEST_F(BandFixture, APairRunsAsTwoBandsRunAlone)
{
    // Gains of 0.5, 1.5 and 2.5 keep every band away from flat.
    for (int e = 0; e < 3; ++e)
        EqParams::set(params.gain, e, 0.5 + e);
    CAudioFilterBand pairA, pairB, soloA, soloB;
    for (CAudioFilterBand* b : {&pairA, &pairB, &soloA, &soloB})
        bind(*b);
    // Channel A is the peaking band, channel B the low shelf.
    auto update = [&](bool first) {
        pairA.update(48000.0, 0, 1, first);
        soloA.update(48000.0, 0, 1, first);
        pairB.update(48000.0, 0, 0, first);
        soloB.update(48000.0, 0, 0, first);
    };
    update(true);
    ASSERT_EQ(pairA.stages.getItemCount(), 1);
    ASSERT_EQ(pairA.stages[0].run, &QDLAXFunc_fltbiqcommon);
    ASSERT_EQ(pairB.stages[0].run, &QDLAXFunc_fltbiqcommon);
    const std::vector<double> inA = bandNoise(6000, 11);
    const std::vector<double> inB = bandNoise(6000, 12);
    std::mt19937 rng(5);
    int steadyBlocks = 0;
    for (size_t at = 0, round = 0; at < inA.size(); ++round) {
        // Block lengths from 1 to 700, drawn from a fixed seed.
        const size_t n = std::min(inA.size() - at, size_t(1 + rng() % 700));
        if (round == 3) {
            EqParams::set(params.freq, 1, 900); // channel A alone fades
            update(false);
        }
        if (round == 9) {
            EqParams::set(params.gain, 0, 3.0);
            EqParams::set(params.gain, 1, 0.25); // both fade
            update(false);
        }
        // Counts blocks where both stages are steady before the block runs; more than 3 shows that
        // steady blocks were tested as well as fading ones.
        steadyBlocks += QDLAX_isBiquadSteady(pairA.stages[0].state.getData()) &&
                        QDLAX_isBiquadSteady(pairB.stages[0].state.getData());
        // Block 5 gives both channels a null block.
        const bool silent = round == 5;
        auto slice = [&](const std::vector<double>& v) {
            return silent ? dspblk() : blockOf(std::vector<double>(v.begin() + long(at), v.begin() + long(at + n)));
        };
        CQDLAXBlockRef xA(slice(inA)), xB(slice(inB));
        dspblk ya, yb;
        CAudioFilterBand::processPair(pairA, xA.get(), ya, pairB, xB.get(), yb, int(n));
        CQDLAXBlockRef pa(ya), pb(yb);
        CQDLAXBlockRef sa(soloA.process(xA.get(), int(n))), sb(soloB.process(xB.get(), int(n)));
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(pa.getData()[i], sa.getData()[i]) << "A, block " << round << ", sample " << i;
            ASSERT_EQ(pb.getData()[i], sb.getData()[i]) << "B, block " << round << ", sample " << i;
        }
        at += n;
    }
    EXPECT_GT(steadyBlocks, 3);
    // At the end, the stage state of the paired and the solo band for channel A must be
    // byte-identical.
    EXPECT_EQ(
        std::memcmp(pairA.stages[0].state.getData(), soloA.stages[0].state.getData(), CQDLAXBiquadState::StateBytes),
        0);
}

} // namespace

namespace {

// Chains of three bands for two channels run as one step give, to the bit,
// what the bands give one after another: steady (one cascaded pass), while
// some stage fades, with a band switched off, with a band whose kernel is
// not the general one, with a silent (null) input, over blocks of 1 to 700.
TEST_F(BandFixture, AChainPairRunsAsItsBandsOneAfterAnother)
{
    for (int e = 0; e < 3; ++e)
        EqParams::set(params.gain, e, 0.5 + e);
    constexpr int Levels = 3;
    // Channel A runs the elements 0, 1, 2; channel B runs them backwards.
    CAudioFilterBand chainA[Levels], chainB[Levels], soloA[Levels], soloB[Levels];
    CAudioFilterBand* a[Levels];
    CAudioFilterBand* b[Levels];
    for (int l = 0; l < Levels; ++l) {
        for (CAudioFilterBand* x : {&chainA[l], &chainB[l], &soloA[l], &soloB[l]})
            bind(*x);
        a[l] = &chainA[l];
        b[l] = &chainB[l];
    }
    auto update = [&](bool first) {
        for (int l = 0; l < Levels; ++l) {
            chainA[l].update(48000.0, 0, l, first);
            soloA[l].update(48000.0, 0, l, first);
            // Channel B's level l runs element 2 − l, which reverses the order of the elements.
            chainB[l].update(48000.0, 0, Levels - 1 - l, first);
            soloB[l].update(48000.0, 0, Levels - 1 - l, first);
        }
    };
    update(true);
    // True only when every stage of every level uses the general kernel and is steady. A
    // switched-off level has no stages, so it does not make the result false.
    auto allSteadyGeneral = [&] {
        for (int l = 0; l < Levels; ++l)
            for (CAudioFilterBand* x : {a[l], b[l]})
                for (int i = 0; i < x->stages.getItemCount(); ++i)
                    if (x->stages[i].run != &QDLAXFunc_fltbiqcommon ||
                        !QDLAX_isBiquadSteady(x->stages[i].state.getData()))
                        return false;
        return true;
    };
    const std::vector<double> inA = bandNoise(20000, 21);
    const std::vector<double> inB = bandNoise(20000, 22);
    std::mt19937 rng(9);
    int jointBlocks = 0;
    int blocks = 0;
    for (size_t at = 0, round = 0; at < inA.size(); ++round, ++blocks) {
        const size_t n = std::min(inA.size() - at, size_t(1 + rng() % 700));
        if (round == 3) {
            EqParams::set(params.freq, 0, 200); // A's first and B's last band fade
            update(false);
        }
        if (round == 10) {
            EqParams::set(params.type, 1, 0); // the middle band is off
            update(false);
        }
        // The low-pass kernel is not the general one, so allSteadyGeneral stays false while it is
        // in the chain.
        if (round == 16) {
            EqParams::set(params.type, 1, 4); // a low-pass in the middle
            update(false);
        }
        // Back to a peak, with element 2's gain changed, so A's last band and B's first band fade.
        if (round == 22) {
            EqParams::set(params.type, 1, 1);
            EqParams::set(params.gain, 2, 0.3);
            update(false);
        }
        jointBlocks += allSteadyGeneral();
        const bool silent = round == 5;
        auto slice = [&](const std::vector<double>& v) {
            return silent ? dspblk() : blockOf(std::vector<double>(v.begin() + long(at), v.begin() + long(at + n)));
        };
        CQDLAXBlockRef xA(slice(inA)), xB(slice(inB));
        dspblk ya, yb;
        CAudioFilterBand::processChainPair(a, b, Levels, xA.get(), ya, xB.get(), yb, int(n));
        CQDLAXBlockRef pa(ya), pb(yb);
        // sa and sb take a reference to the input blocks, and the addRef calls below keep xA's and
        // xB's own references. Each reset drops the block from the previous level.
        CQDLAXBlockRef sa(xA.get()), sb(xB.get());
        xA.get().addRef();
        xB.get().addRef();
        for (int l = 0; l < Levels; ++l) {
            sa.reset(soloA[l].process(sa.get(), int(n)));
            sb.reset(soloB[l].process(sb.get(), int(n)));
        }
        // A null input must give a null result on both paths, or a block on both.
        ASSERT_EQ(bool(pa), bool(sa));
        ASSERT_EQ(bool(pb), bool(sb));
        for (size_t i = 0; pa && i < n; ++i) {
            ASSERT_EQ(pa.getData()[i], sa.getData()[i]) << "A, block " << round << ", sample " << i;
            ASSERT_EQ(pb.getData()[i], sb.getData()[i]) << "B, block " << round << ", sample " << i;
        }
        at += n;
    }
    // More than 10 blocks fully steady on the general kernel and more than 10 that are not, so
    // both cases are covered.
    EXPECT_GT(jointBlocks, 10);
    EXPECT_LT(jointBlocks, blocks - 10);
    // After all blocks, every stage at every level of channel A must match its solo band byte for
    // byte.
    for (int l = 0; l < Levels; ++l)
        for (int i = 0; i < chainA[l].stages.getItemCount(); ++i)
            EXPECT_EQ(std::memcmp(chainA[l].stages[i].state.getData(), soloA[l].stages[i].state.getData(),
                                  CQDLAXBiquadState::StateBytes),
                      0);
}

} // namespace
