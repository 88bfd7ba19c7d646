#pragma once
// The two-level noise of ±1e-11 that keeps silent paths out of the denormal
// range: a linear congruential sequence whose bit 23 picks the sign. The
// modules that emit it instead of silence each keep their own state.
#include <cstdint>

namespace ziq {

class CDSPNoise {
public:
    static constexpr double Level = 1e-11;
    // Level / 2^22: bit 23 (8388608) scaled to twice the level.
    static constexpr double BitScale = 2.384185791015625e-18;

    uint32_t seed = 0;

    // Advances the state; bit 23 of the new state (0 or 8388608).
    uint32_t advance()
    {
        seed = seed * 30013u + 30011u;
        return seed & 0x800000u;
    }
    // The next value, +Level or -Level.
    double next() { return double(advance()) * BitScale - Level; }

    // y[i] = the next n values.
    void fill(double* y, int n);
    // y[i] = (x[i] - Level) + bit * BitScale, in that order; y may be x.
    void add(double* y, const double* x, int n);
    // The same in SSE2 steps, which add takes where AVX2 is missing.
    void addNarrow(double* y, const double* x, int n);
};

} // namespace ziq
