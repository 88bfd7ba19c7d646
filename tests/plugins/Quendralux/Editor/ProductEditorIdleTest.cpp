// The product's editor at rest, on the headless backend and the manual
// main-loop clock: after its first frame it draws nothing and its render
// timer sleeps; one parameter change draws one frame of the knob's sectors
// only; a hidden editor draws nothing until shown, then what changed; the
// loop's timers left running tick only a few times a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Audio/CAudioEditorUI.h"
#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Audio/VST/RunLoopTestSupport.h"
#include "Core/Threads/CTimer.h"
#include "Core/MainLoopTestSupport.h"
#include "Platform/CPlatHeadlessWindow.h"
#include "Platform/CPlatWindowOrder.h"
#include "plugins/Quendralux/ProductVST3Fixture.h"
#include "UI/Controls/Knobs/CKnob.h"
#include "UI/Windows/CEditorMainWindow.h"
#include "UI/Windows/CPopupPositionRest.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CView.h"

using namespace ziq;
using namespace ziq::vst;
using namespace ziqtest;

namespace {

constexpr uintptr_t EditorIdleHostWindow = 0x4a00007;
constexpr double EditorIdleHostTick = 0.010;
// The Time knob and its parameter.
constexpr ParamID EditorIdleTimeId = 3;
char const* const EditorIdleTimeKnob = "ui.main-window.panel-left-cell.panel-left.knobs.knob#2.knob-base";

// What the editor did over a stretch of the host's ticks.
struct EditorIdleCount {
    int frames = 0;      // renders that drew sectors
    int paints = 0;      // paints of the host's window
    int timerWakes = 0;  // pumps at a timer's due time
    CPlatDirtyRect area; // the union of what was painted
};

class ProductEditorIdle : public ProductVST3 {
protected:
    void SetUp() override
    {
        // The clock first: the instance's own timers (its automation
        // catch-up) fall due on the clock the test moves, not at a time of
        // the monotonic clock the manual one may never reach.
        mainLoop().setMainThread();
        useManualLoopClock();
        ProductVST3::SetUp();
        CAudioEditorUI::install(&CEditorMainWindow::instance());
        drainLoop();
        CPlatHeadlessWindowOrder::instance().frontToBack.clear();
        backend().reset();
    }
    void TearDown() override
    {
        if (view) {
            view->removed();
            view->release();
        }
        drainLoop();
        CAudioEditorUI::install(nullptr);
        ProductVST3::TearDown();
    }

    static CPlatHeadlessWindowBackend& backend() { return CPlatHeadlessWindowBackend::instance(); }

    CWindowRenderer* open()
    {
        view = static_cast<CAudioWrapperVST3Editor*>(effect->createView("editor"));
        if (!view ||
            view->attached(reinterpret_cast<void*>(EditorIdleHostWindow), kPlatformTypeX11EmbedWindowID) != kResultOk)
            return nullptr;
        return dynamic_cast<CWindowRenderer*>(view->getWindowRenderer());
    }

    // The loop `seconds` on in host ticks, each timer run at its due time,
    // the paints flushed after each tick.
    static EditorIdleCount run(CWindowRenderer* renderer, double seconds)
    {
        EditorIdleCount count;
        double const end = mainLoop().now() + seconds;
        while (mainLoop().now() < end - DueTolerance) {
            double const tickEnd = std::min(end, mainLoop().now() + EditorIdleHostTick);
            for (double due = mainLoop().nextDueTime(); due >= 0.0 && due <= tickEnd + DueTolerance;
                 due = mainLoop().nextDueTime()) {
                int const before = renderer->frameCounter;
                mainLoop().setTime(due);
                mainLoop().pump();
                ++count.timerWakes;
                count.frames += renderer->frameCounter != before && renderer->isFrameDrawn ? 1 : 0;
            }
            mainLoop().setTime(tickEnd);
            drainLoop();
            for (CPlatHeadlessWindow* window : backend().getWindows()) {
                CPlatDirtyRect const dirty = window->dirty;
                if (window->flushPaint()) {
                    ++count.paints;
                    count.area.add(dirty.x, dirty.y, dirty.width, dirty.height);
                }
            }
        }
        return count;
    }

    CAudioWrapperVST3Editor* view = nullptr;
};

} // namespace

