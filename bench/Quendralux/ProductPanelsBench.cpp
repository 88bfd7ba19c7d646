// Whole frames of an editor-sized window (798 x 215) full of the product's
// panels: framed, shadowed, textured, lit and gradient-covered, drawn with
// the product's image sets and palette, redrawn entirely and painted into a
// headless window with 0 and 2 worker threads; beside a plain loop that
// fills as many pixels once. Counter "fps": frames a second.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "Core/CApplication.h"
#include "Core/CLocalSettings.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CTimer.h"
#include "Platform/CPlatHeadlessWindow.h"
#include "ProductStart.h"
#include "UI/Graphics/CDynamicPalette.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CStdEventBridge.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"
#include "WindowBenchSupport.h"

using namespace ziq;
using namespace ziqbench;

namespace {

constexpr int PanelsWidth = 798;
constexpr int PanelsHeight = 215;

// root { ui (thread owner) { shared data, palette, window { renderer, two
// rows of six panels, each with its shadow, texture, light and gradient } } }
struct CPanelsWindow {
    CObject* root = new CObject;
    CView* window = nullptr;
    CWindowRenderer* renderer = nullptr;
    bool isMade = false;

    explicit CPanelsWindow(int workers)
    {
        if (!ziqbench::startProduct())
            return;
        LocalSettings.uiScale = 1.0;
        if (!CObject::SharedObject.get()->findObjectInternal("is.frame")
            && CApplication::initSharedObject("SharedData.xml") != 0)
            return;
        registerOnce(CWindowSharedData::Tag, &CWindowSharedData::create, &CWindowSharedData::registerHandlers);
        registerOnce(CDynamicPalette::Tag, &CDynamicPalette::create, &CDynamicPalette::registerHandlers);
        registerOnce(CView::Tag, &CView::create, &CView::registerHandlers);
        registerOnce(CWindowRenderer::Tag, &CWindowRenderer::create, &CWindowRenderer::registerHandlers);
        root->initRoot();
        root->setNotifyServer(new CNotifyServer);
        CObject* ui = made(root, CStdEventBridge::Tag, "ui", {});
        made(ui, CWindowSharedData::Tag, "window-shared-data", {});
        made(ui, CDynamicPalette::Tag, "palette", {});
        window = static_cast<CView*>(made(ui, CView::Tag, "win",
                                                {{"is-root-view", "true"},
                                                 {"window-alignment", "bottom"},
                                                 {"palette", "Blue"},
                                                 {"color", "Background"},
                                                 {"width", std::to_string(PanelsWidth)},
                                                 {"height", std::to_string(PanelsHeight)}},
                                                false));
        renderer = static_cast<CWindowRenderer*>(made(window, CWindowRenderer::Tag, "window-renderer",
                                                            {{"num-threads", std::to_string(workers)}}, false));
        made(renderer, CTimer::Tag, "render-timer", {{"fps", "30"}});
        renderer->initChilds();
        BenchAttrs const full{{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}};
        auto withFull = [&](BenchAttrs more) {
            more.insert(more.begin(), full.begin(), full.end());
            return more;
        };
        for (int row = 0; row < 2; ++row) {
            CObject* band = made(window, CView::Tag, "row",
                                       {{"placement", "top"}, {"width", "full"}, {"height", "107"}}, false);
            for (int i = 0; i < 6; ++i) {
                CObject* panel = made(band, "ui:frame", "panel",
                                            {{"placement", "inline"}, {"width", "133"}, {"height", "107"},
                                             {"has-borders", "true"}, {"image-set", "shared::is.frame"},
                                             {"color", "RealisticPanel"}},
                                            false);
                if (!panel)
                    return;
                made(panel, "ui:shadow", "shadow",
                           withFull({{"has-borders", "true"}, {"image-set", "shared::is.shadow"},
                                     {"color", "Shadow"}, {"draw-opacity", "0.4"}}));
                made(panel, "ui:picture", "texture",
                           withFull({{"image-set", "shared::is.texture"}, {"is-tiling-x", "true"},
                                     {"is-tiling-y", "true"}, {"crop", "0"}, {"draw-opacity", "0.33"}}));
                made(panel, "ui:overlay-global-light", "light",
                           withFull({{"image-set", "shared::is.globallight"}, {"color", "GlobalLight"},
                                     {"crop", "0"}, {"pos-x", "0.3"}, {"pos-y", "0.2"}, {"draw-opacity", "0.33"}}));
                made(panel, "ui:overlay-gradient", "gradient",
                           withFull({{"is-tiling-x", "true"}, {"is-tiling-y", "true"}, {"crop", "0"},
                                     {"color", "RealisticPanelGradient"}, {"draw-opacity", "0.66"}}));
                panel->initChilds();
            }
            band->initChilds();
        }
        window->initChilds();  // "content-ready": the window and its first frame
        isMade = true;
    }
    ~CPanelsWindow() { destroyTree(root); }
};

// Arg: worker threads.
void ProductPanelsRedraw_ours(benchmark::State& state)
{
    CPanelsWindow tree(int(state.range(0)));
    if (!tree.isMade) {
        state.SkipWithError("the product's panels could not be made");
        return;
    }
    for (auto _ : state) {
        tree.window->redrawAll();
        tree.renderer->render();
        CPlatHeadlessWindowBackend::instance().flushPaints();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// As many pixels filled once, row by row.
void ProductPanelsRedraw_base(benchmark::State& state)
{
    plainWindowFill(state, PanelsWidth, PanelsHeight);
}

} // namespace

BENCHMARK(ProductPanelsRedraw_ours)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ProductPanelsRedraw_base)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
