#pragma once
// A positioned view of a stream that cannot seek (a pipe, a FIFO): the
// position counts the bytes read, and moving it forward reads past the bytes
// between. Its size is unknown until the stream ends, so getSize fails and
// a reader measures what it holds by reading.
#include "Core/Streams/CPosStream.h"

namespace ziq {

class CForwardReader : public CPosInputStream {
public:
    // The source must outlive this object.
    explicit CForwardReader(CInputStream& source) : source(source) {}

    long getPosition(long long& position) override;
    // Forward only; a position behind the current one fails.
    long setPosition(long long position) override;
    long getSize(long long& size) override;
    long long getBytesLeft() override { return -1; }

    long skip(int count) override;
    long read(void* buffer, int count) override;
    // Fills `count` bytes unless the stream ends first (the source may
    // deliver less at a time).
    long readStreamed(void* buffer, int& count) override;

private:
    CInputStream& source;
    long long position = 0;
};

} // namespace ziq