TEST_F(ProductEditorIdle, AnIdleEditorDrawsOnlyItsFirstFrameAndAChangeDrawsOneRegion)
{
    CWindowRenderer* renderer = open();
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(backend().getWindows().size(), 1u);
    CPlatHeadlessWindow* window = backend().getWindows()[0];

    // The first frame (the whole window) is drawn as the view is attached;
    // two idle seconds paint it and draw nothing more, and the render timer
    // sleeps.
    EditorIdleCount const opened = run(renderer, 2.0);
    EXPECT_EQ(opened.frames, 0);
    EXPECT_EQ(opened.paints, 1);
    EXPECT_GE(opened.area.width, int(window->width));
    EXPECT_GE(opened.area.height, int(window->height));
    EXPECT_FALSE(renderer->isRenderTimerAwake());
    EditorIdleCount const idle = run(renderer, 2.0);
    EXPECT_EQ(idle.frames, 0);
    EXPECT_EQ(idle.paints, 0);
    // Past its first seconds the editor's loop wakes a few times a second.
    EXPECT_LE(idle.timerWakes, 2 * 10);

    // The host sets Time: one frame of the knob's sectors, then rest again.
    auto* knob = dynamic_cast<CKnob*>(view->getEditorRoot()->findObject(CString(EditorIdleTimeKnob)));
    ASSERT_NE(knob, nullptr);
    ASSERT_EQ(effect->setParamNormalized(EditorIdleTimeId, 0.8), kResultTrue);
    EditorIdleCount const changed = run(renderer, 2.0);
    EXPECT_EQ(changed.frames, 1);
    EXPECT_EQ(changed.paints, 1);
    CRectangle const r = knob->viewArea->totalRect;
    EXPECT_LE(changed.area.x, r.x);
    EXPECT_LE(changed.area.y, r.y);
    EXPECT_GE(changed.area.x + changed.area.width, r.x + r.width);
    EXPECT_GE(changed.area.y + changed.area.height, r.y + r.height);
    // Whole sectors of 128 pixels round the knob, not the window.
    EXPECT_LE(changed.area.width, 2 * int(CWindowRenderer::SectorSize));
    EXPECT_LE(changed.area.height, 2 * int(CWindowRenderer::SectorSize));
    EXPECT_FALSE(renderer->isRenderTimerAwake());
}

