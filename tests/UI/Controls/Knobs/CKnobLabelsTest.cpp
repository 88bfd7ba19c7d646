// Knob labels: one label per scale value on an arc around the view's
// centre, remade for every new list of values.
#include "UI/Controls/Knobs/CKnobLabels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Core/MainLoopTestSupport.h"
#include "Core/Objects/DocumentBytes.h"
#include "Core/Streams/CResourceReader.h"
#include "UI/Controls/ControlsTestSupport.h"
#include "UI/Params/CValueList.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// A label centre's offset from the labels view's centre, with the UI scale divided out; y grows
// downward, so the middle value's {0, -38} lies straight above the centre.
struct KnobLabelsOffset {
    double x, y;
};

class KnobLabelsTest : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        ensureClass(CKnobLabels::Tag, &CKnobLabels::create, &CKnobLabels::registerHandlers);
        ensureClass(CValueList::Tag, &CValueList::create, &CValueList::registerHandlers);
        // Under a thread owner whose bridge runs through the main loop: the
        // labels hear their list, and old labels go at the next pump.
        ensureClass(CLoopOwner::Tag, &CLoopOwner::create, &CObject::registerHandlers);
        // An 800 x 500 window whose root holds the loop owner, so the labels views the tests add
        // to root are under that owner.
        root = windowRoot("knob-win", {{"palette", "Blue"}, {"width", "800"}, {"height", "500"}},
                          build(holder, "loop", CLoopOwner::Tag));
        // The label template, in the shared tree as the product declares it.
        DocBytes d;
        // Three children, one for each template declared below: the plain label, the non-view, and
        // the wide label.
        d.node({}).children(3);
        d.templateLeaf("test:knob-label", "ui:view", {{"is-click-through", "true"}});
        // Makes a core:object rather than a view; the last case of the missing-template test uses
        // it to get "Unable to create scale labels."
        d.templateLeaf("test:knob-not-a-view", "core:object", {});
        // As the product's: a text wider than the label's place, centred on it.
        d.entry("template", "test:knob-wide-label");
        // The returned position is handed back to endTemplate so the template's bytes are closed
        // around the node and its one child.
        size_t const at = d.beginTemplate("ui:view");
        d.node({{"is-click-through", "true"}}).children(1);
        // With the label 16 wide, a text 34 wide placed at L-9 runs from -9 to 25, so it sticks
        // out 9 on each side and stays centred.
        d.entry("ui:view", "text")
            .leaf({{"placement", "overlay"}, {"width", "34"}, {"height", "100%"}, {"outer-border", "L-9"}});
        d.endTemplate(at);
        doc = d.bytes();
        CString const name("knob-labels-test.xml");
        // The entry holds doc's data pointer and size, so doc is a member that outlives the load;
        // the entry is erased once the templates are in the shared tree.
        CResourceReader::MemoryResList[name] = {doc.data(), int(doc.size())};
        EXPECT_EQ(CObject::SharedObject.get()->loadXMLData(name, true), 0);
        CResourceReader::MemoryResList.erase(name);
    }

    // A labels view of 100 x 80 at `border` in the window of 800 x 500 (by
    // default well inside it) with a value list ".scale" of `values` (none
    // when `values` is null).
    CKnobLabels* makeLabels(char const* name, std::vector<char const*> const* values, long* err = nullptr,
                            char const* tag = "test:knob-label", char const* border = "L100 T100")
    {
        // Attributes are set, then init and initAttrs run, and the ".scale" list is built before
        // initChilds, so the labels are made while the list is already there.
        auto* v = static_cast<CKnobLabels*>(add(root, name, CKnobLabels::Tag));
        for (auto const& [k, value] :
             Attrs{{"placement", "overlay"}, {"width", "100"}, {"height", "80"}, {"outer-border", border}})
            EXPECT_EQ(v->setAttribute(k, value, false), 0);
        // A null tag leaves "knob-labels-label-tag" unset, which the missing-template test relies
        // on.
        if (tag) {
            EXPECT_EQ(v->setAttribute("knob-labels-label-tag", tag, false), 0);
        }
        EXPECT_EQ(v->init(), 0);
        EXPECT_EQ(v->initAttrs(), 0);
        if (values)
            setValues(build(v, "scale", CValueList::Tag), *values, false);
        long const e = v->initChilds();
        // With err given, the initChilds result goes back to the caller unchecked, so tests can
        // expect a failure.
        if (err) {
            *err = e;
        } else {
            EXPECT_EQ(e, 0) << firstLineOf(e);
        }
        // Labels get their totalRect only after layout, and offsets reads those rectangles.
        layout();
        return v;
    }

    static void setValues(CObject* list, std::vector<char const*> const& values, bool expectOk = true)
    {
        CStructArray<CString, 32> entries;
        for (char const* v : values)
            entries.add(CString(v));
        // Each text becomes one entry, in order; an empty vector gives an empty list, which clears
        // the labels.
        long const e = static_cast<CValueList*>(list)->setValues(entries);
        if (expectOk) {
            EXPECT_EQ(e, 0);
        } else {
            isError(e);
        }
    }

    // Each label's centre from the view's centre, in layout units.
    static std::vector<KnobLabelsOffset> offsets(CKnobLabels* v)
    {
        std::vector<KnobLabelsOffset> out;
        // Centre of each label minus centre of the view, divided by the UI scale; at scale 2 a
        // pixel offset of -76 becomes -38.
        CRectangle const& area = v->viewArea->totalRect;
        double const scale = CPicture::getUIScale();
        for (int i = 0; i < v->labels.getItemCount(); ++i) {
            CRectangle const& r = v->labels[i]->viewArea->totalRect;
            out.push_back({(r.x + r.width / 2 - area.x - area.width / 2) / scale,
                           (r.y + r.height / 2 - area.y - area.height / 2) / scale});
        }
        return out;
    }

    static void expectOffsets(CKnobLabels* v, std::vector<KnobLabelsOffset> const& want)
    {
        auto const got = offsets(v);
        // Stops before indexing when the counts differ, so a missing label can't read past the
        // end.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            // 0.01 matches the two decimals the expected offsets are written with.
            EXPECT_NEAR(got[i].x, want[i].x, 0.01) << i;
            EXPECT_NEAR(got[i].y, want[i].y, 0.01) << i;
        }
    }

    std::vector<uint8_t> doc;
};

