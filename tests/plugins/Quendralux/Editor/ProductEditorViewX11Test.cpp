// The product's editor view in a host's X11 window on an Xvfb of the test's
// own: the main window made a child of the host's window (unmapped and one
// pixel high at attached, sized and mapped by the host afterwards), the
// display's fd registered with the host's run loop, the panel drawn once
// the host maps its window, and nothing left on the display or with the
// host after removed.
#include <gtest/gtest.h>

#if ZIQ_HAVE_X11

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "Audio/CAudioEditorUI.h"
#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Audio/VST/RunLoopTestSupport.h"
#include "Core/MainLoopTestSupport.h"
#include "Platform/CPlatWindow.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"
#include "plugins/Quendralux/CQuendraluxEditorUI.h"
#include "plugins/Quendralux/ProductVST3Fixture.h"

// Xlib's macros (Bool, None, ...) come after every framework header.
#include "UI/X11HostTestSupport.h"

using namespace ziq;
using namespace ziq::vst;
using namespace ziqtest;

namespace {

// The window's "Background" colour of the "Military" palette (the colour
// scheme of a first start), round the panels.
constexpr unsigned long ProductBackgroundColor = 0x22241c;

class ProductEditorViewX11 : public ProductVST3, public X11HostFixture {
protected:
    void SetUp() override
    {
        ProductVST3::SetUp();
        if (!startHost())
            GTEST_SKIP() << "Xvfb is not installed or did not start: the editor on X11 is not tested";
        env->set("DISPLAY", server.name);
        CAudioEditorUI::install(&CQuendraluxEditorUI::instance());
        useManualLoopClock();
        drainLoop();
    }
    void TearDown() override
    {
        if (view) {
            view->removed();
            view->setFrame(nullptr);
            view->release();
        }
        drainLoop();
        CAudioEditorUI::install(nullptr);
        host.reset();
        ProductVST3::TearDown();
    }

    std::vector<Window> childrenOf(Window window)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(host.get(), window, &root, &parent, &children, &count);
        std::vector<Window> list(children, children + count);
        if (children)
            XFree(children);
        return list;
    }
    // The host's loop turning: readable fds, then its timers, the clock on.
    void turnHostLoop(int turns)
    {
        for (int i = 0; i < turns; ++i) {
            XSync(host.get(), False);
            usleep(2000);
            runLoop.dispatchReadable();
            mainLoop().advanceTime(0.01);
            runLoop.tick();
        }
    }
    // Turns until the condition holds: the host's requests reach our
    // connection, and ours the server, each in its own time.
    template <typename Condition>
    bool turnHostLoopUntil(Condition const& condition)
    {
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            turnHostLoop(1);
        }
        return true;
    }
    // The child's pixel as 0xRRGGBB, read back from the server; all ones
    // while it cannot be seen (nothing can be read then).
    unsigned long pixelAt(Window window, int x, int y)
    {
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(host.get(), window, &attrs) || attrs.map_state != IsViewable)
            return ~0ul;
        XImage* image = XGetImage(host.get(), window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return ~0ul;
        unsigned long const p = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
        return p;
    }

    HostRunLoop runLoop;
    HostPlugFrame frame{&runLoop};
    IPlugView* view = nullptr;
};

} // namespace

TEST_F(ProductEditorViewX11, TheEditorLivesInTheHostsWindowOnTheHostsLoop)
{
    Window const parent = hostWindow(0, 0, 992, 1, false);
    view = effect->createView("editor");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->setFrame(&frame), kResultOk);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(uintptr_t(parent)), kPlatformTypeX11EmbedWindowID), kResultOk);

    // The editor's window is the host window's child at the editor's size,
    // whatever the host's window measured; the display's fd is the host's.
    auto* backend = dynamic_cast<CPlatX11WindowBackend*>(CPlatWindowBackend::get());
    ASSERT_NE(backend, nullptr);
    int const fd = ConnectionNumber(backend->getDisplay()->getDisplay());
    std::vector<int> const fds = runLoop.fds();
    EXPECT_NE(std::find(fds.begin(), fds.end(), fd), fds.end());
    std::vector<Window> children = childrenOf(parent);
    ASSERT_EQ(children.size(), 1u);
    Window const child = children[0];
    XWindowAttributes attrs{};
    ASSERT_NE(XGetWindowAttributes(host.get(), child, &attrs), 0);
    EXPECT_EQ(attrs.width, 992);
    EXPECT_EQ(attrs.height, 215);

    // The host sizes and maps its window after attached; the background and
    // the panels show.
    XResizeWindow(host.get(), parent, 992, 215);
    XMapWindow(host.get(), parent);
    unsigned long shown = 0;
    turnHostLoopUntil([&] { return (shown = pixelAt(child, 0, 0)) == ProductBackgroundColor; });
    EXPECT_EQ(shown, ProductBackgroundColor);
    // The Xvfb screen is 640 pixels wide: only what it shows can be read.
    EXPECT_EQ(pixelAt(child, 639, 214), ProductBackgroundColor);
    EXPECT_NE(pixelAt(child, 400, 100), ProductBackgroundColor);

    // Hidden by the host (its window unmapped, as closing the host's editor
    // window does): the timer runs on, but no frame is drawn; mapped again,
    // frames follow and the panel is back.
    auto* renderer = dynamic_cast<CWindowRenderer*>(static_cast<CAudioWrapperVST3Editor*>(view)->getWindowRenderer());
    ASSERT_NE(renderer, nullptr);
    unsigned long const panelShown = pixelAt(child, 400, 100);
    XUnmapWindow(host.get(), parent);
    EXPECT_TRUE(turnHostLoopUntil([&] { return !renderer->nativeWindow->isShowing(); }));
    int32_t const hiddenAt = renderer->frameCounter;
    turnHostLoop(20);
    EXPECT_EQ(renderer->frameCounter, hiddenAt);
    XMapWindow(host.get(), parent);
    EXPECT_TRUE(
        turnHostLoopUntil([&] { return renderer->frameCounter > hiddenAt && pixelAt(child, 400, 100) == panelShown; }));
    EXPECT_GT(renderer->frameCounter, hiddenAt);
    EXPECT_EQ(pixelAt(child, 400, 100), panelShown);

    // Removed: the window goes from the host's, the display closes, and its
    // fd leaves the host's loop.
    EXPECT_EQ(view->removed(), kResultOk);
    XSync(host.get(), False);
    EXPECT_TRUE(childrenOf(parent).empty());
    EXPECT_EQ(dynamic_cast<CPlatX11WindowBackend*>(CPlatWindowBackend::get()), nullptr);
    std::vector<int> const after = runLoop.fds();
    EXPECT_EQ(std::find(after.begin(), after.end(), fd), after.end());
    view->setFrame(nullptr);
    EXPECT_TRUE(runLoop.handlers.empty());
    view->release();
    view = nullptr;
}

#endif
