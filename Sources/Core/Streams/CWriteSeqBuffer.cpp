/*
 * Appends written bytes into a chain of allocator blocks. Only the last block is open: writePtr
 * and free track its unused tail. Earlier blocks are closed with their byte count recorded, and
 * closedCount holds the sum of those counts. getWriteCount, moveToBuffer and exportToStream take
 * the last block's length as currentSize less free, because its count field is still 0.
 */
#include "Core/Streams/CWriteSeqBuffer.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Text/CString.h"

namespace ziq {

CWriteSeqBuffer::CWriteSeqBuffer(int size) : blockSize(std::max(size, 1)) {}

CWriteSeqBuffer::~CWriteSeqBuffer()
{
    freeBlocks(0, blocks.getItemCount());
}

void CWriteSeqBuffer::freeBlocks(int from, int to)
{
    for (int i = from; i < to; ++i)
        CZiqMemAllocator::freemem(blocks[i].block);
}

long CWriteSeqBuffer::write(void const* buffer, int count)
{
    // Written as a subtraction so the sum cannot overflow: with 2147483000 bytes written, 647 more
    // pass and 648 are refused.
    if (count < 0 || count > INT_MAX - getWriteCount())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               CString("@ziqstr_CWriteSeqBuffer_write_BadCount Invalid byte count %1 (%2 bytes "
                                       "already written)."),
                               CString::itos(count, 0, 10), CString::itos(getWriteCount(), 0, 10));
    if (count == 0)
        return 0;
    auto src = static_cast<unsigned char const*>(buffer);
    if (count <= free) {
        std::memcpy(writePtr, src, count);
        writePtr += count;
        free -= count;
        return 0;
    }
    // Before the first write there is no block and free is 0, so nothing is closed and a block is
    // only allocated.
    int items = blocks.getItemCount();
    if (items > 0) {
        std::memcpy(writePtr, src, free);
        src += free;
        count -= free;
        // The free tail was just filled, so the closed block holds its full size.
        blocks[items - 1].count = currentSize;
        closedCount += currentSize;
    }
    // The rest of a request, however large, lands in one new block.
    currentSize = std::max(blockSize, count);
    auto block = static_cast<unsigned char*>(CZiqMemAllocator::allocmem(currentSize));
    blocks.add(CWriteBuffer{block, 0});
    std::memcpy(block, src, count);
    writePtr = block + count;
    free = currentSize - count;
    return 0;
}

int CWriteSeqBuffer::getWriteCount() const
{
    return blocks.getItemCount() == 0 ? 0 : closedCount + currentSize - free;
}

void CWriteSeqBuffer::clear()
{
    int items = blocks.getItemCount();
    if (items == 0)
        return;
    freeBlocks(0, items - 1);
    CWriteBuffer last = blocks[items - 1];
    blocks.setItemCount(1);
    blocks[0] = CWriteBuffer{last.block, 0};
    writePtr = last.block;
    // The kept block is emptied whole for reuse, with currentSize still its size.
    free = currentSize;
    closedCount = 0;
}

void CWriteSeqBuffer::moveToBuffer(CBuffer<unsigned char, 48, CZiqMemAllocator>& buffer)
{
    int items = blocks.getItemCount();
    if (items == 0) {
        buffer.clear();
    } else if (items == 1) {
        // The block itself becomes the buffer's storage; nothing is copied.
        buffer.clear();
        buffer.data = blocks[0].block;
        buffer.size = currentSize - free;
    } else {
        int total = getWriteCount();
        buffer.reset(total);
        unsigned char* out = buffer.getData();
        for (int i = 0; i < items; ++i) {
            // Closed blocks use their recorded count. The open one uses currentSize less free,
            // e.g. 4096 less 1000 gives 3096.
            int count = i + 1 < items ? blocks[i].count : currentSize - free;
            std::memcpy(out, blocks[i].block, count);
            out += count;
        }
        freeBlocks(0, items);
    }
    // No block is freed here: a single block now belongs to the buffer, and several were freed
    // above.
    blocks.setItemCount(0);
    free = 0;
    currentSize = 0;
    writePtr = nullptr;
    closedCount = 0;
}

long CWriteSeqBuffer::exportToStream(COutputStream& stream) const
{
    int items = blocks.getItemCount();
    for (int i = 0; i < items; ++i) {
        int count = i + 1 < items ? blocks[i].count : currentSize - free;
        if (long code = stream.write(blocks[i].block, count))
            return ZIQ_PASS_ERROR(code);
    }
    return 0;
}

} // namespace ziq
