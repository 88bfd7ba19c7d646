#pragma once
// What quendralux-instances and the peers' hosts (ladspa-instances,
// lv2-instances) share: the process's resident memory, a wall clock and the
// input noise; the peers' hosts also their options and summary line.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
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

// A peer host's options after its plug-in's arguments: [--rate HZ]
// [--count N] [--block FRAMES] [--seconds S].
struct PeerOptions {
    double rate = 48000;
    double audioSeconds = 10;
    int count = 1;
    int block = 128;

    bool parse(int argc, char** argv, int first)
    {
        for (int i = first; i + 1 < argc; i += 2) {
            const std::string a = argv[i];
            if (a == "--rate")
                rate = std::atof(argv[i + 1]);
            else if (a == "--count")
                count = std::atoi(argv[i + 1]);
            else if (a == "--block")
                block = std::atoi(argv[i + 1]);
            else if (a == "--seconds")
                audioSeconds = std::atof(argv[i + 1]);
        }
        return count >= 1 && block >= 1 && rate > 0;
    }
};

// The line bench/render-vs-zita.sh reads from a peer's host.
inline void printPeerSummary(const PeerOptions& o, double setupFirst, double setupTotal, double startRss,
                             double setupRss, double endRss, double cpu, long long frames)
{
    const double audio = double(frames) / o.rate;
    std::printf("summary count=%d rate=%g setup_first_ms=%.2f setup_avg_ms=%.2f rss_per_instance_mb=%.2f "
                "rss_audio_mb=%.2f cpu_ms_per_s=%.4f\n",
                o.count, o.rate, setupFirst * 1e3, setupTotal * 1e3 / o.count, (setupRss - startRss) / o.count,
                endRss - setupRss, audio > 0 ? cpu * 1e3 / o.count / audio : 0.0);
}

} // namespace instancebench
