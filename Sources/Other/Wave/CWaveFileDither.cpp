// CWaveFile quantisation: doubles into the file's sample encoding, with
// triangular dither from one RANMAR generator per channel for integers.
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <sys/time.h>

#include "Other/Wave/CWaveFile.h"
#include "Other/Wave/CWaveFileCodes.h"
#include "Platform/CPlatSystem.h"

namespace ziq {

namespace {

// Differs between runs (clock) and between processes started at the same
// moment (the stack address).
// ZIQ_NOISE_SEED fixes the dither's seed as it fixes the denormal noise's,
// so that two integer renders of one input are identical bit for bit.
int32_t initialSeed()
{
    uint32_t fixed = 0;
    if (CPlatSystem::environmentNumber("ZIQ_NOISE_SEED", fixed))
        return static_cast<int32_t>(fixed);
    timeval now{};
    gettimeofday(&now, nullptr);
    volatile int marker = 0;
    const auto stack = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&marker));
    const auto clock = static_cast<uint32_t>((now.tv_sec % 1000) * 1000000 + now.tv_usec);
    return static_cast<int32_t>(clock ^ stack);
}

// Eight steps of fill() at a time with AVX2, in the layout of its four-lane
// loop, within one run between wraps; returns the steps taken and leaves the
// carry after the last of them. Lane m starts at the carry 8 - m steps on:
// `laneSteps` holds (8 - m) * cd modulo cm, and eight steps later each lane
// has moved by laneSteps[0].
__attribute__((target("avx2"))) int fillEight(int32_t* ui, const int32_t* uj, int32_t* out, int run, int32_t& carry,
                                              int32_t carryStep, int32_t carryModulus, const int32_t* laneSteps)
{
    if (run < 8)
        return 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi32(16777216);
    const __m256i modulus = _mm256_set1_epi32(carryModulus);
    const __m256i eightSteps = _mm256_set1_epi32(laneSteps[0]);
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    __m256i carries =
        _mm256_sub_epi32(_mm256_set1_epi32(carry), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(laneSteps)));
    carries = _mm256_add_epi32(carries, _mm256_and_si256(_mm256_cmpgt_epi32(zero, carries), modulus));
    int k = 0;
    for (; k + 8 <= run; k += 8) {
        __m256i uni = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ui - k - 7)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(uj - k - 7)));
        uni = _mm256_add_epi32(uni, _mm256_and_si256(_mm256_cmpgt_epi32(zero, uni), one));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(ui - k - 7), uni);
        uni = _mm256_sub_epi32(uni, carries);
        uni = _mm256_add_epi32(uni, _mm256_and_si256(_mm256_cmpgt_epi32(zero, uni), one));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_permutevar8x32_epi32(uni, reverse));
        carries = _mm256_sub_epi32(carries, eightSteps);
        carries = _mm256_add_epi32(carries, _mm256_and_si256(_mm256_cmpgt_epi32(zero, carries), modulus));
    }
    // Lane 7 is the step after the last one taken.
    carry = _mm256_extract_epi32(carries, 7) + carryStep;
    carry -= carry >= carryModulus ? carryModulus : 0;
    return k;
}

// A difference of two values in [0, m) back into [0, m): a negative one is
// the larger as an unsigned number, so the smaller of it and it + m is the
// one in range.
__attribute__((target("avx512f"))) inline __m512i wrapBelow(__m512i difference, __m512i m)
{
    return _mm512_maskz_min_epu32(0xFFFF, difference, _mm512_add_epi32(difference, m));
}

// Sixteen steps of the sequence below from its windows r0 r1 (the first lag)
// and r4 r5 (the second): the values in `next`, the draws returned.
__attribute__((target("avx512f"))) inline __m512i sixteenDraws(__m512i r0, __m512i r1, __m512i r4, __m512i r5,
                                                               __m512i carries, __m512i& next)
{
    const __m512i one = _mm512_set1_epi32(16777216);
    // The masked form with every lane set: the plain one starts from an
    // undefined vector, which GCC 12 warns of.
    constexpr __mmask16 All = 0xFFFF;
    next = _mm512_sub_epi32(_mm512_maskz_alignr_epi32(All, r1, r0, 15), _mm512_maskz_alignr_epi32(All, r5, r4, 15));
    next = wrapBelow(next, one);
    return wrapBelow(_mm512_sub_epi32(next, carries), one);
}

