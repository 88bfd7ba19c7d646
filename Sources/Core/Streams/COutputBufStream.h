#pragma once
// A buffer in front of another output stream, so that many small writes
// reach the target as few large ones. Owns its buffer, never its target.
#include "Core/Streams/COutputStream.h"

namespace ziq {

class COutputBufStream : public COutputStream {
public:
    COutputBufStream() = default;
    // Flushes waiting bytes; a failure can only be logged here.
    ~COutputBufStream() override;
    COutputBufStream(COutputBufStream const&) = delete;
    COutputBufStream& operator=(COutputBufStream const&) = delete;

    // Binds `target` with a buffer of `size` bytes; fails while bytes still wait.
    long open(COutputStream& target, int size);
    long write(void const* buffer, int count) override;
    // Hands the waiting bytes to the target; on failure they are dropped.
    long flush();

private:
    COutputStream* target = nullptr;
    CBuffer<unsigned char, 48, CZiqMemAllocator> buffer; // storage, never shrinks
    int size = 0;                                        // bytes of the buffer in use since open
    int fill = 0;
};

} // namespace ziq
