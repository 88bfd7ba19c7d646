/*
 * Tests for the picture control. Each picture comes from the fixture's helper, which adds width
 * and height to the given attributes, gives the picture a fresh name, attaches the image set and
 * lays the window out, so every check reads positions after layout. The tests cover crop insets
 * scaled by the UI scale and the clip region they carve out. They also cover alignment words,
 * which are read once at load, tiling that starts from the aligned position and is cut at the
 * region's edge, insets that leave no room, and the compact size in layout units.
 */
#include <gtest/gtest.h>

#include <vector>

#include "UI/Controls/ControlsTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class PictureView : public ControlsFixture {
protected:
    // A picture over the window's corner, w x h, showing `images`.
    CPicture* picture(Attrs attrs, double w, double h, CImageSet& images)
    {
        // std::to_string writes a double with six decimals, so 20 becomes "20.000000". The strings
        // are named locals, so the pointers taken from them stay valid until the control is made
        // below.
        std::string const ws = std::to_string(w), hs = std::to_string(h);
        attrs.emplace_back("width", ws.c_str());
        attrs.emplace_back("height", hs.c_str());
        // The counter is incremented first, giving p1, p2 and so on, so several pictures in one
        // test never share a name.
        std::string const name = "p" + std::to_string(++count);
        auto* p = control<CPicture>(CPicture::Tag, name.c_str(), attrs);
        // The image set is attached after the control is made and before layout, so layout already
        // places that image.
        p->imageSet = &images;
        layout();
        return p;
    }
    CRectangle regionOf(CPicture* p) { return p->clipRegions[p->imageRegion].requestedRect; }

    int count = 0;
};

TEST_F(PictureView, CropInsetsAreScaledBorderTexts)
{
    // At scale 1.5 an inset of 2 becomes 3 layout units, so the image region loses 3 at the top
    // and 3 at the bottom.
    LocalSettings.uiScale = 1.5;
    CImageSet images;
    putSolidImage(images, 0, 4, 4);
    CPicture* p = picture({{"crop", "TB2"}}, 20, 10, images);
    EXPECT_TRUE(p->isCropped);
    EXPECT_DOUBLE_EQ(p->cropTop, 3.0);
    EXPECT_DOUBLE_EQ(p->cropBottom, 3.0);
    EXPECT_DOUBLE_EQ(p->cropLeft, 0.0);
    EXPECT_DOUBLE_EQ(p->cropRight, 0.0);
    CRectangle const total = p->viewArea->totalRect;
    CRectangle const r = regionOf(p);
    EXPECT_DOUBLE_EQ(r.x, total.x);
    EXPECT_DOUBLE_EQ(r.y, total.y + 3.0);
    EXPECT_DOUBLE_EQ(r.width, total.width);
    EXPECT_DOUBLE_EQ(r.height, total.height - 6.0);
    // A real crop gets its own clip region, added after the total one rather than reusing it.
    EXPECT_GT(p->imageRegion, p->totalClipRegionIndex);

    // A crop of zero is no crop: the image draws in the total region.
    CPicture* plain = picture({{"crop", "0"}}, 20, 10, images);
    EXPECT_FALSE(plain->isCropped);
    EXPECT_EQ(plain->imageRegion, plain->totalClipRegionIndex);
    CPicture* absent = picture({}, 20, 10, images); // cropped by nothing
    EXPECT_TRUE(absent->isCropped);
    EXPECT_EQ(regionOf(absent).width, absent->viewArea->totalRect.width);
}

TEST_F(PictureView, AlignsOnlyTheExactWordsAndReadsThemOnce)
{
    CImageSet images;
    putSolidImage(images, 0, 7, 7);
    struct Row {
        char const* h;
        char const* v;
        int x, y;
    };
    // In a 10-wide view a 7-wide image has 3 to spare, so center gives 1.5 and right or bottom
    // give 3. Capitalised words and swapped axes fall back to 0.
    for (Row const& row : std::vector<Row>{{"center", "center", 2, 2}, // 1.5 rounds away from zero
                                           {"right", "bottom", 3, 3},
                                           {"Center", "BOTTOM", 0, 0},
                                           {"left", "", 0, 0},
                                           {"bottom", "right", 0, 0}}) {
        SCOPED_TRACE(std::string(row.h) + "/" + row.v);
        CPicture* p = picture({{"pic-alignment-h", row.h}, {"pic-alignment-v", row.v}, {"crop", "0"}}, 10, 10, images);
        EXPECT_EQ(p->imagePos.x, row.x);
        EXPECT_EQ(p->imagePos.y, row.y);
        // The alignment set after load is ignored while the new width is used: right gives 12 - 7
        // = 5, center gives 2.5, shown as 3, and the rest stay at 0.
        ASSERT_EQ(p->setAttribute("pic-alignment-h", "right", true), 0);
        ASSERT_EQ(p->setAttribute("width", "12", true), 0);
        layout();
        EXPECT_EQ(p->imagePos.x, row.x == 3 ? 5 : row.x == 2 ? 3 : 0) << "the first alignment, in the new width";
    }
}

