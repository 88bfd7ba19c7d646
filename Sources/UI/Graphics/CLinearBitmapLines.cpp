// One-pixel lines without anti-aliasing: integer stepping, the clipping done
// in doubles once per segment.
#include <cmath>
#include <cstdlib>

#include "Other/Graphics/CColor.h"
#include "UI/Graphics/CLineClipper.h"
#include "UI/Graphics/CLinearBitmap.h"

namespace ziq {

namespace {

// Pulls the clip box in on every side, so an end clipped to the right or bottom edge floors into
// the clip's last column or row, not the one past it, while the left and top edges still floor to
// the clip's first.
constexpr double Inset = 0.00001;
// Far outside any bitmap; keeps the integer arithmetic of wild points sane.
constexpr double CoordinateLimit = 16777216.0;

// NaN fails the first test and becomes the lower limit, so every result is finite and within the
// limits before any cast to an integer.
double tame(double v)
{
    if (!(v > -CoordinateLimit))
        return -CoordinateLimit;
    return v < CoordinateLimit ? v : CoordinateLimit;
}

// llround sends halves away from zero: 2.5 gives 3 and -2.5 gives -3.
long long roundAway(double v)
{
    return std::llround(tame(v));
}

// Writes the colour, or blends it with the 23-bit weight below full.
struct CPlot {
    CLinearBitmap& bitmap;
    uint32_t r, g, b;
    // Below that, blend23 moves each channel towards the colour by t / 8388608; 0 leaves the pixel
    // as it was.
    uint32_t t; // 8388608: write

