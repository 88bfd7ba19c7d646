// The fused lane kernels: the loop's recursion rewritten for fused
// multiply-adds, with the output kept as state in place of the high-pass
// (out = lowPass - highPass), per lane and sample:
//   y = fma(tap, gain, m) - lowPass
//   lowPass = fma(a, y, lowPass)
//   out = (1 - b) * fma(a, y, out)
// which is the plain recursion's algebra (out' = (1 - b) * (lowPass' -
// highPass)) in five operations where it takes nine. The bits differ from
// the plain loop's by rounding only.
#include "Audio/DSP/QDLAXLoopKernels.h"
#include "Audio/DSP/QDLAXTranspose.h"

#include <immintrin.h>

#include <cstdint>

namespace ziq {

namespace {

// Whether a lane's tap lies 1 .. width - 1 samples behind its line, where a
// turn of width samples would read samples it has not yet written.
inline bool hasNearTap(const CQDLAXLoopLanes& lanes, int laneCount, int width)
{
    bool near = false;
    for (int j = 0; j < laneCount; ++j) {
        const auto gap = reinterpret_cast<uintptr_t>(lanes.line[j]) - reinterpret_cast<uintptr_t>(lanes.tap[j]);
        near = near || (gap >= sizeof(double) && gap < uintptr_t(width) * sizeof(double));
    }
    return near;
}

// The sum's sources lie far back in their rings, too many streams for the
// processor to follow: each asks for its own samples ahead.
constexpr int SumPrefetchAhead = 64;

// The loops write their lines where the rings last held samples long gone
// from the caches: each turn asks for its lines this far ahead, for writing
// (PREFETCHW, which every AVX-512 processor has).
constexpr int LinePrefetchAhead = 64;

// GCC 12 takes the deliberately undefined sources inside the AVX-512
// intrinsics for uninitialised reads.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// ---- AVX-512F, eight lanes to a register ----------------------------------

// A register holds the lanes in the order 0 1 4 5 2 3 6 7: the order the
// transposes below give with a single shuffle stage after the loads. The
// order keeps even lanes on even elements, so the mix pairs still fit.
#define ZIQ_LANE_ORDER _mm512_setr_epi64(0, 1, 4, 5, 2, 3, 6, 7)

struct Fused512 {
    __m512d gain, a, d, lowPass, out;
};

__attribute__((target("avx512f"))) inline __m512d mixPair512(const double* mix)
{
    // Channel 0, channel 1, four times over.
    return _mm512_castps_pd(_mm512_maskz_broadcast_f32x4(0xFFFF, _mm_castpd_ps(_mm_loadu_pd(mix))));
}

__attribute__((target("avx512f"))) inline __m512d step512(Fused512& s, __m512d tap, __m512d m)
{
    const __m512d y = _mm512_sub_pd(_mm512_fmadd_pd(tap, s.gain, m), s.lowPass);
    s.lowPass = _mm512_fmadd_pd(s.a, y, s.lowPass);
    s.out = _mm512_mul_pd(s.d, _mm512_fmadd_pd(s.a, y, s.out));
    return s.out;
}

// Four samples of eight lanes from rows of 256-bit halves: lane k's and
// lane k + 4's halves loaded into one register, then one unpack and one
// shuffle stage. x[s] holds sample s in the lane order above.
__attribute__((target("avx512f"))) inline void loadHalf512(const double* const* p, int at, __m512d* x)
{
    __m512d z[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
        z[k] =
            _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_loadu_pd(p[k] + at)), _mm256_loadu_pd(p[k + 4] + at), 1);
    const __m512d aLow = _mm512_unpacklo_pd(z[0], z[1]);
    const __m512d aHigh = _mm512_unpackhi_pd(z[0], z[1]);
    const __m512d bLow = _mm512_unpacklo_pd(z[2], z[3]);
    const __m512d bHigh = _mm512_unpackhi_pd(z[2], z[3]);
    x[0] = _mm512_shuffle_f64x2(aLow, bLow, 0x88);
    x[2] = _mm512_shuffle_f64x2(aLow, bLow, 0xDD);
    x[1] = _mm512_shuffle_f64x2(aHigh, bHigh, 0x88);
    x[3] = _mm512_shuffle_f64x2(aHigh, bHigh, 0xDD);
}

// The inverse: one unpack and one two-source permute stage give each lane's
// four samples in a 256-bit half, stored as it stands.
__attribute__((target("avx512f"))) inline void storeHalf512(double* const* q, int at, const __m512d* r)
{
    const __m512i first = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i second = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    const __m512d e0 = _mm512_unpacklo_pd(r[0], r[1]); // lanes 0 4 2 6, samples 0 1
    const __m512d e1 = _mm512_unpackhi_pd(r[0], r[1]); // lanes 1 5 3 7
    const __m512d f0 = _mm512_unpacklo_pd(r[2], r[3]); // lanes 0 4 2 6, samples 2 3
    const __m512d f1 = _mm512_unpackhi_pd(r[2], r[3]);
    const __m512d l04 = _mm512_permutex2var_pd(e0, first, f0);
    const __m512d l26 = _mm512_permutex2var_pd(e0, second, f0);
    const __m512d l15 = _mm512_permutex2var_pd(e1, first, f1);
    const __m512d l37 = _mm512_permutex2var_pd(e1, second, f1);
    _mm256_storeu_pd(q[0] + at, _mm512_castpd512_pd256(l04));
    _mm256_storeu_pd(q[4] + at, _mm512_extractf64x4_pd(l04, 1));
    _mm256_storeu_pd(q[2] + at, _mm512_castpd512_pd256(l26));
    _mm256_storeu_pd(q[6] + at, _mm512_extractf64x4_pd(l26, 1));
    _mm256_storeu_pd(q[1] + at, _mm512_castpd512_pd256(l15));
    _mm256_storeu_pd(q[5] + at, _mm512_extractf64x4_pd(l15, 1));
    _mm256_storeu_pd(q[3] + at, _mm512_castpd512_pd256(l37));
    _mm256_storeu_pd(q[7] + at, _mm512_extractf64x4_pd(l37, 1));
}

constexpr int LaneOrder[8] = {0, 1, 4, 5, 2, 3, 6, 7};

template <int R>
__attribute__((target("avx512f,prfchw"))) void loopAvx512Fma(CQDLAXLoopLanes& lanes, const double* mix, int count)
{
    constexpr int W = 8;
    static_assert(R * W <= CQDLAXLoopLanes::MaxLanes);
    const __m512i order = ZIQ_LANE_ORDER;
    Fused512 s[R];
#pragma GCC unroll 4
    for (int v = 0; v < R; ++v) {
        s[v].gain = _mm512_permutexvar_pd(order, _mm512_load_pd(lanes.gain + W * v));
        s[v].a = _mm512_permutexvar_pd(order, _mm512_load_pd(lanes.a + W * v));
        s[v].d = _mm512_sub_pd(_mm512_set1_pd(1.0), _mm512_permutexvar_pd(order, _mm512_load_pd(lanes.b + W * v)));
        s[v].lowPass = _mm512_permutexvar_pd(order, _mm512_load_pd(lanes.lowPass + W * v));
        s[v].out = _mm512_sub_pd(s[v].lowPass, _mm512_permutexvar_pd(order, _mm512_load_pd(lanes.highPass + W * v)));
    }
    int i = 0;
    if (hasNearTap(lanes, R * W, W)) {
        // Sample by sample, gathered and scattered, each sample written
        // before the next is read.
        __m512i tapAt[R], lineAt[R];
#pragma GCC unroll 4
        for (int v = 0; v < R; ++v) {
            tapAt[v] = _mm512_permutexvar_epi64(order, _mm512_loadu_si512(lanes.tap + W * v));
            lineAt[v] = _mm512_permutexvar_epi64(order, _mm512_loadu_si512(lanes.line + W * v));
        }
        const __m512i next = _mm512_set1_epi64(sizeof(double));
        for (; i < count; ++i) {
            const __m512d m = mixPair512(mix + 2 * i);
#pragma GCC unroll 4
            for (int v = 0; v < R; ++v) {
                const __m512d tap = _mm512_i64gather_pd(tapAt[v], nullptr, 1);
                _mm512_i64scatter_pd(nullptr, lineAt[v], step512(s[v], tap, m), 1);
                tapAt[v] = _mm512_add_epi64(tapAt[v], next);
                lineAt[v] = _mm512_add_epi64(lineAt[v], next);
            }
        }
    }
    if (i + W <= count) {
        // Turns of eight samples, each half turn's next rows loaded as soon
        // as its own are stored, so that the loads and their shuffles run
        // beside the recursion instead of after it. No tap lies 1 .. W - 1
        // samples behind its line, so the rows a half turn loads were
        // stored before it, or are not written in this call.
        __m512d x[R][W];
#pragma GCC unroll 4
        for (int v = 0; v < R; ++v) {
            loadHalf512(lanes.tap + W * v, i, x[v]);
            loadHalf512(lanes.tap + W * v, i + 4, x[v] + 4);
        }
        for (;;) {
#pragma GCC unroll 16
            for (int j = 0; j < R * W; ++j)
                __builtin_prefetch(lanes.line[j] + i + LinePrefetchAhead, 1, 3);
            const bool more = i + 2 * W <= count;
#pragma GCC unroll 2
            for (int h = 0; h < 2; ++h) {
#pragma GCC unroll 4
                for (int k = 4 * h; k < 4 * h + 4; ++k) {
                    const __m512d m = mixPair512(mix + 2 * (i + k));
#pragma GCC unroll 4
                    for (int v = 0; v < R; ++v)
                        x[v][k] = step512(s[v], x[v][k], m);
                }
#pragma GCC unroll 4
                for (int v = 0; v < R; ++v)
                    storeHalf512(lanes.line + W * v, i + 4 * h, x[v] + 4 * h);
                if (more) {
#pragma GCC unroll 4
                    for (int v = 0; v < R; ++v)
                        loadHalf512(lanes.tap + W * v, i + W + 4 * h, x[v] + 4 * h);
                }
            }
            i += W;
            if (!more)
                break;
        }
    }
    if (i < count) {
        // The last part turn: rows through masked loads and stores.
        const int left = count - i;
        const __mmask8 rows = __mmask8((1u << left) - 1);
#pragma GCC unroll 4
        for (int v = 0; v < R; ++v) {
            __m512d x[W];
#pragma GCC unroll 8
            for (int k = 0; k < W; ++k)
                x[k] = _mm512_maskz_loadu_pd(rows, lanes.tap[W * v + LaneOrder[k]] + i);
            QDLAX_transpose8(x);
            for (int k = 0; k < left; ++k)
                x[k] = step512(s[v], x[k], mixPair512(mix + 2 * (i + k)));
            QDLAX_transpose8(x);
#pragma GCC unroll 8
            for (int k = 0; k < W; ++k)
                _mm512_mask_storeu_pd(lanes.line[W * v + LaneOrder[k]] + i, rows, x[k]);
        }
    }
#pragma GCC unroll 4
    for (int v = 0; v < R; ++v) {
        _mm512_store_pd(lanes.lowPass + W * v, _mm512_permutexvar_pd(order, s[v].lowPass));
        _mm512_store_pd(lanes.highPass + W * v, _mm512_permutexvar_pd(order, _mm512_sub_pd(s[v].lowPass, s[v].out)));
    }
}

#undef ZIQ_LANE_ORDER

// Register v of a run of N: the last one only the samples keep names.
template <int N, bool Masked>
__attribute__((target("avx512f"))) inline __m512d sumLoad512(const double* p, int v, __mmask8 keep)
{
    return Masked && v == N - 1 ? _mm512_maskz_loadu_pd(keep, p + 8 * v) : _mm512_loadu_pd(p + 8 * v);
}

// N registers of eight samples from at, each source one fused multiply-add
// per register, so that the N sums run side by side. Masked, the last
// register holds only the samples keep names.
template <int N, bool Masked>
__attribute__((target("avx512f"))) inline void sumRun512(double* out, const double* const* sources, const double* gains,
                                                         int sourceCount, int at, __mmask8 keep, bool addToOut)
{
    constexpr int W = 8;
    __m512d acc[N];
    const __m512d g0 = _mm512_set1_pd(gains[0]);
    const double* p = sources[0] + at;
#pragma GCC unroll 4
    for (int v = 0; v < N; ++v)
        _mm_prefetch(reinterpret_cast<const char*>(p + SumPrefetchAhead + W * v), _MM_HINT_T0);
#pragma GCC unroll 4
    for (int v = 0; v < N; ++v) {
        const __m512d x = sumLoad512<N, Masked>(p, v, keep);
        acc[v] = addToOut ? _mm512_fmadd_pd(x, g0, sumLoad512<N, Masked>(out + at, v, keep)) : _mm512_mul_pd(x, g0);
    }
    for (int k = 1; k < sourceCount; ++k) {
        const __m512d g = _mm512_set1_pd(gains[k]);
        p = sources[k] + at;
#pragma GCC unroll 4
        for (int v = 0; v < N; ++v)
            _mm_prefetch(reinterpret_cast<const char*>(p + SumPrefetchAhead + W * v), _MM_HINT_T0);
#pragma GCC unroll 4
        for (int v = 0; v < N; ++v)
            acc[v] = _mm512_fmadd_pd(sumLoad512<N, Masked>(p, v, keep), g, acc[v]);
    }
#pragma GCC unroll 4
    for (int v = 0; v < N; ++v) {
        if (Masked && v == N - 1)
            _mm512_mask_storeu_pd(out + at + W * v, keep, acc[v]);
        else
            _mm512_storeu_pd(out + at + W * v, acc[v]);
    }
}

// Four registers of eight samples a pass over the sources; the rest, which
// the network's steps cut at ring block ends often leave, in one pass of up
// to four registers, the last one masked.
__attribute__((target("avx512f"))) void sumAvx512Fma(double* out, const double* const* sources, const double* gains,
                                                     int sourceCount, int count, bool addToOut)
{
    constexpr int W = 8;
    constexpr int N = 4;
    int i = 0;
    for (; i + N * W <= count; i += N * W)
        sumRun512<N, false>(out, sources, gains, sourceCount, i, 0xFF, addToOut);
    const int left = count - i;
    const __mmask8 keep = __mmask8(0xFF >> ((-left) & (W - 1)));
    switch ((left + W - 1) / W) {
    case 0:
        break;
    case 1:
        sumRun512<1, true>(out, sources, gains, sourceCount, i, keep, addToOut);
        break;
    case 2:
        sumRun512<2, true>(out, sources, gains, sourceCount, i, keep, addToOut);
        break;
    case 3:
        sumRun512<3, true>(out, sources, gains, sourceCount, i, keep, addToOut);
        break;
    default:
        sumRun512<4, true>(out, sources, gains, sourceCount, i, keep, addToOut);
        break;
    }
}

// ---- AVX2 with FMA, four lanes to a register ------------------------------

struct Fused256 {
    __m256d gain, a, d, lowPass, out;
};

__attribute__((target("avx2,fma"))) inline __m256d step256(Fused256& s, __m256d tap, __m256d m)
{
    const __m256d y = _mm256_sub_pd(_mm256_fmadd_pd(tap, s.gain, m), s.lowPass);
    s.lowPass = _mm256_fmadd_pd(s.a, y, s.lowPass);
    s.out = _mm256_mul_pd(s.d, _mm256_fmadd_pd(s.a, y, s.out));
    return s.out;
}

// Four samples of four lanes: lane k's and lane k + 2's pairs loaded into one
// register, then one unpack stage; back out through the unpack and stores of
// the 128-bit halves.
__attribute__((target("avx2,fma"))) inline void loadTurn256(const double* const* p, int i, __m256d* x)
{
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        const int at = i + 2 * h;
        const __m256d z0 =
            _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p[0] + at)), _mm_loadu_pd(p[2] + at), 1);
        const __m256d z1 =
            _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p[1] + at)), _mm_loadu_pd(p[3] + at), 1);
        x[2 * h] = _mm256_unpacklo_pd(z0, z1);
        x[2 * h + 1] = _mm256_unpackhi_pd(z0, z1);
    }
}

