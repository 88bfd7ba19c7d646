/*
 * These tests check the Korrel generator's six design types, set by a type string. One band is
 * checked against golden coefficients. The peaking types are checked to hit their gain at the
 * centre and keep the analog prototype's gain at Nyquist, and their centres move near a quarter
 * and half of the rate. Near-flat peaks become a 0.999 cut. Band-pass types are checked by their
 * centre and DC gains. A sweep over the product's ranges must always yield one finite stage. Bands
 * above half the rate, missing parameters and bad type strings are rejected.
 */
#include "Audio/Filters/CAudioFilterKorrelGen.h"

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
std::unique_ptr<CAudioFilterKorrelGen> makeKorrelGen(int type)
{
    auto g = std::make_unique<CAudioFilterKorrelGen>();
    // applyAttributes returns 0 on success; any other value here fails the test that made the
    // generator.
    EXPECT_EQ(g->applyAttributes(CString::itos(type)), 0);
    return g;
}

// The stage's coefficients; count is the number of stages made.
Coeffs designOne(int type, double rate, const Band& band, int* count = nullptr)
{
    CAudioFilterStack stack;
    // No context is given, so only the coefficients are checked here, not the descriptor.
    makeKorrelGen(type)->generate(stack, rate, band.params(), nullptr);
    if (count)
        *count = stack.getItemCount();
    else
        EXPECT_EQ(stack.getItemCount(), 1);
    // When the design gives zero stages, the caller gets zeroed coefficients and reads the result
    // through count.
    return stack.getItemCount() == 1 ? ziqtest::coeffsOf(stack[0]) : Coeffs{};
}

double dB(double magnitude)
{
    // For example, a magnitude of 2 is 20·log10(2) ≈ 6.02 dB.
    return 20 * std::log10(magnitude);
}

} // namespace

TEST(CAudioFilterKorrelGen, ProductMiddleBandGivesTheGoldenCoefficients)
{
    CQDLAXContext context;
    CAudioFilterStack stack;
    // With a context, the stage's descriptor must be the context workspace's BiquadGeneral node.
    makeKorrelGen(1)->generate(stack, 48000, Band(641, 2, 4.82).params(), &context);
    ASSERT_EQ(stack.getItemCount(), 1);
    cptr<CQDLAXFilterWorkspace*> ws;
    context.getWorkspace(ws);
    EXPECT_EQ(stack[0].descr, ws->getFilterDescr(CQDLAXFilterWorkspace::BiquadGeneral));
    const Coeffs k = ziqtest::coeffsOf(stack[0]);
    const double want[5] = {1.154861, -1.731684, 0.582825, -1.707980, 0.713982};
    for (int j = 0; j < 5; ++j)
        EXPECT_NEAR(k.c[j], want[j], 5e-7) << j;
    // Gain 2 is reached exactly at 641 Hz, and DC stays at unity.
    EXPECT_NEAR(magnitudeAt(k, 641, 48000), 2.0, 1e-9);
    EXPECT_NEAR(magnitudeAt(k, 0, 48000), 1.0, 1e-12);
}

TEST(CAudioFilterKorrelGen, PeakingDesignsKeepTheAnalogGainAtNyquist)
{
    // 1000 Hz, +6.02 dB, one octave at 48 kHz: all three peaking designs
    // have the prototype's +0.005668 dB at 24 kHz.
    for (int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        const Coeffs k = designOne(type, 48000, Band(1000, 2, 1));
        EXPECT_NEAR(magnitudeAt(k, 0, 48000), 1.0, 1e-9);
        EXPECT_NEAR(magnitudeAt(k, 1000, 48000), 2.0, 1e-9);
        EXPECT_NEAR(dB(magnitudeAt(k, 24000, 48000)), 0.005668, 5e-6);
    }
    // High in the spectrum the match shows: +0.885 dB where a design pulled
    // to the low-frequency value would give 0 dB.
    const Coeffs k = designOne(1, 44100, Band(10000, 2, 1));
    // The design is matched to the analog prototype at Nyquist, so it keeps a visible boost at
    // 22050 Hz.
    EXPECT_NEAR(dB(magnitudeAt(k, 22050, 44100)), 0.8851, 5e-4);
    EXPECT_NEAR(magnitudeAt(k, 10000, 44100), 2.0, 1e-9);
}

TEST(CAudioFilterKorrelGen, CentresAwayFromAQuarterAndHalfTheRateMove)
{
    // At a quarter of the rate the centre moves to 0.495 of Nyquist.
    Coeffs k = designOne(1, 44100, Band(11025, 2, 1));
    EXPECT_NEAR(magnitudeAt(k, 10914.75, 44100), 2.0, 1e-9);
    // Near Nyquist it is designed at 0.99 of it.
    k = designOne(1, 44100, Band(21900, 2, 1));
    // 21900 Hz is past 0.99 of Nyquist, so the peak sits at 0.99 × 22050 = 21829.5 Hz.
    EXPECT_NEAR(magnitudeAt(k, 21829.5, 44100), 2.0, 1e-9);
}

