#include "Audio/DSP/QDLAXBiquadWavefront.h"

#include "Audio/DSP/QDLAXBiquadKernels.h"

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

// Built with -ffp-contract=off, as the whole project is: a multiply and an
// add fused into one rounding would change the bits.

namespace ziq {

namespace {

// A stage's coefficients and running memory lie together in its block.
constexpr int Coeffs = offsetof(CQDLAXBiquadState, coeffs) / 8;
constexpr int Mem = offsetof(CQDLAXBiquadState, memA) / 8;
static_assert(Mem == Coeffs + 5);

// GCC 12 takes the deliberately undefined sources inside the AVX-512
// intrinsics for uninitialised reads.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

using CascadePass = void (*)(int count, double* const* stateA, double* const* stateB, double* outA, const double* inA,
                             double* outB, const double* inB);

#define ZIQ_WAVEFRONT512 __attribute__((target("avx512f"), always_inline)) inline

// Steps between a stage and the next on one sample: the output of a step
// is taken up this many steps later, so that the lane shift between stages
// stays off the recursion's path.
constexpr int Skew = 3;

// Lane 2k holds stage k of channel A, lane 2k + 1 stage k of channel B;
// lanes of absent stages take zeros and give zeros.
template <int Stages>
struct CWavefront512 {
    // Steps from a sample's first stage to its last.
    static constexpr int Lag = Skew * (Stages - 1);

    int count;
    const double* inA;
    const double* inB;
    double* outA;
    double* outB;
    __m512d c0, c1, c2, c3, c4;
    __m512d w1, w2;  // each stage's last memory and the one before
    __m512d y[Skew]; // every stage's outputs of the last steps, oldest first
    __m512i shift;   // stage k's input: stage k - 1's output, stage 0's a new sample
    __m512i lag;     // the sample a lane works on is the step less its lag

    ZIQ_WAVEFRONT512 __m512d input(int t) const
    {
        return _mm512_zextpd128_pd512(_mm_loadh_pd(_mm_load_sd(inA + t), inB + t));
    }
    // One stage step in the general kernel's operations and order.
    ZIQ_WAVEFRONT512 __m512d filter(__m512d x, __m512d& y)
    {
        const __m512d w = _mm512_add_pd(_mm512_add_pd(x, _mm512_mul_pd(c3, w1)), _mm512_mul_pd(c4, w2));
        y = _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(c0, w), _mm512_mul_pd(c1, w1)), _mm512_mul_pd(c2, w2));
        return w;
    }
    ZIQ_WAVEFRONT512 void output(int i, __m512d out) const
    {
        // The last stage's pair moved to the bottom.
        const __m128d pair = _mm512_castpd512_pd128(_mm512_shuffle_f64x2(out, out, Stages - 1));
        _mm_storel_pd(outA + i, pair);
        _mm_storeh_pd(outB + i, pair);
    }
    ZIQ_WAVEFRONT512 __m512d next(__m512d sample)
    {
        __m512d out;
        const __m512d x = _mm512_permutex2var_pd(y[0], shift, sample);
        const __m512d w = filter(x, out);
        for (int j = 0; j + 1 < Skew; ++j)
            y[j] = y[j + 1];
        y[Skew - 1] = out;
        return w;
    }
    // A step at the start or the end of the run, where some stages have no
    // sample: their memory stays as it is.
    ZIQ_WAVEFRONT512 void edgeStep(int t)
    {
        const __m512d w = next(t < count ? input(t) : _mm512_setzero_pd());
        const __m512i at = _mm512_sub_epi64(_mm512_set1_epi64(t), lag);
        const __mmask8 live = _mm512_cmplt_epu64_mask(at, _mm512_set1_epi64(count));
        w2 = _mm512_mask_mov_pd(w2, live, w1);
        w1 = _mm512_mask_mov_pd(w1, live, w);
        if (t >= Lag)
            output(t - Lag, y[Skew - 1]);
    }
    // A step in which every stage has a sample.
    ZIQ_WAVEFRONT512 void steadyStep(int t)
    {
        const __m512d w = next(input(t));
        w2 = w1;
        w1 = w;
        output(t - Lag, y[Skew - 1]);
    }
};

