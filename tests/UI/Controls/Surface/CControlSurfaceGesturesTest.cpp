// Left-button gestures on curves: what a press selects, rubber bands, point
// drags with their limits and locks, and what the release leaves behind:
// the selection, the undo entry, inserted points and the reset parameter.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ControlSurfaceGestureSupport.h"
#include "Core/MainLoopTestSupport.h"
#include "UI/Controls/Surface/CControlSurfaceSweep.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using CSGIndices = std::vector<CSGestureIndex>;

// Adds only the three-point curve shared by every gesture test. The tests check positions both as
// pixels on a 201 x 101 layout and as parameter deltas: a 10.05-pixel move right adds 0.05 to x
// (10.05 / 201), and a 10.1-pixel move up adds 0.1 to y (10.1 / 101).
class ControlSurfaceGesturesTest : public ControlSurfaceGestureFixture {
protected:
    // Three points drawn at (50, 50.5), (100, 50.5) and (150, 50.5) of a
    // 201 x 101 surface: x 0.25, 0.5, 0.75 and y 0.5 on their own
    // parameters.
    static std::vector<CSEditParam> curveParams()
    {
        return {{"ui-param-x", {{0.25, 0.5, 0.75}}}, {"ui-param-y", {{0.5, 0.5, 0.5}}}};
    }
};

} // namespace

