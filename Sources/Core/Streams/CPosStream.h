#pragma once
// Streams with a 64-bit position and size. The positioned input and output
// streams inherit their interfaces virtually, so a class that is also a file
// (itself a CPosStream) holds a single position interface.
#include "Core/Memory/CCheckedObject.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"

namespace ziq {

class CPosStream : public CCheckedObject {
public:
    virtual ~CPosStream() = default;

    virtual long getPosition(long long& position) = 0;
    virtual long setPosition(long long position) = 0;
    virtual long getSize(long long& size) = 0;

    // For readers that hold a whole stream in a 32-bit count: fail at 2 GB.
    long getPositionInt32(int& position);
    long getSizeInt32(int& size);
};

class CPosInputStream : public virtual CInputStream, public virtual CPosStream {
public:
    // Size less position; -1 when either cannot be told.
    long long getBytesLeft() override;
};

class CPosOutputStream : public virtual COutputStream, public virtual CPosStream {};

} // namespace ziq
