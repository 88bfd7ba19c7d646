/*
 * Tests the palette colour object. It reads tones and adjustments from its attributes, gets a
 * shared gradient record from its palette, and reports every recomputation back to the palette.
 * The fixture opens a palette before each test. color() and addColor() add colours to it, and
 * palette->events records each report with its colour, name, hover name and was-changed flag. A
 * colour can copy another colour by path; it then holds no record and shows the source's ramps,
 * and a copy chain that runs past a hop limit gives no colour. Several tests depend on the
 * sanitizer build to show that replaced records, released colours and a dropped palette are not
 * touched afterwards.
 */
#include "UI/Graphics/CDynamicColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Core/FileTestSupport.h"
#include "UI/DynamicPaletteTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class DynamicColor : public PaletteFixture {
protected:
    void SetUp() override
    {
        PaletteFixture::SetUp();
        beginPalette();
        // If palette setup fails, no test below has a palette to add colours to.
        ASSERT_EQ(initCode, 0);
    }
};

TEST_F(DynamicColor, HoverNamesFollowTheUnderscoreRule)
{
    struct Case {
        char const* name;
        char const* hover;
    };
    // A name with an underscore before its last character gets "Hover" added directly. Any other
    // non-empty name gets "_Hover", so a trailing underscore ends up doubled. An empty name gives
    // plain "Hover".
    Case const cases[] = {
        {"Knob", "Knob_Hover"},
        {"Knob_Base", "Knob_BaseHover"},
        {"Knob_", "Knob__Hover"},
        {"", "Hover"},
    };
    int i = 0;
    for (auto const& c : cases) {
        Attrs attrs = oneTone("808080");
        attrs["name"] = c.name;
        CDynamicColor* made = color("c" + std::to_string(i++), attrs);
        EXPECT_EQ(toStd(made->getHoverName()), c.hover) << c.name;
        // The last report carries both names, so the palette learns the hover name each time the
        // colour is recomputed.
        EXPECT_EQ(palette->events.back().hoverName, c.hover);
        EXPECT_EQ(palette->events.back().name, c.name);
    }
}

TEST_F(DynamicColor, TonesReadAsHexadecimalDigitsOnly)
{
    struct Case {
        char const* tone;
        char const* tone3;
        int wantTone;
        int wantTone3;
    };
    // Only bare hex digits parse. A "#" or "0x" prefix gives tone 0 and tone3 -1, and an empty or
    // non-hex tone3 also means there is no third tone.
    Case const cases[] = {
        {"ff8000", "00ff00", 0xFF8000, 0x00FF00},
        {"FF8000", "", 0xFF8000, -1},
        {"#ff8000", "#00ff00", 0, -1},
        {"0xff8000", "0x00ff00", 0, -1},
        {"", "zz", 0, -1},
    };
    int i = 0;
    for (auto const& c : cases) {
        Attrs attrs = oneTone(c.tone, 3);
        attrs["tone2"] = "102030";
        attrs["tone3"] = c.tone3;
        CDynamicColor* made = color("T" + std::to_string(i++), attrs);
        CDynamicColorData* d = made->getColorData();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->getTone(), c.wantTone) << c.tone;
        // tone2 is the same in every case, so only tone and tone3 vary.
        EXPECT_EQ(d->getTone2(), 0x102030);
        EXPECT_EQ(d->getTone3(), c.wantTone3) << c.tone3;
    }
}

TEST_F(DynamicColor, ComputesOnceAfterLoadingAndReportsEveryRecomputation)
{
    Attrs attrs = oneTone("ff0000", 5, true);
    attrs["tone2"] = "0000ff";
    CDynamicColor* c = color("Knob", attrs);
    // Handlers deferred while loading compute nothing: one report, a change.
    ASSERT_EQ(palette->events.size(), 1u);
    EXPECT_EQ(palette->events[0].color, c);
    EXPECT_EQ(palette->events[0].wasChanged, 1);
    // Position 1.0 is the last step, which in a two-tone gradient is tone2. The element texts
    // elsewhere show these adjustments: contrast 0.5, opacity 1 and brightness 0.
    CColor const blue = assigned(0, 0, 255, 0.5, 1.0, 0.0);
    EXPECT_TRUE(sameRamp(c->getColor(1.0), &blue));

    // Unchanged values still report, with "was-changed" 0.
    ASSERT_EQ(c->onColorChange(), 0);
    ASSERT_EQ(palette->events.size(), 2u);
    EXPECT_EQ(palette->events[1].wasChanged, 0);

    // A later attribute change recomputes at once.
    ASSERT_EQ(c->setAttribute("tone2", "00ff00", true), 0);
    ASSERT_EQ(palette->events.size(), 3u);
    EXPECT_EQ(palette->events[2].wasChanged, 1);
    CColor const green = assigned(0, 255, 0, 0.5, 1.0, 0.0);
    EXPECT_TRUE(sameRamp(c->getColor(1.0), &green));
}

