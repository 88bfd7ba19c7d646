// The product's vertical scroll bar frame beside a stand-in list in a
// headless window on the manual clock: hidden while the rows fit, shown
// for a long list, the arrows paging while held, and the render workers
// drawing the pixels the main thread draws alone while the thumb is
// dragged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/MainLoopTestSupport.h"
#include "Platform/CPlatCursor.h"
#include "ScrollerFrameTestSupport.h"
#include "UI/Controls/ControlsTestSupport.h"

namespace ziqtest {
namespace {

using ziq::CScrollerBar;

// Fixture that makes ready, in this order, the global settings, the manual loop clock, the loaded
// scroller frame and the "Scroll" palette. The palette must exist before any window, because each
// window's root names it.
class ScrollerFrame : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        // The class is registered before `build` makes an instance of it under `ui`.
        ensureClass(ziq::CGlobalSettings::Tag, &ziq::CGlobalSettings::create, &ziq::CGlobalSettings::registerHandlers);
        build(ui, "global-settings", ziq::CGlobalSettings::Tag);
        // The clock goes manual before the first drain, so from here on time moves only through
        // `runLoopFor` in `tick`.
        useManualLoopClock();
        drainLoop();
        loadScrollerFrame(ui, document);
        // The frame's colours apart from each other and the window's.
        std::string const path = dir.path("Scroll.pal");
        writeFile(path, LEBytes()
                            .u32(1)
                            .u32(4)
                            .str("Default")
                            .flatColor(1.0, 9, 9, 9)
                            .str("Scroller")
                            .flatColor(1.0, 30, 30, 30)
                            .str("ScrollerBar")
                            .flatColor(1.0, 150, 150, 150)
                            .str("ScrollerArrow")
                            .flatColor(1.0, 220, 220, 220)
                            .u32(0)
                            .s);
        // Made under the shared ".pal" object as "Scroll", the name that `listWindow` puts on each
        // root; setting "file" reads the palette just written, and 0 means it loaded.
        ziq::CObject* scroll =
            build(ziq::CObject::SharedObject.get()->findObject(".pal"), "Scroll", ziq::CPaletteObject::Tag);
        EXPECT_EQ(scroll->setAttribute("file", path.c_str(), true), 0);
    }
    void TearDown() override
    {
        // Runs any loop work still queued before the base fixture takes the objects down.
        drainLoop();
        ControlsFixture::TearDown();
    }

    // Pointers into one window, all set by `listWindow`; the fixture does not own or free them.
    struct ListWindow {
        CPaintView* root = nullptr;
        ziq::CView* list = nullptr;
        ziq::CView* frame = nullptr;
        CScrollerBar* bar = nullptr;
    };
    // A 200 x 160 window of the list of `rows` rows, drawn by the main
    // thread and `workers` render threads.
    ListWindow listWindow(char const* name, int rows, char const* workers = "0")
    {
        // `fill` captures `w` by reference and runs inside `makeWindow`, so `w.list` is set by the
        // time the frame and bar are looked up below.
        ListWindow w;
        Recipe recipe;
        recipe.root = {{"rgb", "2105376"}, {"palette", "Scroll"}};
        recipe.renderer = {{"num-threads", workers}};
        recipe.fill = [&](ziq::CView* root) { w.list = scrollerFrameList(root, rows); };
        w.root = makeWindow(name, 200, 160, recipe);
        // Layout has to run here, or the frame width and the bar ratio read by the tests would not
        // yet reflect the row count.
        EXPECT_EQ(w.root->updateDelayedOperations(), 0);
        // Both lookups are relative to the list, so each window finds its own frame and bar even
        // though all share one row count.
        w.frame = dynamic_cast<ziq::CView*>(w.list->findObject(".scroller-v"));
        w.bar = dynamic_cast<CScrollerBar*>(w.list->findObject(".scroller-v.bar"));
        EXPECT_NE(w.bar, nullptr);
        return w;
    }
    // 0 while the frame is hidden, 22 while it is shown.
    static double frameWidth(ListWindow const& w) { return w.frame->viewArea->get(ziq::CViewArea::sizeX); }
    // The left button goes in as the int value of 'L'; the return is `runEvent`'s code, which the
    // tests expect to be 0.
    static long mouse(ziq::CObject* v, char const* event, double x, double y)
    {
        ziq::CAttributeMap params;
        params["x"] = x;
        params["y"] = y;
        params["button"] = int('L');
        return v->runEvent(event, params);
    }
    // Moves only the shared pointer position kept in `hidInfo`; no event is sent, so a mouse event
    // must follow for a view to react.
    void pointerTo(double x, double y)
    {
        ziq::CAttributeMap map;
        map["x"] = x;
        map["y"] = y;
        shared->hidInfo.updateFromMouseEvent(map);
    }
    // One sixteenth of a second on the manual clock.
    static void tick() { runLoopFor(1.0 / 16); }

    std::vector<unsigned char> document;
};

