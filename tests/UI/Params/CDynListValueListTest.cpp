// The value-list computed list: items and values from the entries, its
// change announcements, and how assignValueList binds a control's list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DynListTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Lines = std::vector<std::string>;

// A control that fetches the items into its one array, also when told that
// they changed, as a button with an item list does.
class CDynListValueListTestRefetcher : public ziq::CObject {
public:
    static constexpr char const* Tag = "test:dynlist-refetcher";
    static ziq::CObject* create() { return new CDynListValueListTestRefetcher; }
    static void registerHandlers(ziq::CObjectHandlers& h)
    {
        ziq::CObject::registerHandlers(h);
        // Each dynamic-list-updated event counts one update and fetches again, so an event raised
        // during a fetch leads to a nested fetch into the same items array.
        h.regEvent("dynamic-list-updated", [](ziq::CObject* o) {
            auto* self = static_cast<CDynListValueListTestRefetcher*>(o);
            ++self->updates;
            self->fetch();
            return 0L;
        });
    }
    // The test must set list before calling this, because list starts out null.
    void fetch() { list->getListItems(0, items, false); }
    ziq::CDynList* list = nullptr;
    ziq::CStructArray<ziq::CString, 32> items;
    int updates = 0;
};

class DynListValueListTest : public DynListFixture {
protected:
    // A wrapper of the list at that path, made as assignValueList makes one.
    CDynListValueList* wrapper(CString const& listPath, char const* name = "wrapper")
    {
        // The attribute is set before init, and the steps then run in loader order; each one must
        // return 0.
        CObject* made = add(root, name, CDynListValueList::Tag);
        EXPECT_EQ(made->setAttribute("value-list", listPath, false), 0);
        EXPECT_EQ(made->init(), 0);
        EXPECT_EQ(made->initAttrs(), 0);
        EXPECT_EQ(made->initChilds(), 0);
        return static_cast<CDynListValueList*>(made);
    }
    // An owner naming its list by "items" and making wrappers by that tag.
    CDynListTestOwner* owner(char const* listPath, char const* name = "owner")
    {
        // "items" holds the list path, and "dynlist-value-list-tag" gives the tag that
        // assignValueList uses for the wrappers it creates under this owner.
        auto* made = static_cast<CDynListTestOwner*>(build(root, name, CDynListTestOwner::Tag));
        EXPECT_EQ(made->setAttribute("items", listPath, false), 0);
        EXPECT_EQ(made->setAttribute("dynlist-value-list-tag", CDynListValueList::Tag, false), 0);
        return made;
    }
};

} // namespace

TEST_F(DynListValueListTest, EntriesGiveTextsAndValues)
{
    // With an empty separator, an entry is all text and its value is its index (0, 1). With ";",
    // the text ends at the last separator and the rest is read as a number, so "A;B;12" gives
    // "A;B" and 12. No tail, an empty tail or a tail that is not a number gives the index: "Room"
    // 2, "Plate;" 3, "Spring;x" 4, "g;1G" 6, "h;-" 7. The prefixes 0x, #, $ and 0X all read hex,
    // so 1F gives 31, and "w:9" holds no "::" and gives its index 2.
    struct Case {
        char const* separator;
        std::vector<char const*> entries;
        Lines texts;
        std::vector<int> values;
    } const cases[] = {
        {"", {"Small", "Large;3"}, {"Small", "Large;3"}, {0, 1}},
        {";",
         {"Hall;4", "A;B;12", "Room", "Plate;", "Spring;x"},
         {"Hall", "A;B", "Room", "Plate", "Spring"},
         {4, 12, 2, 3, 4}},
        {";",
         {"a;0x1F", "b;#1F", "c;$1F", "d;0X1f", "e;-5", "f;0", "g;1G", "h;-"},
         {"a", "b", "c", "d", "e", "f", "g", "h"},
         {31, 31, 31, 31, -5, 0, 6, 7}},
        // A separator of several characters is cut off whole.
        {"::", {"x::7", "y:z::8", "w:9"}, {"x", "y:z", "w:9"}, {7, 8, 2}},
    };
    int n = 0;
    for (auto const& c : cases) {
        // The counter gives each case its own value-list and wrapper names.
        std::string const name = "values" + std::to_string(n++);
        CValueList* list = valueList(name.c_str(), c.entries, c.separator);
        CDynListValueList* w = wrapper(list->getFullName(), ("w" + name).c_str());
        CStructArray<CString, 32> items;
        w->getListItems(0, items, false);
        EXPECT_EQ(texts(items), c.texts) << name;
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(w->getListItemValue(0, int(i)), c.values[i]) << name << " item " << i;
            EXPECT_FALSE(w->getIsListItemDisabled(0, int(i)));
        }
        // Every list id shows the same items.
        EXPECT_EQ(w->getListItemValue(5, int(c.values.size()) - 1), c.values.back()) << name;
        EXPECT_EQ(w->getSubListId(-1, 0), 0);
        EXPECT_EQ(w->getSubListId(0, 0), -1);
    }
}

