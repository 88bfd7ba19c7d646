#pragma once
// The reader's decoding as one plain loop, a sample at a time from single
// bytes: the reference that the bulk decoding must match bit for bit
// (tests), and its baseline (benchmarks).
#include <cstdint>
#include <cstring>

namespace ziqtest {

inline double referenceDecodeSample(const unsigned char* p, bool isFloat, int bits)
{
    if (isFloat && bits == 32) {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    if (isFloat) {
        double v;
        std::memcpy(&v, p, 8);
        return v;
    }
    switch (bits) {
    case 8:
        return (p[0] - 128) * (1.0 / 128.0);
    case 16:
        return static_cast<int16_t>(p[0] | p[1] << 8) * (1.0 / 32768.0);
    case 24: {
        const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                               static_cast<uint32_t>(p[2]) << 24);
        return (v >> 8) * (1.0 / 8388608.0);
    }
    default: {
        const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
        return static_cast<int32_t>(v) * (1.0 / 2147483648.0);
    }
    }
}

// `count` frames of interleaved bytes into one array per channel.
inline void referenceDecode(const unsigned char* frames, int channels, bool isFloat, int bits, double* const* out,
                            int count)
{
    const int bytes = bits / 8;
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c)
            out[c][i] = referenceDecodeSample(frames + (static_cast<long>(i) * channels + c) * bytes, isFloat, bits);
}

} // namespace ziqtest
