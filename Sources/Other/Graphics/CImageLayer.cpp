/*
 * Reads a layer by taking all its scales, picking the one nearest the user-interface scale, then
 * reading that variant's data and skipping the others, which leaves the stream past the whole
 * record. compile turns a raster into a variant. In texture mode it keeps the raw pixels.
 * Otherwise it encodes each row as runs of transparent, partial and opaque pixels behind a header
 * of row offsets, with CRunWriter gathering one run at a time. writeToStream writes the compiled
 * variants, or the variant in use when there are none.
 */
#include "Other/Graphics/CImageLayer.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CLocalSettings.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"
#include "Core/Streams/CWriteSeqBuffer.h"

namespace ziq {

namespace {

long writeInt16(COutputStream& out, int value)
{
    unsigned char const bytes[2] = {static_cast<unsigned char>(value & 0xFF),
                                    static_cast<unsigned char>(value >> 8 & 0xFF)};
    return out.write(bytes, 2);
}

constexpr int MaxScaleCount = 64;
constexpr int BlockSize = 32768;

// Collects one row's runs into the block.
class CRunWriter {
public:
    CRunWriter(CWriteSeqBuffer& out, int channels) : out(out), channels(channels) {}

    // Appends a pixel of class kind with its bytes (blue/shade, green, red,
    // alpha); returns the first write error.
    long add(int kind, unsigned char const pixel[4])
    {
        // A run ends when the class changes or when it reaches MaxRunCount pixels, so each header
        // covers one class.
        if (count > 0 && (kind != runClass || count >= CImageLayerData::MaxRunCount)) {
            if (long code = flush())
                return code;
        }
        runClass = kind;
        ++count;
        // Class 0 (transparent) stores no bytes, class 2 (opaque) stores the colour bytes, and
        // class 1 stores colour plus alpha. With one channel, that is only the alpha, and opaque
        // pixels store nothing.
        if (kind == 1) {
            if (channels >= 2)
                bytes[used++] = pixel[0];
            if (channels == 4) {
                bytes[used++] = pixel[1];
                bytes[used++] = pixel[2];
            }
            bytes[used++] = pixel[3];
        } else if (kind == 2) {
            if (channels >= 2)
                bytes[used++] = pixel[0];
            if (channels == 4) {
                bytes[used++] = pixel[1];
                bytes[used++] = pixel[2];
            }
        }
        return 0;
    }

    long flush()
    {
        if (count == 0)
            return 0;
        // The header is the count times 8 plus the class, with bit 2 marking the two-byte form.
        // Example: 5 partial pixels give 41 in one byte; 40 opaque pixels give 322, which with bit
        // 2 is 326, written as 0x46 then 0x01.
        int const value = count * 8 + runClass;
        unsigned char header[2];
        int headerBytes = 1;
        if (count < 32) {
            header[0] = static_cast<unsigned char>(value);
        } else {
            header[0] = static_cast<unsigned char>((value | 4) & 0xFF);
            header[1] = static_cast<unsigned char>((value | 4) >> 8);
            headerBytes = 2;
        }
        long code = out.write(header, headerBytes);
        if (!code && used > 0)
            code = out.write(bytes, used);
        count = used = 0;
        return code;
    }

