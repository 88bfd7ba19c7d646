// Where windows stand on the headless desktop: alignment to the opener or
// the pointer, the popup flip, keeping a window on its screen, the
// position read back from the desktop, and the screen queries.
#include <cmath>
#include <string>

#include "UI/RendererTestSupport.h"

namespace ziqtest {
namespace {

using ziq::CPlatHeadlessWindow;
using ziq::CPlatScreen;
using ziq::CPoint;
using ziq::CRectangle;
using ziq::CView;
using ziq::CWindowRenderer;

// Fixture that builds windows on the headless desktop with chosen attributes and reads back where
// the renderer and the native window put them.
class CWindowPlacementTest : public RendererFixture {
protected:
    // The opener's window, 400 x 300 at (0, y), with "button" at {20, 100, 80, 20}.
    CView* openerWindow(std::string const& name, double y)
    {
        Recipe recipe;
        // The y value is kept in a named string so its c_str() stays valid while the recipe is
        // used.
        std::string const top = std::to_string(int(y));
        recipe.root = {{"window-x", "0"}, {"window-y", top.c_str()}};
        recipe.fill = [&](CView* root) {
            paint(root, "button", {{"placement", "top"}, {"width", "80"}, {"height", "20"}});
        };
        CView* root = makeWindow(name.c_str(), 400, 300, recipe);
        auto* button = dynamic_cast<CView*>(root->findObject(".button"));
        // The button's rectangle is written over after the window is built, so the alignment
        // results below rest on a fixed {20, 100, 80, 20}.
        button->viewArea->totalRect = CRectangle{20, 100, 80, 20};
        return button;
    }

    CProbeRenderer* window(std::string const& name, double w, double h, Attrs root, Attrs renderer = {})
    {
        Recipe recipe;
        recipe.root = std::move(root);
        recipe.renderer = std::move(renderer);
        recipe.timers = {"render-timer", "deactivate-timer"};
        // Every window built here gets the two named timers and is handed back as its renderer.
        return rendererOf(makeWindow(name.c_str(), w, h, recipe));
    }

    // Replaces all screens with the single one given.
    void setScreen(CPlatScreen const& screen) { backend.screens.assign(1, screen); }

