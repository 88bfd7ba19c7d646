// Render threads taking dirty sectors off the map under its mutex, as a
// frame does: each sector is drawn by exactly one thread, into its own
// bitmap.
#include "UI/Graphics/CSectorMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

TEST(CSectorMapThreads, WorkersTakeEachDirtySectorOnce)
{
    ziq::CSectorMap map;
    ASSERT_EQ(map.resize(nullptr, 1000, 700), 0); // 8 x 6
    int const count = map.columns * map.rows;
    for (int frame = 0; frame < 20; ++frame) {
        // The main thread marks (only it changes the map) ...
        map.dirtySectors.clear();
        for (int i = 0; i < count; ++i)
            map.updateSectors({double(i % map.columns) * 128 + 3, double(i / map.columns) * 128 + 3, 5, 5}, nullptr);
        ASSERT_EQ(map.dirtySectors.getItemCount(), count);
        // ... then it and the workers take sectors until none are left.
        std::vector<std::atomic<int>> taken(static_cast<size_t>(count));
        auto work = [&](uint8_t mark) {
            ziq::CPointInt p;
            while (map.takeDirtySector(p)) {
                ziq::CSector* s = map.getSector(p.x, p.y);
                taken[size_t(p.x + map.columns * p.y)].fetch_add(1);
                std::memset(s->bitmap.getPixels(), mark, size_t(s->bitmap.getBytesPerRow()) * 128);
                s->updateRect = {};
                ziq::CSyncKeeper keeper(map.mutex);
                map.paintedSectors.add(p);
            }
        };
        std::vector<std::thread> workers;
        for (int t = 1; t <= 3; ++t)
            workers.emplace_back(work, uint8_t(t));
        work(uint8_t(4));
        for (std::thread& t : workers)
            t.join();
        EXPECT_TRUE(map.dirtySectors.isEmpty());
        EXPECT_EQ(map.paintedSectors.getItemCount(), count);
        map.paintedSectors.clear();
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(taken[size_t(i)].load(), 1) << "sector " << i;
            ziq::CSector* s = map.sectors[i];
            uint8_t first = s->bitmap.getPixels()[0];
            EXPECT_EQ(s->bitmap.getPixels()[128 * 128 * 4 - 1], first);
            EXPECT_TRUE(s->updateRect.isEmpty());
        }
    }
}
