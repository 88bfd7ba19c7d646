/*
 * Supplies the default reading operations that every input stream builds on its own read. These
 * cover skipping by reading, little-endian integers, length-prefixed UTF-8 strings and fixed-width
 * text fields. They also read compressed blocks made of a tag, a size checked with adler32 and a
 * zlib body. readStreamed and skip fall back to read. A getBytesLeft of -1 means unknown, and
 * canHold then lets any count through.
 */
#include "Core/Streams/CInputStream.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CInputZipStream.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Text/CAsciiRun.h"
#include "Core/Text/CString.h"
#include "Core/Text/CUTF8Decoder.h"

namespace ziq {

namespace {

using CByteBuffer = CBuffer<unsigned char, 48, CZiqMemAllocator>;

// Output room of a compressed block before any data has arrived.
constexpr int FirstInflateRoom = 64 * 1024;

long fail(int line, char const* message, CString const& arg1 = CString::EmptyString,
          CString const& arg2 = CString::EmptyString)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, getFullName(), CString(message), arg1, arg2);
}

CString decimal(long long value)
{
    return CString::itos(value, 0, 10);
}

} // namespace

unsigned char const* CInputStream::getDataPtr() const
{
    return nullptr;
}

long long CInputStream::getBytesLeft()
{
    return -1;
}

// Divides instead of multiplying, so a huge count cannot overflow. For example, count 1000 with
// bytesEach 8 against 7999 bytes left gives 7999/8 = 999, which is less than 1000, so the answer
// is false.
bool CInputStream::canHold(long long count, long long bytesEach)
{
    if (count < 0)
        return false;
    long long const left = getBytesLeft();
    if (left < 0 || bytesEach <= 0)
        return true;
    return count <= left / bytesEach;
}

long CInputStream::skip(int count)
{
    if (count < 1)
        return 0;
    CByteBuffer scratch;
    // One scratch buffer of at most SkipChunkSize bytes is reused for every portion, so a large
    // skip costs no more memory than that.
    scratch.reset(std::min(count, SkipChunkSize));
    while (count > 0) {
        int portion = std::min(count, scratch.getSize());
        if (long code = read(scratch.getData(), portion))
            return ZIQ_PASS_ERROR(code);
        count -= portion;
    }
    return 0;
}

long CInputStream::readStreamed(void* buffer, int& count)
{
    return read(buffer, count);
}

long CInputStream::readInt32(int& value)
{
    // The four bytes are copied as they lie, in host order, unlike the explicitly little-endian
    // readers below.
    return read(&value, 4);
}