    // Returns true as soon as any line of the failure's text contains the given part; false when
    // none does.
    static bool hasLine(long err, std::string const& part)
    {
        for (auto const& line : takeLines(err))
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(CWindowPlacementTest, AlignmentToTheOpenerThePointerAndThePopupFlip)
{
    // Alignment names are case-sensitive ("Center" fails where "center" works), and the flip to
    // above the opener happens only for popup windows; with the opener's window at 150 the flipped
    // y would be 150 + 100 - 200 = 50, only 28 below the visible top at 22, so the popup stays at
    // 700.
    struct Case {
        char const* alignment;
        char const* opener; // "button", or a name that does not resolve
        int baseY;
        double height;
        bool isPopup;
        bool isManual;
        double openerY; // where the opener's window stands
        double visibleBottom;
        double x, y;
        char const* error; // expected in the failure; empty for success
    } const cases[] = {
        {"right", "button", 140, 100, false, false, 0, 900, 680, 20, ""},
        {"left", "button", 140, 100, false, false, 0, 900, 80, 20, ""},
        {"bottom-local-center", "button", 140, 100, false, false, 0, 900, 240, 140, ""},
        {"bottom-center", "button", 140, 100, false, false, 0, 900, 380, 140, ""},
        {"center", "button", 140, 100, false, false, 0, 900, 380, 120, ""},
        {"center-overlay", "button", 140, 100, false, false, 0, 900, 240, 100, ""},
        {"cursor", "button", 700, 200, true, false, 400, 900, 105, 203, ""},
        // An opener that does not resolve keeps the base point.
        {"right", "nowhere", 140, 100, false, false, 0, 900, 300, 140, ""},
        {"bottom", "nowhere", 700, 200, true, false, 400, 900, 300, 700, ""},
        // No room below (700 + 200 > 900 - 50): above the opener, at 400 + 100 - 200.
        {"bottom", "button", 700, 200, true, false, 400, 900, 300, 300, ""},
        {"bottom", "button", 700, 200, true, false, 400, 1000, 300, 700, ""},
        // Flipped it would come closer than 50 to the top of the visible area (22).
        {"bottom", "button", 700, 200, true, false, 150, 900, 300, 700, ""},
        {"bottom", "button", 700, 200, false, false, 400, 900, 300, 700, ""},
        {"bottom", "button", 700, 200, true, true, 400, 900, 300, 500, ""},
        {"bottom", "button", 600, 200, true, true, 400, 900, 300, 600, ""},
        {"Center", "button", 140, 100, false, false, 0, 900, 0, 0, "Invalid window alignment 'Center'"},
        {"", "button", 140, 100, false, false, 0, 900, 0, 0, "Invalid window alignment ''"},
    };
    int index = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.alignment) + " " + c.opener + " " + std::to_string(index));
        std::string const n = std::to_string(index++);
        // The screen is 100 taller than the visible bottom, and its visible part runs from y 22
        // down to visibleBottom, e.g. 22 to 900.
        setScreen(CPlatScreen{0, 0, 1440, c.visibleBottom + 100, 0, 22, 1440, c.visibleBottom - 22});
        // The pointer stands at (100, 200) for the "cursor" alignment.
        shared->hidInfo.pos = CPoint{100, 200};
        // The index is added to each window's name so every case builds windows that do not
        // collide with earlier ones.
        CView* button = openerWindow("main" + n, c.openerY);
        std::string const baseY = std::to_string(c.baseY);
        CProbeRenderer* r = window("pop" + n, 200, c.height,
                                   {{"is-popup-window", c.isPopup ? "true" : "false"},
                                    {"window-x", "300"},
                                    {"window-y", baseY.c_str()},
                                    {"is-manual-coords", c.isManual ? "true" : "false"}},
                                   {{"timer-tag", "core:timer"}});
        CView* root = static_cast<CView*>(r->getRootView());
        // "button" is turned into the button's full name, while any other text is passed as is so
        // that it fails to resolve.
        std::string const opener = c.opener == std::string("button") ? narrow(button->getFullName()) : c.opener;
        ASSERT_EQ(root->setAttribute("opener", opener.c_str(), false), 0);
        ASSERT_EQ(root->setAttribute("window-alignment", c.alignment, false), 0);
        // Setting both coordinates to -1 makes it show if the alignment leaves them unwritten.
        r->windowX = r->windowY = -1;
        long const err = r->updateWindowAlignment();
        if (*c.error) {
            EXPECT_TRUE(hasLine(err, c.error));
            continue;
        }
        ASSERT_EQ(err, 0) << firstLineOf(err);
        EXPECT_EQ(r->windowX, c.x);
        EXPECT_EQ(r->windowY, c.y);
    }
}

TEST_F(CWindowPlacementTest, BelowOnePointNothingIsTouched)
{
    CProbeRenderer* r = window("tiny", 100, 100, {{"window-x", "10"}, {"window-y", "30"}});
    auto* root = static_cast<CView*>(r->getRootView());
    ASSERT_EQ(root->setAttribute("window-alignment", "Center", false), 0);
    // A clip width of 0.5 is under one point, so neither the alignment nor the bounds update
    // touches the window.
    root->viewArea->clipRect.width = 0.5;
    r->windowX = -7;
    r->isBoundsChanged = false;
    int const columns = root->getSectorMap()->columns;
    // The invalid "Center" alignment raises no error at this size, because the alignment is not
    // looked at.
    EXPECT_EQ(r->updateWindowAlignment(), 0); // no alignment error either
    EXPECT_EQ(r->updateWindowBounds(true), 0);
    EXPECT_EQ(r->windowX, -7);
    EXPECT_FALSE(r->isBoundsChanged);
    EXPECT_EQ(root->getSectorMap()->columns, columns);
}

TEST_F(CWindowPlacementTest, WindowsAreKeptOnTheVisiblePartOfTheirScreen)
{
    // 2^-53: an offset of -tiny leaves the window where it is, while -4 * tiny is pulled back to
    // 0.
    double const tiny = std::ldexp(1.0, -53);
    struct Case {
        double visibleX;
        double w, h;
        double desktopX, desktopY; // where the desktop reports the window
        double x, y;
        int moves; // native moves, one per changed coordinate
    } const cases[] = {
        {0, 200, 100, -100, 300, 0, 300, 1},
        {0, 200, 100, 0, 300, 0, 300, 0},
        {0, 200, 100, -tiny, 300, -tiny, 300, 0},
        {0, 200, 100, -4 * tiny, 300, 0, 300, 1},
        {0, 200, 100, 1300, 850, 1240, 800, 2},
        {0, 2000, 1000, 50, 50, 0, 22, 2},
        // The handler takes whole points, halves away from zero.
        {120.7, 200, 100, 0, 300, 121, 300, 1},
        {-3.5, 200, 100, -10, 300, -4, 300, 1},
    };
    int index = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(index);
        std::string const n = "w" + std::to_string(index++);
        // The full screen spans x from -100 to 1540, and the visible part is 1440 wide from
        // visibleX and runs from y 22 down to 900.
        setScreen(CPlatScreen{-100, 0, 1640, 900, c.visibleX, 22, 1440, 878});
        CProbeRenderer* r = window(n, c.w, c.h, {{"window-x", "0"}, {"window-y", "300"}});
        CPlatHeadlessWindow* w = nativeOf(r);
        ASSERT_NE(w, nullptr);
        w->x = c.desktopX;
        w->y = c.desktopY;
        // The renderer first reads the position the desktop reports; the move count is then
        // cleared so only the moves made by constrain-window are counted.
        ASSERT_EQ(r->updateWindowOrigin(), 0);
        w->setFrameCalls = 0;
        ASSERT_EQ(r->runEvent("constrain-window"), 0);
        EXPECT_EQ(w->x, c.x);
        EXPECT_EQ(w->y, c.y);
        EXPECT_EQ(w->setFrameCalls, c.moves);
    }
}

