// A control surface's right button: the value under the pointer copied to
// the clipboard with a notice that goes by itself, the click that selects
// the current layer, the right-button freehand stroke, slider mode, and the
// Alt pan; under Xvfb the copied text as another X client reads it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ControlSurfaceEditSupport.h"
#include "Core/App/CClipboard.h"
#include "Core/MainLoopTestSupport.h"
#include "Platform/CPlatCursor.h"
#include "UI/Views/CViewEvents.h"

#if ZIQ_HAVE_X11
#include "UI/X11HostTestSupport.h"
#endif

using namespace ziq;
using namespace ziqtest;

namespace {

using CSRightIndex = CControlSurfaceStructs::CCSPointIndex;

// Fixture for the right button: it loads the notice template once per test, then builds either a
// copying surface with a single-point layer over an optional range, or a two-layer surface with
// hand-placed draw points, and reads back the clipboard, the notices, the selection and the undo
// closings.
class ControlSurfaceRightButtonTest : public ControlSurfaceEditFixture {
protected:
    void SetUp() override
    {
        // The base setup runs first, so the window `win` and the shared object exist before the
        // template is loaded and the notices parent is added under `win`.
        ControlSurfaceEditFixture::SetUp();
        // The notice as the product's document makes it: removed by its
        // own timer two seconds after it shows.
        DocBytes d;
        // The document's root node has one child: the template entry named by the tag that each
        // copying surface passes as `freq-notify-tag`.
        d.node({}).children(1);
        d.entry("template", "ui:control-surface-freq-notify");
        // `beginTemplate` returns a position that `endTemplate` needs, so the two calls must stay
        // paired around the template's own nodes.
        size_t const at = d.beginTemplate("core:object");
        d.node({}).children(1).entry("core:timer", "timer").leaf({{"interval", "2.0"}});
        d.endTemplate(at);
        // The bytes stay in a member because the memory resource entry below holds only a pointer
        // and a size into them.
        noticeDoc = d.bytes();
        CString const name("control-surface-notice.xml");
        // Registered under a file name only long enough for `loadXMLData` to read it, then erased,
        // so no other test finds the entry.
        CResourceReader::MemoryResList[name] = {noticeDoc.data(), int(noticeDoc.size())};
        EXPECT_EQ(CObject::SharedObject.get()->loadXMLData(name, true), 0);
        CResourceReader::MemoryResList.erase(name);
        // The parent that copying surfaces name through `freq-notify-parent`; `noticeCount` counts
        // its children.
        notices = add(win, "notices");
        renderer = dynamic_cast<CTestRenderer*>(win->findObject(".renderer"));
        ASSERT_NE(renderer, nullptr);
        // The renderer is marked as having a created window at 0,0 before any press reaches a
        // surface.
        renderer->isWindowCreated = true;
        renderer->actualX = renderer->actualY = 0.0;
    }

    // A copying surface 1001 pixels wide whose layer's x range is made of
    // `range` ("ui:min-max" attributes; none: no range).
    CControlSurface* copying(std::string const& tag, CSPairs const& range, double width = 1001.0)
    {
        // Copying is switched on, and notices are made from the loaded template under `notices`,
        // addressed by its full name.
        CControlSurface* cs =
            makeSurface(("cs" + tag).c_str(), {{"copy-freq-to-clipboard", "true"},
                                               {"freq-notify-parent", narrow(notices->getFullName())},
                                               {"freq-notify-tag", "ui:control-surface-freq-notify"}});
        CSPairs layerAttrs{{"is-editable", "true"}};
        // With a range, a "ui:min-max" child named "range" is set up through attributes, then
        // init, initAttrs and initChilds in that order, and the layer points at it with "^range".
        if (!range.empty()) {
            CObject* r = add(cs, "range", CMinMax::Tag);
            for (auto const& [k, v] : range)
                EXPECT_EQ(r->setAttribute(CString(k.c_str()), CString(v.c_str()), false), 0);
            EXPECT_EQ(r->init(), 0);
            EXPECT_EQ(r->initAttrs(), 0);
            EXPECT_EQ(r->initChilds(), 0);
            layerAttrs.push_back({"min-max-x", "^range"});
        }
        editLayer(cs, "a", layerAttrs, {{"ui-param-x", {{0.5}}}, {"ui-param-count", {{1}}, 1, 10.0}}, tag);
        // Total, clip and surface rectangles all span `width` by 100, so pointer x covers the
        // whole layer range; at width 1001 the cases read pointer x over 1000, so 500 is half-way.
        cs->viewArea->totalRect = CRectangle{0.0, 0.0, width, 100.0};
        cs->viewArea->clipRect = cs->viewArea->totalRect;
        cs->surfaceArea = CRectangle{0.0, 0.0, width, 100.0};
        return cs;
    }

