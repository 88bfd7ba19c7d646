// A popup's whole life with the real renderer, opener and closer on the
// headless desktop: a toggle opens it below its opener, it draws, a press
// outside closes it through the handshake and its tree goes; a second
// toggle waits for the old popup before the new one opens.
#include <gtest/gtest.h>

#include <string>

#include "UI/RendererTestSupport.h"
#include "UI/WindowGroupTestSupport.h"

namespace ziqtest {
namespace {

class CWindowPopupCycleTest : public WindowGroupFixture {
protected:
    void SetUp() override
    {
        WindowGroupFixture::SetUp();
        ensureClass(CPaintView::Tag, &CPaintView::create, &ziq::CView::registerHandlers);
        ensureClass(CPopupCycleRoot::Tag, &CPopupCycleRoot::create, &ziq::CView::registerHandlers);
        ensureClass(ziq::CWindowRenderer::Tag, &ziq::CWindowRenderer::create, &ziq::CWindowRenderer::registerHandlers);
        backend.reset();
        // The main window at (100, 100), 300 x 200, its "button" along the top.
        mainRoot = static_cast<ziq::CView*>(add(ui, "main", CPopupCycleRoot::Tag));
        for (auto const& [key, value] : Attrs{{"is-root-view", "true"},
                                              {"width", "300"},
                                              {"height", "200"},
                                              {"window-alignment", "bottom"},
                                              {"window-x", "100"},
                                              {"window-y", "100"},
                                              {"rgb", "1"}})
            EXPECT_EQ(mainRoot->setAttribute(key, value, false), 0);
        EXPECT_EQ(mainRoot->init(), 0);
        EXPECT_EQ(mainRoot->initAttrs(), 0);
        button = view(mainRoot, "button", {{"placement", "top"}, {"width", "full"}, {"height", "24"}}, nullptr,
                      CPaintView::Tag);
        long const err = mainRoot->initChilds();
        EXPECT_EQ(err, 0) << firstLineOf(err);
        mainWindow = dynamic_cast<ziq::CWindowRenderer*>(mainRoot->findObject(".window-renderer"));
        take();
    }

    long toggle(bool isAlwaysCreate)
    {
        ziq::CAttributeMap params;
        params["popup-tag"] = CPopupCycleRoot::Tag;
        params["is-popup-toggle-always-create"] = isAlwaysCreate ? 1 : 0;
        params["is-root-view"] = 1;
        params["is-popup-window"] = 1;
        params["window-alignment"] = "bottom";
        params["width"] = 80;
        params["height"] = 40;
        params["rgb"] = 0x00FF00;
        return button->runEvent("popup-toggle", params);
    }

    ziq::CView* popupRoot(char const* name)
    {
        return dynamic_cast<ziq::CView*>(button->findObject(ziq::CString(".") + name));
    }

    static ziq::CPlatHeadlessWindow* nativeOf(ziq::CObject* root)
    {
        auto* r = root ? dynamic_cast<ziq::CWindowRenderer*>(root->findObject(".window-renderer")) : nullptr;
        return r ? static_cast<ziq::CPlatHeadlessWindow*>(r->nativeWindow) : nullptr;
    }

    ziq::CPlatHeadlessWindowBackend& backend = ziq::CPlatHeadlessWindowBackend::instance();
    ziq::CView* mainRoot = nullptr;
    ziq::CView* button = nullptr;
    ziq::CWindowRenderer* mainWindow = nullptr;
};

TEST_F(CWindowPopupCycleTest, ToggleOpensBelowDrawsAndAnOutsidePressClosesIt)
{
    ASSERT_NE(mainWindow, nullptr);
    ASSERT_EQ(toggle(false), 0);
    ziq::CView* popup = popupRoot("popup-1");
    ASSERT_NE(popup, nullptr);
    ziq::CPlatHeadlessWindow* native = nativeOf(popup);
    ASSERT_NE(native, nullptr);
    // Its top-left corner on the opener's bottom-left one.
    EXPECT_EQ(native->x, 100);
    EXPECT_EQ(native->y, 124);
    EXPECT_TRUE(native->isShown);
    EXPECT_EQ(narrow(group->popupViewPath), narrow(button->getFullName()));
    backend.flushPaints();
    uint8_t const* pixel = native->getTarget().getPixel(79, 39);
    ASSERT_NE(pixel, nullptr);
    EXPECT_EQ(pixel[1], 0xFF);

    // A press on the main window, outside the popup.
    ziq::CAttributeMap press;
    press["button"] = 76;
    press["is-button-down"] = 1;
    press["x"] = 350.0;
    press["y"] = 250.0;
    ASSERT_EQ(mainWindow->runEvent("mouse-button", press), 0);
    drainLoop();
    EXPECT_EQ(popupRoot("popup-1"), nullptr);
    EXPECT_EQ(group->getPopupWindow(), nullptr);
    EXPECT_EQ(group->getWindowCount(), 1);
    EXPECT_EQ(backend.getWindows().size(), 1u);
}

TEST_F(CWindowPopupCycleTest, ASecondToggleWaitsForTheOldPopup)
{
    ASSERT_EQ(toggle(true), 0);
    ASSERT_NE(popupRoot("popup-1"), nullptr);
    // The old popup starts closing; the new one waits for it to go.
    ASSERT_EQ(toggle(true), 0);
    EXPECT_EQ(popupRoot("popup-2"), nullptr);
    runLoopFor(0.5);
    EXPECT_EQ(popupRoot("popup-1"), nullptr);
    ziq::CView* second = popupRoot("popup-2");
    ASSERT_NE(second, nullptr);
    ASSERT_NE(nativeOf(second), nullptr);
    EXPECT_EQ(group->getPopupView(), second);
    EXPECT_EQ(backend.getWindows().size(), 2u);
}

} // namespace
} // namespace ziqtest