// Lane tables of a wavefront of Stages stages.
template <int Stages>
struct CWavefront512Tables {
    // Indices from 8 on pick the new sample pair and the zeros above it.
    static constexpr int64_t shiftOf(int l) { return l < 2 ? 8 + l : l < 2 * Stages ? l - 2 : 8 + 2; }
    static constexpr int64_t lagOf(int l) { return l < 2 * Stages ? Skew * (l / 2) : INT64_MAX; }
    alignas(64) static constexpr int64_t shift[8] = {shiftOf(0), shiftOf(1), shiftOf(2), shiftOf(3),
                                                     shiftOf(4), shiftOf(5), shiftOf(6), shiftOf(7)};
    alignas(64) static constexpr int64_t lag[8] = {lagOf(0), lagOf(1), lagOf(2), lagOf(3),
                                                   lagOf(4), lagOf(5), lagOf(6), lagOf(7)};
};

// The four 128-bit blocks of v0 .. v3 with the same index, in a vector each:
// out[m] holds block m of v0, v1, v2, v3.
ZIQ_WAVEFRONT512 void transposeBlocks(const __m512d* v, __m512d* out, int blocks)
{
    const __m512d t0 = _mm512_shuffle_f64x2(v[0], v[1], 0x44);
    const __m512d t1 = _mm512_shuffle_f64x2(v[2], v[3], 0x44);
    const __m512d t2 = _mm512_shuffle_f64x2(v[0], v[1], 0xEE);
    const __m512d t3 = _mm512_shuffle_f64x2(v[2], v[3], 0xEE);
    out[0] = _mm512_shuffle_f64x2(t0, t1, 0x88);
    out[1] = _mm512_shuffle_f64x2(t0, t1, 0xDD);
    out[2] = _mm512_shuffle_f64x2(t2, t3, 0x88);
    if (blocks > 3)
        out[3] = _mm512_shuffle_f64x2(t2, t3, 0xDD);
}

template <int Stages>
__attribute__((target("avx512f"))) void wavefront512(int count, double* const* stateA, double* const* stateB,
                                                     double* outA, const double* inA, double* outB, const double* inB)
{
    // Each stage's b0, b1, b2, -a1, -a2, w1, w2 of both channels: the even
    // fields' pairs in `even`, the odd ones' in `odd`, block k for stage k.
    __m512d even[4], odd[4];
    for (int k = 0; k < 4; ++k) {
        const __m512d a = k < Stages ? _mm512_maskz_loadu_pd(0x7F, stateA[k] + Coeffs) : _mm512_setzero_pd();
        const __m512d b = k < Stages ? _mm512_maskz_loadu_pd(0x7F, stateB[k] + Coeffs) : _mm512_setzero_pd();
        even[k] = _mm512_unpacklo_pd(a, b);
        odd[k] = _mm512_unpackhi_pd(a, b);
    }
    __m512d fields[7];
    __m512d evenFields[4];
    transposeBlocks(even, evenFields, 4);
    transposeBlocks(odd, fields + 4, 3);
    CWavefront512<Stages> f;
    f.count = count;
    f.inA = inA;
    f.inB = inB;
    f.outA = outA;
    f.outB = outB;
    f.c0 = evenFields[0];
    f.c1 = fields[4];
    f.c2 = evenFields[1];
    f.c3 = fields[5];
    f.c4 = evenFields[2];
    f.w1 = fields[6];
    f.w2 = evenFields[3];
    for (__m512d& y : f.y)
        y = _mm512_setzero_pd();
    f.shift = _mm512_load_si512(CWavefront512Tables<Stages>::shift);
    f.lag = _mm512_load_si512(CWavefront512Tables<Stages>::lag);

    // Outputs lag inputs, so a run in place reads every sample first.
    constexpr int Lag = CWavefront512<Stages>::Lag;
    int t = 0;
    for (; t < Lag; ++t)
        f.edgeStep(t);
    for (; t + Skew <= count; t += Skew)
        for (int j = 0; j < Skew; ++j)
            f.steadyStep(t + j);
    for (; t < count + Lag; ++t)
        f.edgeStep(t);

    // Pair k of these holds w1, w2 of stage k.
    alignas(64) double mem[2][8];
    _mm512_store_pd(mem[0], _mm512_unpacklo_pd(f.w1, f.w2));
    _mm512_store_pd(mem[1], _mm512_unpackhi_pd(f.w1, f.w2));
    for (int k = 0; k < Stages; ++k) {
        stateA[k][Mem] = mem[0][2 * k];
        stateA[k][Mem + 1] = mem[0][2 * k + 1];
        stateB[k][Mem] = mem[1][2 * k];
        stateB[k][Mem + 1] = mem[1][2 * k + 1];
    }
}

