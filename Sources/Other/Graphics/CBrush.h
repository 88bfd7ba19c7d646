#pragma once
// A line brush: a nominal width and, for one user-interface scale, square
// coverage masks pre-rendered at every sub-pixel offset, so the line drawer
// never computes coverage while drawing. Mask fx + (fy << bits) is the pen
// whose top-left corner lies fx / 2^bits pixels right of and fy / 2^bits
// pixels below a whole pixel.
//
// Record: f64 width, u32 sub-pixel bits, u32 scale count n, n scales (f64),
// then n variants (u32 stamp size, f64 centre, u32 byte count, the masks).
// Reading keeps only the variant nearest the user-interface scale; stamps
// read from a stream whose bytes stay in memory are referenced in place.
#include "Core/Containers/CMap.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"

namespace ziq {

class CInputStream;
class COutputStream;

class CBrush {
public:
    using StampBuffer = CBuffer<unsigned char, 48, CZiqMemAllocator>;

    // The line drawer's coverage rows keep 8 spare pixels on each side of
    // the clip, which bounds the stamp; the bits bound the mask count.
    static constexpr int MaxStampSize = 16;
    static constexpr int MaxSubPixelBits = 6;
    static constexpr int MaxScaleCount = 64;
    static constexpr double MaxWidth = 256.0;
    // Stamps then fall 1/64 pixel apart, the finest sub-pixel grid.
    static constexpr double MinWidth = 1.0 / 16;

    // One variant as a generator builds it; what the writer writes.
    struct CScaledData {
        StampBuffer stamps;
        int stampSize = 0;
        double centre = 0.0;
    };

    CBrush() = default;
    CBrush(CBrush const&) = delete;
    CBrush& operator=(CBrush const&) = delete;

    // Releases the own stamps; sizes, width and bits become 0.
    void reset();

    // Keeps the variant nearest `uiScale`, or the process's user-interface
    // scale when none is given. Counts, sizes and bits are checked against
    // their bounds and each variant's byte count against them.
    long readFromStream(CInputStream* stream);
    long readFromStream(CInputStream* stream, double uiScale);
    // Writes the built variants, or, when there are none, the variant in use
    // under the scale it was read at, so a loaded brush stores to one that
    // reads back with its stamps.
    long writeToStream(COutputStream* stream) const;

    // The masks in use (referenced, else own); null without stamps.
    unsigned char const* getStamps() const;
    bool referencesStamps() const { return stampRef != nullptr; }
    int getStampSize() const { return stampSize; }
    // Bytes of one mask.
    int getStampBytes() const { return stampSize * stampSize; }
    double getCentre() const { return centre; }
    double getWidth() const { return width; }
    int getSubPixelBits() const { return subPixelBits; }
    double getCurrentScale() const { return currentScale; }

    // The byte count a variant of that size must have.
    static long long expectedStampBytes(int bits, int size)
    {
        long long const masks = 1LL << (2 * bits);
        return masks * size * size;
    }

    // For generators and tests: the geometry of every variant.
    void setWidth(double value) { width = value; }
    void setSubPixelBits(int bits) { subPixelBits = bits; }
    CMap<double, CScaledData> scaledData;

private:
    StampBuffer stamps;
    unsigned char const* stampRef = nullptr; // not owned
    int stampSize = 0;
    double centre = 0.0;
    double width = 0.0;
    int subPixelBits = 0;
    double currentScale = 1.0;
};

} // namespace ziq
