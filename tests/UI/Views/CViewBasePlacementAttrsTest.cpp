// Placement attributes: keywords, the number grammar and the scale, the
// percent forms, "match", "full-compact" and the failures of word lists.
#include "UI/PlacementTestSupport.h"

using namespace ziq;
using namespace ziqtest;
using A = CViewArea;

namespace {

// Fixture that builds a root view and one child "v" marked scrollable, then fixes v's reference
// size at 200 by 100, so every percentage below is taken of those two numbers: 50% of the width is
// 100 and 25% of the height is 25.
class PlacementAttrs : public PlacementFixture {
protected:
    // The base SetUp runs before any view is built, and the reference sizes are written last, onto
    // v's own area.
    void SetUp() override
    {
        PlacementFixture::SetUp();
        root = rootView();
        // The "is-scrollable" flag matters later: a child of v given "scroller-v" keeps that
        // placement, while one under a non-scrolling parent is turned inline.
        v = view(root, "v", {{"is-scrollable", "true"}});
        // The size a percentage is taken of.
        setVar(*v->viewArea, A::refSizeX, 200);
        // With a reference height of 100, "full", "100%" and "150%" all store 100, so a percentage
        // above 100 does not grow past the reference.
        setVar(*v->viewArea, A::refSizeY, 100);
    }

