/*
 * Tests how a view's colour table resolves names through its root table's palette. A full name is
 * the base name, then the given name, then "_" and the colour state: "Text" under "Button" gives
 * "ButtonText", and a leading "/" drops the base, so "/Indicator" under "Hover" gives
 * "Indicator_Hover". Setting a name, slot or state only marks the table, and the next getColor or
 * update resolves it. Indexes run over states times names, and bad indexes fall back to the
 * palette's default colour with a logged line. A palette swap on the root is followed without
 * marking the view.
 */
#include <gtest/gtest.h>

#include "UI/DrawingTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// A root table on a palette and a view table following it.
struct ColorsFixture {
    test::RecordingConsole log;
    CPalette palette;
    CViewColors root;
    CViewColors view;

    ColorsFixture()
    {
        // Each name becomes a flat colour in the palette, and the tests compare the results by
        // pointer.
        for (auto [name, red] : std::vector<std::pair<char const*, int>>{{"Default", 1},
                                                                         {"Panel", 2},
                                                                         {"Panel_Hover", 3},
                                                                         {"Indicator_Hover", 4},
                                                                         {"Button", 5},
                                                                         {"ButtonText", 6},
                                                                         {"Button_Hover", 7},
                                                                         {"ButtonText_Hover", 8},
                                                                         {"Disabled", 9},
                                                                         {"DisabledText", 10},
                                                                         {"Green", 11}})
            addFlat(palette, name, red);
        // The fallback is read when the palette is loaded; built ones keep grey.
        root.rootColors = &root;
        root.setPalette(&palette);
        // The view has no palette of its own; it reaches the palette through the root table.
        view.rootColors = &root;
        view.setBaseColorName("Panel");
    }
    CColor const* named(char const* name) { return palette.findColor(name, 0.0); }
};

TEST(CViewColors, StateSwitchResolvesLazilyAndOnlyOnce)
{
    ColorsFixture f;
    EXPECT_EQ(f.view.getColor(0), f.named("Panel"));
    f.view.setColorState("Hover");
    // A new state only marks the table, and getColor resolves it on the next call.
    EXPECT_TRUE(f.view.isUpdateNeeded);
    EXPECT_EQ(f.view.getColor(0), f.named("Panel_Hover"));
    // "" is state 0, already resolved, so switching back marks nothing.
    f.view.setColorState("");
    EXPECT_FALSE(f.view.isUpdateNeeded); // a known state marks nothing
    EXPECT_EQ(f.view.colorStateIndex, 0);
    EXPECT_EQ(f.view.getColor(0), f.named("Panel"));
    // The known states are "" and "Hover"; going back to "" added none.
    EXPECT_EQ(f.view.colorStates.getItemCount(), 2);
}

TEST(CViewColors, FullNamesFollowBaseSlashAndState)
{
    ColorsFixture f;
    f.view.setBaseColorName("Button");
    f.view.setColor(1, "/Indicator");
    f.view.setColorState("Hover");
    EXPECT_EQ(f.view.getColor(1), f.named("Indicator_Hover"));
    EXPECT_EQ(f.view.getColor(0), f.named("Button_Hover"));

    ColorsFixture g;
    g.view.setBaseColorName("Button");
    // Setting index 3 grows the table to four names. Names 1 and 2 were never set and resolve to
    // the base "Button".
    g.view.setColor(3, "Text");
    ASSERT_EQ(g.view.colorNames.getItemCount(), 4);
    EXPECT_EQ(g.view.getColor(1), g.named("Button"));
    EXPECT_EQ(g.view.getColor(2), g.named("Button"));
    EXPECT_EQ(g.view.getColor(3), g.named("ButtonText"));
}

TEST(CViewColors, SameTextMarksNothing)
{
    ColorsFixture f;
    f.view.setColor(1, "Text");
    f.view.setSlotColor(2, "Text");
    // getColor resolves and clears the mark.
    f.view.getColor(0);
    ASSERT_FALSE(f.view.isUpdateNeeded);
    f.view.setColor(1, "Text");
    f.view.setSlotColor(2, "Text");
    // Setting the same texts again, including the same base name, leaves the table unmarked.
    f.view.setBaseColorName("Panel");
    EXPECT_FALSE(f.view.isUpdateNeeded);
    f.view.setSlotColor(2, "Other");
    EXPECT_TRUE(f.view.isUpdateNeeded);
}

