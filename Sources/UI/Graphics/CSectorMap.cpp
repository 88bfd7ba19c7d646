/*
 * Maps window rectangles to inclusive column and row ranges of the sector grid. It keeps each
 * sector's z-index layers in step as views are entered, moved or deleted, and queues every touched
 * sector once on the dirty list that the renderer's threads drain. Pixel values pass through
 * clampPixel, so NaN becomes 0 and shifts by SizeShift stay within 64 bits. A change to a static
 * view held in a sector's snapshot clears that snapshot. resize rebuilds every layer from the view
 * tree.
 */
#include "UI/Graphics/CSectorMap.h"

#include <algorithm>
#include <cmath>

#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

namespace {

// Far beyond any window, yet shifting and adding stay inside 64 bits.
constexpr double PixelLimit = 1e12;

int64_t clampPixel(double v)
{
    // Only NaN compares unequal to itself.
    if (v != v)
        return 0;
    if (v < -PixelLimit)
        return int64_t(-PixelLimit);
    if (v > PixelLimit)
        return int64_t(PixelLimit);
    return int64_t(v);
}

// Half away from zero.
int64_t nearest(double v)
{
    // Example: 2.5 gives trunc(3.0) = 3, -2.5 gives -3 and 2.4 gives 2.
    return clampPixel(v < 0 ? std::trunc(v - 0.5) : std::trunc(v + 0.5));
}

// The bitmaps' bound: a wild size must not allocate thousands of sectors
// (two 64 KB bitmaps each).
constexpr double MaxWindowExtent = CLinearBitmap::MaxExtent;

int32_t gridExtent(double size)
{
    if (!(size > 0))
        size = 0;
    if (size > MaxWindowExtent)
        size = MaxWindowExtent;
    // Example: 256 pixels give 256 >> 7 = 2, plus 1, so 3 sectors. A size of 0, a negative size or
    // NaN gives 1.
    return int32_t(nearest(size) >> CSector::SizeShift) + 1;
}

int32_t sectorOf(int64_t pixel, int32_t count)
{
    // Pixels left of or above the grid fall in its first sector, and pixels past its end in its
    // last. With count 3, pixel 500 shifts to 3 and becomes 2.
    if (pixel < 0)
        return 0;
    int64_t s = pixel >> CSector::SizeShift;
    return s >= count ? count - 1 : int32_t(s);
}

bool containsPoint(CRectangle const& r, double x, double y)
{
    // Half-open: a point on the right or bottom edge is outside.
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

void removeFrom(CSector::CViewList& list, CSectorMapView* view)
{
    int i = list.find(view);
    if (i >= 0)
        list.erase(i);
}

void addOnce(CSector::CViewList& list, CSectorMapView* view)
{
    if (list.find(view) < 0)
        list.add(view);
}

} // namespace

CSectorMap::~CSectorMap()
{
    // The map owns its sectors. CSector's operator delete hands each one back to the pool.
    for (int i = sectors.getItemCount() - 1; i >= 0; --i)
        delete sectors[i];
}

CSector* CSectorMap::getSector(int column, int row) const
{
    if (column < 0 || row < 0 || column >= columns || row >= rows)
        return nullptr;
    return sectors[column + columns * row];
}

void CSectorMap::markDirty(int column, int row)
{
    // The linear scan keeps each sector in the list once, so onDirty fires only for a sector newly
    // added.
    for (int i = 0; i < dirtySectors.getItemCount(); ++i)
        if (dirtySectors[i].x == column && dirtySectors[i].y == row)
            return;
    dirtySectors.add(CPointInt{column, row});
    if (onDirty)
        onDirty(onDirtyContext);
}

bool CSectorMap::takeDirtySector(CPointInt& sector)
{
    CSyncKeeper keeper(mutex);
    if (dirtySectors.isEmpty())
        return false;
    sector = dirtySectors[0];
    // Taking from the front keeps the order of first marking.
    dirtySectors.erase(0);
    return true;
}

void CSectorMap::convertAreaToSectorRange(CRectangle const& rect, int& firstColumn, int& lastColumn, int& firstRow,
                                          int& lastRow) const
{
    if (rect.isEmpty() || columns <= 0 || rows <= 0) {
        firstColumn = firstRow = 0;
        // A last index of -1 makes the callers' loops from 0 run no times.
        lastColumn = lastRow = -1;
        return;
    }
    // Every pixel the rectangle touches, so that the sector of any point
    // inside it (getViewAt) is in the range.
    firstColumn = sectorOf(clampPixel(std::floor(rect.x)), columns);
    // The ceiling of the right edge minus one is the last pixel touched. x 100 with width 28.5
    // ends at pixel 128, sector 1. A right edge exactly at 128 ends at pixel 127, sector 0.
    lastColumn = sectorOf(clampPixel(std::ceil(rect.x + rect.width)) - 1, columns);
    firstRow = sectorOf(clampPixel(std::floor(rect.y)), rows);
    lastRow = sectorOf(clampPixel(std::ceil(rect.y + rect.height)) - 1, rows);
}

long CSectorMap::resize(CSectorMapView* rootView, double width, double height)
{
    int32_t newColumns = gridExtent(width);
    int32_t newRows = gridExtent(height);
    if (newColumns == columns && newRows == rows)
        return 0;
    isResizing = true;
    // The old pointers are copied before setItemCount resizes the array, and they are still
    // indexed with the old column count.
    CArray<CSector*, 32> old = sectors;
    int32_t oldColumns = columns, oldRows = rows;
    sectors.setItemCount(newColumns * newRows);
    columns = newColumns;
    rows = newRows;

    // Marks of sectors that no longer exist would send the renderer outside
    // the grid.
    for (CSectorList* list : {&dirtySectors, &paintedSectors})
        for (int i = list->getItemCount() - 1; i >= 0; --i)
            if ((*list)[i].x >= columns || (*list)[i].y >= rows)
                list->erase(i);

    // Only the first init failure is returned; later ones are passed to isError.
    long result = 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            CSector* sector;
            // A sector at a position inside both grids is reused with its bitmaps, and its
            // position and area stay valid.
            if (column < oldColumns && row < oldRows) {
                sector = old[column + oldColumns * row];
            } else {
                sector = new CSector;
                sector->position = {column, row};
                sector->area = {column * CSector::Size, row * CSector::Size, CSector::Size, CSector::Size};
                // A sector without bitmaps still keeps its views: the map
                // stays whole and the failure is reported.
                if (long code = sector->init(); code && !result)
                    result = ZIQ_PASS_ERROR(code);
                else if (code)
                    isError(code);
            }
            sectors[column + columns * row] = sector;
            // Every sector, kept or new, loses its snapshot and layers and is entered anew from
            // the tree. All sectors are then marked dirty.
            sector->snapshotViews.clear();
            sector->layers.clear();
            if (rootView)
                populateSector(CPointInt{column, row}, rootView);
            markDirty(column, row);
        }
    }
    // Sectors outside the new grid are freed only once the new grid is complete.
    for (int row = 0; row < oldRows; ++row)
        for (int column = 0; column < oldColumns; ++column)
            if (column >= columns || row >= rows)
                delete old[column + oldColumns * row];
    isResizing = false;
    return result;
}

