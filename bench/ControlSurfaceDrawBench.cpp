// A control surface of 798 x 215 prepared and drawn: the product's slider
// (bar, shadow and handle) and a curve of 64 points with its segments and
// selection rings. prepareDraw runs once a frame on the main thread; draw
// replays the queue into every 128 x 128 sector of the surface.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/Objects/CObject.h"
#include "Core/Threads/CTimer.h"
#include "UI/Controls/Surface/CControlSurfaceLayer.h"
#include "UI/Controls/Surface/CControlSurfaceSelection.h"
#include "UI/Controls/Surface/CControlSurfaceVisual.h"
#include "UI/DrawingTestSupport.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Layout/CViewArea.h"
#include "WindowBenchSupport.h"

using namespace ziq;
using ziqbench::made;
using ziqbench::registerOnce;

namespace {

// The surface covers 7 columns by 2 rows of 128-pixel sectors, the last of each only partly: 798 /
// 128 ≈ 6.2 and 215 / 128 ≈ 1.7.
constexpr int CSDrawBenchWidth = 798;
constexpr int CSDrawBenchHeight = 215;
constexpr int CSDrawBenchPoints = 64;

// Holds the object tree built for one benchmark run; root and shared are freed only by the
// destructor, and the image set and palette, which the surface and window point at, live as long
// as the tree.
struct CControlSurfaceDrawBenchTree {
    CObject* root = new CObject;
    CObject* shared = new CObject;
    CView* window = nullptr;
    CControlSurface* surface = nullptr;
    CImageSet images;
    CPalette palette;
    int frame = 0;

