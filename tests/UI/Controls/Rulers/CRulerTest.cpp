// The ruler view: its "ruler-stepping" text, the ticks it accepts at the
// ruled view's edges, its reusable label views, the hint it writes, and
// the events it sends whether or not it draws.
#include "UI/Controls/Rulers/CRuler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/MainLoopTestSupport.h"
#include "Core/Objects/DocumentBytes.h"
#include "Core/Streams/CResourceReader.h"
#include "UI/Controls/ControlsTestSupport.h"
#include "UI/Params/CMinMax.h"
#include "UI/Params/CValueList.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Tests CRuler's parsing of "ruler-stepping" text and its numbers, then builds rulers in a window
// and checks tick rows, hairline fractions, label views and titles, the hint text and label-format
// validation. This helper turns parsed items into "{fine,label,coarse}" text so each case compares
// as one string. SetUp loads a small document with the two label templates. makeRuler builds a
// range, the ruler and the ruled view in a shared panel, then runs two passes so the ruler sees
// the ruled view's area. titles and rows read the ruler's labelViews and tickPoints, and
// hairlineUpdates counts recorded "hairlines-update" calls.
std::string rulerSteppingText(CArray<CRulerCalc::CRulerSteppingItem, 32> const& items)
{
    std::string out;
    for (int i = 0; i < items.getItemCount(); ++i) {
        char item[96];
        std::snprintf(item, sizeof item, "{%g,%g,%g}", items[i].fineStep, items[i].labelStep, items[i].coarseStep);
        out += item;
    }
    return out;
}

class RulerTest : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        ensureClass(CRuler::Tag, &CRuler::create, &CRuler::registerHandlers);
        ensureClass(CMinMax::Tag, &CMinMax::create, &CMinMax::registerHandlers);
        ensureClass(CValueList::Tag, &CValueList::create, &CValueList::registerHandlers);
        // Under a thread owner: the ruler hears its range, list and ruled view.
        ensureClass(CLoopOwner::Tag, &CLoopOwner::create, &CObject::registerHandlers);
        root = windowRoot("ruler-win", {{"palette", "Blue"}, {"width", "800"}, {"height", "500"}},
                          build(holder, "loop", CLoopOwner::Tag));
        DocBytes d;
        // One root node with two template leaves. The first is a view usable as a label; the
        // second, tagged "core:object", is used to make label creation fail.
        d.node({}).children(2);
        d.templateLeaf("test:ruler-label", "ui:view", {{"placement", "overlay"}});
        d.templateLeaf("test:ruler-not-a-view", "core:object", {});
        doc = d.bytes();
        CString const name("ruler-test.xml");
        // The document is held in memory only while loading and is erased right after.
        CResourceReader::MemoryResList[name] = {doc.data(), int(doc.size())};
        EXPECT_EQ(CObject::SharedObject.get()->loadXMLData(name, true), 0);
        CResourceReader::MemoryResList.erase(name);
    }

    // A panel of 300 x 201 at (100, 50) holding a range, the ruler and the
    // ruled view "center" beside it.
    CRuler* makeRuler(Attrs attrs, char const* minValue = "0", char const* maxValue = "10", long* err = nullptr)
    {
        // The panel is made once and reused; a test that wants a fresh panel sets panel to nullptr
        // first.
        if (!panel)
            makePanel();
        auto* made = static_cast<CMinMax*>(add(panel, "range", CMinMax::Tag));
        EXPECT_EQ(made->setAttribute("min", minValue, false), 0);
        EXPECT_EQ(made->setAttribute("max", maxValue, false), 0);
        EXPECT_EQ(made->init(), 0);
        EXPECT_EQ(made->initAttrs(), 0);
        EXPECT_EQ(made->initChilds(), 0);
        // range always points at the range made by the latest call.
        range = made;
        Attrs all{{"placement", "left"},
                  {"width", "10"},
                  {"height", "100%"},
                  {"ruled-view", "^center"},
                  {"min-max", "^range"},
                  {"ruler-size", "10"},
                  {"label-size", "13"},
                  {"label-format", "%.0f"},
                  {"label-shift", "3"},
                  {"ruler-stepping", "1/5"},
                  {"is-show-hairlines", "true"},
                  {"label-tag", "test:ruler-label"}};
        // Caller attributes are appended after the defaults, not merged with them.
        for (auto const& a : attrs)
            all.push_back(a);
        // Made after the ruler unless told: its "view-ready" brings the
        // ruler in, and its first area the next pass.
        if (isCenterFirst)
            center = view(panel, "center", {{"placement", "left"}, {"width", "200"}, {"height", "100%"}});
        auto* r = static_cast<CRuler*>(view(panel, "ruler", all, err, CRuler::Tag));
        if (!isCenterFirst)
            center = view(panel, "center", {{"placement", "left"}, {"width", "200"}, {"height", "100%"}});
        // With isLayoutChecked the passes go through layout(). Otherwise updateDelayedOperations'
        // result goes to isError, for rulers whose update is meant to fail.
        for (int pass = 0; pass < 2; ++pass) {
            if (isLayoutChecked)
                layout();
            else
                isError(root->updateDelayedOperations());
        }
        return r;
    }

    void makePanel()
    {
        panel =
            control<CView>(CView::Tag, "panel", {{"outer-border", "L100 T50"}, {"width", "300"}, {"height", "201"}});
    }

    // Recorded calls of "hairlines-update" of the ruler.
    int hairlineUpdates(CRuler* r)
    {
        // The recorder is built, and listens to the ruler given, only on the first call. It counts
        // every recorded call containing ":ping", so callers compare against an earlier count.
        if (!recorder) {
            recorder = build(root, "recorder");
            recorder->listenObject(r->getFullName(), "hairlines-update", "ping");
        }
        int n = 0;
        for (auto const& call : calls())
            n += call.find(":ping") != std::string::npos;
        return n;
    }

    static std::vector<std::string> titles(CRuler* r)
    {
        std::vector<std::string> out;
        for (int i = 0; i < r->labelViews.getItemCount(); ++i)
            out.push_back(r->labelViews[i]->opacity > 0.5 ? narrow(r->labelViews[i]->getStringAttribute("title"))
                                                          : "-");
        return out;
    }

    // The rows of the ticks of a level.
    static std::vector<int> rows(CRuler* r, int level)
    {
        std::vector<int> out;
        // findNode gives null for a level with no ticks, which yields an empty vector.
        auto const* points = r->tickPoints.findNode(level);
        for (int i = 0; points && i < points->value.getItemCount(); ++i)
            out.push_back(points->value[i].y);
        return out;
    }

    std::vector<uint8_t> doc;
    CView* panel = nullptr;
    CView* center = nullptr;
    CMinMax* range = nullptr;
    CObject* recorder = nullptr;
    // Chooses layout() or a bare updateDelayedOperations for makeRuler's two passes.
    bool isLayoutChecked = true;
    // When set, the ruled view is made before the ruler instead of after it.
    bool isCenterFirst = false;
};

} // namespace

