/*
 * Decides from enable, the second input and the solo values which of three sources a bypass
 * channel outputs, then produces that block.
 */
#include "Audio/Processes/CModBypassChoice.h"

namespace ziq {

void CModBypassChoice::scanSolo(const CAudioParamStorage* solo, int group, bool& anySolo, bool& ownSolo)
{
    anySolo = false;
    ownSolo = false;
    if (!solo || !solo->isInfoSet)
        return;
    for (int g = 0; g < solo->groupCount; ++g) {
        if (solo->getElementCount(g) < 1)
            continue;
        if (solo->getGroupValues(g)[0] >= 0.5) {
            anySolo = true;
            if (g == group)
                ownSolo = true;
        }
    }
}

// Traces: enable 0 with no solo gives main, and enable 1 without a second input gives noise
// whatever the solo. With another group soloed but not its own, either enable gives noise; with
// its own group soloed, it keeps main or second.
CModBypassChoice CModBypassChoice::choose(double enable, bool hasSecond, const CAudioParamStorage* solo, int group)
{
    CModBypassChoice c;
    c.isPassMain = enable < 0.5;
    if (!c.isPassMain && !hasSecond) {
        c.isNoise = true;
        return c;
    }
    bool anySolo = false, ownSolo = false;
    scanSolo(solo, group, anySolo, ownSolo);
    if (!anySolo) {
        c.isNoise = false;
        return c;
    }
    c.isNoise = !ownSolo;
    if (!ownSolo)
        c.isPassMain = false;
    return c;
}

dspblk CModBypassChoice::process(dspblk main, dspblk second, int n, CDSPBlockManager& manager, CDSPNoise& noise) const
{
    if (isPassMain) {
        main.addRef();
        return main;
    }
    if (!isNoise) {
        second.addRef();
        return second;
    }
    dspblk y = manager.allocateBlock(n);
    noise.fill(y.getData(), n);
    return y;
}

} // namespace ziq
