// The control array: its children from the count sources, what each child
// shows of its element, the disabled state, and what it writes back for a
// popup's row, a text and the default toggle.
#include "UI/Lists/CControlArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Core/Objects/DocumentBytes.h"
#include "Core/Streams/CResourceReader.h"
#include "UI/Params/DynListTestSupport.h"
#include "UI/Params/UIParamTestSupport.h"
#include "UI/ViewTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using ControlArrayAttrs = std::vector<std::pair<char const*, char const*>>;

// Each test starts with a root view "win", 400 by 100, that has a test renderer, plus a palette
// and window shared data beside it. Two templates come from a document loaded into the shared
// tree, and "vals" is a bridge to "plugin.vals" that the tests describe as they need.
class ControlArrayTest : public UIParamFixture {
protected:
    void SetUp() override
    {
        UIParamFixture::SetUp();
        ensureClass(CView::Tag, &CView::create, &CView::registerHandlers);
        ensureClass(CTestSharedData::Tag, &CTestSharedData::create, &CWindowSharedData::registerHandlers);
        ensureClass(CTestRenderer::Tag, &CTestRenderer::create, &CTestRenderer::registerHandlers);
        ensureClass(CDynamicPalette::Tag, &CDynamicPalette::create, &CDynamicPalette::registerHandlers);
        ensureClass(CControlArray::Tag, &CControlArray::create, &CControlArray::registerHandlers);
        ensureClass(CValueList::Tag, &CValueList::create, &CValueList::registerHandlers);
        ensureClass(CDynListValueList::Tag, &CDynListValueList::create, &CDynListValueList::registerHandlers);
        ensureClass(CDynListTestProvider::Tag, &CDynListTestProvider::create, &CObject::registerHandlers);
        build(owner, "window-shared-data", CTestSharedData::Tag);
        add(owner, "palette", CDynamicPalette::Tag);
        // The children's templates, in the shared tree as a document gives them.
        DocBytes d;
        // One node whose two children are the templates: a view placed left and 20 wide, and a
        // plain object that is no view.
        d.node({}).children(2);
        d.templateLeaf("test:array-item", "ui:view", {{"placement", "left"}, {"width", "20"}});
        d.templateLeaf("test:array-object", "core:object", {});
        doc = d.bytes();
        CString const name("control-array-test.xml");
        // The entry points into `doc`'s bytes, and `doc` is a member, which keeps them alive for
        // the load. Erasing the entry right after means the static map never keeps a pointer to
        // bytes of a fixture that is gone.
        CResourceReader::MemoryResList[name] = {doc.data(), int(doc.size())};
        EXPECT_EQ(CObject::SharedObject.get()->loadXMLData(name, true), 0);
        CResourceReader::MemoryResList.erase(name);

        win = static_cast<CView*>(add(owner, "win", CView::Tag));
        // The window is made in the loader's order: attributes, init and initAttrs, then its
        // renderer child, then initChilds.
        for (auto const& [k, v] : ControlArrayAttrs{{"is-root-view", "true"}, {"width", "400"}, {"height", "100"}})
            EXPECT_EQ(win->setAttribute(k, v, false), 0);
        EXPECT_EQ(win->init(), 0);
        EXPECT_EQ(win->initAttrs(), 0);
        build(win, "renderer", CTestRenderer::Tag);
        EXPECT_EQ(win->initChilds(), 0);
        values = makeBridge("vals", "plugin.vals");
    }

    // The values parameter: elements from `min` to 9, those values, those defaults.
    void describeValues(double min, std::vector<double> const& elements, std::vector<double> const& defaults = {})
    {
        // The defaults are the elements themselves unless others are given.
        info = bridgeInfo("plugin.vals", "Vals", min, 9, defaults.empty() ? elements : defaults, true);
        describe(values, info, {elements});
        // Takes away the messages of the description, so later `sent` and `changes` calls see only
        // what the test caused.
        sent();
    }

