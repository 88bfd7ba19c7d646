#pragma once
// One 128 x 128-pixel tile of a window: the views that overlap it by
// z-index, what must be drawn again, its on-screen bitmap, its snapshot and
// the drawing state of the views that draw into it.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Text/CString.h"
#include "UI/Graphics/CLinearBitmap.h"
#include "UI/Graphics/CLinearBitmapDC.h"
#include "UI/Graphics/CRectangle.h"
#include "UI/Graphics/CSectorMapView.h"

namespace ziq {

class CSector {
public:
    using CViewList = CArray<CSectorMapView*, 8>;

    static constexpr int Size = 128;
    static constexpr int SizeShift = 7;

    // The picture shown on screen.
    CLinearBitmapDC bitmap;
    // Window pixels still to draw; empty when nothing is pending.
    CRectangle updateRect;
    // A copy of `bitmap` once the leading static views were drawn.
    CLinearBitmap snapshot;
    // The views whose drawing `snapshot` holds; empty means no snapshot.
    CViewList snapshotViews;
    // The views overlapping the sector by z-index, each layer in entry order.
    CMap<int32_t, CViewList> layers;
    // The views to draw in the current frame.
    CViewList drawViews;
    // Where drawing currently goes: `bitmap` or a work bitmap.
    CLinearBitmap* target = nullptr;
    // The sector's rectangle in window pixels.
    CRectangleInt area;
    // Working state of the view being drawn.
    CString imageSetRange;
    // The colour state of the current pass, an index into the view's colour
    // table fixed when the frame was prepared; drawing never switches a table.
    int32_t colorStateIndex = 0;
    CRectangleInt drawArea; // sector pixels
    // Column and row in the grid.
    CPointInt position;
    // Work bitmaps of the views' drawing, sized by the copies into them.
    CLinearBitmap opacityBitmap;
    CLinearBitmap fromBitmap;
    CLinearBitmap toBitmap;

    CSector() = default;
    CSector(CSector const&) = delete;
    CSector& operator=(CSector const&) = delete;

    // Sizes the on-screen and snapshot bitmaps to a full sector.
    long init();
    // Whether the snapshot holds the view.
    bool isInSnapshot(CSectorMapView* view) const { return snapshotViews.find(view) >= 0; }
    // The layer of the z-index, created when missing.
    CViewList& getLayer(int32_t zIndex) { return layers[zIndex]; }
    // The layer of the z-index; null when the sector has none.
    CViewList* findLayer(int32_t zIndex);
    // Grows `updateRect` to hold the rectangle.
    void widenUpdateRect(CRectangle const& rect);

    static void* operator new(std::size_t bytes);
    static void operator delete(void* p);
};

} // namespace ziq
