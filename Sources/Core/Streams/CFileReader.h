#pragma once
// Unbuffered positioned input from a file; "-" reads standard input.
#include "Core/Streams/CFileBase.h"
#include "Core/Streams/CPosStream.h"

namespace ziq {

class CFileReader : public CPosInputStream, public CFileBase {
public:
    CFileReader() = default;
    ~CFileReader() override;

    // Read-only, or with readWrite for reading and writing (created when
    // missing). Only a regular file is kept, unless acceptStream lets a
    // read-only open keep a FIFO or a character device: the open then waits
    // for a FIFO's writer, as reading a named stream means to.
    long open(const CString& fileName, bool readWrite, bool acceptStream = false);

    long skip(int count) override;
    long read(void* buffer, int count) override;
    long readStreamed(void* buffer, int& count) override;
};

} // namespace ziq