#undef ZIQ_WAVEFRONT512

#define ZIQ_WAVEFRONT256 __attribute__((target("avx"), always_inline)) inline

// The same wavefront in 256-bit vectors: register r holds stages 2r and
// 2r + 1, each as a pair of lanes, channel A first.
template <int Stages>
struct CWavefront256 {
    static constexpr int Lag = Skew * (Stages - 1);
    static constexpr int Regs = (Stages + 1) / 2;

    int count;
    const double* inA;
    const double* inB;
    double* outA;
    double* outB;
    __m256d c0[Regs], c1[Regs], c2[Regs], c3[Regs], c4[Regs];
    __m256d w1[Regs], w2[Regs];
    __m256d y[Skew][Regs]; // oldest first
    __m256d lag[Regs];     // as in the 512-bit wavefront, in doubles

    ZIQ_WAVEFRONT256 __m256d input(int t) const
    {
        return _mm256_castpd128_pd256(_mm_loadh_pd(_mm_load_sd(inA + t), inB + t));
    }
    // Advances every stage by one step and gives the new memory.
    ZIQ_WAVEFRONT256 void next(__m256d sample, __m256d* w)
    {
        // Stage k's input is stage k - 1's output; stage 0's the new pair.
        __m256d x[Regs];
        x[0] = _mm256_permute2f128_pd(sample, y[0][0], 0x20);
        if constexpr (Regs > 1)
            x[1] = _mm256_permute2f128_pd(y[0][0], y[0][1], 0x21);
        for (int j = 0; j + 1 < Skew; ++j)
            for (int r = 0; r < Regs; ++r)
                y[j][r] = y[j + 1][r];
        for (int r = 0; r < Regs; ++r) {
            // The general kernel's operations and order.
            w[r] = _mm256_add_pd(_mm256_add_pd(x[r], _mm256_mul_pd(c3[r], w1[r])), _mm256_mul_pd(c4[r], w2[r]));
            y[Skew - 1][r] = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(c0[r], w[r]), _mm256_mul_pd(c1[r], w1[r])),
                                           _mm256_mul_pd(c2[r], w2[r]));
        }
    }
    ZIQ_WAVEFRONT256 void output(int i) const
    {
        const __m256d last = y[Skew - 1][Regs - 1];
        const __m128d pair = Stages % 2 ? _mm256_castpd256_pd128(last) : _mm256_extractf128_pd(last, 1);
        _mm_storel_pd(outA + i, pair);
        _mm_storeh_pd(outB + i, pair);
    }
    ZIQ_WAVEFRONT256 void edgeStep(int t)
    {
        __m256d w[Regs];
        next(t < count ? input(t) : _mm256_setzero_pd(), w);
        const __m256d step = _mm256_set1_pd(double(t));
        const __m256d end = _mm256_set1_pd(double(count));
        for (int r = 0; r < Regs; ++r) {
            const __m256d at = _mm256_sub_pd(step, lag[r]);
            const __m256d live =
                _mm256_and_pd(_mm256_cmp_pd(at, _mm256_setzero_pd(), _CMP_GE_OQ), _mm256_cmp_pd(at, end, _CMP_LT_OQ));
            // Whole lanes picked by bits.
            w2[r] = _mm256_or_pd(_mm256_and_pd(live, w1[r]), _mm256_andnot_pd(live, w2[r]));
            w1[r] = _mm256_or_pd(_mm256_and_pd(live, w[r]), _mm256_andnot_pd(live, w1[r]));
        }
        if (t >= Lag)
            output(t - Lag);
    }
    ZIQ_WAVEFRONT256 void steadyStep(int t)
    {
        __m256d w[Regs];
        next(input(t), w);
        for (int r = 0; r < Regs; ++r) {
            w2[r] = w1[r];
            w1[r] = w[r];
        }
        output(t - Lag);
    }
};

