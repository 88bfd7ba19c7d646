// The window renderer on the headless window backend: its start and its
// errors, native windows, frames on the main thread and its workers, and
// the pixels that reach the window.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

#include "UI/RendererTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class CWindowRendererTest : public RendererFixture {
protected:
    // A 300 x 200 main window: a bar of 24 over a flat body.
    CPaintView* mainWindow(Attrs renderer = {{"is-main-window", "true"}})
    {
        Recipe recipe;
        recipe.root = {{"rgb", "1056816"}}; // 0x102030
        recipe.renderer = renderer;
        recipe.fill = [&](CView* root) {
            paint(root, "bar", {{"placement", "top"}, {"width", "full"}, {"height", "24"}, {"rgb", "16711680"}});
        };
        return makeWindow("win", 300, 200, recipe);
    }
};

TEST_F(CWindowRendererTest, MainWindowInTheHostAndPopupShowTheirFirstFrame)
{
    holder->setAttributePlain<void*>("ParentWindow", reinterpret_cast<void*>(0x77), false);
    shared->hidInfo.pos = CPoint{33, 44};
    CPaintView* win = mainWindow();
    CProbeRenderer* main = rendererOf(win);
    CPlatHeadlessWindow* host = backend.find(0x77);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(nativeOf(main), host);
    EXPECT_TRUE(main->isWindowCreated);
    EXPECT_TRUE(main->isEmbedded);
    EXPECT_EQ(main->osData.window, 0u); // no window of its own
    EXPECT_EQ(host->x, 0);
    EXPECT_EQ(host->y, 0);
    EXPECT_EQ(host->width, 300);
    EXPECT_EQ(host->height, 200);
    EXPECT_EQ(main->findObject(".popup-position-timer"), nullptr);
    EXPECT_EQ(shared->getMainAppWindow(), main);
    EXPECT_EQ(win->getStringAttribute("window"), main->getFullName());
    // Hover follows the pointer's last known place once, after the first frame.
    EXPECT_EQ(main->moves, std::vector<std::string>{"33,44"});
    EXPECT_EQ(main->frameCounter, 1);

    // The first frame drew all 6 sectors; painting shows them.
    EXPECT_EQ(backend.flushPaints(), 1);
    EXPECT_EQ(pixelAt(host, 5, 5), 0xFF0000);
    EXPECT_EQ(pixelAt(host, 299, 23), 0xFF0000);
    EXPECT_EQ(pixelAt(host, 0, 24), 0x102030);
    EXPECT_EQ(pixelAt(host, 299, 199), 0x102030);

    // A popup opened from the bar: its own top-level window at the asked
    // place, shown and given the keyboard.
    auto* bar = dynamic_cast<CView*>(win->findObject(".bar"));
    ASSERT_NE(bar, nullptr);
    Recipe recipe;
    recipe.parent = bar;
    recipe.root = {{"rgb", "65280"}, {"is-popup-window", "true"}, {"window-x", "100"}, {"window-y", "150"}};
    recipe.root.emplace_back("opener", bar->getFullName().c_str());
    recipe.renderer = {{"timer-tag", "core:timer"}};
    recipe.timers = {"render-timer", "deactivate-timer"};
    CPaintView* pop = makeWindow("pop", 80, 40, recipe);
    CProbeRenderer* popup = rendererOf(pop);
    CPlatHeadlessWindow* own = nativeOf(popup);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(popup->isEmbedded);
    EXPECT_EQ(popup->osData.window, own->getHandle());
    EXPECT_EQ(own->x, 100);
    EXPECT_EQ(own->y, 150);
    EXPECT_TRUE(own->isShown);
    EXPECT_TRUE(own->isKey);
    EXPECT_EQ(own->level, CPlatHeadlessWindow::LevelTopLevel);
    EXPECT_EQ(CPlatHeadlessWindowOrder::instance().frontToBack, std::vector<uint64_t>{own->getHandle()});
    EXPECT_EQ(shared->getPopupWindow(), popup);
    EXPECT_EQ(shared->getPopupView(), pop);
    auto* follow = dynamic_cast<CTimer*>(popup->findObject(".popup-position-timer"));
    ASSERT_NE(follow, nullptr);
    EXPECT_DOUBLE_EQ(follow->getInterval(), 1.0 / 40);
    EXPECT_EQ(backend.flushPaints(), 1);
    EXPECT_EQ(pixelAt(own, 0, 0), 0x00FF00);
    EXPECT_EQ(pixelAt(own, 79, 39), 0x00FF00);
    // The main window's map does not hold the popup's views.
    EXPECT_EQ(win->getSectorMap()->getViewAt(10, 10, false), static_cast<CSectorMapView*>(bar));
}

