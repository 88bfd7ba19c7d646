#pragma once
// One scale variant of an image layer: its geometry and its pixels, either
// run-length encoded rows or (texture mode) raw pixels.
//
// Encoded rows: u16 row count (= height), then one u32 per row, the offset
// of the row's runs from the start of the block (0: the row is transparent),
// then the runs. A run header is count * 8 + class, one byte when count < 32,
// else two bytes little-endian with bit 2 set; class 0 is transparent (no
// bytes), 1 translucent (`channels` bytes per pixel), 2 opaque (`channels` - 1
// bytes per pixel). The runs of a row cover exactly `width` pixels.
//
// Records read from a stream whose bytes stay in memory keep a pointer to
// the pixel block instead of a copy. Every block read is checked against
// this layout, so drawing never walks outside it.
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"

namespace ziq {

class CInputStream;
class COutputStream;

class CImageLayerData {
public:
    using PixelBuffer = CBuffer<unsigned char, 48, CZiqMemAllocator>;

    // The fixed fields of a record before the texture index.
    static constexpr int FixedBytes = 24;
    static constexpr int MaxRunCount = 8191;

    int width = 0;
    int height = 0;
    int offsetX = 0;    // of the raster's left column from the image origin
    int offsetY = 0;    // of its top row; a glyph's origin is on its baseline
    int imageWidth = 0; // the size views lay out, the step of tiling
    int imageHeight = 0;
    int fillIndex = 128;   // the shade that stands for the image's colour
    double advance = 0.0;  // pen advance of a glyph
    int channels = 1;      // 1 alpha, 2 shade and alpha, 4 blue, green, red, alpha
    int textureIndex = -1; // -1: own pixels; else a texture reference
    int textureX = 0;
    int textureY = 0;

    CImageLayerData() = default;
    CImageLayerData(CImageLayerData const& other) = default;
    CImageLayerData& operator=(CImageLayerData const& other) = default;

    void reset();

    // A failure leaves the record as it was.
    long readFromStream(CInputStream* stream);
    static long skipStreamData(CInputStream* stream);
    // Writes the pixel block in use, owned or referenced.
    long writeToStream(COutputStream* stream) const;

    // Raw pixels from a raster of 24 or 32 bits per pixel; width, height and
    // channels must be set. Channel counts other than 1, 2 and 4 store none.
    void setTextureData(unsigned char const* raster, int bitsPerPixel);

    // The pixel block in use (referenced, else owned) and its size; null
    // when the record has none.
    unsigned char const* getPixelData() const;
    int getPixelSize() const;
    bool referencesPixels() const { return pixelRef != nullptr; }

    // Takes an encoded block built in code.
    void setOwnedPixels(PixelBuffer& block);
    // Other's fields and pixels; its owned block changes hands uncopied.
    void takeOver(CImageLayerData& other);

    static bool isSupportedChannelCount(int count) { return count == 1 || count == 2 || count == 4; }
    // Whether the block is well-formed encoded rows for this geometry.
    static bool checkEncodedRows(unsigned char const* block, int size, int width, int height, int channels,
                                 int& badRow);

private:
    PixelBuffer pixels;
    unsigned char const* pixelRef = nullptr; // not owned
    int pixelRefSize = 0;
};

} // namespace ziq
