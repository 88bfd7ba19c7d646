/*
 * Loads and stores brush records. Reading checks the width, the sub-pixel bits, the scale count,
 * and every variant's size, centre and byte count. It keeps only the variant that
 * CImageLayer::chooseScale picks for the user-interface scale, either pointing into the stream's
 * memory or copying it into owned stamps. Writing emits the built scaledData variants, or, when
 * there are none, the one variant in use under its read scale. Because reading resets first and
 * assigns the brush state only at the end, a failed read leaves an empty brush.
 */
#include "Other/Graphics/CBrush.h"

#include <cmath>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CLocalSettings.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"
#include "Other/Graphics/CImageLayer.h"

namespace ziq {

namespace {

long fail(int line, char const* message, CString const& a1 = CString::EmptyString)
{
    // Builds an error code that carries the message and at most one argument.
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, getFullName(), message, a1);
}

CString unsignedText(int value)
{
    // Negative values print as large unsigned numbers; for example, -1 shows as 4294967295.
    return CString::itos(static_cast<unsigned>(value));
}

// One variant's size and centre, checked.
long readVariantHead(CInputStream* stream, int& size, double& centre)
{
    long code = stream->readInt32(size);
    if (!code)
        code = stream->readDouble(centre);
    if (code)
        return ZIQ_PASS_ERROR(code);
    // A size of 0 passes this check.
    if (size < 0 || size > CBrush::MaxStampSize)
        return fail(__LINE__, "@ziqstr_CBrush_readFromStream_StampSize Invalid brush stamp size %1.",
                    unsignedText(size));
    // The pen's centre places every stamp; it lies on the mask.
    if (!(centre >= 0.0 && centre <= size))
        return fail(__LINE__, "@ziqstr_CBrush_readFromStream_Centre Invalid brush centre.");
    return 0;
}

long checkByteCount(int count, int bits, int size)
{
    // The count is cast to unsigned, so a negative count can never match. Example: bits 2 and size
    // 4 give 16 masks of 16 bytes, so 256 bytes are expected.
    if (static_cast<long long>(static_cast<unsigned>(count)) != CBrush::expectedStampBytes(bits, size))
        return fail(__LINE__, "@ziqstr_CBrush_readFromStream_StampBytes Invalid brush stamp byte count %1.",
                    unsignedText(count));
    return 0;
}

} // namespace

void CBrush::reset()
{
    stamps.clear();
    // Clearing the reference makes getStamps fall back to the owned buffer.
    stampRef = nullptr;
    stampSize = 0;
    centre = 0.0;
    width = 0.0;
    subPixelBits = 0;
    currentScale = 1.0;
}

unsigned char const* CBrush::getStamps() const
{
    // Referenced stamps take precedence over owned ones.
    if (stampRef)
        return stampRef;
    return stamps.getSize() > 0 ? stamps.getData() : nullptr;
}

long CBrush::readFromStream(CInputStream* stream)
{
    // Before the settings are read the scale is 0; the design size is meant.
    double const scale = LocalSettings.uiScale > 0.0 ? LocalSettings.uiScale : 1.0;
    return readFromStream(stream, scale);
}