    CTestView* root = nullptr;
    CTestView* v = nullptr;
};

// At scale 2 each attribute text is set on v, then the stored variable and the presence of a
// console line are checked. Lengths are doubled ("100" gives 200, min-width "12" gives 24,
// "+2.5E1" is 25 and gives 50). Percentages are not scaled. Offsets and ratios are not scaled
// either ("10" stays 10). Every case returns an empty error string, even the logged ones.
TEST_F(PlacementAttrs, NumbersSpellTheWholeTextAndOnlyLengthsScale)
{
    ScaleScope scale(2);
    // One row: the attribute, its text, the area variable it lands in, the value expected there,
    // and whether a console line is expected.
    struct Case {
        char const* attr;
        char const* text;
        A::EVariable slot;
        float expected;
        bool logs;
    };
    // A comma reads as the decimal point ("1,5" is 1.5, doubled to 3). Texts the number grammar
    // refuses ("20px", "5.", a leading space, "Full", "50 %", "50%%") store 0 and log. An empty
    // compact-height, an "x" offset and a "half" ratio fall back silently (0, 0 and 1).
    Case const cases[] = {
        {"width", "100", A::sizeX, 200, false},
        {"width", "1,5", A::sizeX, 3, false},
        {"width", "50%", A::sizeX, 100, false}, // half of 200, not scaled
        {"width", "-20", A::sizeX, 0, false},   // -40 raised to 0
        {"width", "20px", A::sizeX, 0, true},
        {"width", "5.", A::sizeX, 0, true},
        {"width", " 5", A::sizeX, 0, true},
        {"width", "Full", A::sizeX, 0, true},
        {"width", "+2.5E1", A::sizeX, 50, false},
        {"height", "full", A::sizeY, 100, false},
        {"height", "100%", A::sizeY, 100, false},
        {"height", "150%", A::sizeY, 100, false},
        {"height", "%", A::sizeY, 0, true},
        {"height", "50 %", A::sizeY, 0, true},
        {"height", "50%%", A::sizeY, 0, true},
        {"min-width", "full", A::minSizeX, 0, true},
        {"min-width", "12", A::minSizeX, 24, false},
        {"min-height", "25%", A::minSizeY, 25, false},
        {"max-width", "compact", A::maxSizeX, 0, true},
        {"max-width", "40%", A::maxSizeX, 80, false},
        {"max-height", "30", A::maxSizeY, 60, false},
        {"compact-width", "7", A::compactSizeX, 14, false},
        {"compact-height", "", A::compactSizeY, 0, false},
        {"scroller-width", "22", A::scrollerSizeX, 44, false},
        {"offset-x", "10", A::virtualOffsetX, 10, false},
        {"offset-y", "x", A::virtualOffsetY, 0, false},
        {"ratio-x", "0.5", A::virtualRatioX, 0.5f, false},
        {"ratio-y", "half", A::virtualRatioY, 1, false},
        // Numbers past the double range read as infinity: refused, logged.
        {"offset-x", "1e999", A::virtualOffsetX, 0, true},
        {"offset-y", "-1e999", A::virtualOffsetY, 0, true},
        {"scroller-width", "1e999", A::scrollerSizeX, 0, true},
        {"scroller-height", "1e999", A::scrollerSizeY, 0, true},
        {"ratio-x", "1e999", A::virtualRatioX, 1, true},
        {"compact-width", "1e999", A::compactSizeX, 0, true},
        {"width", "1e999", A::sizeX, 24, true}, // 0, raised to the minimum width
        {"max-height", "1e999", A::maxSizeY, 0, true},
    };
    // The console is cleared before each case, so the log check sees only that one assignment's
    // lines.
    for (Case const& c : cases) {
        console.lines.clear();
        EXPECT_EQ(set(v, c.attr, c.text), "") << c.attr << " " << c.text;
        EXPECT_FLOAT_EQ(var(v, c.slot), c.expected) << c.attr << " '" << c.text << "'";
        EXPECT_EQ(!console.lines.empty(), c.logs) << c.attr << " '" << c.text << "'";
    }
    // The line for a word that is no keyword names the view.
    console.lines.clear();
    set(v, "width", "wide");
    // The word "wide" produces exactly one line.
    ASSERT_EQ(console.lines.size(), 1u);
    // The line is the message, then " // ", then the view's full name.
    EXPECT_EQ(console.lines[0], "Unreadable size 'wide' of 'width', using 0 // " + narrow(v->getFullName()));

    // A ratio written back as a number reaches the area through its text,
    // with four decimals.
    ASSERT_EQ(v->setAttribute("ratio-x", 0.123456, true), 0);
    // Through its text, 0.123456 becomes 0.1235, and that is the value the area reads.
    EXPECT_FLOAT_EQ(var(v, A::virtualRatioX), 0.1235f);

    // Unreadable ratios and minimum ratios take their defaults.
    set(v, "min-ratio-x", "0.25");
    EXPECT_DOUBLE_EQ(v->viewArea->virtualMinRatioX, 0.25);
    set(v, "min-ratio-x", "n/a");
    // An unreadable minimum ratio resets to DefaultMinRatio rather than keeping the earlier 0.25.
    EXPECT_DOUBLE_EQ(v->viewArea->virtualMinRatioX, A::DefaultMinRatio);
}

// Keywords are matched exactly, so a capital letter, a leading space or an empty text is refused.
// Each failure returns "Invalid <attribute> '<text>'." and leaves the area unchanged. Each
// accepted word maps to a fixed code.
TEST_F(PlacementAttrs, KeywordsCompareExactly)
{
    struct Case {
        char const* attr;
        char const* text;
        char const* error; // empty: accepted
    };
    Case const cases[] = {
        {"placement", "Left", "Invalid placement 'Left'."},
        {"placement", " left", "Invalid placement ' left'."},
        {"placement", "", "Invalid placement ''."},
        {"alignment-h", "top", "Invalid alignment-h 'top'."},
        {"alignment-v", "left", "Invalid alignment-v 'left'."},
        {"inline-alignment-h", "bottom", "Invalid inline-alignment-h 'bottom'."},
        {"inline-alignment-v", "right", "Invalid inline-alignment-v 'right'."},
    };
    set(v, "placement", "right");
    set(v, "alignment-h", "right");
    // Every row here is a failure, and each must return its own message.
    for (Case const& c : cases)
        EXPECT_EQ(set(v, c.attr, c.text), c.error) << c.attr;
    // Failures leave the area as it was.
    EXPECT_EQ(v->viewArea->placement, A::PlacementRight);
    // The earlier "right" still holds after the failures, and "right" is stored as alignmentX 1.
    EXPECT_EQ(v->viewArea->alignmentX, 1);

    char const* const placements[] = {"inline", "full", "top", "bottom", "left", "right", "overlay", "window-overlay"};
    // The eight placement words take codes 1 to 8 in list order, from inline as 1 to
    // window-overlay as 8.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(set(v, "placement", placements[i]), "");
        EXPECT_EQ(v->viewArea->placement, i + 1) << placements[i];
    }
    EXPECT_EQ(set(v, "alignment-v", "bottom"), "");
    EXPECT_EQ(set(v, "inline-alignment-h", "center"), "");
    EXPECT_EQ(set(v, "inline-alignment-v", "top"), "");
    // Vertical "bottom" is 1, horizontal "center" is 0, and vertical "top" is -1.
    EXPECT_EQ(v->viewArea->alignmentY, 1);
    EXPECT_EQ(v->viewArea->inlineAlignmentX, 0);
    EXPECT_EQ(v->viewArea->inlineAlignmentY, -1);

    // A scroller under a parent that does not scroll becomes inline; one
    // under a scrolling parent keeps its code.
    CTestView* plain = view(root, "plain");
    // "plain" has no scrollable flag, so its child's scroller-v placement is stored as inline. The
    // child is reached through plain's first area child.
    EXPECT_EQ(set(view(plain, "s"), "placement", "scroller-v"), "");
    EXPECT_EQ(plain->viewArea->childs[0]->placement, A::PlacementInline);
    CTestView* inScroller = view(v, "s");
    EXPECT_EQ(set(inScroller, "placement", "scroller-v"), "");
    EXPECT_EQ(inScroller->viewArea->placement, A::PlacementScrollerV);

    // The root view takes any text without a word.
    EXPECT_EQ(set(root, "placement", "nowhere"), "");
    // The root accepts even "nowhere" with no error and stays full.
    EXPECT_EQ(root->viewArea->placement, A::PlacementFull);

    // Only "true" and "1" read as true for both flags; "yes" is false.
    for (auto [text, expected] : {std::pair{"true", true}, {"1", true}, {"yes", false}, {"false", false}}) {
        set(v, "is-new-inline-row", text);
        set(v, "is-inline-vertical", text);
        EXPECT_EQ(v->viewArea->isNewInlineRow, expected) << text;
        EXPECT_EQ(v->viewArea->isInlineChildsVertical, expected) << text;
    }
}