TEST(RulerStepping, TextsAndNumbers)
{
    struct Case {
        char const* text;
        bool isOk;
        char const* items;
    } const cases[] = {
        {"", true, ""},
        {"   ", true, ""},
        {"1/6", true, "{1,1,6}"},
        {" 1//6 ", true, "{1,1,6}"},
        {"0.5/1/5 2/10", true, "{0.5,1,5}{2,2,10}"},
        {"x/6", true, "{0,0,6}"},
        {"5./6", true, "{0,0,6}"},
        {"/1/6/", true, "{1,1,6}"},
        {"5", false, ""},
        {"1/2/3/4", false, ""},
        {"1/6 7", false, ""},
        {"1/6 /", false, ""},
    };
    for (Case const& c : cases) {
        CArray<CRulerCalc::CRulerSteppingItem, 32> items;
        // Each parse starts from a non-empty array, so the empty results show that items are
        // cleared, on failure as well.
        items.add(CRulerCalc::CRulerSteppingItem{9, 9, 9});
        EXPECT_EQ(CRuler::parseRulerStepping(CString(c.text), items), c.isOk) << c.text;
        EXPECT_EQ(rulerSteppingText(items), c.items) << c.text;
    }

    struct Number {
        char const* text;
        bool isOk;
        double value;
    } const numbers[] = {
        {"5", true, 5},       {"+5", true, 5},  {"-0,25", true, -0.25}, {".5", true, 0.5},  {"1.5e3", true, 1500},
        {"2E-2", true, 0.02}, {"5.", false, 0}, {"1e", false, 0},       {"1.e5", false, 0}, {"e5", false, 0},
        {"1-2", false, 0},    {"", false, 0},   {"1.2.3", false, 0},    {"--1", false, 0},  {"1e+-2", false, 0},
    };
    for (Number const& n : numbers) {
        double value = -1;
        EXPECT_EQ(CRuler::parseSteppingNumber(CString(n.text), value), n.isOk) << n.text;
        // On failure only the result is checked, not what value holds.
        if (n.isOk) {
            EXPECT_DOUBLE_EQ(value, n.value) << n.text;
        }
    }
}

