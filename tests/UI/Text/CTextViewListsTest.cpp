// List results of text views: the report to the object behind the redirect
// attribute, sub-lists opened beside their item instead, the close on a
// click on the selected item and the edit-after-click timer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/Text/TextViewListTestSupport.h"

namespace ziqtest {
namespace {

using Lines = std::vector<std::string>;

// Each test gets a list fixture plus a "target" object whose "opener" attribute names the log, so
// a report sent through the redirect attribute lands in the log while the chosen index is written
// on the target itself.
class CTextViewListsTest : public TextViewListFixture {
protected:
    void SetUp() override
    {
        // The base setup runs first because "ui", "log" and "provider" used below come from it.
        TextViewListFixture::SetUp();
        // The popup window's part: its "opener" names the log.
        target = add(ui, "target");
        // The list views point their redirect attribute at "opener", so the reports they send
        // reach the log named here.
        EXPECT_EQ(target->setAttributeLiteral("opener", log->getFullName(), false), 0);
        menu = provider("menu");
        // "Plain" carries its own "index" 99 and "text" "other"; the first test shows the view's
        // own entries win, reporting index=0 text=Plain while preset-id=7 passes through. The
        // fourth field of "More" names list 3 as its sub-list, and "Last|x" checks the separator
        // cut.
        menu->lists[0] = {{"Plain", -1, false, -1, {{"preset-id", "7"}, {"index", "99"}, {"text", "other"}}},
                          {"More", -1, false, 3},
                          {"Last|x"}};
        // The sub-list of "More", so clicking row 1 opens a window instead of sending a result.
        menu->lists[3] = {{"Inner"}};
    }

    // A popup list over "ui.menu" reporting to the log.
    ziq::CTextView* menuList(TextViewDoc more = {}, char const* name = "list")
    {
        // Every list reports to "ui.target", follows its "opener" attribute for the report and
        // writes the index under "chosen".
        TextViewDoc attrs = {{"text-source", "ui.menu"},
                             {"is-paragraph-hoverable", "true"},
                             {"is-paragraph-selectable", "true"},
                             {"result-target", "ui.target"},
                             {"result-target-redirect-attr", "opener"},
                             {"result-target-index-attr", "chosen"}};
        // The extra entries come after the defaults, so a test overrides a default by repeating
        // its key, as the redirect and target tests do.
        attrs.insert(attrs.end(), more.begin(), more.end());
        ziq::CTextView* v = listView(name, attrs);
        follow(v);
        return v;
    }

    // What the window opener does once the sub-list window exists.
    CTestRenderer* subListCreated(ziq::CTextView* v, char const* name)
    {
        // "windowRoot" makes the new window the fixture's current one, so the main window is saved
        // here and restored once the popup exists.
        CTestRenderer* mainWindow = window;
        windowRoot(name, {}, v);
        CTestRenderer* popup = window;
        window = mainWindow;
        ziq::CAttributeMap params;
        params["is-local-popup"] = 1;
        params["window"] = popup->getFullName();
        // Telling the view that its sub-list window now exists is what lets its next choice close
        // that window.
        EXPECT_EQ(v->runEvent("popup-created", params), 0);
        // Calls made while the popup was built are dropped so the test sees only what follows.
        calls().clear();
        return popup;
    }

