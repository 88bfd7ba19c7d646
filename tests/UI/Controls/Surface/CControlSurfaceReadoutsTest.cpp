// What a control surface publishes about the pointer: the "curpos-"
// attributes, the crosshair regions, the label side and the level
// difference of two spectra.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ControlSurfaceTestSupport.h"
#include "UI/Controls/Spectrum/CSpectrumLevelSource.h"
#include "UI/Layout/CViewArea.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Stands in for the spectrum container: curves by record and view.
class CReadoutsTestSpectra : public CObject, public CSpectrumLevelSource {
public:
    // The class tag registered in SetUp so "^spectra" can be built as a window child.
    static constexpr char const* Tag = "test:cs-readout-spectra";
    static CObject* create() { return new CReadoutsTestSpectra; }
    // Unset curves are null, and the surface is expected to treat them as having no curve.
    CSpectrumBuilder const* getLevelCurve(int record, int view) override { return curves[record][view]; }
    CSpectrumBuilder* curves[2][2] = {};
};

// A curve from -100 to 0 dB over rows 100 (bottom) to 0 (top): a level of
// -y dB at row y.
void readoutsTestCurve(CSpectrumBuilder& b, std::vector<double> const& levels)
{
    // Range -100 .. 0 dB over rows 100 .. 0, so a point at row 23.5 reads -23.5 dB.
    b.minDB = -100.0;
    b.maxDB = 0.0;
    b.topY = 0.0;
    b.bottomY = 100.0;
    // One point per column: level i is stored at x = i, so the pointer's x picks the column.
    b.curve.reset(int(levels.size()));
    for (size_t i = 0; i < levels.size(); ++i)
        b.curve[int(i)] = CPoint{double(i), -levels[i]};
}

// Fixture whose renderer reports a created window at (0, 0), so window and view coordinates
// coincide and pointerTo takes view positions.
class ControlSurfaceReadoutsTest : public ControlSurfaceFixture {
protected:
    void SetUp() override
    {
        ControlSurfaceFixture::SetUp();
        ensureClass(CReadoutsTestSpectra::Tag, &CReadoutsTestSpectra::create, &CObject::registerHandlers);
        renderer = dynamic_cast<CTestRenderer*>(win->findObject(".renderer"));
        ASSERT_NE(renderer, nullptr);
        renderer->isWindowCreated = true;
        renderer->actualX = renderer->actualY = 0.0;
    }

    // A CMinMax child built through the same init steps as the surface's own children; the layers
    // refer to it by name.
    CObject* range(CObject* parent, char const* name, CSPairs const& attrs)
    {
        CObject* r = add(parent, name, CMinMax::Tag);
        for (auto const& [k, v] : attrs)
            EXPECT_EQ(r->setAttribute(CString(k.c_str()), CString(v.c_str()), false), 0);
        EXPECT_EQ(r->init(), 0);
        EXPECT_EQ(r->initAttrs(), 0);
        EXPECT_EQ(r->initChilds(), 0);
        return r;
    }

    // Every read-out switched on; layer "a" on a log x range 20 .. 20000
    // and a y range -30 .. 10, layer "b" without ranges. The view at window
    // (0, 0), 300 x 200, its plot area (10, 10, 201, 101) so that the
    // working size is 200 x 100.
    CControlSurface* surface(CSPairs attrs = {})
    {
        CSPairs all{{"is-export-x", "true"},
                    {"is-export-y", "true"},
                    {"is-export-bw", "true"},
                    {"is-gain-shown", "true"},
                    {"spectrum-container", "^spectra"}};
        // Case attributes go after the defaults; the first case relies on them taking effect to
        // switch the exports off.
        all.insert(all.end(), attrs.begin(), attrs.end());
        // A new spectra object per case, released at the end of the loop together with the
        // surface.
        spectra = static_cast<CReadoutsTestSpectra*>(add(win, "spectra", CReadoutsTestSpectra::Tag));
        CControlSurface* cs = makeSurface("cs", all);
        range(cs, "freqs", {{"min", "20"}, {"max", "20000"}, {"is-log", "true"}});
        range(cs, "levels", {{"min", "-30"}, {"max", "10"}});
        makeLayer(cs, "a",
                  {{"is-editable", "true"}, {"point-count", "3"}, {"min-max-x", "^freqs"}, {"min-max-y", "^levels"}});
        makeLayer(cs, "b", {{"is-editable", "true"}, {"point-count", "2"}});
        cs->viewArea->totalRect = CRectangle{0.0, 0.0, 300.0, 200.0};
        cs->viewArea->clipRect = CRectangle{0.0, 0.0, 300.0, 200.0};
        // The plot area is one pixel larger than the working size, 201 x 101 giving 200 x 100.
        cs->surfaceArea = CRectangle{10.0, 10.0, 201.0, 101.0};
        // Inside the view, so the read-outs follow the pointer or the hovered point.
        cs->isMouseOutside = false;
        return cs;
    }