// Each case below gets a fresh surface and layer, so no selection, undo entry or parameter value
// carries over from one case to the next.
TEST_F(ControlSurfaceGesturesTest, CurveGestures)
{
    using Steps = std::function<void(CControlSurface*)>;
    // A case names the extra surface and layer attributes, the parameters and the point indices
    // selected beforehand. It also gives the gesture to run, the selection it must leave as
    // (layer, point) pairs, and the undo titles it must log in order.
    struct Case {
        char const* what;
        CSPairs surface;
        CSPairs layer;
        std::vector<CSEditParam> params;
        std::vector<int> preselected;
        Steps steps;
        CSGIndices selection;
        std::vector<std::string> titles;
    };
    // ASSERT_EQ inside the lambda only returns from the lambda, so a size mismatch skips the
    // element checks but the case itself goes on.
    auto const approx = [](std::vector<double> const& got, std::vector<double> const& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-9) << i;
    };
    // The last number of a count parameter is its upper bound. A bound of 3.0 leaves the
    // three-point layer full, while 4.0 leaves room for the one point the Shift-click case
    // inserts.
    std::vector<CSEditParam> withCount = curveParams();
    withCount.push_back({"ui-param-count", {{3}}, 1, 3.0});
    std::vector<CSEditParam> withRoom = curveParams();
    withRoom.push_back({"ui-param-count", {{3}}, 1, 4.0});
    std::vector<CSEditParam> withReset = curveParams();
    withReset.push_back({"ui-param-reset", {{1.0}}});
    // Every case makes its layer editable; the minimum-distance case spells this out together with
    // its other attributes.
    CSPairs const editable{{"is-editable", "true"}};

    Case const cases[] = {
        {"a Shift-press on a selected point takes it out",
         {},
         editable,
         curveParams(),
         {0, 1},
         [&](CControlSurface* cs) {
             // Point 0 at (50, 50.5) is already selected, so Shift removes it instead of starting
             // a band, leaving only point 1.
             EXPECT_EQ(press(cs, 50, 50.5, CSShift), 0);
             EXPECT_FALSE(cs->isSelectionAreaShown);
             EXPECT_EQ(release(cs, 50, 50.5, CSShift), 0);
         },
         {{0, 1}},
         {}},
        {"a Shift-press on empty space starts a band that adds",
         {},
         editable,
         curveParams(),
         {0},
         [&](CControlSurface* cs) {
             // The band from (95, 20) to (140, 80) reaches x 141, or 146 with the 5-pixel reach.
             // That takes in point 1 at x 100 but not point 2 at x 150, and with Shift it adds to
             // the point 0 already selected.
             EXPECT_EQ(press(cs, 95, 20, CSShift), 0);
             EXPECT_TRUE(cs->isSelectionAreaShown);
             EXPECT_EQ(move(cs, 140, 80, CSShift), 0);
             EXPECT_EQ(release(cs, 140, 80, CSShift), 0);
         },
         {{0, 0}, {0, 1}},
         {}},
        {"bands cover the pixel under the pointer, either way",
         {},
         editable,
         curveParams(),
         {},
         [&](CControlSurface* cs) {
             EXPECT_EQ(press(cs, 100, 100), 0);
             EXPECT_TRUE(cs->isSelectionAreaShown);
             EXPECT_EQ(move(cs, 150, 130), 0);
             CRectangle const& a = cs->selectionArea;
             // Dragging right and down, the band runs from the press up to and including the
             // pointer pixel: 150 - 100 + 1 = 51 wide and 130 - 100 + 1 = 31 high.
             EXPECT_TRUE(a.x == 100 && a.y == 100 && a.width == 51 && a.height == 31)
                 << a.x << " " << a.y << " " << a.width << " " << a.height;
             EXPECT_EQ(move(cs, 60, 80), 0);
             // Dragged back up-left of the press, the band starts at the pointer pixel and ends at
             // the press without the extra pixel: 100 - 60 = 40 by 100 - 80 = 20.
             EXPECT_TRUE(a.x == 60 && a.y == 80 && a.width == 40 && a.height == 20)
                 << a.x << " " << a.y << " " << a.width << " " << a.height;
             EXPECT_EQ(release(cs, 60, 80), 0);
             EXPECT_FALSE(cs->isSelectionAreaShown);
         },
         {},
         {}},
        {"a point 5 pixels outside a band is in it",
         {},
         editable,
         curveParams(),
         {},
         [&](CControlSurface* cs) {
             EXPECT_EQ(press(cs, 10, 10), 0);
             // Pointer 44 gives right edge 45, and point 0 at x 50 lies exactly 5 pixels beyond
             // it, yet it is still selected.
             EXPECT_EQ(move(cs, 44, 60), 0); // right edge 45
             EXPECT_EQ(release(cs, 44, 60), 0);
         },
         {{0, 0}},
         {}},
        {"a band of no size selects nothing 5 pixels away",
         {},
         editable,
         curveParams(),
         {},
         [&](CControlSurface* cs) {
             EXPECT_EQ(press(cs, 45, 50.5), 0);
             EXPECT_EQ(release(cs, 45, 50.5), 0);
         },
         {},
         {}},
        {"a Shift-click on empty space adds a point where the layer has room",
         {{"is-dblclick-add-point", "true"}},
         editable,
         withRoom,
         {},
         [&](CControlSurface* cs) {
             // Shift-click inserts a point only because the surface sets "is-dblclick-add-point".
             // The layer grows to 4, the count bridge reads 4, and the step logs one "Control
             // point add" entry.
             EXPECT_EQ(press(cs, 120, 80, CSShift), 0);
             EXPECT_EQ(release(cs, 120, 80, CSShift), 0);
             EXPECT_EQ(cs->layers[0].pointCount, 4);
             EXPECT_EQ(values("count_room"), std::vector<double>{4});
         },
         {},
         {"Control point add"}},
        {"... and nothing on a full layer",
         {{"is-dblclick-add-point", "true"}},
         editable,
         withCount,
         {},
         [&](CControlSurface* cs) {
             // The count's upper bound of 3.0 is already reached, so the click adds nothing and
             // logs no entry.
             EXPECT_EQ(press(cs, 120, 80, CSShift), 0);
             EXPECT_EQ(release(cs, 120, 80, CSShift), 0);
             EXPECT_EQ(cs->layers[0].pointCount, 3);
         },
         {},
         {}},
        {"three points dragged make one group entry",
         {},
         editable,
         curveParams(),
         {0, 1, 2},
         [&](CControlSurface* cs) {
             EXPECT_EQ(press(cs, 100, 50.5), 0);
             // The press on point 1 makes it the drag anchor, but the move shifts all three
             // selected points by the same delta.
             EXPECT_TRUE((cs->dragPoint == CSGestureIndex{0, 1}));
             // A move of +10.05 pixels in x and -10.1 in y gives x + 0.05 and y + 0.1 for each
             // point, logged as one group entry.
             EXPECT_EQ(move(cs, 110.05, 40.4), 0);
             EXPECT_EQ(release(cs, 110.05, 40.4), 0);
             approx(values("x_group"), {0.3, 0.55, 0.8});
             approx(values("y_group"), {0.6, 0.6, 0.6});
         },
         {{0, 0}, {0, 1}, {0, 2}},
         {"Control points group position change"}},
        {"a click in a selected group keeps the group",
         {},
         editable,
         curveParams(),
         {0, 1, 2},
         [&](CControlSurface* cs) {
             // A press and release on point 1 without moving neither narrows the selection to that
             // point nor logs an entry.
             EXPECT_EQ(press(cs, 100, 50.5), 0);
             EXPECT_EQ(release(cs, 100, 50.5), 0);
         },
         {{0, 0}, {0, 1}, {0, 2}},
         {}},
        {"a click beside the selection leaves that point alone selected",
         {},
         editable,
         curveParams(),
         {0, 1},
         [&](CControlSurface* cs) {
             // Point 2 at x 150 is not selected, so a plain click replaces the selection of points
             // 0 and 1 with it.
             EXPECT_EQ(press(cs, 150, 50.5), 0);
             EXPECT_EQ(release(cs, 150, 50.5), 0);
         },
         {{0, 2}},
         {}},
        {"a click on empty space writes 0 to the reset parameter",
         {},
         editable,
         withReset,
         {},
         [&](CControlSurface* cs) {
             // (120, 90) lies below and between the points, so the click hits none and writes 0 to
             // the reset parameter, which started at 1.0 (see withReset).
             EXPECT_EQ(press(cs, 120, 90), 0);
             EXPECT_EQ(release(cs, 120, 90), 0);
             EXPECT_EQ(values("reset_reset"), std::vector<double>{0.0});
         },
         {},
         {}},
        {"... not with Alt at the release",
         {},
         editable,
         withReset,
         {},
         [&](CControlSurface* cs) {
             EXPECT_EQ(press(cs, 120, 90), 0);
             // Alt held only at the release is enough to keep the reset parameter at 1.0.
             EXPECT_EQ(release(cs, 120, 90, CSAlt), 0);
             EXPECT_EQ(values("reset_alt"), std::vector<double>{1.0});
         },
         {},
         {}},
        {"... nor after a double-click",
         {},
         editable,
         withReset,
         {},
         [&](CControlSurface* cs) {
             // A press flagged as a double-click also leaves the reset parameter at 1.0.
             EXPECT_EQ(press(cs, 120, 90, CSDoubleClick), 0);
             EXPECT_EQ(release(cs, 120, 90), 0);
             EXPECT_EQ(values("reset_double"), std::vector<double>{1.0});
         },
         {},
         {}},
        {"Ctrl alone drags only vertically",
         {},
         editable,
         curveParams(),
         {1},
         [&](CControlSurface* cs) {
             // Of the move (+20.1, -10.1), only the vertical part applies: y 0.5 + 10.1 / 101 =
             // 0.6, while x stays 0.5.
             EXPECT_EQ(press(cs, 100, 50.5, CSCtrl), 0);
             EXPECT_EQ(move(cs, 120.1, 40.4, CSCtrl), 0);
             EXPECT_EQ(release(cs, 120.1, 40.4, CSCtrl), 0);
             approx(values("x_ctrl"), {0.25, 0.5, 0.75});
             approx(values("y_ctrl"), {0.5, 0.6, 0.5});
         },
         {{0, 1}},
         {"Control point position change"}},
        {"Ctrl with Alt drags only horizontally",
         {},
         editable,
         curveParams(),
         {1},
         [&](CControlSurface* cs) {
             // Ctrl with Alt keeps only the horizontal part: x 0.5 + 20.1 / 201 = 0.6, while y
             // stays 0.5.
             EXPECT_EQ(press(cs, 100, 50.5, CSCtrl | CSAlt), 0);
             EXPECT_EQ(move(cs, 120.1, 40.4, CSCtrl | CSAlt), 0);
             EXPECT_EQ(release(cs, 120.1, 40.4, CSCtrl | CSAlt), 0);
             approx(values("x_ctrlalt"), {0.25, 0.6, 0.75});
             approx(values("y_ctrlalt"), {0.5, 0.5, 0.5});
         },
         {{0, 1}},
         {"Control point position change"}},
        {"a minimum distance of 0.1 stops a point before its neighbour",
         {},
         {{"is-editable", "true"}, {"is-sorted", "true"}, {"min-distance", "0.1"}},
         curveParams(),
         {1},
         [&](CControlSurface* cs) {
             // A free move of 60 pixels would give 0.5 + 60 / 201, about 0.80. With sorting and a
             // 0.1 minimum distance, the point stops at 0.75 - 0.1 = 0.65.
             EXPECT_EQ(press(cs, 100, 50.5), 0);
             EXPECT_EQ(move(cs, 160, 50.5), 0);
             EXPECT_EQ(release(cs, 160, 50.5), 0);
             approx(values("x_mindist"), {0.25, 0.65, 0.75});
         },
         {{0, 1}},
         {"Control point position change"}},
    };
    // Each tag gives one case its own surface name and bridge suffix, and the steps read the
    // bridges by these names, for example "x_group" for the "group" case.
    char const* const tags[] = {"shiftsel", "shiftband", "bands", "outside", "nosize", "room", "full",    "group",
                                "click",    "beside",    "reset", "alt",     "double", "ctrl", "ctrlalt", "mindist"};
    // The assert only checks that both arrays have the same length; keeping their order matched is
    // up to whoever edits them.
    static_assert(sizeof tags / sizeof tags[0] == sizeof cases / sizeof cases[0]);
    int k = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const tag = tags[k++];
        CSPairs surface = c.surface;
        // Every case enables the selection band, so presses on empty space start one.
        surface.push_back({"is-selection-area-enabled", "true"});
        CSPairs layer = c.layer;
        // Appended to each case's layer attributes, so every case starts with the three points of
        // curveParams.
        layer.push_back({"point-count", "3"});
        CControlSurface* cs = makeSurface(("cs_" + tag).c_str(), surface);
        editLayer(cs, "a", layer, c.params, tag);
        // The 201 x 101 layout fixes the pixel positions that the press, move and release
        // coordinates rely on.
        layOut(cs, 201, 101);
        select(cs, c.preselected);
        takeLog();
        c.steps(cs);
        EXPECT_EQ(selected(cs), c.selection);
        EXPECT_EQ(takeLog().titles, c.titles);
        // Whatever the gesture was, it must leave the button up and no point drag running.
        EXPECT_FALSE(cs->isMousePressed);
        EXPECT_FALSE(cs->pointDrag.isStarted);
    }
}