TEST_F(CWindowRendererTest, InitRefusesWhatItCannotWorkWith)
{
    // Not under a view.
    CObject* plain = add(ui, "plain");
    CObject* r = add(plain, "window-renderer", CWindowRenderer::Tag);
    long err = r->init();
    EXPECT_EQ(firstLineOf(err), "Unable to find root view.");

    // Under a view that is no window's root: it has no sector map.
    CView* inner = view(windowRoot("top", {}, ui), "inner");
    r = add(inner, "window-renderer", CWindowRenderer::Tag);
    err = r->init();
    EXPECT_EQ(firstLineOf(err), "Unable to find sector map.");

    // A tree without a bridge, and one whose bridge belongs to another thread.
    std::promise<void> done;
    std::thread other([f = done.get_future()]() mutable { f.wait(); });
    for (bool foreign : {false, true}) {
        SCOPED_TRACE(foreign);
        static_cast<COwnerObject*>(ui)->own(foreign ? &bridge : nullptr,
                                            foreign ? other.native_handle() : pthread_self());
        Recipe recipe;
        recipe.parent = ui;
        makeWindow(foreign ? "w2" : "w1", 50, 50, recipe, &err);
        EXPECT_EQ(firstLineOf(err), "Unable to locate a suitable event bridge.");
    }
    done.set_value();
    other.join();
}

TEST_F(CWindowRendererTest, WorkerThreadsStartAsAskedFor)
{
    struct Case {
        char const* numThreads;
        int expected;
    } const cases[] = {{"2", 2}, {"0", 0}, {"-3", 0}, {"x", 0}};
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.numThreads);
        Recipe recipe;
        recipe.renderer = {{"num-threads", c.numThreads}};
        CWindowRenderer* r = rendererOf(makeWindow(("w" + std::to_string(n++)).c_str(), 50, 50, recipe));
        ASSERT_EQ(r->workerPool.getCount(), c.expected);
        for (int i = 0; i < c.expected; ++i) {
            EXPECT_TRUE(r->workerPool.get(i)->isRunning());
            EXPECT_EQ(r->workerPool.get(i)->getName(), CString("worker-thread"));
        }
    }
}

