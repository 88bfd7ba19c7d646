/*
 * Keeps time-keyed sample blocks and turns them into waveform geometry, then paints it.
 * prepareDraw sizes the column ring from the rectangle, advances endTime in whole scroll steps and
 * drops blocks left of the view. It then either fills the ring of columns (prepareColumns) or
 * rebuilds one polyline point per block. drawWaveform later reads that state to paint half-second
 * grid lines and the waveform into a bitmap, clipped to both the clip and the bitmap; pixel maths
 * stays in double and long long and reaches int only through the two helpers below.
 */
#include "UI/Graphics/CWaveform.h"

#include <algorithm>
#include <cmath>

#include "Core/App/CConsole.h"
#include "Core/Text/CString.h"
#include "Other/Graphics/CColor.h"
#include "UI/Graphics/CLinearBitmap.h"

namespace ziq {

namespace {

// Pixel positions far outside any bitmap are held there, so that wild
// sample values or rectangles never overflow an integer.
constexpr double WaveformPixelLimit = 1e9;

// Floors v into out; NaN and values beyond the limit return false and leave out untouched.
bool waveformToInt(double v, long long& out)
{
    if (!(v >= -WaveformPixelLimit && v <= WaveformPixelLimit))
        return false;
    out = static_cast<long long>(std::floor(v));
    return true;
}

// Floors v to a row and clamps it to the limit; NaN gives fallback.
int32_t waveformRow(double v, int32_t fallback)
{
    if (std::isnan(v))
        return fallback;
    if (v < -WaveformPixelLimit)
        return static_cast<int32_t>(-WaveformPixelLimit);
    if (v > WaveformPixelLimit)
        return static_cast<int32_t>(WaveformPixelLimit);
    return static_cast<int32_t>(std::floor(v));
}

} // namespace

bool CWaveform::addBlock(double time, CItem const* items, int count)
{
    if (count <= 0 || !items || std::isnan(time))
        return false;
    // A block already stored under this time is replaced: the map entry is reused and resized to
    // count.
    CBlock& block = blocks[time];
    block.reset(count);
    for (int i = 0; i < count; ++i)
        block[i] = items[i];
    return true;
}

void CWaveform::prepareDraw(CRectangle const& rect, bool isColumns, double time)
{
    double const w = std::floor(rect.width);
    // Whole pixels of rect.width, 0 for NaN or less than one, at most MaxWidth; a change forces
    // the ring to be rebuilt.
    int const newWidth = !(w >= 1.0) ? 0 : (w > MaxWidth ? MaxWidth : static_cast<int>(w));
    if (newWidth != width) {
        width = newWidth;
        needsRebuild = true;
    }
    isDrawable = false;
    if (width == 0)
        return;

    // Columns per scroll step, rounded half away from zero: width 600, timeSpan 6 s and stepRate
    // 50 give 100 columns per second and p = 2.
    double const perStep = (width / timeSpan) / stepRate;
    double const p = perStep >= 0.0 ? std::trunc(perStep + 0.5) : std::trunc(perStep - 0.5);
    if (!(p >= 1.0) || !std::isfinite(p)) {
        if (!isRateLogged) {
            CConsole::logLine(CString::EmptyString,
                              "Waveform: %g steps per second over %g seconds leave no whole column per step; "
                              "nothing is drawn.",
                              stepRate, timeSpan);
            isRateLogged = true;
        }
        return;
    }
    isDrawable = true;

    // Whole steps elapsed since endTime: with p = 2 and 5.5 columns of elapsed time, n = 2 and the
    // view advances 4 columns; time going backwards gives 0, so endTime never moves back.
    double n = std::floor(((time - endTime) * width / timeSpan) / p);
    if (!(n > 0.0))
        n = 0.0;
    double const advance = n * p;
    endTime += advance * timeSpan / width;
    // t0 is the data time shown at the right edge.
    double const t0 = endTime - delay;

    // Blocks more than one column left of the left edge are done with.
    double const oldest = t0 - timeSpan * (1.0 + 1.0 / width);
    while (blocks.begin() != blocks.end() && blocks.begin()->key < oldest)
        blocks.erase(blocks.begin());

    if (isColumns) {
        prepareColumns(rect, t0, advance);
        return;
    }
    pointCount = 0;
    // Room for one point per block, so pointCount never exceeds the block count.
    points.updateCapacity(blocks.getItemCount());
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
        CBlock const& block = it->value;
        if (block.getSize() == 0)
            continue;
        // A point's height comes from the lowest item of its block: 0 lands on the bottom edge, 1
        // on the top.
        double lowest = block[0].low;
        for (int i = 1; i < block.getSize(); ++i)
            if (block[i].low < lowest)
                lowest = block[i].low;
        double const u = 1.0 - (t0 - it->key) / timeSpan;
        CPoint& point = points[pointCount++];
        point.x = rect.x + width * u;
        point.y = rect.y + rect.height * (1.0 - lowest);
        // The first point right of the right edge is kept so that the line reaches the edge; later
        // blocks are not walked.
        if (u > 1.0)
            break;
    }
}

