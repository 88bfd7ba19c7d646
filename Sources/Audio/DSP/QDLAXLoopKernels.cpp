/*
 * Runs banks of feedback lanes and weighted sums of sample blocks in SSE2, AVX and AVX-512F forms,
 * and probes the processor to pick a kernel record. In a loop call each lane takes its tap sample
 * times its gain plus its channel's mix sample, runs it through two one-pole recursions (lowPass,
 * then highPass following lowPass) and writes lowPass - highPass to its line. Even lanes take mix
 * channel 0 and odd lanes channel 1, since mix holds interleaved pairs. The recursion state is
 * loaded from lanes at the start and stored back at the end, so consecutive calls continue one
 * another. The AVX-512 loop hands its leftover samples to the AVX loop.
 */
#include "Audio/DSP/QDLAXLoopKernels.h"
#include "Audio/DSP/QDLAXTranspose.h"

#include <immintrin.h>

#include <cstdint>

namespace ziq {

namespace {

// Registers a kernel keeps in flight: enough independent recursions to hide
// the latency of one (a subtract, a multiply and an add per sample).
constexpr int Registers = 4;

// The sum reads many lines side by side, each far back in its ring, too
// many streams for the processor to follow: each source asks for its own
// samples some 64 ahead (two cache lines a turn of sixteen samples).
inline void prefetchAhead(const double* source)
{
    // 64 doubles is 512 bytes ahead; the second hint, 8 doubles (one 64-byte line) further on,
    // covers the rest of a sixteen-sample turn.
    _mm_prefetch(reinterpret_cast<const char*>(source + 64), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(source + 72), _MM_HINT_T0);
}

// Eight lanes, two to a register. The aligned loads need lanes.gain, a, b, lowPass and highPass on
// 16-byte boundaries.
void loopSse2(CQDLAXLoopLanes& lanes, const double* mix, int count)
{
    constexpr int W = 2;
    __m128d gain[Registers], a[Registers], b[Registers], lowPass[Registers], highPass[Registers];
    const double* tap[Registers * W];
    double* line[Registers * W];
#pragma GCC unroll 8
    for (int j = 0; j < Registers * W; ++j) {
        tap[j] = lanes.tap[j];
        line[j] = lanes.line[j];
    }
#pragma GCC unroll 4
    for (int v = 0; v < Registers; ++v) {
        gain[v] = _mm_load_pd(lanes.gain + W * v);
        a[v] = _mm_load_pd(lanes.a + W * v);
        b[v] = _mm_load_pd(lanes.b + W * v);
        lowPass[v] = _mm_load_pd(lanes.lowPass + W * v);
        highPass[v] = _mm_load_pd(lanes.highPass + W * v);
    }
    // Sample by sample, so each tap is read before any line is written for that sample, whatever
    // the distance between tap and line.
    for (int i = 0; i < count; ++i) {
        const __m128d m = _mm_loadu_pd(mix + 2 * i);
#pragma GCC unroll 4
        for (int v = 0; v < Registers; ++v) {
            // Gathers sample i of lanes 2v and 2v+1 into one register, since each lane has its own
            // tap pointer.
            const __m128d t = _mm_loadh_pd(_mm_load_sd(tap[W * v] + i), tap[W * v + 1] + i);
            const __m128d x = _mm_add_pd(_mm_mul_pd(t, gain[v]), m);
            // Worked example: a = 0.5, lowPass = 0, x = 1 gives lowPass = 0.5; then b = 0.5,
            // highPass = 0 gives highPass = 0.25, and the line gets 0.25.
            lowPass[v] = _mm_add_pd(lowPass[v], _mm_mul_pd(a[v], _mm_sub_pd(x, lowPass[v])));
            highPass[v] = _mm_add_pd(highPass[v], _mm_mul_pd(b[v], _mm_sub_pd(lowPass[v], highPass[v])));
            const __m128d out = _mm_sub_pd(lowPass[v], highPass[v]);
            _mm_storel_pd(line[W * v] + i, out);
            _mm_storeh_pd(line[W * v + 1] + i, out);
        }
    }
#pragma GCC unroll 4
    // Writing the state back is what lets the next call pick up the recursion where this one
    // stopped.
    for (int v = 0; v < Registers; ++v) {
        _mm_store_pd(lanes.lowPass + W * v, lowPass[v]);
        _mm_store_pd(lanes.highPass + W * v, highPass[v]);
    }
}

// Turns of four samples: each lane's four taps come in one load and four
// lanes' rows are transposed in registers, so that a register holds one
// sample of four lanes; the results go back the same way. A tap that lies
// one to three samples behind its line would read samples of the same turn
// before they are written: such a call runs sample by sample.
__attribute__((target("avx"))) inline void transpose4(__m256d& r0, __m256d& r1, __m256d& r2, __m256d& r3)
{
    // Unpacks pair rows 0 and 1, and rows 2 and 3. The 0x20 permutes then join the low halves and
    // 0x31 the high halves, so r0 becomes {r0[0], r1[0], r2[0], r3[0]}. The transpose is its own
    // inverse, which is why the same call restores row order before storing.
    const __m256d t0 = _mm256_unpacklo_pd(r0, r1);
    const __m256d t1 = _mm256_unpackhi_pd(r0, r1);
    const __m256d t2 = _mm256_unpacklo_pd(r2, r3);
    const __m256d t3 = _mm256_unpackhi_pd(r2, r3);
    r0 = _mm256_permute2f128_pd(t0, t2, 0x20);
    r1 = _mm256_permute2f128_pd(t1, t3, 0x20);
    r2 = _mm256_permute2f128_pd(t0, t2, 0x31);
    r3 = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// Sixteen lanes, four to a register; the aligned loads need 32-byte alignment.
__attribute__((target("avx"))) void loopAvx(CQDLAXLoopLanes& lanes, const double* mix, int count)
{
    constexpr int W = 4;
    bool nearTap = false;
    for (int j = 0; j < Registers * W; ++j) {
        // The gap is line minus tap in unsigned bytes. A tap at or after its line gives 0 or a
        // wrapped huge value, and both are harmless. Example: a gap of 16 bytes means tap[i + 2]
        // is line[i], which the turn's block load would read before the store. One such lane sends
        // the whole call to the per-sample loop.
        const auto gap = reinterpret_cast<uintptr_t>(lanes.line[j]) - reinterpret_cast<uintptr_t>(lanes.tap[j]);
        nearTap = nearTap || (gap >= sizeof(double) && gap < W * sizeof(double));
    }
    __m256d gain[Registers], a[Registers], b[Registers], lowPass[Registers], highPass[Registers];
#pragma GCC unroll 4
    for (int v = 0; v < Registers; ++v) {
        gain[v] = _mm256_load_pd(lanes.gain + W * v);
        a[v] = _mm256_load_pd(lanes.a + W * v);
        b[v] = _mm256_load_pd(lanes.b + W * v);
        lowPass[v] = _mm256_load_pd(lanes.lowPass + W * v);
        highPass[v] = _mm256_load_pd(lanes.highPass + W * v);
    }
    int i = 0;
    if (!nearTap) {
        for (; i + W <= count; i += W) {
            // Channel 0, channel 1, channel 0, channel 1, for each sample.
            __m256d m[W];
#pragma GCC unroll 4
            // Each m[k] is {c0, c1, c0, c1} for sample i + k, which matches the channel of lanes
            // 4v to 4v + 3.
            for (int k = 0; k < W; ++k)
                m[k] = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(mix + 2 * (i + k)));
#pragma GCC unroll 4
            for (int v = 0; v < Registers; ++v) {
                const double* const* p = lanes.tap + W * v;
                // Row j holds four consecutive samples of one lane; after the transpose, x[k]
                // holds sample i + k of all four lanes.
                __m256d x[W] = {_mm256_loadu_pd(p[0] + i), _mm256_loadu_pd(p[1] + i), _mm256_loadu_pd(p[2] + i),
                                _mm256_loadu_pd(p[3] + i)};
                transpose4(x[0], x[1], x[2], x[3]);
                __m256d lp = lowPass[v];
                __m256d hp = highPass[v];
#pragma GCC unroll 4
                // Exactly the operations of the per-sample path, in the same order, so both paths
                // give the same bits.
                for (int k = 0; k < W; ++k) {
                    const __m256d in = _mm256_add_pd(_mm256_mul_pd(x[k], gain[v]), m[k]);
                    lp = _mm256_add_pd(lp, _mm256_mul_pd(a[v], _mm256_sub_pd(in, lp)));
                    hp = _mm256_add_pd(hp, _mm256_mul_pd(b[v], _mm256_sub_pd(lp, hp)));
                    x[k] = _mm256_sub_pd(lp, hp);
                }
                lowPass[v] = lp;
                highPass[v] = hp;
                transpose4(x[0], x[1], x[2], x[3]);
                double* const* q = lanes.line + W * v;
#pragma GCC unroll 4
                for (int k = 0; k < W; ++k)
                    _mm256_storeu_pd(q[k] + i, x[k]);
            }
        }
    }
    // Covers the samples after the last whole turn, or every sample when a tap lies near its line.
    for (; i < count; ++i) {
        const __m256d m = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(mix + 2 * i));
#pragma GCC unroll 4
        for (int v = 0; v < Registers; ++v) {
            const double* const* p = lanes.tap + W * v;
            const __m128d t0 = _mm_loadh_pd(_mm_load_sd(p[0] + i), p[1] + i);
            const __m128d t1 = _mm_loadh_pd(_mm_load_sd(p[2] + i), p[3] + i);
            const __m256d t = _mm256_insertf128_pd(_mm256_castpd128_pd256(t0), t1, 1);
            const __m256d x = _mm256_add_pd(_mm256_mul_pd(t, gain[v]), m);
            lowPass[v] = _mm256_add_pd(lowPass[v], _mm256_mul_pd(a[v], _mm256_sub_pd(x, lowPass[v])));
            highPass[v] = _mm256_add_pd(highPass[v], _mm256_mul_pd(b[v], _mm256_sub_pd(lowPass[v], highPass[v])));
            const __m256d out = _mm256_sub_pd(lowPass[v], highPass[v]);
            const __m128d o0 = _mm256_castpd256_pd128(out);
            const __m128d o1 = _mm256_extractf128_pd(out, 1);
            double* const* q = lanes.line + W * v;
            _mm_storel_pd(q[0] + i, o0);
            _mm_storeh_pd(q[1] + i, o0);
            _mm_storel_pd(q[2] + i, o1);
            _mm_storeh_pd(q[3] + i, o1);
        }
    }
#pragma GCC unroll 4
    for (int v = 0; v < Registers; ++v) {
        _mm256_store_pd(lanes.lowPass + W * v, lowPass[v]);
        _mm256_store_pd(lanes.highPass + W * v, highPass[v]);
    }
}

// AVX-512F: turns of eight samples, eight lanes to a register, transposed in
// registers. The samples after the last whole turn, and a call whose tap
// lies within eight samples of its line, go to the AVX kernel.
//
// GCC 12 takes the deliberately undefined sources inside the AVX-512
// intrinsics for uninitialised reads.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The same sixteen lanes as two registers of eight. The static_assert keeps that count equal to
// the AVX loop's, so the hand-off to loopAvx covers every lane. The aligned loads need 64-byte
// alignment.
__attribute__((target("avx512f"))) void loopAvx512(CQDLAXLoopLanes& lanes, const double* mix, int count)
{
    constexpr int W = 8;
    constexpr int R = 2;
    static_assert(R * W == Registers * 4);
    bool nearTap = false;
    for (int j = 0; j < R * W; ++j) {
        const auto gap = reinterpret_cast<uintptr_t>(lanes.line[j]) - reinterpret_cast<uintptr_t>(lanes.tap[j]);
        nearTap = nearTap || (gap >= sizeof(double) && gap < W * sizeof(double));
    }
    int i = 0;
    // Below one whole turn the state is never loaded here, and loopAvx takes the whole call.
    if (!nearTap && count >= W) {
        __m512d gain[R], a[R], b[R], lowPass[R], highPass[R];
#pragma GCC unroll 2
        for (int v = 0; v < R; ++v) {
            gain[v] = _mm512_load_pd(lanes.gain + W * v);
            a[v] = _mm512_load_pd(lanes.a + W * v);
            b[v] = _mm512_load_pd(lanes.b + W * v);
            lowPass[v] = _mm512_load_pd(lanes.lowPass + W * v);
            highPass[v] = _mm512_load_pd(lanes.highPass + W * v);
        }
        for (; i + W <= count; i += W) {
#pragma GCC unroll 2
            for (int v = 0; v < R; ++v) {
                const double* const* p = lanes.tap + W * v;
                __m512d x[W];
#pragma GCC unroll 8
                for (int k = 0; k < W; ++k)
                    x[k] = _mm512_loadu_pd(p[k] + i);
                QDLAX_transpose8(x);
                __m512d lp = lowPass[v];
                __m512d hp = highPass[v];
#pragma GCC unroll 8
                for (int k = 0; k < W; ++k) {
                    // Channel 0, channel 1, four times over.
                    const __m512d m = _mm512_castps_pd(
                        _mm512_maskz_broadcast_f32x4(0xFFFF, _mm_castpd_ps(_mm_loadu_pd(mix + 2 * (i + k)))));
                    const __m512d in = _mm512_add_pd(_mm512_mul_pd(x[k], gain[v]), m);
                    lp = _mm512_add_pd(lp, _mm512_mul_pd(a[v], _mm512_sub_pd(in, lp)));
                    hp = _mm512_add_pd(hp, _mm512_mul_pd(b[v], _mm512_sub_pd(lp, hp)));
                    x[k] = _mm512_sub_pd(lp, hp);
                }
                lowPass[v] = lp;
                highPass[v] = hp;
                QDLAX_transpose8(x);
                double* const* q = lanes.line + W * v;
#pragma GCC unroll 8
                for (int k = 0; k < W; ++k)
                    _mm512_storeu_pd(q[k] + i, x[k]);
            }
        }
#pragma GCC unroll 2
        // Stored before rest is copied from lanes below, so loopAvx continues from this state.
        for (int v = 0; v < R; ++v) {
            _mm512_store_pd(lanes.lowPass + W * v, lowPass[v]);
            _mm512_store_pd(lanes.highPass + W * v, highPass[v]);
        }
    }
    if (i == count)
        return;
    // Advancing each pointer by i lets loopAvx treat sample i as its index 0. It repeats the
    // near-tap test with its own four-sample window, so a gap of four to seven samples still runs
    // in turns there.
    CQDLAXLoopLanes rest = lanes;
    for (int j = 0; j < R * W; ++j) {
        rest.tap[j] += i;
        rest.line[j] += i;
    }
    loopAvx(rest, mix + 2 * i, count - i);
    // Carries the state that loopAvx left in rest back into lanes.
    for (int j = 0; j < R * W; ++j) {
        lanes.lowPass[j] = rest.lowPass[j];
        lanes.highPass[j] = rest.highPass[j];
    }
}

#pragma GCC diagnostic pop

static_assert(Registers * 4 <= CQDLAXLoopLanes::MaxLanes);

// The samples a register set does not cover, one at a time in source order.
inline void sumTail(double* out, const double* const* sources, const double* gains, int sourceCount, int from,
                    int count, bool addToOut)
{
    for (int i = from; i < count; ++i) {
        double acc = addToOut ? sources[0][i] * gains[0] + out[i] : sources[0][i] * gains[0];
        for (int k = 1; k < sourceCount; ++k)
            acc = sources[k][i] * gains[k] + acc;
        out[i] = acc;
    }
}

void sumSse2(double* out, const double* const* sources, const double* gains, int sourceCount, int count, bool addToOut)
{
    constexpr int W = 2;
    int i = 0;
    // Turns of eight samples, four registers of two.
    for (; i + Registers * W <= count; i += Registers * W) {
        __m128d acc[Registers];
        const __m128d g0 = _mm_set1_pd(gains[0]);
        // i advances by 8, so this fires on every other turn, once per sixteen samples, matching
        // the two lines a prefetch covers. Example: i = 0 and 16 prefetch, i = 8 does not.
        if ((i & 8) == 0)
            prefetchAhead(sources[0] + i);
#pragma GCC unroll 4
        for (int v = 0; v < Registers; ++v) {
            acc[v] = _mm_mul_pd(_mm_loadu_pd(sources[0] + i + W * v), g0);
            if (addToOut)
                acc[v] = _mm_add_pd(acc[v], _mm_loadu_pd(out + i + W * v));
        }
        // The outer loop runs over sources and the inner over registers, so each source's four
        // loads are adjacent and each register's sum stays in source order.
        for (int k = 1; k < sourceCount; ++k) {
            const __m128d g = _mm_set1_pd(gains[k]);
            const double* p = sources[k] + i;
            if ((i & 8) == 0)
                prefetchAhead(p);
#pragma GCC unroll 4
            for (int v = 0; v < Registers; ++v)
                acc[v] = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(p + W * v), g), acc[v]);
        }
#pragma GCC unroll 4
        for (int v = 0; v < Registers; ++v)
            _mm_storeu_pd(out + i + W * v, acc[v]);
    }
    sumTail(out, sources, gains, sourceCount, i, count, addToOut);
}