TEST_F(CWindowRendererTest, TimersAreLookedUpAsTheWindowNeedsThem)
{
    struct Case {
        char const* what;
        Attrs root;
        std::vector<char const*> timers;
        char const* error; // first line, or null
    } const cases[] = {
        {"render timer only", {}, {"render-timer"}, nullptr},
        {"no render timer", {}, {}, "Unable to find object '.render-timer'"},
        {"auto-click 0 needs none", {{"auto-click-timeout", "0"}}, {"render-timer"}, nullptr},
        {"auto-click missing",
         {{"auto-click-timeout", "0.5"}},
         {"render-timer"},
         "Unable to find object '.auto-click-timer'"},
        {"popup without deactivate",
         {{"is-popup-window", "true"}},
         {"render-timer"},
         "Unable to find object '.deactivate-timer'"},
        {"stored position, timer missing", {{"is-window-position-stored", "true"}}, {"render-timer"}, nullptr},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Recipe recipe;
        recipe.root = c.root;
        recipe.timers = c.timers;
        long err = 0;
        makeWindow(("w" + std::to_string(n++)).c_str(), 50, 50, recipe, &err);
        if (c.error)
            EXPECT_EQ(firstLineOf(err).rfind(c.error, 0), 0u) << firstLineOf(err);
        else
            EXPECT_EQ(err, 0) << firstLineOf(err);
    }
    // A child of another class where a timer belongs.
    Recipe recipe;
    recipe.root = {{"auto-click-timeout", "2"}};
    recipe.fill = nullptr;
    CPaintView* root = static_cast<CPaintView*>(add(ui, "cast", CPaintView::Tag));
    for (auto const& [key, value] :
         Attrs{{"is-root-view", "true"}, {"width", "50"}, {"height", "50"}, {"auto-click-timeout", "2"}})
        root->setAttribute(key, value, false);
    ASSERT_EQ(root->init(), 0);
    CObject* r = add(root, "window-renderer", CWindowRenderer::Tag);
    ASSERT_EQ(r->init(), 0);
    build(r, "render-timer", CTimer::Tag);
    build(r, "auto-click-timer", "core:object");
    long err = r->initChilds();
    EXPECT_EQ(firstLineOf(err).rfind("Incompatible type of object '.auto-click-timer'", 0), 0u) << firstLineOf(err);
}

TEST_F(CWindowRendererTest, NoWindowForLessThanOnePixel)
{
    CPaintView* root = makeWindow("thin", 0, 30, Recipe{});
    CWindowRenderer* r = rendererOf(root);
    auto* timer = static_cast<CTimer*>(r->findObject(".render-timer"));
    // The layout rounds sizes; the area is set as a sub-pixel one reports it.
    for (double width : {0.5, 1.0}) {
        SCOPED_TRACE(width);
        root->viewArea->clipRect.width = width;
        EXPECT_EQ(r->createWindow(), 0);
        EXPECT_EQ(r->isWindowCreated, width >= 1);
        EXPECT_EQ(backend.createdCount, width >= 1 ? 1 : 0);
        // The render timer drives frames only once the window exists.
        int const frames = r->frameCounter;
        timer->tick();
        EXPECT_EQ(r->frameCounter, frames + (width >= 1 ? 1 : 0));
    }
}

TEST_F(CWindowRendererTest, DestroyingTheWindow)
{
    auto& cursor = CPlatHeadlessCursor::instance();
    struct Case {
        bool unlisten;
        bool helper;
    } const cases[] = {{false, false}, {true, false}, {false, true}};
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unlisten << c.helper);
        Recipe recipe;
        if (c.helper)
            recipe.root = {{"is-helper-window", "true"}};
        recipe.renderer = {{"timer-tag", "core:timer"}};
        CWindowRenderer* r = rendererOf(makeWindow(("w" + std::to_string(n++)).c_str(), 60, 60, recipe));
        ASSERT_TRUE(r->isWindowCreated);
        auto* timer = static_cast<CTimer*>(r->findObject(".render-timer"));
        KeyboardHook.setHook(shared); // another object holds the hook
        shared->hidInfo.cursorHideCount = 2;
        shared->hidInfo.isCursorHidden = true;
        cursor.reset();
        console.lines.clear();
        int const live = int(backend.getWindows().size());

        EXPECT_EQ(r->destroyWindow(c.unlisten), 0);
        EXPECT_EQ(countLog("Cursor is hidden at destroyWindow() // " + narrow(r->getFullName())), 1);
        EXPECT_EQ(cursor.showCalls, 1);
        EXPECT_EQ(shared->hidInfo.cursorHideCount, 0);
        EXPECT_FALSE(shared->hidInfo.isCursorHidden);
        EXPECT_EQ(int(backend.getWindows().size()), live - 1);
        EXPECT_EQ(r->nativeWindow, nullptr);
        EXPECT_FALSE(r->isWindowCreated);
        // A helper window leaves the keyboard hook; any other empties it.
        EXPECT_EQ(KeyboardHook.isEmpty(), !c.helper);
        // The timer subscriptions stay unless asked to go.
        EXPECT_EQ(r->renderTimer.get() == nullptr, c.unlisten);
        int const frames = r->frameCounter;
        timer->tick();
        EXPECT_EQ(r->frameCounter, frames + (c.unlisten ? 0 : 1));
        // A second destroy finds nothing to do.
        EXPECT_EQ(r->destroyWindow(true), 0);
        EXPECT_EQ(cursor.showCalls, 1);
    }
}

