/*
 * Checks the biquad kernels, driven through KernelStage and compared with ReferenceBiquad and the
 * FadeReference below. Coefficient sets run b0, b1, b2, a1, a2 in direct form II, and the kernel
 * state keeps a1 and a2 negated. Loading a stage with a set and a sample rate fixes the fade
 * length. A later update cross-fades from the old filter to the new one over that length, and only
 * the latest update arriving mid-fade is queued. Further tests cover operand records, in-place
 * use, empty blocks, shaped kernels against the general one, and a two-channel cascade against its
 * stages run one by one.
 */
#include "Audio/DSP/QDLAXBiquadKernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Audio/BiquadSupport.h"

using namespace ziq;
using ziqtest::Coeffs;
using ziqtest::KernelStage;
using ziqtest::ReferenceBiquad;

namespace {

// Stable sets: a resonant general section, a low-pass, a high-pass, a
// band-pass and a notch, each in the form its shaped kernel relies on.
const Coeffs General = {{1.154861, -1.731684, 0.582825, -1.707980, 0.713982}};
// Low-pass shape: b2 = b0 and b1 = 2·b0, as 0.063254 = 2 × 0.031627.
const Coeffs LowPass = {{0.031627, 0.063254, 0.031627, -1.250721, 0.377229}};
// High-pass shape: b2 = b0 and b1 = -2·b0.
const Coeffs HighPass = {{0.983763, -1.967526, 0.983763, -1.967402, 0.967649}};
// Band-pass shape: b1 = 0 and b2 = -b0.
const Coeffs BandPass = {{0.2, 0.0, -0.2, -1.2, 0.6}};
// Notch shape: b2 = b0.
const Coeffs Notch = {{0.9, -1.5, 0.9, -1.5, 0.8}};

// Uniform samples in [-1, 1), the same for the same seed; n = 0 gives an empty vector.
std::vector<double> noise(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<double> v(static_cast<size_t>(n));
    for (double& x : v)
        x = d(rng);
    return v;
}

void expectNear(const std::vector<double>& got, const std::vector<double>& want, double tolerance)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], want[i], tolerance) << "sample " << i;
}

// The fade written out with a cosine per sample: two sections on the same
// input, one with the raised-cosine blend of the coefficients, one with the
// old ones, their outputs blended alike.
class FadeReference {
public:
    // Starts with no fade running, filtering with from.
    FadeReference(const Coeffs& from, int L) : current(from), L(L) {}

    // During a fade an update only replaces the pending set, so a later one drops an earlier one;
    // with no fade running, the fade starts at once.
    void update(const Coeffs& to)
    {
        if (m < L) {
            pending = to;
            hasPending = true;
            return;
        }
        start(to);
    }
    double step(double x)
    {
        if (m >= L)
            return section(current.c, x, a);
        // The weights follow a raised cosine. At m = 0, g = 0.5 gives wo = 1 and wn = 0, so the
        // output is the old section alone. At m = L/2 both weights are 0.5, and they approach wo =
        // 0, wn = 1 near the end.
        const double g = 0.5 * std::cos(M_PI * m / L);
        const double wo = 0.5 + g, wn = 0.5 - g;
        double mixed[5];
        for (int j = 0; j < 5; ++j)
            mixed[j] = target.c[j] * wn + current.c[j] * wo;
        // Section A runs the blended coefficients on memory a, which carries on as the filter
        // after the fade; section B keeps the old coefficients on memory b.
        const double yA = section(mixed, x, a);
        const double yB = section(current.c, x, b);
        // After L samples the target becomes current, and a pending set starts its own fade
        // immediately, with no plain sample between.
        if (++m == L) {
            current = target;
            if (hasPending) {
                hasPending = false;
                start(pending);
            }
        }
        return wn * yA + wo * yB;
    }

private:
    struct Memory {
        double w1 = 0, w2 = 0;
    };
    // Direct form II: w = x - a1·w1 - a2·w2 and y = b0·w + b1·w1 + b2·w2, then the delay line
    // shifts.
    static double section(const double* c, double x, Memory& s)
    {
        const double w = x - c[3] * s.w1 - c[4] * s.w2;
        const double y = c[0] * w + c[1] * s.w1 + c[2] * s.w2;
        s.w2 = s.w1;
        s.w1 = w;
        return y;
    }
    void start(const Coeffs& to)
    {
        target = to;
        m = 0;
        // Copying a into b makes both sections start the fade from the same history.
        b = a;
    }

    Coeffs current, target{}, pending{};
    bool hasPending = false;
    int L;
    int m = 1 << 30; // no fade
    Memory a, b;
};

} // namespace