// A sweep's release leaves no undo entry and brings the selection back; one
// whose stop fails (no "label-units-x" to restore) still ends the gesture,
// reports the failure, and the next drag works.
TEST_F(ControlSurfaceGesturesTest, SweepReleases)
{
    // Lets runLoopFor below drive the unhold delay and the update timer by set amounts of time.
    useManualLoopClock();
    for (char const* name : {"ux", "uy"}) {
        // Give the "^ux" and "^uy" references of the surface attributes objects to resolve to.
        CObject* label = add(win, name, "core:object");
        EXPECT_EQ(label->setAttribute("title", name, false), 0);
    }
    // The sweep's one channel group.
    auto* groups = load<CValueList>(add(win, "groups", CValueList::Tag), {});
    CStructArray<CString, 32> entries;
    entries.add(CString("Main;1"));
    EXPECT_EQ(groups->setValues(entries), 0);
    for (bool isStopFailing : {false, true}) {
        SCOPED_TRACE(isStopFailing ? "stop fails" : "stop works");
        std::string const tag = isStopFailing ? "fails" : "works";
        CControlSurface* cs = makeSurface(("cs_" + tag).c_str(), {{"is-selection-area-enabled", "true"},
                                                                  {"is-sweeping-enabled", "true"},
                                                                  {"temp-point-filter-mode", "4"},
                                                                  {"label-units-x", "^ux"},
                                                                  {"label-units-y", "^uy"},
                                                                  {"temp-point-audio-groups", "^groups"},
                                                                  {"update-fps", "15"}});
        std::vector<CSEditParam> params = curveParams();
        params.push_back({"ui-param-bw", {{0.5, 0.5, 0.5}}});
        // The count bound of 10 leaves room for the temporary point that the Ctrl press inserts,
        // taking the count from 3 to 4.
        params.push_back({"ui-param-filter-mode", {{1, 1, 1}}, 1, 10.0});
        params.push_back({"ui-param-count", {{3}}, 1, 10.0});
        editLayer(cs, "a", {{"is-editable", "true"}}, params, tag);
        EXPECT_EQ(cs->sweep->setControlSurface(cs), 0);
        layOut(cs, 201, 101);
        select(cs, {0});
        CUIParam* x = cs->layers[0].uiParamX;
        takeLog();

        // With sweeping enabled, a Ctrl press on empty space adds one temporary point and holds
        // updates of the x parameter.
        ASSERT_EQ(press(cs, 120, 90, CSCtrl), 0);
        EXPECT_EQ(cs->sweep->tempPoints.getItemCount(), 1);
        EXPECT_EQ(values(("count_" + tag).c_str()), std::vector<double>{4});
        EXPECT_TRUE(x->isHoldingUpdates());
        EXPECT_EQ(move(cs, 140, 80, CSCtrl), 0);
        // The pointer stays hidden for as long as the sweep drags.
        EXPECT_EQ(windowData->hidInfo.cursorHideCount, 1);
        if (isStopFailing) {
            // Clearing the attribute removes what the sweep's stop restores, so the release
            // reports an error.
            EXPECT_EQ(cs->setAttribute("label-units-x", "", false), 0);
        }
        long const err = release(cs, 140, 80, CSCtrl);
        // Whether the stop works or fails, the checks that follow expect the temporary point
        // removed, the count back at 3, no undo entry and the gesture ended.
        EXPECT_EQ(err != 0, isStopFailing);
        takeLines(err);

        EXPECT_EQ(values(("count_" + tag).c_str()), std::vector<double>{3});
        EXPECT_TRUE(cs->sweep->tempPoints.isEmpty());
        EXPECT_TRUE(takeLog().titles.empty());
        EXPECT_FALSE(cs->isMousePressed);
        EXPECT_FALSE(cs->pointDrag.isStarted);
        EXPECT_EQ(windowData->hidInfo.cursorHideCount, 0);
        // Updates stay held until this delay has passed after the release.
        runLoopFor(0.25); // the unhold delay
        EXPECT_FALSE(x->isHoldingUpdates());
        // The update timer ticks to nobody: a pending change stays pending.
        cs->updateLayerPoint(CSGestureIndex{0, 2});
        runLoopFor(0.2);
        EXPECT_TRUE(takeLog().changes.empty());
        EXPECT_EQ(cs->sendLayerUpdates(), 0);
        takeLog();
        // Only a stop that works is checked for bringing back the selection of point 0.
        if (!isStopFailing) {
            EXPECT_EQ(selected(cs), (CSGIndices{{0, 0}}));
        }

        // The next gesture: a drag of point 0 alone, with its entry.
        cs->selection->clearSelectedPoints(true);
        ASSERT_EQ(press(cs, 50, 50.5), 0);
        // A move of 10.05 pixels takes point 0 from x 0.25 to 0.3.
        EXPECT_EQ(move(cs, 60.05, 50.5), 0);
        EXPECT_EQ(release(cs, 60.05, 50.5), 0);
        EXPECT_NEAR(values(("x_" + tag).c_str()).at(0), 0.3, 1e-9);
        EXPECT_EQ(takeLog().titles, std::vector<std::string>{"Control point position change"});
        EXPECT_EQ(windowData->hidInfo.cursorHideCount, 0);
    }
}