TEST_F(CWindowRendererTest, TheNativeWindowFollowsTheRootViewsSize)
{
    for (bool embedded : {false, true}) {
        SCOPED_TRACE(embedded);
        if (embedded)
            holder->setAttributePlain<void*>("ParentWindow", reinterpret_cast<void*>(0x99), false);
        Recipe recipe;
        recipe.root = {{"rgb", "123"}};
        recipe.renderer = {{"is-main-window", embedded ? "true" : "false"}};
        CPaintView* root = makeWindow(embedded ? "inside" : "own", 100, 50, recipe);
        CWindowRenderer* r = rendererOf(root);
        CPlatHeadlessWindow* w = nativeOf(r);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->isEmbedded(), embedded);
        // The root's area grows; the views tell the window, whose next frame
        // takes the new size.
        int const frames = r->frameCounter;
        ASSERT_EQ(root->setAttribute("width", "300", true), 0);
        ASSERT_EQ(root->updateDelayedOperations(), 0);
        ASSERT_EQ(r->runEvent("render-timer"), 0);
        EXPECT_GT(r->frameCounter, frames);
        EXPECT_EQ(w->width, 300);
        EXPECT_EQ(w->height, 50);
        EXPECT_EQ(root->getSectorMap()->columns, 3);
        backend.flushPaints();
        EXPECT_EQ(pixelAt(w, 299, 49), 123); // the new part is drawn
    }
}

// A window of 3 x 2 sectors, each sector's square drawn by a view of its own.
class RendererFrames : public CWindowRendererTest {
protected:
    CPaintView* sectorWindow(char const* numThreads, Attrs squareAttrs = {})
    {
        Recipe recipe;
        recipe.root = {{"rgb", "1"}};
        recipe.renderer = {{"num-threads", numThreads}};
        recipe.fill = [&](CView* root) {
            for (int i = 0; i < 3; ++i) {
                std::string const name = "col" + std::to_string(i);
                // Columns draw nothing of their own.
                CView* column =
                    paint(root, name.c_str(),
                          {{"placement", "left"}, {"width", "128"}, {"height", "full"}, {"is-skipped", "true"}});
                for (int j = 0; j < 2; ++j) {
                    Attrs attrs = squareAttrs;
                    std::string const rgb = std::to_string(0x100000 * (i + 1) + 0x1000 * (j + 1));
                    attrs.insert(attrs.end(),
                                 {{"placement", "top"}, {"width", "full"}, {"height", "128"}, {"rgb", rgb.c_str()}});
                    squares[i][j] = paint(column, ("s" + std::to_string(j)).c_str(), attrs);
                }
            }
        };
        win = makeWindow("win", 300, 200, recipe);
        r = rendererOf(win);
        map = win->getSectorMap();
        return win;
    }
    // Marks sectors dirty (as redraws of the views covering them would).
    void dirty(std::vector<CPointInt> const& sectors)
    {
        for (auto const& s : sectors)
            squares[s.x][s.y]->redrawArea(CRectangle{1, 1, 2, 2});
    }
    std::vector<std::pair<int, int>> painted() const
    {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < map->paintedSectors.getItemCount(); ++i)
            out.emplace_back(map->paintedSectors[i].x, map->paintedSectors[i].y);
        return out;
    }
    int wakes() const
    {
        int n = 0;
        for (int i = 0; i < r->workerPool.getCount(); ++i)
            n += r->workerPool.get(i)->getWakeCount();
        return n;
    }

    CPaintView* win = nullptr;
    CProbeRenderer* r = nullptr;
    CSectorMap* map = nullptr;
    CPaintView* squares[3][2] = {};
};

