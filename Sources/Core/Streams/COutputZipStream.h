#pragma once
// Deflating filter: compresses what is written to it into a target stream,
// in writes of 32768 bytes and one final write of the rest.
#include <zlib.h>

#include "Core/Streams/COutputStream.h"

namespace ziq {

class COutputZipStream : public COutputStream {
public:
    static constexpr int StagingSize = 32768;

    COutputZipStream();
    // Closes an open stream (finishing it into the target); a failure can
    // only be logged here.
    ~COutputZipStream() override;
    COutputZipStream(COutputZipStream const&) = delete;
    COutputZipStream& operator=(COutputZipStream const&) = delete;

    // Closes the stream if open, then starts a zlib stream at `level`
    // (-1 for zlib's default) written to `target`.
    long open(COutputStream* target, int level);
    long write(void const* buffer, int count) override;
    // Finishes the zlib stream into the target and ends the zlib state.
    long close();

    static void* zliballoc(void* opaque, unsigned int items, unsigned int size);
    static void zlibfree(void* opaque, void* p);

private:
    CBuffer<unsigned char, 48, CZiqMemAllocator> staging;
    z_stream zs;
    COutputStream* target = nullptr;
};

} // namespace ziq
