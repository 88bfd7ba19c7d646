#pragma once
// The eight by eight transpose of AVX-512 registers the lane kernels share:
// row k of eight lanes' samples becomes register k of one sample's lanes,
// and back (the transpose is its own inverse).
#include <immintrin.h>

namespace ziq {

// GCC 12 takes the deliberately undefined sources inside the AVX-512
// intrinsics for uninitialised reads.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

__attribute__((target("avx512f"))) inline void QDLAX_transpose8(__m512d* r)
{
    __m512d t[8], u[8];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        t[2 * k] = _mm512_unpacklo_pd(r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm512_unpackhi_pd(r[2 * k], r[2 * k + 1]);
    }
    // Two-sample pieces of four lanes: samples 0 and 4, 2 and 6, 1 and 5, 3 and 7.
    u[0] = _mm512_shuffle_f64x2(t[0], t[2], 0x88);
    u[1] = _mm512_shuffle_f64x2(t[0], t[2], 0xDD);
    u[2] = _mm512_shuffle_f64x2(t[1], t[3], 0x88);
    u[3] = _mm512_shuffle_f64x2(t[1], t[3], 0xDD);
    u[4] = _mm512_shuffle_f64x2(t[4], t[6], 0x88);
    u[5] = _mm512_shuffle_f64x2(t[4], t[6], 0xDD);
    u[6] = _mm512_shuffle_f64x2(t[5], t[7], 0x88);
    u[7] = _mm512_shuffle_f64x2(t[5], t[7], 0xDD);
    r[0] = _mm512_shuffle_f64x2(u[0], u[4], 0x88);
    r[4] = _mm512_shuffle_f64x2(u[0], u[4], 0xDD);
    r[2] = _mm512_shuffle_f64x2(u[1], u[5], 0x88);
    r[6] = _mm512_shuffle_f64x2(u[1], u[5], 0xDD);
    r[1] = _mm512_shuffle_f64x2(u[2], u[6], 0x88);
    r[5] = _mm512_shuffle_f64x2(u[2], u[6], 0xDD);
    r[3] = _mm512_shuffle_f64x2(u[3], u[7], 0x88);
    r[7] = _mm512_shuffle_f64x2(u[3], u[7], 0xDD);
}

#pragma GCC diagnostic pop

} // namespace ziq