TEST_F(DynamicColor, PositionsRoundHalfAwayAndOutsideGivesStepZero)
{
    CDynamicColor* c = color("Five", oneTone("ff0000", 5, true));
    CDynamicColorData* d = c->getColorData();
    struct Case {
        double pos;
        int step;
    };
    // With five steps, position p picks round(p*4), rounding halves away from zero. For example
    // 0.125 gives 0.5, which rounds to 1; 0.625 gives 2.5, which rounds to 3; 1.1 gives 4.4, which
    // rounds to 4. Position 1.2 gives 4.8, which rounds to 5 and lies outside 0..4, so it falls
    // back to step 0. So does -0.2, and so does 1e300.
    Case const cases[] = {{0.0, 0}, {0.5, 2}, {0.125, 1}, {0.625, 3}, {1.0, 4},
                          {1.1, 4}, {1.2, 0}, {-0.2, 0},  {-0.1, 0},  {1e300, 0}};
    for (auto const& k : cases) {
        EXPECT_EQ(c->getColor(k.pos), d->getRamp(k.step)) << k.pos;
        // Every position uses the single hover ramp for hover.
        EXPECT_EQ(c->getColorHover(k.pos), d->getHoverRamp()) << k.pos;
    }
    // NaN falls back to step 0 as well.
    EXPECT_EQ(CDynamicColor::gradientIndex(std::nan(""), 5), 0);

    // One ramp serves every position; without a hover ramp hover is the gradient.
    CDynamicColor* one = color("One", oneTone("00ff00", 1));
    for (double pos : {0.0, 0.7, 3.0, -2.0}) {
        EXPECT_EQ(one->getColor(pos), one->getColorData()->getRamp(0));
        EXPECT_EQ(one->getColorHover(pos), one->getColorData()->getRamp(0));
    }
}

TEST_F(DynamicColor, MissingGradientSizeFailsUnlessTheColourCopies)
{
    // Zero, empty, non-numeric and negative sizes all count as an undefined size.
    for (char const* size : {"0", "", "many", "-3"}) {
        Attrs attrs = oneTone("ff0000");
        attrs["gradient-size"] = size;
        CDynamicColor* c = nullptr;
        auto lines = errorLines(addColor(c, std::string("Bad") + size, attrs));
        ASSERT_FALSE(lines.empty()) << size;
        EXPECT_EQ(lines[0], "Gradient size not defined.");
        // The last error line names the colour's full path.
        EXPECT_NE(lines.back().find("ui.palette.Bad"), std::string::npos) << lines.back();
    }

    CDynamicColor* source = color("Source", oneTone("123456", 2));
    // The copier's own tone has no effect. It gets no record, and it reports as the source colour
    // under its own name, with was-changed 0.
    Attrs copier = {{"copy-color", "ui.palette.Source"}, {"tone", "ffffff"}};
    CDynamicColor* copy = color("Copier", copier);
    EXPECT_EQ(copy->getColorData(), nullptr);
    EXPECT_EQ(palette->events.back().color, source);
    EXPECT_EQ(palette->events.back().name, "Copier");
    EXPECT_EQ(palette->events.back().wasChanged, 0);
    // Positions on the copier map onto the source's two steps.
    EXPECT_EQ(copy->getColor(1.0), source->getColorData()->getRamp(1));
}

