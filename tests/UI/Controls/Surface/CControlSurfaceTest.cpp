// The control surface view as the document loader makes it: what init reads
// once, the read-out attributes it sets, the timer it needs, the ready event
// after the layers, and the layer registry with its settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Objects/DocumentBytes.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/Threads/CTimer.h"
#include "UI/Controls/ParamControllerTestSupport.h"
#include "UI/Controls/Surface/CControlSurfaceVisual.h"
#include "UI/Layout/CViewArea.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Stands in for a layer object: adds its layer when initialised.
class CControlSurfaceTestLayer : public CObject {
public:
    static constexpr char const* Tag = "test:cs-layer";
    static CObject* create() { return new CControlSurfaceTestLayer; }
    // Runs the base init first and returns its error code unchanged; only after it succeeds is a
    // layer registered with the parent surface, named by this object's own "name" attribute. That
    // attribute must therefore be set before init, as makeSurface does.
    long init() override
    {
        if (long err = CObject::init())
            return err;
        // A parent that is not a control surface base gets no layer, and init still returns 0.
        if (auto* cs = dynamic_cast<CControlSurfaceBase*>(getParent()))
            cs->addLayer(getStringAttribute("name"));
        return 0;
    }
};

// Hears "control-surface-ready" and notes how many layers the view had.
class CControlSurfaceTestProbe : public CObject {
public:
    static constexpr char const* Tag = "test:cs-probe";
    static CObject* create() { return new CControlSurfaceTestProbe; }
    static void registerHandlers(CObjectHandlers& handlers)
    {
        CObject::registerHandlers(handlers);
        handlers.regEvent("ready", &_onReady);
    }
    // Handles the probe's "ready" event. It records the watched surface's layer count at the
    // moment the event fires, or -1 when no surface is set, so a test sees both how many events
    // came and after how many layers.
    static long _onReady(CObject* object)
    {
        auto* probe = static_cast<CControlSurfaceTestProbe*>(object);
        probe->seen.push_back(probe->surface ? probe->surface->layers.getItemCount() : -1);
        return 0;
    }
    // makeSurface points this at each new surface before that surface's init, so the count read in
    // _onReady belongs to the surface under test.
    CControlSurfaceBase* surface = nullptr;
    // Has one entry per ready event heard; {2} means exactly one event, fired when two layers
    // existed.
    std::vector<int> seen;
};

using CSAttrs = std::vector<std::pair<std::string, std::string>>;

class ControlSurfaceTest : public ParamControllerFixture {
protected:
    void SetUp() override
    {
        ParamControllerFixture::SetUp();
        // Registers the surface, the timer and both helper classes, so add() and build() can make
        // them by tag.
        ensureClass(CControlSurface::Tag, &CControlSurface::create, &CControlSurfaceEvents::registerHandlers);
        ensureClass(CTimer::Tag, &CTimer::create, &CTimer::registerHandlers);
        ensureClass(CControlSurfaceTestLayer::Tag, &CControlSurfaceTestLayer::create, &CObject::registerHandlers);
        ensureClass(CControlSurfaceTestProbe::Tag, &CControlSurfaceTestProbe::create,
                    &CControlSurfaceTestProbe::registerHandlers);
        // The product's run-time template of its timers.
        DocBytes d;
        // Builds an in-memory document with one root child: a "core:timer" template whose fps and
        // interval are empty. This is the template that the "timer-tag" value "core:timer" set in
        // makeSurface names.
        d.node({}).children(1);
        d.templateLeaf("core:timer", "core:timer", {{"fps", ""}, {"interval", ""}});
        doc = d.bytes();
        CString const name("control-surface-test.xml");
        // The bytes are offered as a memory resource only for the load call and removed
        // afterwards; doc is a member, so the pointer stays valid while loadXMLData reads it.
        CResourceReader::MemoryResList[name] = {doc.data(), int(doc.size())};
        EXPECT_EQ(CObject::SharedObject.get()->loadXMLData(name, true), 0);
        CResourceReader::MemoryResList.erase(name);
        // One probe serves every surface a test makes, and makeSurface repoints its surface field
        // each time.
        probe = static_cast<CControlSurfaceTestProbe*>(build(owner, "probe", CControlSurfaceTestProbe::Tag));
    }

