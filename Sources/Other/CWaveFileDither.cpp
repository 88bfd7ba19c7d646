// CWaveFile quantisation: doubles into the file's sample encoding, with
// triangular dither from one RANMAR generator per channel for integers.
#include <cmath>
#include <cstring>
#include <sys/time.h>

#include "Other/CWaveFile.h"
#include "Other/CWaveFileCodes.h"

namespace ziq {

namespace {

// Differs between runs (clock) and between processes started at the same
// moment (the stack address).
int32_t initialSeed()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    volatile int marker = 0;
    const auto stack = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&marker));
    const auto clock = static_cast<uint32_t>((now.tv_sec % 1000) * 1000000 + now.tv_usec);
    return static_cast<int32_t>(clock ^ stack);
}

} // namespace

std::atomic<int32_t> CWaveFile::rndinit{initialSeed()};

void CWaveFile::CDitherGenerator::init(int ij, int kl)
{
    int i = (ij / 177) % 177 + 2;
    int j = ij % 177 + 2;
    int k = (kl / 169) % 178 + 1;
    int l = kl % 169;
    for (double& value : u) {
        double s = 0.0;
        double t = 0.5;
        for (int bit = 0; bit < 24; ++bit) {
            const int m = (((i * j) % 179) * k) % 179;
            i = j;
            j = k;
            k = m;
            l = (53 * l + 1) % 169;
            if ((l * m) % 64 >= 32)
                s += t;
            t *= 0.5;
        }
        value = s;
    }
    c = 362436.0 / 16777216.0;
    cd = 7654321.0 / 16777216.0;
    cm = 16777213.0 / 16777216.0;
    i97 = 97;
    j97 = 33;
}

double CWaveFile::CDitherGenerator::next()
{
    double uni = u[i97 - 1] - u[j97 - 1];
    if (uni < 0.0)
        uni += 1.0;
    u[i97 - 1] = uni;
    if (--i97 == 0)
        i97 = 97;
    if (--j97 == 0)
        j97 = 97;
    c -= cd;
    if (c < 0.0)
        c += cm;
    uni -= c;
    if (uni < 0.0)
        uni += 1.0;
    return uni;
}

void CWaveFile::initDither()
{
    if (isFloat)
        return;
    ditherShift = physicalBits - realBits;
    ditherScale = int64_t(1) << (realBits - 1);
    ditherGenerators.setItemCount(channelCount);
    for (int ch = 0; ch < channelCount; ++ch) {
        const int32_t seed = rndinit.fetch_add(1);
        int ij = seed % 31329;
        int kl = (seed / 31329) % 30082;
        if (ij < 0 || ij > 31328 || kl < 0 || kl > 30081) {
            ij = 1802;
            kl = 9373;
        }
        ditherGenerators[ch].init(ij, kl);
    }
}

void CWaveFile::writeDataToBufInterleaved(int channel, const double* src, unsigned char* dest, int count)
{
    unsigned char* p = dest + channel * (physicalBits / 8);
    if (isFloat) {
        for (int i = 0; i < count; ++i, p += blockAlign) {
            if (physicalBits == 32) {
                const float value = static_cast<float>(src[i]);
                std::memcpy(p, &value, 4);
            } else {
                std::memcpy(p, &src[i], 8);
            }
        }
        return;
    }
    CDitherGenerator* generator = channel < ditherGenerators.getItemCount() ? &ditherGenerators[channel] : nullptr;
    const double scale = static_cast<double>(ditherScale);
    const double step = std::ldexp(1.0, ditherShift);
    // The limits of the real depth, placed in the container: for a real
    // depth below the container the padding bits stay zero also when clipped.
    const double maximum = (scale - 1.0) * step;
    const double minimum = -scale * step;
    const int bytes = physicalBits / 8;
    for (int i = 0; i < count; ++i, p += blockAlign) {
        const double x = src[i];
        double d = 0.0;
        if (generator) {
            const double r1 = generator->next();
            const double r2 = generator->next();
            d = (r1 + r2) * 16777216.0 / 16777215.0 - 1.0;
        }
        double q = std::round(d + x * scale) * step;
        // Rounding and the limits stay in double precision, so no value of
        // any size (or NaN, which is written as silence) reaches an integer
        // conversion out of range.
        if (std::isnan(x)) {
            q = 0.0;
            ++clipCount;
        } else if (q > maximum || q < minimum) {
            q = q > maximum ? maximum : minimum;
            ++clipCount;
            clipPeak = std::fabs(x) > clipPeak ? std::fabs(x) : clipPeak;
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

} // namespace ziq
