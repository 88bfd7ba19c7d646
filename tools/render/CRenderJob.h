#pragma once
// Renders one WAVE file through an engine: the input in blocks, then the tail,
// written in the input's sample format. A failed or interrupted render leaves
// no output file.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "CRenderEngine.h"
#include "CRenderOptions.h"

namespace ziq {

// The words of a framework error code, without line ends; empty for 0.
std::string errorMessageOf(long code);

class CRenderJob {
public:
    static constexpr double QuietLevel = 3.1622776601683794e-05; // -90 dBFS
    // The quiet stretch that ends the automatic tail, beyond the engine's
    // longest delay.
    static constexpr double QuietSeconds = 0.1;
    // The automatic tail's end when the engine reports no tail of its own.
    static constexpr double MaxAutoTailSeconds = 30.0;
    // Shorter inputs render without progress lines.
    static constexpr double ProgressSeconds = 5.0;
    // Frames read, run and written per pass: whole blocks, at least one.
    static constexpr int ChunkFrames = 1024;
    // The highest rate hosts run at; a higher one in a file is damage, and
    // the reverb's delay rings grow with the rate.
    static constexpr double MaxSampleRate = 768000.0;

    // Empty on success, else the message to show. `progress` may be null.
    std::string run(const CRenderOptions& options, CRenderEngine& engine, std::FILE* progress);

    // Set to a signal number (by a signal handler) to stop the render; it is
    // read between blocks.
    const volatile std::sig_atomic_t* stopRequest = nullptr;

    long long inputFrames = 0;
    long long tailFrames = 0;
    // Non-finite input samples, rendered as silence.
    long long nonFiniteSamples = 0;
    // Integer output samples that did not fit, and the largest of them.
    long long clippedSamples = 0;
    double clipPeak = 0.0;
    // What a successful render has to say besides.
    std::vector<std::string> warnings;
};

} // namespace ziq