// The whole of fill() with AVX-512, sixteen steps at a time: the state read
// as the sequence it holds, x[t] = x[t - 97] - x[t - 33] (mod 1), whose last
// 112 values stay in seven registers; the two lags are windows of them, so no
// value goes through memory between its step and the steps that read it.
// `state` is the generator's, slot i - 1 the next one written, and the second
// lag 64 slots below the first. Lane m of the carries is the carry of the
// step m further on.
__attribute__((target("avx512f"))) void fillSixteen(int32_t* state, int& i, int32_t& carry, int32_t carryStep,
                                                    int32_t carryModulus, int32_t* out, int count)
{
    // window[112 - k] is the value written k steps ago, k = 1 ... 97.
    // Slots i up to 96 were written 1 to 97 - i steps ago, the slots below
    // before them; slot i - 1, the next one written, is the oldest.
    alignas(64) int32_t window[128];
    for (int n = 0; n < 15; ++n)
        window[n] = 0;
    int32_t* older = window + 111;
    for (int s = i; s < 97; ++s)
        *older-- = state[s];
    for (int s = 0; s < i; ++s)
        *older-- = state[s];
    const auto carryAfter = [&](long long steps) {
        const long long value = (carry - steps * carryStep) % carryModulus;
        return static_cast<int32_t>(value < 0 ? value + carryModulus : value);
    };
    alignas(64) int32_t lanes[16];
    lanes[0] = carryAfter(1);
    for (int m = 1; m < 16; ++m)
        lanes[m] = lanes[m - 1] - carryStep + (lanes[m - 1] < carryStep ? carryModulus : 0);
    const __m512i zero = _mm512_setzero_si512();
    const __m512i modulus = _mm512_set1_epi32(carryModulus);
    const __m512i sixteenSteps = _mm512_set1_epi32(static_cast<int32_t>((16LL * carryStep) % carryModulus));
    __m512i carries = _mm512_load_si512(lanes);
    __m512i r0 = _mm512_load_si512(window);
    __m512i r1 = _mm512_load_si512(window + 16);
    __m512i r2 = _mm512_load_si512(window + 32);
    __m512i r3 = _mm512_load_si512(window + 48);
    __m512i r4 = _mm512_load_si512(window + 64);
    __m512i r5 = _mm512_load_si512(window + 80);
    __m512i r6 = _mm512_load_si512(window + 96);
    __m512i next = zero;
    int done = 0;
    for (; done + 16 <= count; done += 16) {
        _mm512_storeu_si512(out + done, sixteenDraws(r0, r1, r4, r5, carries, next));
        carries = wrapBelow(_mm512_sub_epi32(carries, sixteenSteps), modulus);
        r0 = r1;
        r1 = r2;
        r2 = r3;
        r3 = r4;
        r4 = r5;
        r5 = r6;
        r6 = next;
    }
    // The last few steps: a whole vector of the sequence, partly used.
    const int rest = count - done;
    if (rest > 0)
        _mm512_mask_storeu_epi32(out + done, static_cast<__mmask16>((1u << rest) - 1),
                                 sixteenDraws(r0, r1, r4, r5, carries, next));
    _mm512_store_si512(window, r0);
    _mm512_store_si512(window + 16, r1);
    _mm512_store_si512(window + 32, r2);
    _mm512_store_si512(window + 48, r3);
    _mm512_store_si512(window + 64, r4);
    _mm512_store_si512(window + 80, r5);
    _mm512_store_si512(window + 96, r6);
    _mm512_store_si512(window + 112, next);
    // Back into the slots, from where the first lag stands after the steps.
    i = ((i - 1 - count) % 97 + 97) % 97 + 1;
    const int32_t* newer = window + 111 + rest;
    for (int s = i; s < 97; ++s)
        state[s] = *newer--;
    for (int s = 0; s < i; ++s)
        state[s] = *newer--;
    carry = carryAfter(count);
}

} // namespace