    // Bounds are not checked here; the callers below keep every point inside the clip or the
    // bitmap.
    void operator()(int x, int y) const
    {
        uint8_t* p = bitmap.getPixel(x, y);
        if (t >= 8388608) {
            p[0] = uint8_t(r);
            p[1] = uint8_t(g);
            p[2] = uint8_t(b);
        } else {
            p[0] = CLinearBitmap::blend23(p[0], r, t);
            p[1] = CLinearBitmap::blend23(p[1], g, t);
            p[2] = CLinearBitmap::blend23(p[2], b, t);
        }
    }
};

// Zero, negative or NaN gives 0, anything at or above the limit gives the limit, else the rounded
// value; opacity 0.5 at scale 8388608 gives 4194304.
uint32_t weightOf(double product, double scale, uint32_t limit)
{
    double const v = product * scale;
    if (!(v > 0.0))
        return 0;
    return v >= limit ? limit : static_cast<uint32_t>(std::llround(v));
}

CPlot plotOf(CLinearBitmap& bitmap, CColor const* colour, int shade, double opacity)
{
    uint8_t r = 255, g = 255, b = 255;
    colour->getRGB(r, g, b, shade);
    return {bitmap, r, g, b, weightOf(opacity, 8388608.0, 8388608)};
}

// Plots (x0, y0) and steps towards (x1, y1) along the longer axis; the end
// pixel is plotted only at the bitmap's first or last column (row).
template <class Plot>
void stepLine(int x0, int y0, int x1, int y1, int width, int height, Plot const& plot)
{
    plot(x0, y0);
    int const ax = std::abs(x1 - x0), ay = std::abs(y1 - y0);
    int const sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
    int x = x0, y = y0;
    // Ties (equal row and column distances) take the row-stepping branch, so a diagonal advances
    // one row and one column each step.
    if (ay < ax) {
        // Midpoint error term: from (0, 0) to (4, 2) e starts at 0, and the plotted pixels are (0,
        // 0), (1, 1), (2, 1), (3, 2), with (4, 2) left out.
        int e = 2 * ay - ax;
        while (x != x1) {
            x += sx;
            if (e >= 0) {
                y += sy;
                e -= 2 * ax;
            }
            e += 2 * ay;
            // Leaving the end out keeps a joint from being blended twice when the next segment
            // starts on it.
            if (x != x1 || x1 == 0 || x1 == width - 1)
                plot(x, y);
        }
    } else {
        int e = 2 * ax - ay;
        while (y != y1) {
            y += sy;
            if (e >= 0) {
                x += sx;
                e -= 2 * ay;
            }
            e += 2 * ax;
            if (y != y1 || y1 == 0 || y1 == height - 1)
                plot(x, y);
        }
    }
}

bool inside(int x, int y, int width, int height)
{
    return x >= 0 && y >= 0 && x < width && y < height;
}

} // namespace

void CLinearBitmap::drawPolyLineFast(CPoint const* points, int count, int dx, int dy, CRectangleInt const& clip,
                                     CColor const* colour, int shade, double opacity)
{
    CRectangleInt c = clip;
    if (!points || count < 2 || !colour || !cutToBitmap(c))
        return;
    CPlot const plot = plotOf(*this, colour, shade, opacity);
    CLineClipper const box{c.x + Inset, c.y + Inset, c.x + c.width - Inset, c.y + c.height - Inset};
    // Only the last segment's visibility decides the closing plot, which adds the end pixel that
    // stepLine left out.
    bool lastVisible = false;
    int endX = 0, endY = 0;
    for (int i = 0; i + 1 < count; ++i) {
        CPoint p{points[i].x + dx, points[i].y + dy};
        CPoint q{points[i + 1].x + dx, points[i + 1].y + dy};
        lastVisible = box.clip(p, q);
        if (!lastVisible)
            continue;
        // Floor, not rounding: pixel x covers [x, x + 1).
        int const x0 = static_cast<int>(std::floor(p.x)), y0 = static_cast<int>(std::floor(p.y));
        endX = static_cast<int>(std::floor(q.x));
        endY = static_cast<int>(std::floor(q.y));
        stepLine(x0, y0, endX, endY, width, height, plot);
    }
    if (lastVisible)
        plot(endX, endY);
}

void CLinearBitmap::drawPolyLineFastPerPixel(CPoint const* points, int count, int dx, int dy, CRectangleInt const& clip,
                                             CColor const* colour, int shade, double opacity)
{
    CRectangleInt c = clip;
    if (!points || count < 2 || !colour || !cutToBitmap(c))
        return;
    CPlot const plot = plotOf(*this, colour, shade, opacity);
    // Column k of the curve is this column plus k, so the x of every later point is never read.
    long long const x = static_cast<long long>(std::floor(tame(points[0].x + dx)));
    long long const clipRight = static_cast<long long>(c.x) + c.width;
    long long const clipBottom = static_cast<long long>(c.y) + c.height;
    // Rows a .. b of a column, cut to the clip's rows.
    auto span = [&](long long column, long long top, long long bottom) {
        // A column outside the clip draws nothing; rows are clamped, and a span whose top ends up
        // below its bottom draws nothing.
        if (column < c.x || column >= clipRight)
            return;
        if (top < c.y)
            top = c.y;
        if (bottom >= clipBottom)
            bottom = clipBottom - 1;
        for (long long row = top; row <= bottom; ++row)
            plot(static_cast<int>(column), static_cast<int>(row));
    };
    long long a = roundAway(points[0].y + dy);
    for (int k = 0; k + 1 < count; ++k) {
        long long const column = x + k;
        if (column >= clipRight)
            break;
        long long const b = roundAway(points[k + 1].y + dy);
        bool const last = k == count - 2;
        // A flat step is one pixel; on the last step the final point also gets its own pixel in
        // the next column.
        if (a == b) {
            span(column, a, a);
            if (last)
                span(column + 1, a, a);
        } else {
            // A jump is split between this column and the next. From a = 2 to b = 7, length 6 and
            // h 3 give rows 2..4 here and 5..6 next, leaving row 7 to the next step; on the last
            // step the next column gets 5..7.
            long long const length = (b > a ? b - a : a - b) + 1;
            long long const h = length >> 1;
            long long const next = last ? length - h : length - h - 1;
            if (b > a) {
                span(column, a, a + h - 1);
                span(column + 1, a + h, a + h + next - 1);
            } else {
                span(column, a - h + 1, a);
                span(column + 1, a - h - next + 1, a - h);
            }
        }
        a = b;
    }
}

void CLinearBitmap::drawPolyLineFilled(CPoint const* points, int count, int dx, int dy, CRectangleInt const& clip,
                                       CColor const* colour, int shade, double opacity)
{
    CRectangleInt c = clip;
    if (!points || count < 1 || !colour || !cutToBitmap(c))
        return;
    uint8_t cr = 255, cg = 255, cb = 255;
    colour->getRGB(cr, cg, cb, shade);
    uint32_t const w = weightOf(opacity, 65536.0, 65536);
    long long const x = static_cast<long long>(std::floor(tame(points[0].x + dx)));
    long long const clipRight = static_cast<long long>(c.x) + c.width;
    long long const clipBottom = static_cast<long long>(c.y) + c.height;
    long long p = roundAway(points[0].y + dy);
    long long cur = p;
    for (int k = 0; k < count; ++k) {
        long long const column = x + k;
        if (column >= clipRight)
            break;
        // Past the last point the next row repeats the current one, as p does before the first
        // point.
        long long const q = k + 1 < count ? roundAway(points[k + 1].y + dy) : cur;
        // Each column reaches up halfway towards a higher neighbour. With p = 2 and cur = 7 the
        // top is 2 + 3 = 5; a next row q = 2 gives 7 - 3 + 1 = 5 as well. With no higher neighbour
        // the top is the column's own row.
        long long top = p < cur ? p + ((cur - p + 1) >> 1) : cur;
        if (q < cur) {
            long long const fromNext = cur - ((cur - q + 1) >> 1) + 1;
            if (fromNext < top)
                top = fromNext;
        }
        if (column >= c.x && top < clipBottom) {
            for (long long row = top > c.y ? top : c.y; row < clipBottom; ++row) {
                uint8_t* px = getPixel(static_cast<int>(column), static_cast<int>(row));
                // Full weight 65536 writes the colour; below it, blend16 rounds to nearest.
                if (w >= 65536) {
                    px[0] = cr;
                    px[1] = cg;
                    px[2] = cb;
                } else {
                    px[0] = blend16(px[0], cr, w);
                    px[1] = blend16(px[1], cg, w);
                    px[2] = blend16(px[2], cb, w);
                }
            }
        }
        p = cur;
        cur = q;
    }
}

void CLinearBitmap::drawLineFast(int x0, int y0, int x1, int y1, unsigned char red, unsigned char green,
                                 unsigned char blue)
{
    // No clipping here, so both ends must lie inside the bitmap; the segment between them then
    // does too.
    if (!inside(x0, y0, width, height) || !inside(x1, y1, width, height))
        return;
    stepLine(x0, y0, x1, y1, width, height, CPlot{*this, red, green, blue, 8388608});
}

void CLinearBitmap::drawLineFast(int x0, int y0, int x1, int y1, int red, int green, int blue, int weight)
{
    if (!inside(x0, y0, width, height) || !inside(x1, y1, width, height))
        return;
    // The weight is clamped to 0..8388608 and each colour is cut to its low byte, so 300 becomes
    // 44.
    uint32_t const t = weight < 0 ? 0 : weight > 8388608 ? 8388608 : static_cast<uint32_t>(weight);
    stepLine(x0, y0, x1, y1, width, height,
             CPlot{*this, static_cast<uint32_t>(red & 0xFF), static_cast<uint32_t>(green & 0xFF),
                   static_cast<uint32_t>(blue & 0xFF), t});
}

} // namespace ziq
