// quendralux-instances: what one instance costs in a host. Loads a VST3
// bundle as a host does, makes N instances one after the other (create,
// initialize, setupProcessing, setActive, setProcessing), then runs seconds
// of noise through all of them in host blocks, as a host with N tracks does.
// Prints each instance's set-up time, the resident memory it added, the
// memory the audio added (pages first touched while processing) and the
// CPU per instance per second of audio. --evict MB writes that much other
// memory before each instance's block, as the other instances of a busy host
// would, so that one instance shows what losing the caches costs it; the
// eviction's own time is not counted. --mark 1 stores to a marker before
// each instance's block and prints the marker's address, the host's buffers
// and the process's mappings to stderr, so that a memory trace
// (bench/block-touch.sh) can be cut into host blocks.
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CVST3Engine.h"
#include "InstanceMeasures.h"

namespace {

using instancebench::residentMB;
using instancebench::seconds;

// Stored to before each block when marking: the trace's cut between blocks.
volatile int blockMark = 0;

void printSpan(const char* what, const void* p, size_t bytes)
{
    const auto at = reinterpret_cast<uintptr_t>(p);
    std::fprintf(stderr, "%s %lx %lx\n", what, (unsigned long)at, (unsigned long)(at + bytes));
}

double cpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Pages the process brought in for the first time (minor page faults).
long minorFaults()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_minflt;
}

int usage()
{
    std::fprintf(stderr, "usage: quendralux-instances [--module PATH] [--rate HZ] [--count N] [--block FRAMES] "
                         "[--seconds S] [--evict MB] [--mark 1]\n");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string module = QUENDRALUX_DEFAULT_MODULE;
    double rate = 48000;
    int count = 1;
    int block = 128;
    double audioSeconds = 10;
    double evictMB = 0;
    bool mark = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            return usage();
        const char* v = argv[++i];
        if (a == "--module")
            module = v;
        else if (a == "--rate")
            rate = std::atof(v);
        else if (a == "--count")
            count = std::atoi(v);
        else if (a == "--block")
            block = std::atoi(v);
        else if (a == "--seconds")
            audioSeconds = std::atof(v);
        else if (a == "--evict")
            evictMB = std::atof(v);
        else if (a == "--mark")
            mark = std::atoi(v) != 0;
        else
            return usage();
    }
    if (!(rate >= 8000 && rate <= 768000) || count < 1 || count > 1000 || block < 1 || block > 8192 ||
        !(audioSeconds >= 0) || !(evictMB >= 0 && evictMB <= 4096))
        return usage();

    std::vector<std::unique_ptr<ziq::CVST3Engine>> engines;
    const double startRss = residentMB();
    double setupTotal = 0, setupFirst = 0, setupMax = 0;
    // CPU of the whole process (the instances' workers too): on a shared
    // machine it varies far less than the wall time.
    double setupCpu = 0;
    long setupFaults = 0;
    for (int k = 0; k < count; ++k) {
        const double t0 = seconds();
        const double c0 = cpuSeconds();
        const long f0 = minorFaults();
        auto engine = std::make_unique<ziq::CVST3Engine>();
        std::string problem = engine->open(module);
        if (problem.empty())
            problem = engine->prepare(rate, block, 2);
        const double t = seconds() - t0;
        if (k > 0 || count == 1) {
            setupCpu += cpuSeconds() - c0;
            setupFaults += minorFaults() - f0;
        }
        if (!problem.empty()) {
            std::fprintf(stderr, "quendralux-instances: %s\n", problem.c_str());
            return 1;
        }
        engines.push_back(std::move(engine));
        setupTotal += t;
        setupMax = std::max(setupMax, t);
        if (k == 0)
            setupFirst = t;
    }
    // The first instance also loads the module and starts the framework.
    const double setupRss = residentMB();

    std::vector<double> out[2];
    for (auto& c : out)
        c.resize(size_t(block));
    instancebench::NoiseBlocks<double> noise(2, block);
    const double* ins[2] = {};
    double* outs[] = {out[0].data(), out[1].data()};
    const long long frames = (long long)(audioSeconds * rate);
    if (mark) {
        printSpan("mark", const_cast<int*>(&blockMark), sizeof blockMark);
        printSpan("host-noise", noise.channel(0), sizeof(double) * size_t(block) * 2 * noise.Count);
        for (auto& c : out)
            printSpan("host-out", c.data(), c.size() * sizeof(double));
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);)
            std::fprintf(stderr, "map %s\n", line.c_str());
    }
    const double cpu0 = cpuSeconds();
    const double wall0 = seconds();
    std::vector<uint64_t> evict(size_t(evictMB * 1024 * 1024 / sizeof(uint64_t)));
    double evictCpu = 0;
    uint64_t evictSum = 0;
    const long audioFaults0 = minorFaults();
    for (long long done = 0; done < frames; done += block) {
        for (int c = 0; c < 2; ++c)
            ins[c] = noise.channel(c);
        noise.next();
        for (auto& engine : engines) {
            if (!evict.empty()) {
                const double e0 = threadCpuSeconds();
                for (size_t i = 0; i < evict.size(); i += 8)
                    evictSum += evict[i];
                evictCpu += threadCpuSeconds() - e0;
            }
            if (mark)
                blockMark = blockMark + 1;
            engine->process(ins, outs, block);
        }
    }
    const double cpu = cpuSeconds() - cpu0 - evictCpu;
    if (evictSum == 1)
        std::printf("\n");
    const double wall = seconds() - wall0;
    const double endRss = residentMB();
    const long audioFaults = minorFaults() - audioFaults0;

    const double audio = double(frames) / rate;
    std::printf("instances %d, %g Hz, blocks of %d, %g s of audio\n", count, rate, block, audio);
    const double setupCpuMs = setupCpu * 1e3 / (count > 1 ? count - 1 : 1);
    const double setupFaultsEach = double(setupFaults) / (count > 1 ? count - 1 : 1);
    std::printf("set-up: first %.1f ms, later ones %.1f ms on average, at most %.1f ms; CPU %.1f ms each (after "
                "the first)\n",
                setupFirst * 1e3, count > 1 ? (setupTotal - setupFirst) * 1e3 / (count - 1) : setupFirst * 1e3,
                setupMax * 1e3, setupCpuMs);
    std::printf("page faults: %.0f for each set-up (after the first), %ld while the audio ran\n", setupFaultsEach,
                audioFaults);
    std::printf("resident: %.1f MB at start, %.1f MB per instance after set-up, %.1f MB more after the audio "
                "(%.2f MB per instance)\n",
                startRss, (setupRss - startRss) / count, endRss - setupRss, (endRss - setupRss) / count);
    if (audio > 0)
        std::printf("cpu: %.3f ms per instance per second of audio (wall %.3f)\n", cpu * 1e3 / count / audio,
                    wall * 1e3 / count / audio);
    std::printf("summary count=%d rate=%g setup_first_ms=%.2f setup_avg_ms=%.2f setup_cpu_ms=%.2f "
                "setup_faults=%.0f rss_per_instance_mb=%.2f rss_audio_mb=%.2f audio_faults=%ld cpu_ms_per_s=%.4f\n",
                count, rate, setupFirst * 1e3, setupTotal * 1e3 / count, setupCpuMs, setupFaultsEach,
                (setupRss - startRss) / count, endRss - setupRss, audioFaults,
                audio > 0 ? cpu * 1e3 / count / audio : 0.0);
    engines.clear();
    return 0;
}
