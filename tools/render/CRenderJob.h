#pragma once
// Renders one WAVE file through an engine: the input in blocks, then the tail,
// written in the input's sample format. A failed render leaves no output file.
#include <cstdio>
#include <string>

#include "CRenderEngine.h"
#include "CRenderOptions.h"

namespace ziq {

class CRenderJob {
public:
    static constexpr double QuietLevel = 3.1622776601683794e-05; // -90 dBFS
    static constexpr double QuietSeconds = 0.1;
    static constexpr double MaxAutoTailSeconds = 30.0;
    // Shorter inputs render without progress lines.
    static constexpr double ProgressSeconds = 5.0;

    // Empty on success, else the message to show. `progress` may be null.
    std::string run(const CRenderOptions& options, CRenderEngine& engine, std::FILE* progress);

    long long inputFrames = 0;
    long long tailFrames = 0;
};

} // namespace ziq
