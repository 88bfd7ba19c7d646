/*
 * Reads, checks, writes and fills the pixel records of one image layer variant. readFromStream
 * parses the fields into a scratch record, then reads either texture coordinates or an encoded
 * pixel block. The block is pointed into when the stream exposes its bytes in memory, else copied
 * in portions. checkEncodedRows must accept the block before takeOver moves the scratch record
 * into this one, so a failed read leaves this record as it was. getPixelData and getPixelSize
 * prefer the referenced block over the owned buffer, writeToStream writes whichever is in use, and
 * setTextureData converts a 24- or 32-bit raster into the record's channel layout.
 */
#include "Other/Graphics/CImageLayerData.h"

#include <cstdint>
#include <cstring>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "Core/Text/CString.h"

namespace ziq {

namespace {

// Builds an error code from this source path, the given line, getFullName() and the message with
// up to two arguments.
long fail(int line, char const* message, CString const& a1 = CString::EmptyString,
          CString const& a2 = CString::EmptyString)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, getFullName(), message, a1, a2);
}

// Low byte first; only the low 16 bits survive, so 300 goes out as 0x2C, 0x01.
long writeInt16(COutputStream& out, int value)
{
    unsigned char const bytes[2] = {static_cast<unsigned char>(value & 0xFF),
                                    static_cast<unsigned char>(value >> 8 & 0xFF)};
    return out.write(bytes, 2);
}

uint32_t readU32(unsigned char const* p)
{
    // The top byte is widened to uint32_t before the shift by 24, so a byte of 0x80 or more cannot
    // overflow a signed int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The most bytes rows of this geometry can take: every pixel a run of its own
// with its header and all its channels.
int64_t maxEncodedBytes(int width, int height, int channels)
{
    // For width 3, height 2 and 4 channels: 2 + 8 + 2 * 3 * 6 = 46 bytes. The sums run in int64_t,
    // so large geometries cannot wrap.
    return 2 + 4 * static_cast<int64_t>(height) + static_cast<int64_t>(height) * width * (channels + 2);
}

// Caps the first capacity of the gathering buffer, so a large declared count cannot reserve memory
// before its bytes arrive.
constexpr int ReadChunk = 65536;

} // namespace

void CImageLayerData::takeOver(CImageLayerData& other)
{
    // Moves other's owned block aside before the field-wise copy, which then copies no pixel
    // bytes. The block is then installed here.
    PixelBuffer taken;
    taken.takeOver(other.pixels);
    *this = other;
    pixels.takeOver(taken);
}

void CImageLayerData::reset()
{
    *this = CImageLayerData();
}

unsigned char const* CImageLayerData::getPixelData() const
{
    // A referenced block wins over the owned one. An empty owned buffer yields null, not a pointer
    // to zero bytes.
    if (pixelRef)
        return pixelRef;
    return pixels.getSize() > 0 ? pixels.getData() : nullptr;
}

int CImageLayerData::getPixelSize() const
{
    return pixelRef ? pixelRefSize : pixels.getSize();
}

void CImageLayerData::setOwnedPixels(PixelBuffer& block)
{
    // The reference is cleared first; otherwise getPixelData would keep answering the old
    // referenced block.
    pixelRef = nullptr;
    pixelRefSize = 0;
    pixels.takeOver(block);
}

