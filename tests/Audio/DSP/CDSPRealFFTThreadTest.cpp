// Eight threads share the pool of transforms: each object is held by one
// keeper at a time, and every transform stays right while others are taken
// and given back.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Audio/DSP/CDSPRealFFT.h"

namespace ziq {
namespace {

TEST(RealFFTPoolThreads, EightThreadsTakeAndGiveBack)
{
    int const orders[] = {4, 5, 6, 9};
    // Reference results, computed before the threads start.
    std::vector<std::vector<double>> input, expected;
    for (int order : orders) {
        int const n = 1 << order;
        std::vector<double> x(n);
        for (int i = 0; i < n; ++i)
            x[i] = std::sin(0.37 * i) + 0.25 * (i % 3);
        std::vector<double> y(n);
        CDSPRealFFTKeeper keeper(order);
        keeper.fft->forward(x.data(), y.data());
        input.push_back(x);
        expected.push_back(y);
    }

    std::mutex heldSync;
    std::set<CDSPRealFFT*> held;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 300; ++round) {
                int const which = (t + round) % 4;
                CDSPRealFFTKeeper keeper(orders[which]);
                if (!keeper.fft) {
                    ++failures;
                    continue;
                }
                {
                    std::lock_guard<std::mutex> lock(heldSync);
                    if (!held.insert(keeper.fft).second)
                        ++failures; // handed to two keepers at once
                }
                std::vector<double> work = input[which];
                keeper.fft->forward(work.data(), work.data());
                if (work != expected[which])
                    ++failures;
                std::lock_guard<std::mutex> lock(heldSync);
                held.erase(keeper.fft);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
} // namespace ziq
