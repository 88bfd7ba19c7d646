#include "Audio/Graph/CAudioProcessPortData.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

#include "Audio/Graph/CAudioProcessPortDataDelayer.h"

namespace ziq {

namespace {

// Whether x[0..n) holds a sample that is not finite: x * 0 is NaN for those
// alone and ±0 otherwise, and the bits of a NaN or-ed with anything of that
// kind stay a NaN. One pass without branches; the repair pass is rare.
bool hasNonFinite(const double* x, int n)
{
    const __m128d zero = _mm_setzero_pd();
    __m128d acc0 = zero;
    __m128d acc1 = zero;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        acc0 = _mm_or_pd(acc0, _mm_mul_pd(_mm_loadu_pd(x + i), zero));
        acc1 = _mm_or_pd(acc1, _mm_mul_pd(_mm_loadu_pd(x + i + 2), zero));
    }
    for (; i < n; ++i)
        acc0 = _mm_or_pd(acc0, _mm_mul_sd(_mm_load_sd(x + i), zero));
    const __m128d acc = _mm_or_pd(acc0, acc1);
    return _mm_movemask_pd(_mm_cmpunord_pd(acc, acc)) != 0;
}

} // namespace

CAudioProcessPortData::~CAudioProcessPortData()
{
    delayers.clear();
    // A producer may have stored into any descriptor blockById names.
    for (CAudioBlock& b : blocks)
        storeData(b, dspblk());
}

void CAudioProcessPortData::releaseData()
{
    const int n = getKeptBlockCount();
    for (int i = 0; i < n; ++i)
        storeData(blocks[i], dspblk());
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
        same = held.channel == CAudioBlock::channelOfId(given.channel)
               && held.port == CAudioBlock::portOfId(given.channel) && held.channelGroup == given.channelGroup
               && held.latency == given.latency;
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