bool CImageLayerData::checkEncodedRows(unsigned char const* block, int size, int width, int height, int channels,
                                       int& badRow)
{
    // -1 marks a failure not tied to a row, such as a bad geometry or header.
    badRow = -1;
    if (width < 0 || height < 0 || !isSupportedChannelCount(channels))
        return false;
    // The row count plus one offset per row; height 3 gives 2 + 12 = 14 bytes.
    int64_t const header = 2 + 4 * static_cast<int64_t>(height);
    if (!block || size < header || (block[0] | block[1] << 8) != height)
        return false;
    for (int row = 0; row < height; ++row) {
        // Set before the row's checks, so a false return names the row that failed.
        badRow = row;
        uint32_t const offset = readU32(block + 2 + 4 * row);
        if (offset == 0)
            continue;
        // An offset must lie past the offset table and inside the block.
        if (offset < header || offset > static_cast<uint32_t>(size))
            return false;
        int64_t at = offset;
        int covered = 0;
        while (covered < width) {
            if (at >= size)
                return false;
            // A header byte with bit 2 set takes a second byte as its high part. For example 0x45,
            // 0x01 gives 0x145: kind 1, count 40.
            int value = block[at++];
            if (value & 4) {
                if (at >= size)
                    return false;
                value |= block[at++] << 8;
            }
            // The count excludes bit 2, because it is taken from bit 3 up. A single byte 0x2A
            // gives kind 2 and count 5, so with 4 channels the run holds 15 bytes.
            int const kind = value & 3;
            int const count = value >> 3;
            // Kind 3 is no class, and a run may not reach past the row's width.
            if (kind == 3 || count > width - covered)
                return false;
            int const bytesPerPixel = kind == 0 ? 0 : kind == 1 ? channels : channels - 1;
            // The position is kept in int64_t, so a large count cannot wrap it before the bound
            // check.
            at += static_cast<int64_t>(count) * bytesPerPixel;
            // Equality is allowed, since a run may end exactly at the block's end.
            if (at > size)
                return false;
            covered += count;
        }
    }
    // Success reports no row.
    badRow = -1;
    return true;
}

long CImageLayerData::readFromStream(CInputStream* stream)
{
    // Everything is read into a scratch record, so any early return leaves this one unchanged.
    CImageLayerData read;
    // Stream order of the 16-bit fields; writeToStream uses the same order.
    int* const fields[] = {&read.width,      &read.height,      &read.offsetX,  &read.offsetY,
                           &read.imageWidth, &read.imageHeight, &read.fillIndex};
    for (int* field : fields) {
        if (long code = stream->readInt16(*field))
            return ZIQ_PASS_ERROR(code);
    }
    long code = stream->readDouble(read.advance);
    if (!code)
        code = stream->readInt16(read.channels);
    if (!code)
        code = stream->readInt16(read.textureIndex);
    if (code)
        return ZIQ_PASS_ERROR(code);
    // Negative sizes would break the offset arithmetic in checkEncodedRows.
    if (read.width < 0 || read.height < 0)
        return fail(__LINE__, "@ziqstr_CImageLayerData_readFromStream_BadSize Invalid image layer size %1 x %2.",
                    CString::itos(read.width), CString::itos(read.height));
    if (!isSupportedChannelCount(read.channels))
        return fail(__LINE__, "@ziqstr_CImageLayerData_readFromStream_BadChannels Unsupported channel count %1.",
                    CString::itos(read.channels));

    // A texture record carries coordinates instead of a pixel block, so no row check applies.
    if (read.textureIndex >= 0) {
        code = stream->readInt16(read.textureX);
        if (!code)
            code = stream->readInt16(read.textureY);
        if (code)
            return ZIQ_PASS_ERROR(code);
        takeOver(read);
        return 0;
    }

    // With the stream's bytes in memory, the block is used where it lies: a 4-byte count, then the
    // bytes.
    if (unsigned char const* inPlace = stream->getDataPtr()) {
        if ((code = stream->skipData()))
            return ZIQ_PASS_ERROR(code);
        // The count and the bytes were there, or skipData would have failed.
        uint32_t const count = readU32(inPlace);
        read.pixelRef = inPlace + 4;
        read.pixelRefSize = static_cast<int>(count);
    } else {
        int count = 0;
        if ((code = stream->readInt32(count)))
            return ZIQ_PASS_ERROR(code);
        // The declared count is bounded by the largest encoding the geometry allows, so a damaged
        // count fails before any copying.
        if (count < 0 || count > maxEncodedBytes(read.width, read.height, read.channels))
            return fail(__LINE__, "@ziqstr_CImageLayerData_readFromStream_BadByteCount Invalid pixel byte count %1.",
                        CString::itos(static_cast<unsigned>(count)));
        // Gathered in portions, so memory follows what the stream really
        // holds; a small block gets a block of its own size, not a chunk.
        CWriteSeqBuffer gathered(count < ReadChunk ? count : ReadChunk);
        unsigned char portion[4096];
        for (int done = 0; done < count;) {
            int const part =
                count - done < static_cast<int>(sizeof portion) ? count - done : static_cast<int>(sizeof portion);
            // The final portion is shorter, so exactly count bytes are consumed from the stream.
            if ((code = stream->read(portion, part)) || (code = gathered.write(portion, part)))
                return ZIQ_PASS_ERROR(code);
            done += part;
        }
        gathered.moveToBuffer(read.pixels);
    }

    int badRow = -1;
    // The check runs on the block in use, referenced or copied, with its own size as the bound.
    if (!checkEncodedRows(read.getPixelData(), read.getPixelSize(), read.width, read.height, read.channels, badRow))
        return fail(__LINE__, "@ziqstr_CImageLayerData_readFromStream_BadRows Damaged pixel rows (row %1).",
                    CString::itos(badRow));
    takeOver(read);
    return 0;
}

