#pragma once
// Bitmap font (".fnt"): an image set whose image numbers are character codes
// (one alpha-only layer per glyph, with its pen advance), plus three line
// metrics in pixels at scale 1.0.
//
// File: u32 version (1), a complete image set, then u32 ascent, descent and
// internal leading.
#include "Other/Graphics/CImageSet.h"

namespace ziq {

class CFont : public CImageSet {
public:
    static constexpr int DataSetVersion = 1;
    // Metrics beyond this are damage: no line is that tall.
    static constexpr int MaxMetric = 4096;

    ~CFont() override;

    int getDataSetId() const override;
    // Another version is refused and leaves the font as it was.
    long loadSetFromStream(CInputStream* stream) override;
    long storeSetToStream(COutputStream* stream) override;

    int ascent = 0;          // top of a line to the baseline
    int descent = 0;         // baseline to the bottom of a line
    int internalLeading = 0; // the part of the ascent above the letters' body
};

} // namespace ziq
