#include "Audio/Filters/CAudioFilterRBJGen.h"

#include <gtest/gtest.h>

#include <memory>

#include <cmath>

#include "Audio/DSP/CQDLAXFilterWorkspace.h"
#include "Audio/BiquadSupport.h"
#include "Audio/FilterGenSupport.h"

using namespace ziq;
using ziqtest::Band;
using ziqtest::Coeffs;
using ziqtest::magnitudeAt;

namespace {

// Generators are tree objects, made on the heap.
std::unique_ptr<CAudioFilterRBJGen> makeRBJGen(int type, bool q = false, bool type2 = false, bool inverted = false)
{
    auto g = std::make_unique<CAudioFilterRBJGen>();
    EXPECT_EQ(g->applyAttributes(CString::itos(type), q, type2, inverted), 0);
    return g;
}

// The one stage the generator makes for the band, with its descriptor.
struct Designed {
    int count = 0;
    Coeffs k{};
    const CQDLAXFilterWorkspace::CFilterDescr* descr = nullptr;
};

Designed designOne(const CAudioFilterRBJGen& g, double rate, const Band& band, CQDLAXContext* context)
{
    CAudioFilterStack stack;
    g.generate(stack, rate, band.params(), context);
    Designed d;
    d.count = stack.getItemCount();
    if (d.count == 1) {
        EXPECT_EQ(stack[0].numerator.getItemCount(), 3);
        EXPECT_EQ(stack[0].denominator.getItemCount(), 2);
        d.k = ziqtest::coeffsOf(stack[0]);
        d.descr = stack[0].descr;
    }
    return d;
}

} // namespace

