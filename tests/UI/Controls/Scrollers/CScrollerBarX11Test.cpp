// The product's vertical scroll bar frame beside a stand-in list in the
// editor's main window on an X display of the test's own: the thumb
// dragged with X pointer events scrolls the list.
#include <gtest/gtest.h>

#if ZIQ_HAVE_X11

#include <algorithm>
#include <cstdlib>

#include "ScrollerFrameTestSupport.h"
#include "UI/RendererTestSupport.h"
#include "UI/WindowGroupTestSupport.h"

// After the framework's headers, whose names X's macros would take.
#include "UI/X11HostTestSupport.h"

namespace ziqtest {
namespace {

class ScrollerBarX11 : public X11WindowGroupFixture {
protected:
    void SetUp() override
    {
        X11WindowGroupFixture::SetUp();
        if (IsSkipped())
            return;
        loadScrollerFrame(ui, document);
        mainRoot = hostedMainRoot(HostX, HostY, 300, 200, 300, 200);
        list = scrollerFrameList(mainRoot, 2000);
        long const err = mainRoot->initChilds();
        EXPECT_EQ(err, 0) << firstLineOf(err);
        EXPECT_EQ(mainRoot->updateDelayedOperations(), 0);
        settle();
    }

    // A pointer event at the window point (x, y), the left button held
    // after the press.
    void pointer(Window w, int type, int x, int y) { leftButton(w, type, x, y, HostX, HostY); }

    static constexpr int HostX = 30;
    static constexpr int HostY = 40;
    std::vector<unsigned char> document;
    ziq::CView* mainRoot = nullptr;
    ziq::CView* list = nullptr;
};

TEST_F(ScrollerBarX11, ThumbDraggedWithXEventsScrollsTheList)
{
    auto* bar = dynamic_cast<ziq::CScrollerBar*>(list->findObject(".scroller-v.bar"));
    ASSERT_NE(bar, nullptr);
    Window const w = xWindowOf(mainRoot);
    ASSERT_NE(w, 0u);
    // The frame at the right edge, the bar between the 12-pixel arrows,
    // its thumb 40 pixels from the bar's top.
    ziq::CRectangle const& at = bar->viewAreaTotal;
    ASSERT_EQ(at.width, 22);
    int const x = int(at.x + at.width / 2), y = int(at.y + 20);
    pointer(w, MotionNotify, x, y);
    pointer(w, ButtonPress, x, y);
    EXPECT_EQ(bar->dragPart, ziq::CScrollerBar::PartBody);
    for (int step = 1; step <= 10; ++step)
        pointer(w, MotionNotify, x, y + 4 * step);
    EXPECT_GT(bar->offset, 0.0);
    EXPECT_NEAR(list->getDoubleAttribute("offset-y"), bar->offset, 1e-6);
    double const dragged = bar->offset;
    pointer(w, ButtonRelease, x, y + 40);
    EXPECT_EQ(bar->dragPart, ziq::CScrollerBar::PartNone);
    EXPECT_NEAR(bar->offset, dragged, 1e-6);
    EXPECT_EQ(x11->getDisplay()->getErrorCount(), 0);
}

} // namespace
} // namespace ziqtest

#endif