long CImageLayerData::skipStreamData(CInputStream* stream)
{
    // Skips the 24 fixed bytes (seven 16-bit fields, the 8-byte double and the channel count),
    // then reads the texture index. A negative index means a counted pixel block follows;
    // otherwise the two 16-bit texture coordinates are skipped.
    int texture = 0;
    long code = stream->skip(FixedBytes);
    if (!code)
        code = stream->readInt16(texture);
    if (!code)
        code = texture < 0 ? stream->skipData() : stream->skip(4);
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

long CImageLayerData::writeToStream(COutputStream* stream) const
{
    long code = 0;
    // Same field order as readFromStream.
    for (int field : {width, height, offsetX, offsetY, imageWidth, imageHeight, fillIndex}) {
        if ((code = writeInt16(*stream, field)))
            return ZIQ_PASS_ERROR(code);
    }
    code = stream->writeDouble(advance);
    if (!code)
        code = writeInt16(*stream, channels);
    if (!code)
        code = writeInt16(*stream, textureIndex);
    if (!code && textureIndex >= 0) {
        code = writeInt16(*stream, textureX);
        if (!code)
            code = writeInt16(*stream, textureY);
    } else if (!code) {
        // The 32-bit count precedes the bytes, which is the layout readFromStream expects.
        int const size = getPixelSize();
        code = stream->writeInt32(size);
        if (!code && size > 0)
            code = stream->write(getPixelData(), size);
    }
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

void CImageLayerData::setTextureData(unsigned char const* raster, int bitsPerPixel)
{
    pixelRef = nullptr;
    pixelRefSize = 0;
    int64_t const count = static_cast<int64_t>(width) * height;
    // The size test runs in int64_t; any refusal leaves the owned buffer empty.
    if (!raster || width < 0 || height < 0 || !isSupportedChannelCount(channels) || count * channels > INT32_MAX) {
        pixels.clear();
        return;
    }
    pixels.reset(static_cast<int>(count * channels));
    unsigned char* to = pixels.getData();
    // Any value from 24 to 31 counts as 3 bytes per source pixel; every other value counts as 4.
    bool const rgb = (bitsPerPixel & ~7) == 24;
    int const step = rgb ? 3 : 4;
    for (int64_t i = 0; i < count; ++i, raster += step) {
        // One channel takes byte 0 of a 3-byte source, else byte 3. The other layouts copy the
        // leading bytes and take alpha from byte 3, or 255 when the source has no alpha.
        if (channels == 1) {
            *to++ = rgb ? raster[0] : raster[3];
        } else if (channels == 2) {
            *to++ = raster[0];
            *to++ = rgb ? 255 : raster[3];
        } else {
            *to++ = raster[0];
            *to++ = raster[1];
            *to++ = raster[2];
            *to++ = rgb ? 255 : raster[3];
        }
    }
}

} // namespace ziq
