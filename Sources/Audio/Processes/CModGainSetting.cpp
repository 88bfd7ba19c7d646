/*
 * Turns gain, mute and polarity values into one factor and applies it to a block. A unity factor
 * hands back the input block itself with one more reference; otherwise a new block from the
 * manager gets noise when muted, or the scaled samples.
 */
#include "Audio/Processes/CModGainSetting.h"

#include <cmath>

#include "Core/Basics/ZiqAvx2Clone.h"

namespace ziq {

namespace {

// Also built for AVX2 and taken where the processor has it: the same
// products, four at a time.
ZIQ_AVX2_CLONE void scaleSamples(double* out, const double* in, double factor, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = in[i] * factor;
}

} // namespace

CModGainSetting CModGainSetting::fromValues(double gain, double mute, double phaseInvert)
{
    CModGainSetting s;
    s.isMuted = mute >= 0.5;
    const double sign = phaseInvert >= 0.5 ? -1.0 : 1.0;
    s.factor = s.isMuted ? 0.0 : gain * sign;
    // Examples: gain 0.5 with phase 0.7 gives factor -0.5, which is not unity; gain 1, mute 0,
    // phase 0 gives unity. Mute forces the factor to 0, so it never counts as unity.
    s.isNotUnity = !(std::fabs(s.factor - 1.0) <= UnityTolerance);
    return s;
}

dspblk CModGainSetting::process(dspblk x, int n, CDSPBlockManager& manager, CDSPNoise& noise) const
{
    if (!isNotUnity) {
        // The caller owns one reference to the returned block, so a passed-through block needs its
        // own reference.
        x.addRef();
        return x;
    }
    dspblk y = manager.allocateBlock(n);
    double* out = y.getData();
    if (isMuted) {
        noise.fill(out, n);
    } else if (!x) {
        for (int i = 0; i < n; ++i)
            out[i] = 0.0 * factor;
    } else {
        scaleSamples(out, x.getData(), factor, n);
    }
    return y;
}

} // namespace ziq