    // An array as the loader makes one: attributes, init, then its document
    // children (`fill`), then initChilds; the first failure.
    long makeArray(ControlArrayAttrs attrs, std::function<void(CControlArray*)> const& fill = {})
    {
        array = static_cast<CControlArray*>(add(win, "array", CControlArray::Tag));
        // The usual attributes go first, so an attribute the caller gives with the same key is set
        // after them and wins.
        attrs.insert(
            attrs.begin(),
            {{"placement", "top"}, {"width", "full"}, {"height", "20"}, {"interface-client", "ui.interface-client"}});
        for (auto const& [k, v] : attrs)
            EXPECT_EQ(array->setAttribute(k, v, false), 0) << k;
        long err = array->init();
        if (!err)
            err = array->initAttrs();
        if (!err && fill)
            fill(array);
        if (!err)
            err = array->initChilds();
        // The complete state is set only when every step succeeded.
        if (!err)
            array->setState(CObject::StateComplete);
        return err;
    }
    CControlArray* arrayOf(ControlArrayAttrs attrs, std::function<void(CControlArray*)> const& fill = {})
    {
        long const err = makeArray(std::move(attrs), fill);
        // A failure prints the first line of the error's text.
        EXPECT_EQ(err, 0) << firstLine(err);
        return array;
    }
    // The usual children: the values parameter and a provider "values"
    // with these items (text, value).
    std::function<void(CControlArray*)> withValues(std::vector<DynListTestItem> items = {})
    {
        // Items are captured by value: the lambda runs later, inside makeArray. With no items, no
        // provider is made, and a list name given to the array then finds nothing.
        return [this, items](CControlArray* a) {
            handle("ui-param-values", {{"bridge", "ui.vals"}}, a);
            if (!items.empty()) {
                provider = static_cast<CDynListTestProvider*>(add(a, "values", CDynListTestProvider::Tag));
                provider->lists[0] = items;
            }
        };
    }

    static std::string firstLine(long code)
    {
        // An empty string stands for a code that has no lines.
        auto lines = takeLines(code);
        return lines.empty() ? std::string() : lines[0];
    }
    std::string shown(int i, char const* attr) const { return narrow(array->children[i]->getStringAttribute(attr)); }
    bool inError(int i) const { return array->children[i]->activeStates.findNode("error") != nullptr; }
    // The change requests sent since the last call.
    std::vector<std::string> changes()
    {
        // Each line is cut from its first " g", as in " g0 1+1 r0 [7.00]". Calling this empties
        // what was sent, so a second call right after returns nothing.
        std::vector<std::string> out;
        for (std::string const& line : sent())
            if (line.rfind("change-param", 0) == 0)
                out.push_back(line.substr(line.find(" g")));
        return out;
    }
    long popup(int row, char const* source, bool combine = false)
    {
        CAttributeMap m;
        // The row of the popup; the source is the full name of the child chosen, or absent.
        m["index"] = row;
        if (source)
            m["source"] = source;
        if (combine)
            m["combine-changes"] = 1;
        return array->runEvent("popup-result", m);
    }
    long toggle(int index)
    {
        CAttributeMap m;
        m["object-index"] = index;
        return array->runEvent("toggle-default-value", m);
    }

    std::vector<uint8_t> doc;
    CView* win = nullptr;
    CParamBridge* values = nullptr;
    CAudioParamInfo info;
    CControlArray* array = nullptr;
    CDynListTestProvider* provider = nullptr;
};

} // namespace