    explicit CControlSurfaceDrawBenchTree(bool isSlider)
    {
        registerOnce(CView::Tag, &CView::create, &CView::registerHandlers);
        registerOnce(CTimer::Tag, &CTimer::create, &CTimer::registerHandlers);
        registerOnce(CColorSwatch::Tag, &CColorSwatch::create, &CObject::registerHandlers);
        registerOnce(CControlSurface::Tag, &CControlSurface::create, &CControlSurfaceEvents::registerHandlers);
        registerOnce(CControlSurfaceLayer::Tag, &CControlSurfaceLayer::create, &CControlSurfaceLayer::registerHandlers);
        // The product's image sizes, solid.
        for (int group : {0, 10, 20, 30, 40, 70})
            for (int v = 0; v < 4; ++v)
                ziqtest::putSolidImage(images, group + v, 12, 12);
        // Images 200..205 get their own sizes; each other group has four 12 × 12 images, ids 0–3,
        // 10–13 and so on up to 70–73.
        int const sizes[6][2] = {{14, 20}, {14, 20}, {6, 6}, {2048, 6}, {6, 6}, {18, 24}};
        for (int k = 0; k < 6; ++k)
            ziqtest::putSolidImage(images, 200 + k, sizes[k][0], sizes[k][1]);
        // The five surface colours get reds 10, 30, 50, 70 and 90, so each is distinct.
        int red = 10;
        for (char const* c : {"CSSliderBarPit", "CSSliderBar", "CSPoint", "CSSelectLine", "CSSegment"}) {
            palette.insertColor(c).assign(red, 40, 60, 0.5, 1.0, 0.0);
            red += 20;
        }
        CObject* ui = ziqbench::makeUITree(root, shared);
        window = static_cast<CView*>(made(ui, CView::Tag, "win",
                                          {{"is-root-view", "true"},
                                           {"width", std::to_string(CSDrawBenchWidth)},
                                           {"height", std::to_string(CSDrawBenchHeight)}},
                                          false));
        window->viewColors->setPalette(&palette);
        // The swatch defines indexes 0 and 1, the two values the layer's color attribute takes for
        // the slider and the curve.
        CObject* swatch = made(window, CColorSwatch::Tag, "cs-color-swatch", {}, false);
        made(swatch, "core:object", "c0", {{"is-color", "true"}, {"index", "0"}, {"color", "CSSliderBar"}});
        made(swatch, "core:object", "c1", {{"is-color", "true"}, {"index", "1"}, {"color", "CSPoint"}});
        swatch->initChilds();
        surface = static_cast<CControlSurface*>(made(window, CControlSurface::Tag, "cs",
                                                     {{"placement", "overlay"},
                                                      {"width", "100%"},
                                                      {"height", "100%"},
                                                      {"color-swatch", "^cs-color-swatch"},
                                                      {"is-slider-mode", isSlider ? "true" : "false"},
                                                      {"is-draw-segments", "true"},
                                                      {"ui-style-shadow-hidden", "false"}},
                                                     false));
        // The slider has one point with y fixed and no segment dragging; the curve has 64 editable
        // points with segment dragging.
        made(surface, CControlSurfaceLayer::Tag, "layer",
             {{"name", "group"},
              {"point-count", isSlider ? "1" : std::to_string(CSDrawBenchPoints)},
              {"is-fixed-y", isSlider ? "true" : "false"},
              {"is-editable", "true"},
              {"is-drag-segments", isSlider ? "false" : "true"},
              {"color", isSlider ? "0" : "1"}});
        surface->initChilds();
        surface->imageSet = &images;
        // Window children are initialised and delayed operations run before the ready check, which
        // needs the surface's view area laid out at the bench width.
        window->initChilds();
        window->updateDelayedOperations();
        surface->updateSelectionContext();
        if (!isSlider) {
            for (int i = 0; i < CSDrawBenchPoints; ++i) {
                auto* p = surface->layers[0].getPoint(i);
                // x spreads evenly inside (0, 1), from 1/128 to 127/128, and y stays within
                // 0.1..0.9.
                p->x = (i + 0.5) / CSDrawBenchPoints;
                p->y = 0.5 + 0.4 * std::sin(i * 0.3);
            }
            surface->selection->selectPoint({0, 10}, true);
            surface->activePoint = {0, 20};
        }
        // Refreshes the surface after its points were written directly.
        surface->updateControlSurface();
    }
    ~CControlSurfaceDrawBenchTree()
    {
        // The shared-object link is detached after the UI tree is gone and before the shared tree
        // is destroyed.
        ziqbench::destroyTree(root);
        CObject::SharedObject.detach();
        ziqbench::destroyTree(shared);
    }
};

bool controlSurfaceDrawBenchReady(benchmark::State& state, CControlSurfaceDrawBenchTree const& tree, bool isSlider)
{
    CControlSurface const* cs = tree.surface;
    bool const laidOut = cs->viewArea && cs->viewArea->totalRect.width == CSDrawBenchWidth;
    int const points = isSlider ? 1 : CSDrawBenchPoints;
    // The slider needs one draw point and one slider, the curve 64 draw points; anything else
    // marks the run as errored, which the summary reporter leaves out.
    if (laidOut && cs->drawPoints.getItemCount() == points && (!isSlider || cs->sliderCount == 1))
        return true;
    state.SkipWithError("the surface was not laid out with its points");
    return false;
}

// Arg: 1 the product's slider, 0 the 64-point curve.
void BM_ControlSurfacePrepareDraw(benchmark::State& state)
{
    bool const isSlider = state.range(0) != 0;
    CControlSurfaceDrawBenchTree tree(isSlider);
    if (!controlSurfaceDrawBenchReady(state, tree, isSlider))
        return;
    for (auto _ : state) {
        // Each iteration passes a frame number not used before.
        bool const drawn = tree.surface->getIsPrepareDraw(++tree.frame);
        benchmark::DoNotOptimize(drawn);
    }
    // The queue length left by the last preparation, reported as a counter.
    state.counters["items"] = double(tree.surface->drawQueue.getItemCount());
}

void BM_ControlSurfaceDraw(benchmark::State& state)
{
    bool const isSlider = state.range(0) != 0;
    CControlSurfaceDrawBenchTree tree(isSlider);
    // One preparation before timing fills the draw queue that each iteration replays; if it
    // reports nothing drawn, the benchmark returns without timing.
    if (!controlSurfaceDrawBenchReady(state, tree, isSlider) || !tree.surface->getIsPrepareDraw(++tree.frame))
        return;
    std::vector<ziqtest::SectorFixture*> sectors;
    // Columns 0..6 and rows 0..1 give 14 sector fixtures, created once outside the timed loop.
    for (int row = 0; row * CSector::Size < CSDrawBenchHeight; ++row)
        for (int column = 0; column * CSector::Size < CSDrawBenchWidth; ++column)
            sectors.push_back(new ziqtest::SectorFixture(column, row));
    for (auto _ : state) {
        for (ziqtest::SectorFixture* s : sectors)
            tree.surface->drawAll(s->sector);
        benchmark::ClobberMemory();
    }
    for (ziqtest::SectorFixture* s : sectors)
        delete s;
    // The sector count is reported, 14 for both arguments.
    state.counters["sectors"] = double(sectors.size());
}

} // namespace

// Arg 1 runs the slider first, then Arg 0 the 64-point curve.
BENCHMARK(BM_ControlSurfacePrepareDraw)->Arg(1)->Arg(0);
BENCHMARK(BM_ControlSurfaceDraw)->Arg(1)->Arg(0);