    // A surface under the window as the loader makes it, with one layer
    // object per name; init's code in `err` (then nothing more is done).
    CControlSurface* makeSurface(CSAttrs const& attrs, std::vector<char const*> layerNames = {}, long* err = nullptr,
                                 char const* name = "cs")
    {
        // Each surface needs its own name when a test makes several, as the add-band test does.
        auto* cs = static_cast<CControlSurface*>(add(win, name, CControlSurface::Tag));
        EXPECT_EQ(cs->setAttribute("placement", "overlay", false), 0);
        EXPECT_EQ(cs->setAttribute("timer-tag", "core:timer", false), 0);
        // Test attributes are set after the two defaults, so an entry naming timer-tag replaces
        // the default, as the failing-init test relies on.
        for (auto const& [k, v] : attrs)
            EXPECT_EQ(cs->setAttribute(CString(k.c_str()), CString(v.c_str()), false), 0) << k;
        probe->surface = cs;
        // Subscribes before init, so a ready event raised in any later phase is caught;
        // "control-surface-ready" from the surface is routed to the probe's "ready" handler.
        probe->listenObject(cs->getFullName(), "control-surface-ready", "ready");
        // When err is given, the caller checks the code; otherwise a nonzero code fails the test
        // here.
        long const code = cs->init();
        if (err)
            *err = code;
        else
            EXPECT_EQ(code, 0);
        // On failure the attribute, layer and child phases are skipped, leaving the surface as
        // init left it for the caller to inspect.
        if (code)
            return cs;
        EXPECT_EQ(cs->initAttrs(), 0);
        // Each layer object (layer0, layer1, ...) runs all its init phases, so its addLayer call
        // is done before the surface's initChilds below. The first test expects the ready event to
        // report every layer, so the event comes after this loop.
        for (size_t i = 0; i < layerNames.size(); ++i) {
            CObject* layer = add(cs, ("layer" + std::to_string(i)).c_str(), CControlSurfaceTestLayer::Tag);
            EXPECT_EQ(layer->setAttribute("name", layerNames[i], false), 0);
            EXPECT_EQ(layer->init(), 0);
            EXPECT_EQ(layer->initAttrs(), 0);
            EXPECT_EQ(layer->initChilds(), 0);
        }
        EXPECT_EQ(cs->initChilds(), 0);
        return cs;
    }

    // Whether a view-area update is queued, then clears the mark.
    static bool takeUpdateRequest(CControlSurface* cs)
    {
        // A surface without a view area reads as no request.
        bool const requested = cs->viewArea && cs->viewArea->isUpdateForced;
        if (cs->viewArea)
            cs->viewArea->isUpdateForced = false;
        return requested;
    }

    // Held as a member because the memory resource points into these bytes during the load in
    // SetUp.
    std::vector<uint8_t> doc;
    CControlSurfaceTestProbe* probe = nullptr;
};

} // namespace