std::vector<char const*> const KnobLabelsSeven{"0", "10", "20", "30", "40", "50", "60"};
// Every point lies 38 from the centre (30.74² + 22.34² ≈ 38²), left and right halves are mirrored,
// the middle value is straight above, and the two ends sit below the centre.
std::vector<KnobLabelsOffset> const KnobLabelsSevenOffsets{{-30.74, 22.34}, {-37.79, -3.97}, {-25.43, -28.24}, {0, -38},
                                                           {25.43, -28.24}, {37.79, -3.97},  {30.74, 22.34}};

} // namespace

TEST_F(KnobLabelsTest, SevenValuesLieOnTheArcInOrder)
{
    CKnobLabels* v = makeLabels("labels", &KnobLabelsSeven);
    ASSERT_EQ(v->labels.getItemCount(), 7);
    expectOffsets(v, KnobLabelsSevenOffsets);
    for (int i = 0; i < 7; ++i) {
        CView* label = v->labels[i];
        EXPECT_EQ(label->getParent(), v);
        EXPECT_EQ(label->getStringAttribute("title"), KnobLabelsSeven[i]);
        EXPECT_EQ(label->getStringAttribute("text-alignment"), "center");
        // Pixel sizes at UI scale 1; the scale-2 test shows them doubling.
        EXPECT_EQ(label->viewArea->totalRect.width, 16.0);
        EXPECT_EQ(label->viewArea->totalRect.height, 12.0);
    }
}

TEST_F(KnobLabelsTest, AtUIScaleTwoTheArcAndLabelsDoubleWhileTheirAttributesStay)
{
    LocalSettings.uiScale = 2.0;
    CKnobLabels* v = makeLabels("labels", &KnobLabelsSeven);
    // The radius is in pixels: 2 × 38.
    EXPECT_EQ(v->radius, 76.0);
    expectOffsets(v, KnobLabelsSevenOffsets); // in layout units
    CView* label = v->labels[3];
    EXPECT_EQ(label->viewArea->totalRect.width, 32.0);
    EXPECT_EQ(label->viewArea->totalRect.height, 24.0);
    // The attributes keep the layout sizes while the rectangle above is 32 x 24.
    EXPECT_EQ(label->getDoubleAttribute("width"), 16.0);
    EXPECT_EQ(label->getDoubleAttribute("height"), 12.0);
}