TEST_F(ControlArrayTest, TheCountComesFromTheTitleListACountParameterOrTheAttribute)
{
    struct Case {
        // In the cases below, -99 stands for no count parameter. A title list wins over the
        // attribute, and a count parameter wins over the attribute. 2.5 gives 3 children, and
        // values past MaxObjectCount are held at it.
        char const* objectCount;         // null: absent
        std::vector<char const*> titles; // empty: no title list
        double countValue;               // -99: no count parameter
        int children;
    } const cases[] = {
        {"-1", {}, -99, 0},
        {nullptr, {}, -99, 0},
        {"abc", {}, -99, 0},
        {"3", {}, -99, 3},
        {"7", {"a", "b", "c"}, -99, 3},
        {"1", {}, 2.5, 3},
        {"1", {}, -5, 0},
        {"1", {}, 1000, CControlArray::MaxObjectCount},
        // Past the int range, infinite or NaN: held, never converted as they are.
        {"1", {}, 1e10, CControlArray::MaxObjectCount},
        {"1", {}, HUGE_VAL, CControlArray::MaxObjectCount},
        {"1", {}, -1e10, 0},
        {"1", {}, NAN, 0},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(n);
        ControlArrayAttrs attrs{{"object-tag", "test:array-item"}};
        if (c.objectCount)
            attrs.push_back({"object-count", c.objectCount});
        if (!c.titles.empty())
            attrs.push_back({"object-title-list", ".titles"});
        CParamBridge* count = nullptr;
        if (c.countValue != -99) {
            // Every case gets its own bridge name, since the bridges of earlier cases stay in the
            // tree.
            count = makeBridge(("count" + std::to_string(n)).c_str(), "plugin.count");
            describe(count, bridgeInfo("plugin.count", "Count", -10, 2000, {c.countValue}, true), {{c.countValue}});
        }
        arrayOf(attrs, [&](CControlArray* a) {
            if (count)
                handle("ui-param-count", {{"bridge", count->getFullName().convertToASCII().c_str()}}, a);
            if (!c.titles.empty()) {
                CStructArray<CString, 32> entries;
                for (char const* t : c.titles)
                    entries.add(CString(t));
                auto* list = static_cast<CValueList*>(build(a, "titles", CValueList::Tag));
                EXPECT_EQ(list->setValues(entries), 0);
            }
        });
        ASSERT_EQ(array->children.getItemCount(), c.children);
        // Only the first three children are checked. Names run from ".object0", the index counts
        // from 0, and "object-index-incr" counts from 1.
        for (int i = 0; i < c.children && i < 3; ++i) {
            EXPECT_EQ(narrow(array->children[i]->getFullName()),
                      narrow(array->getFullName()) + ".object" + std::to_string(i));
            EXPECT_EQ(shown(i, "object-index"), std::to_string(i));
            EXPECT_EQ(shown(i, "object-index-incr"), std::to_string(i + 1));
            EXPECT_EQ(shown(i, "object-title"), c.titles.empty() ? "?" : c.titles[size_t(i)]);
        }
        // Each case's array is released before the next one is made under the same name.
        array->release();
        ++n;
    }
}

TEST_F(ControlArrayTest, ATitleListThatChangesAddsAndReleasesChildren)
{
    CValueList* titles = nullptr;
    arrayOf({{"object-tag", "test:array-item"}, {"object-title-list", ".titles"}},
            [&](CControlArray* a) { titles = static_cast<CValueList*>(build(a, "titles", CValueList::Tag)); });
    auto set = [&](std::vector<char const*> const& texts) {
        CStructArray<CString, 32> entries;
        for (char const* t : texts)
            entries.add(CString(t));
        EXPECT_EQ(titles->setValues(entries), 0);
    };
    set({"a", "b", "c"});
    ASSERT_EQ(array->children.getItemCount(), 3);
    set({"A", "B", "C", "D", "E"});
    ASSERT_EQ(array->children.getItemCount(), 5);
    EXPECT_EQ(shown(0, "object-title"), "A");
    EXPECT_EQ(shown(4, "object-title"), "E");
    // Held to check what happens to a child that the shorter list no longer needs.
    CView* second = array->children[1];
    set({"x"});
    ASSERT_EQ(array->children.getItemCount(), 1);
    // The others are hidden now and go with the next pass of the bridge.
    EXPECT_EQ(second->getIntAttribute("is-hidden"), 1);
    EXPECT_EQ(shown(0, "object-title"), "x");
}