TEST_F(ControlSurfaceTest, InitReadsItsConfigurationOnce)
{
    // "r1  r2" has two spaces between the names yet yields exactly two rulers, so a run of spaces
    // makes no empty entry.
    CControlSurface* cs = makeSurface({{"ruler", "r1  r2"},
                                       {"is-simple-xy-param-mode", "true"},
                                       {"is-freehand-mode-allowed", "false"},
                                       {"max-point-number-shown", "4"},
                                       {"freehand-right-button-delta", "3"}},
                                      {"a", "b"});
    ASSERT_EQ(cs->rulers.getItemCount(), 2);
    EXPECT_EQ(narrow(cs->rulers[0].getObjectName()), "r1");
    EXPECT_EQ(narrow(cs->rulers[1].getObjectName()), "r2");
    // Reads true although the attribute says "false". This configuration also sets
    // is-simple-xy-param-mode to true, while the product's attributes below, with that mode false,
    // give false.
    EXPECT_TRUE(cs->isFreehandModeAllowed);
    EXPECT_EQ(cs->maxPointNumberShown, 4);
    EXPECT_EQ(cs->freehandRightButtonDelta, 3.0);
    EXPECT_TRUE(cs->isHoverChanged);
    // With no layout done yet, the surface area width starts at 0.001, not zero.
    EXPECT_EQ(cs->surfaceArea.width, 0.001);

    // The read-outs' starting values.
    EXPECT_EQ(narrow(cs->getStringAttribute("curpos-active-color")), "Default");
    EXPECT_EQ(narrow(cs->getStringAttribute("curpos-alignment")), "bottom");
    // The band selection starts at -1, and each of the four hide flags starts at 1.
    EXPECT_EQ(cs->getIntAttribute("curpos-band-sel"), -1);
    for (char const* name :
         {"curpos-hide-labels", "curpos-hide-spectrum", "curpos-hide-values", "curpos-hide-td-values"})
        EXPECT_EQ(cs->getIntAttribute(name), 1) << name;

    // Outside until the first enter; a right-button drag counts as outside.
    EXPECT_TRUE(cs->getIsMouseOutside());
    // getIsMouseOutside depends on both isMouseOutside and isRightButtonDrag; either one set makes
    // it true.
    cs->isMouseOutside = false;
    EXPECT_FALSE(cs->getIsMouseOutside());
    cs->isRightButtonDrag = true;
    EXPECT_TRUE(cs->getIsMouseOutside());

    // Read once: a later change is not followed.
    EXPECT_EQ(cs->setAttribute("is-export-x", "true", true), 0);
    EXPECT_EQ(cs->setAttribute("max-point-number-shown", "9", true), 0);
    EXPECT_FALSE(cs->isExportX);
    EXPECT_EQ(cs->maxPointNumberShown, 4);

    // Ready once, after both layers were added; the timer is a child that
    // ticks 60 times a second, its rate given over the template's.
    EXPECT_EQ(probe->seen, std::vector<int>{2});
    // autoScrollTimer holds a timer built from the template named by timer-tag and parented to the
    // surface.
    auto* timer = dynamic_cast<CTimer*>(cs->autoScrollTimer.get());
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->getParent(), cs);
    // fps reads "60" although the template left it empty, and the interval follows from it: 1/60,
    // about 0.016667 s.
    EXPECT_EQ(narrow(timer->getStringAttribute("fps")), "60");
    EXPECT_DOUBLE_EQ(timer->getInterval(), 1.0 / 60.0);
    // getLayerByName returns the layer's index, so "b", added second, is 1.
    EXPECT_EQ(cs->getLayerByName("b"), 1);
}

TEST_F(ControlSurfaceTest, AddBandAutoTypesAreReadInWholeGroupsOfThree)
{
    // The attribute is read as comma-separated integers taken three at a time as from, to, type. A
    // trailing partial group is dropped, a non-numeric field reads as 0, and empty fields are
    // skipped with spaces trimmed. For example, " 20 ,, 300, 1,400,900,2" gives 20,300,1 and
    // 400,900,2.
    struct Case {
        char const* text;
        std::vector<std::vector<int>> rules; // from, to, type
    };
    Case const cases[] = {
        {"100,200,3", {{100, 200, 3}}},
        {"100,200,3,4", {{100, 200, 3}}},
        {"100,200", {}},
        {"", {}},
        {"x,y,z", {{0, 0, 0}}},
        {" 20 ,, 300, 1,400,900,2", {{20, 300, 1}, {400, 900, 2}}},
    };
    int n = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets a fresh surface (cs0, cs1, ...), so no rules carry over between cases.
        std::string const name = "cs" + std::to_string(n++);
        CControlSurface* cs = makeSurface({{"add-band-auto-types", c.text}}, {}, nullptr, name.c_str());
        std::vector<std::vector<int>> rules;
        for (int i = 0; i < cs->addBandAutoTypes.getItemCount(); ++i) {
            auto const& r = cs->addBandAutoTypes[i];
            rules.push_back({r.from, r.to, r.type});
        }
        EXPECT_EQ(rules, c.rules);
    }
}

TEST_F(ControlSurfaceTest, ATimerTagNamingNoTemplateFailsInit)
{
    long err = 0;
    // A timer-tag naming no loaded template makes init fail. The first error line names the tag,
    // and no timer is made.
    CControlSurface* cs = makeSurface({{"timer-tag", "test:no-such-timer"}}, {}, &err);
    ASSERT_NE(err, 0);
    auto const errLines = takeLines(err);
    ASSERT_FALSE(errLines.empty());
    EXPECT_NE(errLines[0].find("test:no-such-timer"), std::string::npos) << errLines[0];
    EXPECT_EQ(cs->autoScrollTimer.get(), nullptr);
}

