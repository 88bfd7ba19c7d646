// Size modes: widths and heights as expressions over the reference size,
// the limits, the borders and the parent's compact size and child count.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "UI/LayoutTestSupport.h"

using namespace ziq;
using namespace ziqtest;
using A = CViewArea;

namespace {

// Checks how CViewArea turns each size mode into a width, height or limit, reading inputs written
// straight into area variables with setVar. Family gives each check a root, a parent and two
// children of that parent, one of them scrollable, all sharing one CRecordingHandler, so a child
// can read the parent's compact size and child count. WidthsFollowTheirMode runs a table of Case
// rows, each preparing inputs, applying one X mode to the child and checking the width and mode
// code while Y stays unset. The other tests change limits, counts and references after a mode is
// set and check that the sizes follow.
struct Family {
    CRecordingHandler h;
    std::unique_ptr<A> root{new A(&h, nullptr, false)};
    std::unique_ptr<A> parent{new A(&h, root.get(), false)};
    std::unique_ptr<A> child{new A(&h, parent.get(), false)};
    std::unique_ptr<A> scroll{new A(&h, parent.get(), true)};
};

// setUp may be null when a mode needs no inputs; width is the expected sizeX and modeCode the
// expected sizeModeX.
struct Case {
    const char* name;
    std::function<void(Family&)> setUp; // values the size reads
    std::function<void(A&)> mode;       // applied to the child
    float width;
    int modeCode;
};

TEST(CViewAreaSizeModes, WidthsFollowTheirMode)
{
    // ref(v) builds a setUp that sets only the child's reference width to v.
    auto ref = [](double v) { return [v](Family& f) { setVar(*f.child, A::refSizeX, v); }; };
    const Case cases[] = {
        {"150 % behaves as 100 %", ref(200), [](A& a) { a.setSizeXPercent(1.5); }, 200, A::SizeModePercent},
        {"percent is not rounded", ref(101), [](A& a) { a.setSizeXPercent(0.5); }, 50.5f, A::SizeModePercent},
        {"negative percent", ref(101), [](A& a) { a.setSizeXPercent(-0.5); }, 0, A::SizeModePercent},
        {"percent less margins",
         [](Family& f) {
             // Half of 200 is 100, and subtracting the 5 + 15 outer borders gives 80, so the
             // margins come off the share rather than the reference.
             setVar(*f.child, A::refSizeX, 200);
             f.child->setOuterBorderLeft(5);
             f.child->setOuterBorderRight(15);
         },
         [](A& a) { a.setSizeXPercent(0.5); }, 80, A::SizeModePercent},
        {"manual rounds", nullptr, [](A& a) { a.setSizeXManual(50.5); }, 51, A::SizeModeManual},
        {"manual negative", nullptr, [](A& a) { a.setSizeXManual(-50.5); }, 0, A::SizeModeManual},
        {"negative manual is raised to the minimum", [](Family& f) { f.child->setMinSizeXManual(7); },
         [](A& a) { a.setSizeXManual(-3); }, 7, A::SizeModeManual},
        {"min above max gives max",
         [](Family& f) {
             // A maximum below the minimum wins, so 200 is held to 100.
             f.child->setMinSizeXManual(300);
             f.child->setMaxSizeXManual(100);
         },
         [](A& a) { a.setSizeXManual(200); }, 100, A::SizeModeManual},
        {"balanced share less margins",
         [](Family& f) {
             // 300 / 3 = 100, less 10 of margins, gives 90; with no count set, the next case gets
             // the whole 300 less 10.
             setVar(*f.parent, A::childCount, 3);
             setVar(*f.child, A::refSizeX, 300);
             f.child->setOuterBorderLeft(5);
             f.child->setOuterBorderRight(5);
         },
         [](A& a) { a.setSizeXBalanced(); }, 90, A::SizeModeBalanced},
        {"balanced without counted children",
         [](Family& f) {
             setVar(*f.child, A::refSizeX, 300);
             f.child->setOuterBorderLeft(5);
             f.child->setOuterBorderRight(5);
         },
         [](A& a) { a.setSizeXBalanced(); }, 290, A::SizeModeBalanced},
        {"full-compact grows to the parent's content",
         [](Family& f) {
             // The width is the larger of the parent's compact size and the reference less
             // margins: max(350, 200) = 350 here, and max(150, 210 - 10) = 200 in the next case.
             setVar(*f.parent, A::compactSizeX, 350);
             setVar(*f.child, A::refSizeX, 200);
         },
         [](A& a) { a.setSizeXFullCompact(); }, 350, A::SizeModeFullCompact},
        {"full-compact fills the offer",
         [](Family& f) {
             setVar(*f.parent, A::compactSizeX, 150);
             setVar(*f.child, A::refSizeX, 210);
             f.child->setOuterBorderLeft(6);
             f.child->setOuterBorderRight(4);
         },
         [](A& a) { a.setSizeXFullCompact(); }, 200, A::SizeModeFullCompact},
        {"compact is content plus inner borders",
         [](Family& f) {
             // 40.4 + 3 + 2 = 45.4, which is rounded to 45.
             setVar(*f.child, A::compactSizeX, 40.4);
             f.child->setInnerBorderLeft(3);
             f.child->setInnerBorderRight(2);
         },
         [](A& a) { a.setSizeXCompact(); }, 45, A::SizeModeCompact},
    };
    // A new Family per row keeps each row's settings out of the others.
    for (auto const& c : cases) {
        Family f;
        if (c.setUp)
            c.setUp(f);
        c.mode(*f.child);
        EXPECT_FLOAT_EQ(f.child->get(A::sizeX), c.width) << c.name;
        EXPECT_EQ(f.child->sizeModeX, c.modeCode) << c.name;
        // Only X is set, so Y keeps mode None and size 0.
        EXPECT_EQ(f.child->sizeModeY, A::SizeModeNone) << c.name;
        EXPECT_EQ(f.child->get(A::sizeY), 0) << c.name;
    }
}

TEST(CViewAreaSizeModes, ManualSizeLeavesTheLimitsAlone)
{
    Family f;
    A& a = *f.child;
    a.setSizeXManual(50);
    // A manual size leaves the default limits of 0 and 999999 in place.
    EXPECT_EQ(a.get(A::minSizeX), 0);
    EXPECT_FLOAT_EQ(a.get(A::maxSizeX), 999999);
    // A later minimum raises the width at once, and keeps doing so.
    a.setMinSizeXManual(80);
    EXPECT_FLOAT_EQ(a.get(A::sizeX), 80);
    a.setSizeXManual(60);
    EXPECT_FLOAT_EQ(a.get(A::sizeX), 80);
    // A negative minimum no longer raises the width, so the stored manual 60 shows again.
    a.setMinSizeXManual(-4);
    EXPECT_FLOAT_EQ(a.get(A::sizeX), 60);
    a.setMaxSizeXManual(55);
    EXPECT_FLOAT_EQ(a.get(A::sizeX), 55);
    // The other axis is untouched.
    EXPECT_EQ(a.get(A::minSizeY), 0);
    EXPECT_FLOAT_EQ(a.get(A::maxSizeY), 999999);
}

TEST(CViewAreaSizeModes, SizesFollowLaterChanges)
{
    Family f;
    A& a = *f.child;
    setVar(*f.parent, A::childCount, 3);
    setVar(a, A::refSizeX, 300);
    setVar(a, A::refSizeY, 300);
    a.setSizeXBalanced();
    a.setSizeYBalanced();
    EXPECT_FLOAT_EQ(a.get(A::sizeX), 100);
    // Both axes divide by the parent's one child count.
    EXPECT_FLOAT_EQ(a.get(A::sizeY), 100);
    setVar(*f.parent, A::childCount, 2);
    EXPECT_FLOAT_EQ(a.get(A::sizeX), 150);
    EXPECT_FLOAT_EQ(a.get(A::sizeY), 150);
    // Manual drops the dependence on the count.
    a.setSizeXManual(70);
    setVar(*f.parent, A::childCount, 5);
    EXPECT_FLOAT_EQ(a.get(A::sizeX), 70);
    // Y is still balanced: 300 / 5 = 60.
    EXPECT_FLOAT_EQ(a.get(A::sizeY), 60);

    // Limits as expressions.
    setVar(a, A::refSizeX, 200);
    // The minimum raises the manual 70 to 0.5 * 200 = 100.
    a.setMinSizeXPercent(0.5);
    EXPECT_FLOAT_EQ(a.get(A::minSizeX), 100);
    EXPECT_FLOAT_EQ(a.get(A::sizeX), 100);
    a.setMaxSizeXPercent(0.25);
    EXPECT_FLOAT_EQ(a.get(A::maxSizeX), 50);
    EXPECT_FLOAT_EQ(a.get(A::sizeX), 50); // the maximum wins
    a.setMaxSizeXManual(999999);
    setVar(a, A::compactSizeX, 120);
    a.setInnerBorderLeft(1);
    a.setMinSizeXCompact();
    // The compact minimum is the compact size plus inner borders, 120 + 1 = 121; the balanced one
    // is 200 / 5 = 40.
    EXPECT_FLOAT_EQ(a.get(A::minSizeX), 121);
    a.setMinSizeXBalanced();
    EXPECT_FLOAT_EQ(a.get(A::minSizeX), 40);
}

TEST(CViewAreaSizeModes, ScrollableAreasAddTheScrollerSize)
{
    Family f;
    for (A* a : {f.child.get(), f.scroll.get()}) {
        setVar(*a, A::compactSizeX, 100);
        a->setInnerBorderLeft(2);
        a->setInnerBorderRight(2);
        a->setScrollerSizeX(15);
        a->setSizeXCompact();
    }
    // The unscrollable child ignores its scroller size, so 100 + 2 + 2 = 104; the scrollable one
    // adds 15 and gets 119.
    EXPECT_FLOAT_EQ(f.child->get(A::sizeX), 104);
    EXPECT_FLOAT_EQ(f.scroll->get(A::sizeX), 119);
    f.scroll->setMinSizeXCompact();
    EXPECT_FLOAT_EQ(f.scroll->get(A::minSizeX), 119);
    setVar(*f.parent, A::compactSizeX, 300);
    f.scroll->setSizeXFullCompact();
    // Full-compact takes the parent's compact 300 plus the 15 scroller.
    EXPECT_FLOAT_EQ(f.scroll->get(A::sizeX), 315);
}

TEST(CViewAreaSizeModes, ParentlessAreasGetTheFallbacks)
{
    CRecordingHandler h;
    A root(&h, nullptr, false);
    setVar(root, A::refSizeX, 250);
    setVar(root, A::outerBorderLeft, 10);
    root.setSizeXFullCompact();
    // With no parent, full-compact gives the reference less margins: 250 - 10 = 240.
    EXPECT_FLOAT_EQ(root.get(A::sizeX), 240);
    EXPECT_EQ(root.sizeModeX, A::SizeModeFullCompact);
    root.setMinSizeYManual(12);
    root.setSizeYBalanced();
    // Balanced with no parent ends at the 12 minimum.
    EXPECT_FLOAT_EQ(root.get(A::sizeY), 12);
    root.setMinSizeYBalanced();
    EXPECT_FLOAT_EQ(root.get(A::minSizeY), 12);
    // On a root, the balanced minimum leaves a plain 12 in minSizeY rather than an expression.
    EXPECT_FALSE(root.expressionSystem->hasExpression(root.variables[A::minSizeY]));
}

} // namespace