TEST_F(RulerTest, TicksLieOnTheRuledViewsEdgeFromItsFirstRowToItsLast)
{
    CRuler* r = makeRuler({});
    ASSERT_TRUE(r->isVertical);
    CRectangle const c = center->viewArea->clipRect;
    ASSERT_DOUBLE_EQ(c.height, 201);
    // 10 at the top row, 0 at the last; ticks of 1 every 20 rows, 5 coarse.
    EXPECT_EQ(rows(r, 2), (std::vector<int>{int(c.y), int(c.y) + 200, int(c.y) + 200}));
    EXPECT_EQ(rows(r, 1), (std::vector<int>{int(c.y) + 100}));
    EXPECT_EQ(rows(r, 0).size(), 16u);
    for (auto it = r->tickPoints.begin(); it != r->tickPoints.end(); ++it) {
        for (int i = 0; i < it->value.getItemCount(); ++i)
            EXPECT_EQ(it->value[i].x, int(c.x)) << "a left ruler marks the ruled view's left column";
    }
    EXPECT_EQ(r->viewArea->totalRect.width, 10);

    // Hairlines for others, as fractions of the range from its top.
    CArray<double, 32> coords;
    r->getLineCoords(coords);
    std::vector<double> got;
    for (int i = 0; i < coords.getItemCount(); ++i)
        got.push_back(coords[i]);
    // Fractions are measured from the top. Fine steps come first, then 0.5 for 5, then the range
    // ends, with 1 twice as row y + 200 is above.
    EXPECT_EQ(got, (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.6, 0.7, 0.8, 0.9, 0.5, 0, 1, 1}));

    // A range one row longer puts the minimum below the last row: dropped.
    r->calc.coordStart = 0;
    // With coordEnd 201, value 0 maps to row y + 201, past the last row y + 200, so only the tick
    // of 10 remains at level 2.
    r->calc.coordEnd = c.height;
    r->isCoordRangeExternal = true;
    r->requestUpdate();
    layout();
    EXPECT_EQ(rows(r, 2), (std::vector<int>{int(c.y)}));
}

TEST_F(RulerTest, LabelViewsAreMadeOnceAndTheirTitlesSetOnlyWhenChanged)
{
    CRuler* r = makeRuler({{"is-show-labels", "true"}, {"ruler-stepping", "5/5"}}, "-10", "10");
    // With 5/5 on -10 to 10, labels are made in the order 10, -10, 0, 5, -5.
    EXPECT_EQ(titles(r), (std::vector<std::string>{"10", "-10", "0", "5", "-5"}));
    CView* const fourth = r->labelViews[3];
    CView* const fifth = r->labelViews[4];
    EXPECT_EQ(fourth->getStringAttribute("element"), "3");
    EXPECT_EQ(fourth->getStringAttribute("text-alignment-v"), "center");
    // Left of the ruled view, centred on the tick of 5 (row 50).
    CRectangle const c = center->viewArea->clipRect;
    EXPECT_EQ(fourth->viewArea->totalRect.x, c.x - 13);
    // Twenty units over 200 rows is 10 rows each. Value 5 is 5 units below 10, so it sits at row
    // 50, and the 13-row label starts 6 rows above it (50 - 7 + 1).
    EXPECT_EQ(fourth->viewArea->totalRect.y, c.y + 50 - 7 + 1);
    EXPECT_EQ(fourth->viewArea->totalRect.width, 10);
    EXPECT_EQ(fourth->viewArea->totalRect.height, 13);

    ASSERT_EQ(r->setAttribute("ruler-stepping", "", true), 0);
    layout();
    // With no stepping only three labels remain. The two extra views stay but are hidden rather
    // than removed.
    EXPECT_EQ(titles(r), (std::vector<std::string>{"10", "-10", "0", "-", "-"}));

    // A title changed behind the ruler's back shows whether it sets it again.
    ASSERT_EQ(fourth->setAttribute("title", "mark", true), 0);
    ASSERT_EQ(r->setAttribute("ruler-stepping", "5/5", true), 0);
    // The range becomes 0 to 10, so most label values change.
    ASSERT_EQ(range->setAttribute("min", "0", true), 0);
    layout();
    ASSERT_EQ(r->labelViews.getItemCount(), 5);
    EXPECT_EQ(r->labelViews[3].get(), fourth);
    EXPECT_EQ(r->labelViews[4].get(), fifth);
    // The fourth label stands for 5 again, as it last did, so the ruler leaves the "mark" title
    // alone. It compares against what it last set, not against the view's title.
    EXPECT_EQ(titles(r), (std::vector<std::string>{"10", "0", "0", "mark", "-"}));
    int labels = 0;
    for (int i = 0; i < r->getChildCount(); ++i)
        labels += dynamic_cast<CView*>(r->getChild(i)) != nullptr;
    // No extra children were made: the five reused views are the only views.
    EXPECT_EQ(labels, 5);
}