// "placement-match" names the view to follow, relative to this one. "^button" from m finds its
// sibling, and "^" from inner finds inner's parent. An empty name, a name that resolves to
// nothing, or one that resolves to a non-view fails with "Invalid match". After such a failure the
// placement stays None and matchArea stays null.
TEST_F(PlacementAttrs, MatchFollowsTheNamedViewAndIgnoresSizes)
{
    CTestView* sibling = view(root, "button");
    CTestView* m = view(root, "m");
    // No "placement-match" has been set yet, so the name quoted in the message is empty.
    EXPECT_EQ(set(m, "placement", "match"), "Invalid match ''.");
    m->setAttribute("placement-match", "^nothing", false);
    EXPECT_EQ(set(m, "placement", "match"), "Invalid match '^nothing'.");
    m->setAttribute("placement-match", "^^", false);
    EXPECT_EQ(set(m, "placement", "match"), "Invalid match '^^'."); // a plain object, not a view
    EXPECT_EQ(m->viewArea->placement, A::PlacementNone);
    EXPECT_EQ(m->viewArea->matchArea, nullptr);

    m->setAttribute("placement-match", "^button", false);
    EXPECT_EQ(set(m, "placement", "match"), "");
    EXPECT_EQ(m->viewArea->placement, A::PlacementMatch);
    EXPECT_EQ(m->viewArea->matchArea, sibling->viewArea);

    CTestView* inner = view(sibling, "inner");
    inner->setAttribute("placement-match", "^", false);
    // From inner, "^" resolves to its parent "button", the same area m matched above.
    EXPECT_EQ(set(inner, "placement", "match"), "");
    EXPECT_EQ(inner->viewArea->matchArea, sibling->viewArea);

    // Sizes of a matched view change nothing.
    for (char const* text : {"40", "50%", "full", "full-compact"}) {
        set(m, "width", text);
        set(m, "height", text);
    }
    // None of the four size texts, full-compact included, gave m a size mode.
    EXPECT_EQ(m->viewArea->sizeModeX, A::SizeModeNone);
    EXPECT_EQ(m->viewArea->sizeModeY, A::SizeModeNone);
}

// On an inline view, full-compact docks the view. Width turns it into a top view and height into a
// left one, and both the placement attribute text and the area code are rewritten. An overlay view
// keeps its placement and only takes the size mode.
TEST_F(PlacementAttrs, FullCompactDocksAnInlineView)
{
    CTestView* w = view(root, "w", {{"placement", "inline"}});
    EXPECT_EQ(set(w, "width", "full-compact"), "");
    // The attribute itself now reads "top", not only the area code.
    EXPECT_EQ(narrow(w->getStringAttribute("placement")), "top");
    EXPECT_EQ(w->viewArea->placement, A::PlacementTop);
    EXPECT_EQ(w->viewArea->sizeModeX, A::SizeModeFullCompact);

    CTestView* h = view(root, "h", {{"placement", "inline"}});
    EXPECT_EQ(set(h, "height", "full-compact"), "");
    EXPECT_EQ(narrow(h->getStringAttribute("placement")), "left");
    EXPECT_EQ(h->viewArea->placement, A::PlacementLeft);
    EXPECT_EQ(h->viewArea->sizeModeY, A::SizeModeFullCompact);

    CTestView* o = view(root, "o", {{"placement", "overlay"}});
    EXPECT_EQ(set(o, "width", "full-compact"), "");
    EXPECT_EQ(narrow(o->getStringAttribute("placement")), "overlay");
    EXPECT_EQ(o->viewArea->placement, A::PlacementOverlay);
    EXPECT_EQ(o->viewArea->sizeModeX, A::SizeModeFullCompact);

    // After each word is set through both width and min-width, sizeModeX is the mode named by that
    // word.
    for (auto [text, mode] : {std::pair{"balanced", A::SizeModeBalanced}, {"compact", A::SizeModeCompact}}) {
        set(o, "width", text);
        set(o, "min-width", text);
        EXPECT_EQ(o->viewArea->sizeModeX, mode) << text;
    }
}

// "auto" keeps compact-width automatic only while it is still automatic. Once a number has been
// set, "auto" leaves the flag off and the value at 30. An empty text then stores 0.
TEST_F(PlacementAttrs, CompactWidthAutoKeepsAFixedValue)
{
    // Scale 1, so 30 is stored as 30.
    ScaleScope scale(1);
    EXPECT_TRUE(v->viewArea->isCompactSizeXAuto);
    set(v, "compact-width", "auto");
    EXPECT_TRUE(v->viewArea->isCompactSizeXAuto);
    set(v, "compact-width", "30");
    set(v, "compact-width", "auto");
    EXPECT_FALSE(v->viewArea->isCompactSizeXAuto);
    EXPECT_FLOAT_EQ(var(v, A::compactSizeX), 30);
    set(v, "compact-width", "");
    EXPECT_FLOAT_EQ(var(v, A::compactSizeX), 0);
}

} // namespace
