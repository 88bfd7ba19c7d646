/*
 * Tests how a view opens, closes and places popup windows, and how it routes popup results,
 * pre-close requests and error windows. Each "popup-toggle" event either closes the popup the view
 * already has or adds an OpenRequest to shared->requests, which the tests then check for name,
 * opener, placement and forwarded attributes. The fixture places the window origin at (300, 200),
 * puts the button at (100, 50) with size 80x20 and sets uiScale to 2, so every expected coordinate
 * below comes from those numbers. The created helper plays the window opener's part, reporting
 * back to the view that its popup window now exists.
 */
#include <gtest/gtest.h>

#include "UI/ViewTestSupport.h"

namespace ziqtest {
namespace {

class CViewPopups : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        root = windowRoot();
        button = view(root, "button");
        window->actualX = 300;
        window->actualY = 200;
        // Picks up actualX/actualY so that the window origin is (300, 200) before any placement is
        // worked out.
        EXPECT_EQ(window->updateWindowOrigin(), 0);
        button->viewArea->totalRect = {100, 50, 80, 20};
        // Shift values are scaled by this factor, so a shift of 2 moves the popup by 4 pixels.
        ziq::LocalSettings.uiScale = 2;
    }

    // Copies the attributes into an event map and returns the event's error code, where 0 means it
    // succeeded.
    long toggle(ziq::CView* v, Attrs const& items)
    {
        ziq::CAttributeMap params;
        for (auto const& [k, value] : items)
            params[k] = value;
        return v->runEvent("popup-toggle", params);
    }

    // What the window opener does once the popup window exists.
    CTestRenderer* created(ziq::CView* opener, char const* name, bool isLocal, char const* tag = "ui:menu")
    {
        // windowRoot makes a new window and points the fixture's window at its renderer, so the
        // name sent below and the value returned are the popup's, not the main window's.
        ziq::CView* popupRoot = windowRoot(name);
        ziq::CAttributeMap params;
        // Decides where the popup is registered: a local popup stays with its opener, while a
        // non-local one goes on the main window's root.
        params["is-local-popup"] = isLocal ? 1 : 0;
        params["window"] = window->getFullName();
        params["window-tag"] = tag;
        EXPECT_EQ(opener->runEvent("popup-created", params), 0);
        (void)popupRoot;
        return window;
    }

    ziq::CView* root = nullptr;
    ziq::CView* button = nullptr;
};

TEST_F(CViewPopups, PlacementUnderTheViewAndManual)
{
    // Placement under the view at uiScale 2: x = 300 + 100 + 2*2 = 404 and y = 200 + 50 + 20 - 1*2
    // = 268.
    EXPECT_EQ(toggle(button,
                     {{"popup-tag", "ui:menu"}, {"shift-x", "2"}, {"shift-y", "-1"}, {"tag", "x"}, {"color", "Menu"}}),
              0);
    ASSERT_EQ(shared->requests.size(), 1u);
    OpenRequest const& r = shared->requests[0];
    EXPECT_EQ(r.opener, "win.button");
    EXPECT_EQ(r.tag, "ui:menu");
    EXPECT_EQ(r.name, "popup-1");
    // No earlier popup is still closing, so this request waits for nothing.
    EXPECT_EQ(r.waitFor, "");
    EXPECT_EQ(std::stod(r.attr("window-x")), 404);
    EXPECT_EQ(std::stod(r.attr("window-y")), 268);
    EXPECT_EQ(r.attr("popup-width"), "compact");
    EXPECT_EQ(r.attr("window-tag"), "ui:menu");
    EXPECT_EQ(r.attr("color"), "Menu"); // passed on
    for (char const* gone : {"shift-x", "shift-y", "tag", "is-manual-coords", "do-showerror"})
        EXPECT_EQ(r.attr(gone), "<none>") << gone;

    // With manual coordinates the button's own position is left out: x = 300 + 2*2 = 304 and y =
    // 200 - 1*2 = 198.
    EXPECT_EQ(toggle(button, {{"popup-tag", "ui:list"},
                              {"shift-x", "2"},
                              {"shift-y", "-1"},
                              {"is-manual-coords", "true"},
                              {"is-same-width", "1"},
                              {"width-modif", "10"},
                              {"do-showerror", "1"}}),
              0);
    ASSERT_EQ(shared->requests.size(), 2u);
    OpenRequest const& m = shared->requests[1];
    EXPECT_EQ(m.name, "popup-2");
    EXPECT_EQ(std::stod(m.attr("window-x")), 304);
    EXPECT_EQ(std::stod(m.attr("window-y")), 198);
    EXPECT_EQ(m.attr("is-manual-coords"), "1");
    // Same width as the button: 80 pixels at uiScale 2 is 40, and width-modif 10 brings it to 50.
    EXPECT_EQ(std::stod(m.attr("popup-width")), 50);
    EXPECT_TRUE(m.isShowError);
}

