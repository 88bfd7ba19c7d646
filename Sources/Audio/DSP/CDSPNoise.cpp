#include "Audio/DSP/CDSPNoise.h"

#include <immintrin.h>

#include "Audio/DSP/QDLAXLoopKernels.h"

namespace ziq {

void CDSPNoise::fill(double* y, int n)
{
    for (int i = 0; i < n; ++i)
        y[i] = next();
}

namespace {

constexpr uint32_t Mul = 30013u;
constexpr uint32_t Inc = 30011u;
// Two, four and eight steps of the sequence at once: s' = Mul s + Inc
// applied twice is Mul^2 s + (Mul Inc + Inc), and so on.
constexpr uint32_t Mul2 = Mul * Mul;
constexpr uint32_t Inc2 = Mul * Inc + Inc;
constexpr uint32_t Mul4 = Mul2 * Mul2;
constexpr uint32_t Inc4 = Mul2 * Inc2 + Inc2;
constexpr uint32_t Mul8 = Mul4 * Mul4;
constexpr uint32_t Inc8 = Mul4 * Inc4 + Inc4;
// Bit 23 of a state scaled as the sequence's values take it; arithmetic,
// not a branch: the bit is random.
inline double scaledBit(uint32_t state)
{
    return double(state & 0x800000u) * CDSPNoise::BitScale;
}

// States s of four lanes advanced by one multiplier and increment, the low
// 32 bits of each product: lanes 0 and 2, then 1 and 3.
inline __m128i stepLanes(__m128i s, __m128i mul, __m128i inc)
{
    const __m128i even = _mm_mul_epu32(s, mul);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(s, 32), mul);
    return _mm_add_epi32(_mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0))),
                         inc);
}

// y = (x - Level) + bit * BitScale for four samples whose states are s.
inline void addLanes(double* y, const double* x, __m128i s)
{
    // Bit 23 is below the sign: a signed conversion is exact.
    const __m128i b = _mm_and_si128(s, _mm_set1_epi32(0x800000));
    const __m128d scale = _mm_set1_pd(CDSPNoise::BitScale);
    const __m128d level = _mm_set1_pd(CDSPNoise::Level);
    const __m128d b01 = _mm_mul_pd(_mm_cvtepi32_pd(b), scale);
    const __m128d b23 = _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(b, _MM_SHUFFLE(3, 2, 3, 2))), scale);
    _mm_storeu_pd(y, _mm_add_pd(_mm_sub_pd(_mm_loadu_pd(x), level), b01));
    _mm_storeu_pd(y + 2, _mm_add_pd(_mm_sub_pd(_mm_loadu_pd(x + 2), level), b23));
}

// The states one to eight steps after s, each lane one step further: the
// lanes are independent of each other, so no long chain of multiplications.
struct CDSPNoiseSteps {
    uint32_t mul[8];
    uint32_t inc[8];
    constexpr CDSPNoiseSteps() : mul(), inc()
    {
        uint32_t m = 1, c = 0;
        for (int k = 0; k < 8; ++k) {
            m *= Mul;
            c = c * Mul + Inc;
            mul[k] = m;
            inc[k] = c;
        }
    }
};
constexpr CDSPNoiseSteps Steps;

inline uint32_t stepsAhead(uint32_t s, int k)
{
    return s * Steps.mul[k] + Steps.inc[k];
}

// Eight interleaved runs of the sequence in the lanes of one vector, each
// eight steps at a time. Returns how many samples it did (a multiple of 8).
__attribute__((target("avx2"))) int addAvx2(uint32_t& seed, double* y, const double* x, int n)
{
    const __m256i mulK = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Steps.mul));
    const __m256i incK = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Steps.inc));
    __m256i s = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(int(seed)), mulK), incK);
    const __m256i mul = _mm256_set1_epi32(int(Mul8));
    const __m256i inc = _mm256_set1_epi32(int(Inc8));
    const __m256i bit = _mm256_set1_epi32(0x800000);
    const __m256d scale = _mm256_set1_pd(CDSPNoise::BitScale);
    const __m256d level = _mm256_set1_pd(CDSPNoise::Level);
    __m256i used = s;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        // Bit 23 is below the sign: a signed conversion is exact, and so is
        // its product with the scale.
        const __m256i b = _mm256_and_si256(s, bit);
        const __m256d b0 = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(b)), scale);
        const __m256d b1 = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(b, 1)), scale);
        _mm256_storeu_pd(y + i, _mm256_add_pd(_mm256_sub_pd(_mm256_loadu_pd(x + i), level), b0));
        _mm256_storeu_pd(y + i + 4, _mm256_add_pd(_mm256_sub_pd(_mm256_loadu_pd(x + i + 4), level), b1));
        used = s;
        s = _mm256_add_epi32(_mm256_mullo_epi32(s, mul), inc);
    }
    seed = uint32_t(_mm256_extract_epi32(used, 7));
    return i;
}

} // namespace

void CDSPNoise::add(double* y, const double* x, int n)
{
    if (n >= 8 && QDLAX_hasAvx2()) {
        const int done = addAvx2(seed, y, x, n);
        for (int i = done; i < n; ++i)
            y[i] = (x[i] - Level) + scaledBit(advance());
        return;
    }
    addNarrow(y, x, n);
}

void CDSPNoise::addNarrow(double* y, const double* x, int n)
{
    int i = 0;
    if (n >= 8) {
        // Eight interleaved runs of the sequence in the lanes of two vectors,
        // each eight steps at a time. The first states are set from
        // registers: a store and a wider load of them would stall.
        const uint32_t s = seed;
        __m128i lo =
            _mm_setr_epi32(int(stepsAhead(s, 0)), int(stepsAhead(s, 1)), int(stepsAhead(s, 2)), int(stepsAhead(s, 3)));
        __m128i hi =
            _mm_setr_epi32(int(stepsAhead(s, 4)), int(stepsAhead(s, 5)), int(stepsAhead(s, 6)), int(stepsAhead(s, 7)));
        const __m128i mul = _mm_set1_epi32(int(Mul8));
        const __m128i inc = _mm_set1_epi32(int(Inc8));
        __m128i used = hi;
        for (; i + 8 <= n; i += 8) {
            addLanes(y + i, x + i, lo);
            addLanes(y + i + 4, x + i + 4, hi);
            used = hi;
            lo = stepLanes(lo, mul, inc);
            hi = stepLanes(hi, mul, inc);
        }
        seed = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(used, _MM_SHUFFLE(3, 3, 3, 3))));
    }
    for (; i < n; ++i)
        y[i] = (x[i] - Level) + scaledBit(advance());
}

} // namespace ziq