// Knobs the host moves redraw only their own parts over the sector's stored
// picture: after a run of automation the window shows, pixel for pixel,
// what a freshly opened editor draws whole for the same values.
TEST_F(ProductEditorIdle, AutomatedKnobsLeaveThePixelsOfAWholeRedraw)
{
    auto const pixels = [] {
        CPlatHeadlessTarget const& target = backend().getWindows().at(0)->getTarget();
        std::vector<uint8_t> bytes;
        for (int y = 0; y < target.getHeight(); ++y)
            for (int x = 0; x < target.getWidth(); ++x)
                bytes.insert(bytes.end(), target.getPixel(x, y), target.getPixel(x, y) + 3);
        return bytes;
    };
    CWindowRenderer* renderer = open();
    ASSERT_NE(renderer, nullptr);
    run(renderer, 1.0);
    std::vector<uint8_t> const opened = pixels();
    for (int step = 1; step <= 24; ++step) {
        for (ParamID id : {1u, 3u, 4u, 10u})
            ASSERT_EQ(effect->setParamNormalized(id, 0.5 + 0.45 * std::sin(0.4 * step + id)), kResultTrue);
        run(renderer, 0.04);
    }
    run(renderer, 1.0);
    std::vector<uint8_t> const automated = pixels();
    ASSERT_NE(automated, opened);

    view->removed();
    view->release();
    view = nullptr;
    drainLoop();
    renderer = open();
    ASSERT_NE(renderer, nullptr);
    run(renderer, 1.0);
    ASSERT_EQ(backend().getWindows().size(), 1u);
    std::vector<uint8_t> const whole = pixels();
    ASSERT_EQ(automated.size(), whole.size());
    size_t differing = 0;
    for (size_t i = 0; i < whole.size(); ++i)
        differing += automated[i] != whole[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
}

TEST_F(ProductEditorIdle, AHiddenEditorDrawsNothingUntilShownThenWhatChanged)
{
    CWindowRenderer* renderer = open();
    ASSERT_NE(renderer, nullptr);
    run(renderer, 1.0);
    CPlatHeadlessWindow* window = backend().getWindows()[0];

    window->hostHidden(true);
    drainLoop();
    ASSERT_EQ(effect->setParamNormalized(EditorIdleTimeId, 0.3), kResultTrue);
    EditorIdleCount const hidden = run(renderer, 2.0);
    EXPECT_EQ(hidden.frames, 0);
    EXPECT_EQ(hidden.paints, 0);
    EXPECT_FALSE(renderer->isRenderTimerAwake());

    window->hostHidden(false);
    EditorIdleCount const shown = run(renderer, 1.0);
    EXPECT_EQ(shown.frames, 1);
    EXPECT_EQ(shown.paints, 1);
    EXPECT_FALSE(renderer->isRenderTimerAwake());
}

// While the host hides the editor none of its timers runs: the loop keeps
// only the instance's own (those it had before the editor opened), and no
// tick of the editor's comes. What changed meanwhile is drawn once it is
// shown again, its timers running as before.
TEST_F(ProductEditorIdle, AHiddenEditorRunsNoTimerAndShowsTheCurrentValuesWhenShown)
{
    int const instanceTimers = mainLoop().getActiveTimerCount();
    CWindowRenderer* renderer = open();
    ASSERT_NE(renderer, nullptr);
    run(renderer, 1.0);
    int const openTimers = mainLoop().getActiveTimerCount();
    EXPECT_GT(openTimers, instanceTimers);
    CPlatHeadlessWindow* window = backend().getWindows()[0];
    auto* knob = dynamic_cast<CKnob*>(view->getEditorRoot()->findObject(CString(EditorIdleTimeKnob)));
    ASSERT_NE(knob, nullptr);
    double const before = knob->value;

    window->hostHidden(true);
    drainLoop();
    EXPECT_EQ(mainLoop().getActiveTimerCount(), instanceTimers);
    ASSERT_EQ(effect->setParamNormalized(EditorIdleTimeId, 0.9), kResultTrue);
    EditorIdleCount const hidden = run(renderer, 3.0);
    EXPECT_EQ(hidden.frames, 0);
    EXPECT_EQ(hidden.paints, 0);
    EXPECT_EQ(mainLoop().getActiveTimerCount(), instanceTimers);

    window->hostHidden(false);
    EditorIdleCount const shown = run(renderer, 1.0);
    EXPECT_EQ(shown.frames, 1);
    EXPECT_EQ(shown.paints, 1);
    EXPECT_NE(knob->value, before);
    EXPECT_EQ(mainLoop().getActiveTimerCount(), openTimers);
}

// A host's run loop lends the editor its timer: while the host hides the
// editor, the host's timer is called no more often than the instance's
// idle catch-up asks (four times a second), even with the host's automation
// arriving every block; shown again, the timer is fast again and the knob
// shows where the automation left it.
TEST_F(ProductEditorIdle, AHiddenEditorsHostTimerKeepsTheCatchUpsIdlePace)
{
    HostRunLoop hostLoop;
    HostPlugFrame frame(&hostLoop);
    startProcessing();
    view = static_cast<CAudioWrapperVST3Editor*>(effect->createView("editor"));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->setFrame(&frame), kResultOk);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(EditorIdleHostWindow), kPlatformTypeX11EmbedWindowID), kResultOk);
    auto* knob = dynamic_cast<CKnob*>(view->getEditorRoot()->findObject(CString(EditorIdleTimeKnob)));
    ASSERT_NE(knob, nullptr);
    ASSERT_EQ(backend().getWindows().size(), 1u);
    CPlatHeadlessWindow* window = backend().getWindows()[0];

    // The host's loop `seconds` on in 5 ms steps: its timer called once per
    // period it was given, the readable handlers served; with `automate`
    // a block carrying a new Time value every 40 ms. The host's timer
    // calls, and the shortest period it was given.
    struct HostRun {
        int calls = 0;
        vst::uint64 shortest = 0;
    };
    double value = 0.2;
    auto const hostRun = [&](double seconds, bool automate) {
        HostRun r;
        double const end = mainLoop().now() + seconds;
        double lastCall = mainLoop().now(), lastBlock = mainLoop().now();
        while (mainLoop().now() < end) {
            mainLoop().advanceTime(0.005);
            double const now = mainLoop().now();
            if (automate && now - lastBlock >= 0.04 - 1e-9) {
                lastBlock = now;
                value = value > 0.8 ? 0.2 : value + 0.05;
                vst3host::ParameterChanges changes;
                changes.queues.emplace_back(EditorIdleTimeId, std::vector<std::pair<int32, double>>{{0, value}});
                runBlock(512, &changes);
            }
            hostLoop.dispatchReadable();
            if (hostLoop.timers.empty())
                continue;
            vst::uint64 const period = hostLoop.timers.front().second;
            r.shortest = r.shortest == 0 ? period : std::min(r.shortest, period);
            if (now - lastCall >= double(period) / 1000.0 - 1e-9) {
                lastCall = now;
                hostLoop.tick();
                ++r.calls;
            }
            backend().flushPaints();
        }
        return r;
    };
    hostRun(1.0, false);

    window->hostHidden(true);
    HostRun const hidden = hostRun(3.0, true);
    EXPECT_LE(hidden.calls, 3 * 4 + 2);
    EXPECT_GE(hidden.shortest, 250u);
    double const automated = value;

    window->hostHidden(false);
    HostRun const shown = hostRun(1.0, false);
    EXPECT_LT(shown.shortest, 250u);
    EXPECT_NEAR(knob->value, automated, 1e-6);

    view->removed();
    view->setFrame(nullptr);
    view->release();
    view = nullptr;
    EXPECT_TRUE(hostLoop.timers.empty());
    EXPECT_TRUE(hostLoop.handlers.empty());
}