std::atomic<int32_t> CWaveFile::rndinit{initialSeed()};

void CWaveFile::CDitherGenerator::init(int ij, int kl)
{
    int i = (ij / 177) % 177 + 2;
    int j = ij % 177 + 2;
    int k = (kl / 169) % 178 + 1;
    int l = kl % 169;
    for (double& value : u) {
        double s = 0.0;
        double t = 0.5;
        for (int bit = 0; bit < 24; ++bit) {
            const int m = (((i * j) % 179) * k) % 179;
            i = j;
            j = k;
            k = m;
            l = (53 * l + 1) % 169;
            if ((l * m) % 64 >= 32)
                s += t;
            t *= 0.5;
        }
        value = s;
    }
    c = 362436.0 / 16777216.0;
    cd = 7654321.0 / 16777216.0;
    cm = 16777213.0 / 16777216.0;
    i97 = 97;
    j97 = 33;
}

double CWaveFile::CDitherGenerator::next()
{
    double uni = u[i97 - 1] - u[j97 - 1];
    if (uni < 0.0)
        uni += 1.0;
    u[i97 - 1] = uni;
    if (--i97 == 0)
        i97 = 97;
    if (--j97 == 0)
        j97 = 97;
    c -= cd;
    if (c < 0.0)
        c += cm;
    uni -= c;
    if (uni < 0.0)
        uni += 1.0;
    return uni;
}

// The state's values are multiples of 2^-24 in [0, 1) and every step of
// next() is exact on them, so the same steps on their integer numerators
// give the same outputs. Between wraps of the two lags the indices fall
// together, and a value read is at least 33 steps old, so four (or eight)
// steps at a time run side by side; the carry is c0 - n * cd modulo cm, four
// (eight) apart.
void CWaveFile::CDitherGenerator::fill(int32_t* out, int count)
{
    constexpr int32_t One = 16777216;
    alignas(16) int32_t state[97];
    for (int n = 0; n < 97; ++n)
        state[n] = static_cast<int32_t>(u[n] * 16777216.0);
    int32_t carry = static_cast<int32_t>(c * 16777216.0);
    const auto carryStep = static_cast<int32_t>(cd * 16777216.0);
    const auto carryModulus = static_cast<int32_t>(cm * 16777216.0);
    // Lane m holds the step k + 3 - m, as the state is laid out downwards.
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi32(One);
    const __m128i modulus = _mm_set1_epi32(carryModulus);
    const __m128i fourSteps = _mm_set1_epi32((4 * carryStep) % carryModulus);
    // The sixteen-step form takes the lags as init() sets them, 64 slots apart.
    if (CWaveFile::quantiseLanes >= 8 && (i97 - j97 + 97) % 97 == 64 && count > 0) {
        int i = i97;
        fillSixteen(state, i, carry, carryStep, carryModulus, out, count);
        for (int n = 0; n < 97; ++n)
            u[n] = state[n] / 16777216.0;
        c = carry / 16777216.0;
        i97 = i;
        j97 = (i + 32) % 97 + 1;
        return;
    }
    const bool wide = CWaveFile::quantiseLanes >= 4;
    int32_t laneSteps[8];
    for (int m = 0; m < 8; ++m)
        laneSteps[m] = ((8 - m) * carryStep) % carryModulus;
    int i = i97;
    int j = j97;
    while (count > 0) {
        int run = i < j ? i : j;
        run = run < count ? run : count;
        int32_t* ui = state + i - 1;
        const int32_t* uj = state + j - 1;
        int k = wide ? fillEight(ui, uj, out, run, carry, carryStep, carryModulus, laneSteps) : 0;
        if (run - k >= 4) {
            int32_t lanes[4];
            int32_t next = carry;
            for (int m = 0; m < 4; ++m) {
                next -= carryStep;
                next += next < 0 ? carryModulus : 0;
                lanes[3 - m] = next;
            }
            __m128i carries = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
            for (; k + 4 <= run; k += 4) {
                __m128i uni = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ui - k - 3)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(uj - k - 3)));
                uni = _mm_add_epi32(uni, _mm_and_si128(_mm_cmpgt_epi32(zero, uni), one));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(ui - k - 3), uni);
                uni = _mm_sub_epi32(uni, carries);
                uni = _mm_add_epi32(uni, _mm_and_si128(_mm_cmpgt_epi32(zero, uni), one));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_shuffle_epi32(uni, 0x1B));
                carries = _mm_sub_epi32(carries, fourSteps);
                carries = _mm_add_epi32(carries, _mm_and_si128(_mm_cmpgt_epi32(zero, carries), modulus));
            }
            // Lane 3 is the step after the last one taken.
            carry = _mm_cvtsi128_si32(_mm_shuffle_epi32(carries, 0xFF)) + carryStep;
            carry -= carry >= carryModulus ? carryModulus : 0;
        }
        for (; k < run; ++k) {
            int32_t uni = ui[-k] - uj[-k];
            uni += uni < 0 ? One : 0;
            ui[-k] = uni;
            carry -= carryStep;
            carry += carry < 0 ? carryModulus : 0;
            uni -= carry;
            out[k] = uni + (uni < 0 ? One : 0);
        }
        i -= run;
        j -= run;
        if (i == 0)
            i = 97;
        if (j == 0)
            j = 97;
        out += run;
        count -= run;
    }
    for (int n = 0; n < 97; ++n)
        u[n] = state[n] / 16777216.0;
    c = carry / 16777216.0;
    i97 = i;
    j97 = j;
}

