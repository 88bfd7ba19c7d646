// The picture button's compact size and image position, and the hard
// shadow's visibility.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/Controls/ButtonTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// The fixture adds nothing to ButtonFixture.
class ButtonLook : public ButtonFixture {};

TEST_F(ButtonLook, APictureButtonSizesItselfToItsImage)
{
    struct Case {
        char const* name;
        bool picture;
        char const* index;
        double scale;
        double width, height; // -1: not written
    };
    // The compact size is the image size divided by uiScale: 44 by 30 at scale 2 gives 22 by 15. A
    // missing index (4) or an image without layers (index 2) writes 0 by 0. A button that is not a
    // picture writes neither attribute.
    std::vector<Case> const cases = {
        {"scale 2", true, "1", 2.0, 22, 15},        {"scale 1", true, "1", 1.0, 44, 30},
        {"no such image", true, "4", 1.0, 0, 0},    {"an image without layers", true, "2", 1.0, 0, 0},
        {"not a picture", false, "1", 2.0, -1, -1},
    };
    CImageSet images;
    putSolidImage(images, 1, 44, 30);
    images.putImage(2, new CImage);
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // uiScale is a global setting, so each case sets it before building its button.
        LocalSettings.uiScale = c.scale;
        std::string const name = "b" + std::to_string(n++);
        CButtonProbe* b =
            button(name.c_str(), {{"is-picture", c.picture ? "true" : "false"}, {"image-set-index", c.index}});
        b->imageSet = &images;
        ASSERT_EQ(b->updateCompactSize(), 0);
        if (c.width < 0) {
            EXPECT_EQ(b->findAttribute("compact-width"), nullptr);
            EXPECT_EQ(b->findAttribute("compact-height"), nullptr);
        } else {
            EXPECT_DOUBLE_EQ(b->getDoubleAttribute("compact-width"), c.width);
            EXPECT_DOUBLE_EQ(b->getDoubleAttribute("compact-height"), c.height);
        }
        // The button drops its pointer before images, a local of this test, is destroyed.
        b->imageSet = nullptr;
    }
}

TEST_F(ButtonLook, APictureIsPlacedByItsAlignmentsAndDrawnThere)
{
    CImageSet images;
    putSolidImage(images, 0, 10, 6);
    CButtonProbe* pic =
        button("pic", {{"is-picture", "true"}, {"pic-alignment-h", "right"}, {"pic-alignment-v", "center"}});
    CButtonProbe* plain = button("plain", {{"pic-alignment-h", "right"}});
    pic->imageSet = &images;
    plain->imageSet = &images;
    layout();
    // Right-aligned, a 10-wide image in 30 starts at x = 30 - 10 = 20. Centred, a 6-high image in
    // 20 starts at y = (20 - 6) / 2 = 7. A button without "is-picture" stays at 0,0 despite its
    // alignment.
    EXPECT_EQ(pic->picturePos.x, 20); // 30 wide
    EXPECT_EQ(pic->picturePos.y, 7);  // 20 high
    EXPECT_EQ(plain->picturePos.x, 0);
    EXPECT_EQ(plain->picturePos.y, 0);
    EXPECT_TRUE(pic->prepareDraw());
    auto const s = drawn(pic, 1);
    // The pixel at picturePos has the image's red value of 40, and its left neighbour has 0, so
    // the drawing starts exactly at picturePos.
    EXPECT_EQ(red(*s, 20, 7), 40);
    EXPECT_EQ(red(*s, 19, 7), 0);
    // Without an image the picture button still draws in the frame, with
    // no colours.
    pic->imageSet = nullptr;
    plain->imageSet = nullptr;
    EXPECT_TRUE(pic->prepareDraw());
    EXPECT_EQ(pic->drawData.colors.getItemCount(), 0);
}

// The shadow hides when the style says "true" or the button is pushed, even a checkbox. An active
// button hides it only if it is not a checkbox. A style of "maybe" counts as not "true".
TEST_F(ButtonLook, TheHardShadowHidesWhilePushedOrActiveUnlessACheckbox)
{
    struct Case {
        char const* styleHidden;
        int pushed;
        bool active, checkbox;
        int hidden;
    };
    Case const cases[] = {
        {"true", 0, false, false, 1},  {"true", 1, true, true, 1},   {"false", 1, false, false, 1},
        {"false", 0, false, false, 0}, {"false", 0, true, false, 1}, {"false", 0, true, true, 0},
        {"maybe", 0, false, false, 0}, {"false", 1, true, true, 1},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.styleHidden) + " pushed " + std::to_string(c.pushed) + " active " +
                     std::to_string(c.active) + " checkbox " + std::to_string(c.checkbox));
        std::string const name = "b" + std::to_string(n++);
        CButtonProbe* b = button(name.c_str(), {{"is-checkbox", c.checkbox ? "true" : "false"}});
        ASSERT_EQ(b->setAttribute("is-active", c.active ? "true" : "false", true), 0);
        ASSERT_EQ(b->setAttribute("ui-style-shadow-hidden", c.styleHidden, true), 0);
        ASSERT_EQ(b->updateShadow(c.pushed), 0);
        EXPECT_EQ(b->getIntAttribute("is-shadow-hidden"), c.hidden);
    }
}

} // namespace
