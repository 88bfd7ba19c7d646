/*
 * Tests CLinearBitmapDC, a linear bitmap whose pixels live in a platform image. resize creates,
 * keeps, replaces or releases that image, and the drawing primitives write straight into its
 * memory in its own byte order. blit copies the image unchanged onto a headless target at a given
 * position, with no y flip. The tests check the image pointer and pixel memory across resizes, a
 * failing oversize request, and the target's pixels after a blit.
 */
#include "UI/Graphics/CLinearBitmapDC.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Core/App/CErrorCodeInfo.h"
#include "Platform/CPlatHeadlessTarget.h"
#include "UI/BitmapTestSupport.h"

using ziq::CLinearBitmapDC;
using ziq::CPlatHeadlessTarget;

TEST(CLinearBitmapDC, ResizeKeepsReplacesOrReleasesThePlatformImage)
{
    CLinearBitmapDC bitmap;
    EXPECT_EQ(bitmap.getImage(), nullptr);
    ASSERT_EQ(bitmap.resize(128, 128), 0);
    ziq::CPlatImage const* image = bitmap.getImage();
    ASSERT_NE(image, nullptr);
    // The primitives draw straight into the platform image's memory.
    EXPECT_EQ(bitmap.getPixels(), image->getPixels());
    // 128 pixels of 4 bytes each.
    EXPECT_EQ(bitmap.getBytesPerRow(), 512);
    bitmap.getPixels()[0] = 77;
    ASSERT_EQ(bitmap.resize(128, 128), 0);
    // Resizing to the same size keeps the same image, and byte 0 keeps its 77.
    EXPECT_EQ(bitmap.getImage(), image);
    EXPECT_EQ(bitmap.getPixels()[0], 77);

    struct Case {
        int width, height;
        int expectedWidth, expectedHeight;
    };
    // A zero or negative width or height gives an empty 0×0 bitmap with no image, and the call
    // still returns 0.
    const Case cases[] = {{0, 128, 0, 0}, {64, 32, 64, 32}, {128, 0, 0, 0}, {-3, 5, 0, 0}, {1, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ASSERT_EQ(bitmap.resize(c.width, c.height), 0);
        EXPECT_EQ(bitmap.getWidth(), c.expectedWidth);
        EXPECT_EQ(bitmap.getHeight(), c.expectedHeight);
        bool empty = c.expectedWidth == 0;
        EXPECT_EQ(bitmap.getImage() == nullptr, empty);
        EXPECT_EQ(bitmap.getPixels() == nullptr, empty);
        if (!empty) {
            EXPECT_EQ(bitmap.getImage()->getWidth(), c.expectedWidth);
        }
    }
    // deinitBitmapDC releases the image and leaves the bitmap empty.
    bitmap.deinitBitmapDC();
    EXPECT_EQ(bitmap.getImage(), nullptr);
    EXPECT_EQ(bitmap.getWidth(), 0);
}

TEST(CLinearBitmapDC, AnImageTooLargeFailsAndKeepsTheOldOne)
{
    CLinearBitmapDC bitmap;
    ASSERT_EQ(bitmap.resize(16, 16), 0);
    ziq::CPlatImage const* image = bitmap.getImage();
    long code = bitmap.resize(ziq::CPlatImage::MaxExtent + 1, 4);
    ASSERT_NE(code, 0);
    ziq::CString text;
    EXPECT_TRUE(ziq::isError(code, text, false));
    // The error text names the refused request as width x height.
    EXPECT_NE(std::strstr(reinterpret_cast<char const*>(text.getData8()), "16385 x 4"), nullptr);
    // The failed resize keeps the old image, width and pixel pointer.
    EXPECT_EQ(bitmap.getImage(), image);
    EXPECT_EQ(bitmap.getWidth(), 16);
    EXPECT_EQ(bitmap.getPixels(), image->getPixels());
}

TEST(CLinearBitmapDC, BlitPlacesTheTopLeftPixelWithoutConversion)
{
    CPlatHeadlessTarget target(300, 300);
    CLinearBitmapDC bitmap;
    bitmap.blit(target, 0, 0);
    EXPECT_EQ(target.getBlitCount(), 0); // an empty bitmap blits nothing

    ASSERT_EQ(bitmap.resize(128, 128), 0);
    // 128 rows of 512 bytes.
    std::memset(bitmap.getPixels(), 0, 128 * 512);
    // Red, green, blue in the bitmap's byte order, at three corners.
    uint8_t* p = bitmap.getPixel(0, 0);
    // Bytes 0, 1 and 2 of a pixel are red, green and blue.
    p[0] = 255;
    p = bitmap.getPixel(127, 0);
    p[1] = 255;
    p = bitmap.getPixel(0, 127);
    p[2] = 255;
    bitmap.blit(target, 128, 128);
    EXPECT_EQ(target.getBlitCount(), 1);
    struct Case {
        int x, y;
        uint8_t r, g, b;
    };
    // The bitmap sits at (128, 128), so bitmap (127, 0) lands on target (255, 128) and bitmap (0,
    // 127) on (128, 255).
    const Case cases[] = {{128, 128, 255, 0, 0}, {255, 128, 0, 255, 0}, {128, 255, 0, 0, 255}, {255, 255, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        uint8_t const* q = target.getPixel(c.x, c.y);
        EXPECT_EQ(q[0], c.r);
        EXPECT_EQ(q[1], c.g);
        EXPECT_EQ(q[2], c.b);
    }
    // No y flip: the rows above the position stay untouched.
    EXPECT_EQ(target.getPixel(128, 127)[0], 0);
    EXPECT_EQ(target.getPixel(128, 44)[0], 0);
}

TEST(CLinearBitmapDC, FilledRectanglesReachTheTargetInTheirOwnColours)
{
    // The primitives' byte order is the image's: no conversion on the way.
    CPlatHeadlessTarget target(256, 256);
    CLinearBitmapDC bitmap;
    ASSERT_EQ(bitmap.resize(128, 128), 0);
    ziq::CColor const red = ziqtest::flatColor(255, 0, 0);
    ziq::CColor const green = ziqtest::flatColor(0, 255, 0);
    ziq::CColor const blue = ziqtest::flatColor(0, 0, 255);
    ziq::CColor const grey = ziqtest::flatColor(10, 20, 30);
    bitmap.drawFilledRect({0, 0, 128, 128}, &grey, 255, 1.0);
    bitmap.drawFilledRect({0, 0, 10, 10}, &red, 255, 1.0);
    bitmap.drawFilledRect({20, 0, 10, 10}, &green, 255, 1.0);
    bitmap.drawFilledRect({40, 0, 10, 10}, &blue, 255, 1.0);
    // Placed at (100, 50), the red box covers target x 100..109, green 120..129 and blue 140..149.
    // Bitmap (127, 127) lands on (227, 177).
    bitmap.blit(target, 100, 50);
    struct Case {
        int x, y;
        uint8_t r, g, b;
    };
    const Case cases[] = {{105, 55, 255, 0, 0}, {125, 59, 0, 255, 0}, {149, 50, 0, 0, 255}, {227, 177, 10, 20, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        uint8_t const* q = target.getPixel(c.x, c.y);
        EXPECT_EQ(q[0], c.r);
        EXPECT_EQ(q[1], c.g);
        EXPECT_EQ(q[2], c.b);
    }
    // Just left of the placement, and just past the bitmap's last pixel at (227, 177).
    EXPECT_EQ(target.getPixel(99, 50)[0], 0);
    EXPECT_EQ(target.getPixel(228, 178)[0], 0);
}
