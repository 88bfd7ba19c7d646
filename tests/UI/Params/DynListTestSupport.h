#pragma once
// Computed lists for tests: a provider whose lists are described item by
// item (text, value, disabled flag, sub-list, attributes) and that counts
// its generations, an owner that records the events it is sent, and a tree
// to hang them in.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Core/ObjectTestSupport.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Params/CDynListValueList.h"
#include "UI/Params/CValueList.h"

namespace ziqtest {

struct DynListTestItem {
    DynListTestItem(std::string t, int v = -1, bool d = false, int s = -1, std::map<std::string, std::string> a = {})
        : text(std::move(t)), value(v), disabled(d), subList(s), attrs(std::move(a))
    {
    }
    std::string text;
    int value = -1; // -1: no value recorded
    bool disabled = false;
    int subList = -1;
    std::map<std::string, std::string> attrs;
};

// Object "test:dynlist": list id to items; getSubListId answers with the
// items' sub-lists (and -1 gives 0), getActiveItem from `active`.
class CDynListTestProvider : public ziq::CDynListObject {
public:
    static constexpr char const* Tag = "test:dynlist";
    static ziq::CObject* create() { return new CDynListTestProvider; }

    void generateList(int listId, ziq::CStructArray<ziq::CString, 32>& items) override
    {
        ++generations;
        flags.push_back(getGenerationFlag());
        auto it = lists.find(listId);
        if (it == lists.end())
            return;
        for (size_t i = 0; i < it->second.size(); ++i) {
            DynListTestItem const& item = it->second[i];
            if (item.value != -1)
                touchItem(listId, int(i)).value = item.value;
            if (item.disabled)
                touchItem(listId, int(i)).isDisabled = true;
            items.add(ziq::CString(item.text.c_str()));
        }
    }
    int getActiveItem(int listId) override
    {
        auto it = active.find(listId);
        return it == active.end() ? -1 : it->second;
    }
    int getSubListId(int listId, int item) override
    {
        if (listId == -1)
            return ziq::CDynList::getSubListId(listId, item);
        auto it = lists.find(listId);
        if (it == lists.end() || item < 0 || size_t(item) >= it->second.size())
            return -1;
        return it->second[size_t(item)].subList;
    }
    long getListItemAttrs(int listId, int item, ziq::CMap<ziq::CString, ziq::CString>& attrs) override
    {
        attrs.clear();
        auto it = lists.find(listId);
        if (it == lists.end() || item < 0 || size_t(item) >= it->second.size())
            return 0;
        for (auto const& [k, v] : it->second[size_t(item)].attrs)
            attrs[ziq::CString(k.c_str())] = ziq::CString(v.c_str());
        return 0;
    }

    std::map<int, std::vector<DynListTestItem>> lists;
    std::map<int, int> active;
    int generations = 0;
    std::vector<bool> flags;
};

// Object "test:dynlist-owner": records "list-update" and
// "dynamic-list-updated" by name.
class CDynListTestOwner : public ziq::CObject {
public:
    static constexpr char const* Tag = "test:dynlist-owner";
    static ziq::CObject* create() { return new CDynListTestOwner; }
    static void registerHandlers(ziq::CObjectHandlers& h)
    {
        ziq::CObject::registerHandlers(h);
        h.regEvent("list-update", [](ziq::CObject* o) { return note(o, "list-update"); });
        h.regEvent("dynamic-list-updated", [](ziq::CObject* o) { return note(o, "dynamic-list-updated"); });
    }
    static long note(ziq::CObject* o, char const* what)
    {
        static_cast<CDynListTestOwner*>(o)->events.push_back(what);
        return 0;
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
    std::vector<std::string> events;
};

// Events that would cross threads are dropped: everything here runs on the
// test's thread.
class CDynListTestBridge : public ziq::CObjectEventBridge {
public:
    long bridgeEvent(ziq::CAttributeMap const&) override { return 0; }
};

// The objects live under "ui", a thread owner of the test's thread, so
// that their events are delivered at once.
class DynListFixture : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(CDynListTestProvider::Tag, &CDynListTestProvider::create, &ziq::CObject::registerHandlers);
        ensureClass(CDynListTestOwner::Tag, &CDynListTestOwner::create, &CDynListTestOwner::registerHandlers);
        ensureClass(ziq::CValueList::Tag, &ziq::CValueList::create, &ziq::CValueList::registerHandlers);
        ensureClass(ziq::CDynListValueList::Tag, &ziq::CDynListValueList::create,
                    &ziq::CDynListValueList::registerHandlers);
        root = addThreadOwner(makeRoot(), "ui", &bridge);
    }

    CDynListTestProvider* provider(char const* name, ziq::CObject* parent = nullptr)
    {
        return static_cast<CDynListTestProvider*>(build(parent ? parent : root, name, CDynListTestProvider::Tag));
    }
    // A manual value list with those entries and separator.
    ziq::CValueList* valueList(char const* name, std::vector<char const*> const& entries, char const* separator = "",
                               ziq::CObject* parent = nullptr)
    {
        ziq::CObject* made = add(parent ? parent : root, name, ziq::CValueList::Tag);
        EXPECT_EQ(made->setAttribute("separator-char", separator, false), 0);
        EXPECT_EQ(made->init(), 0);
        EXPECT_EQ(made->initAttrs(), 0);
        EXPECT_EQ(made->initChilds(), 0);
        auto* list = static_cast<ziq::CValueList*>(made);
        setEntries(list, entries);
        return list;
    }
    static void setEntries(ziq::CValueList* list, std::vector<char const*> const& entries)
    {
        ziq::CStructArray<ziq::CString, 32> values;
        for (char const* e : entries)
            values.add(ziq::CString(e));
        EXPECT_EQ(list->setValues(values), 0);
    }
    static std::vector<std::string> texts(ziq::CStructArray<ziq::CString, 32> const& items)
    {
        std::vector<std::string> out;
        for (int i = 0; i < items.getItemCount(); ++i)
            out.push_back(narrow(items[i]));
        return out;
    }

    CDynListTestBridge bridge;
    ziq::CObject* root = nullptr; // the thread owner
};

} // namespace ziqtest