TEST(QDLAXBiquadKernels, KernelRecordsNameTheirOperands)
{
    struct {
        const CQDLAXFunction& f;
        void (*fn)(const CQDLAXSchedule&);
        int operands;
        const char* name;
    } rows[] = {
        {QDLAXFunc_fltbiqi, QDLAX_fltbiqi, 2, "QDLAX_fltbiqi"},
        {QDLAXFunc_fltbiqu, QDLAX_fltbiqu, 2, "QDLAX_fltbiqu"},
        {QDLAXFunc_fltbiqcommon, QDLAX_fltbiqcommon, 3, "QDLAX_fltbiqcommon"},
        {QDLAXFunc_fltbiqlp, QDLAX_fltbiqlp, 3, "QDLAX_fltbiqlp"},
        {QDLAXFunc_fltbiqhp, QDLAX_fltbiqhp, 3, "QDLAX_fltbiqhp"},
        {QDLAXFunc_fltbiqbp, QDLAX_fltbiqbp, 3, "QDLAX_fltbiqbp"},
        {QDLAXFunc_fltbiqnotch, QDLAX_fltbiqnotch, 3, "QDLAX_fltbiqnotch"},
    };
    // Each record must point at its kernel, declare its operand count and carry its name.
    for (const auto& r : rows) {
        EXPECT_EQ(r.f.fn, r.fn);
        EXPECT_EQ(r.f.operandCount, r.operands);
        EXPECT_STREQ(r.f.name, r.name);
    }
}

TEST(QDLAXBiquadKernels, EveryKernelMatchesADirectFormReference)
{
    struct {
        const CQDLAXFunction& run;
        Coeffs k;
    } rows[] = {
        {QDLAXFunc_fltbiqcommon, General}, {QDLAXFunc_fltbiqcommon, LowPass}, {QDLAXFunc_fltbiqcommon, Notch},
        {QDLAXFunc_fltbiqlp, LowPass},     {QDLAXFunc_fltbiqhp, HighPass},    {QDLAXFunc_fltbiqbp, BandPass},
        {QDLAXFunc_fltbiqnotch, Notch},
    };
    // A new seed for every block keeps the inputs distinct across rows and blocks.
    unsigned seed = 1;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.run.name);
        KernelStage stage(r.run);
        stage.load(r.k, 48000);
        ReferenceBiquad ref(r.k);
        // Several blocks, so the memory carries over between calls.
        for (int n : {1, 64, 257, 0, 1000}) {
            std::vector<double> in = noise(n, seed++);
            std::vector<double> want(in.size());
            for (size_t i = 0; i < in.size(); ++i)
                want[i] = ref.step(in[i]);
            // Agreement is to 1e-12 per sample, with the memory carried across all blocks,
            // including the empty one.
            expectNear(stage.process(in), want, 1e-12);
        }
    }
}

TEST(QDLAXBiquadKernels, InPlaceEqualsSeparateBlocks)
{
    for (const CQDLAXFunction* run : {&QDLAXFunc_fltbiqcommon, &QDLAXFunc_fltbiqlp, &QDLAXFunc_fltbiqnotch}) {
        SCOPED_TRACE(run->name);
        KernelStage apart(*run), inPlace(*run);
        apart.load(LowPass, 44100);
        inPlace.load(LowPass, 44100);
        // Through a fade and a queued change, so both sections are in play.
        std::vector<double> in = noise(3000, 7);
        std::vector<double> a(in.size()), b = in;
        // At 44100 Hz the fade lasts 1103 samples, so the update at 1000 arrives during the fade
        // started at 500 and is queued.
        for (int at = 0; at < 3000; at += 500) {
            if (at == 500 || at == 1000) {
                apart.update(at == 500 ? Notch : General);
                inPlace.update(at == 500 ? Notch : General);
            }
            apart.process(in.data() + at, a.data() + at, 500);
            inPlace.process(b.data() + at, b.data() + at, 500);
        }
        // Exact equality: reading and writing the same buffer must not change a single bit.
        EXPECT_EQ(a, b);
    }
}

TEST(QDLAXBiquadKernels, LoadSetsTheFadeLengthAndClearsTheMemory)
{
    struct {
        double rate;
        int length;
    } rows[] = {{44100, 1103}, {48000, 1200}, {96000, 2400}, {20, 1}, {0, 1}, {-44100, 1}};
    for (const auto& r : rows) {
        KernelStage stage;
        stage.load(General, r.rate);
        // After load nothing is fading or queued, the memory is zero, and the coefficients are
        // those of the set.
        CQDLAXBiquadState st = stage.peek();
        EXPECT_EQ(st.fadeLength, r.length) << r.rate;
        EXPECT_EQ(st.fadeLeft, 0);
        EXPECT_FALSE(st.isPending);
        EXPECT_EQ(st.memA[0], 0.0);
        EXPECT_EQ(st.memA[1], 0.0);
        EXPECT_EQ(st.coeffs[0], General.c[0]);
        EXPECT_EQ(st.coeffs[3], -General.c[3]); // feedback kept negated
        EXPECT_EQ(st.coeffs[4], -General.c[4]);
    }

    // Loading again forgets the history: same output as a fresh stage.
    KernelStage used, fresh;
    used.load(General, 48000);
    used.process(noise(100, 3));
    used.update(Notch);
    used.process(noise(10, 4));
    used.load(LowPass, 48000);
    fresh.load(LowPass, 48000);
    std::vector<double> in = noise(200, 5);
    EXPECT_EQ(used.process(in), fresh.process(in));
}