void CSectorMap::populateSector(CPointInt const& sector, CSectorMapView* view)
{
    CSector* s = getSector(sector.x, sector.y);
    if (!s || !view)
        return;
    CRectangle clip = view->getClipRect();
    // A hidden view or one with an empty clip is not entered, but its children are still visited.
    if (view->getIsAreaVisible() && !clip.isEmpty()) {
        int c0, c1, r0, r1;
        convertAreaToSectorRange(clip, c0, c1, r0, r1);
        if (isInRange(sector.x, sector.y, c0, c1, r0, r1))
            addOnce(s->getLayer(view->getZIndex()), view);
    }
    // Root views of other windows hang below a view too; they have no parent view.
    int count = view->getChildCount();
    for (int i = 0; i < count; ++i) {
        CSectorMapView* child = view->getChildView(i);
        // A child without a parent view is skipped together with its whole subtree.
        if (child && child->getParentView())
            populateSector(sector, child);
    }
}

void CSectorMap::updateSectors(CRectangle const& rect, CSectorMapView* view)
{
    int c0, c1, r0, r1;
    convertAreaToSectorRange(rect, c0, c1, r0, r1);
    // A null view counts as dynamic, so no snapshot is dropped for it.
    bool isStatic = view && !view->getIsDynamic();
    for (int column = c0; column <= c1; ++column)
        for (int row = r0; row <= r1; ++row) {
            CSector* s = getSector(column, row);
            if (isStatic && s->isInSnapshot(view))
                s->snapshotViews.clear();
            s->widenUpdateRect(rect);
            markDirty(column, row);
        }
}