void CWaveFile::initDither()
{
    if (isFloat)
        return;
    ditherShift = physicalBits - realBits;
    ditherScale = int64_t(1) << (realBits - 1);
    ditherGenerators.setItemCount(channelCount);
    for (int ch = 0; ch < channelCount; ++ch) {
        // Every seed, negative ones too, gives its own generator.
        const auto seed = static_cast<uint32_t>(rndinit.fetch_add(1));
        ditherGenerators[ch].init(static_cast<int>(seed % 31329), static_cast<int>(seed / 31329 % 30082));
    }
}

namespace {

// What the fast kernels need of a channel's format.
struct QuantiseSetup {
    double scale;
    double step;
    // The real depth's limits before the shift.
    double highest;
    double lowest;
    bool dithered;
};

// The kernels take the same steps on groups of samples, each lane as the
// exact path would: the dither from two draws times 2^24 summed exactly
// ((r1 + r2) * 2^24 as an integer), rounding half away from zero from the
// truncation and the remainder (exact below 2^52), and the shift by the
// padding bits as a multiplication by a power of two. A group with a lane
// that clips, is not finite or is too large for the truncation is left to
// the exact path: its first index goes to `pending`, and their number is
// returned. The scale is a power of two, so x * scale is exact and a fused
// multiply-add (which the compiler may form) rounds as the two steps do.
int quantiseTwo(const QuantiseSetup& k, const int32_t* draws, const double* src, int32_t* out, int count, int* pending)
{
    const __m128d scales = _mm_set1_pd(k.scale);
    const __m128d steps = _mm_set1_pd(k.step);
    const __m128d ditherRange = _mm_set1_pd(16777215.0);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d minusHalf = _mm_set1_pd(-0.5);
    const __m128d signBit = _mm_set1_pd(-0.0);
    // The 32-bit truncation is exact only below 2^31.
    const __m128d truncLimit = _mm_set1_pd(2147483648.0);
    const __m128d highest = _mm_set1_pd(k.highest);
    const __m128d lowest = _mm_set1_pd(k.lowest);
    int slow = 0;
    for (int i = 0; i + 2 <= count; i += 2) {
        __m128d d = _mm_setzero_pd();
        if (k.dithered) {
            const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(draws + 2 * i));
            const __m128i sums = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0xB1));
            d = _mm_sub_pd(_mm_div_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(sums, 0x08)), ditherRange), one);
        }
        const __m128d v = _mm_add_pd(d, _mm_mul_pd(_mm_loadu_pd(src + i), scales));
        const __m128d inRange = _mm_cmplt_pd(_mm_andnot_pd(signBit, v), truncLimit);
        const __m128d truncated = _mm_cvtepi32_pd(_mm_cvttpd_epi32(v));
        const __m128d fraction = _mm_sub_pd(v, truncated);
        const __m128d up = _mm_and_pd(_mm_cmpge_pd(fraction, half), one);
        const __m128d down = _mm_and_pd(_mm_cmple_pd(fraction, minusHalf), one);
        const __m128d r = _mm_sub_pd(_mm_add_pd(truncated, up), down);
        const __m128d fits = _mm_and_pd(inRange, _mm_and_pd(_mm_cmple_pd(r, highest), _mm_cmpge_pd(r, lowest)));
        if (_mm_movemask_pd(fits) == 3)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_cvttpd_epi32(_mm_mul_pd(r, steps)));
        else
            pending[slow++] = i;
    }
    return slow;
}

