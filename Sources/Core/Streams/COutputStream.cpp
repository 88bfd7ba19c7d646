/*
 * Implements the formatted writes of output streams on top of the single write() that each
 * subclass supplies. Integers and doubles go out as their raw bytes. Text is encoded to UTF-8 in a
 * small stage array and passed on in pieces. Counted strings are encoded into a memory buffer
 * first so that their byte count can lead. writeCompressedData writes a checked header, then
 * streams the block through a deflating filter back into this same stream.
 */
#include "Core/Streams/COutputStream.h"

#include <zlib.h>

#include "Core/Streams/COutputZipStream.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "Core/Text/CString.h"

namespace ziq {

namespace {

// Stores the low 32 bits least significant byte first, whatever the machine's byte order.
void putLE32(unsigned char* out, unsigned value)
{
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
    out[2] = static_cast<unsigned char>(value >> 16);
    out[3] = static_cast<unsigned char>(value >> 24);
}

// Bytes gathered before they are handed to the stream; one more for the NUL.
constexpr int StageSize = 128;

} // namespace

long COutputStream::writeByte(int value)
{
    unsigned char byte = static_cast<unsigned char>(value);
    return write(&byte, 1);
}

long COutputStream::writeInt32(int value)
{
    return write(&value, 4);
}

long COutputStream::writeDWord32LE(long long value)
{
    unsigned char bytes[4];
    // Only the low 32 bits survive the cast; for example 0x100000005 is written as 05 00 00 00.
    putLE32(bytes, static_cast<unsigned>(value));
    return write(bytes, 4);
}

long COutputStream::writeDouble(double value)
{
    return write(&value, 8);
}

template <typename T>
long COutputStream::writeTextInner(T const* text, bool withNul)
{
    unsigned char stage[StageSize + 1];
    int used = 0;
    // Stops at the first zero unit, so the terminator is never encoded; withNul supplies it
    // afterwards.
    for (; *text; ++text) {
        // 8-bit units are code points 0..255; 32-bit ones are taken unsigned.
        unsigned c = static_cast<unsigned>(*text);
        if constexpr (sizeof(T) == 1)
            c &= 0xFF;
        if (c < 0x80) {
            // The stage keeps one spare byte past StageSize for the NUL. Flushing only when the
            // stage is full keeps used at most StageSize after the loop.
            if (used == StageSize) {
                if (long code = write(stage, used))
                    return ZIQ_PASS_ERROR(code);
                used = 0;
            }
            stage[used++] = static_cast<unsigned char>(c);
            continue;
        }
        // A form takes up to four bytes, so the stage is emptied first when fewer than four are
        // free. Example: used 125 flushes before a 3-byte form, while used 124 still fits a 4-byte
        // form and reaches 128.
        if (used > StageSize - 4) {
            if (long code = write(stage, used))
                return ZIQ_PASS_ERROR(code);
            used = 0;
        }
        // Example: U+00E9 gives 0xC3 0xA9, and U+20AC gives 0xE2 0x82 0xAC.
        if (c < 0x800) {
            stage[used++] = static_cast<unsigned char>(0xC0 | c >> 6);
            stage[used++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue; // surrogates cannot be carried
            stage[used++] = static_cast<unsigned char>(0xE0 | c >> 12);
            stage[used++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            stage[used++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c <= 0x10FFFF) {
            stage[used++] = static_cast<unsigned char>(0xF0 | c >> 18);
            stage[used++] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            stage[used++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            stage[used++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    if (withNul)
        stage[used++] = 0;
    // Empty text without a NUL writes nothing at all.
    if (used == 0)
        return 0;
    return write(stage, used);
}

template long COutputStream::writeTextInner<unsigned char>(unsigned char const*, bool);
template long COutputStream::writeTextInner<wchar_t>(wchar_t const*, bool);
template long COutputStream::writeTextInner<uint32_t>(uint32_t const*, bool);
// writeText hands getData32() to the uint32_t instance, so the wide unit must be that 4-byte
// unsigned type.
static_assert(sizeof(CString::WideUnit) == 4 && CString::WideUnit(-1) > 0, "32-bit units are unsigned");

long COutputStream::writeText(CString const& text, bool withNul)
{
    if (text.isWide())
        return writeTextInner(text.getData32(), withNul);
    return writeTextInner(text.getData8(), withNul);
}

long COutputStream::writeString(CString const& text)
{
    // The count precedes the bytes, so the text is encoded before anything is written.
    CWriteSeqBuffer encoded(2048);
    if (long code = encoded.writeText(text, false))
        return ZIQ_PASS_ERROR(code);
    // The count is the number of UTF-8 bytes, not characters; for example "éa" counts 3.
    if (long code = writeInt32(encoded.getWriteCount()))
        return ZIQ_PASS_ERROR(code);
    return encoded.exportToStream(*this);
}

long COutputStream::writeASCIIString(CString const& text)
{
    // Wide strings are refused because their units may not fit in one byte each.
    if (text.isWide())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               CString("@ziqstr_COutputStream_writeASCIIString_NotASCIIString Not an ASCII string "
                                       "supplied: %1."),
                               text);
    int length = text.getLength();
    if (long code = writeInt32(length))
        return ZIQ_PASS_ERROR(code);
    return write(text.getData8(), length);
}

long COutputStream::writeCompressedData(CBuffer<unsigned char, 48, CZiqMemAllocator> const& data, int id)
{
    // The header holds the identifier, the uncompressed size, then an Adler-32 of the four size
    // bytes only, so a reader can check the size before inflating.
    unsigned char header[CompressedBlockHeaderSize];
    putLE32(header, static_cast<unsigned>(id));
    putLE32(header + 4, static_cast<unsigned>(data.getSize()));
    putLE32(header + 8, static_cast<unsigned>(adler32(adler32(0, nullptr, 0), header + 4, 4)));
    if (long code = write(header, CompressedBlockHeaderSize))
        return ZIQ_PASS_ERROR(code);

    // The filter writes its compressed output back into this stream after the header. close()
    // emits the last bytes and the zlib trailer, and after an earlier failure the filter's
    // destructor closes it.
    COutputZipStream zip;
    if (long code = zip.open(this, Z_DEFAULT_COMPRESSION))
        return ZIQ_PASS_ERROR(code);
    if (long code = zip.write(data.getData(), data.getSize()))
        return ZIQ_PASS_ERROR(code);
    if (long code = zip.close())
        return ZIQ_PASS_ERROR(code);
    return 0;
}

} // namespace ziq