TEST(QDLAXBiquadKernels, AnUpdateFadesOverTwentyFiveMilliseconds)
{
    for (double rate : {44100.0, 48000.0}) {
        SCOPED_TRACE(rate);
        // These are the 25 ms fade lengths at the two rates.
        const int L = rate == 44100.0 ? 1103 : 1200;
        KernelStage stage;
        stage.load(General, rate);
        FadeReference ref(General, L);
        ReferenceBiquad oldOnly(General), newOnly(LowPass);

        // All references see the warm-up input, so their memories match the stage's when the
        // update comes.
        std::vector<double> warm = noise(300, 11);
        for (double x : warm) {
            ref.step(x);
            oldOnly.step(x);
            newOnly.step(x);
        }
        stage.process(warm);
        stage.update(LowPass);
        ref.update(LowPass);
        // No fade was running, so the update starts a full fade at once.
        EXPECT_EQ(stage.peek().fadeLeft, L);

        // In blocks that do not divide the fade, so it spans several calls.
        std::vector<double> in = noise(3 * L, 12);
        std::vector<double> got, want, old;
        // 333 divides neither 1103 nor 1200, so the fade ends inside a block.
        for (size_t at = 0; at < in.size(); at += 333) {
            std::vector<double> part(in.begin() + long(at), in.begin() + long(std::min(in.size(), at + 333)));
            std::vector<double> out = stage.process(part);
            got.insert(got.end(), out.begin(), out.end());
            if (at == 0) {
                EXPECT_EQ(stage.peek().fadeLeft, L - 333);
            }
        }
        for (double x : in) {
            want.push_back(ref.step(x));
            old.push_back(oldOnly.step(x));
        }
        expectNear(got, want, 1e-9);
        // The first faded sample is the old filter alone.
        EXPECT_NEAR(got[0], old[0], 1e-12);
        EXPECT_EQ(stage.peek().fadeLeft, 0);
        // After the fade the stage holds LowPass, with its feedback terms negated.
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(stage.peek().coeffs[j], j < 3 ? LowPass.c[j] : -LowPass.c[j]);
        // Afterwards the plain new filter: its output converges to the
        // reference that ran the new coefficients from before the change.
        std::vector<double> tail = noise(2000, 13);
        std::vector<double> out = stage.process(tail);
        // newOnly catches up on the faded input, so it has run LowPass all along; only the memory
        // difference from before the change remains.
        for (size_t i = 0; i < in.size(); ++i)
            newOnly.step(in[i]);
        for (size_t i = 0; i < tail.size(); ++i) {
            const double y = newOnly.step(tail[i]);
            // Only the second half of the tail is compared, once that difference has died away
            // below 1e-9.
            if (i >= 1000) {
                ASSERT_NEAR(out[i], y, 1e-9) << i;
            }
        }
    }
}

TEST(QDLAXBiquadKernels, UpdatesDuringAFadeQueueOnlyTheLatest)
{
    const int L = 1200;
    KernelStage stage;
    stage.load(General, 48000);
    FadeReference ref(General, L);
    stage.update(LowPass);
    ref.update(LowPass);
    std::vector<double> first = noise(100, 21);
    std::vector<double> want;
    for (double x : first)
        want.push_back(ref.step(x));
    std::vector<double> got = stage.process(first);

    stage.update(HighPass); // dropped
    stage.update(Notch);    // faded in after the running fade
    ref.update(Notch);
    EXPECT_TRUE(stage.peek().isPending);
    // 100 of the 1200 fade samples are done.
    EXPECT_EQ(stage.peek().fadeLeft, L - 100);

    // The second fade follows the first without a plain sample between.
    std::vector<double> in = noise(L - 100 + L + 50, 22);
    // The block spans L - 100 samples to finish the first fade, L for the second, and 50 plain
    // samples.
    std::vector<double> out = stage.process(in);
    EXPECT_EQ(stage.peek().fadeLeft, 0);
    EXPECT_FALSE(stage.peek().isPending);
    // Notch's b1 is a feed-forward term, so it is stored as is.
    EXPECT_EQ(stage.peek().coeffs[1], Notch.c[1]);
    for (double x : in)
        want.push_back(ref.step(x));
    got.insert(got.end(), out.begin(), out.end());
    expectNear(got, want, 1e-9);
}