TEST_F(DynamicColor, CopyLoopsEndAtTheHopLimit)
{
    CDynamicColor* self = color("Self", {{"copy-color", "ui.palette.Self"}});
    // A colour that copies itself logs the endless chain and returns no ramp, so the palette
    // lookup gives its fallback colour.
    EXPECT_TRUE(logged("Color copy chain of 'Self' does not end."));
    EXPECT_EQ(self->getColor(0.5), nullptr);
    EXPECT_EQ(self->getColorHover(0.5), nullptr);
    EXPECT_EQ(palette->findColor("Self", 0.5), palette->getFallbackColor());

    // A later "copy-color" closes a loop between two colours.
    CDynamicColor* a = color("A", oneTone("ff0000"));
    color("B", {{"copy-color", "ui.palette.A"}});
    ASSERT_EQ(a->setAttribute("copy-color", "ui.palette.B", false), 0);
    EXPECT_EQ(a->getColor(0.0), nullptr);
    EXPECT_EQ(palette->findColor("B", 0.0), palette->getFallbackColor());

    // A chain within the limit resolves.
    color("End", oneTone("ff0000"));
    std::string previous = "End";
    // Exactly MaxCopyHops copies stacked on End still resolve to it.
    for (int i = 0; i < CDynamicColor::MaxCopyHops; ++i) {
        std::string const name = "L" + std::to_string(i);
        color(name, {{"copy-color", "ui.palette." + previous}});
        previous = name;
    }
    EXPECT_NE(palette->findColor(previous.c_str(), 0.0), palette->getFallbackColor());
}

// Another colour of the same name asking another size replaces the record;
// the first colour then uses the new record, never the freed one (the
// sanitizer build reports any use after free).
TEST_F(DynamicColor, ReplacedRecordIsNeverUsedAgain)
{
    Attrs small = oneTone("ff0000", 3);
    small["name"] = "Shared";
    CDynamicColor* first = color("First", small);
    CDynamicColorData* old = first->getColorData();
    Attrs big = oneTone("00ff00", 5, true);
    big["name"] = "Shared";
    CDynamicColor* second = color("Second", big);
    // Both colours carry the same name, so the palette keeps a single record for it. The second
    // colour's size 5 with hover replaced the first colour's size 3 record.
    CDynamicColorData* now = palette->findColorData("Shared");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(first->getColorData(), now);
    EXPECT_EQ(second->getColorData(), now);
    (void)old;

    // An edit through the first colour reaches the new record, and its position 1.0 now picks step
    // 4 of five.
    ASSERT_EQ(first->setAttribute("tone", "0000ff", true), 0);
    EXPECT_EQ(now->getTone(), 0x0000FF);
    EXPECT_EQ(first->getColor(1.0), now->getRamp(4));
}

// Colours and palettes may go in either order: neither keeps a pointer to
// the other once it is gone (the sanitizer build reports any use after free).
TEST_F(DynamicColor, PaletteAndColoursForgetEachOther)
{
    Attrs shared = oneTone("ff0000", 2);
    shared["name"] = "Shared";
    // Outside is built under ui rather than under the palette, yet it names the same record.
    CDynamicColor* outside = color("Outside", shared, ui);
    CDynamicColor* inside = color("Inside", shared);
    EXPECT_EQ(palette->findColor("Shared", 0.0), inside->getColor(0.0));

    // A colour that goes is no longer found.
    inside->release();
    EXPECT_EQ(palette->findColor("Shared", 0.0), palette->getFallbackColor());
    // Once inside is gone, recomputing outside makes the name findable through the palette again.
    ASSERT_EQ(outside->onColorChange(), 0);
    EXPECT_EQ(palette->findColor("Shared", 1.0), palette->findColorData("Shared")->getRamp(1));

    // The palette goes first: the colour outside it has nothing to show.
    dropPalette();
    // With the palette gone, the outside colour has no record and returns null.
    EXPECT_EQ(outside->getColor(0.0), nullptr);
    outside->release();
}

TEST_F(DynamicColor, ReportErrorsArePassedUp)
{
    // A palette path that names no palette.
    Attrs attrs = oneTone("ff0000");
    attrs["palette"] = "ui.nothing";
    CDynamicColor* c = nullptr;
    auto lines = errorLines(addColor(c, "Lost", attrs));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Dynamic palette 'ui.nothing' not found.");

    // A palette whose handler fails: the computation stays.
    CDynamicColor* ok = color("Fine", oneTone("ff0000"));
    // This points an existing colour at a path that is not a palette. The report on the next
    // recomputation fails, and setAttribute returns that error.
    ASSERT_EQ(ok->setAttribute("palette", "ui.colors", false), 0);
    long code = ok->setAttribute("tone", "00ff00", true);
    EXPECT_NE(errorMessage(code).find("Dynamic palette 'ui.colors' not found."), std::string::npos);
}

} // namespace