// A double-click on a slider resets its point; with Ctrl the point of the
// same number in the linked layer too.
TEST_F(ControlSurfaceGesturesTest, DoubleClickResetsASliderAndWithCtrlItsLinkedPoint)
{
    for (bool isCtrl : {false, true}) {
        SCOPED_TRACE(isCtrl ? "Ctrl" : "alone");
        std::string const tag = isCtrl ? "ctrl" : "alone";
        // Slider mode with one balanced, fixed-y point per layer; layer a names layer b as its
        // linked layer.
        CControlSurface* cs = makeSurface(("cs_" + tag).c_str(), {{"is-slider-mode", "true"}});
        CSPairs const slider{
            {"is-editable", "true"}, {"point-count", "1"}, {"is-balanced", "true"}, {"is-fixed-y", "true"}};
        CSPairs linked = slider;
        linked.push_back({"linked-layer", "b"});
        editLayer(cs, "a", linked, {{"ui-param-x", {{0.2}}}}, "a" + tag);
        editLayer(cs, "b", slider, {{"ui-param-x", {{0.8}}}}, "b" + tag);
        layOut(cs, 201, 101);
        takeLog();
        // The cast gives both arms of the conditional the same unsigned type before they are ORed
        // with CSDoubleClick. The press at x 40 lands on layer a's point at 0.2 of the width.
        ASSERT_EQ(press(cs, 40, 50.5, CSDoubleClick | (isCtrl ? unsigned(CSCtrl) : 0u)), 0);
        EXPECT_EQ(release(cs, 40, 50.5), 0);
        CSEditLog const log = takeLog();
        // Each reset names parameter x, group 0 and element 0: once for layer a, and with Ctrl
        // once more for point 0 of layer b.
        std::vector<std::string> const resets(isCtrl ? 2 : 1, "x g0 e0");
        EXPECT_EQ(log.resets, resets);
        // Each reset is its own undo step, named when it was opened.
        EXPECT_EQ(log.titles.size(), resets.size());
        EXPECT_TRUE(selected(cs).empty());
    }
}

