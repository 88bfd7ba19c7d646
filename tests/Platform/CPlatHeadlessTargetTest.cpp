/*
 * Checks that CPlatImage refuses bad sizes and that CPlatHeadlessTarget copies an image into its
 * framebuffer. makeImage stores each pixel's own coordinates in its first two bytes, so any
 * framebuffer pixel a blit reached names the image pixel it came from. The tests read pixels back
 * with getPixel and count blits with getBlitCount. Blue byte 7 marks pixels a blit wrote, because
 * the test expects the target's untouched pixels to read 0 there.
 */
#include "Platform/CPlatHeadlessTarget.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using ziq::CPlatHeadlessTarget;
using ziq::CPlatImage;

namespace {

// Each pixel's red and green bytes hold its own x and y, blue 7, byte 3 9.
std::unique_ptr<CPlatImage> makeImage(int width, int height)
{
    std::unique_ptr<CPlatImage> image(CPlatImage::create(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are stepped by getBytesPerRow, not by width times 4. For width 3 the test below
            // expects 12, four bytes per pixel with nothing between rows.
            uint8_t* p = image->getPixels() + y * image->getBytesPerRow() + x * 4;
            // uint8_t(x) would wrap above 255. The images here are at most 128 wide, so the stored
            // bytes equal the coordinates.
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 7;
            p[3] = 9;
        }
    return image;
}

} // namespace

TEST(CPlatImage, RefusesEmptyAndOversizedExtents)
{
    // The cases are zero and negative extents on either axis, and one past MaxExtent.
    for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-1, 5}, {5, -1}, {CPlatImage::MaxExtent + 1, 1}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        EXPECT_EQ(CPlatImage::create(w, h), nullptr);
    }
    std::unique_ptr<CPlatImage> image(CPlatImage::create(3, 2));
    ASSERT_NE(image, nullptr);
    // 3 pixels times 4 bytes gives 12.
    EXPECT_EQ(image->getBytesPerRow(), 12);
}

TEST(CPlatHeadlessTarget, BlitCopiesBytesUnchangedAtTopLeftPosition)
{
    CPlatHeadlessTarget target(300, 300);
    auto image = makeImage(128, 128);
    target.blit(*image, 128, 128);
    EXPECT_EQ(target.getBlitCount(), 1);
    // No flip: the image's top-left pixel lands at (128, 128), its
    // bottom-right at (255, 255), and nothing around it is touched.
    uint8_t const* p = target.getPixel(128, 128);
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{0, 0, 7, 9}));
    p = target.getPixel(255, 255);
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{127, 127, 7, 9}));
    // A zero blue byte left of, right of and above the block shows the copy stayed inside the 128
    // x 128 area from (128, 128) to (255, 255).
    EXPECT_EQ(target.getPixel(127, 128)[2], 0);
    EXPECT_EQ(target.getPixel(256, 255)[2], 0);
    EXPECT_EQ(target.getPixel(128, 127)[2], 0);
}

TEST(CPlatHeadlessTarget, BlitsPartlyOrWhollyOutsideAreCut)
{
    struct Case {
        int x, y;
        int insideX, insideY; // a framebuffer pixel the blit reaches, or -1
        int srcX, srcY;       // the image pixel expected there
    };
    // For (-10, -20), framebuffer pixel (0, 0) gets image pixel (0+10, 0+20). For (60, 50), (63,
    // 63) gets (3, 13). For (64, 0) the image starts just right of the 64-wide target. The far
    // coordinates near the int limits must also draw nothing.
    const Case cases[] = {
        {-10, -20, 0, 0, 10, 20},      {60, 50, 63, 63, 3, 13},
        {64, 0, -1, -1, 0, 0},         {-2000000000, 2000000000, -1, -1, 0, 0},
        {2147483600, 0, -1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        CPlatHeadlessTarget target(64, 64);
        auto image = makeImage(32, 32);
        target.blit(*image, c.x, c.y);
        int touched = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                touched += target.getPixel(x, y)[2] == 7;
        if (c.insideX < 0) {
            EXPECT_EQ(touched, 0);
            continue;
        }
        uint8_t const* p = target.getPixel(c.insideX, c.insideY);
        EXPECT_EQ(p[0], c.srcX);
        EXPECT_EQ(p[1], c.srcY);
        EXPECT_GT(touched, 0);
    }
    // x 4 is one past the last column of a 4-wide target, so getPixel gives null.
    EXPECT_EQ(CPlatHeadlessTarget(4, 4).getPixel(4, 0), nullptr);
}
