#include "Audio/DSP/QDLAXBiquadKernels.h"
#include "Audio/DSP/QDLAXBiquadWavefront.h"
#include "Audio/DSP/QDLAXLoopKernels.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>

namespace ziq {

namespace {

constexpr double Pi = 3.141592653589793;

// Output of one section from its w, w1, w2; c holds b0, b1, b2, -a1, -a2.
struct GeneralShape {
    static double out(const double* c, double w, double w1, double w2) { return c[0] * w + c[1] * w1 + c[2] * w2; }
};
struct LowPassShape {
    static double out(const double* c, double w, double w1, double w2) { return c[0] * (w + 2.0 * w1 + w2); }
};
struct HighPassShape {
    static double out(const double* c, double w, double w1, double w2) { return c[0] * (w - 2.0 * w1 + w2); }
};
struct BandPassShape {
    static double out(const double* c, double w, double, double w2) { return c[0] * (w - w2); }
};
struct NotchShape {
    static double out(const double* c, double w, double w1, double w2) { return c[0] * (w + w2) + c[1] * w1; }
};

// b0, b1, b2 as given, a1 and a2 negated.
void storeCoefficients(double* to, const double* block)
{
    to[0] = block[0];
    to[1] = block[1];
    to[2] = block[2];
    to[3] = 0.0 - block[3];
    to[4] = 0.0 - block[4];
}

// A fade to `target` begins with the next sample; the first faded sample is
// the old filter alone. The fading section starts from the running memory.
void beginFade(CQDLAXBiquadState& st, double previousG)
{
    st.g = 0.5;
    st.gPrev = previousG;
    st.k = 2.0 * std::cos(Pi / st.fadeLength);
    st.fadeLeft = st.fadeLength;
    st.memB[0] = st.memA[0];
    st.memB[1] = st.memA[1];
}

template <class Shape>
void runBiquad(const CQDLAXSchedule& s)
{
    const int n = s.count;
    if (n < 1)
        return;
    CQDLAXBiquadState st = CQDLAXBiquadState::read(s.in1);
    const double* x = s.in2;
    double* y = s.out;
    double w1 = st.memA[0];
    double w2 = st.memA[1];
    int i = 0;

    if (st.fadeLeft >= 1) {
        double v1 = st.memB[0];
        double v2 = st.memB[1];
        while (i < n) {
            const double wo = 0.5 + st.g;
            const double wn = 0.5 - st.g;
            double mixed[5];
            for (int j = 0; j < 5; ++j)
                mixed[j] = st.target[j] * wn + st.coeffs[j] * wo;
            const double in = x[i];
            const double wA = in + mixed[3] * w1 + mixed[4] * w2;
            const double yA = Shape::out(mixed, wA, w1, w2);
            w2 = w1;
            w1 = wA;
            const double wB = in + st.coeffs[3] * v1 + st.coeffs[4] * v2;
            const double yB = Shape::out(st.coeffs, wB, v1, v2);
            v2 = v1;
            v1 = wB;
            y[i++] = wn * yA + wo * yB;

            const double g = st.k * st.g - st.gPrev;
            st.gPrev = st.g;
            st.g = g;
            if (--st.fadeLeft == 0) {
                std::memcpy(st.coeffs, st.target, sizeof st.coeffs);
                if (!st.isPending)
                    break;
                // The queued change fades in straight after this one.
                std::memcpy(st.target, st.pending, sizeof st.target);
                st.isPending = false;
                st.memA[0] = w1;
                st.memA[1] = w2;
                beginFade(st, 0.5 * std::cos(Pi / st.fadeLength));
                v1 = st.memB[0];
                v2 = st.memB[1];
            }
        }
        st.memB[0] = v1;
        st.memB[1] = v2;
    }

    const double* c = st.coeffs;
    for (; i < n; ++i) {
        const double w = x[i] + c[3] * w1 + c[4] * w2;
        y[i] = Shape::out(c, w, w1, w2);
        w2 = w1;
        w1 = w;
    }
    st.memA[0] = w1;
    st.memA[1] = w2;
    CQDLAXBiquadState::write(s.in1, st);
}

} // namespace

CQDLAXBiquadState CQDLAXBiquadState::read(const double* block)
{
    CQDLAXBiquadState st;
    std::memcpy(&st, block, sizeof st);
    return st;
}

void CQDLAXBiquadState::write(double* block, const CQDLAXBiquadState& state)
{
    std::memcpy(block, &state, sizeof state);
}

int32_t CQDLAXBiquadState::fadeLengthFor(double sampleRate)
{
    const double samples = FadeSeconds * sampleRate;
    if (!(samples >= 1.0)) // also NaN
        return 1;
    if (samples >= double(INT32_MAX))
        return INT32_MAX;
    return int32_t(samples + 0.5);
}

void QDLAX_fltbiqi(const CQDLAXSchedule& s)
{
    // The whole block starts defined; the kernels only read the slots that
    // the fade state says are live.
    CQDLAXBiquadState st = {};
    storeCoefficients(st.coeffs, s.in1);
    st.fadeLength = CQDLAXBiquadState::fadeLengthFor(s.scalar);
    CQDLAXBiquadState::write(s.out, st);
}

void QDLAX_fltbiqu(const CQDLAXSchedule& s)
{
    CQDLAXBiquadState st = CQDLAXBiquadState::read(s.out);
    if (st.fadeLeft != 0) {
        storeCoefficients(st.pending, s.in1);
        st.isPending = true;
    } else {
        storeCoefficients(st.target, s.in1);
        beginFade(st, 0.5 * std::sin(Pi / 2 - Pi / st.fadeLength));
    }
    CQDLAXBiquadState::write(s.out, st);
}

void QDLAX_fltbiqcommon(const CQDLAXSchedule& s)
{
    runBiquad<GeneralShape>(s);
}

void QDLAX_fltbiqlp(const CQDLAXSchedule& s)
{
    runBiquad<LowPassShape>(s);
}

void QDLAX_fltbiqhp(const CQDLAXSchedule& s)
{
    runBiquad<HighPassShape>(s);
}

void QDLAX_fltbiqbp(const CQDLAXSchedule& s)
{
    runBiquad<BandPassShape>(s);
}

void QDLAX_fltbiqnotch(const CQDLAXSchedule& s)
{
    runBiquad<NotchShape>(s);
}

bool QDLAX_isBiquadSteady(const double* state)
{
    int32_t fadeLeft = 0;
    std::memcpy(&fadeLeft, reinterpret_cast<const unsigned char*>(state) + offsetof(CQDLAXBiquadState, fadeLeft),
                sizeof fadeLeft);
    return fadeLeft == 0;
}

void QDLAX_fltbiqcommonPair(int count, double* outA, double* stateA, const double* inA, double* outB, double* stateB,
                            const double* inB)
{
    if (count < 1)
        return;
    CQDLAXBiquadState a = CQDLAXBiquadState::read(stateA);
    CQDLAXBiquadState b = CQDLAXBiquadState::read(stateB);
    // Lane 0 is channel A. The sums keep the scalar kernel's order.
    const __m128d c0 = _mm_set_pd(b.coeffs[0], a.coeffs[0]);
    const __m128d c1 = _mm_set_pd(b.coeffs[1], a.coeffs[1]);
    const __m128d c2 = _mm_set_pd(b.coeffs[2], a.coeffs[2]);
    const __m128d c3 = _mm_set_pd(b.coeffs[3], a.coeffs[3]);
    const __m128d c4 = _mm_set_pd(b.coeffs[4], a.coeffs[4]);
    __m128d w1 = _mm_set_pd(b.memA[0], a.memA[0]);
    __m128d w2 = _mm_set_pd(b.memA[1], a.memA[1]);
    for (int i = 0; i < count; ++i) {
        const __m128d x = _mm_set_pd(inB[i], inA[i]);
        const __m128d w = _mm_add_pd(_mm_add_pd(x, _mm_mul_pd(c3, w1)), _mm_mul_pd(c4, w2));
        const __m128d y = _mm_add_pd(_mm_add_pd(_mm_mul_pd(c0, w), _mm_mul_pd(c1, w1)), _mm_mul_pd(c2, w2));
        _mm_storel_pd(outA + i, y);
        _mm_storeh_pd(outB + i, y);
        w2 = w1;
        w1 = w;
    }
    _mm_storel_pd(&a.memA[0], w1);
    _mm_storeh_pd(&b.memA[0], w1);
    _mm_storel_pd(&a.memA[1], w2);
    _mm_storeh_pd(&b.memA[1], w2);
    CQDLAXBiquadState::write(stateA, a);
    CQDLAXBiquadState::write(stateB, b);
}

namespace {

// Up to four stages of both channels per sample. The stages of one sample
// form a chain, but each stage's own recursion only waits for its previous
// sample, so the chains of consecutive samples overlap.
template <int Stages>
__attribute__((always_inline)) inline void cascadePair(int count, double* const* stateA, double* const* stateB,
                                                       double* outA, const double* inA, double* outB, const double* inB)
{
    // Only the coefficients and the running memory are touched: a steady
    // stage's other fields stay as they are.
    constexpr int Coeffs = offsetof(CQDLAXBiquadState, coeffs) / 8;
    constexpr int Mem = offsetof(CQDLAXBiquadState, memA) / 8;
    __m128d c0[Stages], c1[Stages], c2[Stages], c3[Stages], c4[Stages], w1[Stages], w2[Stages];
    for (int k = 0; k < Stages; ++k) {
        const double* a = stateA[k];
        const double* b = stateB[k];
        c0[k] = _mm_set_pd(b[Coeffs + 0], a[Coeffs + 0]);
        c1[k] = _mm_set_pd(b[Coeffs + 1], a[Coeffs + 1]);
        c2[k] = _mm_set_pd(b[Coeffs + 2], a[Coeffs + 2]);
        c3[k] = _mm_set_pd(b[Coeffs + 3], a[Coeffs + 3]);
        c4[k] = _mm_set_pd(b[Coeffs + 4], a[Coeffs + 4]);
        w1[k] = _mm_set_pd(b[Mem], a[Mem]);
        w2[k] = _mm_set_pd(b[Mem + 1], a[Mem + 1]);
    }
    // One sample through every stage. `last` holds each stage's last
    // memory, `older` the one before, which the new memory replaces: two
    // samples with the roles swapped leave them where they were, without
    // copies.
    auto sample = [&](int i, const __m128d* last, __m128d* older) {
        __m128d x = _mm_set_pd(inB[i], inA[i]);
        for (int k = 0; k < Stages; ++k) {
            // The sums keep the scalar kernel's order.
            const __m128d w = _mm_add_pd(_mm_add_pd(x, _mm_mul_pd(c3[k], last[k])), _mm_mul_pd(c4[k], older[k]));
            x = _mm_add_pd(_mm_add_pd(_mm_mul_pd(c0[k], w), _mm_mul_pd(c1[k], last[k])), _mm_mul_pd(c2[k], older[k]));
            older[k] = w;
        }
        _mm_storel_pd(outA + i, x);
        _mm_storeh_pd(outB + i, x);
    };
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        sample(i, w1, w2);
        sample(i + 1, w2, w1);
    }
    if (i < count) {
        sample(i, w1, w2);
        for (int k = 0; k < Stages; ++k) {
            const __m128d newest = w2[k];
            w2[k] = w1[k];
            w1[k] = newest;
        }
    }
    for (int k = 0; k < Stages; ++k) {
        _mm_storel_pd(stateA[k] + Mem, w1[k]);
        _mm_storeh_pd(stateB[k] + Mem, w1[k]);
        _mm_storel_pd(stateA[k] + Mem + 1, w2[k]);
        _mm_storeh_pd(stateB[k] + Mem + 1, w2[k]);
    }
}

template <int Stages>
void runCascadePairSse2(int count, double* const* stateA, double* const* stateB, double* outA, const double* inA,
                        double* outB, const double* inB)
{
    cascadePair<Stages>(count, stateA, stateB, outA, inA, outB, inB);
}

// One pass of one to four stages on the widest path the processor runs.
void runCascadePass(int count, int stages, double* const* stateA, double* const* stateB, double* outA,
                    const double* inA, double* outB, const double* inB)
{
    if (QDLAX_hasAvx512())
        QDLAX_cascadePairWavefrontAvx512(count, stages, stateA, stateB, outA, inA, outB, inB);
    else if (QDLAX_hasAvx())
        QDLAX_cascadePairWavefrontAvx(count, stages, stateA, stateB, outA, inA, outB, inB);
    else
        QDLAX_cascadePairSse2(count, stages, stateA, stateB, outA, inA, outB, inB);
}

} // namespace

