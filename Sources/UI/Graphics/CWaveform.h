#pragma once
// A stream of time-stamped sample blocks drawn as a waveform that scrolls
// from right to left as time advances, in one of two modes: columns, each
// pixel column a vertical span from the lowest to the highest sample of its
// time slice, kept in a ring so that scrolling computes only the new
// columns; or a polyline of one point per block. Vertical grid lines can
// mark every half second.
//
// prepareDraw brings the geometry up to date on the main thread; drawWaveform
// then only reads it (render threads). The owner adds the blocks and sets
// timeSpan, delay, stepRate and startTime. A step rate that leaves less
// than one column per scroll step draws nothing (logged once).
#include <cstdint>

#include "Core/Containers/CMap.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "UI/Graphics/CRectangle.h"

namespace ziq {

class CBrush;
class CColor;
class CLinearBitmap;

class CWaveform {
public:
    // One item of a block: a value this class does not use, then the lowest
    // and the highest sample value it covers.
    struct CItem {
        double value = 0.0;
        double low = 0.0;
        double high = 0.0;
    };
    using CBlock = CBuffer<CItem, 48, CZiqMemAllocator>; // its size is the item count
    using CBlocks = CMap<double, CBlock>;
    // Top and bottom row of a column.
    struct CColumn {
        int32_t top = 0;
        int32_t bottom = 0;
    };
    using CPoints = CBuffer<CPoint, 48, CZiqMemAllocator>;

    // The widest ring kept (columns of one drawing rectangle).
    static constexpr int MaxWidth = 1 << 16;

    CWaveform() = default;
    CWaveform(CWaveform const&) = delete;
    CWaveform& operator=(CWaveform const&) = delete;

    // Adds (or replaces) the block of that time; a block without items is
    // refused (false): it has no lowest or highest value.
    bool addBlock(double time, CItem const* items, int count);

    void prepareDraw(CRectangle const& rect, bool isColumns, double time);
    void drawWaveform(CRectangle const& rect, CLinearBitmap* bitmap, int dx, int dy, CRectangleInt const& clip,
                      CColor const* color, int shade, double opacity, CColor const* gridColor, int gridShade,
                      CBrush const* brush, bool isColumns) const;

    // Settings, the owner's.
    double timeSpan = 0.0;  // seconds across the width
    double delay = 0.0;     // seconds the data shown lags endTime
    double stepRate = 0.0;  // scroll steps per second
    double startTime = 0.0; // data is expected from here on
    double endTime = 0.0;   // time of the right edge, advanced in whole steps

    int getWidth() const { return width; }
    bool getNeedsRebuild() const { return needsRebuild; }
    int getColumnCount() const { return columnCount; }
    int getColumnPos() const { return columnPos; }
    int getEmptyColumns() const { return emptyColumns; }
    // Ring entry `index`; the newest is the one before getColumnPos().
    CColumn const& getColumn(int index) const { return columns[index]; }
    CBlocks const& getBlocks() const { return blocks; }
    CPoints const& getPoints() const { return points; }
    int getPointCount() const { return pointCount; }
    // Whether the last prepareDraw left something to draw.
    bool getIsDrawable() const { return isDrawable; }

private:
    int width = 0;
    bool needsRebuild = true;
    CBuffer<CColumn, 48, CZiqMemAllocator> columns; // its size is the room
    int columnCount = 0;
    int columnPos = 0;
    int emptyColumns = 0;
    CBlocks blocks;
    CPoints points; // its size is the room
    int pointCount = 0;
    bool isDrawable = false;
    bool isRateLogged = false;

    void prepareColumns(CRectangle const& rect, double t0, double advance);
};

} // namespace ziq