__attribute__((target("avx"))) void sumAvx(double* out, const double* const* sources, const double* gains,
                                           int sourceCount, int count, bool addToOut)
{
    constexpr int W = 4;
    int i = 0;
    // Turns of sixteen samples, so every turn prefetches.
    for (; i + Registers * W <= count; i += Registers * W) {
        __m256d acc[Registers];
        const __m256d g0 = _mm256_set1_pd(gains[0]);
        prefetchAhead(sources[0] + i);
#pragma GCC unroll 4
        for (int v = 0; v < Registers; ++v) {
            acc[v] = _mm256_mul_pd(_mm256_loadu_pd(sources[0] + i + W * v), g0);
            if (addToOut)
                acc[v] = _mm256_add_pd(acc[v], _mm256_loadu_pd(out + i + W * v));
        }
        for (int k = 1; k < sourceCount; ++k) {
            const __m256d g = _mm256_set1_pd(gains[k]);
            const double* p = sources[k] + i;
            prefetchAhead(p);
#pragma GCC unroll 4
            for (int v = 0; v < Registers; ++v)
                acc[v] = _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(p + W * v), g), acc[v]);
        }
#pragma GCC unroll 4
        for (int v = 0; v < Registers; ++v)
            _mm256_storeu_pd(out + i + W * v, acc[v]);
    }
    sumTail(out, sources, gains, sourceCount, i, count, addToOut);
}

} // namespace