long CInputStream::readDouble(double& value)
{
    if (long code = read(&value, 8))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CInputStream::readInt16(int& value)
{
    unsigned char bytes[2];
    if (long code = read(bytes, 2))
        return ZIQ_PASS_ERROR(code);
    // The high byte is signed. For example, bytes FE FF give -1*256 + 254 = -2.
    value = static_cast<signed char>(bytes[1]) * 256 + bytes[0];
    return 0;
}

long CInputStream::readWord16LE(int& value)
{
    unsigned char bytes[2];
    if (long code = read(bytes, 2))
        return ZIQ_PASS_ERROR(code);
    // Both bytes are unsigned. For example, FE FF gives 65534.
    value = bytes[1] * 256 + bytes[0];
    return 0;
}

long CInputStream::readDWord32LE(long long& value)
{
    unsigned char bytes[4];
    if (long code = read(bytes, 4))
        return ZIQ_PASS_ERROR(code);
    // Each byte is widened before shifting, so bit 31 cannot make the result negative. For
    // example, FF FF FF FF gives 4294967295.
    value = static_cast<long long>(bytes[0]) | static_cast<long long>(bytes[1]) << 8 |
            static_cast<long long>(bytes[2]) << 16 | static_cast<long long>(bytes[3]) << 24;
    return 0;
}

long CInputStream::skipData()
{
    int count = 0;
    if (long code = readInt32(count))
        return ZIQ_PASS_ERROR(code);
    // A blob count is unsigned; one of 2 GB or more is damage, not a length.
    if (count < 0)
        return fail(__LINE__, "@ziqstr_CInputStream_skipData_BadCount Invalid data length %1 in skipData().",
                    decimal(static_cast<unsigned>(count)));
    return skip(count);
}

int CInputStream::findInvalidUTF8(unsigned char const* bytes, int count)
{
    unsigned char const* p = bytes;
    // A negative count is treated as empty, so the result is -1.
    unsigned char const* const end = bytes + (count > 0 ? count : 0);
    while (p < end) {
        // Runs of ASCII are passed in one step; only the bytes after a run go through the decoder.
        p += CAsciiRun::length(p, int(end - p));
        if (p == end)
            break;
        int used = 0;
        // A 0 would cut the text short wherever it is used; a cut form, a
        // byte that starts none and an invalid form are no text either.
        if (CUTF8Decoder::decode(p, int(end - p), used) <= 0)
            return static_cast<int>(p - bytes);
        // The result is the offset of the first unacceptable byte, or -1 when every byte is valid
        // text.
        p += used;
    }
    return -1;
}

long CInputStream::readString(CString& text)
{
    // The text is emptied first, so any failure below leaves it empty.
    text.setLength(0, false);
    int count = 0;
    if (long code = readInt32(count))
        return ZIQ_PASS_ERROR(code);
    // The count is unsigned: 2 GB or more is as wrong as anything above the limit.
    if (static_cast<unsigned>(count) > static_cast<unsigned>(MaxStreamStringBytes))
        return fail(__LINE__,
                    "@ziqstr_CInputStream_readString_StringDataTooLong String length %1 too long in readString().",
                    decimal(static_cast<unsigned>(count)));
    if (count == 0)
        return 0;

    CByteBuffer bytes;
    bytes.reset(count);
    if (long code = read(bytes.getData(), count))
        return ZIQ_PASS_ERROR(code);

    unsigned char const* const start = bytes.getData();
    int const bad = findInvalidUTF8(start, count);
    if (bad >= 0)
        return fail(__LINE__,
                    "@ziqstr_CInputStream_readString_BadText Invalid UTF-8 text at byte %1 of %2 in "
                    "readString().",
                    decimal(bad), decimal(count));
    // Assigned only after the whole byte run has passed the check, so no partial text is ever
    // stored.
    text.assignUTF8(start, count);
    return 0;
}

long CInputStream::readStringField(int width, CString& text)
{
    text.assign("", 0);
    if (width < 0)
        return fail(__LINE__,
                    "@ziqstr_CInputStream_readStringField_BadWidth Invalid field width %1 in readStringField().",
                    decimal(width));
    if (width == 0)
        return 0;
    // width bytes are read straight into the string's 8-bit storage and then cut at the first
    // zero. For example, "AB\0\0" with width 4 becomes "AB".
    text.setLength(width, false);
    if (long code = read(text.getData8(), width)) {
        text.setLength(0, false);
        return ZIQ_PASS_ERROR(code);
    }
    text.findZeroAndShrink();
    return 0;
}

// Shows the four bytes low byte first, keeping printable ones and writing a backslash or anything
// else as \xNN. The 17 bytes fit the worst case of four escapes plus the terminator.
CString CInputStream::tagText(uint32_t tag)
{
    char text[17];
    char* out = text;
    for (int i = 0; i < 4; ++i) {
        unsigned const c = tag >> (8 * i) & 0xFF;
        if (c >= 32 && c < 127 && c != '\\')
            *out++ = static_cast<char>(c);
        else
            out += std::snprintf(out, 5, "\\x%02X", c);
    }
    *out = 0;
    return CString(text);
}

long CInputStream::readCompressedData(CBuffer<unsigned char, 48, CZiqMemAllocator>& data, int id, int maxSize)
{
    unsigned char idBytes[4];
    if (long code = read(idBytes, 4))
        return ZIQ_PASS_ERROR(code);
    int readId = 0;
    std::memcpy(&readId, idBytes, 4);
    if (readId != id)
        return fail(__LINE__,
                    "@ziqstr_CInputStream_readCompressedData_InvalidData Invalid ID encountered when reading "
                    "compressed data (expected '%1', read '%2').",
                    tagText(static_cast<uint32_t>(id)), tagText(static_cast<uint32_t>(readId)));

    unsigned char sizeBytes[4];
    unsigned char checkBytes[4];
    if (long code = read(sizeBytes, 4))
        return ZIQ_PASS_ERROR(code);
    if (long code = read(checkBytes, 4))
        return ZIQ_PASS_ERROR(code);

    int stored = 0;
    std::memcpy(&stored, checkBytes, 4);
    // The checksum covers only the four size bytes and not the compressed data.
    int computed = static_cast<int>(adler32(adler32(0, nullptr, 0), sizeBytes, 4));
    if (stored != computed)
        return fail(__LINE__,
                    "@ziqstr_CInputStream_readCompressedData_HeadCRC Invalid CRC encountered when reading "
                    "compressed data (expected %1, read %2).",
                    decimal(stored), decimal(computed));

    int size = 0;
    // Decoding the size through a memory reader uses the same readInt32 byte order as the stream
    // itself.
    CMemoryReader sizeReader(sizeBytes, 4);
    if (long code = sizeReader.readInt32(size))
        return ZIQ_PASS_ERROR(code);
    // The bound is the smaller of the caller's maxSize and MaxCompressedBlockSize.
    int const limit = maxSize < MaxCompressedBlockSize ? maxSize : MaxCompressedBlockSize;
    if (size < 0 || size > limit)
        return fail(__LINE__,
                    "@ziqstr_CInputStream_readCompressedData_BadSize Invalid size %1 encountered when reading "
                    "compressed data (limit %2).",
                    decimal(static_cast<unsigned>(size)), decimal(limit));

    // The size is only a claim: the room grows as inflated bytes arrive, so
    // a forged header costs no more memory than the data behind it.
    CByteBuffer raw;
    raw.reset(std::min(size, FirstInflateRoom));
    CInputZipStream zip;
    if (long code = zip.open(this))
        return ZIQ_PASS_ERROR(code);
    // A header of size 0 with nothing behind it is an empty block too, as
    // stored blocks may hold it; a zlib stream that follows is checked.
    if (size > 0 || zip.hasPendingInput()) {
        int filled = 0;
        for (;;) {
            if (long code = zip.read(raw.getData() + filled, raw.getSize() - filled))
                return ZIQ_PASS_ERROR(code);
            filled = raw.getSize();
            if (filled == size)
                break;
            // Room doubles until it passes half the claim and then jumps straight to the claim.
            // For example, a 200 KB claim grows 64 KB, then 128 KB, then 200 KB.
            raw.increaseCapacity(filled > size / 2 ? size : filled * 2);
        }
        if (long code = zip.checkEnd())
            return ZIQ_PASS_ERROR(code);
    }
    if (long code = zip.close())
        return ZIQ_PASS_ERROR(code);
    // data takes the bytes only on success; on any failure above, data keeps what it held.
    data.takeOver(raw);
    return 0;
}

} // namespace ziq