    // One editable layer "a" of three points drawn at x 20, 50, 80 (hit
    // boxes 10 wide) and layer "b" of one point at x 65; the plot area 100
    // x 40.
    CControlSurface* twoLayers(std::string const& tag, CSPairs attrs)
    {
        // Each case gets its own tag, so the surfaces and bridge names of earlier cases don't
        // collide.
        CControlSurface* cs = makeSurface(("cs" + tag).c_str(), attrs);
        editLayer(cs, "a", {{"is-editable", "true"}},
                  {{"ui-param-x", {{0.2, 0.5, 0.8}}}, {"ui-param-count", {{3}}, 1, 10.0}}, tag);
        editLayer(cs, "b", {{"is-editable", "true"}}, {{"ui-param-x", {{0.65}}}, {"ui-param-count", {{1}}, 1, 10.0}},
                  tag + "b");
        // The plot area is 100 wide, so a pointer at x 15 stands for 0.15 of the x range.
        cs->surfaceArea = CRectangle{0.0, 0.0, 100.0, 40.0};
        struct Spot {
            CSRightIndex index;
            double x;
        };
        // Layer a is index 0 and layer b index 1; each hit box is 10 by 10 and centred on its
        // point at y 20.
        for (Spot s : {Spot{{0, 0}, 20}, Spot{{0, 1}, 50}, Spot{{0, 2}, 80}, Spot{{1, 0}, 65}}) {
            auto& d = cs->drawPoints.add();
            d.index = s.index;
            d.visualPosition = CPoint{s.x, 20};
            d.hitBox = CRectangle{s.x - 5, 15, 10, 10};
        }
        // Drops what building the layers logged, so a case sees only its own changes and undo
        // records.
        takeLog();
        return cs;
    }

    // Event attributes for a press or release at view coordinates x, y, with Alt given as 1 or 0.
    static CAttributeMap at(double x, double y, bool isAlt = false)
    {
        CAttributeMap m;
        m[CString(CViewEventKeys::X)] = x;
        m[CString(CViewEventKeys::Y)] = y;
        m[CString(CViewEventKeys::IsAlt)] = isAlt ? 1 : 0;
        return m;
    }
    static std::string clipboardText()
    {
        CString text;
        CClipboard::getText(text);
        return narrow(text);
    }
    int noticeCount() const
    {
        int n = 0;
        // `rfind(..., 0) == 0` is a prefix test: only children whose base name starts with
        // "freq-notify" count as notices.
        for (int i = 0; i < notices->getChildCount(); ++i)
            n += narrow(notices->getChild(i)->getFiledBaseName()).rfind("freq-notify", 0) == 0;
        return n;
    }
    static std::vector<CSRightIndex> selected(CControlSurface* cs)
    {
        std::vector<CSRightIndex> out;
        // Passing false reads the surface's selected points in selection order.
        for (int i = 0; i < cs->selection->getSelectedPointCount(false); ++i)
            out.push_back(*cs->selection->getSelectedPoint(i, false));
        return out;
    }