__attribute__((target("avx2"))) int quantiseFour(const QuantiseSetup& k, const int32_t* draws, const double* src,
                                                 int32_t* out, int count, int* pending)
{
    const __m256d scales = _mm256_set1_pd(k.scale);
    const __m256d steps = _mm256_set1_pd(k.step);
    const __m256d ditherRange = _mm256_set1_pd(16777215.0);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d minusHalf = _mm256_set1_pd(-0.5);
    const __m256d highest = _mm256_set1_pd(k.highest);
    const __m256d lowest = _mm256_set1_pd(k.lowest);
    int slow = 0;
    for (int i = 0; i + 4 <= count; i += 4) {
        __m256d d = _mm256_setzero_pd();
        if (k.dithered) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(draws + 2 * i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(draws + 2 * i + 4));
            d = _mm256_sub_pd(_mm256_div_pd(_mm256_cvtepi32_pd(_mm_hadd_epi32(a, b)), ditherRange), one);
        }
        const __m256d v = _mm256_add_pd(d, _mm256_mul_pd(_mm256_loadu_pd(src + i), scales));
        // Exact at any size; a lane beyond the limits fails the range test.
        const __m256d truncated = _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m256d fraction = _mm256_sub_pd(v, truncated);
        const __m256d up = _mm256_and_pd(_mm256_cmp_pd(fraction, half, _CMP_GE_OQ), one);
        const __m256d down = _mm256_and_pd(_mm256_cmp_pd(fraction, minusHalf, _CMP_LE_OQ), one);
        const __m256d r = _mm256_sub_pd(_mm256_add_pd(truncated, up), down);
        const __m256d fits = _mm256_and_pd(_mm256_cmp_pd(r, highest, _CMP_LE_OQ), _mm256_cmp_pd(r, lowest, _CMP_GE_OQ));
        if (_mm256_movemask_pd(fits) == 15)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_cvttpd_epi32(_mm256_mul_pd(r, steps)));
        else
            pending[slow++] = i;
    }
    return slow;
}

// x / (2^24 - 1) for the integers x of the dither's sums, 0 to 2^25 - 2,
// rounded as the division rounds, without one: the product with the rounded
// reciprocal is within an ulp, its remainder exact in a fused multiply-add,
// and one correction step with it gives the rounded quotient (every x is
// checked against the division in the tests).
__attribute__((target("avx512f"))) inline __m512d quotientOfRange(__m512d x)
{
    const __m512d range = _mm512_set1_pd(16777215.0);
    const __m512d reciprocal = _mm512_set1_pd(1.0 / 16777215.0);
    const __m512d estimate = _mm512_mul_pd(x, reciprocal);
    const __m512d remainder = _mm512_fnmadd_pd(estimate, range, x);
    return _mm512_fmadd_pd(remainder, reciprocal, estimate);
}

