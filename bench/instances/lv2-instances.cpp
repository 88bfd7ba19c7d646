// lv2-instances: ladspa-instances for an LV2 plug-in (Dragonfly Hall beside
// zita-reverb). Makes N instances of one plug-in found by URI (instantiate,
// connect, activate) with every control at its default, then runs seconds of
// noise through all of them in host blocks; prints the same summary line.
// Built by bench/render-vs-zita.sh with lilv.
//
//   lv2-instances URI [--rate HZ] [--count N] [--block FRAMES] [--seconds S]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "InstanceMeasures.h"
#include "LV2Host.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: lv2-instances URI [--rate HZ] [--count N] [--block FRAMES] [--seconds S]\n");
        return 1;
    }
    instancebench::PeerOptions options;
    if (!options.parse(argc, argv, 2))
        return 1;
    const double rate = options.rate;
    const int count = options.count, block = options.block;
    // The catalogue is the host's: memory and time start after it.
    lv2bench::Host host(rate, block);
    const double startRss = instancebench::residentMB();
    const double load0 = instancebench::seconds();
    if (std::string problem = host.find(argv[1]); !problem.empty()) {
        std::fprintf(stderr, "lv2-instances: %s\n", problem.c_str());
        return 1;
    }

    std::vector<std::vector<float>> in(2, std::vector<float>(size_t(block)));
    std::vector<std::vector<float>> out(2, std::vector<float>(size_t(block)));
    float* ins[] = {in[0].data(), in[1].data()};
    float* outs[] = {out[0].data(), out[1].data()};
    double setupTotal = 0, setupFirst = 0;
    for (int k = 0; k < count; ++k) {
        const double t0 = instancebench::seconds();
        if (std::string problem = host.add(ins, 2, outs, 2); !problem.empty()) {
            std::fprintf(stderr, "lv2-instances: %s: %s\n", argv[1], problem.c_str());
            return 1;
        }
        // The first also loads the plug-in's data and library.
        const double t = instancebench::seconds() - t0 + (k == 0 ? t0 - load0 : 0.0);
        setupTotal += t;
        if (k == 0)
            setupFirst = t;
    }
    const double setupRss = instancebench::residentMB();

    instancebench::NoiseBlocks<float> noise(2, block);
    const long long frames = (long long)(options.audioSeconds * rate);
    const double cpu0 = double(std::clock()) / CLOCKS_PER_SEC;
    for (long long done = 0; done < frames; done += block) {
        for (int c = 0; c < 2; ++c)
            std::memcpy(ins[c], noise.channel(c), size_t(block) * sizeof(float));
        noise.next();
        host.run(block);
    }
    const double cpu = double(std::clock()) / CLOCKS_PER_SEC - cpu0;
    const double endRss = instancebench::residentMB();
    instancebench::printPeerSummary(options, setupFirst, setupTotal, startRss, setupRss, endRss, cpu, frames);
    return 0;
}
