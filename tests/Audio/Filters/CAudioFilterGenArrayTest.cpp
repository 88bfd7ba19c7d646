/*
 * These tests check how a filter-generator array maps band-type indices to generators and how
 * placed items claim those slots. They also check that parameter lookup only resolves names whose
 * index falls inside the value array, and that the bypass generator adds nothing. Using the
 * product's filters, they confirm the default EQ bands each yield one common-kernel biquad stage,
 * and that moving a band's frequency makes its running stage cross-fade to the new design without
 * losing its memory.
 */
#include "Audio/Filters/CAudioFilterGenArray.h"

#include <gtest/gtest.h>

#include <vector>

#include "Audio/Filters/CAudioFilterKorrelGen.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Audio/BiquadSupport.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Audio/FilterGenSupport.h"

using namespace ziq;
using ziqtest::Band;

using ziqtest::ProductFilters;

TEST(CAudioFilterGenArray, ProductArrayMapsBandTypes)
{
    ProductFilters f;
    // The product array holds six slots, 0 to 5; any index outside that range gives nullptr rather
    // than failing.
    EXPECT_EQ(f.array.getLength(), 6);
    EXPECT_EQ(f.array.getFilterGenerator(0), &f.bypass);
    EXPECT_EQ(f.array.getFilterGenerator(1), &f.peak);
    EXPECT_EQ(f.array.getFilterGenerator(5), &f.hp);
    EXPECT_EQ(f.array.getFilterGenerator(6), nullptr);
    EXPECT_EQ(f.array.getFilterGenerator(-1), nullptr);
}

TEST(CAudioFilterGenArray, SlotsFollowTheItemsIndices)
{
    CAudioFilterBypassGen a, b, c;
    // unset is never placed; it is kept only to check the index an item starts with.
    CAudioFilterGenArrayItem i0, i2, later2, negative, huge, unset;
    i0.index = 0;
    i0.fltgen = &a;
    i2.index = 2;
    i2.fltgen = &b;
    later2.index = 2;
    later2.fltgen = &c;
    negative.index = -1;
    negative.fltgen = &a;
    huge.index = CAudioFilterGenArray::MaxIndex + 1;
    huge.fltgen = &a;

    CAudioFilterGenArray array;
    // Slot 2 is placed before slot 0; the length is the highest placed index plus one, so the
    // order of placing makes no difference.
    array.placeItem(&i2);
    array.placeItem(&i0);
    EXPECT_EQ(array.getLength(), 3);
    EXPECT_EQ(array.getFilterGenerator(1), nullptr); // claimed by no item
    EXPECT_EQ(array.getFilterGenerator(2), &b);
    array.placeItem(&later2); // the later item wins
    EXPECT_EQ(array.getFilterGenerator(2), &c);
    // A negative index, an index above MaxIndex and a null item are each ignored: the length stays
    // 3 and slot 0 keeps a.
    array.placeItem(&negative);
    array.placeItem(&huge);
    array.placeItem(nullptr);
    EXPECT_EQ(array.getLength(), 3);
    EXPECT_EQ(array.getFilterGenerator(0), &a);

    // Past the slots kept inside the array; the gap stays empty.
    CAudioFilterGenArrayItem i40;
    i40.index = 40;
    i40.fltgen = &b;
    array.placeItem(&i40);
    EXPECT_EQ(array.getLength(), 41);
    for (int i = 3; i < 40; ++i)
        EXPECT_EQ(array.getFilterGenerator(i), nullptr) << i;
    EXPECT_EQ(array.getFilterGenerator(40), &b);
    EXPECT_EQ(array.getFilterGenerator(2), &c);

    // An item without an index takes slot 0.
    EXPECT_EQ(unset.index, 0);
}

TEST(CAudioFilterGen, ParamsCountOnlyNamesWithinTheValues)
{
    CMap<CString, int> names;
    names["freq"] = 0;
    names["gain"] = 3;
    names["bw"] = -1;
    const double values[3] = {440.0, 2.0, 1.0};
    // A name resolves only if its mapped index lies in [0, count). Here freq maps to 0 and gives
    // 440. gain maps to 3, which equals the count, so it is rejected. bw maps to -1 and is
    // rejected, q is absent, and default params have no names at all.
    CAudioFilterGen::CParams p{&names, values, 3};
    double v = 0;
    EXPECT_TRUE(p.get("freq", v));
    EXPECT_EQ(v, 440.0);
    EXPECT_FALSE(p.get("gain", v));
    EXPECT_FALSE(p.get("bw", v));
    EXPECT_FALSE(p.get("q", v));
    EXPECT_FALSE(CAudioFilterGen::CParams{}.get("freq", v));
}