TEST_F(ControlSurfaceTest, TheProductsAttributesLoadWithoutALogLine)
{
    // The log is cleared first, so any line written while the product's attributes load fails the
    // check below, which prints that first line.
    std::vector<std::string>& lines = appData.log.lines;
    lines.clear();
    CControlSurface* cs = makeSurface({{"is-slider-mode", "true"},
                                       {"update-fps", "15"},
                                       {"color-swatch", "^cs-color-swatch"},
                                       {"popup-list-tag", "ui:window-app-popup-list"},
                                       {"csv-table-format", "0"},
                                       {"current-graph-point", "-1"},
                                       {"point-num-tag", "ui:control-surface-point-num"},
                                       {"hairlines-tag", "ui:control-surface-hairlines"},
                                       {"freehand-right-button-delta", "3"},
                                       {"copy-freq-to-clipboard", "{/^?false}"},
                                       {"is-dblclick-add-point", "false"},
                                       {"is-draw-segments", "false"},
                                       {"is-export-x", "false"},
                                       {"is-export-y", "false"},
                                       {"is-export-bw", "false"},
                                       {"is-freehand-mode-allowed", "false"},
                                       {"is-gain-shown", "true"},
                                       {"is-selection-area-enabled", "true"},
                                       {"is-simple-xy-ignore-minmax", "true"},
                                       {"is-simple-xy-param-mode", "false"},
                                       {"is-sweeping-enabled", "true"},
                                       {"is-zooming-enabled", "false"},
                                       {"max-point-number-shown", "0"},
                                       {"max-point-number-shown-groups", "0"},
                                       {"interface-client", "ui.interface-client"},
                                       {"ruler", ""},
                                       {"segment-underlay-color", "/CSSegmentUnderlay"},
                                       {"add-band-auto-types", ""},
                                       {"scroller-base-view-x", ""},
                                       {"scroller-base-view-y", ""},
                                       {"scroller-base-view-y-alt", ""},
                                       {"spectrum-container", ""},
                                       {"zoom-in-label", ""}},
                                      {"group"});
    EXPECT_TRUE(lines.empty()) << (lines.empty() ? std::string() : lines[0]);
    // The value "{/^?false}" reads as false here.
    EXPECT_FALSE(cs->copyFreqToClipboard);
    EXPECT_TRUE(cs->isGainShown);
    EXPECT_TRUE(cs->isSweepingEnabled);
    EXPECT_TRUE(cs->isSimpleXYIgnoreMinMax);
    EXPECT_FALSE(cs->isFreehandModeAllowed);
    // An empty ruler list makes no rulers.
    EXPECT_EQ(cs->rulers.getItemCount(), 0);
    // One ready event, fired after the single "group" layer was added.
    EXPECT_EQ(probe->seen, std::vector<int>{1});
}

