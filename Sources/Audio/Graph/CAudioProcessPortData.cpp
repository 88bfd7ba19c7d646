#include "Audio/Graph/CAudioProcessPortData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Audio/Graph/CAudioProcessPortDataDelayer.h"
#include "Core/Basics/ZiqAvx2Clone.h"

namespace ziq {

namespace {

// Whether x[0..n) holds a sample that is not finite: x * 0 is NaN for those
// alone and ±0 otherwise, and the bits of a NaN or-ed with anything of that
// kind stay a NaN, while those of zeros leave at most the sign. One pass
// without branches, also built for AVX2 and taken where the processor has
// it; the repair pass is rare.
ZIQ_AVX2_CLONE bool hasNonFinite(const double* x, int n)
{
    uint64_t acc = 0;
    for (int i = 0; i < n; ++i) {
        const double z = x[i] * 0.0;
        uint64_t bits;
        std::memcpy(&bits, &z, sizeof bits);
        acc |= bits;
    }
    return (acc & ~(uint64_t(1) << 63)) != 0;
}

} // namespace

CAudioProcessPortData::~CAudioProcessPortData()
{
    delayers.clear();
    // A producer may have stored into any descriptor blockById names.
    for (CAudioBlock& b : blocks)
        storeData(b, dspblk());
}

int CAudioProcessPortData::takeNonFiniteAsZero()
{
    int replaced = 0;
    const int n = getKeptBlockCount();
    for (int b = 0; b < n; ++b) {
        const dspblk& block = blocks[b].data;
        if (!block)
            continue;
        double* x = block.getData();
        const int length = std::min(std::max(sampleCount, 0), block.getSampleCapacity());
        if (!hasNonFinite(x, length))
            continue;
        for (int i = 0; i < length; ++i) {
            if (!std::isfinite(x[i])) {
                x[i] = 0.0;
                ++replaced;
            }
        }
    }
    replacedSampleCount += replaced;
    return replaced;
}

int CAudioProcessPortData::initConfig(double rate, const CAudioBlock* config, int count)
{
    if (count < 0)
        count = 0;
    if (count > MaxBlocks)
        count = MaxBlocks;
    bool same = rate == sampleRate && count == blockCount;
    for (int i = 0; same && i < count; ++i) {
        const CAudioBlock& given = config[i];
        const CAudioBlock& held = blocks[i];
        same = held.channel == CAudioBlock::channelOfId(given.channel) &&
               held.port == CAudioBlock::portOfId(given.channel) && held.channelGroup == given.channelGroup &&
               held.latency == given.latency;
    }
    if (same)
        return count;
    if (changeCounter)
        ++*changeCounter;
    sampleRate = rate;
    blockCount = count;
    for (int i = 0; i < count; ++i) {
        const int id = config[i].channel;
        CAudioBlock& b = blocks[i];
        b.channel = CAudioBlock::channelOfId(id);
        b.port = CAudioBlock::portOfId(id);
        b.channelGroup = config[i].channelGroup;
        b.latency = config[i].latency;
        if (id >= 0 && id < MaxBlocks)
            blockById[id] = &b;
    }
    return count;
}

} // namespace ziq