void CSectorMap::moveView(CSectorMapView* view, CRectangle const& oldRect, CRectangle const& newRect)
{
    int oc0, oc1, or0, or1, nc0, nc1, nr0, nr1;
    convertAreaToSectorRange(oldRect, oc0, oc1, or0, or1);
    convertAreaToSectorRange(newRect, nc0, nc1, nr0, nr1);
    // The old area is always redrawn, even when the sector range stays the same.
    for (int column = oc0; column <= oc1; ++column)
        for (int row = or0; row <= or1; ++row) {
            getSector(column, row)->widenUpdateRect(oldRect);
            markDirty(column, row);
        }
    // An unchanged range means every entry is already where it belongs.
    if (oc0 == nc0 && oc1 == nc1 && or0 == nr0 && or1 == nr1)
        return;
    int32_t z = view->getZIndex();
    // The new rectangle is marked when the renderer takes the redraw list.
    for (int column = nc0; column <= nc1; ++column)
        for (int row = nr0; row <= nr1; ++row)
            if (!isInRange(column, row, oc0, oc1, or0, or1))
                addOnce(getSector(column, row)->getLayer(z), view);
    bool isStatic = !view->getIsDynamic();
    for (int column = oc0; column <= oc1; ++column)
        for (int row = or0; row <= or1; ++row) {
            // Sectors in both ranges keep the view's entry.
            if (isInRange(column, row, nc0, nc1, nr0, nr1))
                continue;
            CSector* s = getSector(column, row);
            CSector::CViewList* layer = s->findLayer(z);
            if (!layer)
                continue;
            // Either the snapshot is dropped or the old rectangle is widened into the update area;
            // this step never does both.
            if (isStatic && s->isInSnapshot(view))
                s->snapshotViews.clear();
            else
                s->widenUpdateRect(oldRect);
            markDirty(column, row);
            removeFrom(*layer, view);
        }
}

void CSectorMap::deleteView(CSectorMapView* view, CRectangle const& rect)
{
    int c0, c1, r0, r1;
    convertAreaToSectorRange(rect, c0, c1, r0, r1);
    int32_t z = view->getZIndex();
    bool isStatic = !view->getIsDynamic();
    for (int column = c0; column <= c1; ++column)
        for (int row = r0; row <= r1; ++row) {
            CSector* s = getSector(column, row);
            CSector::CViewList* layer = s->findLayer(z);
            // A sector with no layer at the view's z-index is neither marked nor changed.
            if (!layer)
                continue;
            if (isStatic && s->isInSnapshot(view))
                s->snapshotViews.clear();
            else
                s->widenUpdateRect(rect);
            markDirty(column, row);
            // An emptied layer stays: the next entry at this z-index reuses it.
            removeFrom(*layer, view);
        }
}

void CSectorMap::clearSnapshot(CRectangle const& rect, CSectorMapView* view)
{
    int c0, c1, r0, r1;
    convertAreaToSectorRange(rect, c0, c1, r0, r1);
    for (int column = c0; column <= c1; ++column)
        for (int row = r0; row <= r1; ++row) {
            CSector* s = getSector(column, row);
            if (s->isInSnapshot(view))
                s->snapshotViews.clear();
            // Every sector of the rectangle is marked, whether or not its snapshot held the view.
            // The update area is left as it is.
            markDirty(column, row);
        }
}

bool CSectorMap::getIsViewStatic(CPointInt const& sector, CSectorMapView* view) const
{
    CSector* s = getSector(sector.x, sector.y);
    return s && view && !view->getIsDynamic() && s->isInSnapshot(view);
}

CSectorMapView* CSectorMap::getViewAt(double x, double y, bool isHintLookup) const
{
    // The pixel the point falls in, as the ranges count pixels.
    if (x != x || y != y)
        return nullptr;
    // The floor picks the pixel the point falls in, the same rule convertAreaToSectorRange uses,
    // so the view's entries are found.
    int64_t px = clampPixel(std::floor(x)), py = clampPixel(std::floor(y));
    if (px < 0 || py < 0)
        return nullptr;
    // Capping at INT32_MAX keeps the cast to int in range; getSector then rejects anything outside
    // the grid.
    CSector* s = getSector(int(std::min<int64_t>(px >> CSector::SizeShift, INT32_MAX)),
                           int(std::min<int64_t>(py >> CSector::SizeShift, INT32_MAX)));
    if (!s)
        return nullptr;
    CSectorMapView* hit = nullptr;
    // Layers are walked from the last to the first, and each layer's views from the latest entry
    // back, so the first view that contains the point wins.
    for (auto layer = s->layers.last(); layer.node && !hit; --layer) {
        CSector::CViewList const& views = layer->value;
        for (int i = views.getItemCount() - 1; i >= 0; --i) {
            CSectorMapView* view = views[i];
            if (!view->getIsAreaVisible())
                continue;
            if (view->getIsDecorative() && !(isHintLookup && view->getHasHint()))
                continue;
            if (containsPoint(view->getClipRect(), x, y)) {
                hit = view;
                break;
            }
        }
    }
    if (hit && isHintLookup) {
        // Climbs to the nearest ancestor that has a hint, or ends at null when there is none.
        while (hit && !hit->getHasHint())
            hit = hit->getParentView();
    }
    if (!hit)
        return nullptr;
    CSectorMapView* redirect = hit->getRedirectView();
    return redirect ? redirect : hit;
}

} // namespace ziq
