// The product's editor view on the headless window backend and the manual
// clock, through the VST3 adapter as a Linux host drives it:
// - EditorViewAttachToFirstFrame: attached (the editor document built into
//   the host's window) up to the first frame drawn and painted;
// - EditorViewIdleSecond, EditorViewHiddenSecond, EditorViewAutomatedSecond:
//   one second of an open editor driven by a Linux host's run loop on the
//   manual clock (its timer ticking at the interval the editor registered,
//   its event handlers run when their fd is readable, the frames painted):
//   idle, with the host's window hidden, and with four parameters the host
//   moves every 10 ms. The time shown is the editor's CPU per second of wall
//   time; "hostWakesPerSecond" counts the host's calls into the editor
//   (timer ticks and event handlers), "framesPerSecond" the frames drawn;
// - EditorViewOpenClose100: 100 opens and closes; counter "heapGrowthKB" is
//   what the heap holds more afterwards (0 when nothing leaks);
// - EditorViewOpenMemory: the memory an open editor holds, past its first
//   frames and three idle seconds: "firstHeapKB" and "firstResidentKB" for
//   the instance's first editor (with the caches it fills), "heapKB" for a
//   later one (with those caches filled), "residentKB" the process's
//   resident size while it is open. Its time means nothing.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>

#include <cstdint>
#include <functional>

#include "Audio/CAudioEditorUI.h"
#include "Audio/VST/RunLoopTestSupport.h"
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

// A Linux host's run loop on the manual clock: its one timer ticks every
// registered interval from its registration on; the event handlers of
// readable fds run as soon as they are readable.
class EditorViewBenchHost {
public:
    ziqtest::HostRunLoop loop;
    ziqtest::HostPlugFrame frame{&loop};
    int wakes = 0;

    // The loop `seconds` on; `every10ms` runs between the host's calls each
    // 10 ms (the host's own work, as automation). The frames painted.
    int run(double seconds, std::function<void()> const& every10ms = {})
    {
        CPlatMainLoop& main = CPlatMainLoop::instance();
        double const end = main.now() + seconds;
        double nextOwn = main.now() + HostTick;
        int painted = 0;
        for (;;) {
            while (loop.dispatchIfReadable()) {
                ++wakes;
                follow();
            }
            painted += CPlatHeadlessWindowBackend::instance().flushPaints();
            double next = period ? due : end + 1.0;
            if (every10ms && nextOwn < next)
                next = nextOwn;
            if (next > end + 1e-9)
                break;
            main.setTime(next);
            if (period && next >= due) {
                loop.tick();
                ++wakes;
                due += double(period) / 1000.0;
                follow();
            } else {
                every10ms();
                nextOwn += HostTick;
            }
        }
        main.setTime(end);
        return painted;
    }

private:
    // A timer registered anew starts its phase there.
    void follow()
    {
        vst::uint64 const now = loop.timers.empty() ? 0 : loop.timers[0].second;
        if (now != period) {
            period = now;
            due = CPlatMainLoop::instance().now() + double(period) / 1000.0;
        }
    }
    vst::uint64 period = 0;
    double due = 0.0;
};

// An editor opened in a host frame with a run loop and past its first frames.
struct EditorViewBenchHosted {
    EditorViewBench bench;
    EditorViewBenchHost host;
    vst::IPlugView* view = nullptr;

    EditorViewBenchHosted()
    {
        view = bench.ok ? bench.effect->createView("editor") : nullptr;
        if (!view)
            return;
        view->setFrame(&host.frame);
        if (view->attached(reinterpret_cast<void*>(HostWindow), vst::kPlatformTypeX11EmbedWindowID) != vst::kResultOk) {
            view->setFrame(nullptr);
            view->release();
            view = nullptr;
            return;
        }
        // Past the first frame and the editor's first idle seconds.
        host.run(3.0);
    }
    ~EditorViewBenchHosted()
    {
        if (!view)
            return;
        view->removed();
        view->setFrame(nullptr);
        view->release();
        EditorViewBench::drain();
    }
};

void EditorViewHostedSecond(benchmark::State& state, bool isHidden, bool isAutomated)
{
    EditorViewBenchHosted hosted;
    if (!hosted.view) {
        state.SkipWithError("no editor");
        return;
    }
    if (isHidden)
        for (CPlatHeadlessWindow* window : CPlatHeadlessWindowBackend::instance().getWindows())
            window->hostHidden(true);
    // Four of the knobs' parameters on slow ramps, a new value each 10 ms.
    int step = 0;
    auto const automate = [&] {
        ++step;
        for (vst::ParamID id : {1u, 3u, 4u, 10u})
            hosted.bench.effect->setParamNormalized(id, 0.5 + 0.4 * std::sin(0.01 * step + id));
    };
    std::function<void()> const every10ms = isAutomated ? std::function<void()>(automate) : nullptr;
    hosted.host.run(1.0, every10ms);
    int const wakesBefore = hosted.host.wakes;
    int frames = 0;
    for (auto _ : state)
        frames += hosted.host.run(1.0, every10ms);
    double const seconds = double(state.iterations());
    state.counters["hostWakesPerSecond"] = double(hosted.host.wakes - wakesBefore) / seconds;
    state.counters["framesPerSecond"] = double(frames) / seconds;
}

void EditorViewIdleSecond(benchmark::State& state)
{
    EditorViewHostedSecond(state, false, false);
}
BENCHMARK(EditorViewIdleSecond)->Unit(benchmark::kMillisecond);

void EditorViewHiddenSecond(benchmark::State& state)
{
    EditorViewHostedSecond(state, true, false);
}
BENCHMARK(EditorViewHiddenSecond)->Unit(benchmark::kMillisecond);

void EditorViewAutomatedSecond(benchmark::State& state)
{
    EditorViewHostedSecond(state, false, true);
}
BENCHMARK(EditorViewAutomatedSecond)->Unit(benchmark::kMillisecond);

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

void EditorViewOpenMemory(benchmark::State& state)
{
    EditorViewBench bench;
    if (!bench.ok) {
        state.SkipWithError("the product did not start");
        return;
    }
    auto const kb = [](double after, double before) { return (after - before) / 1024.0; };
    for (auto _ : state) {
        double const heap0 = double(heapInUse()), resident0 = ziqbench::residentBytes();
        vst::IPlugView* first = bench.open();
        if (!first) {
            state.SkipWithError("attached failed");
            return;
        }
        EditorViewBench::run(3.0);
        state.counters["firstHeapKB"] = kb(double(heapInUse()), heap0);
        state.counters["firstResidentKB"] = kb(ziqbench::residentBytes(), resident0);
        EditorViewBench::close(first);

        double const heapClosed = double(heapInUse());
        vst::IPlugView* view = bench.open();
        if (!view) {
            state.SkipWithError("attached failed");
            return;
        }
        EditorViewBench::run(3.0);
        state.counters["heapKB"] = kb(double(heapInUse()), heapClosed);
        state.counters["residentKB"] = ziqbench::residentBytes() / 1024.0;
        EditorViewBench::close(view);
    }
}
BENCHMARK(EditorViewOpenMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