TEST(CAudioFilterRBJGen, ProductBandsGiveTheGoldenCoefficients)
{
    CQDLAXContext context;
    struct {
        int type;
        double freq, gain;
        double want[5];
    } rows[] = {
        {7, 121, 2, {1.005693, -1.972463, 0.967120, -1.972550, 0.972725}},
        {8, 3300, 2, {1.755932, -2.367963, 0.778921, -1.142259, 0.309149}},
        {0, 3300, 2, {0.031627, 0.063254, 0.031627, -1.250721, 0.377229}},
        {1, 121, 2, {0.983763, -1.967525, 0.983763, -1.967402, 0.967649}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        Designed d = designOne(*makeRBJGen(r.type), 48000, Band(r.freq, r.gain, 2.62), &context);
        ASSERT_EQ(d.count, 1);
        for (int j = 0; j < 5; ++j)
            EXPECT_NEAR(d.k.c[j], r.want[j], 5e-7) << j;
    }
}

TEST(CAudioFilterRBJGen, GainsAtDcTheCornerAndNyquist)
{
    struct {
        int type;
        double freq, gain;
        double dc, corner, nyquist;
    } rows[] = {
        {7, 121, 2, 2, std::sqrt(2.0), 1},  // low shelf
        {8, 3300, 2, 1, std::sqrt(2.0), 2}, // high shelf
        {7, 121, 0.5, 0.5, std::sqrt(0.5), 1},
        {6, 1000, 2, 1, 2, 1},            // peaking
        {0, 3300, 1, 1, std::nan(""), 0}, // low-pass
        {1, 121, 1, 0, std::nan(""), 1},  // high-pass
        {2, 1000, 1, 0, 1, 0},            // band-pass, 0 dB peak
        {4, 1000, 1, 1, 0, 1},            // notch
        {5, 1000, 1, 1, 1, 1},            // all-pass
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        Designed d = designOne(*makeRBJGen(r.type), 48000, Band(r.freq, r.gain, 2.62), nullptr);
        ASSERT_EQ(d.count, 1);
        EXPECT_NEAR(magnitudeAt(d.k, 0, 48000), r.dc, 1e-9);
        if (!std::isnan(r.corner)) {
            EXPECT_NEAR(magnitudeAt(d.k, r.freq, 48000), r.corner, 1e-9);
        }
        EXPECT_NEAR(magnitudeAt(d.k, 24000, 48000), r.nyquist, 1e-9);
    }
}

TEST(CAudioFilterRBJGen, StagesTakeTheKernelOfTheirShape)
{
    CQDLAXContext context;
    cptr<CQDLAXFilterWorkspace*> ws;
    context.getWorkspace(ws);
    struct {
        int type;
        int filterId;
    } rows[] = {{0, 12}, {1, 13}, {2, 14}, {3, 14}, {4, 15}, {5, 11}, {6, 11}, {7, 11}, {8, 11}, {9, 11}, {10, 11}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        Designed d = designOne(*makeRBJGen(r.type), 44100, Band(2000, 1.5, r.type == 9 ? 0.9 : 1.0), &context);
        ASSERT_EQ(d.count, 1);
        EXPECT_EQ(d.descr, ws->getFilterDescr(r.filterId));
        const double* c = d.k.c;
        switch (r.filterId) {
        case 12:
            EXPECT_EQ(c[1], 2 * c[0]);
            EXPECT_EQ(c[2], c[0]);
            break;
        case 13:
            EXPECT_EQ(c[1], -2 * c[0]);
            EXPECT_EQ(c[2], c[0]);
            break;
        case 14:
            EXPECT_EQ(c[1], 0.0);
            EXPECT_EQ(c[2], -c[0]);
            break;
        case 15:
            EXPECT_EQ(c[2], c[0]);
            break;
        }
    }
    // The pole-radius all-pass: poles at radius "bw", flat magnitude.
    Designed ap2 = designOne(*makeRBJGen(9), 44100, Band(2000, 1, 0.9), nullptr);
    EXPECT_NEAR(ap2.k.c[4], 0.81, 1e-12);
    EXPECT_NEAR(ap2.k.c[2], 1.0, 1e-12);

    // Without a context: the stage and its coefficients, but no descriptor.
    Designed bare = designOne(*makeRBJGen(0), 44100, Band(2000, 1, 1), nullptr);
    EXPECT_EQ(bare.count, 1);
    EXPECT_EQ(bare.descr, nullptr);
    EXPECT_GT(bare.k.c[0], 0.0);
}

TEST(CAudioFilterRBJGen, BandwidthModesAndInversion)
{
    // Q mode: a peaking band's -3 dB points of the cookbook's Q.
    Designed q = designOne(*makeRBJGen(2, true), 48000, Band(1000, 1, 2.0), nullptr);
    ASSERT_EQ(q.count, 1);
    EXPECT_NEAR(magnitudeAt(q.k, 1000, 48000), 1.0, 1e-12);
    // Octave mode without the warping correction is narrower near Nyquist.
    Designed warped = designOne(*makeRBJGen(2), 48000, Band(15000, 1, 1.0), nullptr);
    Designed plain = designOne(*makeRBJGen(2, false, true), 48000, Band(15000, 1, 1.0), nullptr);
    EXPECT_GT(magnitudeAt(warped.k, 12000, 48000), magnitudeAt(plain.k, 12000, 48000));

    // Inverted pass designs flip the sign; the others ignore the flag.
    for (int type : {0, 1, 4, 6, 7, 8}) {
        SCOPED_TRACE(type);
        Designed a = designOne(*makeRBJGen(type), 48000, Band(1000, 2, 1), nullptr);
        Designed b = designOne(*makeRBJGen(type, false, false, true), 48000, Band(1000, 2, 1), nullptr);
        const double s = type <= 1 ? -1.0 : 1.0;
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(b.k.c[j], j < 3 ? s * a.k.c[j] : a.k.c[j]) << j;
    }
}

TEST(CAudioFilterRBJGen, BandsAtOrAboveHalfTheRateGetNoStage)
{
    EXPECT_EQ(designOne(*makeRBJGen(8), 32000, Band(21000, 2, 2.62), nullptr).count, 0);
    EXPECT_EQ(designOne(*makeRBJGen(8), 44100, Band(21000, 2, 2.62), nullptr).count, 1);
    // Exactly at half the rate the design has no finite form, in either
    // bandwidth mode: no stage rather than a stage that outputs NaN.
    for (int type = 0; type < CAudioFilterRBJGen::TypeCount; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(designOne(*makeRBJGen(type), 32000, Band(16000, 2, 2.62), nullptr).count, 0);
        EXPECT_EQ(designOne(*makeRBJGen(type, true), 32000, Band(16000, 2, 0.7), nullptr).count, 0);
    }
    // Missing parameters, and designs that cannot be finite, give nothing.
    for (const char* missing : {"freq", "gain", "bw"})
        EXPECT_EQ(designOne(*makeRBJGen(7), 48000, Band(1000, 2, 1).drop(missing), nullptr).count, 0) << missing;
    EXPECT_EQ(designOne(*makeRBJGen(0), 48000, Band(0, 1, 1), nullptr).count, 0);
    EXPECT_EQ(designOne(*makeRBJGen(7), 48000, Band(1000, -1, 1), nullptr).count, 0);
    EXPECT_EQ(designOne(*makeRBJGen(7), 48000, Band(1000, std::nan(""), 1), nullptr).count, 0);
    // So close to half the rate that the octave term overflows: no stage.
    EXPECT_EQ(designOne(*makeRBJGen(7), 32000, Band(15999, 2, 2.62), nullptr).count, 0);
    // A little lower the design is finite again.
    Designed high = designOne(*makeRBJGen(7), 32000, Band(15900, 2, 2.62), nullptr);
    ASSERT_EQ(high.count, 1);
    for (double c : high.k.c)
        EXPECT_TRUE(std::isfinite(c));
}

TEST(CAudioFilterRBJGen, InvalidTypesFailInitialisation)
{
    for (const char* text : {"11", "-1", "-2147483648", "lowpass", "3x"}) {
        SCOPED_TRACE(text);
        CAudioFilterRBJGen g;
        ziqtest::expectInvalidType(g.applyAttributes(text, true, true, true, "shared::audio.flt.bad"), text,
                                   "shared::audio.flt.bad");
        // Nothing taken from a failed initialisation.
        EXPECT_EQ(g.type, 0);
        EXPECT_FALSE(g.isQ);
    }
    // No type at all is a low-pass.
    CAudioFilterRBJGen g;
    g.type = 5;
    EXPECT_EQ(g.applyAttributes("", false, false, false), 0);
    EXPECT_EQ(g.type, 0);
    EXPECT_EQ(g.applyAttributes("10", true, false, true), 0);
    EXPECT_EQ(g.type, 10);
    EXPECT_TRUE(g.isQ);
    EXPECT_TRUE(g.isInverted);
}
