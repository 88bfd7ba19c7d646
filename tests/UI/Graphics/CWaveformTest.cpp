#include "UI/Graphics/CWaveform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Core/LogCapture.h"
#include "Other/Graphics/CColor.h"
#include "UI/BitmapTestSupport.h"
#include "UI/Graphics/CLinearBitmap.h"

namespace ziq {
namespace {

// 200 columns over 4 seconds, 10 steps per second: 5 columns a step.
void waveformSettings(CWaveform& w, double span = 4.0, double rate = 10.0)
{
    w.timeSpan = span;
    w.stepRate = rate;
}

void waveformBlock(CWaveform& w, double time, double low, double high)
{
    double const middle = (low + high) / 2;
    CWaveform::CItem const items[2] = {{0.0, low, middle}, {0.0, middle, high}};
    ASSERT_TRUE(w.addBlock(time, items, 2));
}

CWaveform::CColumn waveformNewest(CWaveform const& w, int back = 0)
{
    int const n = w.getColumnCount();
    return w.getColumn(((w.getColumnPos() - 1 - back) % n + n) % n);
}

TEST(Waveform, ScrollsInWholeStepsAndReusesTheRing)
{
    CRectangle const rect{0, 0, 200, 100};
    struct Case {
        char const* what;
        double next; // time of the second frame, after one at 10.0 s
        double endTime;
        int advanced; // columns the ring moved on
    };
    Case const cases[] = {
        {"under a step", 10.08, 10.0, 0},
        {"0.12 s scrolls 5 columns", 10.12, 10.1, 5},
        {"0.25 s scrolls 10", 10.25, 10.2, 10},
        {"a jump past the ring", 300.0, 300.0, 201},
        {"backwards", 3.0, 10.0, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        CWaveform w;
        waveformSettings(w);
        w.endTime = 10.0;
        w.startTime = 1e9;                  // every slice before the start: an empty one repeats its neighbour
        waveformBlock(w, 9.995, -0.5, 0.5); // the newest column, 9.98 .. 10.0 s
        w.prepareDraw(rect, true, 10.0);
        ASSERT_EQ(w.getColumnCount(), 201);
        EXPECT_EQ(w.getColumnPos(), 0);
        EXPECT_FALSE(w.getNeedsRebuild());
        CWaveform::CColumn const data{25, 75};
        EXPECT_EQ(waveformNewest(w).top, data.top);
        EXPECT_EQ(waveformNewest(w).bottom, data.bottom);

        w.prepareDraw(rect, true, c.next);
        EXPECT_DOUBLE_EQ(w.endTime, c.endTime);
        EXPECT_EQ(w.getColumnPos(), c.advanced % 201);
        if (c.advanced > 0 && c.advanced <= 201 && c.next < 100) {
            // New columns without data repeat the previous one.
            EXPECT_EQ(waveformNewest(w).top, data.top);
            EXPECT_EQ(waveformNewest(w, c.advanced - 1).top, data.top);
        }
        if (c.advanced == 201) {
            // Nothing of the old ring is reused: the centre line.
            for (int i = 0; i < 201; ++i)
                ASSERT_EQ(w.getColumn(i).top, 50) << i;
        }
    }
}

TEST(Waveform, ColumnsShowTheSlicesLowAndHigh)
{
    CWaveform w;
    waveformSettings(w);
    w.endTime = 10.0;
    w.startTime = 0.0;
    waveformBlock(w, 9.005, -1.0, 0.2);
    waveformBlock(w, 9.012, -0.2, 1.0); // the same 20 ms slice
    waveformBlock(w, 1.0, -1.0, 1.0);   // far left of the view: dropped
    CWaveform::CItem const none[1] = {};
    EXPECT_FALSE(w.addBlock(9.5, none, 0));
    w.prepareDraw(CRectangle{10, 20, 200.7, 100}, true, 10.0);
    EXPECT_EQ(w.getWidth(), 200);
    EXPECT_EQ(w.getBlocks().getItemCount(), 2);
    // 9.0 s is 50 columns before the right edge (column 150 of 0 .. 199).
    CWaveform::CColumn const hit = waveformNewest(w, 49);
    EXPECT_EQ(hit.top, 20);
    EXPECT_EQ(hit.bottom, 120);
    EXPECT_EQ(waveformNewest(w, 48).top, 70); // centre line
    EXPECT_EQ(waveformNewest(w, 48).bottom, 70);
    EXPECT_EQ(w.getEmptyColumns(), 49);
}

TEST(Waveform, ShortRunsOfEmptyColumnsAreComputedAgain)
{
    struct Case {
        int emptyAtTheRight;
        bool rebuilt;
    };
    Case const cases[] = {{3, true}, {24, true}, {25, false}, {60, false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.emptyAtTheRight);
        // 100 columns over 2 s: 20 ms a column.
        CWaveform w;
        waveformSettings(w, 2.0, 10.0);
        w.endTime = 10.0;
        w.startTime = 0.0;
        double const columnTime = 0.02;
        for (int i = 0; i < 100 - c.emptyAtTheRight; ++i)
            waveformBlock(w, 10.0 - (100 - i) * columnTime + 0.001, -0.5, 0.5);
        CRectangle const rect{0, 0, 100, 100};
        w.prepareDraw(rect, true, 10.0);
        EXPECT_EQ(w.getEmptyColumns(), c.emptyAtTheRight);
        // Late data for the newest column, then a frame without a scroll.
        waveformBlock(w, 10.0 - 0.5 * columnTime, -1.0, 1.0);
        w.prepareDraw(rect, true, 10.0);
        EXPECT_EQ(waveformNewest(w).top, c.rebuilt ? 0 : 50);
        EXPECT_EQ(w.getEmptyColumns(), c.rebuilt ? 0 : c.emptyAtTheRight);
    }
}

TEST(Waveform, PolylineHasAPointPerBlock)
{
    CWaveform w;
    waveformSettings(w);
    w.endTime = 10.0;
    w.delay = 0.5;
    for (double t : {6.0, 7.5, 9.5, 9.9, 12.0})
        waveformBlock(w, t, 0.25, 0.9);
    w.prepareDraw(CRectangle{10, 20, 200, 100}, false, 10.0);
    // Shown data ends at 9.5 s; 6.0 s lies just inside the left edge; the
    // first block beyond the right edge ends the line.
    ASSERT_EQ(w.getPointCount(), 4);
    std::vector<double> xs;
    for (int i = 0; i < 4; ++i) {
        xs.push_back(w.getPoints()[i].x);
        EXPECT_DOUBLE_EQ(w.getPoints()[i].y, 20 + 100 * 0.75);
    }
    EXPECT_NEAR(xs[0], 10 + 200 * (1 - 3.5 / 4), 1e-9);
    EXPECT_NEAR(xs[1], 10 + 200 * (1 - 2.0 / 4), 1e-9);
    EXPECT_NEAR(xs[2], 210, 1e-9);
    EXPECT_NEAR(xs[3], 210 + 200 * 0.4 / 4, 1e-9);
}

TEST(Waveform, DrawingColumnsGridAndOpacity)
{
    CColor const half = ziqtest::flatColor(255, 255, 255, 0.5);
    CColor const grey = ziqtest::flatColor(40, 50, 60);
    CColor const red = ziqtest::flatColor(255, 0, 0);
    struct Case {
        char const* what;
        double rectWidth;
        double stepRate;
        CColor const* colour;
        double opacity;
        bool grid;
    };
    Case const cases[] = {
        {"opacity 0.5 blends 255 over 0 to 128", 200, 10, &half, 1.0, false},
        {"opaque", 200, 10, &red, 1.0, false},
        {"half-second grid", 200, 10, &red, 0.0, true},
        {"under a pixel", 0.6, 10, &red, 1.0, true},
        {"rate 1e9", 200, 1e9, &red, 1.0, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        test::RecordingConsole console;
        CWaveform w;
        waveformSettings(w, 4.0, c.stepRate);
        w.endTime = 10.0;
        w.startTime = 0.0;
        for (int i = 0; i < 200; ++i)
            waveformBlock(w, 6.0 + i * 0.02 + 0.001, -0.5, 0.5);
        CRectangle const rect{5, 10, c.rectWidth, 40};
        w.prepareDraw(rect, true, 10.0);
        w.prepareDraw(rect, true, 10.05);
        CLinearBitmap bitmap;
        ASSERT_EQ(bitmap.resize(220, 60), 0);
        ziqtest::fillBytes(bitmap, 0);
        // The sector starts 3 pixels right of the view; its clip leaves out
        // the last 10 columns.
        CRectangleInt const clip{0, 0, 210, 60};
        w.drawWaveform(rect, &bitmap, -3, 0, clip, c.colour, 255, c.opacity, c.grid ? &grey : nullptr, 255, nullptr,
                       true);
        std::vector<uint8_t> const bytes = ziqtest::bytesOf(bitmap);
        auto at = [&](int x, int y, int k) { return bytes[(y * 220 + x) * 4 + k]; };
        if (c.rectWidth < 1 || c.stepRate > 1e6) {
            EXPECT_EQ(bytes, std::vector<uint8_t>(bytes.size(), 0));
            if (c.stepRate > 1e6) {
                ASSERT_EQ(console.lines.size(), 1u); // once, not per frame
                EXPECT_NE(console.lines[0].find("nothing is drawn"), std::string::npos);
            }
            continue;
        }
        // Columns x 2 .. 201 hold the view's 200 columns; rows 20 .. 40.
        if (c.opacity > 0) {
            int const want0 = c.colour == &half ? 128 : 255;
            EXPECT_EQ(at(2, 20, 0), want0);
            EXPECT_EQ(at(100, 40, 0), want0);
            EXPECT_EQ(at(201, 30, 0), want0);
            EXPECT_EQ(at(100, 19, 0), 0);
            EXPECT_EQ(at(100, 41, 0), 0);
            EXPECT_EQ(at(1, 25, 0), 0);
            EXPECT_EQ(at(205, 25, 0), 0);
            EXPECT_EQ(at(100, 25, 3), 0); // byte 3 is never written
        }
        if (c.grid) {
            // endTime 10.0: lines at 11 and 10.5 s lie beyond the right edge,
            // 10 s on it (column 200, clipped off the view's right); then
            // every half second 25 columns apart.
            std::vector<int> gridColumns;
            for (int x = 0; x < 220; ++x)
                if (at(x, 12, 0) == 40 && at(x, 12, 1) == 50)
                    gridColumns.push_back(x);
            EXPECT_EQ(gridColumns, (std::vector<int>{2, 27, 52, 77, 102, 127, 152, 177, 202}));
            EXPECT_EQ(at(27, 10, 2), 60);
            EXPECT_EQ(at(27, 50, 2), 60);
            EXPECT_EQ(at(27, 51, 2), 0);
        }
    }
}

TEST(Waveform, DenseGridMatchesTheLineByLineWalk)
{
    // Lines less than a pixel apart fill their columns at once; a plain walk
    // over every half second must paint the same columns.
    std::mt19937 random(124);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    CColor const grey = ziqtest::flatColor(40, 50, 60);
    for (int round = 0; round < 300; ++round) {
        CWaveform w;
        double const span = 0.5 + 400.0 * unit(random) * unit(random);
        CRectangle const rect{20.0 * unit(random), 3, 150, 20};
        w.timeSpan = span;
        w.stepRate = 150 / span / 5; // 5 columns a step
        w.endTime = 1000.0 * unit(random);
        w.prepareDraw(rect, true, w.endTime);
        ASSERT_TRUE(w.getIsDrawable());
        int const dx = static_cast<int>(20 * unit(random)) - 10;
        CRectangleInt const clip{static_cast<int>(30 * unit(random)), 0, 100 + static_cast<int>(60 * unit(random)), 30};
        CLinearBitmap bitmap;
        ASSERT_EQ(bitmap.resize(200, 30), 0);
        ziqtest::fillBytes(bitmap, 0);
        w.drawWaveform(rect, &bitmap, dx, 0, clip, nullptr, 255, 1.0, &grey, 255, nullptr, true);

        std::vector<int> want(200, 0);
        int const right = std::min(clip.x + clip.width, 200) - 1;
        for (double t = std::ceil(w.endTime + 0.51);; t -= 0.5) {
            double const u = (1 - (w.endTime - t) / span) * 150;
            if (u < 0)
                break;
            int const x = static_cast<int>(std::floor(rect.x + u + dx));
            if (x >= clip.x && x <= right)
                want[x] = 40;
        }
        std::vector<uint8_t> const bytes = ziqtest::bytesOf(bitmap);
        std::vector<int> got(200, 0);
        for (int x = 0; x < 200; ++x)
            got[x] = bytes[(10 * 200 + x) * 4];
        ASSERT_EQ(got, want) << "span " << span << " end " << w.endTime;
    }
}

} // namespace
} // namespace ziq
