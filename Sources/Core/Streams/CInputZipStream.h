#pragma once
// Inflating filter: produces the decompressed bytes of a zlib stream pulled
// from a source stream. Compressed bytes are pulled ahead in portions of up
// to 32768 bytes; whatever the zlib stream does not need is lost on close.
#include <zlib.h>

#include "Core/Streams/CInputStream.h"

namespace ziq {

class CInputZipStream : public CInputStream {
public:
    static constexpr int StagingSize = 32768;

    CInputZipStream();
    // Closes an open stream; a failure can only be logged here.
    ~CInputZipStream() override;
    CInputZipStream(CInputZipStream const&) = delete;
    CInputZipStream& operator=(CInputZipStream const&) = delete;

    // Closes the stream if open, pulls the first compressed bytes from
    // `source` and starts inflating. On failure the stream stays closed.
    long open(CInputStream* source);
    // Produces exactly `count` decompressed bytes.
    long read(void* buffer, int count) override;
    // Fails unless the zlib stream, trailer included, ends here: a stream
    // that holds more bytes than were read is refused.
    long checkEnd();
    long close();
    // Refills the staging buffer from the source.
    long fillInput();
    // Whether compressed bytes wait that zlib has not taken yet; none right
    // after open() means the source had nothing left.
    bool hasPendingInput() const { return zs.avail_in > 0; }

    static void* zliballoc(void* opaque, unsigned int items, unsigned int size);
    static void zlibfree(void* opaque, void* p);

private:
    CBuffer<unsigned char, 48, CZiqMemAllocator> staging;
    z_stream zs;
    CInputStream* source = nullptr;
};

} // namespace ziq
