// The editor's current popup and the life of a window among the others:
// deactivation closing a popup on the next tick, activation inside it
// keeping it, the popup record, popups and helpers closing when their
// owner moves, the close put off during a nested pass, closing the editor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/CPlatHeadlessWindow.h"
#include "UI/WindowGroupTestSupport.h"

namespace ziqtest {
namespace {

using ziq::CWindowRenderer;
using PopupsCalls = std::vector<std::string>;

std::string popupsTestName(ziq::CObject const& renderer)
{
    return lastSegment(*renderer.getParent());
}

// The real renderer's window handlers, logging "<root>:close-window" and
// "<root>:perform"; "focus-lost" is only logged.
class CPopupsTestRenderer : public CTestRenderer {
public:
    static constexpr char const* Tag = "test:popups-renderer";
    static ziq::CObject* create() { return new CPopupsTestRenderer; }
    static void registerHandlers(ziq::CObjectHandlers& h)
    {
        ziq::CWindowRenderer::registerHandlers(h);
        // No native window of its own: the tests give one where needed.
        h.regEvent("content-ready", &_onRecord<0>);
        h.regEvent("focus-lost", &_onRecord<3>);
    }
    long onCloseWindow() override
    {
        calls().push_back(popupsTestName(*this) + ":close-window");
        return CWindowRenderer::onCloseWindow();
    }
    long onPerformCloseWindow() override
    {
        calls().push_back(popupsTestName(*this) + ":perform");
        return CWindowRenderer::onPerformCloseWindow();
    }
};

class CPopupsTestView : public CGroupView {
public:
    static constexpr char const* Tag = "test:popups-view";
    static ziq::CObject* create() { return new CPopupsTestView; }
    long onPopupClosed() override
    {
        calls().push_back(lastSegment(*this) + ":popup-closed");
        return CGroupView::onPopupClosed();
    }
};

class CWindowPopupsTest : public WindowGroupFixture {
protected:
    void SetUp() override
    {
        WindowGroupFixture::SetUp();
        ensureClass(CPopupsTestRenderer::Tag, &CPopupsTestRenderer::create, &CPopupsTestRenderer::registerHandlers);
        ensureClass(CPopupsTestView::Tag, &CPopupsTestView::create, &ziq::CView::registerHandlers);
        // Under the owner that delivers bridged events and releases.
        mainRoot = popupsWindow("main", ui);
        mainWin = window;
        opener = static_cast<CPopupsTestView*>(view(mainRoot, "opener", {}, nullptr, CPopupsTestView::Tag));
        popupRoot = popupsWindow("popup", opener);
        popup = window;
        popup->isPopupWindow = true;
        group->setPopupWindow(opener, popup);
        take();
    }

    void TearDown() override
    {
        ziq::CSyncKeeper keep(ziq::CWindowSharedData::WinSharedDatasSync);
        ziq::CWindowSharedData::IsProcessingEvents = false;
        WindowGroupFixture::TearDown();
    }

    // A registered root view with the real renderer's window handlers.
    CGroupView* popupsWindow(char const* name, ziq::CObject* parent = nullptr)
    {
        auto* root = static_cast<CGroupView*>(add(parent ? parent : holder, name, CPopupsTestView::Tag));
        for (auto const& [key, value] : Attrs{{"is-root-view", "true"}, {"width", "200"}, {"height", "100"}})
            EXPECT_EQ(root->setAttribute(key, value, false), 0);
        EXPECT_EQ(root->init(), 0);
        EXPECT_EQ(root->initAttrs(), 0);
        window = static_cast<CTestRenderer*>(build(root, "renderer", CPopupsTestRenderer::Tag));
        EXPECT_EQ(root->initChilds(), 0);
        window->windowSharedData.bindRequired(window, "ui.window-shared-data", ziq::CString(), nullptr, ziq::CString());
        EXPECT_EQ(group->registerWindow(window), 0);
        return root;
    }

