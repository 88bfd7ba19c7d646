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

int CQXReverbPrefetch::streamPieces(const CModQXReverbDelay& op, int delay, int n, CPiece* pieces)
{
    const uint32_t entries = uint32_t(op.getBlockCount());
    const int32_t counter = op.getWriteCounter();
    if (entries == 0 || delay < 0 || delay > counter)
        return 0;
    const uint32_t length = uint32_t(op.getBlockLength());
    const auto at = CDSPModDelay::ringPosition(counter, delay, int(length), int(entries));
    uint32_t entry = uint32_t(at.entry);
    uint32_t offset = uint32_t(at.offset);
    const uint32_t span = length + uint32_t(op.getGuardLength());
    int written = 0;
    for (int left = n, k = 0; left > 0 && k < MaxPieces; ++k) {
        const int count = int(std::min(uint32_t(left), span - offset));
        const dspblk block = op.getBlock(int(entry));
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

void CQXReverbPrefetch::beforeBlock(CStructArray<CModQXReverbDelay, 32>& ops, int count, int n)
{
    bool asks;
    if (count != countedOps || --blocksToRecount <= 0) {
        int64_t samples = 0;
        for (int i = 0; i < count; ++i)
            samples += int64_t(ops[i].getBlockCount()) * ops[i].getBlockSamples();
        countedOps = count;
        blocksToRecount = RecountBlocks;
        asks = publish(samples * int64_t(sizeof(double)));
    } else {
        asks = total.load(std::memory_order_relaxed) >= ThresholdBytes;
    }
    if (!asks || n < 1)
        return;
    // Only the taps: the loop kernels ask for their lines ahead themselves,
    // and the sums for the output taps; asking for those here as well was
    // slower where measured.
    const int length = std::min(n, MaxSamples);
    CPiece pieces[MaxPieces];
    for (int i = 0; i < count; ++i) {
        CModQXReverbDelay& op = ops[i];
        if (!op.isFeedbackEnabled())
            continue;
        const int pieceCount = streamPieces(op, op.getFeedbackTap().delay, length, pieces);
        for (int k = 0; k < pieceCount; ++k) {
            const auto from = reinterpret_cast<uintptr_t>(pieces[k].data);
            const uintptr_t end = from + uintptr_t(pieces[k].count) * sizeof(double);
            for (uintptr_t at = from & ~(CQXReverbPrefetchLine - 1); at < end; at += CQXReverbPrefetchLine)
                __builtin_prefetch(reinterpret_cast<const void*>(at), 0, 3);
        }
    }
}

} // namespace ziq