TEST_F(DynListValueListTest, EmptyOrMissingListsGiveNoItems)
{
    CValueList* empty = valueList("empty", {});
    for (CString const& path : {empty->getFullName(), CString("nowhere")}) {
        std::string const label = narrow(path);
        // The console is cleared on each pass, so the log checked after the loop holds only what
        // the "nowhere" wrapper wrote. In both passes the leftover item is removed and the value
        // is -1.
        console.lines.clear();
        CDynListValueList* w = wrapper(path, ("w-" + label).c_str());
        CStructArray<CString, 32> items;
        items.add(CString("left over"));
        w->getListItems(0, items, false);
        EXPECT_TRUE(items.isEmpty()) << label;
        EXPECT_EQ(w->getListItemValue(0, 0), -1) << label;
    }
    // The required reference says what it could not find.
    bool logged = false;
    for (auto const& line : console.lines)
        logged = logged || line.find("nowhere") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(DynListValueListTest, ValueChangesReachTheListenersWithAFreshCache)
{
    CValueList* list = valueList("values", {"a;1", "b;2"}, ";");
    CDynListValueList* w = wrapper(list->getFullName());
    auto* listener = static_cast<CDynListTestOwner*>(build(root, "listener", CDynListTestOwner::Tag));
    listener->listenObject(w->getFullName(), "dynamic-list-updated", "dynamic-list-updated");
    // The reference resolves lazily: the first generation announces it.
    EXPECT_EQ(w->getListItemValue(0, 1), 2);
    EXPECT_EQ(listener->take(), Lines({"dynamic-list-updated"}));
    EXPECT_EQ(w->getListItemValue(0, 0), 1);
    EXPECT_TRUE(listener->take().empty());

    setEntries(list, {"a;1", "b;5", "c;6"});
    EXPECT_EQ(listener->take(), Lines({"dynamic-list-updated"}));
    EXPECT_EQ(w->getListItemValue(0, 1), 5);
    EXPECT_EQ(w->getListItemValue(0, 2), 6);
}

TEST_F(DynListValueListTest, AssignBindsAComputedListDirectly)
{
    CDynListTestProvider* p = provider("lists");
    CDynListTestOwner* o = owner("^lists");
    CTarget<CDynListObject*> target;
    // "^lists" names a computed list, so the target is bound to the provider itself and no child
    // is made. The owner hears "list-update" for the binding, for the first resolution, and then
    // once per notifyDynListChange.
    ASSERT_EQ(CDynListValueList::assignValueList(o, target, "items", "list-update", true), 0);
    EXPECT_EQ(target.get(), p);
    EXPECT_EQ(o->getChildCount(), 0);
    // Once for the binding, once for the first resolution.
    EXPECT_EQ(o->take(), Lines({"list-update", "list-update"}));
    EXPECT_EQ(p->notifyDynListChange(), 0);
    EXPECT_EQ(o->take(), Lines({"list-update"}));
    target.reset();
}

TEST_F(DynListValueListTest, AssignWrapsEachValueListInAChildOfItsOwn)
{
    CValueList* list = valueList("values", {"a;4", "b;6"}, ";");
    CDynListTestOwner* o = owner("^values");
    CTarget<CDynListObject*> first;
    CTarget<CDynListObject*> second;
    // Each call for a value list makes its own wrapper child, filed "dynlist-value-list" and then
    // "dynlist-value-list#1". The second call passes an empty event name, so the two events seen
    // come from the first target.
    ASSERT_EQ(CDynListValueList::assignValueList(o, first, "items", "list-update", false), 0);
    ASSERT_EQ(CDynListValueList::assignValueList(o, second, "items", "", false), 0);
    ASSERT_EQ(o->getChildCount(), 2);
    EXPECT_EQ(narrow(o->getChild(0)->getFiledName()), "dynlist-value-list");
    EXPECT_EQ(narrow(o->getChild(1)->getFiledName()), "dynlist-value-list#1");
    EXPECT_EQ(first.get(), o->getChild(0));
    EXPECT_EQ(second.get(), o->getChild(1));
    // Binding and resolution; the second target runs no event.
    EXPECT_EQ(o->take(), Lines({"list-update", "list-update"}));
    EXPECT_EQ(first->getListItemValue(0, 1), 6);
    // The wrapper's own first resolution of the value list is announced.
    EXPECT_EQ(o->take(), Lines({"list-update"}));

    // The value list changes: the first owner hears it through its wrapper.
    setEntries(list, {"c;8"});
    EXPECT_EQ(o->take(), Lines({"list-update"}));
    EXPECT_EQ(first->getListItemValue(0, 0), 8);
    first.reset();
    second.reset();
}

TEST_F(DynListValueListTest, AnUnresolvedListFailsOnlyWhenRequired)
{
    CDynListTestOwner* o = owner("^later");
    CTarget<CDynListObject*> optional;
    // When no list exists at the path and it is not required, the call returns 0 with an empty
    // target and still sends one event. Once a provider named "later" appears, the target binds to
    // it and the owner hears that, then each of its notifications.
    ASSERT_EQ(CDynListValueList::assignValueList(o, optional, "items", "list-update", false), 0);
    EXPECT_EQ(optional.get(), nullptr);
    EXPECT_EQ(o->take(), Lines({"list-update"}));
    // It follows the attribute: a list appearing there is bound and heard.
    CDynListTestProvider* p = provider("later");
    EXPECT_EQ(optional.get(), p);
    EXPECT_EQ(o->take(), Lines({"list-update"}));
    EXPECT_EQ(p->notifyDynListChange(), 0);
    EXPECT_EQ(o->take(), Lines({"list-update"}));
    optional.reset();

    CDynListTestOwner* o2 = owner("^missing", "owner2");
    CTarget<CDynListObject*> required;
    // When it is required, the error code carries lines whose first one names the attribute, the
    // path and the owner.
    long const code = CDynListValueList::assignValueList(o2, required, "items", "list-update", true);
    Lines const lines = takeLines(code);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Name attribute 'items' refers to invalid dynamic/value list '^missing' (in '" +
                            narrow(o2->getFullName()) + "').");
    required.reset();
}

TEST_F(DynListValueListTest, AListenerFetchingWhenTheListFirstResolvesSeesEachItemOnce)
{
    ensureClass(CDynListValueListTestRefetcher::Tag, &CDynListValueListTestRefetcher::create,
                &CDynListValueListTestRefetcher::registerHandlers);
    CValueList* list = valueList("values", {"a;1", "b;2", "c;3"}, ";");
    CDynListValueList* w = wrapper(list->getFullName());
    auto* control =
        static_cast<CDynListValueListTestRefetcher*>(build(root, "control", CDynListValueListTestRefetcher::Tag));
    control->list = w;
    control->listenObject(w->getFullName(), "dynamic-list-updated", "dynamic-list-updated");
    // This first fetch resolves the value list, and the resulting event makes the handler fetch
    // again inside it. The items still come out "a", "b", "c" with one update, and a later
    // setEntries brings one more update and a fresh fetch.
    control->fetch();
    EXPECT_EQ(texts(control->items), Lines({"a", "b", "c"}));
    EXPECT_EQ(control->updates, 1);
    EXPECT_EQ(w->getListItemValue(0, 2), 3);
    // Later changes arrive as before.
    setEntries(list, {"d;4"});
    EXPECT_EQ(texts(control->items), Lines({"d"}));
    EXPECT_EQ(control->updates, 2);
}
