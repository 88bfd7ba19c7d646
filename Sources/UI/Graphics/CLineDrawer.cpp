/*
 * Stamps a brush along a poly-line into a coverage buffer, then blends that coverage into a
 * bitmap. fitTo sizes the buffer. drawPolyLine resets each row's span, clips each segment to a box
 * of stamp corners, and hands evenly spaced fixed-point positions to drawLine. drawLine picks the
 * sub-pixel mask for each position and calls stamp, which merges it into the row spans.
 * putToLinearBitmap reads those spans back, so it blends what the preceding drawPolyLine left.
 * Each row holds its span's first and end columns as two 32-bit integers, followed by the coverage
 * bytes.
 */
#include "UI/Graphics/CLineDrawer.h"

#include <cmath>
#include <cstring>

#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Other/Graphics/CBrush.h"
#include "Other/Graphics/CColor.h"
#include "UI/Graphics/CLineClipper.h"
#include "UI/Graphics/CLinearBitmap.h"

namespace ziq {

namespace {

constexpr double FixedOne = 4194304.0; // 1 << FractionBits
// Pulls each edge of the corner box in by a hair, so a corner clipped onto the right or bottom
// edge floors to the last column or row the box allows, not one past it.
constexpr double Inset = 0.00001;

// Bit length of each byte value, with 0 given length 1; for example 5 (binary 101) has 3.
struct CBitLengths {
    uint8_t table[256];
    CBitLengths()
    {
        table[0] = 1;
        for (int v = 1; v < 256; ++v) {
            int n = 0;
            while (v >> n)
                ++n;
            table[v] = static_cast<uint8_t>(n);
        }
    }
};

// Span fields go through memcpy because a row start need not be 4-byte aligned: a buffer 2 wide
// has a stride of 26.
int32_t readI32(uint8_t const* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void writeI32(uint8_t* p, int32_t v)
{
    std::memcpy(p, &v, 4);
}

} // namespace

CLineDrawer::~CLineDrawer()
{
    if (buffer)
        CZiqMemAllocator::freemem(buffer);
}

// Looks up the highest non-zero byte in the table; 1000 has 3 in bits 8 and up, so its length is 8
// + 2 = 10.
int CLineDrawer::bitLength(uint32_t value)
{
    static CBitLengths const lengths;
    for (int shift = 24; shift > 0; shift -= 8) {
        if (value >> shift)
            return shift + lengths.table[value >> shift & 0xFF];
    }
    return lengths.table[value & 0xFF];
}

void CLineDrawer::fitTo(int bitmapWidth, int bitmapHeight)
{
    int const wb = bitLength(static_cast<uint32_t>(bitmapWidth > 0 ? bitmapWidth : 0));
    int const hb = bitLength(static_cast<uint32_t>(bitmapHeight > 0 ? bitmapHeight : 0));
    // A kept buffer holds stale rows, which drawPolyLine resets before use.
    if (buffer && wb == widthBits && hb == heightBits)
        return;
    widthBits = wb;
    // Each side is a power of two strictly above the bitmap's: a width of 1000 gives 1024, and a
    // width of 1024 gives 2048.
    bufferWidth = 1 << wb;
    heightBits = hb;
    bufferHeight = 1 << hb;
    // The stride holds the 8-byte span header, bufferWidth columns and 16 margin columns; 16
    // margin rows are added below.
    rowStride = bufferWidth + 24;
    if (buffer)
        CZiqMemAllocator::freemem(buffer);
    // A failed allocation leaves the buffer null, and every drawing routine then returns early;
    // the next fitTo tries again.
    buffer = static_cast<uint8_t*>(CZiqMemAllocator::allocmem(static_cast<unsigned long>(rowStride) *
                                                              static_cast<unsigned long>(bufferHeight + 16)));
}

void CLineDrawer::getRowSpan(int row, int& first, int& end) const
{
    uint8_t const* r = rowAt(row);
    first = readI32(r);
    end = readI32(r + 4);
}

void CLineDrawer::drawPolyLine(CPoint const* points, int count, double dx, double dy, CBrush const* brush,
                               CRectangleInt const& clip)
{
    if (!buffer || !brush)
        return;
    // Only each row's first column is set to -1; coverage bytes stay stale, and stamp never reads
    // them outside a span.
    for (int row = 0; row < bufferHeight + 16; ++row)
        writeI32(rowAt(row), -1);

    // A pen made in code may be thinner than a reader allows; its stamps
    // still fall no closer than the thinnest readable pen's.
    double const width = brush->getWidth();
    spacing = 0.25 * (width > 0.0 && width < CBrush::MinWidth ? CBrush::MinWidth : width);
    stamps = brush->getStamps();
    stampSize = brush->getStampSize();
    stampBytes = stampSize * stampSize;
    // With subPixelBits b, each pixel splits into 2^b phases per axis, and positionShift drops the
    // fixed-point bits below one phase.
    subPixelBits = brush->getSubPixelBits();
    subPixelMask = (1 << subPixelBits) - 1;
    positionShift = FractionBits - subPixelBits;
    if (!stamps || stampSize < 1 || !points || count < 2)
        return;

    // Moves points into coverage coordinates (plus 8) and from the brush's centre to the stamp's
    // top-left corner.
    double const o = 8.0 - brush->getCentre();
    clipLeft = clip.x + Inset;
    clipTop = clip.y + Inset;
    // Corners may reach 16 - stampSize past the clip, so a whole stamp covers up to 8 bitmap
    // pixels beyond the clip on each side.
    clipRight = clip.x + clip.width - stampSize + 16 - Inset;
    clipBottom = clip.y + clip.height - stampSize + 16 - Inset;
    CLineClipper const box{clipLeft, clipTop, clipRight, clipBottom};

    bool lastVisible = false;
    CPoint end;
    // Segments are clipped one by one; only the visible end of the final segment gets the closing
    // stamp.
    for (int i = 0; i + 1 < count; ++i) {
        CPoint s{points[i].x + dx + o, points[i].y + dy + o};
        CPoint e{points[i + 1].x + dx + o, points[i + 1].y + dy + o};
        lastVisible = box.clip(s, e);
        if (!lastVisible)
            continue;
        end = e;
        double const length = std::hypot(e.x - s.x, e.y - s.y);
        // A brush of width 0 places only the closing stamp.
        int const n = spacing > 0.0 ? static_cast<int>(std::floor(length / spacing)) : 0;
        // A segment 10 long with spacing 2.5 gives n = 4 and steps of 2, with stamps at 0, 2, 4
        // and 6. e itself is left to the next segment or to the closing stamp.
        double const stepX = (e.x - s.x) / (n + 1);
        double const stepY = (e.y - s.y) / (n + 1);
        drawLine(static_cast<int64_t>(std::floor(s.x * FixedOne)), static_cast<int64_t>(std::floor(s.y * FixedOne)),
                 std::llround(stepX * FixedOne), std::llround(stepY * FixedOne), n);
    }
    if (lastVisible)
        drawLine(static_cast<int64_t>(std::floor(end.x * FixedOne)), static_cast<int64_t>(std::floor(end.y * FixedOne)),
                 0, 0, 1);
}

void CLineDrawer::drawLine(int64_t x, int64_t y, int64_t stepX, int64_t stepY, int count)
{
    if (!buffer || !stamps)
        return;
    for (int i = 0; i < count; ++i, x += stepX, y += stepY) {
        // With subPixelBits 2, x = 10.6 shifts to px = 42 quarter pixels: column 10 and phase 2.
        int64_t const px = x >> positionShift;
        int64_t const py = y >> positionShift;
        int64_t const column = px >> subPixelBits;
        int64_t const row = py >> subPixelBits;
        // Rounding of the step may carry the last stamps of a long segment a
        // hair past the clip box; those that would leave the buffer go.
        if (column < 0 || row < 0 || column + stampSize > bufferWidth + 16 || row + stampSize > bufferHeight + 16)
            continue;
        // The x phase plus the y phase times 2^b selects one of the 4^b masks, laid out stampBytes
        // apart.
        int const variant = static_cast<int>((px & subPixelMask) + ((py & subPixelMask) << subPixelBits));
        stamp(static_cast<int>(column), static_cast<int>(row), stamps + static_cast<size_t>(variant) * stampBytes);
    }
}

void CLineDrawer::stamp(int column, int row, uint8_t const* mask)
{
    int const s = stampSize;
    for (int j = 0; j < s; ++j, mask += s) {
        uint8_t* r = rowAt(row + j);
        uint8_t* cov = r + 8;
        int32_t const first = readI32(r);
        // An empty row takes the mask as it is and sets its span to the stamp.
        if (first == -1) {
            writeI32(r, column);
            writeI32(r + 4, column + s);
            std::memcpy(cov + column, mask, s);
            continue;
        }
        int32_t const end = readI32(r + 4);
        if (column >= first && column + s <= end) {
            // Within the span, the common case of dense stamping.
            for (int k = 0; k < s; ++k)
                cov[column + k] = mask[k] > cov[column + k] ? mask[k] : cov[column + k];
            continue;
        }
        // Bytes between the old span and the mask were stale: they become 0.
        for (int c = column + s; c < first; ++c)
            cov[c] = 0;
        for (int c = end; c < column; ++c)
            cov[c] = 0;
        // Columns outside the old span held stale bytes, so they are copied; inside it, the larger
        // value wins. For example, span [10, 14) with a 4-wide stamp at 20 zeroes 14 to 19, copies
        // 20 to 23, and becomes [10, 24).
        for (int k = 0; k < s; ++k) {
            int const c = column + k;
            if (c < first || c >= end)
                cov[c] = mask[k];
            else if (mask[k] > cov[c])
                cov[c] = mask[k];
        }
        if (column < first)
            writeI32(r, column);
        if (column + s > end)
            writeI32(r + 4, column + s);
    }
}

void CLineDrawer::putToLinearBitmap(CLinearBitmap& bitmap, CRectangleInt const& clip, CColor const* colour, int shade,
                                    double opacity) const
{
    if (!buffer || !colour)
        return;
    uint8_t cr, cg, cb;
    colour->getRGB(cr, cg, cb, shade);
    // Scales the opacity product to a weight from 0 to 32768; 32768 blends by coverage alone.
    double const product = 32768.0 * colour->getOpacity() * opacity;
    uint32_t const w = product > 0.0 ? static_cast<uint32_t>(product < 32768.0 ? std::llround(product) : 32768) : 0;
    if (w == 0)
        return;
    for (int y = clip.y; y < clip.y + clip.height; ++y) {
        // Coverage rows and columns sit Margin past bitmap ones. Only the part of a span inside
        // the clip is blended, so the margin coverage is dropped.
        uint8_t const* r = rowAt(y + Margin);
        int32_t first = readI32(r);
        if (first == -1)
            continue;
        int32_t end = readI32(r + 4);
        int x0 = first - Margin, x1 = end - Margin;
        if (x0 < clip.x)
            x0 = clip.x;
        if (x1 > clip.x + clip.width)
            x1 = clip.x + clip.width;
        if (x0 >= x1)
            continue;
        uint8_t const* cov = r + 8 + Margin;
        uint8_t* p = bitmap.getPixel(x0, y);
        // Only bytes 0 to 2 of each pixel change; byte 3 is kept.
        for (int x = x0; x < x1; ++x, p += 4) {
            uint32_t const v = cov[x];
            if (v == 0)
                continue;
            if (w >= 32768) {
                p[0] = CLinearBitmap::blend8(p[0], cr, v);
                p[1] = CLinearBitmap::blend8(p[1], cg, v);
                p[2] = CLinearBitmap::blend8(p[2], cb, v);
            } else {
                // v × w stays below 2^23, since 255 × 32767 = 8355585.
                uint32_t const t = v * w;
                p[0] = CLinearBitmap::blend23(p[0], cr, t);
                p[1] = CLinearBitmap::blend23(p[1], cg, t);
                p[2] = CLinearBitmap::blend23(p[2], cb, t);
            }
        }
    }
}

} // namespace ziq
