// lv2-apply: an LV2 plug-in applied to a sound file, every control at its
// default, as applyplugin applies a LADSPA one. lilv's lv2apply would do,
// but it stops at a plug-in with event (atom) ports and gives no features,
// and Dragonfly Hall has both. The output has the input's format; blocks are
// the render tool's default length. Built by bench/render-vs-zita.sh with
// lilv and libsndfile.
//
//   lv2-apply URI IN OUT [--block FRAMES]
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "LV2Host.h"

int main(int argc, char** argv)
{
    if (argc != 4 && !(argc == 6 && std::string(argv[4]) == "--block")) {
        std::fprintf(stderr, "usage: lv2-apply URI IN OUT [--block FRAMES]\n");
        return 1;
    }
    const int block = argc == 6 ? std::atoi(argv[5]) : 512;
    if (block < 1 || block > 65536)
        return 1;
    SF_INFO format{};
    SNDFILE* input = sf_open(argv[2], SFM_READ, &format);
    if (!input) {
        std::fprintf(stderr, "lv2-apply: %s: %s\n", argv[2], sf_strerror(nullptr));
        return 1;
    }
    lv2bench::Host host(format.samplerate, block);
    std::string problem = host.find(argv[1]);
    const int inCount = format.channels, outCount = host.audioOutputs();
    if (problem.empty() && (host.audioInputs() < 1 || outCount < 1))
        problem = "the plug-in has no audio input or output";
    const std::vector<float> silence(static_cast<size_t>(block));
    std::vector<std::vector<float>> in(static_cast<size_t>(inCount), silence);
    std::vector<std::vector<float>> out(static_cast<size_t>(std::max(outCount, 1)), silence);
    std::vector<float*> ins, outs;
    for (auto& c : in)
        ins.push_back(c.data());
    for (auto& c : out)
        outs.push_back(c.data());
    if (problem.empty())
        problem = host.add(ins.data(), inCount, outs.data(), outCount);
    if (!problem.empty()) {
        std::fprintf(stderr, "lv2-apply: %s: %s\n", argv[1], problem.c_str());
        return 1;
    }
    SF_INFO outFormat = format;
    outFormat.channels = outCount;
    SNDFILE* output = sf_open(argv[3], SFM_WRITE, &outFormat);
    if (!output) {
        std::fprintf(stderr, "lv2-apply: %s: %s\n", argv[3], sf_strerror(nullptr));
        return 1;
    }

    std::vector<float> frames(size_t(block) * size_t(std::max(inCount, outCount)));
    for (sf_count_t got; (got = sf_readf_float(input, frames.data(), block)) > 0;) {
        for (sf_count_t f = 0; f < got; ++f)
            for (int c = 0; c < inCount; ++c)
                in[size_t(c)][size_t(f)] = frames[size_t(f) * size_t(inCount) + size_t(c)];
        host.run(int(got));
        for (sf_count_t f = 0; f < got; ++f)
            for (int c = 0; c < outCount; ++c)
                frames[size_t(f) * size_t(outCount) + size_t(c)] = out[size_t(c)][size_t(f)];
        if (sf_writef_float(output, frames.data(), got) != got) {
            std::fprintf(stderr, "lv2-apply: %s: %s\n", argv[3], sf_strerror(output));
            return 1;
        }
    }
    sf_close(input);
    return sf_close(output) == 0 ? 0 : 1;
}
