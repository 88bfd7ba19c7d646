// The window drag body on an X display of the test's own: a helper window
// whose body is a drag body, opened from the editor's main window, follows
// the pointer's travel, and released half off the screen comes back.
#include <gtest/gtest.h>

#if ZIQ_HAVE_X11

#include "UI/Controls/Dialogs/CWinDrag.h"
#include "UI/RendererTestSupport.h"
#include "UI/WindowGroupTestSupport.h"

// After the framework's headers, whose names X's macros would take.
#include "UI/X11HostTestSupport.h"

namespace ziqtest {
namespace {

// A drag body that is a window's root, with its own renderer.
class CWinDragX11Root : public ziq::CWinDrag {
public:
    static constexpr char const* Tag = "test:win-drag-x11-root";
    static ziq::CObject* create() { return new CWinDragX11Root; }

    long initAttrs() override
    {
        if (long err = ziq::CWinDrag::initAttrs())
            return err;
        return addOwnRenderer(this);
    }
};

class WinDragX11 : public X11WindowGroupFixture {
protected:
    void SetUp() override
    {
        X11WindowGroupFixture::SetUp();
        if (IsSkipped())
            return;
        ensureClass(CWinDragX11Root::Tag, &CWinDragX11Root::create, &ziq::CView::registerHandlers);
        mainRoot = hostedMainRoot(30, 40, 400, 300, 300, 200);
        button = view(mainRoot, "button", {{"placement", "top"}, {"width", "full"}, {"height", "24"}});
        long const err = mainRoot->initChilds();
        EXPECT_EQ(err, 0) << firstLineOf(err);
        settle();
    }

    XWindowAttributes where(Window w)
    {
        // Our moves are done before the host asks: the server keeps no
        // order between two connections' requests.
        XSync(x11->getDisplay()->getDisplay(), False);
        XWindowAttributes a{};
        EXPECT_TRUE(XGetWindowAttributes(host.get(), w, &a));
        return a;
    }
    // A pointer event at the desktop point (x, y), placed in the window as
    // it stands now.
    void pointer(Window w, int type, int x, int y)
    {
        XWindowAttributes const a = where(w);
        if (type == MotionNotify) {
            XEvent m{};
            m.xmotion.type = MotionNotify;
            m.xmotion.x = x - a.x;
            m.xmotion.y = y - a.y;
            m.xmotion.x_root = x;
            m.xmotion.y_root = y;
            m.xmotion.state = Button1Mask;
            send(w, m, PointerMotionMask);
            return;
        }
        send(w, buttonEvent(type, Button1, x - a.x, y - a.y, x, y, type == ButtonRelease ? Button1Mask : 0),
             type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
    }

    // The pointer from (fromX, fromY) to (x, y) in small steps, as a real
    // one goes: the window follows, so the pointer stays over the body.
    void dragTo(Window w, int fromX, int fromY, int x, int y)
    {
        int const steps = std::max(std::abs(x - fromX), std::abs(y - fromY)) / 4 + 1;
        for (int i = 1; i <= steps; ++i)
            pointer(w, MotionNotify, fromX + (x - fromX) * i / steps, fromY + (y - fromY) * i / steps);
    }

    ziq::CView* mainRoot = nullptr;
    ziq::CView* button = nullptr;
};

TEST_F(WinDragX11, TheWindowFollowsTheDragAndComesBackOntoTheScreen)
{
    ziq::CAttributeMap params;
    params["popup-tag"] = CWinDragX11Root::Tag;
    params["is-root-view"] = 1;
    params["is-popup-window"] = 1;
    params["is-window-draggable"] = 1;
    params["window-alignment"] = "bottom";
    params["width"] = 120;
    params["height"] = 60;
    ASSERT_EQ(button->runEvent("popup-toggle", params), 0);
    settle();
    auto* body = dynamic_cast<ziq::CWinDrag*>(button->findObject(".popup-1"));
    ASSERT_NE(body, nullptr);
    Window const w = xWindowOf(body);
    ASSERT_NE(w, 0u);
    XWindowAttributes a = where(w);
    ASSERT_EQ(a.x, 30);
    ASSERT_EQ(a.y, 64);

    pointer(w, ButtonPress, 40, 74);
    EXPECT_TRUE(body->isDragging);
    dragTo(w, 40, 74, 70, 62);
    a = where(w);
    EXPECT_EQ(a.x, 60);
    EXPECT_EQ(a.y, 52);
    dragTo(w, 70, 62, 85, 79);
    a = where(w);
    EXPECT_EQ(a.x, 75);
    EXPECT_EQ(a.y, 69);
    pointer(w, ButtonRelease, 85, 79);
    EXPECT_FALSE(body->isDragging);
    a = where(w);
    EXPECT_EQ(a.x, 75);
    EXPECT_EQ(a.y, 69);

    // Half of it past the right edge of the 640 x 480 screen: nothing is
    // held back during the drag; the release brings it back.
    pointer(w, ButtonPress, 85, 79);
    dragTo(w, 85, 79, 85 + 505, 79);
    a = where(w);
    EXPECT_EQ(a.x, 580);
    pointer(w, ButtonRelease, 85 + 505, 79);
    a = where(w);
    EXPECT_EQ(a.x, 640 - 120);
    EXPECT_EQ(a.y, 69);
    EXPECT_EQ(x11->getDisplay()->getErrorCount(), 0);
}

} // namespace
} // namespace ziqtest

#endif