TEST_F(RendererFrames, WorkersJoinForMoreThanTwoSectorsAndSectorsGoLastFirst)
{
    sectorWindow("2");
    EXPECT_EQ(wakes(), 2); // the first frame: 6 sectors
    backend.flushPaints();

    dirty({{0, 0}, {2, 1}});
    ASSERT_EQ(r->render(), 0);
    EXPECT_EQ(wakes(), 2); // 2 sectors: the main thread alone
    EXPECT_EQ(painted(), (std::vector<std::pair<int, int>>{{2, 1}, {0, 0}}));

    dirty({{1, 0}, {0, 1}, {2, 0}});
    ASSERT_EQ(r->render(), 0);
    EXPECT_EQ(wakes(), 4); // 3 sectors: every worker woken once more
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(r->workerPool.get(i)->getWakeCount(), 2);
    EXPECT_EQ(painted().size(), 3u);
    EXPECT_TRUE(map->dirtySectors.isEmpty());

    // Without workers the main thread takes them all, last marked first.
    CWindowRendererTest::TearDown();
    CWindowRendererTest::SetUp();
    sectorWindow("0");
    dirty({{1, 0}, {0, 1}, {2, 0}});
    ASSERT_EQ(r->render(), 0);
    EXPECT_EQ(painted(), (std::vector<std::pair<int, int>>{{2, 0}, {0, 1}, {1, 0}}));
}

TEST_F(RendererFrames, DrawnSectorsArePaintedWhereTheyBelong)
{
    sectorWindow("0");
    CPlatHeadlessWindow* w = nativeOf(r);
    backend.flushPaints();
    EXPECT_EQ(pixelAt(w, 127, 127), 0x101000);
    EXPECT_EQ(pixelAt(w, 128, 128), 0x202000);
    EXPECT_EQ(pixelAt(w, 299, 199), 0x302000);

    // Sector (0, 1) drawn asks for (0, 128, 128, 128): top-left, no flip.
    squares[0][1]->setAttribute("rgb", "255", false);
    dirty({{0, 1}});
    ASSERT_EQ(r->render(), 0);
    EXPECT_EQ(w->dirty.x, 0);
    EXPECT_EQ(w->dirty.y, 128);
    EXPECT_EQ(w->dirty.width, 128);
    EXPECT_EQ(w->dirty.height, 128);
    int const blits = w->getTarget().getBlitCount();
    backend.flushPaints();
    EXPECT_EQ(w->getTarget().getBlitCount(), blits + 1);
    EXPECT_EQ(pixelAt(w, 5, 130), 0x0000FF);

    // A sector whose views all draw nothing is neither drawn nor painted.
    squares[2][0]->setAttribute("is-skipped", "true", false);
    win->setAttribute("is-skipped", "true", false);
    dirty({{2, 0}});
    ASSERT_EQ(r->render(), 0);
    EXPECT_TRUE(painted().empty());
    EXPECT_EQ(w->dirty.width, 0);

    // While the grid is resized nothing is blitted and no frame drawn.
    win->setAttribute("is-skipped", "false", false);
    dirty({{1, 1}});
    map->isResizing = true;
    CAttributeMap all;
    all["width"] = 300.0;
    all["height"] = 200.0;
    ASSERT_EQ(r->runEvent("paint", all), 0);
    EXPECT_EQ(w->getTarget().getBlitCount(), blits + 1);
    ASSERT_EQ(r->runEvent("paint", all), 0);
    int const frames = r->frameCounter;
    ASSERT_EQ(r->render(), 0);
    EXPECT_EQ(r->frameCounter, frames + 1);
    EXPECT_TRUE(painted().empty());
    map->isResizing = false;
    ASSERT_EQ(r->runEvent("paint", all), 0);
    EXPECT_EQ(w->getTarget().getBlitCount(), blits + 1 + 6);
    // The redraw waited for the next frame.
    ASSERT_EQ(r->render(), 0);
    EXPECT_EQ(painted(), (std::vector<std::pair<int, int>>{{1, 1}}));
}