void CWaveform::prepareColumns(CRectangle const& rect, double t0, double advance)
{
    int count;
    bool hasPrevious;
    // A full rebuild also runs when a short run of empty columns (more than none, fewer than a
    // quarter of the width) has built up, so every column is recomputed from the blocks.
    if (needsRebuild || (emptyColumns > 0 && emptyColumns < width / 4)) {
        count = width + 1;
        needsRebuild = false;
        emptyColumns = 0;
        // The ring holds width + 1 columns and the buffer only grows; columnPos is the oldest
        // entry, the next one overwritten.
        if (columnCount != width + 1) {
            if (columns.getSize() < width + 1)
                columns.reset(width + 1);
            columnPos = 0;
            columnCount = width + 1;
        }
        hasPrevious = false;
    } else {
        if (advance == 0.0)
            return;
        // When scrolling, only the advance newly scrolled-in columns are computed; an advance
        // larger than the ring recomputes all of it with no previous column.
        hasPrevious = !(advance > columnCount);
        count = hasPrevious ? static_cast<int>(advance) : columnCount;
    }

    double const half = rect.height / 2;
    double const centre = rect.y + half;
    int32_t const centreRow = waveformRow(centre, 0);
    // The column repeated for blockless slices before startTime: the newest ring entry when
    // scrolling, else a flat line at the centre.
    CColumn previous{centreRow, centreRow};
    if (hasPrevious)
        previous = columns[(columnPos + columnCount - 1) % columnCount];

    double const columnTime = timeSpan / width;
    // Slices run oldest first, each columnTime long and half-open [sliceStart, sliceEnd); a single
    // iterator walks the sorted blocks once across all of them.
    double sliceStart = t0 - count * columnTime;
    auto it = blocks.findFloor(sliceStart);
    if (it == blocks.end())
        it = blocks.begin();
    for (int c = count - 1; c >= 0; --c) {
        double const sliceEnd = t0 - c * columnTime;
        bool any = false;
        double lo = 0.0, hi = 0.0;
        for (; it != blocks.end() && it->key < sliceEnd; ++it) {
            // Blocks before the first slice, reached through findFloor, are passed over.
            if (!(it->key >= sliceStart))
                continue;
            CBlock const& block = it->value;
            for (int i = 0; i < block.getSize(); ++i) {
                if (!any) {
                    lo = block[i].low;
                    hi = block[i].high;
                    any = true;
                    continue;
                }
                if (block[i].low < lo)
                    lo = block[i].low;
                if (block[i].high > hi)
                    hi = block[i].high;
            }
        }
        CColumn column = previous;
        if (any) {
            emptyColumns = 0;
            // Sample values -1 .. 1 map from rect.y to rect.y + height, with lo giving the top
            // row; NaN rows fall back to the centre.
            column = CColumn{waveformRow(half * lo + centre, centreRow), waveformRow(half * hi + centre, centreRow)};
        } else if (sliceStart >= startTime) {
            ++emptyColumns;
            column = CColumn{centreRow, centreRow};
        }
        columns[columnPos] = column;
        columnPos = (columnPos + 1) % columnCount;
        previous = column;
        sliceStart = sliceEnd;
    }
}