TEST(QDLAXBiquadKernels, AnEmptyBlockChangesNothing)
{
    KernelStage stage;
    stage.load(General, 48000);
    stage.process(noise(50, 31));
    stage.update(Notch);
    stage.process(noise(10, 32));
    const CQDLAXBiquadState before = stage.peek();
    double sink = 123.0;
    // A zero-length block, with input and output on one pointer, must leave the state the same
    // byte for byte and not touch the sample.
    stage.process(&sink, &sink, 0);
    const CQDLAXBiquadState after = stage.peek();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(sink, 123.0);
}

TEST(QDLAXBiquadKernels, ShapedKernelsFadeLikeTheGeneralOne)
{
    struct {
        const CQDLAXFunction& run;
        Coeffs from, to;
    } rows[] = {
        {QDLAXFunc_fltbiqlp, LowPass, {{0.1, 0.2, 0.1, -1.0, 0.4}}},
        {QDLAXFunc_fltbiqhp, HighPass, {{0.7, -1.4, 0.7, -1.2, 0.5}}},
        {QDLAXFunc_fltbiqbp, BandPass, {{0.05, 0.0, -0.05, -1.8, 0.9}}},
        {QDLAXFunc_fltbiqnotch, Notch, {{0.8, -1.1, 0.8, -1.0, 0.6}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.run.name);
        KernelStage shaped(r.run), general;
        // At 8000 Hz the fade is 200 samples, so each 600-sample block covers a whole fade and
        // then plain filtering.
        shaped.load(r.from, 8000);
        general.load(r.from, 8000);
        std::vector<double> in = noise(600, 41);
        expectNear(shaped.process(in), general.process(in), 1e-12);
        shaped.update(r.to);
        general.update(r.to);
        in = noise(600, 42);
        expectNear(shaped.process(in), general.process(in), 1e-12);
    }
}

// A cascade of both channels' stages in one pass gives, to the bit, what the
// general kernel gives stage after stage on each channel: outputs and state
// blocks, for cascades short and long (run in several passes), in place or
// not, over blocks of 1 to 700 samples.
TEST(QDLAXBiquadKernels, ACascadedPairRunsAsItsStagesOneAfterAnother)
{
    const Coeffs sets[] = {General, LowPass, HighPass, BandPass, Notch};
    std::mt19937 rng(3);
    for (int stages : {0, 1, 2, 3, 4, 5, 6, 9}) {
        SCOPED_TRACE(stages);
        std::vector<std::unique_ptr<KernelStage>> cascade[2], alone[2];
        std::vector<double*> states[2];
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < stages; ++k) {
                const Coeffs& c = sets[rng() % 5];
                // Both lists get a stage loaded with the same set, so their states start equal.
                for (auto* list : {&cascade[ch], &alone[ch]}) {
                    list->push_back(std::make_unique<KernelStage>());
                    list->back()->load(c, 48000);
                }
                // The pair kernel works directly on the cascade stages' state blocks.
                states[ch].push_back(cascade[ch].back()->state.getData());
            }
        for (int round = 0; round < 12; ++round) {
            const int n = 1 + int(rng() % 700);
            std::vector<double> in[2] = {noise(n, rng()), noise(n, rng())};
            // want runs each channel through its separate stages in turn, in place.
            std::vector<double> want[2] = {in[0], in[1]};
            for (int ch = 0; ch < 2; ++ch)
                for (auto& stage : alone[ch])
                    stage->process(want[ch].data(), want[ch].data(), n);
            const bool inPlace = round % 2 == 1;
            std::vector<double> got[2] = {inPlace ? in[0] : std::vector<double>(size_t(n)),
                                          inPlace ? in[1] : std::vector<double>(size_t(n))};
            // The arguments are the length, the stage count, the two channels' state pointer
            // arrays, then output and input for each channel.
            QDLAX_fltbiqcommonCascadePair(n, stages, states[0].data(), states[1].data(), got[0].data(), in[0].data(),
                                          got[1].data(), in[1].data());
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(got[ch][size_t(i)], want[ch][size_t(i)])
                        << "channel " << ch << ", round " << round << ", sample " << i;
        }
        // After all rounds, each cascade state block must equal its separate twin byte for byte.
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < stages; ++k)
                EXPECT_EQ(std::memcmp(cascade[ch][size_t(k)]->state.getData(), alone[ch][size_t(k)]->state.getData(),
                                      CQDLAXBiquadState::StateBytes),
                          0);
    }
}
