#include "Audio/DSP/QDLAXKernels.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Core/Basics/ZiqAvx2Clone.h"

namespace ziq {

namespace {

// Below this count, or when an input lies within the output's span, the
// plain loop runs; it computes the same values.
constexpr int MinPairedCount = 8;
// Up to this many samples a plain loop beats the library's copy and fill.
constexpr int MaxLoopCopyCount = 12;

inline bool overlapsOutput(const double* out, int n, const double* in)
{
    auto o = reinterpret_cast<uintptr_t>(out);
    auto i = reinterpret_cast<uintptr_t>(in);
    uintptr_t span = uintptr_t(n) * sizeof(double);
    return o < i + span && i < o + span;
}

inline __m128d load(const double* p, int k)
{
    return _mm_loadu_pd(p + k);
}

// out[k] = scalar(k) for k < n. With room for it, one head sample brings out
// to 16-byte alignment and the body runs eight samples a turn as four pairs.
// `ins` are the inputs read at index k (not out itself).
template <class Scalar, class Pair, class... In>
inline void runPaired(int n, double* out, Scalar scalar, Pair pair, const In*... ins)
{
    auto address = reinterpret_cast<uintptr_t>(out);
    if (n < MinPairedCount || (address & 7) != 0 || (overlapsOutput(out, n, ins) || ...)) {
        for (int k = 0; k < n; ++k)
            out[k] = scalar(k);
        return;
    }
    int k = 0;
    if (address & 15) {
        out[0] = scalar(0);
        k = 1;
    }
    for (; k + 8 <= n; k += 8) {
        __m128d r0 = pair(k);
        __m128d r1 = pair(k + 2);
        __m128d r2 = pair(k + 4);
        __m128d r3 = pair(k + 6);
        _mm_store_pd(out + k, r0);
        _mm_store_pd(out + k + 2, r1);
        _mm_store_pd(out + k + 4, r2);
        _mm_store_pd(out + k + 6, r3);
    }
    for (; k < n; ++k)
        out[k] = scalar(k);
}

// Shapes of the paired kernels: the value of one output sample from the
// samples at its index, as a double and as a pair. A count below 1 returns
// before any operand is read.
template <class F, class G>
inline void runUnary(const CQDLAXSchedule& s, F f, G g)
{
    const double* a = s.in1;
    if (s.count >= 1)
        runPaired(
            s.count, s.out, [&](int k) { return f(a[k]); }, [&](int k) { return g(load(a, k)); }, a);
}

template <class F, class G>
inline void runBinary(const CQDLAXSchedule& s, F f, G g)
{
    const double* a = s.in1;
    const double* b = s.in2;
    if (s.count >= 1)
        runPaired(
            s.count, s.out, [&](int k) { return f(a[k], b[k]); }, [&](int k) { return g(load(a, k), load(b, k)); }, a,
            b);
}

template <class F, class G>
inline void runTernary(const CQDLAXSchedule& s, F f, G g)
{
    const double* a = s.in1;
    const double* b = s.in2;
    const double* c = s.in3;
    if (s.count >= 1)
        runPaired(
            s.count, s.out, [&](int k) { return f(a[k], b[k], c[k]); },
            [&](int k) { return g(load(a, k), load(b, k), load(c, k)); }, a, b, c);
}

// In place: f(out[k], in1[k]).
template <class F, class G>
inline void runInPlace(const CQDLAXSchedule& s, F f, G g)
{
    double* out = s.out;
    const double* a = s.in1;
    if (s.count >= 1)
        runPaired(
            s.count, out, [&](int k) { return f(out[k], a[k]); }, [&](int k) { return g(load(out, k), load(a, k)); },
            a);
}

// Every sample the same value, read once before out is written.
inline void runFill(int n, double* out, double v)
{
    const __m128d vv = _mm_set1_pd(v);
    runPaired(
        n, out, [&](int) { return v; }, [&](int) { return vv; });
}

inline double maxOf(double x, double y)
{
    return x > y ? x : y;
}

inline double minOf(double x, double y)
{
    return x < y ? x : y;
}

// Plain loop over four inputs.
template <class F>
inline void runScalar4(const CQDLAXSchedule& s, F f)
{
    double* out = s.out;
    const double* a = s.in1;
    const double* b = s.in2;
    const double* c = s.in3;
    const double* d = s.in4;
    for (int k = 0; k < s.count; ++k)
        out[k] = f(a[k], b[k], c ? c[k] : 0.0, d ? d[k] : 0.0);
}

} // namespace

using P = __m128d;

void QDLAX_copy(const CQDLAXSchedule& s)
{
    int n = s.count;
    double* out = s.out;
    const double* a = s.in1;
    if (n < 1 || out == a)
        return;
    if (n > MaxLoopCopyCount) {
        std::memmove(out, a, size_t(n) * sizeof(double));
        return;
    }
    for (int k = 0; k < n; ++k)
        out[k] = a[k];
}

void QDLAX_addc(const CQDLAXSchedule& s)
{
    const double c = s.scalar;
    const P cc = _mm_set1_pd(c);
    runUnary(
        s, [c](double a) { return a + c; }, [cc](P a) { return _mm_add_pd(a, cc); });
}

void QDLAX_addcid(const CQDLAXSchedule& s)
{
    if (s.count < 1)
        return;
    const double d = s.in1[0]; // before out is written: in1 may be out
    const P dd = _mm_set1_pd(d);
    double* out = s.out;
    runPaired(
        s.count, out, [&](int k) { return out[k] + d; }, [&](int k) { return _mm_add_pd(load(out, k), dd); });
}

// The graph sums channels fed by two blocks with this in every block. Also
// built for AVX2 and taken where the processor has it; an output that
// overlaps an input is met sample by sample, as the other kernels meet it.
ZIQ_AVX2_CLONE void QDLAX_add2(const CQDLAXSchedule& s)
{
    const double* a = s.in1;
    const double* b = s.in2;
    double* out = s.out;
    for (int k = 0; k < s.count; ++k)
        out[k] = a[k] + b[k];
}

void QDLAX_add2i(const CQDLAXSchedule& s)
{
    runInPlace(
        s, [](double o, double a) { return o + a; }, [](P o, P a) { return _mm_add_pd(o, a); });
}

void QDLAX_add3(const CQDLAXSchedule& s)
{
    runTernary(
        s, [](double a, double b, double c) { return (a + b) + c; },
        [](P a, P b, P c) { return _mm_add_pd(_mm_add_pd(a, b), c); });
}

void QDLAX_add4(const CQDLAXSchedule& s)
{
    runScalar4(s, [](double a, double b, double c, double d) { return ((a + b) + c) + d; });
}

// The reverb's cross-feed runs this in every block: built like add2, four
// samples a step under AVX2. A product and a sum, each rounded, as in the
// paired kernels: AVX2 alone brings no fused multiply-add to contract them.
ZIQ_AVX2_CLONE void QDLAX_add2mul1c(const CQDLAXSchedule& s)
{
    const double c = s.scalar;
    const double* a = s.in1;
    const double* b = s.in2;
    double* out = s.out;
    for (int k = 0; k < s.count; ++k)
        out[k] = a[k] * c + b[k];
}

void QDLAX_add2mul1ci(const CQDLAXSchedule& s)
{
    const double c = s.scalar;
    const P cc = _mm_set1_pd(c);
    runInPlace(
        s, [c](double o, double a) { return a * c + o; }, [cc](P o, P a) { return _mm_add_pd(_mm_mul_pd(a, cc), o); });
}

void QDLAX_sub2(const CQDLAXSchedule& s)
{
    runBinary(
        s, [](double a, double b) { return a - b; }, [](P a, P b) { return _mm_sub_pd(a, b); });
}

// maxpd and minpd answer their second operand for equal values and for a NaN
// in either operand, as maxOf and minOf do.
void QDLAX_max2(const CQDLAXSchedule& s)
{
    runBinary(s, maxOf, [](P a, P b) { return _mm_max_pd(a, b); });
}

void QDLAX_max2i(const CQDLAXSchedule& s)
{
    runInPlace(
        s, [](double o, double a) { return maxOf(a, o); }, [](P o, P a) { return _mm_max_pd(a, o); });
}

void QDLAX_max3(const CQDLAXSchedule& s)
{
    runScalar4(s, [](double a, double b, double c, double) { return maxOf(maxOf(a, b), c); });
}

void QDLAX_max4(const CQDLAXSchedule& s)
{
    runScalar4(s, [](double a, double b, double c, double d) { return maxOf(maxOf(a, b), maxOf(c, d)); });
}

void QDLAX_min2(const CQDLAXSchedule& s)
{
    runBinary(s, minOf, [](P a, P b) { return _mm_min_pd(a, b); });
}

void QDLAX_min3(const CQDLAXSchedule& s)
{
    runScalar4(s, [](double a, double b, double c, double) { return minOf(minOf(a, b), c); });
}

void QDLAX_min4(const CQDLAXSchedule& s)
{
    runScalar4(s, [](double a, double b, double c, double d) { return minOf(minOf(a, b), minOf(c, d)); });
}

void QDLAX_mix(const CQDLAXSchedule& s)
{
    const double c = s.scalar;
    const P cc = _mm_set1_pd(c);
    runBinary(
        s, [c](double a, double b) { return (a - b) * c + b; },
        [cc](P a, P b) { return _mm_add_pd(_mm_mul_pd(_mm_sub_pd(a, b), cc), b); });
}

void QDLAX_mix2(const CQDLAXSchedule& s)
{
    if (s.count < 1)
        return;
    const double ga = s.in3[0]; // both before out is written
    const double gb = s.in3[1];
    const P gga = _mm_set1_pd(ga);
    const P ggb = _mm_set1_pd(gb);
    runBinary(
        s, [=](double a, double b) { return a * ga + b * gb; },
        [=](P a, P b) { return _mm_add_pd(_mm_mul_pd(a, gga), _mm_mul_pd(b, ggb)); });
}

void QDLAX_mixb(const CQDLAXSchedule& s)
{
    runTernary(
        s, [](double a, double b, double f) { return (a - b) * f + b; },
        [](P a, P b, P f) { return _mm_add_pd(_mm_mul_pd(_mm_sub_pd(a, b), f), b); });
}

void QDLAX_mixbc(const CQDLAXSchedule& s)
{
    const double c = s.scalar;
    const P cc = _mm_set1_pd(c);
    runTernary(
        s, [c](double a, double b, double f) { return ((a - b) * f + b) * c; },
        [cc](P a, P b, P f) { return _mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(a, b), f), b), cc); });
}

