// The control surface's drawing layer: the surface area, drawn points,
// slider records, hairlines and labels the layout makes, and the queue a
// frame draws from, for the product's slider and outside slider mode.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ControlSurfaceVisualTestSupport.h"
#include "UI/Controls/Surface/CControlSurfaceSweep.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using CSVisIndex = CControlSurfaceStructs::CCSPointIndex;
using CSVisLines = std::vector<std::string>;

// Formats a rectangle as "x y width height" with %g, so 141.5 prints as is and 300.0 as 300; tests
// compare these strings.
std::string csVisRect(CRectangle const& r)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%g %g %g %g", r.x, r.y, r.width, r.height);
    return buf;
}

// The view at window (10, 20), 300 x 40.
CRectangle const CSVisView{10.0, 20.0, 300.0, 40.0};

class ControlSurfaceVisualTest : public ControlSurfaceVisualFixture {};

} // namespace

// The cases run in order inside one test, each on a freshly named surface. The fixture's probe is
// shared, so its heard count keeps growing across cases.
TEST_F(ControlSurfaceVisualTest, LayoutOfPointsSlidersAndLabels)
{
    struct Case {
        char const* what;
        std::function<void()> run;
    };
    int n = 0;
    auto name = [&n] { return "cs" + std::to_string(n++); };
    Case const cases[] = {
        {"outside slider mode the area is the whole view",
         [&] {
             // The second argument selects slider mode; this case turns it off.
             CControlSurface* cs = visualSurface(name().c_str(), false);
             makeLayer(cs, "group", sliderLayer());
             ASSERT_EQ(place(cs, CSVisView), 0);
             EXPECT_EQ(csVisRect(cs->surfaceArea), "0 0 300 40");
             EXPECT_EQ(cs->sliderCount, 0);
             EXPECT_EQ(cs->hairlineViews.getItemCount(), 0);
         }},
        {"a one-point slider insets x by half of image 200; its bar, handle, hit box and hairline",
         [&] {
             CControlSurface* cs = visualSurface(name().c_str(), true);
             makeLayer(cs, "group", sliderLayer());
             cs->layers[0].getPoint(0)->x = 0.5;
             ASSERT_EQ(place(cs, CSVisView), 0);
             // Slider mode with one point insets x by 8 on each side, half of image 200's width:
             // 300 - 16 = 284.
             EXPECT_EQ(csVisRect(cs->surfaceArea), "8 0 284 40");
             ASSERT_EQ(cs->drawPoints.getItemCount(), 1);
             auto const& d = cs->drawPoints[0];
             // x 0.5: 283 * 0.5 + 8 = 149.5 in the view, y 0.5 at row 20;
             // clip regions are kept in window pixels.
             EXPECT_EQ(d.pixelPosition.x, 160);
             EXPECT_EQ(d.pixelPosition.y, 40);
             EXPECT_EQ(d.imageIndex, 200);
             // The hit box is in view coordinates, a 16 x 13 box centred on the point: 149.5 - 8 =
             // 141.5 and 20 - 6.5 = 13.5.
             EXPECT_EQ(csVisRect(d.hitBox), "141.5 13.5 16 13");
             ASSERT_EQ(cs->sliderCount, 1);
             EXPECT_EQ(cs->sliderPoints[0], (CSVisIndex{0, 0}));
             // The slider's rect spans the area's width on rows 17 to 23, around the point's row
             // 20.
             EXPECT_EQ(csVisRect(cs->sliderRects[0]), "8 17 284 6");
             // The bar runs from the area's left edge 8 + 10 = 18 to its right edge 292 + 10 = 302
             // in window pixels.
             EXPECT_EQ(cs->sliderBars[0].startPosition.x, 18);
             EXPECT_EQ(cs->sliderBars[0].endPosition.x, 302);
             EXPECT_EQ(cs->sliderBars[0].startPosition.y, 40);
             ASSERT_NE(cs->sliderBars[0].clipRegion, 0);
             EXPECT_EQ(csVisRect(cs->clipRegions[cs->sliderBars[0].clipRegion].requestedRect), "22 20 275 40");
             ASSERT_EQ(cs->hairlineViews.getItemCount(), 1);
             CView* hairlines = cs->hairlineViews[0].get();
             ASSERT_NE(hairlines, nullptr);
             // The hairline view is as wide as the surface area.
             EXPECT_EQ(hairlines->getDoubleAttribute("width"), 284.0);
             EXPECT_EQ(cs->rulers.getItemCount(), 2);
             // The two rulers include the hairline's own, named as the hairline view's full name
             // plus ".ruler2".
             EXPECT_EQ(narrow(cs->rulers[1].getObjectName()), narrow(hairlines->getFullName()) + ".ruler2");
             // Centred on the handle: 160 - 0.5 - 10 - 142.
             EXPECT_EQ(hairlines->viewArea->get(CViewArea::outerBorderLeft), 7.5f);
         }},
        {"two points inset y as well",
         [&] {
             CControlSurface* cs = visualSurface(name().c_str(), true);
             makeLayer(cs, "group", sliderLayer("2"));
             ASSERT_EQ(place(cs, CSVisView), 0);
             // With two points, y is inset by 10 as well: 40 - 20 = 20.
             EXPECT_EQ(csVisRect(cs->surfaceArea), "8 10 284 20");
             EXPECT_EQ(cs->sliderCount, 2);
             // There is one slider and one hairline view per point.
             EXPECT_EQ(cs->hairlineViews.getItemCount(), 2);
         }},
        {"x at 1.00001 is out of range and clamped; just below is in range",
         [&] {
             CControlSurface* cs = visualSurface(name().c_str(), true);
             makeLayer(cs, "group", sliderLayer());
             ASSERT_EQ(place(cs, CSVisView), 0);
             cs->layers[0].getPoint(0)->x = 1.00001;
             // x is changed after placement, so updateControlSurface redoes the layout.
             ASSERT_EQ(cs->updateControlSurface(), 0);
             EXPECT_FALSE(cs->drawPoints[0].isInRange);
             // Clamped to x 1: 283 * 1 + 8 + 10 = 301. The in-range limit lies between 1.0000099
             // and 1.00001.
             EXPECT_EQ(cs->drawPoints[0].pixelPosition.x, 301);
             cs->layers[0].getPoint(0)->x = 1.0000099;
             ASSERT_EQ(cs->updateControlSurface(), 0);
             EXPECT_TRUE(cs->drawPoints[0].isInRange);
         }},
        {"half-pixel variants outside slider mode: 0.3 pixels takes one, 0.2 none",
         [&] {
             CControlSurface* cs = visualSurface(name().c_str(), false);
             makeLayer(cs, "group", sliderLayer());
             ASSERT_EQ(place(cs, CSVisView), 0);
             struct Variant {
                 double vx, vy;
                 int pixelX, pixelY, image;
             };
             Variant const variants[] = {{100.7, 20.0, 110, 40, 1}, {100.8, 20.0, 111, 40, 0},
                                         {100.3, 20.0, 110, 40, 1}, {100.0, 20.3, 110, 40, 2},
                                         {100.0, 19.7, 110, 39, 2}, {100.0, 19.8, 110, 40, 0}};
             for (Variant const& v : variants) {
                 SCOPED_TRACE(std::to_string(v.vx) + " " + std::to_string(v.vy));
                 // The whole 300-wide view maps x onto 299 pixels; y counts up from the bottom of
                 // the 40-pixel view.
                 cs->layers[0].getPoint(0)->x = v.vx / 299.0;
                 cs->layers[0].getPoint(0)->y = 1.0 - v.vy / 40.0;
                 ASSERT_EQ(cs->updateControlSurface(), 0);
                 EXPECT_EQ(cs->drawPoints[0].pixelPosition.x, v.pixelX);
                 EXPECT_EQ(cs->drawPoints[0].pixelPosition.y, v.pixelY);
                 EXPECT_EQ(cs->drawPoints[0].imageIndex, v.image);
             }
         }},
        {"\"slider-count-changed\" once, when the count changes",
         [&] {
             CControlSurface* cs = visualSurface(name().c_str(), true);
             makeLayer(cs, "group", sliderLayer());
             // Counts only events heard from here on. Placing twice and updating yields one event,
             // since only the first layout changes the slider count, from 0 to 1.
             int const before = probe->heard;
             ASSERT_EQ(place(cs, CSVisView), 0);
             ASSERT_EQ(place(cs, CSVisView), 0);
             ASSERT_EQ(cs->updateControlSurface(), 0);
             EXPECT_EQ(probe->heard - before, 1);
         }},
        {"a point whose filter mode is 0 takes the swatch's colour 0",
         [&] {
             arrayBridge("filter", {{0, 2}}, 1, 10.0);
             CControlSurface* cs = visualSurface(name().c_str(), false);
             // Point 0's filter mode is 0, so it takes swatch colour 0; point 1's mode is 2, so it
             // keeps the layer's colour 1.
             makeLayer(cs, "group", {{"point-count", "2"}, {"color", "1"}},
                       {{"ui-param-filter-mode", {{"bridge", "ui.filter"}}}});
             ASSERT_EQ(place(cs, CSVisView), 0);
             ASSERT_EQ(cs->drawPoints.getItemCount(), 2);
             EXPECT_EQ(narrow(cs->drawPoints[0].colorName), "CSSliderBar");
             EXPECT_EQ(narrow(cs->drawPoints[1].colorName), "CSPoint");
         }},
        {"labels: an empty number hides one; 5 points to 3 hides two more, none released",
         [&] {
             arrayBridge("x", {{0.1, 0.3, 0.5, 0.7, 0.9}});
             CControlSurface* cs = visualSurface(
                 name().c_str(), false, {{"max-point-number-shown", "4"}, {"max-point-number-shown-groups", "1"}});
             makeLayer(cs, "group", {{"point-count", "5"}}, {{"ui-param-x", {{"bridge", "ui.x"}}}});
             ASSERT_EQ(place(cs, CSVisView), 0);
             auto hidden = [cs] {
                 std::vector<int> out;
                 for (int i = 0; i < cs->pointNumberLabels.getItemCount(); ++i)
                     out.push_back(cs->pointNumberLabels[i].get()->getBoolAttribute("is-hidden"));
                 return out;
             };
             // With max-point-number-shown 4, the fifth of the five labels is hidden.
             EXPECT_EQ(hidden(), (std::vector<int>{0, 0, 0, 0, 1}));
             // Labels are numbered from 1, so point index 2 is titled "3".
             EXPECT_EQ(narrow(cs->pointNumberLabels[2].get()->getStringAttribute("title")), "3");
             // Point 2 at x 0.5 of 300: 149.5 - 10.
             EXPECT_EQ(cs->pointNumberLabels[2].get()->viewArea->get(CViewArea::outerBorderLeft), 139.5f);
             ASSERT_EQ(cs->setLayerPointCount(0, 3), 0);
             ASSERT_EQ(cs->updateControlSurface(), 0);
             // After the count drops to three, the label array still has five entries; only their
             // hidden flags change.
             EXPECT_EQ(hidden(), (std::vector<int>{0, 0, 0, 1, 1}));
         }},
        {"no colour swatch at all is an error",
         [&] {
             // "^nothing" resolves to no swatch, so the layout update fails with a log line naming
             // the problem.
             CControlSurface* cs = visualSurface(name().c_str(), true, {{"color-swatch", "^nothing"}});
             makeLayer(cs, "group", sliderLayer());
             long const err = cs->updateControlSurface();
             ASSERT_NE(err, 0);
             EXPECT_NE(takeLines(err)[0].find("Unable to locate color swatch"), std::string::npos);
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
    }
}

// Forty one-point slider layers: thirty sliders, the rest drawn without
// one, said once; nothing is written past the slider table.
TEST_F(ControlSurfaceVisualTest, SlidersStopAtTheTableSize)
{
    CControlSurface* cs = visualSurface("cs", true);
    for (int i = 0; i < 40; ++i)
        makeLayer(cs, ("l" + std::to_string(i)).c_str(), sliderLayer());
    // Cleared so the "too many sliders" line can be counted exactly.
    appData.log.lines.clear();
    ASSERT_EQ(place(cs, CSVisView), 0);
    ASSERT_EQ(cs->updateControlSurface(), 0);
    EXPECT_EQ(cs->drawPoints.getItemCount(), 40);
    EXPECT_EQ(cs->sliderCount, CControlSurface::MaxSliders);
    EXPECT_EQ(cs->hairlineViews.getItemCount(), CControlSurface::MaxSliders);
    // The line is written once, though layout runs in both place and updateControlSurface.
    EXPECT_EQ(countLines(appData.log, "Too many sliders: only the first 30 are made"), 1);
    // The last layer is laid out first: sliders 0..29 show layers 39..10.
    EXPECT_EQ(cs->sliderPoints[0], (CSVisIndex{39, 0}));
    EXPECT_EQ(cs->sliderPoints[29], (CSVisIndex{10, 0}));
    ASSERT_TRUE(cs->prepareDraw());
    // 130 entries: three bar images per slider and one image per drawn point.
    EXPECT_EQ(cs->drawQueue.getItemCount(), 30 * 3 + 40);
}

TEST_F(ControlSurfaceVisualTest, TheProductSlidersQueue)
{
    CControlSurface* cs = visualSurface("cs", true, {{"ui-style-shadow-hidden", "false"}});
    makeLayer(cs, "group", sliderLayer());
    cs->layers[0].getPoint(0)->x = 0.5;
    ASSERT_EQ(place(cs, CSVisView), 0);
    // Each queue line reads image, window position, clip, alpha and colour. The bar is drawn as
    // ends 202 and 204 in the main clip at 18 and 302, with 203 between them clipped by bar0.
    CSVisLines const bar{"img 202 @18,40 main 1.000 CSSliderBarPit", "img 203 @18,40 bar0 1.000 CSSliderBarPit",
                         "img 204 @302,40 main 1.000 CSSliderBarPit"};
    auto with = [&bar](CSVisLines more) {
        CSVisLines all = bar;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    struct Case {
        char const* what;
        std::function<void()> set;
        CSVisLines queue;
    };
    // The base colour is saved because frames recolour the view; the final check shows it
    // restored.
    CString const configured = cs->viewColors->baseColorName;
    // The cases change the surface in turn, so each starts from the state the one before left.
    Case const cases[] = {
        {"bar, shadow at 0.33, handle", [] {},
         with({"img 205 @160,40 main 0.330 CSSliderBar", "img 200 @160,40 main 1.000 CSSliderBar"})},
        {"hovered: the handle's hover colour",
         [cs] {
             cs->hoveredPoints.add(CSVisIndex{0, 0});
         },
         with({"img 205 @160,40 main 0.330 CSSliderBar_Hover", "img 200 @160,40 main 1.000 CSSliderBar_Hover"})},
        {"selected: no shadow, handle 201",
         [cs] {
             cs->hoveredPoints.clear();
             // A selected handle uses image 201 and has no shadow.
             cs->selection->selectPoint({0, 0}, true);
         },
         with({"img 201 @160,40 main 1.000 CSSliderBar"})},
        {"shadows hidden by the style",
         [cs] {
             cs->selection->clearSelectedPoints(false);
             // The style attribute, changed at run time, applies at the next prepareDraw.
             EXPECT_EQ(cs->setAttribute("ui-style-shadow-hidden", "true", true), 0);
         },
         with({"img 200 @160,40 main 1.000 CSSliderBar"})},
        {"an inactive layer at 0.25, also out of range at 0.125",
         [cs] {
             cs->layers[0].isInactive = true;
             cs->layers[0].getPoint(0)->x = 1.5;
             // The inactive layer draws at alpha 0.25, and out of range halves that to 0.125. x
             // 1.5 is clamped to pixel 301, while the bar stays at alpha 1.
             EXPECT_EQ(cs->updateControlSurface(), 0);
         },
         with({"img 200 @301,40 main 0.125 CSSliderBar"})},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        ASSERT_TRUE(cs->prepareDraw());
        EXPECT_EQ(queue(cs), c.queue);
    }
    // The configured base colour is back after the frame.
    EXPECT_EQ(cs->viewColors->baseColorName, configured);
}

TEST_F(ControlSurfaceVisualTest, OverlaysAndWhatIsNotDrawn)
{
    CControlSurface* cs = visualSurface("cs", false);
    // Two editable points with colour 1; the checks below look at the second point's entries.
    makeLayer(cs, "group", {{"point-count", "2"}, {"is-editable", "true"}, {"color", "1"}});
    ASSERT_EQ(place(cs, CSVisView), 0);
    struct Case {
        char const* what;
        int image;
        bool selected, active;
        std::string overlay; // empty: none
    };
    // Each overlay image depends on the point's image and on whether it is also selected. An
    // active point's overlay draws at alpha 1; a selected-only point's draws at 0.5.
    Case const cases[] = {
        {"active 21 -> 31", 21, false, true, "img 31 @%d,%d main 1.000 CSSelectLine"},
        {"active 31 -> 71", 31, true, true, "img 71 @%d,%d main 1.000 CSSelectLine"},
        {"active 3 -> 23", 3, false, true, "img 23 @%d,%d main 1.000 CSSelectLine"},
        {"selected 31 -> 41", 31, true, false, "img 41 @%d,%d main 0.500 CSSelectLine"},
        {"neither: none", 2, false, false, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Relayout first, so each case's image override starts from fresh draw points.
        ASSERT_EQ(cs->updateControlSurface(), 0);
        auto& d = cs->drawPoints[1];
        d.imageIndex = c.image;
        cs->selection->clearSelectedPoints(false);
        if (c.selected)
            cs->selection->selectPoint(d.index, true);
        cs->activePoint = c.active ? d.index : CSVisIndex{};
        ASSERT_TRUE(cs->prepareDraw());
        CSVisLines const q = queue(cs);
        // The first entry is point 0, the second is point 1's image, and a third is its overlay if
        // any.
        ASSERT_EQ(q.size(), c.overlay.empty() ? 2u : 3u);
        char want[96];
        std::snprintf(want, sizeof want, "img %d @%d,%d main 1.000 CSPoint", c.image, d.pixelPosition.x,
                      d.pixelPosition.y);
        EXPECT_EQ(q[1], want);
        if (!c.overlay.empty()) {
            std::snprintf(want, sizeof want, c.overlay.c_str(), d.pixelPosition.x, d.pixelPosition.y);
            EXPECT_EQ(q[2], want);
        }
    }

    // The sweep's temporary point: neither its image nor an overlay.
    cs->activePoint = CSVisIndex{};
    cs->selection->clearSelectedPoints(false);
    ASSERT_EQ(cs->updateControlSurface(), 0);
    CSVisIndex const temp = cs->drawPoints[0].index;
    // Marking point 0 as the sweep's temporary point leaves it out entirely, even though it is
    // selected.
    cs->sweep.get()->tempPoint = temp;
    cs->sweep.get()->tempPoints[0] = temp;
    cs->selection->selectPoint(temp, true);
    ASSERT_TRUE(cs->prepareDraw());
    // Only the other point's image remains.
    EXPECT_EQ(queue(cs).size(), 1u);
    // ... and in simple x/y mode the surface is not drawn at all, the last
    // queue kept.
    cs->isSimpleXYParamMode = true;
    // In simple x/y mode prepareDraw returns false and leaves the previous queue untouched.
    EXPECT_FALSE(cs->prepareDraw());
    EXPECT_EQ(queue(cs).size(), 1u);
    cs->isSimpleXYParamMode = false;
    // Clears the temporary points so later frames draw normally.
    cs->sweep.get()->tempPoints.clear();

    // Nothing to draw: no points, segments, rubber band or crosshair.
    cs->layers[0].isVisible = false;
    // With the only layer hidden, there is no point, segment, rubber band or crosshair, so
    // prepareDraw returns false.
    ASSERT_EQ(cs->updateControlSurface(), 0);
    EXPECT_FALSE(cs->prepareDraw());
    cs->isCrosshairShown = true;
    // The crosshair alone queues two line rectangles, one on each of its clip regions.
    ASSERT_TRUE(cs->prepareDraw());
    EXPECT_EQ(queue(cs), (CSVisLines{"rect r" + std::to_string(cs->crosshairClipRegionX) + " CrosshairLine",
                                     "rect r" + std::to_string(cs->crosshairClipRegionY) + " CrosshairLine"}));
}
