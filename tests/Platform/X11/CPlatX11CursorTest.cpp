// The X11 pointer against an Xvfb of the test's own (never the session's
// display: the test moves the pointer).
#include <gtest/gtest.h>

#if ZIQ_HAVE_X11

#include "Platform/X11/CPlatX11Cursor.h"

#include <limits>
#include <memory>

#include "Platform/X11/X11ServerTestSupport.h"

namespace {

// Counts the server's refusals instead of ending the program.
int x11CursorTestErrors = 0;
int countX11CursorTestError(Display*, XErrorEvent*)
{
    ++x11CursorTestErrors;
    return 0;
}

} // namespace

TEST(CPlatX11Cursor, WarpsReadBackAndHidesBalance)
{
    ziqtest::X11Server server;
    if (!server.startXvfb(24))
        GTEST_SKIP() << "Xvfb did not start";
    std::unique_ptr<Display, ziqtest::DisplayCloser> display(XOpenDisplay(server.name.c_str()));
    ASSERT_TRUE(display);
    auto* previous = XSetErrorHandler(&countX11CursorTestError);
    x11CursorTestErrors = 0;
    {
        ziq::CPlatX11Cursor cursor(display.get());
        // Rounded to whole pixels; off-screen points stop at the screen's edge.
        struct Case {
            double x, y;
            double atX, atY;
        } const cases[] = {{100, 120, 100, 120}, {10.6, 0.4, 11, 0}, {5000, -20, 639, 0}};
        for (auto const& c : cases) {
            cursor.warp(c.x, c.y);
            ziq::CPlatPointerState const s = cursor.query();
            EXPECT_EQ(s.x, c.atX) << c.x;
            EXPECT_EQ(s.y, c.atY) << c.y;
            EXPECT_FALSE(s.isButtonL || s.isButtonR || s.isAlt || s.isCtrl || s.isShift);
        }
        cursor.warp(std::numeric_limits<double>::quiet_NaN(), 5); // nothing
        EXPECT_EQ(cursor.query().x, 639.0);

        EXPECT_TRUE(cursor.isHidingAvailable());
        cursor.hide();
        cursor.hide();
        cursor.show();
        cursor.show();
        cursor.show(); // one show too many is not passed on
        cursor.hide(); // left for the destructor
    }
    XSync(display.get(), False);
    EXPECT_EQ(x11CursorTestErrors, 0);
    XSetErrorHandler(previous);
}

#else

TEST(CPlatX11Cursor, WarpsReadBackAndHidesBalance)
{
    GTEST_SKIP() << "built without X11";
}

#endif
