#pragma once
// The integer conversion with dither as one plain loop, a sample at a time
// through CDitherGenerator::next(): the reference that the batched writer
// must match bit for bit (tests), and its baseline (benchmarks).
#include <cmath>
#include <cstdint>

#include "Other/Wave/CWaveFile.h"

namespace ziqtest {

inline void referenceQuantise(ziq::CWaveFile& wave, int channel, const double* src, unsigned char* dest, int count)
{
    unsigned char* p = dest + channel * (wave.physicalBits / 8);
    ziq::CWaveFile::CDitherGenerator* generator =
        channel < wave.ditherGenerators.getItemCount() ? &wave.ditherGenerators[channel] : nullptr;
    const double scale = static_cast<double>(wave.ditherScale);
    const double step = std::ldexp(1.0, wave.ditherShift);
    const double maximum = (scale - 1.0) * step;
    const double minimum = -scale * step;
    const int bytes = wave.physicalBits / 8;
    for (int i = 0; i < count; ++i, p += wave.blockAlign) {
        const double x = src[i];
        double d = 0.0;
        if (generator) {
            const double r1 = generator->next();
            const double r2 = generator->next();
            d = (r1 + r2) * 16777216.0 / 16777215.0 - 1.0;
        }
        double q = std::round(d + x * scale) * step;
        if (std::isnan(x)) {
            q = 0.0;
            ++wave.clipCount;
        } else if (q > maximum || q < minimum) {
            q = q > maximum ? maximum : minimum;
            ++wave.clipCount;
            wave.clipPeak = std::fabs(x) > wave.clipPeak ? std::fabs(x) : wave.clipPeak;
        }
        const auto value = static_cast<int64_t>(q);
        if (bytes == 1) {
            p[0] = static_cast<unsigned char>(value + 128);
        } else {
            for (int b = 0; b < bytes; ++b)
                p[b] = static_cast<unsigned char>(static_cast<uint64_t>(value) >> (8 * b));
        }
    }
}

} // namespace ziqtest