    int pendingCount() const { return count; }
    int pendingClass() const { return runClass; }
    void drop() { count = used = 0; }

private:
    CWriteSeqBuffer& out;
    int channels;
    int runClass = 0;
    int count = 0;
    int used = 0;
    unsigned char bytes[CImageLayerData::MaxRunCount * 4];
};

void logCompileProblem(char const* what)
{
    CConsole::logLine(CString::EmptyString, "Cannot compile image layer: %s", what);
}

} // namespace

int CImageLayer::chooseScale(double const* scales, int count, double uiScale)
{
    int best = -1;
    double bestDistance = NoScaleDistance;
    for (int i = 0; i < count; ++i) {
        double const d = std::fabs(scales[i] - uiScale);
        // A scale must be strictly nearer to win, so the first of equal distances stays: scales
        // {1.0, 2.0} at 1.5 give 0. No scales, or only NaN scales or scales NoScaleDistance away,
        // give -1.
        if (bestDistance > d) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

long CImageLayer::readFromStream(CInputStream* stream)
{
    // Before the settings are read the scale is 0; the design size is meant.
    double const scale = LocalSettings.uiScale > 0.0 ? LocalSettings.uiScale : 1.0;
    return readFromStream(stream, scale);
}

long CImageLayer::readFromStream(CInputStream* stream, double uiScale)
{
    int slot = 0, count = 0;
    long code = stream->readInt16(slot);
    if (!code)
        code = stream->readInt16(count);
    if (code)
        return ZIQ_PASS_ERROR(code);
    // A negative count passes here; chooseScale then sees no scales, and the read fails as having
    // no suitable scale.
    if (count > MaxScaleCount)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CImageLayer_readFromStream_ScaleCount Invalid image scale count %1.",
                               CString::itos(count));
    double scales[MaxScaleCount];
    for (int i = 0; i < count; ++i) {
        if ((code = stream->readDouble(scales[i])))
            return ZIQ_PASS_ERROR(code);
    }
    int const best = chooseScale(scales, count < 0 ? 0 : count, uiScale);
    if (best < 0)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CImageLayer_readFromStream_NoSuitableScale No suitable image scale available.");
    CImageLayerData chosen;
    // Every record is read or skipped in turn, so the stream ends past the last one whichever
    // scale wins.
    for (int i = 0; i < count; ++i) {
        code = i == best ? chosen.readFromStream(stream) : CImageLayerData::skipStreamData(stream);
        if (code)
            return ZIQ_PASS_ERROR(code);
    }
    // Members change only after every record has been read.
    colorSlot = slot;
    current.takeOver(chosen);
    currentScale = scales[best];
    return 0;
}

long CImageLayer::writeToStream(COutputStream* stream) const
{
    long code = writeInt16(*stream, colorSlot);
    if (!code && scaleData.isEmpty()) {
        code = writeInt16(*stream, 1);
        if (!code)
            code = stream->writeDouble(currentScale);
        if (!code)
            code = current.writeToStream(stream);
        return code ? ZIQ_PASS_ERROR(code) : 0;
    }
    if (!code)
        code = writeInt16(*stream, scaleData.getItemCount());
    // Keys and values are walked in the same map order, so the i-th scale pairs with the i-th data
    // record, as the reader expects.
    for (auto it = scaleData.begin(); !code && it != scaleData.end(); ++it)
        code = stream->writeDouble(it->key);
    for (auto it = scaleData.begin(); !code && it != scaleData.end(); ++it)
        code = it->value.writeToStream(stream);
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

CString CImageLayer::getColor() const
{
    if (colorSlot == 0)
        return CString();
    CString text("[");
    text += CString::itos(colorSlot);
    text += "]";
    return text;
}

void CImageLayer::compile(int slot, unsigned char const* raster, int width, int height, int bitsPerPixel, int offsetX,
                          int offsetY, int extraWidth, int extraHeight, double advance, int channels, double scale)
{
    // 8, 24 and 32 bits give 1, 3 and 4 bytes; fewer than 8 bits give 0, which is refused below.
    int const bytesPerPixel = bitsPerPixel / 8;
    // The record keeps 16-bit sizes and the block 32-bit offsets.
    if (width < 0 || height < 0 || width > 32767 || height > 32767 ||
        static_cast<int64_t>(width) * height * (channels + 2) > (1 << 30)) {
        logCompileProblem("size out of range");
        return;
    }
    if (!CImageLayerData::isSupportedChannelCount(channels)) {
        logCompileProblem("unsupported channel count");
        return;
    }
    if (bytesPerPixel < 1 || bytesPerPixel > 4 || (!raster && width * height > 0)) {
        logCompileProblem("unsupported raster");
        return;
    }

    colorSlot = slot;
    // A non-zero scale creates or overwrites the variant under that key. Scale 0.0 rebuilds the
    // variant in use and resets its scale to 1.0.
    CImageLayerData& target = scale == 0.0 ? current : scaleData[scale];
    if (scale == 0.0)
        currentScale = 1.0;
    target.width = width;
    target.height = height;
    target.offsetX = offsetX;
    target.offsetY = offsetY;
    target.channels = channels;
    target.imageWidth = width + extraWidth;
    target.imageHeight = height + extraHeight;
    target.advance = std::round(advance);
    target.textureIndex = -1;

    int const pixelCount = width * height;
    bool const hasAlpha = bytesPerPixel == 4;
    // With alpha, the fill index is the first byte of the first pixel whose alpha is 6 or more,
    // the bound of run class 0, or 128 when every pixel is transparent. Without alpha, it is the
    // first pixel's byte, or 255 for an empty raster.
    if (hasAlpha) {
        target.fillIndex = 128;
        for (int i = 0; i < pixelCount; ++i) {
            if (raster[i * 4 + 3] >= 6) {
                target.fillIndex = raster[i * 4];
                break;
            }
        }
    } else {
        target.fillIndex = pixelCount == 0 ? 255 : raster[0];
    }

    if (textureMode) {
        target.setTextureData(raster, bitsPerPixel);
        return;
    }

    // The header holds the 16-bit height, then a 4-byte offset per row; a transparent row keeps
    // offset 0. Height 3 needs 14 bytes.
    int const headerBytes = height * 4 + 2;
    CBuffer<unsigned char, 48, CZiqMemAllocator> header;
    header.reset(headerBytes);
    std::memset(header.getData(), 0, headerBytes);
    header[0] = static_cast<unsigned char>(height & 0xFF);
    header[1] = static_cast<unsigned char>(height >> 8);

    CWriteSeqBuffer block(BlockSize);
    // The zeroed header goes first so that the offsets taken during the rows point past it; the
    // filled-in header is copied over it at the end.
    long code = block.write(header.getData(), headerBytes);
    auto* runs = new CRunWriter(block, channels);
    for (int row = 0; row < height && !code; ++row) {
        uint32_t const offset = static_cast<uint32_t>(block.getWriteCount());
        unsigned char const* p = raster + static_cast<int64_t>(row) * width * bytesPerPixel;
        for (int x = 0; x < width && !code; ++x, p += bytesPerPixel) {
            // Bytes past the raster's pixel size read as 0.
            unsigned char pixel[4] = {p[0], 0, 0, 255};
            if (bytesPerPixel > 1)
                pixel[1] = p[1];
            if (bytesPerPixel > 2)
                pixel[2] = p[2];
            // Without alpha every pixel is opaque. With alpha, below 6 is transparent, 6 to 249 is
            // partial and 250 or more is opaque.
            int kind = 2;
            if (hasAlpha) {
                pixel[3] = p[3];
                kind = p[3] < 6 ? 0 : p[3] <= 249 ? 1 : 2;
            }
            code = runs->add(kind, pixel);
        }
        if (code)
            break;
        // When the row's only pending run is transparent and spans the whole width, it is dropped
        // and the row keeps offset 0. Otherwise the offset is stored low byte first and the row is
        // flushed, so no run crosses rows.
        if (runs->pendingClass() == 0 && runs->pendingCount() == width) {
            runs->drop(); // a transparent row has no runs
        } else {
            for (int b = 0; b < 4; ++b)
                header[2 + 4 * row + b] = static_cast<unsigned char>(offset >> (8 * b));
            code = runs->flush();
        }
    }
    delete runs;
    if (code) {
        logAndDrop(code);
    }
    CImageLayerData::PixelBuffer bytes;
    block.moveToBuffer(bytes);
    // The header is copied in only when the block holds at least that many bytes.
    if (bytes.getSize() >= headerBytes)
        std::memcpy(bytes.getData(), header.getData(), headerBytes);
    target.setOwnedPixels(bytes);
}

} // namespace ziq