// In simple x/y mode the first and last points keep their x and the inner
// ones stay 0.001 inside them.
TEST_F(ControlSurfaceGesturesTest, SimpleXYEndsStay)
{
    CControlSurface* cs = makeSurface("cs", {{"is-simple-xy-param-mode", "true"}});
    // The six values are three interleaved (x, y) pairs, and the trailing 2 is the number of
    // values per point.
    editLayer(cs, "a", {{"is-editable", "true"}}, {{"ui-param-xy", {{0.25, 0.5, 0.5, 0.5, 0.75, 0.5}}, 2}}, "simple");
    layOut(cs, 201, 101);
    select(cs, {0, 1, 2});
    takeLog();
    ASSERT_EQ(press(cs, 100, 50.5), 0);
    // A move of +100 pixels would take point 1 to about 0.5 + 100 / 201, roughly 1.0. It stops at
    // 0.749, just inside the last point, while the ends keep 0.25 and 0.75. The vertical -10.1
    // pixels still lift every y by 0.1.
    EXPECT_EQ(move(cs, 200, 40.4), 0);
    EXPECT_EQ(release(cs, 200, 40.4), 0);
    // The last two arguments pick group 0 and the component within each pair: 0 for x, 1 for y.
    std::vector<double> const x = values("xy_simple", 0, 0), y = values("xy_simple", 0, 1);
    ASSERT_EQ(x.size(), 3u);
    EXPECT_NEAR(x[0], 0.25, 1e-9);
    EXPECT_NEAR(x[1], 0.749, 1e-9);
    EXPECT_NEAR(x[2], 0.75, 1e-9);
    for (double v : y)
        EXPECT_NEAR(v, 0.6, 1e-9);
    EXPECT_EQ(takeLog().titles, std::vector<std::string>{"xy change"});
}

