// Text views filled from computed lists and value lists: disabled items,
// the separator cut, the active item, the placeholder of an empty list and
// the refill on the source's change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/Text/TextViewListTestSupport.h"

namespace ziqtest {
namespace {

using Lines = std::vector<std::string>;

class CTextViewSourcesTest : public TextViewListFixture {};

TEST_F(CTextViewSourcesTest, FillsFromTheSourceAsTheTableSays)
{
    // Each case builds at most one source: a computed list in the provider when isDyn is set or
    // dynItems has entries, else a value list when values has entries, else none, and then the
    // view has only the attributes in attrs.
    struct Case {
        char const* name;
        std::vector<DynListTestItem> dynItems; // a computed list when not empty or isDyn
        bool isDyn;
        std::vector<char const*> values; // else a value list of these
        TextViewDoc attrs;
        Lines shown; // "-" marks a disabled paragraph
        bool disabledView;
        // The number of items the view holds from its source can be larger than the number of
        // shown lines: "single-2" holds three values and shows only "three", the one at index 2,
        // while "single-5" holds three and shows one empty line.
        int listItemCount;
        int active;
    };
    // In the separator cases each shown text ends before its last separator: "a;b;c" shows "a;b",
    // ";lead" shows an empty line, "x--y" shows "x", and a text with no separator stays whole.
    std::vector<Case> const cases = {
        {"empty-dyn", {}, true, {}, {{"no-items-title", "<no items>"}}, {"<no items>"}, true, 0, -1},
        {"names-nothing",
         {},
         false,
         {},
         {{"text-source", "ui.nothing-here"}, {"no-items-title", "<no items>"}},
         {"<no items>"},
         true,
         0,
         -1},
        {"no-title", {}, true, {}, {}, {""}, true, 0, -1},
        {"prefixes",
         {{"[N/A]Gone", -1, true}, {"Dim", -1, true}, {"Plain"}, {ziq::CTextWrapper::SeparatorLine}},
         true,
         {},
         {},
         {"-Gone", "-Dim", "Plain", ziq::CTextWrapper::SeparatorLine},
         false,
         4,
         -1},
        {"single-2", {}, false, {"one", "two", "three"}, {{"text-source-single-value", "2"}}, {"three"}, false, 3, -1},
        {"single-5", {}, false, {"one", "two", "three"}, {{"text-source-single-value", "5"}}, {""}, false, 3, -1},
        {"separator",
         {{"a;b;c"}, {"plain"}, {";lead"}},
         true,
         {},
         {{"separator-char", ";"}},
         {"a;b", "plain", ""},
         false,
         3,
         -1},
        {"separator-values", {}, false, {"x--y", "z"}, {{"separator-char", "--"}}, {"x", "z"}, false, 2, -1},
        {"active", {{"a"}, {"b"}}, true, {}, {}, {"a", "b"}, false, 2, 1},
    };
    // Gives each case its own source name, src0, src1 and so on, found at the path "ui." followed
    // by that name.
    int n = 0;
    for (Case const& c : cases) {
        std::string const list = std::string("src") + std::to_string(n++);
        std::string const path = "ui." + list;
        TextViewDoc attrs = c.attrs;
        if (c.isDyn || !c.dynItems.empty()) {
            CDynListTestProvider* p = provider(list.c_str());
            p->lists[0] = c.dynItems;
            // Only list 0 is filled, with the case's active index; "empty-dyn" and "no-title"
            // still get a provider, with an empty list, and "no-title", having no placeholder
            // title, shows one empty paragraph.
            p->active[0] = c.active;
            attrs.emplace_back("text-source", path.c_str());
        } else if (!c.values.empty()) {
            valueList(list.c_str(), c.values);
            attrs.emplace_back("text-source", path.c_str());
        }
        ziq::CTextView* v = listView(c.name, attrs);
        // A fill on request gives what the first fill gave; a view whose
        // source names nothing gets its first fill here.
        ASSERT_EQ(v->runEvent("text-source-update"), 0) << c.name;
        EXPECT_EQ(shownParagraphs(v), c.shown) << c.name;
        // In these cases the view is disabled exactly when it shows the placeholder, so one flag
        // checks both.
        EXPECT_EQ(v->getBoolAttribute("is-disabled"), c.disabledView) << c.name;
        EXPECT_EQ(v->isShowingNoItemsTitle, c.disabledView) << c.name;
        EXPECT_EQ(v->listItems.getItemCount(), c.listItemCount) << c.name;
        EXPECT_EQ(v->editor->activeParagraph, c.active) << c.name;
    }
}

TEST_F(CTextViewSourcesTest, TheNextFillEnablesTheViewAgainAndKeepsTheUncutTexts)
{
    CDynListTestProvider* p = provider("presets");
    // The provider has no list yet, so the first fill shows the placeholder and disables the view
    // though its own attribute says "0".
    ziq::CTextView* v = listView("list", {{"text-source", "ui.presets"},
                                          {"no-items-title", "<no items>"},
                                          {"separator-char", "|"},
                                          {"is-disabled", "0"}});
    EXPECT_EQ(shownParagraphs(v), Lines({"<no items>"}));
    EXPECT_TRUE(v->getBoolAttribute("is-disabled"));

    // The third field marks "Room|3" disabled; with the text cut at the separator this shows
    // "Hall" and "-Room".
    p->lists[0] = {{"Hall|12"}, {"Room|3", -1, true}};
    p->active[0] = 0;
    ASSERT_EQ(p->notifyDynListChange(), 0);
    EXPECT_EQ(shownParagraphs(v), Lines({"Hall", "-Room"}));
    EXPECT_FALSE(v->getBoolAttribute("is-disabled"));
    EXPECT_FALSE(v->isShowingNoItemsTitle);
    // The held item keeps its text from before the cut, while the paragraph shows "Room".
    EXPECT_EQ(narrow(v->listItems[1]), "Room|3");
    EXPECT_EQ(v->editor->activeParagraph, 0);
    EXPECT_EQ(v->dynListId, 0);

    // A value list refills on "values-changed".
    ziq::CValueList* values = valueList("names", {"a"});
    ziq::CTextView* w = listView("names-view", {{"text-source", "ui.names"}});
    EXPECT_EQ(shownParagraphs(w), Lines({"a"}));
    ziq::CStructArray<ziq::CString, 32> more;
    more.add(ziq::CString("b"));
    more.add(ziq::CString("c"));
    // Replacing the values refills the view with no further request.
    ASSERT_EQ(values->setValues(more), 0);
    EXPECT_EQ(shownParagraphs(w), Lines({"b", "c"}));
}

TEST_F(CTextViewSourcesTest, ASubListViewShowsTheListItsParentItemOpens)
{
    CDynListTestProvider* p = provider("menu");
    // The fourth field makes the item open list 4, which the sub view below reaches through parent
    // list 0 and item 0.
    p->lists[0] = {{"Top", -1, false, 4}};
    p->lists[4] = {{"Inner"}, {"Inner 2"}};
    ziq::CTextView* v = listView(
        "sub", {{"text-source", "ui.menu"}, {"dynamic-list-parent-id", "0"}, {"dynamic-list-parent-item", "0"}});
    EXPECT_EQ(v->dynListId, 4);
    EXPECT_EQ(shownParagraphs(v), Lines({"Inner", "Inner 2"}));
    // A parent item that opens nothing shows list -1: nothing.
    ziq::CTextView* w = listView(
        "none", {{"text-source", "ui.menu"}, {"dynamic-list-parent-id", "0"}, {"dynamic-list-parent-item", "3"}});
    // List 0 has only one item, so item 3 is past its end.
    EXPECT_EQ(w->dynListId, -1);
    EXPECT_TRUE(w->isShowingNoItemsTitle);
}

} // namespace
} // namespace ziqtest