TEST_F(CViewPopups, LocalPopupTogglesOpenAndClosed)
{
    EXPECT_EQ(toggle(button, {{"popup-tag", "ui:menu"}}), 0);
    CTestRenderer* popup = created(button, "pop1", true);
    EXPECT_TRUE(button->isPopupOpen);
    calls().clear();
    // A second toggle while the local popup is open closes that popup and sends no new open
    // request.
    EXPECT_EQ(toggle(button, {{"popup-tag", "ui:menu"}}), 0);
    EXPECT_EQ(calls(), std::vector<std::string>{narrow(popup->getFullName()) + ":close-window"});
    EXPECT_FALSE(button->isPopupOpen);
    EXPECT_TRUE(button->localPopupWindow.isEmpty());
    EXPECT_EQ(shared->requests.size(), 1u);

    // Toggles while the closed popup is still on its way out open nothing;
    // once it is gone, the next toggle opens a new one.
    EXPECT_EQ(toggle(button, {{"popup-tag", "ui:menu"}}), 0);
    EXPECT_EQ(shared->requests.size(), 1u);
    // Releasing the popup's root view is what marks the closing popup as gone.
    popup->getParent()->release();
    EXPECT_EQ(toggle(button, {{"popup-tag", "ui:menu"}}), 0);
    EXPECT_EQ(shared->requests.size(), 2u);
}

TEST_F(CViewPopups, AlwaysCreateClosesAndReopensWithNextName)
{
    EXPECT_EQ(toggle(button, {{"popup-tag", "ui:menu"}}), 0);
    CTestRenderer* popup = created(button, "pop1", false);
    // Registered on the main window's root, so another view's toggle closes it.
    ziq::CView* other = view(root, "other");
    other->viewArea->totalRect = {0, 0, 10, 10};
    calls().clear();
    // Only closes the open popup; no request is added because a popup was open when the toggle
    // came in.
    EXPECT_EQ(toggle(other, {{"popup-tag", "ui:menu"}}), 0);
    EXPECT_EQ(calls(), std::vector<std::string>{narrow(popup->getFullName()) + ":close-window"});
    EXPECT_EQ(shared->requests.size(), 1u);

    EXPECT_EQ(toggle(button, {{"popup-tag", "ui:menu"}, {"is-popup-toggle-always-create", "1"}}), 0);
    ASSERT_EQ(shared->requests.size(), 2u);
    EXPECT_EQ(shared->requests[1].name, "popup-2");
    // The new popup's request waits for the previous popup window to finish closing before it
    // opens.
    EXPECT_EQ(shared->requests[1].waitFor, narrow(popup->getFullName()));
}

TEST_F(CViewPopups, EmptyTagClosesButOpensNothing)
{
    EXPECT_EQ(toggle(button, {{"popup-tag", "ui:menu"}}), 0);
    created(button, "pop1", true);
    // An empty tag still closes the open popup but gives no tag to open with.
    EXPECT_EQ(toggle(button, {{"popup-tag", ""}}), 0);
    EXPECT_EQ(shared->requests.size(), 1u);
    EXPECT_FALSE(button->isPopupOpen);
}

TEST_F(CViewPopups, SpectrumEditorOpensUnderMainRoot)
{
    CTestRenderer* mainWindow = window;
    // Opened from the button: its root view is the button's child.
    ziq::CView* popupRoot = windowRoot("pop", {}, button);
    ASSERT_EQ(window->getParentWindow(), mainWindow);
    ziq::CView* item = view(popupRoot, "item");
    // The spectrum editor is opened on behalf of the main window's root view, even though the
    // toggle comes from inside a popup window.
    EXPECT_EQ(toggle(item, {{"popup-tag", "ui:spectrum-editor"}}), 0);
    ASSERT_EQ(shared->requests.size(), 1u);
    EXPECT_EQ(shared->requests[0].opener, "win");
    // The view that really asked for it is still passed on in the "opener" attribute.
    EXPECT_EQ(shared->requests[0].attr("opener"), "win.button.pop.item");
}

