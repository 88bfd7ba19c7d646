// The product's editor view on the headless window backend and the manual
// clock, through the VST3 adapter as a Linux host drives it:
// - EditorViewAttachToFirstFrame: attached (the editor document built into
//   the host's window) up to the first frame drawn and painted;
// - EditorViewIdleSecond: one second of an open, idle editor (its timers
//   fired on the host's 10 ms ticks, the frames painted): the time shown is
//   its CPU per second of wall time;
// - EditorViewOpenClose100: 100 opens and closes; counter "heapGrowthKB" is
//   what the heap holds more afterwards (0 when nothing leaks).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>

#include "Audio/CAudioEditorUI.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "HostObjects.h"
#include "Platform/CPlatHeadlessWindow.h"
#include "Platform/CPlatMainLoop.h"
#include "ProductStart.h"
#include "UI/Windows/CEditorMainWindow.h"
#include "plugins/Quendralux/CExtParamTexts.h"

using namespace ziq;

namespace {

constexpr uintptr_t HostWindow = 0x4a00007;
constexpr double HostTick = 0.010;

// One instance behind its adapter, with the editor's windows reachable.
class EditorViewBench {
public:
    EditorViewBench()
    {
        ok = ziqbench::startProduct();
        CAudioEditorUI::install(&CEditorMainWindow::instance());
        CPlatMainLoop& loop = CPlatMainLoop::instance();
        loop.setMainThread();
        loop.useManualClock(loop.now());
        effect = new CAudioWrapperVST3(&CExtParamTexts::get());
        ok = ok && effect->initialize(&context) == vst::kResultOk;
        drain();
    }
    ~EditorViewBench()
    {
        effect->terminate();
        effect->release();
        drain();
        CAudioEditorUI::install(nullptr);
    }

    vst::IPlugView* open()
    {
        vst::IPlugView* view = effect->createView("editor");
        if (view &&
            view->attached(reinterpret_cast<void*>(HostWindow), vst::kPlatformTypeX11EmbedWindowID) != vst::kResultOk) {
            view->release();
            return nullptr;
        }
        return view;
    }
    static void close(vst::IPlugView* view)
    {
        view->removed();
        view->release();
        drain();
    }
    // The main loop `seconds` on, in host ticks; the frames painted.
    static int run(double seconds)
    {
        CPlatMainLoop& loop = CPlatMainLoop::instance();
        int painted = 0;
        for (double t = 0.0; t < seconds - 1e-9; t += HostTick) {
            loop.advanceTime(HostTick);
            loop.pump();
            painted += CPlatHeadlessWindowBackend::instance().flushPaints();
        }
        return painted;
    }
    static void drain()
    {
        while (CPlatMainLoop::instance().pump() > 0) {
        }
    }

    bool ok = false;
    CAudioWrapperVST3* effect = nullptr;
    vst3host::ComponentHandler context;
};

size_t heapInUse()
{
    struct mallinfo2 const info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void EditorViewAttachToFirstFrame(benchmark::State& state)
{
    EditorViewBench bench;
    if (!bench.ok) {
        state.SkipWithError("the product did not start");
        return;
    }
    for (auto _ : state) {
        vst::IPlugView* view = bench.open();
        if (!view) {
            state.SkipWithError("attached failed");
            return;
        }
        // The render timer's first tick draws the frame, the paint shows it.
        while (EditorViewBench::run(HostTick) == 0) {
        }
        state.PauseTiming();
        EditorViewBench::close(view);
        state.ResumeTiming();
    }
}
BENCHMARK(EditorViewAttachToFirstFrame)->Unit(benchmark::kMillisecond);

void EditorViewIdleSecond(benchmark::State& state)
{
    EditorViewBench bench;
    vst::IPlugView* view = bench.ok ? bench.open() : nullptr;
    if (!view) {
        state.SkipWithError("no editor");
        return;
    }
    EditorViewBench::run(0.2);
    int frames = 0;
    for (auto _ : state)
        frames += EditorViewBench::run(1.0);
    state.counters["paintsPerSecond"] = double(frames) / double(state.iterations());
    EditorViewBench::close(view);
}
BENCHMARK(EditorViewIdleSecond)->Unit(benchmark::kMillisecond);

void EditorViewOpenClose100(benchmark::State& state)
{
    EditorViewBench bench;
    if (!bench.ok) {
        state.SkipWithError("the product did not start");
        return;
    }
    // The first editor fills the pools and the caches every later one reuses.
    if (vst::IPlugView* first = bench.open())
        EditorViewBench::close(first);
    size_t const before = heapInUse();
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            vst::IPlugView* view = bench.open();
            if (!view) {
                state.SkipWithError("attached failed");
                return;
            }
            EditorViewBench::run(HostTick * 4);
            EditorViewBench::close(view);
        }
    }
    state.counters["heapGrowthKB"] = (double(heapInUse()) - double(before)) / 1024.0;
}
BENCHMARK(EditorViewOpenClose100)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
