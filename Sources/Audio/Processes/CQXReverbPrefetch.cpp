#include "Audio/Processes/CQXReverbPrefetch.h"

#include <algorithm>

namespace ziq {

namespace {

constexpr uintptr_t CQXReverbPrefetchLine = 64;

std::atomic<int64_t> CQXReverbPrefetchProcessBytes{0};

} // namespace

std::atomic<int64_t>& CQXReverbPrefetch::processRingBytes()
{
    return CQXReverbPrefetchProcessBytes;
}

CQXReverbPrefetch::CQXReverbPrefetch(std::atomic<int64_t>& shared) : total(shared)
{
    total.fetch_add(0, std::memory_order_relaxed);
}

bool CQXReverbPrefetch::publish(int64_t bytes)
{
    if (bytes == published)
        return total.load(std::memory_order_relaxed) >= ThresholdBytes;
    const int64_t change = bytes - published;
    published = bytes;
    return total.fetch_add(change, std::memory_order_relaxed) + change >= ThresholdBytes;
}

namespace {

// The pieces of n samples from `delay` back of a ring's write position (a
// delay below 0: ahead of it, within the ring); entries without a block are
// left out.
int ringPieces(const dspblk* ring, uint32_t entries, int32_t counter, int delay, uint32_t length, uint32_t guard, int n,
               CQXReverbPrefetch::CPiece* pieces, int maxPieces)
{
    if (entries == 0 || !ring || delay > counter)
        return 0;
    const auto at = CDSPModDelay::ringPosition(counter, delay, int(length), int(entries));
    uint32_t entry = uint32_t(at.entry);
    uint32_t offset = uint32_t(at.offset);
    const uint32_t span = length + guard;
    int written = 0;
    for (int left = n, k = 0; left > 0 && k < maxPieces; ++k) {
        const int count = int(std::min(uint32_t(left), span - offset));
        const dspblk block = ring[entry];
        if (block)
            pieces[written++] = {block.getData() + offset, count};
        left -= count;
        // Past the block's end, or into its guard, as far into the next.
        offset = offset + uint32_t(count) - length;
        if (++entry == entries)
            entry = 0;
    }
    return written;
}

void askPieces(const CQXReverbPrefetch::CPiece* pieces, int count)
{
    for (int k = 0; k < count; ++k) {
        const auto from = reinterpret_cast<uintptr_t>(pieces[k].data);
        const uintptr_t end = from + uintptr_t(pieces[k].count) * sizeof(double);
        for (uintptr_t at = from & ~(CQXReverbPrefetchLine - 1); at < end; at += CQXReverbPrefetchLine)
            __builtin_prefetch(reinterpret_cast<const void*>(at), 0, 3);
    }
}

} // namespace

int CQXReverbPrefetch::streamPieces(const CModQXReverbDelay& op, int delay, int n, CPiece* pieces)
{
    if (delay < 0)
        return 0;
    return ringPieces(op.getRingEntries(), uint32_t(op.getBlockCount()), op.getWriteCounter(), delay,
                      uint32_t(op.getBlockLength()), uint32_t(op.getGuardLength()), n, pieces, MaxPieces);
}

int CQXReverbPrefetch::lanePieces(const CQXReverbLaneGroup& group, int j, int n, CPiece* pieces)
{
    // The lane's tap span while it has room before the guard; past it, or
    // where the lane looks its span up again, the ring from its counter.
    int32_t room = group.tapRoom[j];
    int written = 0;
    if (room > group.guardLength) {
        const int count = std::min(n, int(room));
        pieces[written++] = {group.lanes.tap[j], count};
        n -= count;
    } else {
        room = 0;
    }
    if (n <= 0)
        return written;
    return written + ringPieces(group.ring[j], uint32_t(group.ringEntries[j]), group.counter[j],
                                group.loopDelay[j] - room, uint32_t(group.blockLength), uint32_t(group.guardLength), n,
                                pieces + written, MaxPieces - written);
}

bool CQXReverbPrefetch::countRings(CStructArray<CModQXReverbDelay, 32>& ops, int count, bool unchanged)
{
    const bool recount = count != countedOps || (unchanged ? !countedUnchanged : --blocksToRecount <= 0);
    countedUnchanged = unchanged;
    if (recount) {
        int64_t samples = 0;
        for (int i = 0; i < count; ++i)
            samples += int64_t(ops[i].getBlockCount()) * ops[i].getBlockSamples();
        countedOps = count;
        blocksToRecount = RecountBlocks;
        return publish(samples * int64_t(sizeof(double)));
    }
    return total.load(std::memory_order_relaxed) >= ThresholdBytes;
}

// Only the taps: the loop kernels ask for their lines ahead themselves, and
// the sums for the output taps; asking for those here as well was slower
// where measured.
void CQXReverbPrefetch::askTaps(CStructArray<CModQXReverbDelay, 32>& ops, int count, int n)
{
    if (n < 1)
        return;
    const int length = std::min(n, MaxSamples);
    CPiece pieces[MaxPieces];
    for (int i = 0; i < count; ++i) {
        CModQXReverbDelay& op = ops[i];
        if (op.isFeedbackEnabled())
            askPieces(pieces, streamPieces(op, op.getFeedbackTap().delay, length, pieces));
    }
}

void CQXReverbPrefetch::askLaneTaps(const CQXReverbLaneGroup* groups, int groupCount, int n)
{
    if (n < 1)
        return;
    const int length = std::min(n, MaxSamples);
    CPiece pieces[MaxPieces];
    for (int g = 0; g < groupCount; ++g) {
        const CQXReverbLaneGroup& group = groups[g];
        for (int k = 0; k < group.liveCount; ++k)
            askPieces(pieces, lanePieces(group, group.live[k], length, pieces));
    }
}

} // namespace ziq
