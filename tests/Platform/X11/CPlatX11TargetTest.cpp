// The X11 target against a real server: an Xvfb of the test's own, or the
// session's display when Xvfb is not installed.
#include <gtest/gtest.h>

#if ZIQ_HAVE_X11

#include "Platform/X11/CPlatX11Target.h"

#include <X11/Xutil.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Platform/X11/X11ServerTestSupport.h"

using ziq::CPlatImage;
using ziq::CPlatX11Target;
using ziqtest::DisplayCloser;
using ziqtest::X11Server;

namespace {

// Pure colours blitted into a window and read back from the server.
void expectColoursReadBack(Display* display, bool ownServer, bool sharedMemory)
{
    int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 300, 200, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);

    CPlatX11Target target(display, window, sharedMemory);
    ASSERT_TRUE(target.isUsable());
    struct Case {
        uint8_t r, g, b;
        int x, y;
    };
    const Case cases[] = {{255, 0, 0, 0, 0}, {0, 255, 0, 128, 0}, {0, 0, 255, 128, 64}};
    for (const Case& c : cases) {
        std::unique_ptr<CPlatImage> image(CPlatImage::create(40, 30));
        for (int i = 0; i < 40 * 30; ++i) {
            uint8_t* p = image->getPixels() + i * 4;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = 0x5a; // ignored by the screen
        }
        target.blit(*image, c.x, c.y);
    }
    // A local Xvfb offers MIT-SHM, so its path is the one tested there
    // unless the target is told to leave it.
    if (ownServer || !sharedMemory) {
        EXPECT_EQ(target.isUsingSharedMemory(), sharedMemory);
    }
    XSync(display, False);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.r) << " " << int(c.g) << " " << int(c.b));
        XImage* back = XGetImage(display, window, c.x, c.y, 40, 30, AllPlanes, ZPixmap);
        ASSERT_NE(back, nullptr);
        Visual* v = DefaultVisual(display, screen);
        auto channel = [](unsigned long pixel, unsigned long mask) {
            int shift = 0;
            while (!((mask >> shift) & 1))
                ++shift;
            unsigned long max = mask >> shift;
            return int(((pixel & mask) >> shift) * 255 / max);
        };
        for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 29}, {39, 29}, {20, 15}}) {
            unsigned long pixel = XGetPixel(back, x, y);
            EXPECT_EQ(channel(pixel, v->red_mask), c.r);
            EXPECT_EQ(channel(pixel, v->green_mask), c.g);
            EXPECT_EQ(channel(pixel, v->blue_mask), c.b);
        }
        XDestroyImage(back);
    }
    // The pixel beside the green rectangle is still the black background.
    XImage* edge = XGetImage(display, window, 127, 0, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(XGetPixel(edge, 0, 0), 0u);
    XDestroyImage(edge);
    XDestroyWindow(display, window);
}

} // namespace

TEST(CPlatX11Target, PureColoursReadBackUnchanged)
{
    // 24 bits is the usual TrueColor screen; 16 bits takes the per-pixel path.
    for (int depth : {24, 16}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        X11Server server;
        std::unique_ptr<Display, DisplayCloser> display;
        bool ownServer = server.startXvfb(depth);
        if (ownServer)
            display.reset(XOpenDisplay(server.name.c_str()));
        else if (depth == 24 && std::getenv("DISPLAY"))
            display.reset(XOpenDisplay(nullptr));
        if (!display) {
            if (depth == 24)
                GTEST_SKIP() << "no X display: Xvfb did not start and DISPLAY cannot be opened";
            continue;
        }
        for (bool sharedMemory : {true, false}) {
            SCOPED_TRACE(sharedMemory ? "shared memory" : "XPutImage");
            expectColoursReadBack(display.get(), ownServer, sharedMemory);
        }
    }
}

#else

TEST(CPlatX11Target, PureColoursReadBackUnchanged)
{
    GTEST_SKIP() << "built without X11";
}

#endif
