// Text views laid out, sized and drawn into sectors: which lines a sector
// draws and where, row fills and text colours, what is left out, the compact
// size, the height limit, scroll ratios and scrolling to a paragraph.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/Layout/CViewArea.h"
#include "UI/Text/TextViewDrawTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class TextViewDraw : public TextViewDrawFixture {
protected:
    // The view drawn into sector (column, row) over black, prepared afresh.
    std::unique_ptr<SectorFixture> paint(CTextView* v, int column = 0, int row = 0)
    {
        v->updateClipRegions();
        return drawn(v, ++frame, column, row, 0);
    }

    // Paragraphs after the first, each updating the size.
    static void addParagraphs(CTextView* v, std::vector<char const*> const& texts)
    {
        for (char const* t : texts)
            v->addParagraph(t, true);
    }

    int frame = 0;
};

// Glyphs of the test font: 6 x 9 pixels, 2 below the line's top, 10 apart.
constexpr int TextViewDrawGlyphTop = 2;
constexpr int TextViewDrawGlyphHeight = 9;

TEST_F(TextViewDraw, SectorsFindTheirLinesByUncentredTops)
{
    // Three lines of 14 from y 120: the second sector row starts inside the
    // first line, the first row above the whole text.
    CTextView* lines =
        textView("lines", {{"outer-border", "L10 T120"}, {"width", "100"}, {"height", "60"}, {"title", "A[BR]B[BR]C"}});
    // One line centred in 100 from y 150: drawn at 43 below its top, found
    // by its key 0.
    CTextView* centred = textView("centred", {{"outer-border", "L200 T150"},
                                              {"width", "100"},
                                              {"height", "100"},
                                              {"text-alignment-v", "center"},
                                              {"title", "A"}});
    layout();
    ASSERT_NEAR(lines->viewAreaTotal.y, 120.0, 1e-9);
    ASSERT_NEAR(centred->viewAreaTotal.y, 150.0, 1e-9);

    auto top = paint(lines, 0, 0);
    EXPECT_EQ(countRed(*top, 10, 122, 6, 6, RedText), 36) << "row 0 draws the first line from above the text";
    auto below = paint(lines, 0, 1);
    EXPECT_EQ(countRed(*below, 10, 128, 6, 3, RedText), 18) << "the line the sector starts in";
    EXPECT_EQ(countRed(*below, 10, 136, 6, 9, RedText), 54) << "the next line";
    EXPECT_EQ(countRed(*below, 10, 150, 6, 9, RedText), 54) << "the last line";

    auto mid = paint(centred, 1, 1);
    EXPECT_EQ(countRed(*mid, 200, 150 + 43 + TextViewDrawGlyphTop, 6, TextViewDrawGlyphHeight, RedText), 54);
    EXPECT_EQ(countRed(*mid, 200, 150, 100, 43, RedText), 0) << "nothing at the uncentred place";
}

TEST_F(TextViewDraw, RowFillsFollowTheSelectAndHoverColours)
{
    // Selected row 1; the hovered row (2, or the selected one) with the
    // hover colour only when it is another row.
    struct Case {
        char const* select;
        char const* hover;
        int hovered;
        int row1; // fill of the selected row
        int row2;
    } const cases[] = {
        {"/SelectRow", "/HoverRow", 2, RedSelectRow, RedHoverRow},
        {"/SelectRow", "", 2, RedSelectRow, 0}, // no hover colour: still filled
        {"", "/HoverRow", 2, RedHoverRow, RedHoverRow},
        {"", "", 2, 0, 0},
        {"/SelectRow", "/HoverRow", 1, RedSelectRow, 0},
    };
    int n = 0;
    for (Case const& c : cases) {
        std::string const name = "list" + std::to_string(n++);
        CTextView* v = textView(name.c_str(), {{"width", "100"},
                                               {"height", "60"},
                                               {"is-paragraph-selectable", "true"},
                                               {"is-paragraph-hoverable", "true"},
                                               {"paragraph-select-color", c.select},
                                               {"paragraph-hover-color", c.hover},
                                               {"title", "a"}});
        addParagraphs(v, {"b", "c"});
        layout();
        ASSERT_TRUE(v->editor->selectParagraph(1));
        v->editor->hoveredParagraph = c.hovered;
        auto s = paint(v);
        SCOPED_TRACE(name);
        EXPECT_EQ(redAt(*s, 90, 7), 0) << "row 0 is not filled";
        EXPECT_EQ(redAt(*s, 90, 14 + 7), c.row1);
        EXPECT_EQ(redAt(*s, 90, 28 + 7), c.row2);
    }
}

