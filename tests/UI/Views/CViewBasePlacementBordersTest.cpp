// Border and spread texts: the token language, scaling and rounding per
// token, the stop at a malformed number, and the order of the inner-border
// setters.
#include "UI/PlacementTestSupport.h"

using namespace ziq;
using namespace ziqtest;
using A = CViewArea;

namespace {

// Fixture holding one view "v" under a fresh root. It offers a helper that runs the border parser
// straight into four sides.
class PlacementBorders : public PlacementFixture {
protected:
    void SetUp() override
    {
        PlacementFixture::SetUp();
        v = view(rootView(), "v");
    }

    struct Sides {
        double left, top, right, bottom;
    };

    // Starts from four zeros and passes the rounded and scaled flags through unchanged, so the
    // result shows exactly what the parser wrote.
    Sides parse(char const* text, bool rounded, bool scaled) const
    {
        Sides s{};
        v->convertStringToBorders(text, s.left, s.top, s.right, s.bottom, rounded, scaled);
        return s;
    }

    CTestView* v = nullptr;
};

// A bare number sets all four sides, and the letters L, T, R, B or their pairs pick sides. A later
// token overrides an earlier one, while a "*" token adds to the current value. Trace of "3 B4 *LT1
// *RB-1": 3 everywhere, then bottom 4, then left and top 3+1=4, then right 3-1=2 and bottom 4-1=3,
// giving {4,4,2,3}.
TEST_F(PlacementBorders, TextsGiveTheFourSides)
{
    struct Case {
        char const* text;
        double scale;
        bool rounded; // as "inner-border" and "outer-border"; "spread" is not
        Sides expected;
    };
    // At scale 1.25 each token is scaled and rounded on its own. Tracing the same text: 3 becomes
    // 3.75 and rounds to 4, B4 becomes 5, *LT1 becomes 1.25 and rounds to 1, and *RB-1 becomes -1.
    // That gives {5,5,3,4}. Unrounded, "T3 B-5" keeps 3.75 and -6.25.
    Case const cases[] = {
        {"4", 1, true, {4, 4, 4, 4}},
        {"", 1, true, {0, 0, 0, 0}},
        {"LR5", 1, true, {5, 0, 5, 0}},
        {"T12 L4", 1, true, {4, 12, 0, 0}},
        {"LR8 TB5", 1, true, {8, 5, 8, 5}},
        {"3 B4 *LT1 *RB-1", 1, true, {4, 4, 2, 3}},
        {"3 B4 LR0 *LT1 *RB-1", 1, true, {1, 4, -1, 3}},
        {"3 B4 LR4 LR0 LR4 *LT1 *RB-1", 1, true, {5, 4, 3, 3}},
        {"T3 B-5", 1, true, {0, 3, 0, -5}},
        {"L-3", 1, true, {-3, 0, 0, 0}},
        {"+7", 1, true, {7, 7, 7, 7}},
        {"lr2", 1, true, {2, 0, 2, 0}},
        {"L10 T5x R3", 1, true, {10, 0, 0, 0}},
        {"L5.", 1, true, {0, 0, 0, 0}},
        {"L.5", 1, false, {0.5, 0, 0, 0}},
        {"L.5", 1, true, {1, 0, 0, 0}},
        {"3 B4 *LT1 *RB-1", 1.25, true, {5, 5, 3, 4}},
        {"T3 B-5", 1.25, false, {0, 3.75, 0, -6.25}},
        // Not numbers the grammar takes: 0, without a log line.
        {"L1.2.3 T5-1 R4", 1, true, {0, 0, 4, 0}},
        {"L  *  R2", 1, true, {0, 0, 2, 0}},
    };
    // Each case sets its own scale, clears the console and parses with scaling on.
    for (Case const& c : cases) {
        ScaleScope scale(c.scale);
        console.lines.clear();
        Sides s = parse(c.text, c.rounded, true);
        EXPECT_DOUBLE_EQ(s.left, c.expected.left) << c.text;
        EXPECT_DOUBLE_EQ(s.top, c.expected.top) << c.text;
        EXPECT_DOUBLE_EQ(s.right, c.expected.right) << c.text;
        EXPECT_DOUBLE_EQ(s.bottom, c.expected.bottom) << c.text;
        // Only "L10 T5x R3" may log. That text stops at T5x and keeps the left side already read.
        // Every other malformed text in the table gives zeros without a line.
        EXPECT_EQ(console.lines.empty(), std::string(c.text) != "L10 T5x R3") << c.text;
    }
    console.lines.clear();
    // These two texts both log. The line quotes the whole text and ends with the view's name after
    // " // ".
    parse("L2 ++3 R4", true, true);
    parse("L2 3,5", true, true);
    ASSERT_EQ(console.lines.size(), 2u);
    EXPECT_EQ(console.lines[0], "Invalid border syntax: 'L2 ++3 R4' (2) // " + narrow(v->getFullName()));
}

// The handlers go through the same parser with their own rounding: inner-border and outer-border
// round, and spread keeps fractions.
TEST_F(PlacementBorders, HandlersSetTheAreaWithTheirRounding)
{
    ScaleScope scale(1.25);
    EXPECT_EQ(set(v, "inner-border", "3 B4 *LT1 *RB-1"), "");
    double l, t, r, b;
    v->viewArea->getInnerBorder(l, t, r, b);
    EXPECT_EQ((std::vector<double>{l, t, r, b}), (std::vector<double>{5, 5, 3, 4}));

    EXPECT_EQ(set(v, "outer-border", "L.5 T1.4"), "");
    EXPECT_FLOAT_EQ(var(v, A::outerBorderLeft), 1); // 0.625 rounds to 1
    EXPECT_FLOAT_EQ(var(v, A::outerBorderTop), 2);  // 1.75 rounds to 2

    EXPECT_EQ(set(v, "spread", "T3 B-5"), "");
    EXPECT_DOUBLE_EQ(v->viewArea->spreadTop, 3.75);
    EXPECT_DOUBLE_EQ(v->viewArea->spreadBottom, -6.25);
    EXPECT_DOUBLE_EQ(v->viewArea->spreadLeft, 0);

    // The parse stops, and the sides read so far still apply.
    EXPECT_EQ(set(v, "spread", "L4 T5x R3"), "");
    EXPECT_DOUBLE_EQ(v->viewArea->spreadLeft, 5);
    EXPECT_DOUBLE_EQ(v->viewArea->spreadTop, 0);
}

// isShrinking is true only when the next value is below the current one. 4 - 1e-17 equals 4 as a
// double, so it counts as not shrinking.
TEST_F(PlacementBorders, ShrinkingInnerBordersGoFirst)
{
    // From 4 to 2 the right (bottom) side goes before the left (top) one;
    // growing or equal sides keep left before right.
    struct Case {
        double next, current;
        bool shrinking;
    };
    for (Case c :
         {Case{2, 4, true}, Case{4, 2, false}, Case{4, 4, false}, Case{-1, 0, true}, Case{4 - 1e-17, 4, false}})
        EXPECT_EQ(CViewBasePlacement::isShrinking(c.next, c.current), c.shrinking) << c.next << " " << c.current;

    ScaleScope scale(1);
    // The sequence 4, 2, 2, "R1 B7" covers a shrink, an equal step and a mixed change. After each
    // step the area's inner border must equal a direct parse of the same text.
    for (char const* text : {"4", "2", "2", "R1 B7"}) {
        set(v, "inner-border", text);
        double l, t, r, b, el, et, er, eb;
        v->viewArea->getInnerBorder(l, t, r, b);
        parse(text, true, true);
        v->convertStringToBorders(text, el, et, er, eb, true, true);
        EXPECT_EQ((std::vector<double>{l, t, r, b}), (std::vector<double>{el, et, er, eb})) << text;
    }
}

} // namespace