// The third field is the number of lanes a loop call processes: 8 for SSE2 and 16 for the wider
// kernels. The AVX-512 record reuses the AVX sum.
const CQDLAXLoopKernel QDLAXLoop_sse2 = {loopSse2, sumSse2, Registers * 2, "sse2"};
const CQDLAXLoopKernel QDLAXLoop_avx = {loopAvx, sumAvx, Registers * 4, "avx"};
const CQDLAXLoopKernel QDLAXLoop_avx512 = {loopAvx512, sumAvx, Registers * 4, "avx512"};

bool QDLAX_hasAvx()
{
    // A function-local static is initialised once and thread-safely, so the processor is probed
    // only on the first call. __builtin_cpu_init makes the probe valid even when it runs before
    // static constructors.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
}

bool QDLAX_hasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

bool QDLAX_hasFma()
{
    static const bool has = [] {
        __builtin_cpu_init();
        // Requires both AVX2 and FMA.
        return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
    }();
    return has;
}

bool QDLAX_hasAvx512()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0;
    }();
    return has;
}

// Prefers AVX-512F, then AVX2 with FMA, then AVX, and falls back to SSE2.
const CQDLAXLoopKernel* QDLAX_bestLoopKernel()
{
    if (QDLAX_hasAvx512())
        return &QDLAXLoop_avx512fma;
    if (QDLAX_hasFma())
        return &QDLAXLoop_avx2fma;
    return QDLAX_hasAvx() ? &QDLAXLoop_avx : &QDLAXLoop_sse2;
}

} // namespace ziq