long CBrush::readFromStream(CInputStream* stream, double uiScale)
{
    // Reset comes first so that an early return leaves no stamps from an earlier read.
    reset();
    double readWidth = 0.0;
    int bits = 0, count = 0;
    long code = stream->readDouble(readWidth);
    if (!code)
        code = stream->readInt32(bits);
    if (!code)
        code = stream->readInt32(count);
    if (code)
        return ZIQ_PASS_ERROR(code);
    // Stamps fall a quarter width apart: a pen thinner than the minimum
    // (other than the one-stamp pen of width 0) would place them by the
    // million.
    if (!(readWidth == 0.0 || (readWidth >= MinWidth && readWidth <= MaxWidth)))
        return fail(__LINE__, "@ziqstr_CBrush_readFromStream_Width Invalid brush width.");
    if (bits < 0 || bits > MaxSubPixelBits)
        return fail(__LINE__, "@ziqstr_CBrush_readFromStream_SubPixelBits Invalid brush sub-pixel bits %1.",
                    unsignedText(bits));
    if (count < 0 || count > MaxScaleCount)
        return fail(__LINE__, "@ziqstr_CBrush_readFromStream_ScaleCount Invalid brush scale count %1.",
                    unsignedText(count));
    // The array can hold every scale, since count was bounded by MaxScaleCount above.
    double scales[MaxScaleCount];
    for (int i = 0; i < count; ++i) {
        if ((code = stream->readDouble(scales[i])))
            return ZIQ_PASS_ERROR(code);
    }
    // When best matches no index, every variant is skipped and the current scale falls back to
    // 1.0.
    int const best = CImageLayer::chooseScale(scales, count, uiScale);

    int keptSize = 0;
    double keptCentre = 0.0;
    unsigned char const* keptRef = nullptr;
    StampBuffer kept;
    for (int i = 0; i < count; ++i) {
        int size = 0, bytes = 0;
        double c = 0.0;
        if ((code = readVariantHead(stream, size, c)))
            return ZIQ_PASS_ERROR(code);
        // Each byte count is checked before any bytes are skipped or allocated.
        if ((code = stream->readInt32(bytes)) || (code = checkByteCount(bytes, bits, size)))
            return ZIQ_PASS_ERROR(code);
        // A stream that keeps its bytes lends them; skip proves they are there.
        unsigned char const* inPlace = stream->getDataPtr();
        // In-place bytes are skipped even for the chosen variant: the pointer taken before the
        // skip stays valid, and the skip proves the bytes exist.
        if (i != best || inPlace) {
            if ((code = stream->skip(bytes)))
                return ZIQ_PASS_ERROR(code);
            if (i != best)
                continue;
        }
        keptSize = size;
        keptCentre = c;
        if (inPlace) {
            // A variant with no bytes keeps no reference.
            keptRef = bytes > 0 ? inPlace : nullptr;
        } else if (bytes > 0) {
            // Bounded by the checks above: at most 4096 masks of 256 bytes.
            kept.reset(bytes);
            if ((code = stream->read(kept.getData(), bytes)))
                return ZIQ_PASS_ERROR(code);
        }
    }

    // The brush state is assigned only after every variant has been read and checked.
    width = readWidth;
    subPixelBits = bits;
    stampSize = keptSize;
    centre = keptCentre;
    stampRef = keptRef;
    // takeOver moves the kept bytes into the brush; they are empty when stamps are referenced in
    // place.
    stamps.takeOver(kept);
    currentScale = best >= 0 ? scales[best] : 1.0;
    return 0;
}

long CBrush::writeToStream(COutputStream* stream) const
{
    long code = stream->writeDouble(width);
    if (!code)
        code = stream->writeInt32(subPixelBits);
    // With no built variants, the record holds a count of 1 and the variant in use, or a count of
    // 0 when there are no masks and the stamp size is 0.
    if (scaledData.isEmpty()) {
        unsigned char const* masks = getStamps();
        bool const hasVariant = masks != nullptr || stampSize > 0;
        if (!code)
            code = stream->writeInt32(hasVariant ? 1 : 0);
        if (!code && hasVariant)
            code = stream->writeDouble(currentScale);
        if (!code && hasVariant)
            code = stream->writeInt32(stampSize);
        if (!code && hasVariant)
            code = stream->writeDouble(centre);
        // The byte count follows from the bits and size; for example, bits 1 and size 3 give 4
        // masks of 9 bytes, so 36 bytes.
        int const bytes = static_cast<int>(expectedStampBytes(subPixelBits, stampSize));
        if (!code && hasVariant)
            code = stream->writeInt32(masks ? bytes : 0);
        if (!code && hasVariant && masks && bytes > 0)
            code = stream->write(masks, bytes);
        return code ? ZIQ_PASS_ERROR(code) : 0;
    }
    if (!code)
        code = stream->writeInt32(scaledData.getItemCount());
    for (auto it = scaledData.begin(); !code && it != scaledData.end(); ++it)
        code = stream->writeDouble(it->key);
    for (auto it = scaledData.begin(); !code && it != scaledData.end(); ++it) {
        CScaledData const& v = it->value;
        // A variant the reader would refuse is not written.
        if (v.stampSize < 0 || v.stampSize > MaxStampSize ||
            v.stamps.getSize() != expectedStampBytes(subPixelBits, v.stampSize))
            return fail(__LINE__, "@ziqstr_CBrush_writeToStream_StampBytes Invalid brush stamp byte count %1.",
                        unsignedText(v.stamps.getSize()));
        code = stream->writeInt32(v.stampSize);
        if (!code)
            code = stream->writeDouble(v.centre);
        if (!code)
            code = stream->writeInt32(v.stamps.getSize());
        if (!code && v.stamps.getSize() > 0)
            code = stream->write(v.stamps.getData(), v.stamps.getSize());
    }
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

} // namespace ziq