TEST_F(ControlArrayTest, EachChildShowsItsElementAsAnItemOfTheList)
{
    struct Case {
        double min;
        std::vector<double> elements;
        std::vector<DynListTestItem> items; // empty: no value list
        char const* separator;
        std::vector<std::string> createdTitles, refreshedTitles;
        std::vector<int> objectValues;
        std::vector<bool> errors;
    } const cases[] = {
        // No list: the value less the minimum.
        {1, {4}, {}, "", {"?"}, {"?"}, {3}, {true}},
        // Item values 0, 2, 2: the smallest item with the value.
        {0,
         {2, 0},
         {{"Zero", 0}, {"Two", 2}, {"Again", 2}},
         "",
         {"Two", "Zero"},
         {"Two", "Zero"},
         {1, 0},
         {false, false}},
        // A value no item has.
        {0, {5}, {{"Zero", 0}}, "", {"?"}, {"?"}, {-1}, {true}},
        // A list name that finds nothing (no provider made): the value
        // itself, and no endless rebinding at the refresh.
        {0, {0}, {}, "", {"?"}, {"?"}, {0}, {true}},
        // A disabled item's text loses its mark at a refresh only.
        {0, {0}, {{"[N/A]Slow", 0}}, "", {"[N/A]Slow"}, {"Slow"}, {0}, {false}},
        // The separator cuts at its last occurrence, at a refresh only.
        {0, {0}, {{"Short|Long|Extra", 0}}, "|", {"Short|Long|Extra"}, {"Short|Long"}, {0}, {false}},
        // Halves go away from zero.
        {0, {1.5}, {{"One", 1}, {"Two", 2}}, "", {"Two"}, {"Two"}, {1}, {false}},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(n++);
        // Each case describes the values afresh, with the elements in order. The array is then
        // made with one child for each element.
        describeValues(c.min, c.elements);
        arrayOf({{"object-tag", "test:array-item"},
                 {"object-count", std::to_string(c.elements.size()).c_str()},
                 {"object-value-list", ".values"},
                 {"value-separator-char", c.separator}},
                withValues(c.items));
        ASSERT_EQ(array->children.getItemCount(), int(c.elements.size()));
        for (size_t i = 0; i < c.elements.size(); ++i) {
            // These are the values as the children were made, before any refresh; only the
            // disabled mark and the separator cases differ after the refresh.
            EXPECT_EQ(shown(int(i), "object-value-title"), c.createdTitles[i]);
            EXPECT_EQ(shown(int(i), "object-value"), std::to_string(c.objectValues[i]));
            EXPECT_EQ(inError(int(i)), c.errors[i]);
        }
        // The refresh that the disabled-mark and separator cases need before their texts change.
        ASSERT_EQ(array->updateFromCurrentValues(), 0);
        for (size_t i = 0; i < c.elements.size(); ++i) {
            EXPECT_EQ(shown(int(i), "object-value-title"), c.refreshedTitles[i]);
            EXPECT_EQ(shown(int(i), "object-value"), std::to_string(c.objectValues[i]));
        }
        if (!c.items.empty()) {
            // The children are given the array's own list by full name, the array's name plus
            // ".values".
            EXPECT_EQ(narrow(array->children[0]->getStringAttribute("object-value-list")),
                      narrow(array->getFullName()) + ".values");
        }
        array->release();
    }
}

TEST_F(ControlArrayTest, AValueListIsWrappedAndNewValuesReachTheChildren)
{
    // Element 0 holds 1, which is why the first title is the second name, "Log Down".
    describeValues(0, {1});
    CValueList* names = nullptr;
    arrayOf({{"object-tag", "test:array-item"},
             {"object-count", "1"},
             {"object-value-list", ".names"},
             {"dynlist-value-list-tag", CDynListValueList::Tag}},
            [&](CControlArray* a) {
                handle("ui-param-values", {{"bridge", "ui.vals"}}, a);
                names = static_cast<CValueList*>(build(a, "names", CValueList::Tag));
                CStructArray<CString, 32> entries;
                for (char const* t : {"Log Up", "Log Down"})
                    entries.add(CString(t));
                EXPECT_EQ(names->setValues(entries), 0);
            });
    // Because the wrapper tag names a computed list class, the plain value list is wrapped, and
    // the array keeps the wrapper.
    ASSERT_NE(array->valueList.get(), nullptr);
    EXPECT_NE(dynamic_cast<CDynListValueList*>(array->valueList.get()), nullptr);
    EXPECT_EQ(shown(0, "object-value-title"), "Log Down");
    // Element 0 goes to 0; the child follows with the first name.
    update(values, info, 0, 0, {0}, false);
    EXPECT_EQ(shown(0, "object-value-title"), "Log Up");
    EXPECT_EQ(shown(0, "object-value"), "0");
}

