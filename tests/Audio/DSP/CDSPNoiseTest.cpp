#include "Audio/DSP/CDSPNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace ziq;

namespace {

// The noise added one step at a time, as the sequence defines it.
void addStepByStep(CDSPNoise& noise, double* y, const double* x, int n)
{
    for (int i = 0; i < n; ++i) {
        const double b = double(noise.advance());
        y[i] = (x[i] - CDSPNoise::Level) + b * CDSPNoise::BitScale;
    }
}

} // namespace

// The block step (the one this processor takes, and the SSE2 one) gives, to
// the bit, the step-by-step sum and leaves the same state, for any length,
// any seed and in place.
TEST(CDSPNoise, AddMatchesTheSequenceStepByStep)
{
    for (auto step : {&CDSPNoise::add, &CDSPNoise::addNarrow}) {
        std::mt19937 rng(4);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        CDSPNoise fast, plain;
        fast.seed = plain.seed = 0xFFFFFFF0u;
        for (int round = 0; round < 300; ++round) {
            const int n = round < 12 ? round : int(rng() % 701);
            std::vector<double> x(static_cast<size_t>(n));
            for (double& v : x)
                v = round % 7 == 0 ? 0.0 : value(rng);
            if (n > 0 && round % 5 == 0)
                x[0] = CDSPNoise::Level; // a sum of exactly zero
            std::vector<double> want(static_cast<size_t>(n)), got(static_cast<size_t>(n));
            addStepByStep(plain, want.data(), x.data(), n);
            if (round % 2 == 0) {
                (fast.*step)(got.data(), x.data(), n);
            } else {
                got = x;
                (fast.*step)(got.data(), got.data(), n);
            }
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(got[size_t(i)], want[size_t(i)]) << "round " << round << ", sample " << i;
                ASSERT_EQ(std::signbit(got[size_t(i)]), std::signbit(want[size_t(i)]));
            }
            ASSERT_EQ(fast.seed, plain.seed) << "round " << round;
            if (round % 50 == 0)
                fast.seed = plain.seed = uint32_t(rng());
        }
    }
}
