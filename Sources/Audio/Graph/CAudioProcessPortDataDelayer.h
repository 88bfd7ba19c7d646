#pragma once
// Latency delay of one block of one data object: delays a block whose signal
// is earlier than the process's input latency so that all inputs line up.
#include <cstdint>

#include "Audio/Graph/CAudioBlock.h"
#include "Audio/DSP/CDSPModDelay.h"
#include "Core/Memory/CCheckedObject.h"

namespace ziq {

class CAudioProcessPortDataDelayer : public CCheckedObject {
public:
    // Samples per block of the line's ring.
    static constexpr int LineBlockLength = 1024;
    // Seconds over which a change of delay cross-fades.
    static constexpr double FadeSeconds = 0.015;

    int32_t channel = -1; // of the delayed block, as last seen
    int32_t channelGroup = -1;
    CAudioBlock* block = nullptr; // inside the data object's blocks
    CDSPModDelay delay;

    // A line from the manager, at delay 0, cleared; prefill: restart at the
    // level of the first input sample instead of at 0.
    CAudioProcessPortDataDelayer(CDSPBlockManager* manager, double sampleRate, bool prefill);

    // round(0.015 * rate), half away from zero; at least 1 sample, so a very
    // low (or unset) rate still gives a usable fade.
    static int fadeLengthFor(double sampleRate);
};

} // namespace ziq
