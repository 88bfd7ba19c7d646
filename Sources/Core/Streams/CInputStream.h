#pragma once
// Source of bytes, with the little-endian primitives every stored record is
// read with. Readers trust nothing they read: counts and sizes are checked
// before they are used.
#include <cstdint>

#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Core/Streams/CCompressedBlock.h"

namespace ziq {

class CString;

class CInputStream : public CCheckedObject {
public:
    // Longest stream string (in UTF-8 bytes) a reader accepts.
    static constexpr int MaxStreamStringBytes = 0xF000;
    // Largest portion the default skip reads at a time.
    static constexpr int SkipChunkSize = 32768;

    virtual ~CInputStream() = default;

    // The next unread byte when the stream's bytes stay valid in memory after
    // the stream is gone, so a reader may keep a pointer; null otherwise.
    virtual unsigned char const* getDataPtr() const;
    // Bytes still to come when the stream knows them, else -1. Readers check
    // a count against it before they allocate for what the count promises.
    virtual long long getBytesLeft();
    // False when `count` things of at least `bytesEach` bytes cannot fit in
    // the bytes left (never false when those are unknown) or count < 0.
    bool canHold(long long count, long long bytesEach);
    // Moves past `count` bytes; a count below 1 does nothing.
    virtual long skip(int count);
    // Delivers exactly `count` bytes or fails; never a short read.
    virtual long read(void* buffer, int count) = 0;
    // Delivers up to `count` bytes and sets `count` to the number delivered
    // (0 at the end). The default is a full read.
    virtual long readStreamed(void* buffer, int& count);

    long readInt32(int& value);
    long readDouble(double& value);
    long readInt16(int& value);
    long readWord16LE(int& value);
    long readDWord32LE(long long& value);
    // Skips a blob: a 32-bit count, then that many bytes.
    long skipData();
    // A 32-bit byte count followed by that many bytes of UTF-8. Text that is
    // not valid UTF-8 (or holds a 0) is damage and refused; `text` is then
    // empty.
    long readString(CString& text);
    // Offset of the first byte that does not start a valid UTF-8 form (an
    // overlong form, a surrogate, a 0 or a cut form included); -1 when all
    // `count` bytes are valid text.
    static int findInvalidUTF8(unsigned char const* bytes, int count);
    // A file tag as its four characters in stored order ("RIFF"); a byte
    // that is no printable character shows as \xNN.
    static CString tagText(uint32_t tag);
    // `width` bytes of 8-bit characters, cut at the first 0 byte.
    long readStringField(int width, CString& text);

    // Reads one compressed block whose identifier must be `id` and replaces
    // `data` with its raw bytes. The zlib stream must end exactly after the
    // stated size. The inflater reads ahead, so a block is the last thing read
    // from its stream. A block whose stated size is above `maxSize` is
    // refused before anything is inflated. On any failure `data` is left as
    // it was.
    long readCompressedData(CBuffer<unsigned char, 48, CZiqMemAllocator>& data, int id,
                            int maxSize = MaxCompressedBlockSize);
};

} // namespace ziq