    ziq::CObject* target = nullptr;
    CDynListTestProvider* menu = nullptr;
};

TEST_F(CTextViewListsTest, AChoiceIsReportedWithTheItemsAttributesUnderTheViewsOwnEntries)
{
    ziq::CTextView* v = menuList({{"separator-char", "|"}});
    // Row 0 is "Plain": it reports with list-id 0 and its own preset-id, and writes 0 under
    // "chosen".
    ASSERT_EQ(click(v, 0), 0);
    EXPECT_EQ(log->take(),
              Lines({"selected-paragraph-changed", "popup-result index=0 list-id=0 preset-id=7 text=Plain"}));
    EXPECT_EQ(target->getIntAttribute("chosen"), 0);
    // The source text goes out, not the cut one.
    ASSERT_EQ(click(v, 2), 0);
    EXPECT_EQ(log->take(), Lines({"selected-paragraph-changed", "popup-result index=2 list-id=0 text=Last|x"}));
    EXPECT_EQ(target->getIntAttribute("chosen"), 2);
    // No choice here has a sub-list, so no window is requested.
    EXPECT_TRUE(shared->requests.empty());
}

TEST_F(CTextViewListsTest, ASubListOpensInsteadOfAResultAndTheNextChoiceClosesIt)
{
    ziq::CTextView* v = menuList();
    // Row 1 is "More": the click still changes the selection but sends no result and writes no
    // index.
    ASSERT_EQ(click(v, 1), 0);
    EXPECT_EQ(log->take(), Lines({"selected-paragraph-changed"}));
    EXPECT_FALSE(target->findAttribute("chosen"));
    ASSERT_EQ(shared->requests.size(), 1u);
    OpenRequest const& r = shared->requests[0];
    // The view itself is the opener of the sub-list window.
    EXPECT_EQ(r.opener, narrow(v->getFullName()));
    EXPECT_EQ(r.tag, "ui:window-app-popup-list");
    struct Row {
        char const* key;
        char const* value;
    } const rows[] = {{"is-local-popup", "1"},
                      {"is-popup-window", "0"},
                      {"original-opener", "{original-opener}"},
                      {"popup-dynamic-list-parent-id", "0"},
                      {"popup-dynamic-list-parent-item", "1"},
                      {"popup-inner-border", "LR6"},
                      {"popup-result-target-redirect-attr", "original-opener"},
                      {"popup-text-alignment", "left"},
                      {"window-alignment", "right"},
                      {"popup-width", "compact"}};
    for (Row const& row : rows)
        EXPECT_EQ(r.attr(row.key), row.value) << row.key;
    EXPECT_EQ(r.attr("opener"), narrow(v->getFullName()));

    CTestRenderer* popup = subListCreated(v, "sub");
    // With the sub-list open, a choice in the first list closes that window and then reports as
    // usual.
    ASSERT_EQ(click(v, 0), 0);
    EXPECT_EQ(calls(), Lines({narrow(popup->getFullName()) + ":close-window"}));
    EXPECT_EQ(log->take(),
              Lines({"selected-paragraph-changed", "popup-result index=0 list-id=0 preset-id=7 text=Plain"}));
    // The choice opens no second window.
    EXPECT_EQ(shared->requests.size(), 1u);
}

TEST_F(CTextViewListsTest, WithoutARedirectOnlyTheIndexIsWritten)
{
    ziq::CTextView* v = menuList({{"result-target-redirect-attr", ""}});
    ASSERT_EQ(click(v, 2), 0);
    // An empty redirect sends no report, yet the index 2 still reaches the target.
    EXPECT_EQ(log->take(), Lines({"selected-paragraph-changed"}));
    EXPECT_EQ(target->getIntAttribute("chosen"), 2);
    // A redirect naming nothing, or a target that is missing, ends quietly.
    ziq::CTextView* w = menuList({{"result-target-redirect-attr", "nobody"}}, "w");
    ASSERT_EQ(click(w, 0), 0);
    // "chosen" goes from 2 to 0, so the index is written even though the target has no "nobody"
    // attribute to follow.
    EXPECT_EQ(target->getIntAttribute("chosen"), 0);
    ziq::CTextView* x = menuList({{"result-target", "ui.gone"}}, "x");
    ASSERT_EQ(click(x, 2), 0);
    // With "ui.gone" nothing is written, and neither "w" nor "x" sends a report, so only the two
    // selection changes are logged.
    EXPECT_EQ(log->take(), Lines({"selected-paragraph-changed", "selected-paragraph-changed"}));
}

TEST_F(CTextViewListsTest, AValueListReportsItsOwnTextWithoutAListId)
{
    valueList("names", {"Alpha;1", "Beta;2"});
    ziq::CTextView* v = menuList({{"text-source", "ui.names"}, {"separator-char", ";"}});
    ASSERT_EQ(click(v, 1), 0);
    // A plain value list has no list id, so it reports -1, and the text goes out uncut as
    // "Beta;2".
    EXPECT_EQ(log->take(), Lines({"selected-paragraph-changed", "popup-result index=1 list-id=-1 text=Beta;2"}));
}

TEST_F(CTextViewListsTest, AClickOnTheSelectedItemClosesTheWindowUnlessItOpensASubList)
{
    ziq::CTextView* v = menuList({{"is-selected-paragraph-click-cancels", "true"}});
    std::string const closed = narrow(window->getFullName()) + ":close-window";
    ASSERT_EQ(pointer(v, "mouse-move", 20, 7), 0);
    ASSERT_EQ(click(v, 0), 0);
    calls().clear();
    // A second click on the already selected row 0 closes the view's window.
    ASSERT_EQ(click(v, 0), 0);
    EXPECT_EQ(calls(), Lines({closed}));

    // The item beside a sub-list keeps the window open.
    ASSERT_EQ(pointer(v, "mouse-move", 20, TextViewListRow + 7), 0);
    ASSERT_EQ(click(v, 1), 0);
    calls().clear();
    // Row 1 opens a sub-list, so clicking it again closes nothing.
    ASSERT_EQ(click(v, 1), 0);
    EXPECT_TRUE(calls().empty());

    // Off by default.
    ziq::CTextView* w = menuList({}, "w");
    ASSERT_EQ(pointer(w, "mouse-move", 20, 7), 0);
    ASSERT_EQ(click(w, 0), 0);
    calls().clear();
    ASSERT_EQ(click(w, 0), 0);
    EXPECT_TRUE(calls().empty());
}

TEST_F(CTextViewListsTest, QuickClicksOnTheSelectedItemKeepOnlyTheLastTimer)
{
    ziq::CTextView* v = menuList({{"is-editbox-on-click", "true"}});
    ASSERT_EQ(pointer(v, "mouse-move", 20, 7), 0);
    ASSERT_EQ(click(v, 0), 0);
    // The first click only selects; the timer starts only on clicks on the row that is already
    // selected.
    EXPECT_EQ(v->editBoxTimer, nullptr);
    std::vector<ziq::CObject*> timers;
    // Three clicks 0.2 seconds apart each replace the pending timer.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(click(v, 0), 0);
        ASSERT_NE(v->editBoxTimer, nullptr);
        timers.push_back(v->editBoxTimer);
        log->listenObject(v->editBoxTimer->getFullName(), "tick", "tick");
        runLoopFor(0.2);
    }
    int left = 0;
    for (int i = 0; i < v->getChildCount(); ++i)
        left += v->getChild(i)->getFiledBaseName() == "editbox-timer";
    // The replaced timers are gone from the view, leaving one "editbox-timer" child.
    EXPECT_EQ(left, 1);
    log->take();
    // Only the last one ticks, half a second after its click.
    runLoopFor(0.29);
    EXPECT_TRUE(log->take().empty());
    runLoopFor(0.02);
    EXPECT_EQ(log->take(), Lines({"tick"}));
    // Its tick asked for the edit box and forgot it.
    EXPECT_EQ(v->editBoxTimer, nullptr);
    EXPECT_TRUE(v->isEditBoxShowPending);
}

TEST_F(CTextViewListsTest, TheSubListOpensBesideItsItemAtTheUserInterfaceScale)
{
    ziq::CTextView* v = menuList();
    // Item 2 also gets list 3 as its sub-list, and the update event makes the view read the
    // changed list.
    menu->lists[0][2].subList = 3;
    ASSERT_EQ(v->runEvent("text-source-update"), 0);
    // Lines of 20 pixels put item 2 at 40.
    v->editor->setLineHeightModifier(6);
    v->editor->update();
    ASSERT_DOUBLE_EQ(v->editor->getParagraph(2)->top, 40);
    ziq::LocalSettings.uiScale = 2.0;
    // Y 47 lies inside item 2, which spans 40 to 60.
    ASSERT_EQ(pointer(v, "mouse-release", 20, 47), 0);
    ASSERT_EQ(shared->requests.size(), 1u);
    double const actualY = window->getDoubleAttribute("actual-y");
    // Below the view (200 high), moved down by shift-y 20 at scale 2.
    EXPECT_DOUBLE_EQ(std::stod(shared->requests[0].attr("window-y")), actualY + 200 + 40);
    // The request names row 2 as the parent item.
    EXPECT_EQ(shared->requests[0].attr("popup-dynamic-list-parent-item"), "2");
}

TEST_F(CTextViewListsTest, OnlyRowsWithASubListAreMarkedForDrawing)
{
    ziq::CTextView* v = menuList();
    menu->lists[0][2].subList = 3;
    ASSERT_EQ(v->runEvent("text-source-update"), 0);
    v->editor->update();
    v->prepareDraw();
    std::vector<int> marked;
    for (int p = 0; p < v->editor->getParagraphCount(); ++p)
        if (auto const* node = v->drawData.subListParagraphs.findNode(p); node && node->value)
            marked.push_back(p);
    // Row 0 has no sub-list, so only rows 1 and 2 are marked.
    EXPECT_EQ(marked, std::vector<int>({1, 2})); // "More" and the row given one
}

} // namespace
} // namespace ziqtest