// The on-screen keyboard (a helper window) open and left alone: once
// settled, following the main window's place costs it no ticks; the
// pointer in it wakes the follower, which then sees the host's window move
// and closes it.
TEST_F(ProductEditorIdle, AnOpenIdleHelperWindowRestsUntilThePointerStirs)
{
    CWindowRenderer* renderer = open();
    ASSERT_NE(renderer, nullptr);
    run(renderer, 1.0);
    auto* name =
        dynamic_cast<CView*>(view->getEditorRoot()->findObject(CString("ui.main-window.window-status.instance-name")));
    ASSERT_NE(name, nullptr);
    CRectangle const r = name->viewArea->totalRect;
    CAttributeMap hover;
    hover[CString("x")] = r.x + r.width / 2;
    hover[CString("y")] = r.y + r.height / 2;
    ASSERT_EQ(renderer->runEvent("mouse-move", hover), 0);
    for (int down : {1, 0}) {
        CAttributeMap m;
        m[CString("x")] = r.x + r.width / 2;
        m[CString("y")] = r.y + r.height / 2;
        m[CString("button")] = int('L');
        m[CString("is-button-down")] = down;
        ASSERT_EQ(renderer->runEvent("mouse-button", m), 0);
    }
    drainLoop();
    run(renderer, 0.5);
    ASSERT_EQ(backend().getWindows().size(), 2u);
    // Away from the origin, which stands for a place not seen yet.
    backend().getWindows()[0]->x = 100;
    CWindowSharedData* shared = renderer->windowSharedData.get();
    ASSERT_NE(shared, nullptr);
    CWindowRenderer* keyboard = nullptr;
    for (int i = 0; i < shared->getWindowCount(); ++i) {
        auto* w = dynamic_cast<CWindowRenderer*>(shared->findObjectInternal(shared->getWindowName(i)));
        if (w && w->isHelperWindow)
            keyboard = w;
    }
    ASSERT_NE(keyboard, nullptr);
    CTimer* follower = CPopupPositionRest::timerOf(*keyboard);
    ASSERT_NE(follower, nullptr);
    EXPECT_TRUE(follower->isAwake());

    // Settled: the follower sleeps and stays asleep.
    run(renderer, 3.0);
    EXPECT_FALSE(follower->isAwake());
    run(renderer, 2.0);
    EXPECT_FALSE(follower->isAwake());

    CPlatHeadlessWindow* own = backend().getWindows()[1];
    CPlatEventParams move;
    move.setDouble("x", own->x + 5);
    move.setDouble("y", own->y + 5);
    own->deliver("mouse-move", &move);
    drainLoop();
    EXPECT_TRUE(follower->isAwake());
    backend().getWindows()[0]->x += 40;
    run(renderer, 0.2);
    EXPECT_EQ(backend().getWindows().size(), 1u);
}
