#include "Audio/Graph/CAudioProcessPortData.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Audio/DSP/CQDLAXContext.h"

using namespace ziq;

// Non-finite samples anywhere in blocks of 1 to 700 samples are taken as 0
// and counted, exactly those: the extremes of the finite range, denormals
// and signed zeros stay as they are, and samples past the block's length
// are left alone.
TEST(CAudioProcessPortData, NonFiniteSamplesAnywhereAreTakenAsZero)
{
    const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::signaling_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               DBL_MAX,
                               -DBL_MAX,
                               DBL_TRUE_MIN,
                               -0.0};
    CQDLAXContext context;
    CDSPBlockManager* manager = context.getBlockManager(0);
    CAudioProcessPortData data;
    CAudioBlock config[2];
    config[1].channel = 1;
    data.initConfig(48000, config, 2);
    std::mt19937 rng(8);
    int64_t total = 0;
    for (int round = 0; round < 200; ++round) {
        const int n = 1 + int(rng() % 700);
        std::vector<double> want[2];
        for (int c = 0; c < 2; ++c) {
            dspblk b = manager->allocateBlock(n + 1);
            double* x = b.getData();
            for (int i = 0; i <= n; ++i)
                x[i] = std::ldexp(double(rng() % 2001) - 1000.0, -10);
            // A few special values, none in some rounds.
            const int count = round % 4 == 0 ? 0 : int(rng() % 4);
            for (int k = 0; k < count; ++k)
                x[rng() % unsigned(n)] = specials[rng() % 8];
            x[n] = specials[0]; // past the block: not scanned
            want[c].assign(x, x + n + 1);
            for (int i = 0; i < n; ++i)
                if (!std::isfinite(want[c][size_t(i)])) {
                    want[c][size_t(i)] = 0.0;
                    ++total;
                }
            CAudioProcessPortData::storeData(data.blocks[c], b);
        }
        data.sampleCount = n;
        data.takeNonFiniteAsZero();
        ASSERT_EQ(data.replacedSampleCount, total) << "round " << round;
        for (int c = 0; c < 2; ++c) {
            const double* x = data.blocks[c].data.getData();
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(x[i], want[c][size_t(i)]) << "round " << round << ", sample " << i;
                ASSERT_EQ(std::signbit(x[i]), std::signbit(want[c][size_t(i)]));
            }
            EXPECT_TRUE(std::isnan(x[n]));
        }
        data.releaseData();
    }
    EXPECT_GT(total, 100);
}
