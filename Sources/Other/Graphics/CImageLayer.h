#pragma once
// One layer of an image: a raster drawn through the ramp of the colour in
// its colour slot. A layer is stored at several scales; reading keeps only
// the variant nearest the user-interface scale, so the editor never
// resamples bitmaps.
//
// Record: i16 colour slot, i16 scale count n, n scales (f64), then n layer
// data records in the same order.
#include "Core/Containers/CMap.h"
#include "Core/Text/CString.h"
#include "Other/Graphics/CImageLayerData.h"

namespace ziq {

class CInputStream;
class COutputStream;

class CImageLayer {
public:
    // Scales at least this far from the user-interface scale never match.
    static constexpr double NoScaleDistance = 99999.0;

    CImageLayerData current;  // the variant in use
    bool textureMode = false; // compile stores raw pixels
    int colorSlot = 0;
    // Variants built by compile at a non-zero scale; what the writer writes.
    CMap<double, CImageLayerData> scaleData;

    // Keeps the variant nearest `uiScale`, or the process's user-interface
    // scale when none is given. A failure leaves the layer as it was.
    long readFromStream(CInputStream* stream);
    long readFromStream(CInputStream* stream, double uiScale);
    // Writes the compiled variants, or, when there are none, the variant in
    // use under the scale it was read at, so a loaded set stores to one that
    // reads back the same.
    long writeToStream(COutputStream* stream) const;

    // Builds a variant from a raster of bitsPerPixel (8 to 32) bits per
    // pixel, rows without padding: into `current` for scale 0.0, else into
    // the variant of that scale. A raster it cannot take is logged and
    // changes nothing.
    void compile(int slot, unsigned char const* raster, int width, int height, int bitsPerPixel, int offsetX,
                 int offsetY, int extraWidth, int extraHeight, double advance, int channels, double scale);

    // "" for slot 0, else "[slot]": the suffix a palette may hold per-slot
    // variants of a colour under.
    CString getColor() const;

    // The scale `current` was read at (1.0 for one built in code).
    double getCurrentScale() const { return currentScale; }

    // The index of the scale nearest uiScale (the first of equally near
    // ones), or -1 when none is nearer than NoScaleDistance.
    static int chooseScale(double const* scales, int count, double uiScale);

private:
    double currentScale = 1.0;
};

} // namespace ziq
