// ladspa-instances: the peer's side of quendralux-instances. Loads a LADSPA
// plug-in, makes N instances of one label (instantiate, connect, activate)
// with every control at its default, then runs seconds of noise through all
// of them in host blocks; prints the same summary line. Built by
// bench/render-vs-zita.sh against the LADSPA SDK's header.
//
//   ladspa-instances LIBRARY LABEL [--rate HZ] [--count N] [--block FRAMES] [--seconds S]
#include <dlfcn.h>
#include <ladspa.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "InstanceMeasures.h"

namespace {

using instancebench::residentMB;
using instancebench::seconds;

// A control's default from its range hints.
LADSPA_Data defaultOf(const LADSPA_PortRangeHint& h, double rate)
{
    // The default lies in the bits under LADSPA_HINT_DEFAULT_MASK.
    const int d = h.HintDescriptor;
    double lo = h.LowerBound, hi = h.UpperBound;
    // Sample-rate bounds are fractions of the rate: 0.5 at 48000 Hz gives 24000.
    if (LADSPA_IS_HINT_SAMPLE_RATE(d)) {
        lo *= rate;
        hi *= rate;
    }
    // Logarithmic spacing needs both bounds positive; otherwise the spacing is linear.
    const bool lg = LADSPA_IS_HINT_LOGARITHMIC(d) && lo > 0 && hi > 0;
    // w runs from 0 at lo to 1 at hi. On a logarithmic 20 to 20000, mix(0.5) is sqrt(20 * 20000),
    // about 632.5; on a linear 0 to 1, mix(0.25) is 0.25.
    auto mix = [&](double w) {
        return lg ? std::exp(std::log(lo) * (1 - w) + std::log(hi) * w) : lo * (1 - w) + hi * w;
    };
    switch (d & LADSPA_HINT_DEFAULT_MASK) {
    case LADSPA_HINT_DEFAULT_MINIMUM:
        return LADSPA_Data(lo);
    case LADSPA_HINT_DEFAULT_LOW:
        return LADSPA_Data(mix(0.25));
    case LADSPA_HINT_DEFAULT_MIDDLE:
        return LADSPA_Data(mix(0.5));
    case LADSPA_HINT_DEFAULT_HIGH:
        return LADSPA_Data(mix(0.75));
    case LADSPA_HINT_DEFAULT_MAXIMUM:
        return LADSPA_Data(hi);
    case LADSPA_HINT_DEFAULT_0:
        return 0;
    case LADSPA_HINT_DEFAULT_1:
        return 1;
    case LADSPA_HINT_DEFAULT_100:
        return 100;
    case LADSPA_HINT_DEFAULT_440:
        return 440;
    default:
        // Without a default hint the lower bound is used, raised to 0 if negative: -10 gives 0, 2
        // gives 2.
        return LADSPA_Data(std::max(lo, 0.0));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: ladspa-instances LIBRARY LABEL [--rate HZ] [--count N] [--block FRAMES] "
                             "[--seconds S]\n");
        return 1;
    }
    instancebench::PeerOptions options;
    // Options are read from argv[3] on, after LIBRARY and LABEL.
    if (!options.parse(argc, argv, 3))
        return 1;
    const double rate = options.rate;
    const int count = options.count, block = options.block;
    // Memory is sampled before the library is loaded, so its cost counts as setup.
    const double startRss = residentMB();
    const double load0 = seconds();
    // RTLD_NOW resolves every symbol now, inside the timed load rather than at the first call.
    void* lib = dlopen(argv[1], RTLD_NOW);
    auto* entry = lib ? reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(lib, "ladspa_descriptor")) : nullptr;
    const LADSPA_Descriptor* d = nullptr;
    // Descriptors are indexed from 0 until one comes back null; d stays null if the entry point is
    // missing or no label matches.
    for (unsigned long i = 0; entry && (d = entry(i)); ++i)
        if (std::strcmp(d->Label, argv[2]) == 0)
            break;
    if (!d) {
        std::fprintf(stderr, "ladspa-instances: no plug-in '%s' in %s\n", argv[2], argv[1]);
        return 1;
    }

    // Every instance shares these two input and two output channels.
    std::vector<std::vector<float>> in(2, std::vector<float>(size_t(block)));
    std::vector<std::vector<float>> out(2, std::vector<float>(size_t(block)));
    // One slot per port per instance, sized once so the connected addresses stay valid: instance
    // k's port p is at k * PortCount + p.
    std::vector<LADSPA_Data> controls(d->PortCount * size_t(count));
    std::vector<LADSPA_Handle> handles;
    double setupTotal = 0, setupFirst = 0;
    for (int k = 0; k < count; ++k) {
        const double t0 = seconds();
        // The rate is passed as a whole number of hertz.
        LADSPA_Handle h = d->instantiate(d, (unsigned long)rate);
        int audioIn = 0, audioOut = 0;
        for (unsigned long p = 0; p < d->PortCount; ++p) {
            const int pd = d->PortDescriptors[p];
            if (LADSPA_IS_PORT_AUDIO(pd)) {
                if (LADSPA_IS_PORT_INPUT(pd))
                    d->connect_port(h, p, in[size_t(std::min(audioIn++, 1))].data());
                else
                    d->connect_port(h, p, out[size_t(std::min(audioOut++, 1))].data());
            } else {
                LADSPA_Data& c = controls[size_t(k) * d->PortCount + p];
                c = defaultOf(d->PortRangeHints[p], rate);
                d->connect_port(h, p, &c);
            }
        }
        if (d->activate)
            d->activate(h);
        handles.push_back(h);
        // For the first instance, t0 - load0 adds the library load and descriptor search, so t
        // runs from load0.
        const double t = seconds() - t0 + (k == 0 ? t0 - load0 : 0.0);
        setupTotal += t;
        if (k == 0)
            setupFirst = t;
    }
    const double setupRss = residentMB();

    instancebench::NoiseBlocks<float> noise(2, block);
    // The loop rounds up to whole blocks: 1000 frames at block 512 make two runs, 1024 frames in
    // all.
    const long long frames = (long long)(options.audioSeconds * rate);
    // std::clock measures processor time for the whole process, not wall time.
    const double cpu0 = double(std::clock()) / CLOCKS_PER_SEC;
    for (long long done = 0; done < frames; done += block) {
        for (int c = 0; c < 2; ++c)
            std::memcpy(in[size_t(c)].data(), noise.channel(c), size_t(block) * sizeof(float));
        noise.next();
        for (LADSPA_Handle h : handles)
            d->run(h, (unsigned long)block);
    }
    const double cpu = double(std::clock()) / CLOCKS_PER_SEC - cpu0;
    const double endRss = residentMB();
    instancebench::printPeerSummary(options, setupFirst, setupTotal, startRss, setupRss, endRss, cpu, frames);
    // Teardown comes after the summary and is not measured.
    for (LADSPA_Handle h : handles) {
        if (d->deactivate)
            d->deactivate(h);
        d->cleanup(h);
    }
    return 0;
}