__attribute__((target("avx512f"))) int divideEight(const int32_t* sums, double* out, int count)
{
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + i));
        _mm512_storeu_pd(out + i, quotientOfRange(_mm512_maskz_cvtepi32_pd(0xFF, x)));
    }
    return i;
}

__attribute__((target("avx512f"))) int quantiseEight(const QuantiseSetup& k, const int32_t* draws, const double* src,
                                                     int32_t* out, int count, int* pending)
{
    const __m512d scales = _mm512_set1_pd(k.scale);
    const __m512d steps = _mm512_set1_pd(k.step);
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d half = _mm512_set1_pd(0.5);
    const __m512d minusHalf = _mm512_set1_pd(-0.5);
    const __m512d highest = _mm512_set1_pd(k.highest);
    const __m512d lowest = _mm512_set1_pd(k.lowest);
    // The masked forms with every lane set: the plain ones start from an
    // undefined vector, which GCC 12 warns of.
    constexpr __mmask8 All = 0xFF;
    int slow = 0;
    for (int i = 0; i + 8 <= count; i += 8) {
        __m512d d = _mm512_setzero_pd();
        if (k.dithered) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(draws + 2 * i));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(draws + 2 * i + 8));
            // The pair sums come out by 128-bit halves; the permutation puts
            // them back in order.
            const __m256i sums = _mm256_permute4x64_epi64(_mm256_hadd_epi32(a, b), 0xD8);
            d = _mm512_sub_pd(quotientOfRange(_mm512_maskz_cvtepi32_pd(All, sums)), one);
        }
        const __m512d v = _mm512_add_pd(d, _mm512_mul_pd(_mm512_loadu_pd(src + i), scales));
        const __m512d truncated = _mm512_maskz_roundscale_pd(All, v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m512d fraction = _mm512_sub_pd(v, truncated);
        const __m512d up = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(fraction, half, _CMP_GE_OQ), one);
        const __m512d down = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(fraction, minusHalf, _CMP_LE_OQ), one);
        const __m512d r = _mm512_sub_pd(_mm512_add_pd(truncated, up), down);
        const __mmask8 fits = _mm512_cmp_pd_mask(r, highest, _CMP_LE_OQ) & _mm512_cmp_pd_mask(r, lowest, _CMP_GE_OQ);
        if (fits == All)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                                _mm512_maskz_cvttpd_epi32(All, _mm512_mul_pd(r, steps)));
        else
            pending[slow++] = i;
    }
    return slow;
}

// Stereo 24-bit frames from the two channels' integers, eight at a time with
// AVX2: each 128-bit lane holds two frames' four samples, packed to their
// low three bytes, and the lanes are stored 12 bytes apart, each store's last
// four bytes overwritten by the next. Writes up to 4 bytes past the last
// frame; returns the frames done.
__attribute__((target("avx2"))) int packStereo24(const int32_t* a, const int32_t* b, unsigned char* p, int count)
{
    const __m256i low3 = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int i = 0;
    for (; i + 8 <= count; i += 8, p += 48) {
        const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        // Frames 0 1 | 4 5, and 2 3 | 6 7.
        const __m256i first = _mm256_shuffle_epi8(_mm256_unpacklo_epi32(left, right), low3);
        const __m256i second = _mm256_shuffle_epi8(_mm256_unpackhi_epi32(left, right), low3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(first));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 12), _mm256_castsi256_si128(second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 24), _mm256_extracti128_si256(first, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 36), _mm256_extracti128_si256(second, 1));
    }
    return i;
}

int widestQuantise()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return 8;
    return __builtin_cpu_supports("avx2") ? 4 : 2;
}

} // namespace

int CWaveFile::quantiseLanes = widestQuantise();

void CWaveFile::divideByDitherRange(const int32_t* sums, double* out, int count)
{
    int i = 0;
    if (quantiseLanes >= 8)
        i = divideEight(sums, out, count);
    for (; i < count; ++i)
        out[i] = static_cast<double>(sums[i]) / 16777215.0;
}

