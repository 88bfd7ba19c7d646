#pragma once
// A clip region of a view in window pixels, nested in the view's visible
// rectangle and cut in advance into one piece per 128-pixel sector, so that a
// drawing helper finds its clip in a sector with one index. Region 0 is the
// visible rectangle, region 1 the whole one; controls add more.
//
// Changed only on the main thread, between frames; render threads read it.
#include <cstdint>

#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "UI/Graphics/CRectangle.h"

namespace ziq {

class CViewClipRegion {
public:
    CViewClipRegion* parentRegion = nullptr; // not owned
    CRectangle effectiveRect;
    int32_t sectorColumns = 0; // 0: the region is empty
    int32_t sectorRows = 0;
    int32_t firstSectorColumn = 0;
    int32_t firstSectorRow = 0;
    CBuffer<CRectangleInt, 2, CZiqMemAllocator> sectorRects; // row by row, sector pixels
    CRectangle requestedRect;

    // Recomputes the region from `requestedRect` and the parent.
    void doUpdate();
    // The region's piece in the sector, cut to `sectorArea`; false when the
    // region leaves nothing of that sector.
    bool getSectorDrawArea(int column, int row, CRectangleInt const& sectorArea, CRectangleInt& area) const;

    // A window coordinate as a pixel edge: rounded to a tenth first, then to
    // a whole pixel, both halves away from zero.
    static int32_t toPixelEdge(double value);
};

} // namespace ziq