TEST_F(ControlSurfaceTest, LayerRegistryAndSettings)
{
    // Two layer objects share one name, and each still adds its own record.
    CControlSurface* cs = makeSurface({}, {"group", "group"});
    ASSERT_NE(cs->viewArea, nullptr);
    // Two layers of one name: each its own record; the first is found.
    EXPECT_EQ(cs->layers.getItemCount(), 2);
    EXPECT_EQ(cs->getLayerByName("group"), 0);
    // Name lookup is case-sensitive, and a miss returns -1.
    EXPECT_EQ(cs->getLayerByName("Group"), -1);
    EXPECT_EQ(cs->getLayerByName("other"), -1);
    // addLayer returns the new record's index, here 2 after the two loaded layers.
    EXPECT_EQ(cs->addLayer("x"), 2);
    // Discards any update request left from setup and addLayer, so each case below sees only its
    // own.
    takeUpdateRequest(cs);

    // Flags with a redraw ask once per change.
    struct Case {
        char const* what;
        void (CControlSurfaceBase::*set)(int, bool);
        bool value;
        bool isRequested;
    };
    // Each setter is applied to layer 0 in turn, so state carries from case to case. Editable,
    // visible and drag-segments ask for an update only when the value changes; sorted and vertical
    // never ask.
    Case const cases[] = {
        {"editable on", &CControlSurfaceBase::setLayerIsEditable, true, true},
        {"editable on again", &CControlSurfaceBase::setLayerIsEditable, true, false},
        {"hidden", &CControlSurfaceBase::setLayerIsVisible, false, true},
        {"visible already hidden", &CControlSurfaceBase::setLayerIsVisible, false, false},
        {"drag segments", &CControlSurfaceBase::setLayerIsDragSegments, true, true},
        {"sorted: no redraw", &CControlSurfaceBase::setLayerIsSorted, true, false},
        {"vertical: no redraw", &CControlSurfaceBase::setLayerIsVertical, true, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        (cs->*c.set)(0, c.value);
        EXPECT_EQ(takeUpdateRequest(cs), c.isRequested);
    }
    EXPECT_TRUE(cs->layers[0].isEditable);
    EXPECT_FALSE(cs->layers[0].isVisible);

    // Display order: by x when sorted, by y when vertical, equal keys by
    // number; the vertical flag alone does not reorder.
    auto& layer = cs->layers[1];
    // Layer 1 gets three points: x 0.9, 0.1, 0.5 and y 0.2, 0.7, 0.2.
    layer.pointCount = 3;
    double const xs[] = {0.9, 0.1, 0.5}, ys[] = {0.2, 0.7, 0.2};
    for (int i = 0; i < 3; ++i) {
        layer.getPoint(i)->x = xs[i];
        layer.getPoint(i)->y = ys[i];
    }
    auto order = [&] {
        std::vector<int> out;
        for (int i = 0; i < layer.pointOrder.getItemCount(); ++i)
            out.push_back(layer.pointOrder[i]);
        return out;
    };
    cs->setLayerIsVertical(1, true);
    // With only the vertical flag set, pointOrder stays empty.
    EXPECT_TRUE(order().empty());
    cs->setLayerIsVertical(1, false);
    cs->setLayerIsSorted(1, true);
    // Sorted by x: 0.1 (point 1), 0.5 (point 2), 0.9 (point 0).
    EXPECT_EQ(order(), (std::vector<int>{1, 2, 0}));
    cs->setLayerIsVertical(1, true);
    // Sorted and vertical orders by y: points 0 and 2 tie at 0.2 and keep number order, then point
    // 1 at 0.7.
    EXPECT_EQ(order(), (std::vector<int>{0, 2, 1}));
    cs->setLayerIsSorted(1, false); // kept until the next reorder
    EXPECT_EQ(order(), (std::vector<int>{0, 2, 1}));

    // The swatch: rebound only when it differs; null unbinds.
    ensureClass(CColorSwatch::Tag, &CColorSwatch::create, &CObject::registerHandlers);
    auto* swatch = static_cast<CColorSwatch*>(build(win, "swatch", CColorSwatch::Tag));
    // Clears requests made so far, so the first swatch bind is checked alone.
    takeUpdateRequest(cs);
    cs->setLayerColorSwatch(2, swatch);
    EXPECT_EQ(cs->layers[2].colorSwatch.get(), swatch);
    EXPECT_TRUE(takeUpdateRequest(cs));
    cs->setLayerColorSwatch(2, swatch);
    EXPECT_FALSE(takeUpdateRequest(cs));
    cs->setLayerColorSwatch(2, nullptr);
    EXPECT_EQ(cs->layers[2].colorSwatch.get(), nullptr);
    // Unbinding also empties the binding's stored object name.
    EXPECT_TRUE(cs->layers[2].colorSwatch.getObjectName().isEmpty());
    EXPECT_TRUE(takeUpdateRequest(cs));
    cs->setLayerColorSwatch(2, nullptr);
    EXPECT_FALSE(takeUpdateRequest(cs));

    // Stored without a redraw.
    cs->setLayerFreeformDrawingPointCount(2, 0);
    cs->setLayerFreeformDrawingDistanceThreshold(2, 0.2);
    cs->setLayerUIParamFilterTypeTextSource(2, "ui.types");
    EXPECT_EQ(cs->layers[2].freeformDrawingPointCount, 0);
    EXPECT_EQ(cs->layers[2].freeformDrawingDistanceThreshold, 0.2);
    EXPECT_EQ(narrow(cs->layers[2].filterTypeTextSource), "ui.types");
    EXPECT_FALSE(takeUpdateRequest(cs));
}
