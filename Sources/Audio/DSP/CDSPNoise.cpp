#include "Audio/DSP/CDSPNoise.h"

namespace ziq {

void CDSPNoise::fill(double* y, int n)
{
    for (int i = 0; i < n; ++i)
        y[i] = next();
}

namespace {

constexpr uint32_t Mul = 30013u;
constexpr uint32_t Inc = 30011u;
// Two and four steps of the sequence at once: s' = Mul s + Inc applied twice
// is Mul^2 s + (Mul Inc + Inc), and so on.
constexpr uint32_t Mul2 = Mul * Mul;
constexpr uint32_t Inc2 = Mul * Inc + Inc;
constexpr uint32_t Mul4 = Mul2 * Mul2;
constexpr uint32_t Inc4 = Mul2 * Inc2 + Inc2;
// Bit 23 of a state scaled as the sequence's values take it; arithmetic,
// not a branch: the bit is random.
inline double scaledBit(uint32_t state)
{
    return double(state & 0x800000u) * CDSPNoise::BitScale;
}

} // namespace

void CDSPNoise::add(double* y, const double* x, int n)
{
    int i = 0;
    if (n >= 4) {
        // Four interleaved runs of the sequence, each four steps at a time:
        // the same values without one long chain of multiplications.
        uint32_t s0 = seed * Mul + Inc;
        uint32_t s1 = s0 * Mul + Inc;
        uint32_t s2 = s1 * Mul + Inc;
        uint32_t s3 = s2 * Mul + Inc;
        for (; i + 4 <= n; i += 4) {
            y[i] = (x[i] - Level) + scaledBit(s0);
            y[i + 1] = (x[i + 1] - Level) + scaledBit(s1);
            y[i + 2] = (x[i + 2] - Level) + scaledBit(s2);
            y[i + 3] = (x[i + 3] - Level) + scaledBit(s3);
            seed = s3;
            s0 = s0 * Mul4 + Inc4;
            s1 = s1 * Mul4 + Inc4;
            s2 = s2 * Mul4 + Inc4;
            s3 = s3 * Mul4 + Inc4;
        }
    }
    for (; i < n; ++i)
        y[i] = (x[i] - Level) + scaledBit(advance());
}

} // namespace ziq