void CWaveFile::quantiseBatch(CDitherGenerator* generator, const double* src, int32_t* out, int count)
{
    const double scale = static_cast<double>(ditherScale);
    const double step = std::ldexp(1.0, ditherShift);
    // The limits of the real depth, placed in the container: for a real
    // depth below the container the padding bits stay zero also when clipped.
    const double maximum = (scale - 1.0) * step;
    const double minimum = -scale * step;
    // The same limits before the shift: the shift by a power of two is exact,
    // so comparing there decides as comparing after it.
    const int64_t top = ditherScale - 1;
    const int64_t bottom = -ditherScale;
    const int64_t unit = int64_t(1) << ditherShift;
    alignas(64) int32_t draws[2 * QuantiseBatch];
    if (generator)
        generator->fill(draws, 2 * count);
    const auto ditherOf = [&](int i) {
        return generator ? static_cast<double>(draws[2 * i] + draws[2 * i + 1]) / 16777215.0 - 1.0 : 0.0;
    };
    // The exact path, one sample at a time.
    const auto quantiseOne = [&](int i) {
        const double x = src[i];
        const double v = ditherOf(i) + x * scale;
        if (!(std::fabs(v) < 4503599627370496.0)) {
            // NaN or beyond 2^52: in double precision, so no value of any
            // size reaches an integer conversion out of range.
            double q = std::round(v) * step;
            if (std::isnan(x)) {
                q = 0.0;
                ++clipCount;
            } else if (q > maximum || q < minimum) {
                q = q > maximum ? maximum : minimum;
                ++clipCount;
                clipPeak = std::fabs(x) > clipPeak ? std::fabs(x) : clipPeak;
            }
            out[i] = static_cast<int32_t>(static_cast<int64_t>(q));
            return;
        }
        // Rounding half away from zero without a library call (dither makes
        // the direction random): below 2^52 the truncation and the remainder
        // are exact.
        auto r = static_cast<int64_t>(v);
        const double fraction = v - static_cast<double>(r);
        r += static_cast<int64_t>(fraction >= 0.5) - static_cast<int64_t>(fraction <= -0.5);
        if (r > top || r < bottom) {
            r = r > top ? top : bottom;
            ++clipCount;
            clipPeak = std::fabs(x) > clipPeak ? std::fabs(x) : clipPeak;
        }
        out[i] = static_cast<int32_t>(r * unit);
    };
    const QuantiseSetup setup{scale, step, static_cast<double>(top), static_cast<double>(bottom), generator != nullptr};
    const int lanes = quantiseLanes;
    int pending[QuantiseBatch / 2];
    const int slow = lanes == 8   ? quantiseEight(setup, draws, src, out, count, pending)
                     : lanes == 4 ? quantiseFour(setup, draws, src, out, count, pending)
                                  : quantiseTwo(setup, draws, src, out, count, pending);
    for (int g = 0; g < slow; ++g)
        for (int i = pending[g]; i < pending[g] + lanes; ++i)
            quantiseOne(i);
    for (int i = count - count % lanes; i < count; ++i)
        quantiseOne(i);
}

