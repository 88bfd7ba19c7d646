// Frames drawn by worker threads: the same pixels as the main thread alone,
// and no frame that ends while a worker still draws. Also built into the
// ThreadSanitizer executable.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "UI/RendererTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class RendererThreads : public RendererFixture {
protected:
    // A 400 x 300 window (4 x 3 sectors) of rows of tiles, every other tile
    // dynamic, the rows over a static background.
    CPaintView* tiledWindow(char const* name, char const* numThreads)
    {
        Recipe recipe;
        recipe.root = {{"rgb", "4210752"}};
        recipe.renderer = {{"num-threads", numThreads}};
        recipe.fill = [&](CView* root) {
            tiles.clear();
            for (int row = 0; row < 6; ++row) {
                std::string const rowName = "row" + std::to_string(row);
                CView* band = paint(root, rowName.c_str(),
                                    {{"placement", "top"},
                                     {"width", "full"},
                                     {"height", "50"},
                                     {"rgb", std::to_string(row * 0x0A0A0A).c_str()}});
                for (int i = 0; i < 7; ++i)
                    tiles.push_back(paint(band, ("t" + std::to_string(i)).c_str(),
                                          {{"placement", "inline"},
                                           {"width", "53"},
                                           {"height", "45"},
                                           {"is-dynamic", i % 2 ? "true" : "false"},
                                           {"rgb", "0"}}));
            }
        };
        return makeWindow(name, 400, 300, recipe);
    }

    // Frames of a changing picture: some tiles take a new colour, whole or
    // in a part; returns the framebuffer after each frame's paint.
    std::vector<std::vector<int>> animate(CPaintView* root)
    {
        CWindowRenderer* r = rendererOf(root);
        std::vector<std::vector<int>> frames;
        for (int frame = 1; frame <= 12; ++frame) {
            for (size_t i = 0; i < tiles.size(); ++i) {
                if ((i * 7 + size_t(frame)) % 5 != 0)
                    continue;
                tiles[i]->setAttribute("rgb", std::to_string(int(i) * 0x010203 + frame * 0x112233).c_str(), false);
                if (i % 3 == 0)
                    tiles[i]->redrawArea(CRectangle{frame % 7 + 0.5, 2.25, 20.5, 9.75});
                else
                    tiles[i]->redrawAll();
            }
            frames.push_back(renderedPixels(r, 400, 300));
        }
        return frames;
    }

    std::vector<CPaintView*> tiles;
};

TEST_F(RendererThreads, WorkersDrawTheSamePixelsAsTheMainThreadAlone)
{
    auto const alone = animate(tiledWindow("alone", "0"));
    auto const shared = animate(tiledWindow("shared", "2"));
    ASSERT_EQ(alone.size(), shared.size());
    for (size_t f = 0; f < alone.size(); ++f)
        EXPECT_TRUE(alone[f] == shared[f]) << "frame " << f + 1;
    // Parts were redrawn over restored snapshots, not only whole sectors.
    EXPECT_NE(alone.front(), alone.back());
}

TEST_F(RendererThreads, AFrameEndsOnlyWhenEveryWokenWorkerIsIdle)
{
    // Three sectors, one per thread: the second worker to start draws
    // slowly, the first finishes at once and then finds nothing left.
    Recipe recipe;
    recipe.root = {{"rgb", "1"}};
    recipe.renderer = {{"num-threads", "2"}};
    std::vector<CPaintView*> squares;
    recipe.fill = [&](CView* root) {
        for (int i = 0; i < 3; ++i)
            squares.push_back(paint(root, ("s" + std::to_string(i)).c_str(),
                                    {{"placement", "left"}, {"width", "128"}, {"height", "full"}, {"rgb", "2"}}));
    };
    CWindowRenderer* r = rendererOf(makeWindow("win", 384, 100, recipe));

    std::thread::id const mainThread = std::this_thread::get_id();
    std::mutex m;
    std::condition_variable cv;
    std::set<std::thread::id> started;
    std::thread::id slow;
    CPaintView::onDraw = [&](CPaintView const& v) {
        if (v.getFullName().find("win.s") < 0)
            return;
        std::thread::id const me = std::this_thread::get_id();
        std::unique_lock<std::mutex> lock(m);
        if (me != mainThread && started.insert(me).second && started.size() == 2)
            slow = me;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(2), [&] { return started.size() >= 2; });
        bool const isSlow = me == slow;
        lock.unlock();
        if (isSlow)
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        started.clear();
        slow = std::thread::id();
        for (CPaintView* s : squares)
            s->redrawAll();
        ASSERT_EQ(r->render(), 0);
        EXPECT_EQ(started.size(), 2u);
        for (int i = 0; i < r->workerPool.getCount(); ++i) {
            long result = -1;
            EXPECT_FALSE(r->workerPool.get(i)->isBusyNow(result)) << "worker " << i;
            EXPECT_EQ(result, 0);
        }
    }
    CPaintView::onDraw = nullptr;
}

} // namespace