TEST_F(TextViewDraw, TextColoursOpacityAndTheEditedRow)
{
    // Row 1 selected: its glyphs in the select-text colour, its inline image
    // in its own; row 2 disabled at half opacity; row 3 in text colour 1.
    CTextView* v = textView("list", {{"width", "200"},
                                     {"height", "80"},
                                     {"is-paragraph-selectable", "true"},
                                     {"paragraph-select-text-color", "/SelectText"},
                                     {"disabled-paragraph-opacity", "0.5"},
                                     {"title", "ab"}});
    addParagraphs(v, {"cd[IMG=is.button#Dot:Mark]", "[N/A]ef", "[C1]gh[/C1]"});
    layout();
    ASSERT_TRUE(v->editor->selectParagraph(1));
    auto s = paint(v);
    EXPECT_EQ(countRed(*s, 0, 0, 120, 14, RedText), 2 * 54);
    EXPECT_EQ(countRed(*s, 0, 14, 120, 14, RedSelectText), 2 * 54);
    EXPECT_EQ(countRed(*s, 0, 14, 120, 14, RedMark), 25) << "the image keeps its colour";
    EXPECT_EQ(countRed(*s, 0, 28, 120, 14, RedText / 2), 2 * 54);
    EXPECT_EQ(countRed(*s, 0, 42, 120, 14, RedText1), 2 * 54);

    // The row under the edit box is left to it.
    v->editedParagraph = 0;
    auto edited = paint(v);
    EXPECT_EQ(countRed(*edited, 0, 0, 120, 14, RedText), 0);
    EXPECT_EQ(countRed(*edited, 0, 14, 120, 14, RedSelectText), 2 * 54);
}

TEST_F(TextViewDraw, ColoursThatDoNotResolveLeaveTheirGlyphsOut)
{
    CTextView* v = textView("label", {{"width", "200"}, {"height", "20"}, {"title", "ab[IMG=is.button#Dot:Mark]"}});
    layout();
    auto before = paint(v);
    EXPECT_EQ(countRed(*before, 0, 0, 120, 20, RedText), 2 * 54);
    // Neither a palette nor a dynamic palette: nothing to draw with.
    root->viewColors->setPalette(nullptr);
    root->viewColors->setDynamicPalette(nullptr);
    auto after = paint(v);
    EXPECT_EQ(countRed(*after, 0, 0, 120, 20, 0), 120 * 20);
}

TEST_F(TextViewDraw, CompactSizeOfTheText)
{
    // "abc": 30 wide, one line of 14; the cursor's room only when editable.
    struct Case {
        double scale;
        char const* readOnly;
        char const* wrapped;
        double width; // -1: none published
        double height;
    } const cases[] = {
        {1.0, "true", "false", 30.0, 14.0},
        {1.0, "false", "false", 32.0, 14.0},
        {2.0, "false", "false", 16.0, 14.0},
        {1.0, "false", "true", -1.0, 14.0},
    };
    int n = 0;
    for (Case const& c : cases) {
        LocalSettings.uiScale = c.scale;
        std::string const name = "label" + std::to_string(n++);
        CTextView* v =
            textView(name.c_str(), {{"is-read-only", c.readOnly}, {"is-text-wrapped", c.wrapped}, {"title", "abc"}});
        SCOPED_TRACE(name);
        double w = 0.0, h = 0.0;
        v->editor->getTextSize(w, h);
        EXPECT_NEAR(h / c.scale, c.height, 1e-9);
        if (c.width < 0)
            EXPECT_EQ(v->getStringAttribute("compact-width"), CString());
        else
            EXPECT_NEAR(v->getDoubleAttribute("compact-width"), c.width, 1e-9);
        EXPECT_NEAR(v->getDoubleAttribute("compact-height"), c.height, 1e-9);
    }
}

