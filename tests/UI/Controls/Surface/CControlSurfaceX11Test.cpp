// The settings window's drag-precision slider in the editor's main window on
// an X display of the test's own: dragged with X pointer events it moves
// its shared attribute, hiding the pointer meanwhile and putting it back on
// the handle after.
#include <gtest/gtest.h>

#if ZIQ_HAVE_X11

#include <cmath>
#include <string>
#include <vector>

#include "ControlSurfacePrecisionSliderSupport.h"
#include "Core/AppDataTestSupport.h"
#include "Platform/X11/CPlatX11Cursor.h"
#include "UI/RendererTestSupport.h"
#include "UI/WindowGroupTestSupport.h"

// After the framework's headers, whose names X's macros would take.
#include "UI/X11HostTestSupport.h"

namespace ziqtest {
namespace {

class ControlSurfaceX11 : public X11WindowGroupFixture {
protected:
    void SetUp() override
    {
        X11WindowGroupFixture::SetUp();
        if (IsSkipped())
            return;
        appData.attach(ziq::AppDataLocal);
        loadPrecisionSlider(ui, document, {"core:timer", "ui:precision-slider"});
        build(ui, "global-settings", ziq::CGlobalSettings::Tag);
        EXPECT_EQ(add(ui, "style")->setAttribute("is-shadow-hidden", "true", false), 0);
        ziq::CObject* data = build(ui, "global-data", "core:object");
        ziq::CAttributeMap m;
        m["is-global"] = "false";
        m["attribute"] = "drag-precision";
        m["def-value"] = "0.8";
        EXPECT_EQ(data->createChild(setting, ziq::CSharedAttribute::Tag, "drag-precision", false, nullptr, &m), 0);
        EXPECT_EQ(setting->setValue("0.25"), 0);
        drainLoop();

        mainRoot = hostedMainRoot(HostX, HostY, 400, 100, 400, 100);
        ziq::CAttributeMap creation;
        creation["setting"] = "drag-precision";
        ziq::CView* view = nullptr;
        long err = mainRoot->createChild(view, "ui:precision-slider", "drag", true, &creation, nullptr);
        EXPECT_EQ(err, 0) << firstLineOf(err);
        err = mainRoot->initChilds();
        EXPECT_EQ(err, 0) << firstLineOf(err);
        for (int pass = 0; pass < 3; ++pass)
            EXPECT_EQ(mainRoot->updateDelayedOperations(), 0);
        settle();
        cs = dynamic_cast<ziq::CControlSurface*>(view ? view->findObject(".slider") : nullptr);
    }
    void TearDown() override
    {
        X11WindowGroupFixture::TearDown();
        ziq::AppDataLocal.assignBaseFolder();
    }

    // A left-button event at the window point (x, y).
    void pointer(Window w, int type, int x, int y) { leftButton(w, type, x, y, HostX, HostY); }

    static constexpr int HostX = 30;
    static constexpr int HostY = 40;
    AppDataTree appData;
    std::vector<unsigned char> document;
    ziq::CSharedAttribute* setting = nullptr;
    ziq::CView* mainRoot = nullptr;
    ziq::CControlSurface* cs = nullptr;
};

TEST_F(ControlSurfaceX11, SliderDraggedWithXEventsMovesItsSetting)
{
    ASSERT_NE(cs, nullptr);
    Window const w = xWindowOf(mainRoot);
    ASSERT_NE(w, 0u);
    ASSERT_EQ(cs->drawPoints.getItemCount(), 1);
    double const handle = cs->drawPoints[0].visualPosition.x;
    EXPECT_NEAR(handle, PrecisionSliderLeft + (PrecisionSliderWidth - 1.0) * 0.25, 1e-9);
    // Grabbed 2 pixels right of the handle, on its row; window pixels.
    ziq::CRectangle const& view = cs->viewArea->totalRect;
    int const x = int(std::lround(view.x + handle)) + 2, y = int(view.y + PrecisionSliderRow);
    pointer(w, MotionNotify, x, y);
    pointer(w, ButtonPress, x, y);
    EXPECT_TRUE(cs->isMousePressed);
    for (int step = 1; step <= 10; ++step)
        pointer(w, MotionNotify, x + 10 * step, y + step);
    EXPECT_EQ(x11->getCursor()->getHideCount(), 1);
    pointer(w, ButtonRelease, x + 100, y + 10);
    EXPECT_FALSE(cs->isMousePressed);
    EXPECT_EQ(x11->getCursor()->getHideCount(), 0);
    drainLoop();
    double const expected = 0.25 + 100.0 / PrecisionSliderWidth;
    EXPECT_NEAR(std::stod(narrow(setting->getStringAttribute("drag-precision"))), expected, 1e-4);

    // The pointer stands on the handle at the offset it was grabbed at.
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    ASSERT_TRUE(
        XQueryPointer(host.get(), DefaultRootWindow(host.get()), &root, &child, &rootX, &rootY, &winX, &winY, &mask));
    double const grab = x - view.x - (PrecisionSliderLeft + PrecisionSliderWidth * 0.25);
    EXPECT_NEAR(rootX - HostX - view.x, PrecisionSliderLeft + PrecisionSliderWidth * expected + grab, 1.0);
    EXPECT_NEAR(rootY - HostY, y, 1.0);
    EXPECT_EQ(x11->getDisplay()->getErrorCount(), 0);
}

// Without "is-intercepting" a release below the slider lands on another
// view, and the window sends the slider "mouse-cancel" in its place: the
// drag still ends, the pointer shows and the setting keeps the drag's value.
TEST_F(ControlSurfaceX11, SliderReleasedOverAnotherViewEndsItsDrag)
{
    ASSERT_NE(cs, nullptr);
    Window const w = xWindowOf(mainRoot);
    ASSERT_NE(w, 0u);
    cs->isIntercepting = false; // as a document without "is-intercepting" makes it
    ziq::CRectangle const& view = cs->viewArea->totalRect;
    int const x = int(std::lround(view.x + cs->drawPoints[0].visualPosition.x)), y = int(view.y + PrecisionSliderRow);
    pointer(w, MotionNotify, x, y);
    pointer(w, ButtonPress, x, y);
    ASSERT_TRUE(cs->isMousePressed);
    for (int step = 1; step <= 5; ++step)
        pointer(w, MotionNotify, x + 10 * step, y);
    EXPECT_EQ(x11->getCursor()->getHideCount(), 1);
    pointer(w, ButtonRelease, x + 50, y + 60);
    EXPECT_FALSE(cs->isMousePressed);
    EXPECT_FALSE(cs->pointDrag.isStarted);
    EXPECT_EQ(x11->getCursor()->getHideCount(), 0);
    drainLoop();
    EXPECT_NEAR(std::stod(narrow(setting->getStringAttribute("drag-precision"))), 0.25 + 50.0 / PrecisionSliderWidth,
                1e-4);
    EXPECT_EQ(x11->getDisplay()->getErrorCount(), 0);
}

} // namespace
} // namespace ziqtest

#endif
