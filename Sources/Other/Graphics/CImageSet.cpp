/*
 * Keeps a set's numbered images in an array indexed by number, and its named ranges in a map, and
 * reads and writes both as one data set. loadSetFromStream checks the version before anything is
 * cleared. It then reads ranges and images record by record, bounding the counts, the numbers and
 * the total pixel bytes copied. storeSetToStream writes the ranges in map order, then only the
 * images present, each with its number. Texture mode, once set by initTextureArray, applies to
 * every image present and to each image putImage adds later.
 */
#include "Other/Graphics/CImageSet.h"

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"

namespace ziq {

namespace {

long fail(int line, char const* message, CString const& a1 = CString::EmptyString,
          CString const& a2 = CString::EmptyString)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, getFullName(), message, a1, a2);
}

CString unsignedText(int value)
{
    return CString::itos(static_cast<unsigned>(value));
}

} // namespace

CImageSet::~CImageSet()
{
    reset();
}

int CImageSet::getDataSetId() const
{
    // Four characters packed low byte first, with 'i' in the lowest byte.
    return 'i' | 'm' << 8 | 'g' << 16 | 's' << 24;
}

void CImageSet::reset()
{
    // Clears the images and ranges but keeps the texture marker, so texture mode survives a
    // reload.
    images.setItemCount(0);
    ranges.clear();
}

void CImageSet::initTextureArray()
{
    // Any earlier marker is replaced, and every image already present is switched to texture mode.
    textureArray.reset(new CImageSetTextureArray);
    for (int i = 0; i < images.getItemCount(); ++i) {
        if (CImage* image = images[i].get())
            image->enableTextureMode();
    }
}

void CImageSet::setRange(CString const& name, int first, int last)
{
    // A missing name gets a new entry; an existing one is overwritten.
    CRange& range = ranges[name];
    range.first = first;
    range.last = last;
}

CImage* CImageSet::putImage(int number, CImage* image)
{
    if (number < 0 || number > MaxImageNumber) {
        // An out-of-range image is deleted, so ownership always passes to this call.
        delete image;
        return nullptr;
    }
    if (number >= images.getItemCount())
        images.setItemCount(number + 1);
    images[number].reset(image);
    // A null image only empties the slot.
    if (image && textureArray)
        image->enableTextureMode();
    return image;
}

int CImageSet::getRangeStartIndex(CString const& name) const
{
    if (auto* found = ranges.findNode(name))
        return found->value.first;
    if (!name.isEmpty())
        CConsole::logLine(CString::EmptyString, "Range not found <%s>", name.convertToASCII().c_str());
    return 0;
}

long CImageSet::loadSetFromStream(CInputStream* stream)
{
    int version = 0;
    if (long code = stream->readInt32(version))
        return ZIQ_PASS_ERROR(code);
    if (version != DataSetVersion)
        return fail(__LINE__, "@ziqstr_CImageSet_loadSetFromStream_UnsupportedVersion Unsupported data set version %1.",
                    unsignedText(version));
    // Reached only after the version check, so a refused version leaves the set intact.
    reset();

    int count = 0;
    if (long code = stream->readInt32(count))
        return ZIQ_PASS_ERROR(code);
    // The unsigned comparison also refuses negative counts: -1 becomes 4294967295.
    if (static_cast<unsigned>(count) > static_cast<unsigned>(MaxRangeCount))
        return fail(__LINE__, "@ziqstr_CImageSet_loadSetFromStream_RangeCount Invalid range count %1.",
                    unsignedText(count));
    CString name;
    for (int i = 0; i < count; ++i) {
        CRange range;
        long code = stream->readString(name);
        if (!code)
            code = stream->readInt32(range.first);
        if (!code)
            code = stream->readInt32(range.last);
        if (code)
            return ZIQ_PASS_ERROR(code);
        // A repeated name keeps the later record.
        ranges[name] = range;
    }

    if (long code = stream->readInt32(count))
        return ZIQ_PASS_ERROR(code);
    // Each record is read before the array grows, and the array grows only
    // to a bounded number: a count the stream cannot back ends at its end.
    if (static_cast<unsigned>(count) > static_cast<unsigned>(MaxImageNumber + 1))
        return fail(__LINE__, "@ziqstr_CImageSet_loadSetFromStream_ImageCount Invalid image count %1.",
                    unsignedText(count));
    // Counts only copied bytes; blocks that reference the stream's memory cost nothing here.
    long long copied = 0;
    for (int i = 0; i < count; ++i) {
        int number = 0;
        if (long code = stream->readInt32(number))
            return ZIQ_PASS_ERROR(code);
        if (number < 0 || number > MaxImageNumber)
            return fail(__LINE__, "@ziqstr_CImageSet_loadSetFromStream_ImageNumber Invalid image number %1.",
                        unsignedText(number));
        // The keeper deletes the image on every early return below.
        CPtrKeeper<CImage*> image(new CImage);
        if (long code = image->readFromStream(stream))
            return ZIQ_PASS_ERROR(code);
        for (int l = 0; l < image->getLayerCount(); ++l) {
            CImageLayerData const& layer = image->getLayer(l)->current;
            if (!layer.referencesPixels())
                copied += layer.getPixelSize();
        }
        // Checked after each image, so reading stops at the first image that crosses the ceiling.
        if (copied > MaxCopiedPixelBytes)
            return fail(__LINE__,
                        "@ziqstr_CImageSet_loadSetFromStream_TooLarge The image set's pixels exceed %1 bytes.",
                        CString::itos(static_cast<int>(MaxCopiedPixelBytes)));
        // The number was already bounded, so putImage keeps the image; a repeated number replaces
        // the earlier one.
        putImage(number, image.detach());
    }
    return 0;
}

long CImageSet::storeSetToStream(COutputStream* stream)
{
    long code = stream->writeInt32(DataSetVersion);
    if (!code)
        code = stream->writeInt32(ranges.getItemCount());
    for (auto it = ranges.begin(); !code && it != ranges.end(); ++it) {
        code = stream->writeString(it->key);
        if (!code)
            code = stream->writeInt32(it->value.first);
        if (!code)
            code = stream->writeInt32(it->value.last);
    }
    // Present images are counted first, because their count precedes their records.
    int present = 0;
    for (int i = 0; i < images.getItemCount(); ++i)
        present += images[i] ? 1 : 0;
    if (!code)
        code = stream->writeInt32(present);
    for (int i = 0; !code && i < images.getItemCount(); ++i) {
        if (CImage const* image = images[i].get()) {
            // Each image's number is written, so gaps in the numbering survive a round trip.
            code = stream->writeInt32(i);
            if (!code)
                code = image->writeToStream(stream);
        }
    }
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

} // namespace ziq