TEST_F(CViewPopups, SelfTargetLoggedOnceAndStillClosesPopup)
{
    // "." names the view itself, so the result would be sent straight back to the same view.
    EXPECT_EQ(button->setAttribute("popup-result-target", ".", true), 0);
    calls().clear();
    ziq::CAttributeMap result;
    result["value"] = 3;
    EXPECT_EQ(button->runEvent("popup-result", result), 0);
    // The loop is reported once and not on every pass around it.
    EXPECT_EQ(countLog("Infinite loop caused by popup-result-target // win.button"), 1);
    // The popup is asked to close even though the result went nowhere.
    EXPECT_EQ(calls(), std::vector<std::string>{"win.renderer:popup-close"});
}

TEST_F(CViewPopups, ResultCycleThroughTwoViewsEndsAtBound)
{
    ziq::CView* other = view(root, "other");
    // Two views that point at each other: the bounded hand-off stops the cycle and logs it once.
    EXPECT_EQ(button->setAttribute("popup-result-target", "^.other", true), 0);
    EXPECT_EQ(other->setAttribute("popup-result-target", "^.button", true), 0);
    ziq::CAttributeMap result;
    EXPECT_EQ(button->runEvent("popup-result", result), 0);
    EXPECT_EQ(countLog("Infinite loop caused by popup-result-target"), 1);
}

TEST_F(CViewPopups, PreCloseAnswersCloserOrFailsWithoutOne)
{
    build(holder, "closer", CTestCloser::Tag);
    ziq::CAttributeMap params;
    params["queue-id"] = 7;
    params["window-closer"] = "closer";
    calls().clear();
    // The named closer confirms with the queue id and the name of the window.
    EXPECT_EQ(root->runEvent("pre-close-window", params), 0);
    EXPECT_EQ(calls(), std::vector<std::string>{"confirm 7 win"});
    // Denying goes to the same closer and is sent with the same queue id.
    EXPECT_EQ(root->confirmCloseWindow(params, false, false), 0);
    EXPECT_EQ(calls().back(), "deny 7 win");

    params["window-closer"] = "nocloser";
    calls().clear();
    // When the closer cannot be found the event fails, and nothing is confirmed or denied.
    long const err = root->runEvent("pre-close-window", params);
    EXPECT_EQ(firstLineOf(err), "Unable to find object 'nocloser' ('nocloser')");
    EXPECT_TRUE(calls().empty());
}

TEST_F(CViewPopups, ErrorWindowTitleTrimmedOrLeftOut)
{
    EXPECT_EQ(button->setAttribute("win-error-message-tag", "ui:win-error-message", true), 0);
    // A title made only of white space is left out, the message is trimmed, and passing false
    // hides the copy-to-clipboard button.
    button->showError(ziq::CString("  Disk full\n"), ziq::CString(" \t"), false);
    ASSERT_EQ(shared->requests.size(), 1u);
    OpenRequest const& r = shared->requests[0];
    EXPECT_EQ(r.tag, "ui:win-error-message");
    EXPECT_EQ(r.attr("title"), "<none>");
    EXPECT_EQ(r.attr("title-message"), "Disk full");
    EXPECT_EQ(r.attr("is-copy-to-clipboard-hidden"), "1");
    EXPECT_EQ(r.attr("owner-window"), "win");
    EXPECT_FALSE(r.isShowError);

    button->showError(ziq::CString("x"), ziq::CString(" Oops "), true);
    ASSERT_EQ(shared->requests.size(), 2u);
    EXPECT_EQ(shared->requests[1].attr("title"), "Oops");
    EXPECT_EQ(shared->requests[1].attr("is-copy-to-clipboard-hidden"), "0");

    // An error code of 0 means there is nothing to show, so the call returns false.
    EXPECT_FALSE(button->showError(0L, ziq::CString(), true));
    long const err = ziq::createErrorCode(0, "tests/UI", 1, ziq::CString(), "@ziqstr_t Broken.");
    EXPECT_TRUE(button->showError(err, ziq::CString("T"), true));
    // The text carried by the error code ends up as the window's message.
    EXPECT_EQ(shared->requests.back().attr("title-message"), "Broken.");
}

} // namespace
} // namespace ziqtest