void CWaveFile::writeDataToBufInterleaved(int channel, const double* src, unsigned char* dest, int count)
{
    unsigned char* p = dest + channel * (physicalBits / 8);
    if (isFloat) {
        for (int i = 0; i < count; ++i, p += blockAlign) {
            if (physicalBits == 32) {
                const float value = static_cast<float>(src[i]);
                std::memcpy(p, &value, 4);
            } else {
                std::memcpy(p, &src[i], 8);
            }
        }
        return;
    }
    CDitherGenerator* generator = channel < ditherGenerators.getItemCount() ? &ditherGenerators[channel] : nullptr;
    const int bytes = physicalBits / 8;
    const long stride = blockAlign;
    int32_t values[QuantiseBatch];
    for (int done = 0; done < count;) {
        const int n = count - done < QuantiseBatch ? count - done : QuantiseBatch;
        quantiseBatch(generator, src + done, values, n);
        // One loop per width, the bytes little-endian.
        switch (bytes) {
        case 1:
            for (int i = 0; i < n; ++i, p += stride)
                p[0] = static_cast<unsigned char>(values[i] + 128);
            break;
        case 2:
            for (int i = 0; i < n; ++i, p += stride) {
                const auto v = static_cast<uint32_t>(values[i]);
                p[0] = static_cast<unsigned char>(v);
                p[1] = static_cast<unsigned char>(v >> 8);
            }
            break;
        case 3:
            for (int i = 0; i < n; ++i, p += stride) {
                const auto v = static_cast<uint32_t>(values[i]);
                p[0] = static_cast<unsigned char>(v);
                p[1] = static_cast<unsigned char>(v >> 8);
                p[2] = static_cast<unsigned char>(v >> 16);
            }
            break;
        case 4:
            for (int i = 0; i < n; ++i, p += stride) {
                const auto v = static_cast<uint32_t>(values[i]);
                p[0] = static_cast<unsigned char>(v);
                p[1] = static_cast<unsigned char>(v >> 8);
                p[2] = static_cast<unsigned char>(v >> 16);
                p[3] = static_cast<unsigned char>(v >> 24);
            }
            break;
        default:
            for (int i = 0; i < n; ++i, p += stride) {
                const auto v = static_cast<uint64_t>(static_cast<int64_t>(values[i]));
                for (int b = 0; b < bytes; ++b)
                    p[b] = static_cast<unsigned char>(b < 8 ? v >> (8 * b) : (values[i] < 0 ? 0xFF : 0));
            }
            break;
        }
        done += n;
    }
}

void CWaveFile::writeFramesToBuf(const double* const* channels, int first, unsigned char* dest, int count)
{
    const int bytes = physicalBits / 8;
    if (isFloat || channelCount != 2 || bytes < 2 || bytes > 4) {
        for (int c = 0; c < channelCount; ++c)
            writeDataToBufInterleaved(c, channels[c] + first, dest, count);
        return;
    }
    // Stereo integers: both channels quantised a batch at a time, then each
    // frame stored whole, little-endian, with one store of up to 8 bytes
    // (a 6-byte frame's store runs into the next frame, written after it).
    CDitherGenerator* left = ditherGenerators.getItemCount() > 0 ? &ditherGenerators[0] : nullptr;
    CDitherGenerator* right = ditherGenerators.getItemCount() > 1 ? &ditherGenerators[1] : nullptr;
    int32_t a[QuantiseBatch];
    int32_t b[QuantiseBatch];
    for (int done = 0; done < count;) {
        const int n = count - done < QuantiseBatch ? count - done : QuantiseBatch;
        quantiseBatch(left, channels[0] + first + done, a, n);
        quantiseBatch(right, channels[1] + first + done, b, n);
        unsigned char* p = dest + static_cast<long>(done) * blockAlign;
        if (bytes == 2) {
            for (int i = 0; i < n; ++i) {
                const uint32_t frame = (static_cast<uint32_t>(a[i]) & 0xFFFF) | static_cast<uint32_t>(b[i]) << 16;
                std::memcpy(p + 4 * i, &frame, 4);
            }
        } else if (bytes == 3) {
            for (int i = quantiseLanes >= 4 ? packStereo24(a, b, p, n) : 0; i < n; ++i) {
                const uint64_t frame = (static_cast<uint64_t>(static_cast<uint32_t>(a[i])) & 0xFFFFFF) |
                                       (static_cast<uint64_t>(static_cast<uint32_t>(b[i])) & 0xFFFFFF) << 24;
                std::memcpy(p + 6 * i, &frame, 8);
            }
        } else {
            for (int i = 0; i < n; ++i) {
                const uint64_t frame = static_cast<uint64_t>(static_cast<uint32_t>(a[i])) |
                                       static_cast<uint64_t>(static_cast<uint32_t>(b[i])) << 32;
                std::memcpy(p + 8 * i, &frame, 8);
            }
        }
        done += n;
    }
}

} // namespace ziq