// The compact width follows the title as it changes; a width set from
// elsewhere meanwhile is replaced at the next title even when the text's
// own width did not change.
TEST_F(TextViewDraw, CompactSizeFollowsTheTitle)
{
    LocalSettings.uiScale = 1.0;
    CTextView* v = textView("follow", {{"is-read-only", "true"}, {"title", "abc"}});
    struct Step {
        char const* title;
        double setBefore; // 0: none
        double width;
    } const steps[] = {{"abcd", 0, 40.0}, {"dcba", 0, 40.0}, {"abcd", 99.0, 40.0}, {"ab", 0, 20.0}};
    for (Step const& s : steps) {
        SCOPED_TRACE(s.title);
        if (s.setBefore > 0) {
            ASSERT_EQ(v->setAttribute("compact-width", s.setBefore, true), 0);
            ASSERT_NEAR(v->viewArea->get(CViewArea::compactSizeX), s.setBefore, 1e-9);
        }
        ASSERT_EQ(v->setAttribute("title", s.title, true), 0);
        EXPECT_NEAR(v->getDoubleAttribute("compact-width"), s.width, 1e-9);
        EXPECT_NEAR(v->viewArea->get(CViewArea::compactSizeX), s.width, 1e-9);
    }
}

TEST_F(TextViewDraw, MaxTextHeightLimitsTheViewsHeight)
{
    // 60 at scale 1: a text of 40 gets 0.3 more, one of 70 the limit.
    struct Case {
        char const* title;
        char const* spacing;
        char const* second;
        double height;
    } const cases[] = {
        {"a", "12", "b", 40.3},
        {"a[BR]b[BR]c[BR]d[BR]e", "0", nullptr, 60.0},
    };
    int n = 0;
    for (Case const& c : cases) {
        std::string const name = "text" + std::to_string(n++);
        CTextView* v = textView(
            name.c_str(),
            {{"width", "100"}, {"max-text-height", "60"}, {"paragraph-spacing", c.spacing}, {"title", c.title}});
        if (c.second)
            addParagraphs(v, {c.second});
        layout();
        EXPECT_EQ(v->handleViewAreaUpdate(v->viewAreaTotal, v->viewAreaClip), 0);
        EXPECT_NEAR(v->getDoubleAttribute("height"), c.height, 1e-9) << name;
    }
}

TEST_F(TextViewDraw, ScrollRatiosAndOffsets)
{
    // A scrollable view 100 wide: a text that fits, or nearly (a ratio above
    // 0.99 is 1), sets the offsets back to 0; a taller one shows its share.
    struct Case {
        char const* title;
        char const* height;
        char const* innerBorder;
        double ratioY;
        double offsetY; // after an offset of 0.9
    } const cases[] = {
        {"a", "50", "0", 1.0, 0.0},
        {"a[BR]b[BR]c[BR]d[BR]e[BR]f[BR]g", "100", "T1 B2", 1.0, 0.0}, // 100 of 98 + 3
        {"a[BR]b[BR]c[BR]d[BR]e[BR]f[BR]g[BR]h[BR]i[BR]j", "50", "0", 50.0 / 140.0, 1.0 - 50.0 / 140.0},
    };
    int n = 0;
    for (Case const& c : cases) {
        std::string const name = "scroll" + std::to_string(n++);
        CTextView* v = textView(name.c_str(), {{"width", "100"},
                                               {"height", c.height},
                                               {"is-scrollable", "true"},
                                               {"inner-border", c.innerBorder},
                                               {"title", c.title}});
        layout();
        ASSERT_EQ(v->setAttribute("offset-x", 0.5, true), 0);
        ASSERT_EQ(v->setAttribute("offset-y", 0.9, true), 0);
        EXPECT_EQ(v->updateRatio(), 0);
        SCOPED_TRACE(name);
        EXPECT_NEAR(v->getDoubleAttribute("ratio-x"), 1.0, 1e-9);
        EXPECT_NEAR(v->getDoubleAttribute("offset-x"), 0.0, 1e-9);
        EXPECT_NEAR(v->getDoubleAttribute("ratio-y"), c.ratioY, 1e-9);
        EXPECT_NEAR(v->getDoubleAttribute("offset-y"), c.offsetY, 1e-9);
    }
}