// An Alt band on a zooming surface shows the "zoom-in-label" once its
// diagonal reaches 10 pixels, just right of and below its top-left corner,
// and hides it again at the release.
TEST_F(ControlSurfaceGesturesTest, ZoomRectangleLabel)
{
    // Registers the text view and its paragraph and break classes so that the label below can
    // load.
    ensureClass(CTextView::Tag, &CTextView::create, &CTextView::registerHandlers);
    ensureClass(CTextView::ParagraphTag, &CObject::create, &CObject::registerHandlers);
    ensureClass(CTextView::BreakTag, &CObject::create, &CObject::registerHandlers);
    addTextResources();
    auto* label =
        load<CTextView>(add(win, "zoom-label", CTextView::Tag),
                        {{"font-name", "shared::font.mono"}, {"placement", "overlay"}, {"is-hidden", "true"}});
    ASSERT_NE(label, nullptr);
    CControlSurface* cs = makeSurface(
        "cs",
        {{"is-selection-area-enabled", "true"}, {"is-zooming-enabled", "true"}, {"zoom-in-label", "^zoom-label"}});
    editLayer(cs, "a", {{"is-editable", "true"}, {"point-count", "3"}}, curveParams(), "zoom");
    // The label is looked up through "^zoom-label" here rather than by the loader.
    EXPECT_EQ(cs->initChilds(), 0); // binds the label, as the loader does
    layOut(cs, 201, 101);
    ASSERT_EQ(cs->zoomInLabel.get(), label);
    struct Step {
        double x, y; // the pointer; the press was at (20, 30)
        bool isHidden;
    };
    Step const steps[] = {
        {25, 35, true},  // 6 x 6: diagonal 8.5
        {27, 37, false}, // 8 x 8: diagonal 11.3
        {24, 34, true},  // back to 5 x 5
    };
    ASSERT_EQ(press(cs, 20, 30, CSAlt), 0);
    EXPECT_TRUE(cs->isZoomAreaSelecting);
    for (Step const& s : steps) {
        SCOPED_TRACE(s.x);
        EXPECT_EQ(move(cs, s.x, s.y, CSAlt), 0);
        EXPECT_EQ(label->getIntAttribute("is-hidden"), int(s.isHidden));
        EXPECT_EQ(label->viewArea->isVisible, !s.isHidden);
        if (!s.isHidden) {
            // The label sits 4 pixels right of and 1 pixel below the press at (20, 30), and it
            // stays there whatever size the band has.
            EXPECT_DOUBLE_EQ(label->viewArea->get(CViewArea::outerBorderLeft), 24.0);
            EXPECT_DOUBLE_EQ(label->viewArea->get(CViewArea::outerBorderTop), 31.0);
        }
    }
    EXPECT_EQ(move(cs, 27, 37, CSAlt), 0);
    EXPECT_EQ(label->getIntAttribute("is-hidden"), 0);
    EXPECT_EQ(release(cs, 27, 37, CSAlt), 0);
    EXPECT_EQ(label->getIntAttribute("is-hidden"), 1);
    EXPECT_FALSE(cs->isZoomAreaSelecting);
    // A zoom rectangle selects nothing.
    EXPECT_TRUE(selected(cs).empty());
}

