#pragma once
// A window of 798 x 215 (four fifths of the editor's 992 x 215) of the product, in the product's shared
// tree and palette "Blue" over "Background", with its renderer and render
// timer, for the benchmarks that fill it with views and redraw it whole:
// root { ui (thread owner) { shared data, palette, window { renderer } } }.
#include <benchmark/benchmark.h>

#include <string>

#include "Core/App/CApplication.h"
#include "Core/App/CLocalSettings.h"
#include "Core/Objects/CObject.h"
#include "Core/Threads/CNotifyServer.h"
#include "Core/Threads/CTimer.h"
#include "Platform/CPlatHeadlessWindow.h"
#include "ProductStart.h"
#include "UI/Graphics/CDynamicPalette.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CStdEventBridge.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"
#include "WindowBenchSupport.h"

namespace ziqbench {

struct CProductBenchWindow {
    static constexpr int Width = 798;
    static constexpr int Height = 215;

    ziq::CObject* root = new ziq::CObject;
    ziq::CView* window = nullptr;
    ziq::CWindowRenderer* renderer = nullptr;
    // Set by the maker once the window's content is loaded.
    bool isMade = false;

    ~CProductBenchWindow() { destroyTree(root); }

    // The empty window; false when the product or its shared tree (loaded
    // at UI scale 1 unless it holds `sharedProbe`) cannot be had.
    bool open(int workers, char const* sharedProbe)
    {
        using namespace ziq;
        if (!startProduct())
            return false;
        LocalSettings.uiScale = 1.0;
        if (!CObject::SharedObject.get()->findObjectInternal(sharedProbe) &&
            CApplication::initSharedObject("SharedData.xml") != 0)
            return false;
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
                                           {"width", std::to_string(Width)},
                                           {"height", std::to_string(Height)}},
                                          false));
        renderer = static_cast<CWindowRenderer*>(
            made(window, CWindowRenderer::Tag, "window-renderer", {{"num-threads", std::to_string(workers)}}, false));
        made(renderer, CTimer::Tag, "render-timer", {{"fps", "30"}});
        renderer->initChilds();
        return true;
    }
};

// Whole frames of a made window, redrawn and painted; skipped with `whatFailed`
// when the window could not be made. Counter "fps": frames a second.
inline void productWindowRedraws(benchmark::State& state, CProductBenchWindow& tree, char const* whatFailed)
{
    if (!tree.isMade) {
        state.SkipWithError(whatFailed);
        return;
    }
    for (auto _ : state) {
        tree.window->redrawAll();
        tree.renderer->render();
        ziq::CPlatHeadlessWindowBackend::instance().flushPaints();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace ziqbench