TEST_F(CWindowPlacementTest, AutomaticAlignmentWinsOverXAndY)
{
    CProbeRenderer* r =
        window("auto", 100, 50, {{"window-x", "300"}, {"window-y", "200"}, {"is-window-alignment-auto", "true"}});
    // With automatic alignment on, a new "x" is ignored: neither the renderer nor the native
    // window leaves 300.
    ASSERT_EQ(r->setAttribute("x", 500, true), 0);
    EXPECT_EQ(r->windowX, 300);
    EXPECT_EQ(nativeOf(r)->x, 300);
    // Without it the window goes where "x" says.
    CProbeRenderer* plain = window("plain", 100, 50, {{"window-x", "300"}, {"window-y", "200"}});
    ASSERT_EQ(plain->setAttribute("x", 500, true), 0);
    EXPECT_EQ(nativeOf(plain)->x, 500);
    EXPECT_TRUE(plain->isWindowPositionChanged);
}

TEST_F(CWindowPlacementTest, TheOriginIsReadFromTheDesktop)
{
    CProbeRenderer* r = window("moved", 100, 50, {{"window-x", "100"}, {"window-y", "150"}});
    nativeOf(r)->x = 130.5;
    nativeOf(r)->y = 170;
    ASSERT_EQ(r->runEvent("update-window-origin"), 0);
    // The origin read from the desktop keeps the fraction 130.5, and the actual and plain
    // coordinate attributes both follow it.
    EXPECT_EQ(r->actualX, 130.5);
    EXPECT_EQ(r->windowY, 170);
    EXPECT_EQ(r->getDoubleAttribute("actual-x"), 130.5);
    EXPECT_EQ(r->getDoubleAttribute("actual-y"), 170);
    EXPECT_EQ(r->getDoubleAttribute("x"), 130.5);
    EXPECT_EQ(r->getDoubleAttribute("y"), 170);
    nativeOf(r)->x = 5;
    // getWindowActualOrigin asks the native window directly, so it sees the x of 5 set after the
    // last origin update.
    CPoint const at = r->getWindowActualOrigin();
    EXPECT_EQ(at.x, 5);
    EXPECT_EQ(at.y, 170);
}

TEST_F(CWindowPlacementTest, ScreenQueriesAndTheWindowOrder)
{
    backend.screens = {CPlatScreen{0, 0, 1440, 900, 0, 22, 1440, 878},
                       CPlatScreen{1440, 0, 1024, 768, 1440, 0, 1024, 740}};
    CProbeRenderer* a = window("a", 100, 50, {{"window-x", "1500"}, {"window-y", "100"}});
    CProbeRenderer* b = window("b", 100, 50, {{"window-x", "10"}, {"window-y", "100"}});
    // A window's own screen: mostly on the second one.
    CRectangle desktop, frame;
    // The desktop rectangle returned is the usable part of the screen that holds most of the
    // window, the second one here, and the frame is the window's own rectangle.
    ASSERT_TRUE(a->getWindowAndDesktopRect(desktop, frame));
    EXPECT_EQ(desktop.x, 1440);
    EXPECT_EQ(desktop.height, 740);
    EXPECT_EQ(frame.x, 1500);
    // A point outside every screen leaves the rectangle as it was.
    CRectangle kept{1, 2, 3, 4};
    EXPECT_FALSE(a->getDesktopRectAt(CPoint{-50, 10}, kept));
    EXPECT_EQ(kept.x, 1);
    EXPECT_EQ(kept.height, 4);
    // A window the desktop does not list is below the other, and the other below it.
    ziq::CPlatHeadlessWindowOrder::instance().frontToBack = {b->osData.window};
    EXPECT_TRUE(a->isBelowWindow(*b));
    EXPECT_TRUE(b->isBelowWindow(*a));
    ziq::CPlatHeadlessWindowOrder::instance().frontToBack = {b->osData.window, a->osData.window};
    EXPECT_TRUE(a->isBelowWindow(*b));
    EXPECT_FALSE(b->isBelowWindow(*a));
}

} // namespace
} // namespace ziqtest