TEST_F(RulerTest, LabelsOffMakeNoViewAndHairlinesOffStillAnnounce)
{
    CRuler* r = makeRuler({{"is-show-hairlines", "false"}});
    int const before = hairlineUpdates(r);
    ASSERT_EQ(range->setAttribute("max", "20", true), 0);
    layout();
    // Exactly one hairlines-update follows the range change, though hairlines are off.
    EXPECT_EQ(hairlineUpdates(r), before + 1);
    EXPECT_EQ(r->getChildCount(), 0);
    EXPECT_TRUE(r->labelViews.isEmpty());
    EXPECT_TRUE(r->calc.labels.isEmpty());
    // Ticks are still worked out with no labels and no hairlines.
    EXPECT_FALSE(r->tickPoints.isEmpty());
    EXPECT_FALSE(r->prepareDraw());
}

TEST_F(RulerTest, ALabelTemplateThatMakesNoViewFailsTheUpdateAndKeepsNothing)
{
    // A failing ruler stops the layout pass: the ruled view comes first.
    isLayoutChecked = false;
    isCenterFirst = true;
    for (char const* tag : {"test:ruler-not-a-view", "test:ruler-no-such-template"}) {
        SCOPED_TRACE(tag);
        // A fresh panel for each tag, released at the end of the loop.
        panel = nullptr;
        CRuler* r = makeRuler({{"is-show-labels", "true"}, {"label-tag", tag}});
        int const before = hairlineUpdates(r);
        // Two passes show that a repeated failing update also leaves no label view and no child.
        for (int pass = 0; pass < 2; ++pass) {
            r->requestUpdate();
            long const err = root->updateDelayedOperations();
            EXPECT_NE(err, 0);
            if (std::string(tag) == "test:ruler-not-a-view") {
                // A template that makes a non-view gives this message. A missing template's error
                // is only checked through isError.
                EXPECT_NE(firstLineOf(err).find("Unable to create a label."), std::string::npos);
            } else {
                isError(err);
            }
            EXPECT_TRUE(r->labelViews.isEmpty());
            EXPECT_EQ(r->getChildCount(), 0);
            EXPECT_FALSE(r->tickPoints.isEmpty());
        }
        // A failing update sends no hairlines-update.
        EXPECT_EQ(hairlineUpdates(r), before);
        panel->release();
    }
}

TEST_F(RulerTest, TheHintNamesTheListAtEveryPlaceholder)
{
    makePanel();
    auto* names = static_cast<CValueList*>(build(panel, "names", CValueList::Tag));
    CStructArray<CString, 32> lr;
    lr.add(CString("L"));
    lr.add(CString("R{x}"));
    ASSERT_EQ(names->setValues(lr), 0);
    CRuler* r = makeRuler(
        {{"is-export-channels-to-hint", "true"}, {"audio-routing-labels", "^names"}, {"hint", "In %s; out %s"}});
    // Every %s becomes the list's names joined by ", ", and "R{x}" passes through unchanged.
    EXPECT_EQ(narrow(r->getStringAttribute("hint")), "In L, R{x}; out L, R{x}");
    ASSERT_EQ(names->setValues(CStructArray<CString, 32>()), 0);
    // Emptying the list rewrites the hint to "N/A" at each placeholder, with no layout pass in
    // between.
    EXPECT_EQ(narrow(r->getStringAttribute("hint")), "In N/A; out N/A");
}

TEST_F(RulerTest, AFormatThatCouldReadPastItsNumberIsReplacedAndLogged)
{
    CRuler* r = makeRuler({});
    EXPECT_EQ(r->calc.labelFormat, "%.0f");
    // A string conversion, %n, or two conversions each make the ruler fall back to "%g" and log
    // once, so three logs in all.
    for (char const* bad : {"%s", "%n", "%f %f"}) {
        ASSERT_EQ(r->setAttribute("label-format", bad, true), 0);
        EXPECT_EQ(r->calc.labelFormat, "%g") << bad;
    }
    EXPECT_EQ(countLog("Invalid label-format"), 3);
    // Literal text and one floating conversion are kept as they are.
    for (char const* good : {"%.1f dB", "dB", "", "%.6lf"}) {
        ASSERT_EQ(r->setAttribute("label-format", good, true), 0);
        EXPECT_EQ(r->calc.labelFormat, good);
    }
    // The accepted formats add no log, and an empty format is kept as empty.
    EXPECT_EQ(countLog("Invalid label-format"), 3);
}