TEST_F(TextViewDraw, ScrollingToAParagraphCentresIt)
{
    // Twenty rows of 14 in 50: row 10 (140 to 154) centred.
    CTextView* v = textView("list", {{"width", "100"}, {"height", "50"}, {"is-scrollable", "true"}, {"title", "p0"}});
    for (int i = 1; i < 20; ++i)
        v->addParagraph(("p" + std::to_string(i)).c_str(), true);
    layout();
    EXPECT_EQ(v->updateRatio(), 0);
    double const span = v->getDoubleAttribute("ratio-y");
    ASSERT_NEAR(span, 50.0 / 280.0, 1e-9);
    v->scrollToParagraph = 10;
    EXPECT_EQ(v->doScrollToParagraph(), 0);
    EXPECT_NEAR(v->getDoubleAttribute("offset-y"), (140.0 + 154.0 - 50.0) * 0.5 / 280.0, 1e-9);
    v->scrollToParagraph = 25; // past the text: its end
    EXPECT_EQ(v->doScrollToParagraph(), 0);
    // The layout keeps the ratio to four places.
    EXPECT_NEAR(v->getDoubleAttribute("offset-y"), 1.0 - span, 1e-4);
}

} // namespace

TEST_F(TextViewDraw, AnAreaUpdateOpensTheRequestedKeyboard)
{
    CTextView* v = textView(
        "field", {{"width", "100"}, {"height", "20"}, {"title", "abc"}, {"virtual-keyboard-tag", "ui:keyboard"}});
    layout();
    // A keyboard the view opened before and that is gone, and the one the
    // window shows.
    CAttributeMap created;
    created["window"] = CString("ui.popup-1");
    created["is-local-popup"] = 1;
    ASSERT_EQ(v->runEvent("popup-created", created), 0);
    ASSERT_EQ(window->setAttributeLiteral("last-virtual-keyboard", window->getFullName(), false), 0);
    calls().clear();
    v->isVirtualKeyboardCheckPending = true;
    ASSERT_EQ(v->handleViewAreaUpdate(v->viewAreaTotal, v->viewAreaClip), 0);
    EXPECT_FALSE(v->isVirtualKeyboardCheckPending);
    EXPECT_EQ(calls(), std::vector<std::string>{narrow(window->getFullName()) + ":close-window"});
    ASSERT_EQ(shared->requests.size(), 1u);
    EXPECT_EQ(shared->requests[0].tag, "ui:keyboard");
    EXPECT_EQ(shared->requests[0].attr("window-alignment"), "bottom-local-center");
    // The new keyboard opens later; the gone one is not recorded.
    EXPECT_EQ(narrow(window->getStringAttribute("last-virtual-keyboard")), "");
    // Only a pending request opens one.
    ASSERT_EQ(v->handleViewAreaUpdate(v->viewAreaTotal, v->viewAreaClip), 0);
    EXPECT_EQ(shared->requests.size(), 1u);
}

TEST_F(TextViewDraw, ASelectionIsInvertedFromTheFirstTimeOneShows)
{
    CTextView* v = textView("field", {{"width", "100"}, {"height", "20"}, {"is-read-only", "false"}, {"title", "abc"}});
    layout();
    auto plain = paint(v);
    EXPECT_FALSE(v->selectionRegionsActive);
    v->editor->selectAll(true);
    auto selected = paint(v);
    EXPECT_TRUE(v->selectionRegionsActive);
    EXPECT_NE(redAt(*selected, 7, 7), redAt(*plain, 7, 7)) << "between two glyphs";
    v->editor->resetSelection(false);
    auto cleared = paint(v);
    EXPECT_TRUE(v->selectionRegionsActive);
    EXPECT_EQ(redAt(*cleared, 7, 7), redAt(*plain, 7, 7));
}
