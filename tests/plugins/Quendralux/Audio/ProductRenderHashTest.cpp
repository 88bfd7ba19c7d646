// Renders of every factory program and of sweeps of every host parameter at
// three rates, hashed bit for bit. A change that must leave every sample
// alone (how the rings are reserved, how the loops' steps are cut) keeps
// these hashes. The reverb runs its unfused lane kernel, which gives the
// bits of the plain loop on every x86-64 processor, and the denormal noise
// runs on a fixed seed.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioHostParam.h"
#include "Audio/DSP/QDLAXLoopKernels.h"
#include "Audio/Processes/CModQXReverb.h"
#include "plugins/Quendralux/ProductCoreFixture.h"
#include "plugins/Quendralux/ProductInstance.h"

using namespace ziq;

namespace {

class ProductRenderHash : public ziqtest::ProductCore {};

struct Hash {
    uint64_t value = 1469598103934665603ull;
    void add(const double* x, int n)
    {
        for (int i = 0; i < n; ++i) {
            uint64_t bits;
            std::memcpy(&bits, &x[i], sizeof bits);
            for (int b = 0; b < 8; ++b) {
                value ^= (bits >> (8 * b)) & 0xFF;
                value *= 1099511628211ull;
            }
        }
    }
};

// An impulse, then a short burst of noise, then silence, at every segment's
// start; the same for every rate in samples.
double inputSample(int i, uint32_t& noise)
{
    if (i == 0)
        return 0.8;
    if (i < 2000 || i >= 3000)
        return 0.0;
    noise = noise * 1664525u + 1013904223u;
    return (double(noise >> 8) / double(1u << 24) - 0.5) * 0.6;
}

struct Renders {
    uint64_t programs;
    uint64_t sweeps;
    double peak; // a silent render would prove nothing
};

// Every program in turn, then a triangle sweep of each host parameter with
// a point every 64 samples, in host blocks of 333 frames.
Renders render(double rate)
{
    CAudioEnv::rndinit.store(20261215);
    ziqtest::ProductInstance instance;
    EXPECT_EQ(instance.build(), 0);
    CAudioWrapperOffline& core = instance.core;
    core.updateSampleRate(rate);
    core.setHostChannelCounts(2, 0, 2);
    core.setSampleFormats(true, false);
    // An offline render: a change that needs longer rings waits for them,
    // so the result does not depend on when the worker made them.
    core.updateHostOversamplingMode(true);
    core.startProcessing();
    CModQXReverb* reverb = instance.reverb();
    EXPECT_NE(reverb, nullptr);
    if (!reverb)
        return {};
    reverb->network.setLoopKernel(&QDLAXLoop_sse2);

    constexpr int Block = 333;
    std::vector<double> in[2], out[2];
    for (auto* v : {in, out})
        for (int c = 0; c < 2; ++c)
            v[c].resize(Block);
    void* ins[] = {in[0].data(), in[1].data()};
    void* outs[] = {out[0].data(), out[1].data()};
    uint32_t noise = 1;
    double peak = 0;
    // One segment of `length` samples; hostParam >= 0 sweeps that parameter.
    auto segment = [&](int length, int hostParam, Hash& hash) {
        for (int done = 0; done < length; done += Block) {
            const int n = std::min(Block, length - done);
            for (int i = 0; i < n; ++i) {
                in[0][size_t(i)] = inputSample(done + i, noise);
                in[1][size_t(i)] = 0.5 * in[0][size_t(i)] + inputSample(done + i + 700, noise);
            }
            if (hostParam >= 0)
                for (int at = 0; at < n; at += 64) {
                    const double t = double(done + at) / length;
                    const double v = t < 0.5 ? 2 * t : 2 - 2 * t;
                    core.addExtEvent({at, CAudioWrapper::CExtEvent::TypeAutomation, hostParam, v});
                }
            core.performProcess(ins, outs, n);
            for (int c = 0; c < 2; ++c) {
                hash.add(out[c].data(), n);
                for (int i = 0; i < n; ++i)
                    peak = std::max(peak, std::abs(out[c][size_t(i)]));
            }
        }
    };
    Renders result{};
    Hash programs;
    for (int p = 0; p < 19; ++p) {
        core.getParamRegistry()->activateFactoryPreset(p);
        segment(int(0.25 * rate), -1, programs);
    }
    result.programs = programs.value;
    Hash sweeps;
    const int hostParams = core.getHostParamList()->getHostParamCount();
    EXPECT_EQ(hostParams, 13);
    for (int h = 0; h < hostParams; ++h)
        segment(int(0.2 * rate), h, sweeps);
    result.sweeps = sweeps.value;
    result.peak = peak;
    return result;
}

} // namespace

TEST_F(ProductRenderHash, ProgramsAndSweepsKeepTheirBits)
{
    struct Case {
        double rate;
        uint64_t programs;
        uint64_t sweeps;
    };
    const Case cases[] = {
        {44100, 0x4046dc1ca4047192ull, 0xc4801d07a0b8a3aeull},
        {48000, 0xfbce952b6ad96f0dull, 0xe8fb2c93ad11b819ull},
        {96000, 0x56c9d59629f6e030ull, 0x9a6bc47b3ce65ff1ull},
    };
    for (const Case& c : cases) {
        const Renders r = render(c.rate);
        char text[96];
        std::snprintf(text, sizeof text, "{%g, 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull}", c.rate, r.programs,
                      r.sweeps);
        EXPECT_EQ(r.programs, c.programs) << text;
        EXPECT_EQ(r.sweeps, c.sweeps) << text;
        EXPECT_GT(r.peak, 0.01) << c.rate;
    }
}
