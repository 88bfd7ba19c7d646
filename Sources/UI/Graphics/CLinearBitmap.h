#pragma once
// The software bitmap the editor draws into: 32-bit pixels (byte 0 red,
// 1 green, 2 blue, 3 no colour) in rows from the top, blended with fixed
// integer formulas. Each sector of a window owns bitmaps of this kind; a
// bitmap is drawn by one thread at a time and owns its scratch memory (the
// line drawer of its brush strokes), so nothing here locks.
//
// Callers hand the primitives rectangles, clips and line ends inside the
// bitmap; the primitives still cut them to the bitmap, so a stray one draws
// less instead of writing outside.
#include <cstddef>
#include <cstdint>

#include "Core/Memory/CCheckedObject.h"
#include "UI/Graphics/CRectangle.h"

namespace ziq {

class CBrush;
class CColor;
class CImageLayer;
class CLineDrawer;

class CLinearBitmap : public CCheckedObject {
public:
    // Blends of a destination byte d towards c. The wrapping difference of
    // the unsigned forms never matters: each sum is exact and non-negative.
    static uint8_t blend8(uint32_t d, uint32_t c, uint32_t a) { return uint8_t((d * (256 - a) + c * a) >> 8); }
    static uint8_t blend15(uint32_t d, uint32_t c, uint32_t w) { return uint8_t((d * (32768 - w) + c * w) >> 15); }
    static uint8_t blend23(uint32_t d, uint32_t c, uint32_t t) { return uint8_t((d * (8388608 - t) + c * t) >> 23); }
    // The only blend that rounds.
    static uint8_t blend16(uint32_t d, uint32_t c, uint32_t w)
    {
        return uint8_t((d * (65536 - w) + c * w + 32768) >> 16);
    }

    CLinearBitmap() = default;
    CLinearBitmap(CLinearBitmap const&) = delete;
    CLinearBitmap& operator=(CLinearBitmap const&) = delete;
    ~CLinearBitmap() override;

    // The largest width or height: the biggest window the editor makes at
    // ui-scale 3 (a full 4K screen) fits with room to spare.
    static constexpr int MaxExtent = 4096;

    // New pixel memory of undefined contents, unless the size is the current
    // one; a zero or negative extent empties the bitmap. An extent above
    // MaxExtent is refused with an error and changes nothing.
    virtual long resize(int width, int height);

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getBytesPerRow() const { return bytesPerRow; }
    uint8_t* getPixels() const { return pixels; }
    uint8_t* getPixel(int x, int y) const { return pixels + static_cast<intptr_t>(y) * bytesPerRow + x * 4; }
    // The line drawer of the brush strokes; null before the first.
    CLineDrawer* getLineDrawer() const { return lineDrawer; }

    // Fills with the colour's shade at the weight of its opacity times
    // `opacity` (rounded to 0..255); byte 3 stays.
    void drawFilledRect(CRectangleInt const& rect, CColor const* colour, int shade, double opacity) const;
    // Draws the layer's variant in use with its top-left pixel at (x, y)
    // plus its offsets, cut to the clip, tinted through the colour (one- and
    // two-channel layers) and weighted by the opacities unless fullOpacity.
    void drawImageLayer(CImageLayer const* layer, int x, int y, CRectangleInt const& clip, CColor const* colour,
                        double opacity, bool fullOpacity) const;
    // XORs every pixel: m3 into byte 3, m0, m1, m2 into red, green, blue.
    void drawInvertedRect(CRectangleInt const& rect, uint8_t m3, uint8_t m0, uint8_t m1, uint8_t m2,
                          double unused) const;

    // Anti-aliased stroke with the brush through the bitmap's line drawer.
    // Bitmaps wider or taller than MaxStrokeSize are refused with a log line.
    static constexpr int MaxStrokeSize = 4096;
    void drawPolyLine(CPoint const* points, int count, int dx, int dy, CBrush const* brush, CRectangleInt const& clip,
                      CColor const* colour, int shade, double opacity);

    // One-pixel lines without anti-aliasing, clipped. The colour's opacity
    // is not used, only `opacity`.
    void drawPolyLineFast(CPoint const* points, int count, int dx, int dy, CRectangleInt const& clip,
                          CColor const* colour, int shade, double opacity);
    // One sample per pixel column from the first point's column on, drawn
    // as vertical spans.
    void drawPolyLineFastPerPixel(CPoint const* points, int count, int dx, int dy, CRectangleInt const& clip,
                                  CColor const* colour, int shade, double opacity);
    // Fills each column from the curve of per-column samples down to the
    // clip's bottom.
    void drawPolyLineFilled(CPoint const* points, int count, int dx, int dy, CRectangleInt const& clip,
                            CColor const* colour, int shade, double opacity);
    // Unclipped lines; ends outside the bitmap draw nothing.
    void drawLineFast(int x0, int y0, int x1, int y1, unsigned char red, unsigned char green, unsigned char blue);
    void drawLineFast(int x0, int y0, int x1, int y1, int red, int green, int blue, int weight);

    // Becomes a copy of the source, resizing first; a failed resize copies
    // nothing.
    void copyFrom(CLinearBitmap const& source);
    void copyFromArea(CLinearBitmap const& source, CRectangleInt const& area);
    // Blends the source over this bitmap, all four bytes of each pixel;
    // nothing unless both have the same size.
    void mergeFrom(CLinearBitmap const& source, double opacity);
    void mergeFromArea(CLinearBitmap const& source, double opacity, CRectangleInt const& area);
    // Darkens every byte: above 150 by 4, from 81 by 70, up to 80 not at all.
    void fadeOut();
    // The same rule over any bytes, sixteen aligned ones at a time.
    static void fadeOutBytes(uint8_t* bytes, size_t count);

protected:
    // 0, or the error of an extent above MaxExtent.
    long checkExtent(int newWidth, int newHeight);

    // A derived bitmap whose memory another owner holds (the platform image
    // of CLinearBitmapDC) sets these itself and empties them before this
    // destructor runs.
    uint8_t* pixels = nullptr; // pool block, owned
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;

private:
    // The rectangle cut to the bitmap; false when nothing is left.
    bool cutToBitmap(CRectangleInt& rect) const;

    CLineDrawer* lineDrawer = nullptr; // owned
};

} // namespace ziq
