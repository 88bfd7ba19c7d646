// Pointer input of text views as event scripts: hover, press, release and
// right release on lists and read-only fields, what each sends and which
// commands run, the edit-after-click timer, the auto-click restart and the
// wheel.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "UI/Text/TextViewListTestSupport.h"

namespace ziqtest {
namespace {

using Lines = std::vector<std::string>;

class CTextViewPointerTest : public TextViewListFixture {
protected:
    // Runs the steps "<event> <row>" in order: "press", "dbl" (a double
    // click's press), "release", "click" (press and release), "rrelease",
    // "move", "enter", "exit". Row -1 is above the text.
    long script(ziq::CTextView* v, std::vector<char const*> const& steps)
    {
        for (char const* step : steps) {
            std::istringstream in(step);
            std::string what;
            int row = 0;
            double x = 20.0;
            in >> what >> row >> x;
            double const y = row * TextViewListRow + 7.0;
            long err = 0;
            if (what == "press" || what == "dbl")
                err = pointer(v, "mouse-press", x, y, {{"is-double-click", what == "dbl" ? 1 : 0}});
            else if (what == "release")
                err = pointer(v, "mouse-release", x, y);
            else if (what == "click")
                err = click(v, row);
            else if (what == "rrelease")
                err = pointer(v, "mouse-release-r", x, y);
            else if (what == "move")
                err = pointer(v, "mouse-move", x, y);
            else if (what == "enter")
                err = v->runEvent("mouse-enter");
            else if (what == "exit")
                err = v->runEvent("mouse-exit");
            else
                ADD_FAILURE() << "unknown step " << step;
            if (err)
                return err;
        }
        return 0;
    }
};

// A list of four items, the third disabled and the fourth a separator.
std::vector<DynListTestItem> textViewPointerItems()
{
    return {{"Alpha"}, {"Beta"}, {"Gamma", -1, true}, {ziq::CTextWrapper::SeparatorLine}};
}

TEST_F(CTextViewPointerTest, EventScripts)
{
    CDynListTestProvider* p = provider("items");
    p->lists[0] = textViewPointerItems();
    TextViewDoc const list = {
        {"text-source", "ui.items"}, {"is-paragraph-hoverable", "true"}, {"is-paragraph-selectable", "true"}};
    auto with = [&](TextViewDoc more) {
        TextViewDoc all = list;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    std::vector<char const*> const commands = {"mouse-press", "mouse-release", "mouse-release-r"};
    struct Case {
        char const* name;
        TextViewDoc attrs;
        std::vector<char const*> steps;
        Lines logged;
        int selected;
    };
    std::vector<Case> const cases = {
        {"select", list, {"click 1"}, {"mouse-press", "selected-paragraph-changed", "mouse-release"}, 1},
        {"separator",
         list,
         {"click 0", "click 3"},
         {"mouse-press", "selected-paragraph-changed", "mouse-release", "mouse-press"},
         0},
        {"disabled", list, {"click 2"}, {"mouse-press"}, -1},
        {"above", list, {"click -1"}, {"mouse-press"}, -1},
        {"same-off",
         list,
         {"click 1", "click 1"},
         {"mouse-press", "selected-paragraph-changed", "mouse-release", "mouse-press", "mouse-release"},
         1},
        {"same-on",
         with({{"do-send-same-result", "true"}}),
         {"click 1", "click 1"},
         {"mouse-press", "selected-paragraph-changed", "mouse-release", "mouse-press", "selected-paragraph-changed",
          "mouse-release"},
         1},
        {"right-off", list, {"rrelease 1"}, {"mouse-release-r"}, -1},
        {"right-on",
         with({{"is-right-click-selects", "true"}}),
         {"rrelease 1"},
         {"selected-paragraph-changed", "mouse-release", "mouse-release-r"},
         1},
        {"right-not-bool", with({{"is-right-click-selects", "sometimes"}}), {"rrelease 1"}, {"mouse-release-r"}, -1},
        // Paragraphs that cannot be selected: every release on a line sends
        // the report with the same result option.
        {"unselectable",
         {{"text-source", "ui.items"}, {"do-send-same-result", "true"}},
         {"click 0", "click 2"},
         {"mouse-press", "selected-paragraph-changed", "mouse-release", "mouse-press"},
         -1},
        // Read-only fields: a double click on a line sends the event, on a
        // disabled one nothing; an edit-box option takes its place.
        {"read-only",
         with({{"is-read-only", "true"}}),
         {"dbl 0", "release 0", "dbl 2", "release 2"},
         {"paragraph-dbl-clicked", "mouse-press", "selected-paragraph-changed", "mouse-release", "mouse-press"},
         0},
        {"dbl-box",
         with({{"is-read-only", "true"}, {"is-editbox-on-dblclick", "true"}}),
         {"dbl 0", "release -1"},
         {"mouse-press"},
         -1},
        {"single-box",
         with({{"is-read-only", "true"}, {"is-editbox-on-singleclick", "true"}}),
         {"press 2", "dbl 1", "release -1"},
         {"mouse-press", "paragraph-dbl-clicked", "mouse-press"},
         -1},
    };
    int n = 0;
    for (Case const& c : cases) {
        std::string const name = std::string(c.name) + std::to_string(n++);
        ziq::CTextView* v = listView(name.c_str(), c.attrs, commands);
        follow(v);
        log->take();
        long const err = script(v, c.steps);
        EXPECT_EQ(err, 0) << c.name << ": " << firstLineOf(err);
        EXPECT_EQ(log->take(), c.logged) << c.name;
        EXPECT_EQ(v->editor->selectedParagraph, c.selected) << c.name;
        EXPECT_FALSE(v->isDragging) << c.name;
    }
}

TEST_F(CTextViewPointerTest, DraggingLastsFromThePressToTheNextReleaseHere)
{
    CDynListTestProvider* p = provider("items");
    p->lists[0] = textViewPointerItems();
    ziq::CTextView* v = listView("list", {{"text-source", "ui.items"}, {"is-paragraph-selectable", "true"}});
    ASSERT_EQ(script(v, {"press 0"}), 0);
    EXPECT_TRUE(v->isDragging);
    // Released on the disabled item: nothing else happens, the drag ends.
    ASSERT_EQ(script(v, {"release 2"}), 0);
    EXPECT_FALSE(v->isDragging);
    EXPECT_EQ(v->editor->selectedParagraph, -1);
}

TEST_F(CTextViewPointerTest, ADoubleClickSuppressesTheTimerOfItsRelease)
{
    ziq::CTextView* v = listView("field", {{"title", "Name"},
                                           {"is-read-only", "true"},
                                           {"is-paragraph-selectable", "true"},
                                           {"is-paragraph-hoverable", "true"},
                                           {"is-editbox-on-click", "true"}});
    follow(v);
    ASSERT_EQ(script(v, {"click 0"}), 0);
    EXPECT_EQ(v->editor->selectedParagraph, 0);
    ASSERT_EQ(script(v, {"move 0", "dbl 0"}), 0);
    EXPECT_TRUE(v->isPressPending);
    ASSERT_EQ(script(v, {"release 0"}), 0);
    EXPECT_FALSE(v->isPressPending);
    EXPECT_EQ(v->editBoxTimer, nullptr);
    EXPECT_EQ(log->take(), Lines({"selected-paragraph-changed", "paragraph-dbl-clicked"}));
    // The next click on the selected line starts it.
    ASSERT_EQ(script(v, {"click 0"}), 0);
    ASSERT_NE(v->editBoxTimer, nullptr);
    EXPECT_EQ(narrow(v->editBoxTimer->getFiledName()), "editbox-timer");
    EXPECT_DOUBLE_EQ(v->editBoxTimer->getDoubleAttribute("interval"), 0.5);
}

TEST_F(CTextViewPointerTest, AutoClickRestartsOncePerHoveredItem)
{
    CDynListTestProvider* p = provider("items");
    p->lists[0] = textViewPointerItems();
    ziq::CTextView* v =
        listView("menu", {{"text-source", "ui.items"}, {"is-paragraph-hoverable", "true"}}, {"mouse-move"});
    // The log stands in for the window's renderer.
    ASSERT_EQ(root->setAttributeLiteral("window", log->getFullName(), false), 0);
    ASSERT_EQ(script(v, {"move 0 10", "move 0 40", "move 1", "move 1 90", "move 2", "move -1"}), 0);
    // Item 2 is disabled: it is never hovered, so leaving item 1 for it
    // changes the hover to none, and moving off the text changes nothing.
    EXPECT_EQ(log->take(), Lines({"reset-auto-click", "mouse-move", "mouse-move", "reset-auto-click", "mouse-move",
                                  "mouse-move", "reset-auto-click", "mouse-move", "mouse-move"}));
    EXPECT_EQ(v->editor->hoveredParagraph, -1);

    // Without a renderer the restart is skipped.
    ASSERT_EQ(root->setAttributeLiteral("window", "", false), 0);
    ASSERT_EQ(script(v, {"move 0"}), 0);
    EXPECT_EQ(log->take(), Lines({"mouse-move"}));
}

TEST_F(CTextViewPointerTest, EnterExitAndTheWheel)
{
    CDynListTestProvider* p = provider("items");
    p->lists[0] = textViewPointerItems();
    ziq::CTextView* v = listView("menu", {{"text-source", "ui.items"}, {"is-paragraph-hoverable", "true"}},
                                 {"mouse-enter", "mouse-exit"});
    ASSERT_EQ(script(v, {"enter 0", "move 1"}), 0);
    EXPECT_NE(v->activeStates.findNode("hover"), nullptr);
    EXPECT_EQ(v->editor->hoveredParagraph, 1);
    // Not scrollable: the wheel does nothing at all.
    EXPECT_EQ(pointer(v, "mouse-wheel", 20, 7), 0);
    EXPECT_EQ(v->editor->hoveredParagraph, 1);
    // A top exit clears the hover only.
    ASSERT_EQ(v->runEvent("mouse-top-exit"), 0);
    EXPECT_EQ(v->editor->hoveredParagraph, -1);
    EXPECT_NE(v->activeStates.findNode("hover"), nullptr);
    ASSERT_EQ(script(v, {"move 1", "exit 0"}), 0);
    EXPECT_EQ(v->activeStates.findNode("hover"), nullptr);
    EXPECT_EQ(v->editor->hoveredParagraph, -1);
    EXPECT_EQ(log->take(), Lines({"mouse-enter", "mouse-exit"}));
}

TEST_F(CTextViewPointerTest, AutoClickSelectsAndOpensTheSubListOnly)
{
    CDynListTestProvider* p = provider("items");
    p->lists[0] = {{"Plain"}, {"More", -1, false, 1}};
    p->lists[1] = {{"Inner"}};
    ziq::CTextView* v =
        listView("menu", {{"text-source", "ui.items"}, {"is-paragraph-selectable", "true"}}, {"mouse-release"});
    follow(v);
    ASSERT_EQ(pointer(v, "auto-click", 20, 1 * TextViewListRow + 7), 0);
    EXPECT_EQ(v->editor->selectedParagraph, 1);
    EXPECT_TRUE(log->take().empty());
    ASSERT_EQ(shared->requests.size(), 1u);
    EXPECT_EQ(shared->requests[0].attr("popup-dynamic-list-parent-item"), "1");
    // The same item again opens nothing more.
    ASSERT_EQ(pointer(v, "auto-click", 20, 1 * TextViewListRow + 7), 0);
    EXPECT_EQ(shared->requests.size(), 1u);
}

} // namespace
} // namespace ziqtest
