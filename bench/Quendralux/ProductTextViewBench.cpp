// Whole frames of an editor-sized window (798 x 215) of text views in the
// product's base font and palette: 40 labels and a list of 200 paragraphs
// with a selected and a hovered row, redrawn entirely and painted into a
// headless window with 0 and 2 worker threads; beside a plain loop that
// fills as many pixels once. Counter "fps": frames a second.
#include <benchmark/benchmark.h>

#include <string>

#include "Core/CApplication.h"
#include "Core/CLocalSettings.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CTimer.h"
#include "Platform/CPlatHeadlessWindow.h"
#include "ProductStart.h"
#include "UI/Graphics/CDynamicPalette.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CStdEventBridge.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"
#include "WindowBenchSupport.h"

using namespace ziq;
using namespace ziqbench;

namespace {

constexpr int TextWindowWidth = 798;
constexpr int TextWindowHeight = 215;

// root { ui (thread owner) { shared data, palette, window { renderer, four
// columns of ten labels, a list of 200 paragraphs } } }
struct CTextViewWindow {
    CObject* root = new CObject;
    CView* window = nullptr;
    CWindowRenderer* renderer = nullptr;
    bool isMade = false;

    explicit CTextViewWindow(int workers)
    {
        if (!ziqbench::startProduct())
            return;
        LocalSettings.uiScale = 1.0;
        if (!CObject::SharedObject.get()->findObjectInternal("font.base")
            && CApplication::initSharedObject("SharedData.xml") != 0)
            return;
        registerOnce(CWindowSharedData::Tag, &CWindowSharedData::create, &CWindowSharedData::registerHandlers);
        registerOnce(CDynamicPalette::Tag, &CDynamicPalette::create, &CDynamicPalette::registerHandlers);
        registerOnce(CView::Tag, &CView::create, &CView::registerHandlers);
        registerOnce(CWindowRenderer::Tag, &CWindowRenderer::create, &CWindowRenderer::registerHandlers);
        registerOnce(CTextView::Tag, &CTextView::create, &CTextView::registerHandlers);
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
                                           {"width", std::to_string(TextWindowWidth)},
                                           {"height", std::to_string(TextWindowHeight)}},
                                          false));
        renderer = static_cast<CWindowRenderer*>(made(window, CWindowRenderer::Tag, "window-renderer",
                                                      {{"num-threads", std::to_string(workers)}}, false));
        made(renderer, CTimer::Tag, "render-timer", {{"fps", "30"}});
        renderer->initChilds();
        BenchAttrs const text{{"font-name", "shared::font.base"}, {"text-color", "Text"}, {"is-read-only", "true"},
                              {"text-alignment", "left"}};
        auto withText = [&](BenchAttrs more) {
            more.insert(more.begin(), text.begin(), text.end());
            return more;
        };
        for (int c = 0; c < 4; ++c) {
            CObject* column = made(window, CView::Tag, "column",
                                   {{"placement", "left"}, {"width", "125"}, {"height", "100%"}}, false);
            for (int i = 0; i < 10; ++i) {
                std::string const title = "Label " + std::to_string(c * 10 + i) + " [C1]dB[/C1]";
                if (!made(column, CTextView::Tag, "label",
                          withText({{"placement", "top"}, {"height", "20"}, {"title", title}})))
                    return;
            }
            column->initChilds();
        }
        auto* list = static_cast<CTextView*>(made(
            window, CTextView::Tag, "list",
            withText({{"placement", "left"}, {"width", "298"}, {"height", "100%"}, {"is-paragraph-selectable", "true"},
                      {"is-paragraph-hoverable", "true"}, {"paragraph-hover-color", "/HoveredParagraph"},
                      {"paragraph-select-color", "/Selection"}, {"paragraph-select-text-color", "/SelectionText"},
                      {"disabled-paragraph-opacity", "0.33"}, {"title", "Preset 0: a large hall"}})));
        // Without the product's font nothing would be drawn.
        if (!list || !list->editor || !list->editor->fontRegular)
            return;
        for (int i = 1; i < 200; ++i)
            list->addParagraph(("Preset " + std::to_string(i) + ": a room of [B]wood[/B] and stone").c_str(),
                               i == 199);
        list->editor->selectParagraph(3);
        list->editor->hoveredParagraph = 5;
        window->initChilds();  // "content-ready": the window and its first frame
        isMade = true;
    }
    ~CTextViewWindow() { destroyTree(root); }
};

// Arg: worker threads.
void ProductTextViewRedraw_ours(benchmark::State& state)
{
    CTextViewWindow tree(int(state.range(0)));
    if (!tree.isMade) {
        state.SkipWithError("the text views could not be made");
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
void ProductTextViewRedraw_base(benchmark::State& state)
{
    plainWindowFill(state, TextWindowWidth, TextWindowHeight);
}

} // namespace

BENCHMARK(ProductTextViewRedraw_ours)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ProductTextViewRedraw_base)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