__attribute__((target("avx2,fma"))) inline void storeTurn256(double* const* q, int i, const __m256d* x)
{
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        const int at = i + 2 * h;
        const __m256d e = _mm256_unpacklo_pd(x[2 * h], x[2 * h + 1]); // lanes 0 2, two samples each
        const __m256d f = _mm256_unpackhi_pd(x[2 * h], x[2 * h + 1]); // lanes 1 3
        _mm_storeu_pd(q[0] + at, _mm256_castpd256_pd128(e));
        _mm_storeu_pd(q[2] + at, _mm256_extractf128_pd(e, 1));
        _mm_storeu_pd(q[1] + at, _mm256_castpd256_pd128(f));
        _mm_storeu_pd(q[3] + at, _mm256_extractf128_pd(f, 1));
    }
}

__attribute__((target("avx2,fma"))) void loopAvx2Fma(CQDLAXLoopLanes& lanes, const double* mix, int count)
{
    constexpr int W = 4;
    constexpr int R = 4;
    static_assert(R * W <= CQDLAXLoopLanes::MaxLanes);
    Fused256 s[R];
#pragma GCC unroll 4
    for (int v = 0; v < R; ++v) {
        s[v].gain = _mm256_load_pd(lanes.gain + W * v);
        s[v].a = _mm256_load_pd(lanes.a + W * v);
        s[v].d = _mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_load_pd(lanes.b + W * v));
        s[v].lowPass = _mm256_load_pd(lanes.lowPass + W * v);
        s[v].out = _mm256_sub_pd(s[v].lowPass, _mm256_load_pd(lanes.highPass + W * v));
    }
    int i = 0;
    if (!hasNearTap(lanes, R * W, W)) {
        for (; i + W <= count; i += W) {
            __m256d x[R][W];
#pragma GCC unroll 4
            for (int v = 0; v < R; ++v)
                loadTurn256(lanes.tap + W * v, i, x[v]);
#pragma GCC unroll 4
            for (int k = 0; k < W; ++k) {
                // Channel 0, channel 1, twice.
                const __m256d m = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(mix + 2 * (i + k)));
#pragma GCC unroll 4
                for (int v = 0; v < R; ++v)
                    x[v][k] = step256(s[v], x[v][k], m);
            }
#pragma GCC unroll 4
            for (int v = 0; v < R; ++v)
                storeTurn256(lanes.line + W * v, i, x[v]);
        }
    }
    // Sample by sample, each sample written before the next is read.
    for (; i < count; ++i) {
        const __m256d m = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(mix + 2 * i));
