#pragma once
// The demo input the build renders: clicks panned left, right and centre,
// then a short noise burst, all synthesised so the repo holds no recording.
#include <string>
#include <vector>

namespace ziq {

class CDemoSignal {
public:
    static constexpr double SampleRate = 48000.0;
    static constexpr double Seconds = 4.0;
    static constexpr int DitherSeed = 1;

    // Two channels of Seconds × SampleRate frames; the same every run.
    static std::vector<std::vector<double>> generate();
    // A 24-bit stereo WAVE file, the same bytes every run; empty on success,
    // else the message.
    static std::string write(const std::string& path);
};

} // namespace ziq