void QDLAX_add2mul(const CQDLAXSchedule& s)
{
    const double c = s.scalar;
    const P cc = _mm_set1_pd(c);
    runBinary(
        s, [c](double a, double b) { return (a + b) * c; },
        [cc](P a, P b) { return _mm_mul_pd(_mm_add_pd(a, b), cc); });
}

void QDLAX_add3mul(const CQDLAXSchedule& s)
{
    const double c = s.scalar;
    const P cc = _mm_set1_pd(c);
    runTernary(
        s, [c](double a, double b, double d) { return ((a + b) + d) * c; },
        [cc](P a, P b, P d) { return _mm_mul_pd(_mm_add_pd(_mm_add_pd(a, b), d), cc); });
}

void QDLAX_mulc(const CQDLAXSchedule& s)
{
    const double c = s.scalar;
    const P cc = _mm_set1_pd(c);
    runUnary(
        s, [c](double a) { return a * c; }, [cc](P a) { return _mm_mul_pd(a, cc); });
}

void QDLAX_mulci(const CQDLAXSchedule& s)
{
    const double c = s.scalar;
    const P cc = _mm_set1_pd(c);
    double* out = s.out;
    if (s.count >= 1)
        runPaired(
            s.count, out, [&](int k) { return out[k] * c; }, [&](int k) { return _mm_mul_pd(load(out, k), cc); });
}