    static std::string text(CObject* cs, char const* name) { return narrow(cs->getStringAttribute(name)); }
    // The crosshair regions as "x y w h" in window pixels.
    static std::string region(CControlSurface* cs, int index)
    {
        // The requested rectangle printed in the CString form "(x y; w x h)".
        CRectangle const& r = cs->clipRegions[index].requestedRect;
        return narrow(CString(r));
    }

    CTestRenderer* renderer = nullptr;
    CReadoutsTestSpectra* spectra = nullptr;
};

} // namespace

TEST_F(ControlSurfaceReadoutsTest, CursorReadoutsCrosshairsAndLabels)
{
    struct Case {
        char const* what;
        CSPairs attrs;
        std::function<void(CControlSurface*)> run;
    };
    Case const cases[] = {
        {"all switches off: only the crosshairs are emptied",
         {{"is-export-x", "false"}, {"is-export-y", "false"}, {"is-export-bw", "false"}},
         [&](CControlSurface* cs) {
             // A crosshair is set beforehand, so the test can see it emptied to zeros while no
             // "curpos-x" attribute is created.
             cs->changeClipRegion(cs->crosshairClipRegionX, CRectangle{0, 5, 300, 1});
             cs->hoveredPoint = {0, 1};
             EXPECT_EQ(cs->updateExportedReadouts(), 0);
             EXPECT_EQ(region(cs, cs->crosshairClipRegionX), "(0.00 0.00; 0.00 x 0.00)");
             EXPECT_EQ(cs->findAttribute("curpos-x"), nullptr);
             EXPECT_EQ(cs->getIntAttribute("curpos-hide-labels"), 1);
         }},
        {"a hovered point at 440 Hz; the crosshairs through it; outside keeps the texts",
         {},
         [&](CControlSurface* cs) {
             auto* p = cs->layers[0].getPoint(1);
             // On a log range 20 .. 20000, 20 times 1000 to the power x gives 20 times 22, that is
             // 440 Hz, which is A4 with no detune.
             p->x = std::log(22.0) / std::log(1000.0); // 440 Hz on 20 .. 20000
             // Half of the -30 .. 10 range reads -10.0.
             p->y = 0.5;
             cs->hoveredPoint = {0, 1};
             EXPECT_EQ(cs->updateExportedReadouts(), 0);
             EXPECT_EQ(text(cs, "curpos-note"), "A4");
             EXPECT_EQ(text(cs, "curpos-detune"), "0");
             EXPECT_EQ(text(cs, "curpos-y"), "-10.0");
             EXPECT_EQ(cs->getDoubleAttribute("curpos-y-opacity"), 1.0);
             EXPECT_EQ(text(cs, "curpos-bw"), "");
             EXPECT_EQ(cs->getDoubleAttribute("curpos-bw-opacity"), 0.0);
             EXPECT_EQ(cs->getIntAttribute("curpos-hide-labels"), 0);
             // The horizontal line's row is 10 + (1 - 0.5) x 100 = 60, spanning the view's full
             // 300 pixels.
             EXPECT_EQ(region(cs, cs->crosshairClipRegionX), "(0.00 60.00; 300.00 x 1.00)");
             std::string const x = text(cs, "curpos-x");
             EXPECT_FALSE(x.empty());
             // Outside the view the texts stay as they were, the labels and spectrum read-out are
             // hidden and both lines move to -1, off the view.
             cs->isMouseOutside = true;
             p->x = 0.0;
             EXPECT_EQ(cs->updateExportedReadouts(), 0);
             EXPECT_EQ(text(cs, "curpos-x"), x);
             EXPECT_EQ(text(cs, "curpos-note"), "A4");
             EXPECT_EQ(cs->getIntAttribute("curpos-hide-labels"), 1);
             EXPECT_EQ(cs->getIntAttribute("curpos-hide-spectrum"), 1);
             EXPECT_EQ(region(cs, cs->crosshairClipRegionX), "(0.00 -1.00; 300.00 x 1.00)");
             EXPECT_EQ(region(cs, cs->crosshairClipRegionY), "(-1.00 0.00; 1.00 x 200.00)");
         }},
        {"no x range: no text, and the note of 1 Hz; no y text gives opacity 0",
         {},
         [&](CControlSurface* cs) {
             // Layer "b" has no x range, so there is no x text; the test expects the note and
             // detune of 1 Hz instead.
             cs->hoveredPoint = {1, 0};
             EXPECT_EQ(cs->updateExportedReadouts(), 0);
             EXPECT_EQ(text(cs, "curpos-x"), "");
             EXPECT_EQ(text(cs, "curpos-note"), "C-4");
             EXPECT_EQ(text(cs, "curpos-detune"), "-38");
             EXPECT_EQ(text(cs, "curpos-y"), "");
             EXPECT_EQ(cs->getDoubleAttribute("curpos-y-opacity"), 0.0);
         }},
        {"the y value only with the gain shown or Ctrl held",
         {{"is-gain-shown", "false"}},
         [&](CControlSurface* cs) {
             // At y = 1 the top of the range, 10.0, appears only while Ctrl is held because the
             // gain is not shown.
             cs->layers[0].getPoint(0)->y = 1.0;
             cs->hoveredPoint = {0, 0};
             EXPECT_EQ(cs->updateExportedReadouts(), 0);
             EXPECT_EQ(text(cs, "curpos-y"), "");
             cs->getHIDInfo()->isCtrl = true;
             EXPECT_EQ(cs->updateExportedReadouts(), 0);
             EXPECT_EQ(text(cs, "curpos-y"), "10.0");
             cs->getHIDInfo()->isCtrl = false;
         }},
        {"a plot area below 1.1 pixels works as 0.1; the pointer places the lines",
         {},
         [&](CControlSurface* cs) {
             // With a plot area of 0.5 pixels the lines still follow the pointer: 0.05 to the
             // right and 0.025 down put them exactly under it.
             cs->surfaceArea = CRectangle{10.0, 10.0, 0.5, 0.5};
             pointerTo(10.05, 10.025);
             EXPECT_EQ(cs->updateExportedReadouts(), 0);
             CRectangle const& v = cs->clipRegions[cs->crosshairClipRegionY].requestedRect;
             CRectangle const& h = cs->clipRegions[cs->crosshairClipRegionX].requestedRect;
             EXPECT_NEAR(v.x, 10.05, 1e-9);
             EXPECT_NEAR(h.y, 10.025, 1e-9);
         }},
        {"labels change sides 30 pixels inside the visible edges",
         {},
         [&](CControlSurface* cs) {
             cs->hoveredPoint = {0, 0};
             auto* p = cs->layers[0].getPoint(0);
             // The row is (1 - y) x 200; visible rows 20 .. 180 put the
             // lower limit at 150 and the upper at 50.
             cs->viewArea->clipRect = CRectangle{0.0, 20.0, 300.0, 160.0};
             struct Step {
                 double y;
                 char const* side;
             };
             for (Step s : {Step{0.25, "bottom"}, Step{0.24, "top"}, Step{0.5, "top"}, Step{0.75, "top"},
                            Step{0.76, "bottom"}}) {
                 p->y = s.y;
                 EXPECT_EQ(cs->updateExportedReadouts(), 0);
                 EXPECT_EQ(text(cs, "curpos-alignment"), s.side) << s.y;
             }
         }},
        {"an anchor's horizontal line stands 15 (scaled) above the bottom",
         {},
         [&](CControlSurface* cs) {
             // Scale 2 turns the 15 pixels into 30, so the line of the kind-3 point stands at 10 +
             // 100 - 30 = 80.
             LocalSettings.uiScale = 2.0;
             cs->layers[0].getPoint(2)->kind = 3;
             cs->hoveredPoint = {0, 2};
             EXPECT_EQ(cs->updateExportedReadouts(), 0);
             EXPECT_EQ(cs->clipRegions[cs->crosshairClipRegionX].requestedRect.y, 10.0 + 100.0 - 30.0);
         }},
        {"the active point's layer picks the hidden values; its colour",
         {},
         [&](CControlSurface* cs) {
             // The active colour is taken from the draw point whose index matches the active
             // point.
             auto& d = cs->drawPoints.add();
             d.index = {1, 1};
             d.colorName = "Band2";
             cs->activePoint = {1, 1};
             EXPECT_EQ(cs->updateExportedReadouts(), 0);
             // Which of the two hide attributes is set depends on whether the active point's layer
             // is the current layer; an active point past the count sets both.
             EXPECT_EQ(cs->getIntAttribute("curpos-hide-values"), 1);
             EXPECT_EQ(cs->getIntAttribute("curpos-hide-td-values"), 0);
             EXPECT_EQ(text(cs, "curpos-active-color"), "Band2");
             cs->currentLayer = 1;
             EXPECT_EQ(cs->updateExportedReadouts(), 0);
             EXPECT_EQ(cs->getIntAttribute("curpos-hide-values"), 0);
             EXPECT_EQ(cs->getIntAttribute("curpos-hide-td-values"), 1);
             cs->activePoint = {1, 5}; // past the count
             EXPECT_EQ(cs->updateExportedReadouts(), 0);
             EXPECT_EQ(cs->getIntAttribute("curpos-hide-values"), 1);
             EXPECT_EQ(cs->getIntAttribute("curpos-hide-td-values"), 1);
         }},
        {"level difference: tenths, -400 dB outside a curve, the extra record first",
         {},
         [&](CControlSurface* cs) {
             EXPECT_EQ(cs->updateExportedDBDelta(), 0); // no curves
             EXPECT_EQ(cs->getDoubleAttribute("curpos-db-delta-opacity"), 0.0);
             CSpectrumBuilder a, b, extra;
             readoutsTestCurve(a, {-20.0, -20.0, -20.0, -20.0});
             // Each text is b minus a in tenths: column 1 gives -23.5 + 20 = -3.5, column 3 gives
             // -7.7 + 20 = 12.3, and column 4, past a's four points, counts a as -400 dB, giving
             // -10 + 400 = 390.0; at -1 both curves are outside, so 0.0.
             readoutsTestCurve(b, {-20.0, -23.5, -19.3, -7.7, -10.0});
             readoutsTestCurve(extra, {-8.0});
             spectra->curves[0][0] = &a;
             spectra->curves[0][1] = &b;
             struct Column {
                 double x;
                 char const* text;
             };
             for (Column c : {Column{0.4, "0.0"}, Column{1.0, "-3.5"}, Column{2.0, "0.7"}, Column{3.0, "12.3"},
                              Column{4.0, "390.0"}, Column{-1.0, "0.0"}}) {
                 pointerTo(c.x, 50.0);
                 EXPECT_EQ(cs->updateExportedDBDelta(), 0);
                 EXPECT_EQ(text(cs, "curpos-db-delta"), c.text) << c.x;
                 EXPECT_EQ(cs->getDoubleAttribute("curpos-db-delta-opacity"), 1.0);
             }
             // With the extra record present, column 0 reads -8 - (-20) = 12.0.
             spectra->curves[1][0] = &extra;
             pointerTo(0.0, 50.0);
             EXPECT_EQ(cs->updateExportedDBDelta(), 0);
             EXPECT_EQ(text(cs, "curpos-db-delta"), "12.0");
             // Outside the view only the opacity drops to 0; the last text stays.
             cs->isMouseOutside = true;
             EXPECT_EQ(cs->updateExportedDBDelta(), 0);
             EXPECT_EQ(cs->getDoubleAttribute("curpos-db-delta-opacity"), 0.0);
             EXPECT_EQ(text(cs, "curpos-db-delta"), "12.0");
             // The curves are locals of this case, so the pointers are cleared before they go out
             // of scope.
             for (auto& record : spectra->curves)
                 record[0] = record[1] = nullptr;
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        CControlSurface* cs = surface(c.attrs);
        c.run(cs);
        // The scale is reset before the next case, which would otherwise see the anchor case's
        // factor of 2.
        LocalSettings.uiScale = 1.0;
        cs->release();
        spectra->release();
    }
}