// A band held past the right edge of the visible window: each auto-scroll
// tick scrolls on and stretches the band over the content that came under
// the standing pointer, so the release takes in the point reached.
TEST_F(ControlSurfaceGesturesTest, AutoScrollStretchesAHeldBand)
{
    CView* scroller = load(add(win, "scroller", CView::Tag),
                           {{"placement", "overlay"}, {"is-scrollable", "true"}, {"width", "201"}, {"height", "101"}});
    // Only a scrollable view can serve as the surface's "scroller-base-view-x".
    ASSERT_TRUE(scroller->viewArea->isScrollable);
    scroller->viewArea->totalRect = CRectangle{0.0, 0.0, 201.0, 101.0};
    // The tick reads the pointer from the window's display position.
    auto* renderer = dynamic_cast<CTestRenderer*>(win->findObject(".renderer"));
    ASSERT_NE(renderer, nullptr);
    // With the window created at display (0, 0), the display position that the timer reads equals
    // the window position.
    renderer->isWindowCreated = true;
    renderer->actualX = renderer->actualY = 0.0;
    // A ratio of 0.4 shows 0.4 × 201 = 80.4 pixels of content, so the move to x 85 lands past the
    // visible edge.
    EXPECT_EQ(scroller->setAttribute("ratio-x", 0.4, true), 0); // content 0..80.4 shown
    EXPECT_EQ(scroller->setAttribute("offset-x", 0.0, true), 0);
    CControlSurface* cs =
        makeSurface("cs", {{"is-selection-area-enabled", "true"}, {"scroller-base-view-x", "^scroller"}});
    editLayer(cs, "a", {{"is-editable", "true"}, {"point-count", "3"}}, curveParams(), "scroll");
    layOut(cs, 201, 101);
    // Marks the surface complete before the timer is driven by hand.
    cs->setState(CObject::StateComplete);
    takeLog();

    ASSERT_EQ(press(cs, 10, 10), 0);
    EXPECT_EQ(move(cs, 85, 60), 0); // past the window; grown, the band ends at 93
    // The width of 76 is 85 - 10 + 1: the band from the press to the pointer pixel, before any
    // scrolling.
    EXPECT_DOUBLE_EQ(cs->selectionArea.width, 76.0);
    // The layout puts the scrolled surface where the scroller's offset says;
    // the pointer stands still on the display.
    auto const scrolled = [&] {
        double const offset = scroller->viewArea->get(CViewArea::virtualOffsetX);
        // Moves the surface left by the scrolled share of its 201 pixels, as the layout would
        // after each tick.
        cs->viewArea->totalRect.x = -offset * 201.0;
        cs->viewArea->clipRect = cs->viewArea->totalRect;
    };
    double lastOffset = 0.0;
    for (int tick = 0; tick < 6; ++tick) {
        EXPECT_EQ(cs->onAutoScrollTimer(), 0);
        double const offset = scroller->viewArea->get(CViewArea::virtualOffsetX);
        // Each tick must scroll further, and the offset only grows while the pointer stays past
        // the edge.
        EXPECT_GT(offset, lastOffset) << tick;
        lastOffset = offset;
        scrolled();
    }
    // The last tick's band ends under the pointer, 85 + the scrolled pixels.
    EXPECT_EQ(cs->onAutoScrollTimer(), 0);
    CPoint pointer;
    cs->getCursorCoords(pointer, false);
    // The pointer keeps its display x of 85, so in surface pixels it lies 85 minus the surface's
    // negative x.
    EXPECT_NEAR(pointer.x, 85.0 - cs->viewArea->totalRect.x, 1e-9);
    EXPECT_GT(pointer.x, 93.0);
    EXPECT_NEAR(cs->selectionArea.x + cs->selectionArea.width, pointer.x + 1.0, 1e-9);
    // The height of 51 is 60 - 10 + 1 and does not change, because the scroll is only horizontal.
    EXPECT_EQ(cs->selectionArea.height, 51.0);

    // Released where the pointer stands on the display.
    viewOrigin = CPoint{cs->viewArea->totalRect.x, cs->viewArea->totalRect.y};
    EXPECT_EQ(release(cs, pointer.x, pointer.y), 0);
    // The stretched band takes in points 0 and 1 only. A band selection logs no undo entry.
    EXPECT_EQ(selected(cs), (CSGIndices{{0, 0}, {0, 1}}));
    EXPECT_TRUE(takeLog().titles.empty());
}

