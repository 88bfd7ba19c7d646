#pragma once
// What a gain module does to its channel: the factor from gain, mute and
// polarity, and the block step. A unity factor passes the block itself;
// muting gives the near-silent noise, never exact zeros.
#include "Audio/DSP/CDSPBlockManager.h"
#include "Audio/DSP/CDSPNoise.h"

namespace ziq {

struct CModGainSetting {
    // How close to 1 a factor counts as unity: the double epsilon.
    static constexpr double UnityTolerance = 2.220446049250313e-16;

    bool isMuted = false;
    bool isNotUnity = false;
    double factor = 1.0;

    // gain: linear factor; mute and phaseInvert: on from 0.5. A NaN factor
    // is not unity.
    static CModGainSetting fromValues(double gain, double mute, double phaseInvert);

    // The output for n samples of x, with one reference for the caller. A
    // null x is silence.
    dspblk process(dspblk x, int n, CDSPBlockManager& manager, CDSPNoise& noise) const;
};

} // namespace ziq