// A value list whose wrapper is no computed list (its tag names another
// class, or there is no tag) gets one wrapper, logged once: the refreshes
// that automation of the values brings make no more.
TEST_F(ControlArrayTest, AWrapperThatIsNoListIsMadeOnceAndLoggedOnce)
{
    for (char const* tag : {"test:array-object", ""}) {
        SCOPED_TRACE(tag);
        describeValues(0, {1});
        test::RecordingConsole log;
        arrayOf({{"object-tag", "test:array-item"},
                 {"object-count", "1"},
                 {"object-value-list", ".names"},
                 {"dynlist-value-list-tag", tag}},
                [&](CControlArray* a) {
                    handle("ui-param-values", {{"bridge", "ui.vals"}}, a);
                    auto* names = static_cast<CValueList*>(build(a, "names", CValueList::Tag));
                    CStructArray<CString, 32> entries;
                    entries.add(CString("Up"));
                    EXPECT_EQ(names->setValues(entries), 0);
                });
        // Twenty alternating values, each a refresh that could have made another wrapper.
        for (int k = 0; k < 20; ++k)
            update(values, info, 0, 0, {double(k % 2)}, false);
        int wrappers = 0;
        // Wrappers are counted among the array's children by the ".dynlist-value-list" in their
        // names.
        for (int i = 0; i < array->getChildCount(); ++i)
            wrappers += narrow(array->getChild(i)->getFullName()).find(".dynlist-value-list") != std::string::npos;
        EXPECT_EQ(wrappers, 1);
        // A wrapper that is no computed list is not kept as the array's value list.
        EXPECT_EQ(array->valueList.get(), nullptr);
        int logged = 0;
        for (auto const& line : log.lines)
            logged += line.find("is no computed list") != std::string::npos;
        EXPECT_EQ(logged, 1);
        array->release();
    }
}

TEST_F(ControlArrayTest, DisablingBlanksTheTitlesAndAnInactiveParameterDisables)
{
    // Element 1 holds 7, which no item has, so child 1 starts in error.
    describeValues(0, {0, 7});
    arrayOf({{"object-tag", "test:array-item"}, {"object-count", "2"}, {"object-value-list", ".values"}},
            withValues({{"Zero", 0}}));
    EXPECT_FALSE(array->getIsDisabled());
    EXPECT_TRUE(inError(1));
    ASSERT_EQ(array->setAttribute("is-disabled", "true", true), 0);
    EXPECT_TRUE(array->getIsDisabled());
    // Disabling blanks every title. It clears the error of child 0, but child 1 stays in error.
    EXPECT_EQ(shown(0, "object-value-title"), "");
    EXPECT_EQ(shown(1, "object-value-title"), "");
    EXPECT_FALSE(inError(0));
    EXPECT_TRUE(inError(1));
    ASSERT_EQ(array->setAttribute("is-disabled", "false", true), 0);
    // Enabling brings back the titles: "Zero" for 0 and "?" for 7.
    EXPECT_EQ(shown(0, "object-value-title"), "Zero");
    EXPECT_EQ(shown(1, "object-value-title"), "?");

    // A parameter never described is inactive: the array is disabled and
    // its new children start blank and in error.
    CParamBridge* missing = makeBridge("missing", "plugin.missing");
    array->release();
    arrayOf({{"object-tag", "test:array-item"}, {"object-count", "1"}, {"is-disabled", "false"}},
            [&](CControlArray* a) {
                handle("ui-param-values", {{"bridge", narrow(missing->getFullName()).c_str()}}, a);
            });
    // The parameter's inactivity disables the array even though "is-disabled" is set to false.
    EXPECT_TRUE(array->getIsDisabled());
    EXPECT_EQ(shown(0, "object-value-title"), "");
    EXPECT_TRUE(inError(0));
}