// One sector: a flat root and a view of 40 x 40 over it.
class RendererSnapshots : public CWindowRendererTest {
protected:
    void make(char const* childDynamic)
    {
        Recipe recipe;
        recipe.root = {{"rgb", "17"}};
        recipe.fill = [&](CView* root) {
            child = paint(
                root, "child",
                {{"placement", "top"}, {"width", "40"}, {"height", "40"}, {"rgb", "34"}, {"is-dynamic", childDynamic}});
        };
        root = makeWindow("win", 100, 100, recipe);
        r = rendererOf(root);
        cx = int(child->viewAreaClip.x);
        cy = int(child->viewAreaClip.y);
        sector = root->getSectorMap()->getSector(0, 0);
        ASSERT_NE(sector, nullptr);
    }
    std::vector<CSectorMapView*> snapshotList() const
    {
        std::vector<CSectorMapView*> out;
        for (int i = 0; i < sector->snapshotViews.getItemCount(); ++i)
            out.push_back(sector->snapshotViews[i]);
        return out;
    }
    int snapshotPixel(int x, int y) const
    {
        uint8_t const* p = sector->snapshot.getPixel(x, y);
        return (p[0] << 16) | (p[1] << 8) | p[2];
    }

    CPaintView* root = nullptr;
    CPaintView* child = nullptr;
    CProbeRenderer* r = nullptr;
    CSector* sector = nullptr;
    int cx = 0, cy = 0;
};

TEST_F(RendererSnapshots, StaticViewsAreKeptAndRestored)
{
    // All static: the whole bitmap and every view go into the snapshot.
    make("false");
    EXPECT_EQ(snapshotList(), (std::vector<CSectorMapView*>{root, child}));
    EXPECT_EQ(snapshotPixel(cx + 10, cy + 10), 34);
    EXPECT_EQ(snapshotPixel(cx + 50, cy + 50), 17);
    // A static view's redraw drops the snapshot: the sector is drawn whole.
    child->redrawArea(CRectangle{0, 0, 2, 2});
    ASSERT_EQ(r->render(), 0);
    EXPECT_EQ(sector->drawArea.width, 128);
    EXPECT_EQ(root->draws, 2);
    EXPECT_EQ(snapshotList(), (std::vector<CSectorMapView*>{root, child}));
}

TEST_F(RendererSnapshots, DynamicViewsDrawOverTheRestoredArea)
{
    make("true");
    // The background is kept as it was just before the dynamic view drew.
    EXPECT_EQ(snapshotList(), std::vector<CSectorMapView*>{root});
    EXPECT_EQ(snapshotPixel(cx + 10, cy + 10), 17);
    EXPECT_EQ(sector->bitmap.getPixel(cx + 10, cy + 10)[2], 34);
    // A small redraw restores and draws only its whole pixels.
    child->setAttribute("rgb", "51", false);
    child->redrawArea(CRectangle{2.5, 3.5, 1.2, 1.0});
    ASSERT_EQ(r->render(), 0);
    EXPECT_EQ(sector->drawArea.x, cx + 2);
    EXPECT_EQ(sector->drawArea.y, cy + 3);
    EXPECT_EQ(sector->drawArea.width, 2);
    EXPECT_EQ(sector->drawArea.height, 2);
    EXPECT_EQ(root->draws, 1); // restored, not drawn
    EXPECT_EQ(child->draws, 2);
    EXPECT_EQ(sector->bitmap.getPixel(cx + 3, cy + 4)[2], 51);
    EXPECT_EQ(sector->bitmap.getPixel(cx + 10, cy + 10)[2], 34);
    EXPECT_EQ(snapshotList(), std::vector<CSectorMapView*>{root});

    // A dynamic lowest drawn view never gets a snapshot list: drawn whole each time.
    CWindowRendererTest::TearDown();
    CWindowRendererTest::SetUp();
    make("true");
    root->setAttribute("is-skipped", "true", false);
    root->redrawAll();
    ASSERT_EQ(r->render(), 0);
    EXPECT_TRUE(snapshotList().empty());
    child->redrawArea(CRectangle{0, 0, 1, 1});
    ASSERT_EQ(r->render(), 0);
    EXPECT_TRUE(snapshotList().empty());
    EXPECT_EQ(sector->drawArea.width, 128);
    EXPECT_EQ(child->draws, 3);
}

