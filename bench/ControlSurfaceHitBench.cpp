// The pointer over a control surface with 1,000 drawn points and 1,000
// segments: one hover step (the point search, then the segment search when
// no point is hit), one segment search alone, and one next or previous
// step of the active point, which orders every drawn point by position.
#include <benchmark/benchmark.h>

#include <string>

#include "Core/Objects/CObject.h"
#include "Core/Threads/CTimer.h"
#include "UI/Controls/Surface/CControlSurfaceVisual.h"
#include "UI/Controls/Surface/CControlSurfaceLayer.h"
#include "UI/Controls/Surface/CControlSurfaceSelection.h"
#include "WindowBenchSupport.h"

using namespace ziq;
using ziqbench::made;
using ziqbench::registerOnce;

namespace {

constexpr int CSHitBenchPoints = 1000;

struct CControlSurfaceHitBenchTree {
    CObject* root = new CObject;
    CObject* shared = new CObject;
    CControlSurface* surface = nullptr;

    CControlSurfaceHitBenchTree()
    {
        registerOnce(CTimer::Tag, &CTimer::create, &CTimer::registerHandlers);
        registerOnce(CControlSurface::Tag, &CControlSurface::create, &CControlSurfaceEvents::registerHandlers);
        registerOnce(CControlSurfaceLayer::Tag, &CControlSurfaceLayer::create, &CControlSurfaceLayer::registerHandlers);
        CObject* ui = ziqbench::makeUITree(root, shared);
        surface = static_cast<CControlSurface*>(made(ui, CControlSurface::Tag, "cs", {}, false));
        made(surface, CControlSurfaceLayer::Tag, "layer",
             {{"name", "curve"}, {"is-editable", "true"}, {"point-count", std::to_string(CSHitBenchPoints)}});
        surface->initChilds();
        // Outside a window the view's set-up stops early; the selection is
        // the one thing the steps below need of it.
        surface->updateSelectionContext();
        // A zigzag across 10,000 pixels: the points 10 apart, hit boxes of
        // 8, each segment between neighbours.
        for (int i = 0; i < CSHitBenchPoints; ++i) {
            double const x = 10.0 * i, y = (i % 2) ? 50.0 : 150.0;
            auto& d = surface->drawPoints.add();
            d.index = {0, i};
            d.visualPosition = CPoint{x, y};
            d.pixelPosition = CPointInt{int(x), int(y)};
            d.hitBox = CRectangle{x - 4.0, y - 4.0, 8.0, 8.0};
            if (i == 0)
                continue;
            auto& s = surface->drawSegments.add();
            s.from = {0, i - 1};
            s.to = {0, i};
            s.points.reset(2);
            s.points[0] = surface->drawPoints[i - 1].visualPosition;
            s.points[1] = d.visualPosition;
        }
    }

    ~CControlSurfaceHitBenchTree()
    {
        ziqbench::destroyTree(root);
        CObject::SharedObject.detach();
        ziqbench::destroyTree(shared);
    }
};

bool controlSurfaceHitBenchReady(benchmark::State& state, CControlSurface* cs)
{
    if (cs->layers.getItemCount() == 1 && cs->layers[0].pointCount == CSHitBenchPoints && cs->selection)
        return true;
    state.SkipWithError("the surface did not get its layer, points and selection");
    return false;
}

// The pointer sweeps the surface: mostly between points, now and then on
// one.
void BM_ControlSurfaceHover(benchmark::State& state)
{
    CControlSurfaceHitBenchTree tree;
    CControlSurface* cs = tree.surface;
    if (!controlSurfaceHitBenchReady(state, cs))
        return;
    double x = 0.0;
    for (auto _ : state) {
        x = x > 9990.0 ? 0.0 : x + 3.7;
        cs->hoverAt(x, 100.0);
        benchmark::DoNotOptimize(cs->hoveredSegment);
    }
    state.counters["points"] = CSHitBenchPoints;
}
BENCHMARK(BM_ControlSurfaceHover);

void BM_ControlSurfaceNearestSegment(benchmark::State& state)
{
    CControlSurfaceHitBenchTree tree;
    CControlSurface* cs = tree.surface;
    if (!controlSurfaceHitBenchReady(state, cs))
        return;
    double x = 0.0;
    for (auto _ : state) {
        x = x > 9990.0 ? 0.0 : x + 3.7;
        benchmark::DoNotOptimize(cs->getNearestSegment(x, 100.0, true));
    }
    state.counters["segments"] = CSHitBenchPoints - 1;
}
BENCHMARK(BM_ControlSurfaceNearestSegment);

// Alternately forwards and backwards, so the active point stays put while
// the whole order is rebuilt each step.
void BM_ControlSurfaceNextPrevious(benchmark::State& state)
{
    CControlSurfaceHitBenchTree tree;
    CControlSurface* cs = tree.surface;
    if (!controlSurfaceHitBenchReady(state, cs))
        return;
    CControlSurfaceSelection* selection = cs->selection;
    cs->activePoint = {0, CSHitBenchPoints / 2};
    int step = 1;
    for (auto _ : state) {
        selection->selectNextActivePoint(step);
        step = -step;
    }
    state.counters["points"] = CSHitBenchPoints;
}
BENCHMARK(BM_ControlSurfaceNextPrevious);

} // namespace
