// Computed lists: the base answers, the per-list cache of values and
// disabled flags, when a list is generated and what clears the cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DynListTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Lines = std::vector<std::string>;

// Generates nothing, like a provider with an empty list.
class CDynListTestEmpty : public CDynList {
public:
    // Adds no items and only counts its calls, so each test can tell from generations whether a
    // query built the list again or read the cache.
    void generateList(int, CStructArray<CString, 32>&) override { ++generations; }
    int generations = 0;
};

class DynListTest : public DynListFixture {};

} // namespace

// The base gives sub-list 0 only for parent -1, and -1 for any other parent or item; it gives -1
// as the active item for every list id; and it empties the attribute map it is handed, dropping
// keys the caller put there, while returning 0.
TEST_F(DynListTest, BaseAnswersAndAttributes)
{
    CDynListTestEmpty list;
    EXPECT_EQ(list.getSubListId(-1, 7), 0);
    EXPECT_EQ(list.getSubListId(0, 0), -1);
    EXPECT_EQ(list.getSubListId(3, -1), -1);
    EXPECT_EQ(list.getActiveItem(0), -1);
    EXPECT_EQ(list.getActiveItem(-1), -1);

    CMap<CString, CString> attrs;
    attrs[CString("a")] = CString("1");
    attrs[CString("index")] = CString("9");
    EXPECT_EQ(list.getListItemAttrs(0, 0, attrs), 0);
    EXPECT_TRUE(attrs.isEmpty());
}

// Value and disabled queries on a list that was never fetched each generate it, so two queries
// make two generations. getListItems makes the third, and from then on list 0 is cached, while
// list 1 is still absent and its first query makes the fourth.
TEST_F(DynListTest, AnAbsentListIsGeneratedForEveryQueryUntilItsItemsAreFetched)
{
    CDynListTestEmpty list;
    EXPECT_EQ(list.getListItemValue(0, 0), -1);
    EXPECT_FALSE(list.getIsListItemDisabled(0, 0));
    EXPECT_EQ(list.generations, 2);

    CStructArray<CString, 32> items;
    list.getListItems(0, items, false);
    EXPECT_EQ(list.generations, 3);
    EXPECT_EQ(list.getListItemValue(0, 0), -1);
    EXPECT_FALSE(list.getIsListItemDisabled(0, 5));
    EXPECT_EQ(list.generations, 3);
    // Another list id is absent still.
    EXPECT_EQ(list.getListItemValue(1, 0), -1);
    EXPECT_EQ(list.generations, 4);
}

// "a" sets value 7, "b" sets only disabled, and "c" sets nothing. Unset fields read as value -1
// and enabled, and so do item 3, past the end, and item -1.
TEST_F(DynListTest, RecordsKeepTheDefaultsOfWhatTheyDoNotSet)
{
    CDynListTestProvider* p = provider("lists");
    p->lists[0] = {{"a", 7}, {"b", -1, true}, {"c"}};
    struct Case {
        int item;
        int value;
        bool disabled;
    } const cases[] = {{0, 7, false}, {1, -1, true}, {2, -1, false}, {3, -1, false}, {-1, -1, false}};
    for (auto const& c : cases) {
        EXPECT_EQ(p->getListItemValue(0, c.item), c.value) << c.item;
        EXPECT_EQ(p->getIsListItemDisabled(0, c.item), c.disabled) << c.item;
    }
    // The first query generated list 0; it is present from then on.
    EXPECT_EQ(p->generations, 1);
}

// getListItems replaces the stale item, so only "zero" is left, and the provider records each
// call's third argument in flags. Fetching list 1 again drops only list 1's record, so list 0
// still answers the cached 10 although its source now says 20. notifyDynListChange sends one event
// and clears every list, so the next two queries regenerate both lists, giving 20.
TEST_F(DynListTest, FetchingClearsOnlyItsListAndNotifyingClearsAll)
{
    CDynListTestProvider* p = provider("lists");
    p->lists[0] = {{"zero", 10}};
    p->lists[1] = {{"one", 11}};
    auto* owner = static_cast<CDynListTestOwner*>(build(root, "owner", CDynListTestOwner::Tag));
    owner->listenObject(p->getFullName(), "dynamic-list-updated", "dynamic-list-updated");

    CStructArray<CString, 32> items;
    items.add(CString("stale"));
    p->getListItems(0, items, true);
    EXPECT_EQ(texts(items), Lines({"zero"}));
    p->getListItems(1, items, false);
    EXPECT_EQ(texts(items), Lines({"one"}));
    EXPECT_EQ(p->flags, std::vector<bool>({true, false}));

    // List 1 regenerates without its value: only its record goes.
    p->lists[1][0].value = -1;
    p->lists[0][0].value = 20;
    p->getListItems(1, items, false);
    EXPECT_EQ(p->getListItemValue(1, 0), -1);
    EXPECT_EQ(p->getListItemValue(0, 0), 10);
    int const before = p->generations;

    EXPECT_EQ(p->notifyDynListChange(), 0);
    EXPECT_EQ(owner->take(), Lines({"dynamic-list-updated"}));
    EXPECT_EQ(p->getListItemValue(0, 0), 20);
    EXPECT_EQ(p->getListItemValue(1, 0), -1);
    EXPECT_EQ(p->generations, before + 2);
}

TEST_F(DynListTest, TheProviderIsFoundAsAComputedListAndReleasedAsAnObject)
{
    CDynListTestProvider* p = provider("lists");
    p->lists[0] = {{"a", 1}};
    EXPECT_EQ(p->getListItemValue(0, 0), 1);
    CObject* asObject = p;
    // The CObject pointer must cast back to the same CDynList address, and releasing through it
    // must remove "lists" from the root.
    EXPECT_EQ(dynamic_cast<CDynList*>(asObject), static_cast<CDynList*>(p));
    // Its cache goes with it (the sanitizer build checks the blocks).
    asObject->release();
    EXPECT_EQ(root->findObject("lists"), nullptr);
}
