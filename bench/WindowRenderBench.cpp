// Whole frames of a window of 798 x 215 at ui-scale 1 (four fifths of the
// editor), twice that at 2, full of views drawn through the view core, redrawn entirely
// and painted into a headless window, with 0 and 2 worker threads; beside a
// plain loop that fills the window's pixels once. Counter "fps": frames a
// second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Core/App/CApplication.h"
#include "Core/Objects/CObject.h"
#include "Core/Threads/CNotifyServer.h"
#include "Core/Threads/CTimer.h"
#include "Other/Graphics/CColor.h"
#include "Platform/CPlatHeadlessWindow.h"
#include "UI/Graphics/CDynamicPalette.h"
#include "UI/Graphics/CSector.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CStdEventBridge.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"
#include "WindowBenchSupport.h"

using namespace ziq;
using ziqbench::destroyTree;
using ziqbench::made;
using ziqbench::registerOnce;

namespace {

constexpr int Width = 798;
constexpr int Height = 215;

// A flat tile in a colour of its own, drawn through the view core into
// every sector it covers.
class CTileView : public CView {
public:
    static CObject* create() { return new CTileView; }
    bool prepareDraw() override
    {
        // A colour's ramp is costly: made when the shade changes only.
        int const v = getIntAttribute("shade");
        if (v != shade) {
            shade = v;
            colour.assign(40 + v % 200, 80 + v * 7 % 170, 120 + v * 13 % 130, 0.5, 1.0, 0.0);
        }
        return true;
    }
    void draw(CSector const& sector) const override
    {
        CRectangle const clip = viewArea->clipRect;
        CRectangleInt const& a = sector.drawArea;
        int const x0 = std::max(int(clip.x) - sector.area.x, a.x);
        int const y0 = std::max(int(clip.y) - sector.area.y, a.y);
        int const x1 = std::min(int(clip.x + clip.width) - sector.area.x, a.x + a.width);
        int const y1 = std::min(int(clip.y + clip.height) - sector.area.y, a.y + a.height);
        if (x1 > x0 && y1 > y0)
            sector.target->drawFilledRect({x0, y0, x1 - x0, y1 - y0}, &colour, 200, 1.0);
    }

private:
    CColor colour;
    int shade = -1;
};

// root { ui (thread owner) { shared data, palette, window { renderer, rows of tiles } } }
struct CWindowTree {
    CObject* root = new CObject;
    CObject* shared = new CObject;
    CView* window = nullptr;
    CWindowRenderer* renderer = nullptr;

    CWindowTree(int scale, int workers)
    {
        registerOnce(CView::Tag, &CView::create, &CView::registerHandlers);
        registerOnce("bench:tile-view", &CTileView::create, &CView::registerHandlers);
        registerOnce(CWindowRenderer::Tag, &CWindowRenderer::create, &CWindowRenderer::registerHandlers);
        registerOnce(CTimer::Tag, &CTimer::create, &CTimer::registerHandlers);
        CObject* ui = ziqbench::makeUITree(root, shared);
        window = static_cast<CView*>(made(ui, "bench:tile-view", "win",
                                          {{"is-root-view", "true"},
                                           {"window-alignment", "bottom"},
                                           {"width", std::to_string(Width * scale)},
                                           {"height", std::to_string(Height * scale)},
                                           {"shade", "0"}},
                                          false));
        renderer = static_cast<CWindowRenderer*>(
            made(window, CWindowRenderer::Tag, "window-renderer", {{"num-threads", std::to_string(workers)}}, false));
        made(renderer, CTimer::Tag, "render-timer", {{"fps", "30"}});
        renderer->initChilds();
        // Panels of knob-sized tiles, about what the editor shows.
        int shade = 1;
        for (int row = 0; row < 5; ++row) {
            CObject* band = made(window, "bench:tile-view", "row",
                                 {{"placement", "top"},
                                  {"width", "full"},
                                  {"height", std::to_string(43 * scale)},
                                  {"shade", std::to_string(shade++)}},
                                 false);
            for (int i = 0; i < 18; ++i)
                made(band, "bench:tile-view", "tile",
                     {{"placement", "inline"},
                      {"width", std::to_string(40 * scale)},
                      {"height", std::to_string(36 * scale)},
                      {"shade", std::to_string(shade++)}});
            band->initChilds();
        }
        window->initChilds(); // "content-ready": the window and its first frame
    }
    ~CWindowTree()
    {
        destroyTree(root);
        CObject::SharedObject.detach();
        destroyTree(shared);
    }
};

// Args: ui-scale, worker threads.
void WindowFullRedraw_ours(benchmark::State& state)
{
    CWindowTree tree(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        tree.window->redrawAll();
        tree.renderer->render();
        CPlatHeadlessWindowBackend::instance().flushPaints();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The window's pixels filled once, row by row.
void WindowFullRedraw_base(benchmark::State& state)
{
    ziqbench::plainWindowFill(state, Width * int(state.range(0)), Height * int(state.range(0)));
}

} // namespace

BENCHMARK(WindowFullRedraw_ours)
    ->Args({1, 0})
    ->Args({1, 2})
    ->Args({2, 0})
    ->Args({2, 2})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(WindowFullRedraw_base)
    ->Args({1, 0})
    ->Args({1, 2})
    ->Args({2, 0})
    ->Args({2, 2})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