TEST_F(ControlArrayTest, IgnoringInactiveValuesLeavesTheChildrenAndAttributeModeShowsOneValue)
{
    arrayOf({{"object-tag", "test:array-item"},
             {"object-count", "2"},
             {"is-attr-mode", "true"},
             {"object-value", "2"},
             {"object-value-list", ".values"}},
            withValues({{"a", 0}, {"b", 1}, {"c", 2}}));
    ASSERT_EQ(array->updateFromCurrentValues(), 0);
    // In attribute mode every child shows the array's one "object-value", here 2, whatever its
    // element.
    EXPECT_EQ(shown(0, "object-value"), "2");
    EXPECT_EQ(shown(1, "object-value"), "2");
    array->release();

    describeValues(0, {1});
    // No values parameter is bound here, so nothing overrides the hand-set value at the refresh.
    arrayOf({{"object-tag", "test:array-item"}, {"object-count", "1"}, {"is-ignore-inactive-values", "true"}});
    ASSERT_EQ(array->children[0]->setAttribute("object-value", "42", true), 0);
    ASSERT_EQ(array->updateFromCurrentValues(), 0);
    EXPECT_EQ(shown(0, "object-value"), "42");
}

TEST_F(ControlArrayTest, FailuresOfTheTagAndTheTemplateAreReported)
{
    long err = makeArray({{"object-count", "1"}});
    EXPECT_EQ(firstLine(err), "Object tag not defined.");
    array->release();
    err = makeArray({{"object-tag", "test:array-object"}, {"object-count", "2"}});
    // The template exists but makes a core object, not a view.
    EXPECT_EQ(firstLine(err), "Object is not a view.");
    // Nothing half-made stays among the children, and later refreshes
    // have nothing to trip on.
    EXPECT_EQ(array->children.getItemCount(), 0);
    EXPECT_EQ(array->updateFromCurrentValues(), 0);
    array->release();
    // A tag for which no template was loaded.
    err = makeArray({{"object-tag", "test:no-such-template"}, {"object-count", "1"}});
    EXPECT_NE(err, 0);
    EXPECT_NE(firstLine(err).find("does not exist"), std::string::npos) << firstLine(err);
}

TEST_F(ControlArrayTest, APopupResultWritesTheItemsValueIntoTheSourcesElement)
{
    struct Case {
        double min;
        int row;
        std::vector<DynListTestItem> items;
        // In the cases below the number after "g0" is the element written: the source's child
        // index, or 0 when the source names nothing or is absent. A value the item gives has the
        // minimum added; a row without one, or no list, writes the row itself.
        char const* source; // below the array; null: none
        std::vector<std::string> written;
    } const cases[] = {
        // Row 3 stands for value 5; the minimum 2 is added.
        {2, 3, {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 5}}, ".object1", {" g0 1+1 r0 [7.00]"}},
        // An item without a value: the row itself.
        {0, 3, {{"a", 0}, {"b"}, {"c"}, {"d"}}, ".object0", {" g0 0+1 r0 [3.00]"}},
        // No list at all: the row.
        {0, 2, {}, ".object1", {" g0 1+1 r0 [2.00]"}},
        // A source that names nothing: element 0.
        {0, 1, {{"a", 0}, {"b", 1}}, ".nothing", {" g0 0+1 r0 [1.00]"}},
        {0, 1, {{"a", 0}, {"b", 1}}, nullptr, {" g0 0+1 r0 [1.00]"}},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(n++);
        // Both elements hold the minimum, so any change written is the popup's alone.
        describeValues(c.min, {c.min, c.min});
        arrayOf({{"object-tag", "test:array-item"}, {"object-count", "2"}, {"object-value-list", ".values"}},
                withValues(c.items));
        // The messages from the array's creation are taken away before the popup.
        sent();
        // The source is made the full name of the child, below the array.
        std::string const source = c.source ? narrow(array->getFullName()) + c.source : std::string();
        ASSERT_EQ(popup(c.row, c.source ? source.c_str() : nullptr), 0);
        EXPECT_EQ(changes(), c.written);
        array->release();
    }
}

