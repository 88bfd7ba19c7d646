#pragma once
// The shades of one user-adjustable colour: a gradient of ramps computed
// from up to three base tones and three adjustments, and optionally a hover
// ramp. The six parameters of the last computation are kept, so a request
// with the same ones computes nothing. Records are written to and read from
// the palette's cache.
#include "Core/Containers/CArray.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Other/Graphics/CColor.h"

#include <cstddef>

namespace ziq {

class CInputStream;
class COutputStream;

class CDynamicColorData {
public:
    // Most ramps a record may hold; a stored count beyond this is damage.
    static constexpr int MaxRampCount = 1024;
    // A tone3 of NoTone gives a two-tone gradient.
    static constexpr int NoTone = -1;

    // A size of 0 or less gives no ramps; the ramps get no values until the
    // first update or read.
    CDynamicColorData(int gradientSize, bool hasHover);
    ~CDynamicColorData();
    CDynamicColorData(CDynamicColorData const&) = delete;
    CDynamicColorData& operator=(CDynamicColorData const&) = delete;

    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    // Tones are 0xRRGGBB; bits 24..31 do not colour but count as a change.
    // False when the parameters equal the stored ones: nothing is done.
    bool update(double brightness, double contrast, double opacity, int tone, int tone2, int tone3);

    // Replaces the whole record with the one read; a failed or refused read
    // leaves the record as it was. Ramps always own their shades, since the
    // bytes read from may be freed right afterwards.
    long readFromStream(CInputStream& stream);
    long writeToStream(COutputStream& stream) const;

    int getRampCount() const { return ramps.getItemCount(); }
    CColor* getRamp(int index) const { return ramps[index].get(); }
    // Null when the record has none.
    CColor* getHoverRamp() const { return hoverRamp.get(); }

    double getBrightness() const { return brightness; }
    double getContrast() const { return contrast; }
    double getOpacity() const { return opacity; }
    int getTone() const { return tone; }
    int getTone2() const { return tone2; }
    int getTone3() const { return tone3; }

private:
    double brightness = -1.0;
    double contrast = -1.0;
    double opacity = -1.0;
    int tone = -1;
    int tone2 = -1;
    int tone3 = NoTone;
    CStructArray<CPtrKeeper<CColor*>, 32> ramps;
    CPtrKeeper<CColor*> hoverRamp;
};

} // namespace ziq
