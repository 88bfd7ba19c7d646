#pragma once
// What quendralux-instances and ladspa-instances both read: the process's
// resident memory, a wall clock and the input noise.
#include <chrono>
#include <cstddef>
#include <fstream>
#include <random>
#include <vector>

namespace instancebench {

inline double residentMB()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * 4096.0 / (1024.0 * 1024.0);
}

inline double seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Host blocks of noise drawn before the clock starts and taken in turn, so
// the CPU counted is the instances' alone: drawing the noise inside the
// timed loop cost about 1 ms per second of audio, which a single instance's
// figure carried whole and 32 instances' shared out.
template <typename Sample>
class NoiseBlocks {
public:
    static constexpr int Count = 16;

    NoiseBlocks(int channels, int block) : frames(size_t(block)), samples(size_t(Count * channels) * size_t(block))
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<Sample> noise(Sample(-0.5), Sample(0.5));
        for (Sample& x : samples)
            x = noise(rng);
        stride = size_t(channels) * frames;
    }
    // Channel c of the next block in turn (all channels of one block share
    // an index; next() moves on).
    const Sample* channel(int c) const { return samples.data() + size_t(at) * stride + size_t(c) * frames; }
    void next() { at = (at + 1) % Count; }

private:
    size_t frames;
    std::vector<Sample> samples;
    size_t stride = 0;
    int at = 0;
};

} // namespace instancebench