TEST(CViewColors, BoundIsOnThePositionNotTheIndex)
{
    ColorsFixture f;
    f.view.setBaseColorName("Button");
    f.view.setColor(1, "Text");
    f.view.setColor(2, "/Green");
    f.view.setColorState("Hover");
    f.view.setColorState("");
    f.log.lines.clear();
    // Three names, two states: 4 is state 1's name 1.
    EXPECT_EQ(f.view.getColor(4), f.named("ButtonText_Hover"));
    EXPECT_EQ(countLines(f.log, "WRONG COLOR INDEX"), 0);
    EXPECT_EQ(f.view.getColor(6), &f.palette.getDefaultColor());
    EXPECT_EQ(countLines(f.log, "WRONG COLOR INDEX 6"), 1);
    EXPECT_EQ(f.view.getColor(-1), &f.palette.getDefaultColor());
}

TEST(CViewColors, NoPaletteLogsOncePerChange)
{
    test::RecordingConsole log;
    CViewColors root;
    root.rootColors = &root;
    CViewColors view;
    view.rootColors = &root;
    // Three calls without a palette log once.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(view.getColor(0), nullptr);
    EXPECT_EQ(countLines(log, "PALETTE IS NULL"), 1);
    // A change marks the table, so the next resolution logs the missing palette again.
    view.setColor(1, "Text");
    view.getColor(0);
    view.getColor(1);
    EXPECT_EQ(countLines(log, "PALETTE IS NULL"), 2);

    CViewColors orphan;
    // A table without a root table logs that once.
    orphan.update();
    EXPECT_EQ(countLines(log, "RootColors IS NULL"), 1);
}

TEST(CViewColors, DisabledIgnoresBaseStateAndPosition)
{
    ColorsFixture f;
    CPalette groups;
    addFlat(groups, "Disabled|0", 30);
    addFlat(groups, "Disabled|1", 31);
    groups.setGroup("Disabled", 2);
    addFlat(groups, "DisabledText", 32);
    f.root.setPalette(&groups);
    f.view.setBaseColorName("Button");
    f.view.setColorState("Hover");
    // The disabled colours are found neither by base, state nor position: the first group member
    // "Disabled|0" is taken, and "DisabledText" is taken as it is.
    f.view.gradientPosition = 1.0;
    f.view.getColor(0);
    EXPECT_EQ(f.view.disabledColor, groups.findColor("Disabled|0", 0.0));
    EXPECT_EQ(f.view.disabledTextColor, groups.findColor("DisabledText", 0.0));
}

TEST(CViewColors, FollowsRootPaletteWithoutMark)
{
    ColorsFixture f;
    f.view.getColor(0);
    CPalette other;
    addFlat(other, "Panel", 40);
    // Swapping the root's palette does not mark the view, yet the next getColor reads the new
    // palette.
    f.root.setPalette(&other);
    ASSERT_FALSE(f.view.isUpdateNeeded);
    EXPECT_EQ(f.view.getColor(0), other.findColor("Panel", 0.0));
}

TEST(CViewColors, GroupMemberByGradientPosition)
{
    ColorsFixture f;
    CPalette groups;
    for (int i = 0; i < 16; ++i)
        addFlat(groups, ("Alarm_Active|" + std::to_string(i)).c_str(), 100 + i);
    groups.setGroup("Alarm_Active", 16);
    f.root.setPalette(&groups);
    f.view.setBaseColorName("Alarm");
    f.view.setColorState("Active");
    // With 16 members, position 0.5 picks member 0.5 × 16 = 8.
    f.view.setGradientPosition(0.5);
    EXPECT_EQ(f.view.getColor(0), groups.findColor("Alarm_Active|8", 0.0));
}

TEST(CViewColors, SlotsResolveLikeNames)
{
    ColorsFixture f;
    f.view.setBaseColorName("Button");
    f.view.setSlotColor(1, "/Indicator");
    f.view.setColorState("Hover");
    f.view.update();
    int const hover = f.view.colorStateIndex;
    EXPECT_EQ(f.view.getResolvedSlotColor(hover, 0), f.named("Button_Hover"));
    EXPECT_EQ(f.view.getResolvedSlotColor(hover, 1), f.named("Indicator_Hover"));
    f.log.lines.clear();
    // The table has slots 0 and 1 only, so slot 2 gives the default colour and a log line.
    EXPECT_EQ(f.view.getResolvedSlotColor(hover, 2), &f.palette.getDefaultColor());
    EXPECT_EQ(countLines(f.log, "WRONG SLOT INDEX 2"), 1);
}

TEST(CViewColors, FindColorUsesRootPaletteUnchanged)
{
    ColorsFixture f;
    f.view.setBaseColorName("Button");
    f.view.setColorState("Hover");
    // findColor takes the name as given, without base or state, from the root's palette. A table
    // without a root finds nothing.
    EXPECT_EQ(f.view.findColor("Panel"), f.named("Panel"));
    CViewColors orphan;
    EXPECT_EQ(orphan.findColor("Panel"), nullptr);
}

} // namespace
