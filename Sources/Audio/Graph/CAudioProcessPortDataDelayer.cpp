/*
 * Builds one input block's latency delay line, with a cross-fade length taken from the sample rate
 * and kept between one sample and the line's longest delay.
 */
#include "Audio/Graph/CAudioProcessPortDataDelayer.h"

#include <cmath>

namespace ziq {

CAudioProcessPortDataDelayer::CAudioProcessPortDataDelayer(CDSPBlockManager* manager, double sampleRate, bool prefill)
{
    const int fade = fadeLengthFor(sampleRate);
    delay.init(manager, LineBlockLength, fade, prefill, fade);
}

int CAudioProcessPortDataDelayer::fadeLengthFor(double sampleRate)
{
    // At 48000 Hz this gives 0.015 * 48000 = 720 samples.
    const double samples = std::round(FadeSeconds * sampleRate);
    // Also catches NaN and rates no delay line could hold.
    if (!(samples >= 1.0))
        return 1;
    if (samples > CDSPModDelay::MaxDelaySamples)
        return CDSPModDelay::MaxDelaySamples;
    return static_cast<int>(samples);
}

} // namespace ziq
