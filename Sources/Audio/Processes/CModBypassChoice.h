#pragma once
// What a bypass module outputs for its channel: its main input, its second
// input, or the near-silent noise when another channel group is soloed. The
// choice is made when the module is updated; the block step only follows it.
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/DSP/CDSPBlockManager.h"
#include "Audio/DSP/CDSPNoise.h"

namespace ziq {

struct CModBypassChoice {
    bool isPassMain = true;
    bool isNoise = false;

    // enable: the module's "enable" value (on from 0.5); hasSecond: a second
    // input was found for the channel; solo: the "group-solo" values (null:
    // none); group: the module's channel group.
    static CModBypassChoice choose(double enable, bool hasSecond, const CAudioParamStorage* solo, int group);

    // Over the groups that hold elements: a group is soloed when its first
    // element is 0.5 or more.
    static void scanSolo(const CAudioParamStorage* solo, int group, bool& anySolo, bool& ownSolo);

    // The output for n samples, with one reference for the caller: main or
    // second itself (one more reference), or a new block of noise.
    dspblk process(dspblk main, dspblk second, int n, CDSPBlockManager& manager, CDSPNoise& noise) const;
};

} // namespace ziq
