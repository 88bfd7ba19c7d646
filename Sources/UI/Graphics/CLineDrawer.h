#pragma once
// Anti-aliased poly-lines with a brush: the brush's pre-rendered masks are
// stamped a quarter of its width apart into a coverage buffer that keeps,
// per row, only the touched span; overlapping stamps combine by maximum, so
// dense stamping never over-darkens. The coverage is then blended into the
// bitmap. One drawer per bitmap, used by one thread at a time.
//
// Coverage coordinates are bitmap coordinates plus 8 on both axes, so a
// stamp may reach 8 pixels beyond the clip. Stamp positions are fixed-point
// with 22 fractional bits, held in 64 bits so that no bitmap size overflows
// them.
#include <cstdint>

#include "Core/Memory/CCheckedObject.h"
#include "UI/Graphics/CRectangle.h"

namespace ziq {

class CBrush;
class CColor;
class CLinearBitmap;

class CLineDrawer : public CCheckedObject {
public:
    static constexpr int FractionBits = 22;
    static constexpr int Margin = 8;

    CLineDrawer() = default;
    CLineDrawer(CLineDrawer const&) = delete;
    CLineDrawer& operator=(CLineDrawer const&) = delete;
    ~CLineDrawer() override;

    // Sizes the buffer by powers of two above the bitmap's extents; a bitmap
    // of the same bit lengths keeps the buffer.
    void fitTo(int bitmapWidth, int bitmapHeight);

    // Resets every row and stamps the poly-line, shifted by (dx, dy), within
    // the clip's neighbourhood. The clip lies inside the fitted bitmap.
    void drawPolyLine(CPoint const* points, int count, double dx, double dy, CBrush const* brush,
                      CRectangleInt const& clip);
    // count stamps, the first at the fixed-point corner (x, y), each next one
    // (stepX, stepY) further; stamps that would leave the buffer are dropped.
    void drawLine(int64_t x, int64_t y, int64_t stepX, int64_t stepY, int count);
    // Blends the coverage inside the clip into the bitmap.
    void putToLinearBitmap(CLinearBitmap& bitmap, CRectangleInt const& clip, CColor const* colour, int shade,
                           double opacity) const;

    int getBufferWidth() const { return bufferWidth; }
    int getBufferHeight() const { return bufferHeight; }
    uint8_t const* getBuffer() const { return buffer; }
    // The coverage span [first, end) of a coverage row; first -1 when empty.
    void getRowSpan(int row, int& first, int& end) const;
    uint8_t getCoverage(int row, int column) const { return buffer[rowStride * row + 8 + column]; }

    // Bit length of a value, 0 counting as 1.
    static int bitLength(uint32_t value);

private:
    uint8_t* rowAt(int row) const { return buffer + static_cast<size_t>(rowStride) * row; }
    void stamp(int column, int row, uint8_t const* mask);

    double clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
    uint8_t const* stamps = nullptr; // the brush's, not owned
    double spacing = 0;
    int stampSize = 0;
    int stampBytes = 0;
    int subPixelBits = 0;
    int subPixelMask = 0;
    int positionShift = 0;
    int widthBits = 0;
    int bufferWidth = 0;
    int heightBits = 0;
    int bufferHeight = 0;
    uint8_t* buffer = nullptr; // pool block, owned
    int rowStride = 0;
};

} // namespace ziq
