#pragma once
// Audio through an editor host's instance, as a host runs it beside the
// editor: a click rendered on a thread of its own, with the edits the
// editor sent since the last render handed back as the host's parameter
// changes, and the parameters as the controller shows them.
#include <string>
#include <vector>

#include "CVST3Effect.h"

namespace ziq {

class CEditorAudio {
public:
    explicit CEditorAudio(CVST3Effect& effect) : effect(effect) {}

    // What one render measured: the output's peak in dBFS, how long after
    // the click the output stays above 60 dB below that peak, and the
    // energy of both channels in dB (the sum of squares).
    struct Measure {
        double peakDb = -999, tailMs = 0, energyDb = -999;
    };

    static constexpr double SampleRate = 48000;
    static constexpr int BlockFrames = 512;

    // Renders a click of full scale followed by silence, milliseconds long
    // in all, from a cleared instance; empty on success, else the message.
    std::string render(int milliseconds, Measure& measure);
    // One line a parameter: id, normalized value, text with unit, title.
    std::vector<std::string> values() const;

private:
    std::string start();
    // The latest value of each edit the host saw since the last render.
    std::vector<std::pair<unsigned, double>> takeEdits();

    CVST3Effect& effect;
    size_t editsTaken = 0;
};

} // namespace ziq