// The left button coming up over another view sends the pressed surface
// "mouse-cancel" in place of the release: it ends the gesture as a release
// does (pointer shown, drag stopped, record closed, timer left) but clicks
// nothing.
TEST_F(ControlSurfaceGesturesTest, ACancelEndsTheGestureAsAReleaseDoes)
{
    useManualLoopClock();
    using Steps = std::function<void(CControlSurface*)>;
    // Unlike CurveGestures, each case also states the x and y values the cancel must leave.
    struct Case {
        char const* what;
        std::vector<int> preselected;
        Steps steps;
        CSGIndices selection;
        std::vector<std::string> titles;
        std::vector<double> x, y;
    };
    Case const cases[] = {
        {"a point drag",
         {1},
         [&](CControlSurface* cs) {
             // The drag moves point 1 to (0.6, 0.6) with the pointer hidden; the cancel keeps that
             // position and logs its entry.
             EXPECT_EQ(press(cs, 100, 50.5), 0);
             EXPECT_EQ(move(cs, 120.1, 40.4), 0);
             EXPECT_EQ(windowData->hidInfo.cursorHideCount, 1);
         },
         {{0, 1}},
         {"Control point position change"},
         {0.25, 0.6, 0.75},
         {0.5, 0.6, 0.5}},
        {"a rubber band",
         {},
         [&](CControlSurface* cs) {
             // The same band as the "outside" case of CurveGestures, so the cancel must still
             // select point 0 as a release would.
             EXPECT_EQ(press(cs, 10, 10), 0);
             EXPECT_EQ(move(cs, 44, 60), 0);
             EXPECT_TRUE(cs->isSelectionAreaShown);
         },
         {{0, 0}},
         {},
         {0.25, 0.5, 0.75},
         {0.5, 0.5, 0.5}},
        {"a click on empty space is no click",
         {},
         [&](CControlSurface* cs) { EXPECT_EQ(press(cs, 120, 90), 0); },
         {},
         {},
         {0.25, 0.5, 0.75},
         {0.5, 0.5, 0.5}},
    };
    int k = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const tag = "cancel" + std::to_string(k++);
        CControlSurface* cs =
            makeSurface(("cs_" + tag).c_str(), {{"is-selection-area-enabled", "true"}, {"update-fps", "15"}});
        std::vector<CSEditParam> params = curveParams();
        params.push_back({"ui-param-reset", {{1.0}}});
        editLayer(cs, "a", {{"is-editable", "true"}, {"point-count", "3"}}, params, tag);
        layOut(cs, 201, 101);
        select(cs, c.preselected);
        takeLog();
        // The current undo record's id, to show that the cancel closes it.
        int const record = cs->groupUndo.getUndoDataId();
        c.steps(cs);
        // Released 60 pixels below the surface, over another view.
        pointerTo(viewOrigin.x + 100, viewOrigin.y + 161);
        EXPECT_EQ(cs->runEvent("mouse-cancel"), 0);

        EXPECT_EQ(windowData->hidInfo.cursorHideCount, 0);
        EXPECT_FALSE(cs->isMousePressed);
        EXPECT_FALSE(cs->pointDrag.isStarted);
        EXPECT_FALSE(cs->isSelectionAreaShown);
        EXPECT_FALSE(cs->dragPoint.isDefined());
        EXPECT_NE(cs->groupUndo.getUndoDataId(), record); // closed, the next one open
        CSEditLog const log = takeLog();
        EXPECT_EQ(log.titles, c.titles);
        EXPECT_EQ(selected(cs), c.selection);
        std::vector<double> const x = values(("x_" + tag).c_str()), y = values(("y_" + tag).c_str());
        ASSERT_EQ(x.size(), c.x.size());
        for (size_t i = 0; i < x.size(); ++i) {
            EXPECT_NEAR(x[i], c.x[i], 1e-9) << i;
            EXPECT_NEAR(y[i], c.y[i], 1e-9) << i;
        }
        // No click: the reset parameter keeps its value.
        EXPECT_EQ(values(("reset_" + tag).c_str()), std::vector<double>{1.0});
        // The update timer ticks to nobody: a pending change stays pending.
        runLoopFor(0.25);
        cs->updateLayerPoint(CSGestureIndex{0, 2});
        runLoopFor(0.2);
        EXPECT_TRUE(takeLog().changes.empty());
        EXPECT_EQ(cs->sendLayerUpdates(), 0);
        takeLog();
    }
}