TEST_F(ControlArrayTest, OneChangeOrOneGroupAndTheCasesThatWriteNothing)
{
    describeValues(0, {1, 2, 3});
    arrayOf({{"object-tag", "test:array-item"}, {"object-count", "3"}, {"object-value-list", ".values"}},
            withValues({{"a", 0}, {"b", 1}, {"c", 2}}));
    std::string const first = narrow(array->getFullName()) + ".object0";
    sent();
    // A plain choice is the parameter's own change: one undo step.
    ASSERT_EQ(popup(2, first.c_str()), 0);
    std::vector<std::string> lines = sent();
    int submitted = 0, changed = 0;
    for (auto const& l : lines) {
        submitted += l.rfind("submit-undo-data", 0) == 0;
        changed += l.rfind("change-param", 0) == 0;
    }
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(submitted, 1);
    // A stepped choice goes through the group: its step is submitted and
    // the next one opened.
    ASSERT_EQ(popup(1, first.c_str(), true), 0);
    lines = sent();
    changed = submitted = 0;
    for (auto const& l : lines) {
        submitted += l.rfind("submit-undo-data", 0) == 0;
        changed += l.rfind("change-param", 0) == 0;
    }
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(submitted, 1);

    // A child index of -1 writes nothing.
    ASSERT_EQ(array->children[1]->setAttribute("object-index", -1, true), 0);
    std::string const second = narrow(array->children[1]->getFullName());
    ASSERT_EQ(popup(0, second.c_str()), 0);
    EXPECT_TRUE(changes().empty());
    // Nor does one past the children.
    ASSERT_EQ(array->children[1]->setAttribute("object-index", 3, true), 0);
    ASSERT_EQ(popup(0, second.c_str()), 0);
    EXPECT_TRUE(changes().empty());
    array->release();

    // Writes switched off.
    arrayOf({{"object-tag", "test:array-item"}, {"object-count", "1"}, {"is-disable-values-update", "true"}},
            withValues());
    sent();
    ASSERT_EQ(popup(0, nullptr), 0);
    EXPECT_TRUE(changes().empty());
}

TEST_F(ControlArrayTest, UniqueValuesMoveTheOthersToTheLowestValue)
{
    struct Case {
        double min;
        std::vector<double> elements;
        int row;
        std::vector<std::string> written;
    } const cases[] = {
        {0, {1, 2, 3}, 2, {" g0 0+1 r0 [2.00]", " g0 1+1 r0 [0.00]"}},
        // The lowest value, not 0, which is out of range here.
        {1, {1, 3, 4}, 2, {" g0 0+1 r0 [3.00]", " g0 1+1 r0 [1.00]"}},
    };
    for (auto const& c : cases) {
        describeValues(c.min, c.elements);
        arrayOf({{"object-tag", "test:array-item"}, {"object-count", "3"}, {"is-unique-values-only", "true"}},
                withValues());
        sent();
        std::string const first = narrow(array->getFullName()) + ".object0";
        ASSERT_EQ(popup(c.row, first.c_str()), 0);
        EXPECT_EQ(changes(), c.written);
        array->release();
    }
}

TEST_F(ControlArrayTest, AttributeModeKeepsTheValueAndRunsItsCommandsWithTheText)
{
    describeValues(0, {0});
    arrayOf({{"object-tag", "test:array-item"},
             {"object-count", "1"},
             {"is-attr-mode", "true"},
             {"is-call-popup-result", "true"},
             {"object-value-list", ".values"}},
            withValues({{"a", 0}, {"b", 1}, {"c", 2}, {"d", 9}}));
    sent();
    CAttributeMap m;
    m["index"] = 3;
    // Row 3 is the item with value 9. The array takes 9 as its own "object-value", and the child
    // shows it.
    ASSERT_EQ(array->runEvent("popup-result", m), 0);
    EXPECT_EQ(array->getIntAttribute("object-value"), 9);
    EXPECT_EQ(shown(0, "object-value"), "9");
    // Value 9 is no item index of a list of four.
    ASSERT_EQ(changes(), std::vector<std::string>{" g0 0+1 r0 [9.00]"});
    m.clear();
    m["index"] = 1;
    // Called directly, the handler writes the chosen value and the text for it into the map it was
    // given.
    ASSERT_EQ(array->onPopupResult(m), 0);
    EXPECT_EQ(m["object-value"].getInt(-1), 1);
    EXPECT_EQ(narrow(m["object-value-string"].getString()), "b");
    m.clear();
    m["index"] = 3;
    ASSERT_EQ(array->onPopupResult(m), 0);
    EXPECT_EQ(narrow(m["object-value-string"].getString()), "");
}

