#pragma once
// Test support for second-order stages: a stage driven through the kernel
// context the way the filter module drives it, a plain direct-form
// reference, and the magnitude of a stage's response.
#include <cmath>
#include <complex>
#include <vector>

#include "Audio/Filters/CAudioFilterStack.h"
#include "Audio/DSP/CQDLAXContext.h"
#include "Audio/DSP/QDLAXBiquadKernels.h"

namespace ziqtest {

// b0, b1, b2, a1, a2 (a0 = 1).
struct Coeffs {
    double c[5];
};

inline Coeffs coeffsOf(const ziq::CAudioFilterStackItem& item)
{
    Coeffs k{};
    item.collectCoeffs(k.c);
    return k;
}

// |H| at f Hz.
inline double magnitudeAt(const Coeffs& k, double f, double rate)
{
    const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * f / rate);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((k.c[0] + k.c[1] * z1 + k.c[2] * z2) / (1.0 + k.c[3] * z1 + k.c[4] * z2));
}

// Direct form I, y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
class ReferenceBiquad {
public:
    explicit ReferenceBiquad(const Coeffs& k) : k(k) {}
    double step(double x)
    {
        const double y = k.c[0] * x + k.c[1] * x1 + k.c[2] * x2 - k.c[3] * y1 - k.c[4] * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    Coeffs k;

private:
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// One stage on manager 0 of its own context.
class KernelStage {
public:
    explicit KernelStage(const ziq::CQDLAXFunction& run = ziq::QDLAXFunc_fltbiqcommon) : run(run) {}
    ~KernelStage() { state.reset(); }

    void load(const Coeffs& k, double rate)
    {
        state.reset(manager()->allocateBlock(ziq::CQDLAXBiquadState::StateBytes / 8));
        context.scheduleFunctionVal1w1r(ziq::QDLAXFunc_fltbiqi, 5, rate, state.get(), coeffBlock(k).get());
    }
    void update(const Coeffs& k)
    {
        context.scheduleFunctionVal1w1r(ziq::QDLAXFunc_fltbiqu, 5, 0.0, state.get(), coeffBlock(k).get());
    }
    // Filters in into out (both n samples); in place when out == in.
    void process(const double* in, double* out, int n)
    {
        ziq::CQDLAXBlockRef x(manager()->allocateBlock(n));
        ziq::CQDLAXBlockRef y(manager()->allocateBlock(n));
        for (int i = 0; i < n; ++i)
            x.getData()[i] = in[i];
        ziq::dspblk target = out == in ? x.get() : y.get();
        context.scheduleFunctionVal1w2r(run, n, 0.0, target, state.get(), x.get());
        for (int i = 0; i < n; ++i)
            out[i] = target.getData()[i];
    }
    std::vector<double> process(const std::vector<double>& in)
    {
        std::vector<double> out(in.size());
        process(in.data(), out.data(), int(in.size()));
        return out;
    }
    ziq::CQDLAXBiquadState peek() const { return ziq::CQDLAXBiquadState::read(state.getData()); }

    ziq::CQDLAXContext context;
    ziq::CQDLAXBlockRef state;
    const ziq::CQDLAXFunction& run;

private:
    ziq::CDSPBlockManager* manager() { return context.getBlockManager(0); }
    ziq::CQDLAXBlockRef coeffBlock(const Coeffs& k)
    {
        ziq::CQDLAXBlockRef b(manager()->allocateBlock(5));
        for (int i = 0; i < 5; ++i)
            b.getData()[i] = k.c[i];
        return b;
    }
};

} // namespace ziqtest