TEST(CAudioFilterGen, BypassAddsNoStage)
{
    CQDLAXContext context;
    CAudioFilterStack stack;
    // The stack starts with one item, so any stage bypass added would show in the final count.
    stack.addItem();
    CAudioFilterBypassGen bypass;
    for (double f : {0.0, 1000.0, 1e9}) {
        Band band(f, 2.0, 1.0);
        bypass.generate(stack, 48000, band.params(), &context);
        bypass.generate(stack, 48000, band.params(), nullptr);
    }
    EXPECT_EQ(stack.getItemCount(), 1);
}

TEST(CAudioFilterGenArray, ProductEqDefaultsGiveThreeStages)
{
    // Band types "2,1,3", frequencies "121,641,3300", bandwidths
    // "2.62,4.82,2.62" and 0 dB, at 48 kHz.
    ProductFilters f;
    CQDLAXContext context;
    const int types[3] = {2, 1, 3};
    const double freqs[3] = {121, 641, 3300};
    const double bws[3] = {2.62, 4.82, 2.62};
    std::vector<ziqtest::Coeffs> stages;
    for (int b = 0; b < 3; ++b) {
        CAudioFilterStack stack;
        Band band(freqs[b], 1.0, bws[b]);
        // Types 2, 1 and 3 index the product array; gain 1.0 is the 0 dB of the comment above.
        f.array.getFilterGenerator(types[b])->generate(stack, 48000, band.params(), &context);
        ASSERT_EQ(stack.getItemCount(), 1) << b;
        ASSERT_NE(stack[0].descr, nullptr);
        EXPECT_EQ(stack[0].descr->run, &QDLAXFunc_fltbiqcommon);
        stages.push_back(ziqtest::coeffsOf(stack[0]));
    }
    // The shelves are flat at 0 dB; the peaking band dips to 0.999.
    for (int b : {0, 2})
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(stages[b].c[j], j == 0 ? 1.0 : stages[b].c[j + 2], 1e-12) << b << " " << j;
    // At 0 dB the peaking design still cuts to 0.999 at its centre instead of becoming flat.
    EXPECT_NEAR(ziqtest::magnitudeAt(stages[1], 641, 48000), 0.999, 1e-9);
    // Every stage stays within 0.0011 of unity from 20 Hz up to just below Nyquist.
    for (double hz : {20.0, 641.0, 5000.0, 23999.0})
        for (const auto& s : stages)
            EXPECT_NEAR(ziqtest::magnitudeAt(s, hz, 48000), 1.0, 0.0011);
}

TEST(CAudioFilterGenArray, AFrequencyChangeFadesTheBandsStage)
{
    // The peaking band moves from 641 Hz to 1000 Hz at 48 kHz: the stage
    // keeps its memory and fades to the new design over 1200 samples.
    ProductFilters f;
    CQDLAXContext context;
    // Each call designs into a fresh stack from the type-1 generator with gain 2 and bandwidth
    // 4.82.
    auto designFor = [&](double freq) {
        CAudioFilterStack stack;
        f.array.getFilterGenerator(1)->generate(stack, 48000, Band(freq, 2, 4.82).params(), &context);
        EXPECT_EQ(stack.getItemCount(), 1);
        return ziqtest::coeffsOf(stack[0]);
    };
    const ziqtest::Coeffs before = designFor(641), after = designFor(1000);
    // oldOnly is never updated and serves as the reference that keeps the 641 Hz design.
    ziqtest::KernelStage stage, oldOnly;
    stage.load(before, 48000);
    oldOnly.load(before, 48000);
    std::vector<double> in(3000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin(0.05 * double(i)) + ((i * 7919) % 13) / 13.0 - 0.5;
    std::vector<double> first(in.begin(), in.begin() + 500);
    std::vector<double> rest(in.begin() + 500, in.end());
    // Before the update, both stages run the same coefficients and their outputs are
    // bit-identical.
    EXPECT_EQ(stage.process(first), oldOnly.process(first));

    stage.update(after);
    // 1200 samples at 48000 Hz is a 25 ms fade.
    EXPECT_EQ(stage.peek().fadeLeft, 1200);
    const std::vector<double> faded = stage.process(rest);
    const std::vector<double> old = oldOnly.process(rest);
    // The fade starts fully on the old design, so the first sample matches oldOnly; by sample 600
    // the new design shows.
    EXPECT_NEAR(faded[0], old[0], 1e-12);
    EXPECT_GT(std::fabs(faded[600] - old[600]), 1e-6);
    // After 2500 samples the fade has ended and the stage holds the new coefficients exactly.
    EXPECT_EQ(stage.peek().fadeLeft, 0);
    EXPECT_EQ(stage.peek().coeffs[1], after.c[1]);
}