void QDLAX_mul2(const CQDLAXSchedule& s)
{
    runBinary(
        s, [](double a, double b) { return a * b; }, [](P a, P b) { return _mm_mul_pd(a, b); });
}

void QDLAX_mul2i(const CQDLAXSchedule& s)
{
    runInPlace(
        s, [](double o, double a) { return o * a; }, [](P o, P a) { return _mm_mul_pd(o, a); });
}

void QDLAX_mul2addi(const CQDLAXSchedule& s)
{
    double* out = s.out;
    const double* a = s.in1;
    const double* b = s.in2;
    if (s.count >= 1)
        runPaired(
            s.count, out, [&](int k) { return a[k] * b[k] + out[k]; },
            [&](int k) { return _mm_add_pd(_mm_mul_pd(load(a, k), load(b, k)), load(out, k)); }, a, b);
}

void QDLAX_div2(const CQDLAXSchedule& s)
{
    runBinary(
        s, [](double a, double b) { return a / b; }, [](P a, P b) { return _mm_div_pd(a, b); });
}

void QDLAX_abs(const CQDLAXSchedule& s)
{
    double* out = s.out;
    const double* a = s.in1;
    for (int k = 0; k < s.count; ++k)
        out[k] = std::fabs(a[k]);
}

void QDLAX_sqrt(const CQDLAXSchedule& s)
{
    runUnary(
        s, [](double a) { return std::sqrt(a); }, [](P a) { return _mm_sqrt_pd(a); });
}