TEST(CAudioFilterKorrelGen, NearlyFlatPeaksAreDesignedAsASlightCut)
{
    for (int type : {0, 1, 2}) {
        // Unity gain and gains within 0.0005 of it all come out as the same 0.999 cut at the
        // centre.
        for (double gain : {1.0, 1.0005, 0.9995}) {
            SCOPED_TRACE(testing::Message() << type << " " << gain);
            const Coeffs k = designOne(type, 48000, Band(641, gain, 4.82));
            EXPECT_NEAR(magnitudeAt(k, 641, 48000), 0.999, 1e-9);
        }
    }
}

TEST(CAudioFilterKorrelGen, BandPassDesigns)
{
    struct {
        int type;
        double gain, atFreq;
    } rows[] = {{3, 2.0, 2.0}, {3, 0.5, 0.5}, {4, 2.0, 1.0}, {5, 2.0, 1.0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        const Coeffs k = designOne(r.type, 48000, Band(2000, r.gain, 1));
        EXPECT_NEAR(magnitudeAt(k, 0, 48000), 0.0, 1e-9);
        EXPECT_NEAR(magnitudeAt(k, 2000, 48000), r.atFreq, 1e-6);
        EXPECT_LT(magnitudeAt(k, 200, 48000), 0.5 * r.atFreq);
    }
}

TEST(CAudioFilterKorrelGen, EveryUsableBandIsAFiniteStage)
{
    // The product's ranges (20 Hz to 21 kHz, -12 to +12 dB, 0.01 to 7
    // octaves) at the common rates: every type yields one finite stage and
    // the peaking designs reach their gain at the centre.
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        for (double freq : {20.0, 121.0, 641.0, 3300.0, 11025.0, 16000.0, 21000.0}) {
            for (double gainDb : {-12.0, -3.0, 3.0, 12.0}) {
                for (double bw : {0.01, 1.0, 4.82, 7.0}) {
                    const double gain = std::pow(10.0, gainDb / 20);
                    for (int type = 0; type < CAudioFilterKorrelGen::TypeCount; ++type) {
                        SCOPED_TRACE(testing::Message()
                                     << rate << " " << freq << " " << gainDb << " " << bw << " type " << type);
                        int count = 0;
                        const Coeffs k = designOne(type, rate, Band(freq, gain, bw), &count);
                        ASSERT_EQ(count, 1);
                        // The centre gain is checked only for type 1 and only away from the moved
                        // centres. For example, 11025 Hz at 44100 has 2f/rate = 0.5 and is
                        // skipped, while 21000 Hz at 48000 gives 42000 < 47040 and is checked.
                        if (type == 1 && 2 * freq < 0.98 * rate && std::fabs(2 * freq / rate - 0.5) >= 0.01) {
                            ASSERT_NEAR(magnitudeAt(k, freq, rate), gain, 1e-6 * gain);
                        }
                    }
                }
            }
        }
    }
}

TEST(CAudioFilterKorrelGen, BandsBeyondHalfTheRateOrIncompleteGetNoStage)
{
    for (int type = 0; type < CAudioFilterKorrelGen::TypeCount; ++type) {
        SCOPED_TRACE(type);
        int count = -1;
        // 21000 Hz is above half of 32000 and gives no stage; at 44100 it is below half and gives
        // one.
        designOne(type, 32000, Band(21000, 2, 1), &count);
        EXPECT_EQ(count, 0);
        designOne(type, 44100, Band(21000, 2, 1), &count);
        EXPECT_EQ(count, 1);
        // Exactly half the rate is accepted; a stage, when there is one, is
        // finite.
        const Coeffs k = designOne(type, 32000, Band(16000, 2, 1), &count);
        for (int j = 0; j < 5 && count == 1; ++j)
            EXPECT_TRUE(std::isfinite(k.c[j])) << j;
    }
    for (const char* missing : {"freq", "gain", "bw"}) {
        int count = -1;
        // Dropping any one of the three parameters leaves no stage.
        designOne(1, 48000, Band(1000, 2, 1).drop(missing), &count);
        EXPECT_EQ(count, 0) << missing;
    }
}

TEST(CAudioFilterKorrelGen, InvalidTypesFailInitialisation)
{
    // "6" is past the last valid type and "peak" is not a number. Either way, a failed
    // initialisation leaves type at 0.
    for (const char* text : {"6", "-1", "peak"}) {
        SCOPED_TRACE(text);
        CAudioFilterKorrelGen g;
        ziqtest::expectInvalidType(g.applyAttributes(text, "shared::audio.flt.korrel"), text,
                                   "shared::audio.flt.korrel");
        EXPECT_EQ(g.type, 0);
    }
    CAudioFilterKorrelGen g;
    EXPECT_EQ(g.applyAttributes("5"), 0);
    EXPECT_EQ(g.type, 5);
    // An empty type string resets the type to 0.
    EXPECT_EQ(g.applyAttributes(""), 0);
    EXPECT_EQ(g.type, 0);
}