// A restored sector prepares and draws only the views meeting its update
// rectangle: a dynamic view elsewhere in it is left as it was until its own
// redraw.
TEST_F(CWindowRendererTest, RestoredSectorsTakeOnlyTheViewsOfTheirUpdate)
{
    CPaintView* near = nullptr;
    CPaintView* far = nullptr;
    Recipe recipe;
    recipe.root = {{"rgb", "17"}};
    recipe.fill = [&](CView* root) {
        Attrs const a{{"placement", "top"}, {"width", "40"}, {"height", "40"}, {"is-dynamic", "true"}};
        near = paint(root, "near", a);
        near->setAttribute("rgb", "34", false);
        far = paint(root, "far", a);
        far->setAttribute("rgb", "68", false);
    };
    CPaintView* root = makeWindow("win", 100, 100, recipe);
    CProbeRenderer* r = rendererOf(root);
    CSector* sector = root->getSectorMap()->getSector(0, 0);
    ASSERT_NE(sector, nullptr);
    ASSERT_FALSE(sector->snapshotViews.isEmpty());
    int const nx = int(near->viewAreaClip.x), ny = int(near->viewAreaClip.y);
    int const fx = int(far->viewAreaClip.x) + 10, fy = int(far->viewAreaClip.y) + 10;
    ASSERT_GT(fy, ny + 20);
    int const nearDraws = near->draws, farDraws = far->draws;

    far->setAttribute("rgb", "85", false); // read when it prepares
    near->setAttribute("rgb", "51", false);
    near->redrawArea(CRectangle{2.5, 3.5, 1.2, 1.0});
    ASSERT_EQ(r->render(), 0);
    EXPECT_EQ(near->draws, nearDraws + 1);
    EXPECT_EQ(far->draws, farDraws);
    EXPECT_EQ(sector->bitmap.getPixel(nx + 3, ny + 4)[2], 51);
    EXPECT_EQ(sector->bitmap.getPixel(fx, fy)[2], 68);

    far->redrawAll();
    ASSERT_EQ(r->render(), 0);
    EXPECT_EQ(far->draws, farDraws + 1);
    EXPECT_EQ(sector->bitmap.getPixel(fx, fy)[2], 85);
}

TEST(CWindowRendererUpdateRect, WholePixelsOfTheDirtyArea)
{
    struct Case {
        CRectangle dirty;
        CPointInt sector;
        CRectangleInt expected;
    } const cases[] = {
        {{130.4, 5.7, 10.2, 3.0}, {1, 0}, {2, 5, 11, 4}},
        {{0, 0, 0, 0}, {1, 1}, {0, 0, 0, 0}},           // empty: nothing
        {{-5, 120, 400, 20}, {0, 0}, {0, 120, 128, 8}}, // cut to the sector
        {{250, 250, 10, 10}, {2, 1}, {0, 122, 5, 6}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dirty.x << "," << c.dirty.y);
        CRectangleInt const got = CWindowRenderer::getUpdateRect(c.dirty, c.sector);
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
    }
}

} // namespace