    // A top-level native window at (x, y) that the desktop reports.
    ziq::CPlatHeadlessWindow* giveNativeWindow(CWindowRenderer* r, double x, double y)
    {
        r->nativeWindow = ziq::CPlatHeadlessWindowBackend::instance().createTopLevel(x, y, 200, 100, nullptr);
        r->isWindowCreated = true;
        return static_cast<ziq::CPlatHeadlessWindow*>(r->nativeWindow);
    }

    int deactivated() const { return popup->getIntAttribute("popup-deactivated"); }

    CGroupView* mainRoot = nullptr;
    CTestRenderer* mainWin = nullptr;
    CPopupsTestView* opener = nullptr;
    CGroupView* popupRoot = nullptr;
    CTestRenderer* popup = nullptr;
};

TEST_F(CWindowPopupsTest, DeactivationClosesThePopupOnTheNextTickUnlessActivatedInside)
{
    // A timer of 30 ticks a second, as the popups' own.
    auto* timer = static_cast<ziq::CTimer*>(add(popup, "deactivate-timer", ziq::CTimer::Tag));
    ASSERT_EQ(timer->setAttribute("fps", "30", false), 0);
    ASSERT_EQ(timer->init(), 0);
    ASSERT_EQ(timer->initAttrs(), 0);
    ASSERT_EQ(timer->initChilds(), 0);
    popup->listenObject(timer->getFullName(), "tick", "deactivate-timer");
    // A window opened from inside the popup, and one that is not.
    CGroupView* innerRoot = popupsWindow("inner", view(popupRoot, "item"));
    CTestRenderer* inner = window;
    popupsWindow("other", ui);
    CTestRenderer* other = window;
    take();

    ASSERT_EQ(mainWin->runEvent("deactivate-window"), 0); // not the popup: nothing
    EXPECT_EQ(deactivated(), 0);
    ASSERT_EQ(popup->runEvent("deactivate-window"), 0);
    EXPECT_EQ(deactivated(), 1);
    ASSERT_EQ(other->runEvent("activate-window"), 0);
    EXPECT_EQ(deactivated(), 1);
    ASSERT_EQ(inner->runEvent("activate-window"), 0);
    EXPECT_EQ(deactivated(), 0);
    runLoopFor(0.1);
    EXPECT_EQ(take(), PopupsCalls{});

    ASSERT_EQ(popup->runEvent("deactivate-window"), 0);
    ASSERT_EQ(popup->runEvent("activate-window"), 0);
    runLoopFor(0.1);
    EXPECT_EQ(take(), PopupsCalls{});

    ASSERT_EQ(popup->runEvent("deactivate-window"), 0);
    runLoopFor(0.05);
    PopupsCalls const log = take();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "popup:close-window");
    (void)innerRoot;
}

TEST_F(CWindowPopupsTest, PopupChangedRecordsWhatResolves)
{
    ziq::CAttributeMap params;
    params["opener"] = opener->getFullName();
    params["popup"] = "";
    ASSERT_EQ(mainWin->runEvent("popup-changed", params), 0);
    EXPECT_EQ(narrow(group->popupViewPath), narrow(opener->getFullName()));
    EXPECT_EQ(narrow(group->popupWindowPath), "");

    params["opener"] = "holder.gone";
    params["popup"] = popupRoot->getFullName();
    ASSERT_EQ(mainWin->runEvent("popup-changed", params), 0);
    EXPECT_EQ(narrow(group->popupViewPath), "");
    EXPECT_EQ(group->getPopupWindow(), popup);
}

TEST_F(CWindowPopupsTest, HelperAndPopupCloseWhenTheirOwnerMoves)
{
    ziq::CPlatHeadlessWindow* owner = giveNativeWindow(mainWin, 300, 200);
    CGroupView* helperRoot = popupsWindow("helper", view(mainRoot, "tools"));
    CTestRenderer* helper = window;
    helper->isHelperWindow = true;
    for (CTestRenderer* r : {helper, popup}) {
        SCOPED_TRACE(popupsTestName(*r));
        r->trackedWindowX = r->trackedWindowY = 0;
        owner->x = 300;
        take();
        ASSERT_EQ(r->runEvent("popup-position-timer"), 0); // the first only records
        ASSERT_EQ(r->runEvent("popup-position-timer"), 0);
        EXPECT_EQ(r->trackedWindowX, 300);
        EXPECT_EQ(take(), PopupsCalls{});
        owner->x = 301;
        ASSERT_EQ(r->runEvent("popup-position-timer"), 0);
        PopupsCalls const log = take();
        ASSERT_FALSE(log.empty());
        if (r == helper) {
            ASSERT_GE(log.size(), 2u);
            EXPECT_EQ(log[0], narrow(mainWin->getFullName()) + ":focus-lost");
            EXPECT_EQ(log[1], "helper:close-window");
        } else {
            EXPECT_EQ(log[0], "popup:close-window");
        }
        drainLoop();
    }
    (void)helperRoot;
    // A window that is neither, or whose owner has no window, never closes so.
    take();
    ASSERT_EQ(mainWin->runEvent("popup-position-timer"), 0);
    EXPECT_EQ(take(), PopupsCalls{});
}

TEST_F(CWindowPopupsTest, PerformCloseWaitsForTheNestedPassThenClosesThePopup)
{
    giveNativeWindow(popup, 10, 10);
    ziq::CString const popupName = popupRoot->getFullName();
    auto& pump = ziq::CPlatHeadlessEventPump::instance();
    pump.script([&] { EXPECT_EQ(popup->runEvent("perform-close-window"), 0); });
    EXPECT_TRUE(ziq::CWindowSharedData::processApplicationEvents(false, 1));
    EXPECT_TRUE(popup->isClosePending);
    EXPECT_TRUE(popup->isWindowCreated);
    EXPECT_EQ(take(), PopupsCalls{"popup:perform"});
    // Back from the main loop: popup-closed to the opener, the record cleared,
    // the window down and its tree released.
    drainLoop();
    EXPECT_EQ(take(), (PopupsCalls{"popup:perform", "opener:popup-closed"}));
    EXPECT_EQ(group->getPopupWindow(), nullptr);
    EXPECT_EQ(narrow(group->popupViewPath), "");
    EXPECT_EQ(holder->findObject(popupName), nullptr);
}

TEST_F(CWindowPopupsTest, APopupWhoseOpenerIsGoneStillCloses)
{
    ziq::CString const popupName = popupRoot->getFullName();
    group->popupViewPath = ziq::CString("holder.gone");
    ASSERT_EQ(popup->runEvent("perform-close-window"), 0);
    drainLoop();
    EXPECT_EQ(take(), PopupsCalls{"popup:perform"});
    EXPECT_EQ(narrow(group->popupWindowPath), "");
    EXPECT_EQ(holder->findObject(popupName), nullptr);
}

TEST_F(CWindowPopupsTest, CloseAppAndTheMainWindow)
{
    // No main window, then one inside the host's view: nothing.
    ASSERT_EQ(popup->runEvent("close-app"), 0);
    group->setMainAppWindow(mainWin);
    mainWin->isEmbedded = true;
    ASSERT_EQ(popup->runEvent("close-app"), 0);
    EXPECT_EQ(take(), PopupsCalls{});
    mainWin->isEmbedded = false;
    ASSERT_EQ(popup->runEvent("close-app"), 0);
    PopupsCalls const log = take();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "main:close-window");

    EXPECT_EQ(mainWin->getParentWindow(), nullptr);
    EXPECT_EQ(mainWin->getMainWindow(), mainWin);
    EXPECT_EQ(popup->getParentWindow(), mainWin);
    EXPECT_EQ(popup->getMainWindow(), mainWin);
}

} // namespace
} // namespace ziqtest