    // How the undo records sent since the last call ended: a title, or
    // "(removed)" for one that held no change.
    std::vector<std::string> closings()
    {
        std::vector<std::string> out;
        // Lines with neither prefix are skipped. For a submitted record the title is the text
        // between the first and the last single quote: "submit-undo-data 'Control point position
        // change (1)'" gives "Control point position change (1)".
        for (auto const& line : sent()) {
            if (line.rfind("remove-undo-data", 0) == 0)
                out.push_back("(removed)");
            else if (line.rfind("submit-undo-data", 0) == 0)
                out.push_back(line.substr(line.find('\'') + 1, line.rfind('\'') - line.find('\'') - 1));
        }
        return out;
    }

    // Backs the memory resource registered in SetUp.
    std::vector<uint8_t> noticeDoc;
    CObject* notices = nullptr;
    CTestRenderer* renderer = nullptr;
};

} // namespace

// For each range the right press must put the value under the pointer on the clipboard as text
// with two decimals, show a notice and change no value.
TEST_F(ControlSurfaceRightButtonTest, CopyTheValueUnderThePointer)
{
    struct Case {
        char const* what;
        CSPairs range;
        double width;
        double pointerX;
        char const* text;
    };
    CSPairs const log{{"min", "20"}, {"max", "20000"}, {"is-log", "true"}};
    // Worked values at x 500 of 1000: log gives 20 × 1000^0.5 = 632.46, power 2 gives 0.5^(1/2) =
    // 0.71, and -10 .. 0 at x 690 gives -10 + 0.69 × 10 = -3.10.
    Case const cases[] = {
        {"log 20 .. 20000, half-way", log, 1001, 500, "632.46"},
        {"log, left end", log, 1001, 0, "20.00"},
        {"log, right end", log, 1001, 1000, "20000.00"},
        {"linear 0 .. 1, power 2", {{"min", "0"}, {"max", "1"}, {"scale-power", "2"}}, 1001, 500, "0.71"},
        {"log with minimum 0: the minimum", {{"min", "0"}, {"max", "100"}, {"is-log", "true"}}, 1001, 500, "0.00"},
        {"width 1: a tenth of a pixel per step", {{"min", "0"}, {"max", "1"}}, 1, 0.05, "0.50"},
        {"negative values keep their sign", {{"min", "-10"}, {"max", "0"}}, 1001, 690, "-3.10"},
        {"no range", {}, 1001, 500, "1.00"},
    };
    int n = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Tags c1, c2 and so on keep each case's surface apart.
        CControlSurface* cs = copying("c" + std::to_string(++n), c.range, c.width);
        // Preset text, so a press that copies nothing can't pass on an earlier case's value.
        CClipboard::setText(CString("before"));
        pointerTo(c.pointerX, 50);
        CAttributeMap press = at(c.pointerX, 50);
        EXPECT_EQ(cs->onMousePressR(press), 0);
        EXPECT_EQ(clipboardText(), c.text);
        EXPECT_NE(cs->freqNotifyObject, nullptr);
        // No value moves and the release does nothing.
        EXPECT_EQ(cs->onMouseReleaseR(press), 0);
        // `takeLog` also empties the log before the next case.
        EXPECT_TRUE(takeLog().changes.empty());
    }
}

// Timeline: the first press is at 0, the second at 1.0 replaces the notice, which is still there
// at 2.9 but gone at 3.1; so the two seconds run from the last press, not the first.
TEST_F(ControlSurfaceRightButtonTest, OneNoticeGoneTwoSecondsAfterTheLastPress)
{
    // The loop clock moves only through `runLoopFor`, so the timer's two seconds pass exactly.
    useManualLoopClock();
    CControlSurface* cs = copying("n", {{"min", "20"}, {"max", "20000"}, {"is-log", "true"}});
    pointerTo(500, 50);
    CAttributeMap press = at(500, 50);
    EXPECT_EQ(cs->onMousePressR(press), 0);
    runLoopFor(1.0);
    EXPECT_EQ(noticeCount(), 1);
    EXPECT_EQ(cs->onMousePressR(press), 0);
    settle(); // the replaced one goes through its bridge
    EXPECT_EQ(noticeCount(), 1);
    runLoopFor(1.9);
    EXPECT_EQ(noticeCount(), 1);
    EXPECT_NE(cs->freqNotifyObject, nullptr);
    runLoopFor(0.2);
    // Removal goes through the loop too, so it is settled before the count is read; the surface's
    // pointer to the notice is cleared with it.
    settle();
    EXPECT_EQ(noticeCount(), 0);
    EXPECT_EQ(cs->freqNotifyObject, nullptr);

    // Without its parent the text is copied all the same, and no notice
    // shows.
    EXPECT_EQ(cs->setAttribute("freq-notify-parent", "ui.nowhere", false), 0);
    CClipboard::setText(CString("before"));
    // A parent name that resolves to nothing makes the press return an error, which is logged and
    // dropped so it does not fail the fixture.
    long const err = cs->onMousePressR(press);
    EXPECT_NE(err, 0);
    logAndDrop(err);
    EXPECT_EQ(clipboardText(), "632.46");
    EXPECT_EQ(cs->freqNotifyObject, nullptr);
}

