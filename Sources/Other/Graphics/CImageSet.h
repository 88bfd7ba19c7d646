#pragma once
// Image set data set (".is"): numbered images grouped by named ranges. A view
// adds its own index to the first image number of a range; the range named
// "" is the set's default range.
//
// File: u32 version (1), u32 range count, ranges (stream string name, u32
// first, u32 last), u32 image count, images (u32 number, image record), in
// ascending name and number order when written.
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Streams/CDataSet.h"
#include "Core/Text/CString.h"
#include "Other/Graphics/CImage.h"

namespace ziq {

// Marks a set as being in texture mode; it holds nothing.
class CImageSetTextureArray : public CCheckedObject {};

class CImageSet : public CDataSet {
public:
    static constexpr int DataSetVersion = 1;
    // Image numbers index an array directly, so they are bounded; the
    // shipped sets and fonts stay far below.
    static constexpr int MaxImageNumber = 65535;
    static constexpr int MaxRangeCount = 65536;
    // Pixel bytes a set read from a file may copy in all: no more than a set
    // in memory can reference (its buffer's size is an int).
    static constexpr long long MaxCopiedPixelBytes = 0x7FFFFFFF;

    // A named run of image numbers; only `first` is used for look-ups.
    struct CRange {
        int first = 0;
        int last = 0;
    };

    ~CImageSet() override;

    int getDataSetId() const override;
    // Another version is refused and leaves the set as it was. Otherwise the
    // set is replaced; after a failure it holds the ranges and the images
    // read before it.
    long loadSetFromStream(CInputStream* stream) override;
    long storeSetToStream(COutputStream* stream) override;

    // Releases every image and range; texture mode stays.
    void reset();
    void initTextureArray();
    bool isTextureMode() const { return textureArray.get() != nullptr; }

    // The first number of the range; 0 for a miss, logged unless the name is
    // empty.
    int getRangeStartIndex(CString const& name) const;
    CMap<CString, CRange> const& getRanges() const { return ranges; }
    void setRange(CString const& name, int first, int last);

    // Highest image number + 1.
    int getImageCount() const { return images.getItemCount(); }
    // The image of that number, or null (also outside 0 .. count - 1).
    CImage* getImage(int number) const
    {
        return number >= 0 && number < images.getItemCount() ? images[number].get() : nullptr;
    }
    // Takes the image under its number (0 .. MaxImageNumber), releasing one
    // already there; returns it, or null after deleting it for a number out
    // of bounds.
    CImage* putImage(int number, CImage* image);

private:
    CInitArray<CPtrKeeper<CImage*>, 32> images;
    CMap<CString, CRange> ranges;
    CPtrKeeper<CImageSetTextureArray*> textureArray;
};

} // namespace ziq
