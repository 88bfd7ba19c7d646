#pragma once
// The grid of 128 x 128-pixel sectors over one window. It knows which views
// overlap each sector, collects what must be drawn again, keeps the
// sectors' snapshots valid and answers hit tests.
//
// Everything here runs on the main thread, except that during a frame the
// renderer's threads take dirty sectors under `mutex`; no operation of the
// map runs while they draw.
//
// A rectangle covers every sector one of its pixel columns and rows touches
// (floor of its left edge to the ceiling of its right edge), and a point
// lies in the sector of the pixel it falls in. So a point inside a view's
// clip rectangle is always looked up in a sector the view is entered in,
// also within half a pixel of a sector border.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Threads/CSyncObject.h"
#include "UI/Graphics/CRectangle.h"
#include "UI/Graphics/CSector.h"
#include "UI/Graphics/CSectorMapView.h"

namespace ziq {

class CSectorMap {
public:
    using CSectorList = CStructArray<CPointInt, 32>;

    // The sectors drawn in the current frame (the renderer's).
    CSectorList paintedSectors;
    // Set while resize runs; no frame is drawn meanwhile.
    bool isResizing = false;
    int32_t columns = 0;
    int32_t rows = 0;
    // Guards dirtySectors (and paintedSectors) while render threads take sectors.
    CSyncObject mutex;
    // Each sector at most once, in the order of first marking.
    CSectorList dirtySectors;
    // columns x rows, index column + columns x row; owned.
    CArray<CSector*, 32> sectors;
    // Called on the main thread when a sector turns dirty: the window's
    // renderer wakes its frames. Null for none.
    void (*onDirty)(void* context) = nullptr;
    void* onDirtyContext = nullptr;

    CSectorMap() = default;
    ~CSectorMap();
    CSectorMap(CSectorMap const&) = delete;
    CSectorMap& operator=(CSectorMap const&) = delete;

    // Sets the grid for a window of the size (one column and row more than
    // the size fills) and enters every view of the tree anew. Nothing
    // changes when the grid keeps its columns and rows.
    long resize(CSectorMapView* rootView, double width, double height);
    // Enters the view and its descendants in one sector.
    void populateSector(CPointInt const& sector, CSectorMapView* view);
    // The sectors a rectangle covers, limited to the grid; an empty
    // rectangle or grid gives 0, -1, 0, -1.
    void convertAreaToSectorRange(CRectangle const& rect, int& firstColumn, int& lastColumn, int& firstRow,
                                  int& lastRow) const;
    // Marks the rectangle for drawing, dropping snapshots that hold the view.
    void updateSectors(CRectangle const& rect, CSectorMapView* view);
    // Moves the view's entries from the old clip rectangle to the new one.
    void moveView(CSectorMapView* view, CRectangle const& oldRect, CRectangle const& newRect);
    // Removes the view's entries from the sectors of the rectangle.
    void deleteView(CSectorMapView* view, CRectangle const& rect);
    // Drops the snapshots that hold the view (it is being hidden).
    void clearSnapshot(CRectangle const& rect, CSectorMapView* view);
    // The view under a point, or null. A hint lookup also finds decorative
    // views that have a hint and answers the nearest view with a hint.
    CSectorMapView* getViewAt(double x, double y, bool isHintLookup) const;
    // Whether the sector's snapshot holds the view; false for a dynamic view.
    bool getIsViewStatic(CPointInt const& sector, CSectorMapView* view) const;

    // The sector at a position; null outside the grid.
    CSector* getSector(int column, int row) const;
    // Takes the first dirty sector off the list, under the mutex: the
    // renderer's threads call it until it answers false.
    bool takeDirtySector(CPointInt& sector);

private:
    void markDirty(int column, int row);
    static bool isInRange(int column, int row, int firstColumn, int lastColumn, int firstRow, int lastRow)
    {
        return column >= firstColumn && column <= lastColumn && row >= firstRow && row <= lastRow;
    }
};

} // namespace ziq