TEST_F(PictureView, TilesFromTheAlignedPositionAndCutsAtTheRegion)
{
    // 64 wide, opaque in columns 0, 10 and 63 only.
    std::vector<bool> mask(64, false);
    mask[0] = mask[10] = mask[63] = true;
    CImageSet images;
    addSolidLayer(*images.putImage(0, new CImage), 64, 8, 0, mask);
    CPicture* p = picture({{"pic-alignment-h", "center"}, {"is-tiling-x", "true"}, {"crop", "0"}}, 200, 8, images);
    // Centering gives (200 - 64) / 2 = 68, and tiles step 64 columns each way from there.
    EXPECT_EQ(p->imagePos.x, 68);
    auto const left = drawn(p, 1, 0, 0);
    auto const right = drawn(p, 2, 1, 0);
    // Columns below 128 come from the first drawn surface and the rest from the second, shifted by
    // 128, so one x spans the whole view.
    auto at = [&](int x) { return x < 128 ? red(*left, x, 0) : right->bitmap.getPixel(x - 128, 0)[0]; };
    // Copies at -60 (its last column at 3), 4, 68, 132 and 196.
    for (int x : {3, 4, 14, 67, 68, 78, 131, 132, 142, 195, 196})
        EXPECT_EQ(at(x), 40) << x;
    // Transparent columns stay empty. Column 206, where the last copy's column 10 would land, is
    // past the 200-wide region and cut.
    for (int x : {0, 2, 5, 66, 197, 199, 206, 255})
        EXPECT_EQ(at(x), 0) << x;
    // Without tiling the image is drawn once.
    CPicture* once = picture({{"pic-alignment-h", "center"}, {"crop", "0"}}, 200, 8, images);
    auto const single = drawn(once, 3, 0, 0);
    // Only the copy at 68 is drawn, so column 4, filled by a tile above, stays empty here.
    EXPECT_EQ(red(*single, 68, 0), 40);
    EXPECT_EQ(red(*single, 4, 0), 0);
}

TEST_F(PictureView, InsetsThatLeaveNothingDrawNothing)
{
    CImageSet images;
    putSolidImage(images, 0, 4, 4);
    // Each crop leaves the 10 by 10 view no room in at least one direction.
    for (char const* crop : {"L6 R6", "T5 B5", "20"}) {
        SCOPED_TRACE(crop);
        CPicture* p = picture({{"crop", crop}, {"is-tiling-x", "true"}, {"is-tiling-y", "true"}}, 10, 10, images);
        auto const s = drawn(p, count);
        // The whole drawn bitmap stays zero even with tiling on both axes.
        EXPECT_EQ(bytesOf(s->bitmap), std::vector<uint8_t>(128 * 128 * 4, 0));
    }
    // Insets of 3 on each side leave columns 3 to 6, so tiles show only there.
    CPicture* some = picture({{"crop", "L3 R3"}, {"is-tiling-x", "true"}}, 10, 10, images);
    auto const s = drawn(some, 99);
    EXPECT_EQ(red(*s, 2, 0), 0);
    EXPECT_EQ(red(*s, 3, 0), 40);
    EXPECT_EQ(red(*s, 6, 0), 40);
    EXPECT_EQ(red(*s, 7, 0), 0);
}

TEST_F(PictureView, CompactSizeIsTheImageInLayoutUnits)
{
    CImageSet images;
    putSolidImage(images, 0, 40, 20);
    LocalSettings.uiScale = 2.0;
    CPicture* p = picture({}, 10, 10, images);
    // A 40 x 20 image at scale 2 is 20 x 10 in layout units.
    ASSERT_EQ(p->updateCompactSize(), 0);
    EXPECT_DOUBLE_EQ(p->getDoubleAttribute("compact-width"), 20.0);
    EXPECT_DOUBLE_EQ(p->getDoubleAttribute("compact-height"), 10.0);
    p->imageSet = nullptr; // no image: 0 x 0, and prepareDraw still draws
    ASSERT_EQ(p->updateCompactSize(), 0);
    EXPECT_DOUBLE_EQ(p->getDoubleAttribute("compact-width"), 0.0);
    EXPECT_TRUE(p->prepareDraw());
}

} // namespace