// Each case builds a fresh two-layer surface, presets a selection, replays a right-button press,
// moves and release, then checks the selection, layer a's x values and how the undo record ended.
TEST_F(ControlSurfaceRightButtonTest, ClicksAndStrokes)
{
    using Indices = std::vector<CSRightIndex>;
    struct Case {
        char const* what;
        CSPairs attrs;
        Indices before;                    // selected before the press
        std::vector<CPoint> stroke;        // the press, the moves; the release at the last
        Indices after;                     // selected after the release
        std::vector<double> xs;            // layer a's x afterwards
        std::vector<std::string> closings; // of the undo records
    };
    std::vector<std::string> const none{"(removed)"};
    Indices const layerA{{0, 0}, {0, 1}, {0, 2}};
    std::vector<double> const still{0.2, 0.5, 0.8};
    // A freehand delta of 3: the 2-pixel stroke stays under it and acts as a click, while the
    // 10-pixel stroke draws.
    CSPairs const freehand{{"is-freehand-mode-allowed", "true"}, {"freehand-right-button-delta", "3"}};
    Case const cases[] = {
        {"on empty space: the current layer's points", {}, {{1, 0}}, {{5, 5}}, layerA, still, none},
        {"on a selected point: nothing", {}, {{0, 1}}, {{50, 20}}, {{0, 1}}, still, none},
        {"on a point not selected: the layer", {}, {{1, 0}}, {{50, 20}}, layerA, still, none},
        {"a stroke of 2 pixels: the layer", freehand, {}, {{5, 5}, {7, 5}}, layerA, still, none},
        {"a stroke of 10 pixels draws and selects nothing",
         freehand,
         {},
         {{5, 5}, {15, 5}},
         {},
         {0.15, 0.15, 0.15},                     // all in one row: every band holds the pointer
         {"Control point position change (1)"}}, // the client adds the channel group
        {"slider mode: no value, no selection", {{"is-slider-mode", "true"}}, {}, {{5, 5}}, {}, still, none},
    };
    int n = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        CControlSurface* cs = twoLayers("k" + std::to_string(++n), c.attrs);
        for (CSRightIndex const& p : c.before)
            cs->selection->selectPoint(p, true);
        CAttributeMap press = at(c.stroke[0].x, c.stroke[0].y);
        EXPECT_EQ(cs->onMousePressR(press), 0);
        // The press arms freehand drawing exactly when the surface allows it.
        EXPECT_EQ(cs->isFreehandButtonDown, cs->isFreehandModeAllowed);
        // The moves go straight to the freehand handler, with no move events.
        for (size_t i = 1; i < c.stroke.size(); ++i)
            EXPECT_EQ(cs->handleFreeHandMode(c.stroke[i].x, c.stroke[i].y, false), 0);
        CAttributeMap release = at(c.stroke.back().x, c.stroke.back().y);
        EXPECT_EQ(cs->onMouseReleaseR(release), 0);
        // The release disarms freehand in every case, allowed or not.
        EXPECT_FALSE(cs->isFreehandButtonDown);
        EXPECT_EQ(selected(cs), c.after);
        EXPECT_EQ(xs(cs, 0), c.xs);
        EXPECT_EQ(closings(), c.closings);
    }
}