void QDLAX_cascadePairSse2(int count, int stages, double* const* stateA, double* const* stateB, double* outA,
                           const double* inA, double* outB, const double* inB)
{
    using Pass = void (*)(int, double* const*, double* const*, double*, const double*, double*, const double*);
    static const Pass pass[] = {runCascadePairSse2<1>, runCascadePairSse2<2>, runCascadePairSse2<3>,
                                runCascadePairSse2<4>};
    pass[stages - 1](count, stateA, stateB, outA, inA, outB, inB);
}

void QDLAX_fltbiqcommonCascadePair(int count, int stages, double* const* stateA, double* const* stateB, double* outA,
                                   const double* inA, double* outB, const double* inB)
{
    if (count < 1)
        return;
    if (stages < 1) {
        if (outA != inA)
            std::memmove(outA, inA, sizeof(double) * size_t(count));
        if (outB != inB)
            std::memmove(outB, inB, sizeof(double) * size_t(count));
        return;
    }
    // Longer cascades run in passes of up to four stages, the later passes in
    // place: every stage still sees the same input sequence.
    for (int k = 0; k < stages;) {
        const int left = stages - k;
        const int now = left > 4 ? (left == 5 ? 3 : 4) : left;
        runCascadePass(count, now, stateA + k, stateB + k, outA, inA, outB, inB);
        k += now;
        inA = outA;
        inB = outB;
    }
}

const CQDLAXFunction QDLAXFunc_fltbiqi = {QDLAX_fltbiqi, 2, "QDLAX_fltbiqi"};
const CQDLAXFunction QDLAXFunc_fltbiqu = {QDLAX_fltbiqu, 2, "QDLAX_fltbiqu"};
const CQDLAXFunction QDLAXFunc_fltbiqcommon = {QDLAX_fltbiqcommon, 3, "QDLAX_fltbiqcommon"};
const CQDLAXFunction QDLAXFunc_fltbiqlp = {QDLAX_fltbiqlp, 3, "QDLAX_fltbiqlp"};
const CQDLAXFunction QDLAXFunc_fltbiqhp = {QDLAX_fltbiqhp, 3, "QDLAX_fltbiqhp"};
const CQDLAXFunction QDLAXFunc_fltbiqbp = {QDLAX_fltbiqbp, 3, "QDLAX_fltbiqbp"};
const CQDLAXFunction QDLAXFunc_fltbiqnotch = {QDLAX_fltbiqnotch, 3, "QDLAX_fltbiqnotch"};

} // namespace ziq