TEST_F(ControlArrayTest, AChoiceByTextTakesTheFirstItemWithIt)
{
    arrayOf({{"object-tag", "test:array-item"},
             {"object-count", "1"},
             {"is-attr-mode", "true"},
             {"object-value-list", ".values"},
             {"object-value", "0"}},
            withValues({{"Hall", 0}, {"Room", 1}, {"Room", 2}}));
    auto choose = [&](char const* text) {
        CAttributeMap m;
        m["string"] = text;
        EXPECT_EQ(array->runEvent("set-object-value-by-string", m), 0);
    };
    // Two items read "Room"; the first one's value, 1, is taken.
    choose("Room");
    EXPECT_EQ(array->getIntAttribute("object-value"), 1);
    EXPECT_EQ(shown(0, "object-value"), "1");
    // A text no item has leaves the value as it was.
    choose("Cathedral");
    EXPECT_EQ(array->getIntAttribute("object-value"), 1);
    // The match is case-sensitive: "room" finds no item.
    choose("room");
    EXPECT_EQ(array->getIntAttribute("object-value"), 1);
}

TEST_F(ControlArrayTest, TheDefaultToggleRemembersTheValuePerElement)
{
    // The defaults are 1, 2, 3 and the values 1, 2, 5, so only element 2 is off its default.
    describeValues(0, {1, 2, 5}, {1, 2, 3});
    arrayOf({{"object-tag", "test:array-item"}, {"object-count", "3"}}, withValues());
    sent();
    // Element 2 holds 5, not its default 3, so the toggle writes 3. It also remembers the current
    // values of all three elements.
    ASSERT_EQ(toggle(2), 0);
    EXPECT_EQ(changes(), std::vector<std::string>{" g0 2+1 r0 [3.00]"});
    // The memory is keyed by the array's "element" attribute, which has not been set yet and reads
    // 0.
    auto const* memory = array->rememberedValues.findNode(0);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->value.getItemCount(), 3);
    EXPECT_DOUBLE_EQ(memory->value.findNode(0)->value, 1);
    EXPECT_DOUBLE_EQ(memory->value.findNode(2)->value, 5);
    // The audio side's echo, then the second toggle goes back.
    update(values, info, 0, 2, {3}, false);
    // At its default now, element 2 goes back to the remembered 5.
    ASSERT_EQ(toggle(2), 0);
    EXPECT_EQ(changes(), std::vector<std::string>{" g0 2+1 r0 [5.00]"});
    // A child at its default: set to it again.
    ASSERT_EQ(toggle(0), 0);
    EXPECT_EQ(changes(), std::vector<std::string>{" g0 0+1 r0 [1.00]"});
    // Another element has memory of its own.
    ASSERT_EQ(array->setAttribute("element", "1", true), 0);
    ASSERT_EQ(toggle(0), 0);
    EXPECT_NE(array->rememberedValues.findNode(1), nullptr);
    // The changes of that toggle are taken away so that the loop below starts clean.
    changes();
    // Indices of no child: nothing written, nothing remembered.
    for (int bad : {-1, 3, 1000000}) {
        ASSERT_EQ(toggle(bad), 0);
        EXPECT_TRUE(changes().empty()) << bad;
    }
    // The bad indices left the first memory as it was.
    EXPECT_EQ(array->rememberedValues.findNode(0)->value.getItemCount(), 3);
}