// An Alt right-press on a zooming surface pans; the release puts the cursor back where the pan
// began and shows it again, however far the pointer moved.
TEST_F(ControlSurfaceRightButtonTest, AltPanPutsThePointerBack)
{
    auto& cursor = CPlatHeadlessCursor::instance();
    CControlSurface* cs = twoLayers("pan", {{"is-zooming-enabled", "true"}});
    // The cursor position as the platform sees it, apart from the view coordinates that the events
    // carry.
    pointerTo(120, 80);
    CAttributeMap press = at(20, 20, true);
    EXPECT_EQ(cs->onMousePressR(press), 0);
    EXPECT_TRUE(cs->isPanning);
    EXPECT_TRUE(cs->pointDrag.isStarted);
    pointerTo(160, 90);
    CAttributeMap release = at(60, 30);
    EXPECT_EQ(cs->onMouseReleaseR(release), 0);
    EXPECT_FALSE(cs->isPanning);
    EXPECT_FALSE(cs->pointDrag.isStarted);
    EXPECT_EQ(cursor.x, 120.0);
    EXPECT_EQ(cursor.y, 80.0);
    EXPECT_FALSE(cursor.isHidden);
    // A pan selects nothing.
    EXPECT_EQ(cs->selection->getSelectedPointCount(false), 0);
}

#if ZIQ_HAVE_X11

namespace {

// Joins the right-button fixture with an X server fixture that gives a second, independent client
// connection (`host`) next to the program's own (`x11`).
class ControlSurfaceRightButtonX11Test : public ControlSurfaceRightButtonTest, public X11HostFixture {
protected:
    void TearDown() override
    {
        // The right-button teardown runs before the program's X11 connection is reset.
        ControlSurfaceRightButtonTest::TearDown();
        x11.reset();
    }

    // The CLIPBOARD selection as UTF8_STRING, asked for on the host's own
    // connection while ours serves it.
    std::string readClipboardAsHost()
    {
        // The requestor is a 1x1 window on the host connection, so the request comes from a client
        // other than the clipboard's owner.
        Display* d = host.get();
        Window const w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        Atom const clipboard = XInternAtom(d, "CLIPBOARD", False);
        Atom const utf8 = XInternAtom(d, "UTF8_STRING", False);
        Atom const property = XInternAtom(d, "ZIQ_TEST_PASTE", False);
        // Asks the clipboard's owner to write the clipboard as UTF8_STRING into ZIQ_TEST_PASTE on
        // that window.
        XConvertSelection(d, clipboard, utf8, property, w, CurrentTime);
        XFlush(d);
        std::string text = "(no answer)";
        // Up to 500 tries of 10 ms each, about five seconds. Each try pumps the program's own
        // display first, because the owner answers only while its events are handled in this
        // thread.
        for (int i = 0; i < 500; ++i) {
            x11->getDisplay()->processEvents();
            XEvent e;
            if (!XCheckTypedWindowEvent(d, w, SelectionNotify, &e)) {
                usleep(10000);
                continue;
            }
            // A property of None means the owner refused the conversion.
            if (e.xselection.property == None)
                return "(refused)";
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // Reads up to 1024 32-bit units and deletes the property as it reads. The text stays
            // "(no answer)" if no SelectionNotify came in time.
            XGetWindowProperty(d, w, property, 0, 1024, True, AnyPropertyType, &type, &format, &count, &after, &data);
            text.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
            break;
        }
        XDestroyWindow(d, w);
        return text;
    }
};

} // namespace

TEST_F(ControlSurfaceRightButtonX11Test, CopiedTextReachesAnotherClient)
{
    // Without an Xvfb server the test is skipped, not failed.
    if (!start())
        GTEST_SKIP() << "no Xvfb";
    CControlSurface* cs = copying("x", {{"min", "20"}, {"max", "20000"}, {"is-log", "true"}});
    pointerTo(500, 50);
    CAttributeMap press = at(500, 50);
    EXPECT_EQ(cs->onMousePressR(press), 0);
    EXPECT_EQ(readClipboardAsHost(), "632.46");
}

#endif