#pragma GCC unroll 4
        for (int v = 0; v < R; ++v) {
            const double* const* p = lanes.tap + W * v;
            const __m128d t0 = _mm_loadh_pd(_mm_load_sd(p[0] + i), p[1] + i);
            const __m128d t1 = _mm_loadh_pd(_mm_load_sd(p[2] + i), p[3] + i);
            const __m256d out = step256(s[v], _mm256_insertf128_pd(_mm256_castpd128_pd256(t0), t1, 1), m);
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
    for (int v = 0; v < R; ++v) {
        _mm256_store_pd(lanes.lowPass + W * v, s[v].lowPass);
        _mm256_store_pd(lanes.highPass + W * v, _mm256_sub_pd(s[v].lowPass, s[v].out));
    }
}

// Four registers of four samples, each source one fused multiply-add.
__attribute__((target("avx2,fma"))) void sumAvx2Fma(double* out, const double* const* sources, const double* gains,
                                                    int sourceCount, int count, bool addToOut)
{
    constexpr int W = 4;
    constexpr int N = 4;
    int i = 0;
    for (; i + N * W <= count; i += N * W) {
        __m256d acc[N];
        const __m256d g0 = _mm256_set1_pd(gains[0]);
        _mm_prefetch(reinterpret_cast<const char*>(sources[0] + i + SumPrefetchAhead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(sources[0] + i + SumPrefetchAhead + 8), _MM_HINT_T0);
#pragma GCC unroll 4
        for (int v = 0; v < N; ++v) {
            const __m256d x = _mm256_loadu_pd(sources[0] + i + W * v);
            acc[v] = addToOut ? _mm256_fmadd_pd(x, g0, _mm256_loadu_pd(out + i + W * v)) : _mm256_mul_pd(x, g0);
        }
        for (int k = 1; k < sourceCount; ++k) {
            const __m256d g = _mm256_set1_pd(gains[k]);
            const double* p = sources[k] + i;
            _mm_prefetch(reinterpret_cast<const char*>(p + SumPrefetchAhead), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(p + SumPrefetchAhead + 8), _MM_HINT_T0);
#pragma GCC unroll 4
            for (int v = 0; v < N; ++v)
                acc[v] = _mm256_fmadd_pd(_mm256_loadu_pd(p + W * v), g, acc[v]);
        }
#pragma GCC unroll 4
        for (int v = 0; v < N; ++v)
            _mm256_storeu_pd(out + i + W * v, acc[v]);
    }
    for (; i < count; ++i) {
        double acc = addToOut ? __builtin_fma(sources[0][i], gains[0], out[i]) : sources[0][i] * gains[0];
        for (int k = 1; k < sourceCount; ++k)
            acc = __builtin_fma(sources[k][i], gains[k], acc);
        out[i] = acc;
    }
}

#pragma GCC diagnostic pop

} // namespace

const CQDLAXLoopKernel QDLAXLoop_avx2fma = {loopAvx2Fma, sumAvx2Fma, 16, "avx2fma"};

// Two registers, sixteen lanes: with three the state no longer fits the
// register file and the kernel runs slower.
const CQDLAXLoopKernel QDLAXLoop_avx512fma = {loopAvx512Fma<2>, sumAvx512Fma, 16, "avx512fma"};

} // namespace ziq