// A label that would cross the window's edge moves inward just enough to
// show whole; the others keep their places on the arc.
TEST_F(KnobLabelsTest, ALabelCrossingTheWindowsEdgeMovesInwardJustEnough)
{
    // The view is 100 x 80, so its centre sits 50 right and 40 below the border's L and T values.
    struct Case {
        char const* edge;
        char const* border; // the view's centre 50, 40 further
        char const* tag;
        std::vector<KnobLabelsOffset> offsets;
    };
    // Starts from the seven offsets on the arc and replaces only the entries of the labels that
    // must move.
    auto const arcWith = [](std::vector<std::pair<int, KnobLabelsOffset>> const& moved) {
        std::vector<KnobLabelsOffset> out = KnobLabelsSevenOffsets;
        for (auto const& [i, at] : moved)
            out[size_t(i)] = at;
        return out;
    };
    // Centre x 40: a place's left edge at 40 + x - 8, a wide text's at 40 + x - 17.
    Case const cases[] = {
        {"left", "L-10 T200", "test:knob-label", arcWith({{1, {-32, -3.97}}})},
        {"right", "L710 T200", "test:knob-label", arcWith({{5, {32, -3.97}}})},
        {"top", "L300 T-10", "test:knob-label", arcWith({{2, {-25.43, -24}}, {3, {0, -24}}, {4, {25.43, -24}}})},
        {"bottom", "L300 T440", "test:knob-label", arcWith({{0, {-30.74, 14}}, {6, {30.74, 14}}})},
        {"left, wide text", "L-10 T200", "test:knob-wide-label",
         arcWith({{0, {-23, 22.34}}, {1, {-23, -3.97}}, {2, {-23, -28.24}}})},
        {"top left corner", "L-10 T-10", "test:knob-label",
         arcWith({{1, {-32, -3.97}}, {2, {-25.43, -24}}, {3, {0, -24}}, {4, {25.43, -24}}})},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.edge);
        CKnobLabels* v = makeLabels(c.edge, &KnobLabelsSeven, nullptr, c.tag, c.border);
        expectOffsets(v, c.offsets);
        for (int i = 0; i < 7; ++i) {
            // For the wide template the visible part is the text child, so the bounds are checked
            // on that child when there is one.
            CViewArea const* shown = v->labels[i]->viewArea;
            if (shown->childs.getItemCount() > 0)
                shown = shown->childs[0];
            CRectangle const& r = shown->totalRect;
            EXPECT_GE(r.x, -1e-3) << i;
            EXPECT_GE(r.y, -1e-3) << i;
            EXPECT_LE(r.x + r.width, 800 + 1e-3) << i;
            EXPECT_LE(r.y + r.height, 500 + 1e-3) << i;
            // Moving a label inward keeps its order and text.
            EXPECT_EQ(v->labels[i]->getStringAttribute("title"), KnobLabelsSeven[i]) << i;
        }
    }
}

TEST_F(KnobLabelsTest, OneTwoOrNoValues)
{
    std::vector<char const*> const one{"5"}, two{"lo", "hi"};
    // A single value goes to the top; two values take the arc's two ends, the places of the first
    // and last of seven.
    expectOffsets(makeLabels("one", &one), {{0, -38}});
    expectOffsets(makeLabels("two", &two), {{-30.74, 22.34}, {30.74, 22.34}});
    CKnobLabels* v = makeLabels("none", &KnobLabelsSeven);
    setValues(v->findObject(".scale"), {});
    // The labels list empties at once, but the old label views stay children until drainLoop pumps
    // the main loop.
    EXPECT_EQ(v->labels.getItemCount(), 0);
    drainLoop();
    EXPECT_EQ(v->getChildCount(), 1); // only the list is left
}

TEST_F(KnobLabelsTest, ANewListRemakesEveryLabel)
{
    CKnobLabels* v = makeLabels("labels", &KnobLabelsSeven);
    // The serial tells a newly made label from the old one at the same index.
    uint64_t const firstSerial = v->labels[0]->getSerial();
    std::vector<char const*> renamed{"a", "b", "c", "d", "e", "f", "g"};
    setValues(v->findObject(".scale"), renamed);
    // The old labels are removed at the pump, and layout places the new ones on the same arc.
    drainLoop();
    layout();
    ASSERT_EQ(v->labels.getItemCount(), 7);
    EXPECT_NE(v->labels[0]->getSerial(), firstSerial);
    EXPECT_EQ(v->labels[6]->getStringAttribute("title"), "g");
    EXPECT_EQ(v->getChildCount(), 8); // the list and the new labels
    expectOffsets(v, KnobLabelsSevenOffsets);

    // A refresh with the same texts, as a parameter's list sends on every
    // change, keeps the labels.
    uint64_t const keptSerial = v->labels[0]->getSerial();
    setValues(v->findObject(".scale"), renamed);
    drainLoop();
    layout();
    EXPECT_EQ(v->labels[0]->getSerial(), keptSerial);
    EXPECT_EQ(v->getChildCount(), 8);
}

TEST_F(KnobLabelsTest, WithoutATemplateTheMissingTemplateIsReportedOnlyWhenThereAreValues)
{
    long err = 0;
    // No label tag is set, so the reported template name is empty, but only because there are
    // values to show: the empty list below gives no error.
    makeLabels("untagged", &KnobLabelsSeven, &err, nullptr);
    EXPECT_EQ(firstLineOf(err), "Run-time template '' does not exist.");
    std::vector<char const*> const none;
    makeLabels("untagged-empty", &none, &err, nullptr);
    EXPECT_EQ(err, 0);

    // A template that makes no view.
    makeLabels("not-a-view", &KnobLabelsSeven, &err, "test:knob-not-a-view");
    EXPECT_EQ(firstLineOf(err), "Unable to create scale labels.");
}

TEST_F(KnobLabelsTest, WithoutAScaleListThereAreNoLabels)
{
    // No ".scale" child is built, so there are neither labels nor children at all.
    CKnobLabels* v = makeLabels("labels", nullptr);
    EXPECT_EQ(v->labels.getItemCount(), 0);
    EXPECT_EQ(v->getChildCount(), 0);
}
