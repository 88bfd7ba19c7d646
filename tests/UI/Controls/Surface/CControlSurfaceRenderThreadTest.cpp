// A control surface of a 64-point curve with its segments, selection rings
// and the active point's ring, drawn by the window renderer alone and with
// two worker threads: the same pixels in every frame. Also built into the
// ThreadSanitizer executable.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "UI/Controls/Surface/CControlSurfaceSelection.h"
#include "UI/Controls/Surface/ControlSurfaceRenderTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

constexpr int CSRenderWidth = 400;
constexpr int CSRenderHeight = 250;
constexpr int CSRenderPoints = 64;

class ControlSurfaceRenderThreads : public ControlSurfaceRenderFixture {
protected:
    CControlSurface* curve = nullptr;

    CPaintView* curveWindow(char const* name, char const* numThreads)
    {
        Recipe recipe;
        recipe.root = {{"palette", "Default"}, {"rgb", "1842204"}};
        recipe.renderer = {{"num-threads", numThreads}};
        recipe.fill = [&](CView* root) {
            swatchIn(root);
            curve = surfaceIn(root, "curve", 20, 20, 360, 200,
                              {{"is-draw-segments", "true"}, {"is-crosshair-shown", "false"}});
            layerIn(curve, {{"name", "curve"},
                            {"point-count", std::to_string(CSRenderPoints).c_str()},
                            {"is-editable", "true"},
                            {"is-drag-segments", "true"},
                            {"color", "1"}});
        };
        CPaintView* root = makeWindow(name, CSRenderWidth, CSRenderHeight, recipe);
        settleLayout(root);
        return root;
    }

    // A sine through the points, shifted by `phase`; points 10 and 20
    // selected, 30 active.
    void shape(double phase)
    {
        auto& layer = curve->layers[0];
        for (int i = 0; i < CSRenderPoints; ++i) {
            auto* p = layer.getPoint(i);
            p->x = (i + 0.37) / CSRenderPoints;
            p->y = 0.5 + 0.4 * std::sin(i * 0.3 + phase);
        }
        curve->selection->clearSelectedPoints(false);
        curve->selection->selectPoint({0, 10}, true);
        curve->selection->selectPoint({0, 20}, true);
        curve->activePoint = {0, 30};
        curve->hoveredSegment = 40;
        EXPECT_EQ(curve->updateControlSurface(), 0);
        curve->redrawAll();
    }

    std::vector<std::vector<int>> frames(CPaintView* root)
    {
        std::vector<std::vector<int>> out;
        for (int frame = 0; frame < 3; ++frame) {
            shape(frame * 0.7);
            out.push_back(renderedPixels(rendererOf(root), CSRenderWidth, CSRenderHeight));
        }
        return out;
    }
};

} // namespace

TEST_F(ControlSurfaceRenderThreads, WorkersDrawTheCurveAsTheMainThreadAlone)
{
    auto const alone = frames(curveWindow("alone", "0"));
    ASSERT_EQ(curve->drawPoints.getItemCount(), CSRenderPoints);
    ASSERT_EQ(curve->drawSegments.getItemCount(), CSRenderPoints - 1);
    // Segments, points and rings: many items, and the curve moved.
    EXPECT_GT(curve->drawQueue.getItemCount(), 2 * CSRenderPoints);
    EXPECT_NE(alone.front(), alone.back());
    int lit = 0;
    for (int p : alone[0])
        lit += p != alone[0][0];
    EXPECT_GT(lit, 1000);

    auto const shared = frames(curveWindow("shared", "2"));
    ASSERT_EQ(alone.size(), shared.size());
    for (size_t f = 0; f < alone.size(); ++f)
        EXPECT_TRUE(alone[f] == shared[f]) << "frame " << f + 1;
}
