// The main window's row of eleven knobs (70 x 74, frames of three layers):
// one knob's value changed and its sectors redrawn, and all eleven redrawn
// in full, painted into a headless window with 0 and 2 worker threads;
// beside a plain fill of the same pixels.
#include <benchmark/benchmark.h>

#include <string>

#include "Core/Objects/CObject.h"
#include "Core/Threads/CNotifyServer.h"
#include "Core/Threads/CTimer.h"
#include "Platform/CPlatHeadlessWindow.h"
#include "UI/Controls/Knobs/CKnob.h"
#include "UI/DrawingTestSupport.h"
#include "UI/Graphics/CDynamicPalette.h"
#include "UI/Params/CUIParam.h"
#include "UI/Windows/CGlobalSettings.h"
#include "UI/Windows/CStdEventBridge.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"
#include "WindowBenchSupport.h"

using namespace ziq;
using ziqbench::destroyTree;
using ziqbench::made;
using ziqbench::registerOnce;

namespace {

// Eleven knobs of 70 pixels wide take up 770 of the window's 798-pixel width.
constexpr int KnobCount = 11;

// root { ui (thread owner) { shared data, palette, settings, window { renderer, knobs } } }
struct CKnobWindow {
    // Root and shared are separate trees. The destructor destroys root first, detaches
    // SharedObject and only then destroys shared.
    CObject* root = new CObject;
    CObject* shared = new CObject;
    CView* window = nullptr;
    CWindowRenderer* renderer = nullptr;
    // Every knob points at this one image set through imageSet, so it has to outlive the knobs. As
    // a member it is destroyed after the destructor body has already torn down the tree.
    CImageSet frames;
    CKnob* knobs[KnobCount] = {};

    // workers becomes the renderer's num-threads, which is the benchmark argument (0 or 2).
    explicit CKnobWindow(int workers)
    {
        registerOnce(CGlobalSettings::Tag, &CGlobalSettings::create, &CGlobalSettings::registerHandlers);
        registerOnce(CView::Tag, &CView::create, &CView::registerHandlers);
        registerOnce(CWindowRenderer::Tag, &CWindowRenderer::create, &CWindowRenderer::registerHandlers);
        registerOnce(CTimer::Tag, &CTimer::create, &CTimer::registerHandlers);
        registerOnce(CUIParam::Tag, &CUIParam::create, &CUIParam::registerHandlers);
        registerOnce(CUIParamController::Tag, &CUIParamController::create, &CUIParamController::registerHandlers);
        registerOnce(CKnob::Tag, &CKnob::create, &CKnob::registerHandlers);
        // This builds 85 solid frames of 70 x 74 with three layers each, at indices 0 to 84;
        // setRange below covers the same 0 to 84.
        for (int i = 0; i < 85; ++i)
            ziqtest::putSolidImage(frames, i, 70, 74, 3);
        frames.setRange(CString(), 0, 84);
        CObject* ui = ziqbench::makeUITree(root, shared);
        made(ui, CGlobalSettings::Tag, "global-settings", {});
        window = static_cast<CView*>(
            made(ui, CView::Tag, "win", {{"is-root-view", "true"}, {"width", "798"}, {"height", "215"}}, false));
        renderer = static_cast<CWindowRenderer*>(
            made(window, CWindowRenderer::Tag, "window-renderer", {{"num-threads", std::to_string(workers)}}, false));
        // The renderer gets a 30 fps render timer as a child before its own initChilds runs.
        made(renderer, CTimer::Tag, "render-timer", {{"fps", "30"}});
        renderer->initChilds();
        for (int i = 0; i < KnobCount; ++i) {
            // Each knob is placed inline at 70 x 74. Its ui-param starts at 0.5, and its
            // controller reaches that parameter through "^ui-param". The knob's children are
            // initialised before the shared frames are attached.
            auto* k = static_cast<CKnob*>(made(window, CKnob::Tag, "knob-base",
                                               {{"placement", "inline"},
                                                {"width", "70"},
                                                {"height", "74"},
                                                {"center-x", "0.5"},
                                                {"center-y", "0.45"},
                                                {"inner-radius", "0.27"},
                                                {"outer-radius", "0.44"}},
                                               false));
            made(k, CUIParam::Tag, "ui-param", {{"is-simple-attr", "true"}, {"shared-attribute-value", "0.5"}});
            made(k, CUIParamController::Tag, "ui-param-controller", {{"ui-param", "^ui-param"}});
            k->initChilds();
            k->imageSet = &frames;
            knobs[i] = k;
        }
        // The window initialises its children only after all eleven knobs have been added.
        window->initChilds();
    }
    ~CKnobWindow()
    {
        destroyTree(root);
        CObject::SharedObject.detach();
        destroyTree(shared);
    }
    // A frame renders and then flushes the headless backend's paints, so a timed frame includes
    // the delivery of pixels to the headless window.
    void frame()
    {
        renderer->render();
        CPlatHeadlessWindowBackend::instance().flushPaints();
    }
};

// Arg: worker threads.
void KnobValueChange_ours(benchmark::State& state)
{
    CKnobWindow tree(int(state.range(0)));
    // One untimed frame paints the window first, so the timed loop measures only the update that
    // follows a value change.
    tree.frame();
    CUIParam* param = tree.knobs[5]->uiParam;
    if (!param) {
        state.SkipWithError("the knob has no parameter");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        // The value alternates between 0.25 (odd n) and 0.75 (even n), so every iteration is a
        // real change that needs a redraw.
        param->setAttrValue(CUIParam::formatValueText((++n % 2) ? 0.25 : 0.75), true);
        tree.frame();
    }
    // After the loop the knob must hold one of the two set values; if it does not, the result is
    // marked as an error.
    if (tree.knobs[5]->value != 0.25 && tree.knobs[5]->value != 0.75)
        state.SkipWithError("the value did not reach the knob");
    // kIsRate divides the iteration count by the elapsed time, which gives frames per second.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void KnobsFullRedraw_ours(benchmark::State& state)
{
    CKnobWindow tree(int(state.range(0)));
    for (auto _ : state) {
        // redrawAll marks the whole window, so each frame repaints all eleven knobs.
        tree.window->redrawAll();
        tree.frame();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The pixels of one knob, and of the whole window, filled once.
void KnobValueChange_base(benchmark::State& state)
{
    // The baseline fills the same 70 x 74 pixels that one knob covers.
    ziqbench::plainWindowFill(state, 70, 74);
}

void KnobsFullRedraw_base(benchmark::State& state)
{
    ziqbench::plainWindowFill(state, 798, 215);
}

} // namespace

// The arguments are worker thread counts. UseRealTime measures wall-clock time, so the work done
// on worker threads is counted in the result.
BENCHMARK(KnobValueChange_ours)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(KnobsFullRedraw_ours)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(KnobValueChange_base)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(KnobsFullRedraw_base)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
