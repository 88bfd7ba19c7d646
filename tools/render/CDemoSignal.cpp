#include "CDemoSignal.h"

#include <cmath>
#include <cstdint>

#include "Core/App/CErrorCodeInfo.h"
#include "Other/Wave/CWaveFile.h"

namespace ziq {

std::vector<std::vector<double>> CDemoSignal::generate()
{
    const int frames = static_cast<int>(SampleRate * Seconds);
    std::vector<std::vector<double>> out(2, std::vector<double>(frames, 0.0));
    // Clicks: a 2 ms decaying 2 kHz burst every half second, left, right, centre.
    const double pans[4][2] = {{1.0, 0.0}, {0.0, 1.0}, {0.7, 0.7}, {0.7, 0.7}};
    const int clickLength = static_cast<int>(0.002 * SampleRate);
    for (int k = 0; k < 4; ++k) {
        const int start = static_cast<int>(k * 0.5 * SampleRate);
        for (int i = 0; i < clickLength; ++i) {
            const double t = i / SampleRate;
            const double s = 0.8 * std::sin(2.0 * M_PI * 2000.0 * t) * std::exp(-t / 0.0005);
            out[0][start + i] += pans[k][0] * s;
            out[1][start + i] += pans[k][1] * s;
        }
    }
    // A 150 ms noise burst at 2.5 s, decaying, from a fixed linear congruential sequence.
    uint32_t state = 0x2545F491u;
    const int burstStart = static_cast<int>(2.5 * SampleRate);
    const int burstLength = static_cast<int>(0.15 * SampleRate);
    for (int i = 0; i < burstLength; ++i) {
        const double envelope = 0.4 * std::exp(-i / (0.04 * SampleRate));
        for (int c = 0; c < 2; ++c) {
            state = state * 1664525u + 1013904223u;
            out[c][burstStart + i] += envelope * ((state >> 8) / 8388608.0 - 1.0);
        }
    }
    return out;
}

std::string CDemoSignal::write(const std::string& path)
{
    auto signal = generate();
    CWaveFile wave;
    wave.sampleRate = SampleRate;
    wave.channelCount = 2;
    wave.physicalBits = 24;
    wave.realBits = 24;
    wave.blockAlign = 6;
    double* channels[2] = {signal[0].data(), signal[1].data()};
    // The dither is otherwise seeded from the clock: a fixed seed keeps the
    // file the same every run, so a build's demo input is always one file.
    CWaveFile::rndinit.store(DitherSeed);
    long code = wave.saveFile(CString::fromUTF8(path.c_str()));
    if (!code)
        code = wave.writeData(channels, static_cast<int>(signal[0].size()));
    if (!code)
        code = wave.finalize();
    CString text;
    if (!isError(code, text, false))
        return {};
    wave.discardOutFile();
    auto utf8 = text.convertToUTF8();
    return std::string("cannot write '") + path + "': " + reinterpret_cast<const char*>(utf8.data);
}

} // namespace ziq