template <int Stages>
__attribute__((target("avx"))) void wavefront256(int count, double* const* stateA, double* const* stateB, double* outA,
                                                 const double* inA, double* outB, const double* inB)
{
    using Wave = CWavefront256<Stages>;
    constexpr int Regs = Wave::Regs;
    // Per stage, both channels' pairs of fields 0 and 2 (`p02`), 1 and 3,
    // 4 and 6, 5 and 7; a missing last stage is zeros.
    __m256d p02[2 * Regs], p13[2 * Regs], p46[2 * Regs], p57[2 * Regs];
    for (int k = 0; k < 2 * Regs; ++k) {
        const bool here = k < Stages;
        const __m256d a0 = here ? _mm256_loadu_pd(stateA[k] + Coeffs) : _mm256_setzero_pd();
        const __m256d b0 = here ? _mm256_loadu_pd(stateB[k] + Coeffs) : _mm256_setzero_pd();
        const __m256d a1 = here ? _mm256_loadu_pd(stateA[k] + Coeffs + 4) : _mm256_setzero_pd();
        const __m256d b1 = here ? _mm256_loadu_pd(stateB[k] + Coeffs + 4) : _mm256_setzero_pd();
        p02[k] = _mm256_unpacklo_pd(a0, b0);
        p13[k] = _mm256_unpackhi_pd(a0, b0);
        p46[k] = _mm256_unpacklo_pd(a1, b1);
        p57[k] = _mm256_unpackhi_pd(a1, b1);
    }
    Wave f;
    f.count = count;
    f.inA = inA;
    f.inB = inB;
    f.outA = outA;
    f.outB = outB;
    for (int r = 0; r < Regs; ++r) {
        const int k = 2 * r;
        f.c0[r] = _mm256_permute2f128_pd(p02[k], p02[k + 1], 0x20);
        f.c2[r] = _mm256_permute2f128_pd(p02[k], p02[k + 1], 0x31);
        f.c1[r] = _mm256_permute2f128_pd(p13[k], p13[k + 1], 0x20);
        f.c3[r] = _mm256_permute2f128_pd(p13[k], p13[k + 1], 0x31);
        f.c4[r] = _mm256_permute2f128_pd(p46[k], p46[k + 1], 0x20);
        f.w2[r] = _mm256_permute2f128_pd(p46[k], p46[k + 1], 0x31);
        f.w1[r] = _mm256_permute2f128_pd(p57[k], p57[k + 1], 0x20);
        const double far = 1e300; // lanes of a missing stage never run
        const double next = k + 1 < Stages ? double(Skew * (k + 1)) : far;
        f.lag[r] = _mm256_set_pd(next, next, double(Skew * k), double(Skew * k));
        for (int j = 0; j < Skew; ++j)
            f.y[j][r] = _mm256_setzero_pd();
    }

    constexpr int Lag = Wave::Lag;
    int t = 0;
    for (; t < Lag; ++t)
        f.edgeStep(t);
    for (; t + Skew <= count; t += Skew)
        for (int j = 0; j < Skew; ++j)
            f.steadyStep(t + j);
    for (; t < count + Lag; ++t)
        f.edgeStep(t);

    for (int r = 0; r < Regs; ++r) {
        // Halves: w1, w2 of stage 2r, then of stage 2r + 1.
        const __m256d memA = _mm256_unpacklo_pd(f.w1[r], f.w2[r]);
        const __m256d memB = _mm256_unpackhi_pd(f.w1[r], f.w2[r]);
        _mm_storeu_pd(stateA[2 * r] + Mem, _mm256_castpd256_pd128(memA));
        _mm_storeu_pd(stateB[2 * r] + Mem, _mm256_castpd256_pd128(memB));
        if (2 * r + 1 < Stages) {
            _mm_storeu_pd(stateA[2 * r + 1] + Mem, _mm256_extractf128_pd(memA, 1));
            _mm_storeu_pd(stateB[2 * r + 1] + Mem, _mm256_extractf128_pd(memB, 1));
        }
    }
}

#undef ZIQ_WAVEFRONT256
#pragma GCC diagnostic pop

} // namespace

void QDLAX_cascadePairWavefrontAvx(int count, int stages, double* const* stateA, double* const* stateB, double* outA,
                                   const double* inA, double* outB, const double* inB)
{
    static const CascadePass pass[] = {wavefront256<1>, wavefront256<2>, wavefront256<3>, wavefront256<4>};
    pass[stages - 1](count, stateA, stateB, outA, inA, outB, inB);
}

void QDLAX_cascadePairWavefrontAvx512(int count, int stages, double* const* stateA, double* const* stateB, double* outA,
                                      const double* inA, double* outB, const double* inB)
{
    static const CascadePass pass[] = {wavefront512<1>, wavefront512<2>, wavefront512<3>, wavefront512<4>};
    pass[stages - 1](count, stateA, stateB, outA, inA, outB, inB);
}

} // namespace ziq
