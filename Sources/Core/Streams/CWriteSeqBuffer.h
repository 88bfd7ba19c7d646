#pragma once
// Output stream that appends into a chain of pool blocks, so a record of any
// size is written without being copied on growth. The bytes are then moved
// into one byte buffer (a single block is handed over without a copy) or
// copied to another stream.
#include "Core/Containers/CArray.h"
#include "Core/Streams/COutputStream.h"

namespace ziq {

class CWriteSeqBuffer : public COutputStream {
public:
    struct CWriteBuffer {
        unsigned char* block;
        int count; // set when the block is closed
    };

    // `blockSize` is the smallest size of a new block.
    explicit CWriteSeqBuffer(int blockSize);
    ~CWriteSeqBuffer() override;
    CWriteSeqBuffer(CWriteSeqBuffer const&) = delete;
    CWriteSeqBuffer& operator=(CWriteSeqBuffer const&) = delete;

    // Appends; fails only for a negative count or a total above 2 GB.
    long write(void const* buffer, int count) override;

    int getWriteCount() const;
    // Empties the sequence; the last block is kept for the next writes.
    void clear();
    // Gives every byte to `buffer`, replacing its contents, and empties the sequence.
    void moveToBuffer(CBuffer<unsigned char, 48, CZiqMemAllocator>& buffer);
    // Writes every byte to `stream` in order; the sequence is unchanged.
    long exportToStream(COutputStream& stream) const;

private:
    void freeBlocks(int from, int to);

    int blockSize;
    int free = 0;
    int currentSize = 0;
    unsigned char* writePtr = nullptr;
    int closedCount = 0; // bytes in the closed blocks
    CArray<CWriteBuffer, 32> blocks;
};

} // namespace ziq