void QDLAX_fill0(const CQDLAXSchedule& s)
{
    int n = s.count;
    double* out = s.out;
    if (n > MaxLoopCopyCount) {
        std::memset(out, 0, size_t(n) * sizeof(double));
        return;
    }
    for (int k = 0; k < n; ++k)
        out[k] = 0.0;
}

void QDLAX_fillc(const CQDLAXSchedule& s)
{
    if (s.count >= 1)
        runFill(s.count, s.out, s.scalar);
}

void QDLAX_filld(const CQDLAXSchedule& s)
{
    if (s.count >= 1)
        runFill(s.count, s.out, s.in1[0]);
}

void QDLAX_clip(const CQDLAXSchedule& s)
{
    double* out = s.out;
    const double* a = s.in1;
    const double c = s.scalar;
    for (int k = 0; k < s.count; ++k) {
        double x = a[k];
        out[k] = x > c ? c : (-c > x ? -c : x);
    }
}

#define ZIQ_QDLAX_RECORD(stem, operands) \
    const CQDLAXFunction QDLAXFunc_##stem = {QDLAX_##stem, operands, "QDLAX_" #stem};

ZIQ_QDLAX_RECORD(copy, 2)
ZIQ_QDLAX_RECORD(addc, 2)
ZIQ_QDLAX_RECORD(addcid, 2)
ZIQ_QDLAX_RECORD(add2, 3)
ZIQ_QDLAX_RECORD(add2i, 2)
ZIQ_QDLAX_RECORD(add3, 4)
ZIQ_QDLAX_RECORD(add4, 5)
ZIQ_QDLAX_RECORD(add2mul1c, 3)
ZIQ_QDLAX_RECORD(add2mul1ci, 2)
ZIQ_QDLAX_RECORD(sub2, 3)
ZIQ_QDLAX_RECORD(max2, 3)
ZIQ_QDLAX_RECORD(max2i, 2)
ZIQ_QDLAX_RECORD(max3, 4)
ZIQ_QDLAX_RECORD(max4, 5)
ZIQ_QDLAX_RECORD(min2, 3)
ZIQ_QDLAX_RECORD(min3, 4)
ZIQ_QDLAX_RECORD(min4, 5)
ZIQ_QDLAX_RECORD(mix, 3)
ZIQ_QDLAX_RECORD(mix2, 4)
ZIQ_QDLAX_RECORD(mixb, 4)
ZIQ_QDLAX_RECORD(mixbc, 4)
ZIQ_QDLAX_RECORD(add2mul, 3)
ZIQ_QDLAX_RECORD(add3mul, 4)
ZIQ_QDLAX_RECORD(mulc, 2)
ZIQ_QDLAX_RECORD(mulci, 1)
ZIQ_QDLAX_RECORD(mul2, 3)
ZIQ_QDLAX_RECORD(mul2i, 2)
ZIQ_QDLAX_RECORD(mul2addi, 3)
ZIQ_QDLAX_RECORD(div2, 3)
ZIQ_QDLAX_RECORD(abs, 2)
ZIQ_QDLAX_RECORD(sqrt, 2)
ZIQ_QDLAX_RECORD(fill0, 1)
ZIQ_QDLAX_RECORD(fillc, 1)
ZIQ_QDLAX_RECORD(filld, 2)
ZIQ_QDLAX_RECORD(clip, 2)

#undef ZIQ_QDLAX_RECORD

void QDLAX_run(void (*kernel)(const CQDLAXSchedule&), int count, double scalar, double* out, const double* in1,
               const double* in2, const double* in3, const double* in4)
{
    CQDLAXSchedule s;
    s.count = count;
    s.scalar = scalar;
    s.out = out;
    s.in1 = const_cast<double*>(in1);
    s.in2 = const_cast<double*>(in2);
    s.in3 = const_cast<double*>(in3);
    s.in4 = const_cast<double*>(in4);
    kernel(s);
}

} // namespace ziq