void CWaveform::drawWaveform(CRectangle const& rect, CLinearBitmap* bitmap, int dx, int dy, CRectangleInt const& clip,
                             CColor const* color, int shade, double opacity, CColor const* gridColor, int gridShade,
                             CBrush const* brush, bool isColumns) const
{
    if (width == 0 || !isDrawable || !bitmap)
        return;
    // The clip, cut to the bitmap as well.
    long long const left = clip.x > 0 ? clip.x : 0;
    long long const top = clip.y > 0 ? clip.y : 0;
    // Bounds are inclusive and held in long long, so clip.x + clip.width cannot overflow.
    long long const right = std::min<long long>(static_cast<long long>(clip.x) + clip.width, bitmap->getWidth()) - 1;
    long long const bottom = std::min<long long>(static_cast<long long>(clip.y) + clip.height, bitmap->getHeight()) - 1;
    if (left > right || top > bottom)
        return;

    if (gridColor) {
        unsigned char gr, gg, gb;
        gridColor->getRGB(gr, gg, gb, gridShade);
        long long y0, height;
        if (waveformToInt(dy + rect.y, y0) && waveformToInt(rect.height, height) && y0 <= bottom &&
            y0 + height >= top) {
            long long const y1 = std::min(y0 + height, bottom);
            y0 = std::max(y0, top);
            auto paint = [&](long long x) {
                for (long long y = y0; y <= y1; ++y) {
                    uint8_t* pixel = bitmap->getPixel(static_cast<int>(x), static_cast<int>(y));
                    pixel[0] = gr;
                    pixel[1] = gg;
                    pixel[2] = gb;
                }
            };
            // Grid lines sit on half seconds at times first - 0.5 k, and first is a whole second
            // more than 0.51 s past endTime, so k = 0 lies right of the edge: endTime 10.2 gives
            // first 11 and lines at 11, 10.5, 10 and so on.
            double const first = std::ceil(endTime + 0.51);
            auto lineX = [&](long long k, long long& x) {
                // u is the line's offset in pixels from the left edge of rect; a line left of rect
                // fails.
                double const u = (1.0 - (endTime - (first - 0.5 * static_cast<double>(k))) / timeSpan) * width;
                if (!(u >= 0.0))
                    return false;
                return waveformToInt(rect.x + u + dx, x);
            };
            double const spacing = 0.5 * width / timeSpan;
            // Pixels between neighbouring lines.
            if (spacing >= 1.0) {
                // Lines from the right edge leftwards; at most about
                // 2 timeSpan + 2 of them while they are a pixel apart.
                long long const most = static_cast<long long>(2.0 * timeSpan) + 4;
                long long x;
                // Stops at the first line left of rect or of the clip; lines right of the clip are
                // skipped, not painted.
                for (long long k = 0; k <= most && lineX(k, x) && x >= left; ++k)
                    if (x <= right)
                        paint(x);
            } else {
                // Lines closer than a pixel cover every column between the
                // first and the last one.
                long long last = static_cast<long long>(std::floor(2.0 * (first - (endTime - timeSpan))));
                long long xFirst, xLast;
                // Starts from the line at the left edge and steps back until one lies inside rect;
                // every column from there to the first line is then painted.
                while (last > 0 && !lineX(last, xLast))
                    --last;
                if (lineX(0, xFirst) && lineX(last, xLast))
                    for (long long x = std::max(left, xLast); x <= std::min(right, xFirst); ++x)
                        paint(x);
            }
        }
    }

    if (!color)
        return;
    if (!isColumns) {
        if (pointCount > 0 && brush) {
            CRectangleInt cut{static_cast<int32_t>(left), static_cast<int32_t>(top),
                              static_cast<int32_t>(right - left + 1), static_cast<int32_t>(bottom - top + 1)};
            bitmap->drawPolyLine(points.getData(), pointCount, dx, dy, brush, cut, color, shade, opacity);
        }
        return;
    }

    if (columnCount != width + 1)
        return;
    long long x0;
    if (!waveformToInt(dx + rect.x, x0))
        return;
    long long const clipEnd = right + 1;
    if (!(x0 + width > left && x0 < clipEnd))
        return;
    // Coverage in 16.16 fixed point, 0 .. 65536; full coverage copies the colour outright.
    double const coverage = color->getOpacity() * 65536.0 * opacity;
    long long a = coverage >= 0.0 ? static_cast<long long>(std::min(coverage, 65536.0) + 0.5) : 0;
    if (a > 65536)
        a = 65536;
    unsigned char cr, cg, cb;
    color->getRGB(cr, cg, cb, shade);
    uint32_t const c[3] = {cr, cg, cb};
    // Columns cut off by the clip on either side are not drawn.
    long long const skipLeft = left > x0 ? left - x0 : 0;
    long long const skipRight = x0 + width > clipEnd ? x0 + width - clipEnd : 0;
    for (long long j = 0; j < width - skipLeft - skipRight; ++j) {
        // Of the width + 1 ring entries, the oldest (at columnPos) is skipped, so j = 0 is the
        // leftmost column and j = width - 1 the newest.
        CColumn const& column = columns[static_cast<int>((columnPos + skipLeft + 1 + j) % columnCount)];
        long long y0 = static_cast<long long>(column.top) + dy;
        long long y1 = static_cast<long long>(column.bottom) + dy;
        if (y0 > bottom || y1 < top)
            continue;
        y0 = std::max(y0, top);
        y1 = std::min(y1, bottom);
        int const x = static_cast<int>(x0 + skipLeft + j);
        for (long long y = y0; y <= y1; ++y) {
            uint8_t* pixel = bitmap->getPixel(x, static_cast<int>(y));
            // Rounded blend p + (c - p) a / 65536: p = 0, c = 255 and a = 32768 give (8355840 +
            // 32768) / 65536 = 128.
            for (int k = 0; k < 3; ++k)
                pixel[k] = a >= 65536
                               ? static_cast<uint8_t>(c[k])
                               : static_cast<uint8_t>((pixel[k] * 65536u + c[k] * a - pixel[k] * a + 32768) / 65536);
        }
    }
}

} // namespace ziq
