#include "Audio/DSP/CDSPNoise.h"

namespace ziq {

void CDSPNoise::fill(double* y, int n)
{
    for (int i = 0; i < n; ++i)
        y[i] = next();
}

void CDSPNoise::add(double* y, const double* x, int n)
{
    for (int i = 0; i < n; ++i) {
        const double b = double(advance());
        y[i] = (x[i] - Level) + b * BitScale;
    }
}

} // namespace ziq
