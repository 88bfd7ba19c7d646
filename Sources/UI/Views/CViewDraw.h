#pragma once
// The drawing side of a view: the per-frame composition of one view into one
// sector (opacity blend, morph cross-fade) and the helpers controls draw
// with (images, layers, rectangles, poly-lines), each clipped to one of the
// view's clip regions and weighted by its cumulative draw opacity.
//
// Threads: the composition and the helpers run on the render threads and the
// main thread at once, for different sectors of possibly the same view. They
// write only the sector they draw and read the colour table through its const
// readers, by the colour-state index the sector carries for the pass. Every
// colour state a frame needs was added and resolved on the main thread when
// the frame was prepared, so nothing here changes a table.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CString.h"
#include "UI/Graphics/CRectangle.h"
#include "UI/Views/CViewClipRegion.h"

namespace ziq {

class CBrush;
class CColor;
class CImage;
class CImageLayer;
class CImageSet;
class CSector;
class CViewColors;
class CWaveform;

using CColorList = CArray<CColor const*, 32>;
using CPointBuffer = CBuffer<CPoint, 48, CZiqMemAllocator>;

// What the helpers read of a view.
struct CViewDrawSource {
    CStructArray<CViewClipRegion, 32> const* clipRegions = nullptr;
    int totalClipRegionIndex = 1;
    CViewColors* colors = nullptr; // changed only by the main-thread helpers
    CImageSet const* imageSet = nullptr;
    CString imageSetRange; // the view's own range
    double cumulativeDrawOpacity = 1.0;
    bool isDrawDisabled = false;
    CString const* fullName = nullptr; // the view's own, for log lines
};

// The two looks of a view in one frame, fixed on the main thread.
struct CViewDrawLooks {
    bool isMorphRunning = false;
    double factor = 0.0;    // weight of the new look
    int fromColorState = 0; // indexes into the colour table's states
    int toColorState = 0;
    CString fromRange;
    CString toRange;
};

class CViewDraw {
public:
    // Thresholds of the composition.
    static constexpr double MinVisibleSize = 0.1;
    static constexpr double MinOpacity = 0.001;
    static constexpr double OpaqueOpacity = 0.999;
    static constexpr double MinLookWeight = 0.01;

    using CDrawFunction = void (*)(void* context, CSector const& sector);

    // Composes a view into the sector: `draw` runs once per look with the
    // sector's target, range and colour state set for that look.
    static void drawAll(CSector& sector, CViewDrawSource const& source, CViewDrawLooks const& looks,
                        CRectangle const& clipRect, double cumulativeOpacity, bool isDebugArea, CDrawFunction draw,
                        void* context);

    // --- main thread ---
    static CImage* getImageNoContext(CViewDrawSource const& source, int index, bool isInRange,
                                     CString const& lookRange);
    static void prepareDrawImage(CViewDrawSource const& source, int index, bool isInRange, CString const& lookRange,
                                 CColorList& colors);
    static void getAlignedImageCoords(CViewDrawSource const& source, int index, bool isInRange,
                                      CString const& lookRange, int alignH, int alignV, int clip, CPointInt& position);
    static void getFirstLayerSize(CViewDrawSource const& source, int index, bool isInRange, CString const& lookRange,
                                  double& width, double& height);
    static void getFirstLayerColor(CViewDrawSource const& source, int index, bool isInRange, CString const& lookRange,
                                   CColor const*& color, int& shade);

    // --- render threads ---
    // The clip region's piece of the sector being drawn; false for none.
    static bool getArea(CViewDrawSource const& source, CSector const& sector, int clip, CRectangleInt& area);
    static void drawImage(CViewDrawSource const& source, CSector const& sector, int index, bool isInRange,
                          CColorList const& colors, CPointInt const& position, int clip, double opacity, bool tileX,
                          bool tileY, bool opaque);
    static void drawImageLayer(CViewDrawSource const& source, CSector const& sector, CImageLayer const* layer,
                               CPointInt const& position, int clip, CColor const* colour, double opacity,
                               bool isDisabledText, bool opaque);
    static void drawFilledRect(CViewDrawSource const& source, CSector const& sector, int clip, CColor const* colour,
                               int shade);
    static void drawInvertedRect(CViewDrawSource const& source, CSector const& sector, int clip);
    static void drawPolyLine(CViewDrawSource const& source, CSector const& sector, CPointBuffer const& points,
                             int count, CBrush const* brush, double opacity, CColor const* colour, int shade,
                             bool isOnePointPerColumn);
    static void drawPolyLineFast(CViewDrawSource const& source, CSector const& sector, CPointBuffer const& points,
                                 int count, double opacity, CColor const* colour, int shade, bool isPerPixel,
                                 bool isFilled);

    // The waveform, clipped to the sector's part of the main clip region,
    // at the view's opacity; nothing without a brush.
    static void drawWaveform(CViewDrawSource const& source, CSector const& sector, CRectangle const& rect,
                             CWaveform const& waveform, CBrush const* brush, CColor const* colour, int shade,
                             CColor const* gridColour, int gridShade, bool isColumns);

    // Tile starts on one axis: the first at or left of `edge`, stepping by
    // `step` while left of edge + extent.
    static int firstTileStart(int position, int step, int edge);

private:
    static CImage* findImage(CImageSet const* set, int number);
};

} // namespace ziq