TEST_F(ScrollerFrame, HiddenWhileTheRowsFitShownForALongList)
{
    ListWindow fit = listWindow("fit", 10);
    // Ten rows fit in the 160-pixel window, so the ratio is the whole list and the frame stays 0
    // wide.
    EXPECT_EQ(fit.bar->ratio, 1.0);
    EXPECT_EQ(frameWidth(fit), 0);

    ListWindow full = listWindow("full", 2000);
    // The ratio is the window height over the list's full height, 160 / (2000 rows × row height).
    EXPECT_NEAR(full.bar->ratio, 160.0 / (2000 * ScrollerFrameRowHeight), 1e-4);
    EXPECT_EQ(frameWidth(full), 22);
    // Between the arrows, the 40-pixel thumb at the top.
    EXPECT_EQ(full.bar->getLength(), 160 - 2 * 12);
    // The real ratio is far below 40/136, yet the drawn thumb is 40 pixels.
    EXPECT_NEAR(full.bar->partRects[CScrollerBar::PartBody].height, 40, 1e-6);
}

TEST_F(ScrollerFrame, ArrowsPageWhileHeld)
{
    ListWindow w = listWindow("list", 2000);
    ziq::CObject* next = w.frame->findObject(".button-next");
    ziq::CObject* prev = w.frame->findObject(".button-prev");
    ASSERT_NE(next, nullptr);
    ASSERT_NE(prev, nullptr);
    // The press pages once at once, so offsets[0] is already 0.1.
    ASSERT_EQ(mouse(next, "mouse-press", 5, 5), 0);
    std::vector<double> offsets{w.bar->offset};
    for (int i = 0; i < 6; ++i) {
        tick();
        offsets.push_back(w.bar->offset);
    }
    ASSERT_EQ(mouse(next, "mouse-release", 5, 5), 0);
    // Four ticks of delay that leave 0.1, then one page per tick: tick 5 gives 0.2 and tick 6
    // gives 0.3.
    std::vector<double> const paged{0.1, 0.1, 0.1, 0.1, 0.1, 0.2, 0.3};
    for (size_t i = 0; i < paged.size(); ++i)
        EXPECT_NEAR(offsets[i], paged[i], 1e-6) << "tick " << i;
    // After the release the timer pages no more.
    tick();
    EXPECT_NEAR(w.bar->offset, 0.3, 1e-6);
    // The list follows.
    EXPECT_NEAR(w.list->getDoubleAttribute("offset-y"), 0.3, 1e-6);

    ASSERT_EQ(mouse(prev, "mouse-press", 5, 5), 0);
    // A press on the other arrow pages back at once; released before any tick, it leaves 0.2
    // through the six ticks.
    EXPECT_NEAR(w.bar->offset, 0.2, 1e-6);
    ASSERT_EQ(mouse(prev, "mouse-release", 5, 5), 0);
    for (int i = 0; i < 6; ++i)
        tick();
    EXPECT_NEAR(w.bar->offset, 0.2, 1e-6);
}

TEST_F(ScrollerFrame, WorkersDrawWhatTheMainThreadDrawsAloneWhileDragging)
{
    // The same 2000-row list twice, drawn by the main thread alone and with two workers, so their
    // pixels can be compared.
    ListWindow alone = listWindow("alone", 2000, "0");
    ListWindow workers = listWindow("workers", 2000, "2");
    auto* aloneRenderer = rendererOf(alone.root);
    auto* workersRenderer = rendererOf(workers.root);
    ASSERT_EQ(workersRenderer->workerPool.getCount(), 2);
    auto const before = renderedPixels(aloneRenderer, 200, 160);
    EXPECT_TRUE(before == renderedPixels(workersRenderer, 200, 160));

    // The shared pointer moves by the same dy as each mouse-move below, so the drag reads a
    // consistent position.
    pointerTo(400, 320);
    for (CScrollerBar* bar : {alone.bar, workers.bar})
        ASSERT_EQ(mouse(bar, "mouse-press", 5, 20), 0);
    double last = 0.0;
    // Each step must move the offset further, equally on both bars, and give pixels that match
    // each other and differ from the first frame.
    for (int dy : {10, 35, 60}) {
        SCOPED_TRACE(dy);
        pointerTo(400, 320 + dy);
        for (CScrollerBar* bar : {alone.bar, workers.bar})
            ASSERT_EQ(mouse(bar, "mouse-move", 5, 20 + dy), 0);
        EXPECT_GT(alone.bar->offset, last);
        EXPECT_EQ(alone.bar->offset, workers.bar->offset);
        last = alone.bar->offset;
        auto const drawn = renderedPixels(aloneRenderer, 200, 160);
        EXPECT_TRUE(drawn == renderedPixels(workersRenderer, 200, 160));
        EXPECT_FALSE(drawn == before);
    }
    for (CScrollerBar* bar : {alone.bar, workers.bar})
        ASSERT_EQ(mouse(bar, "mouse-release", 5, 80), 0);
    // Every cursor hide made during the drags was matched by a show.
    EXPECT_EQ(ziq::CPlatHeadlessCursor::instance().hideCalls, ziq::CPlatHeadlessCursor::instance().showCalls);
}

} // namespace
} // namespace ziqtest
