// The row selectors: the base's generated row with its clicks, settings and
// rebuilds, the scale selector's nearest factor and what a click stores,
// and the palette selector's names, clicks and followed choices.
#include "UI/Controls/Selectors/CSelector.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Core/App/CAppData.h"
#include "Core/App/CAppDataBridge.h"
#include "Core/FileTestSupport.h"
#include "Core/MainLoopTestSupport.h"
#include "Core/Objects/DocumentBytes.h"
#include "Core/Streams/CResourceReader.h"
#include "Support/EnvSupport.h"
#include "UI/Controls/ButtonTestSupport.h"
#include "UI/Controls/Selectors/CSelectorPalette.h"
#include "UI/Controls/Selectors/CSelectorScale.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// The base under a tag of its own, recording the clicks that reach it.
class CSelectorProbe : public CSelector {
public:
    // Registering the probe under this tag of its own, with the base's handlers, lets selector()
    // build it through add() like any loaded class.
    static constexpr char const* Tag = "test:selector";
    static CObject* create() { return new CSelectorProbe; }
    // The indexes that reached setActiveButton with byUser set, in call order; calls made by
    // settings or loading leave no entry, so "set to 2" expects none.
    std::vector<int> clicks;
    // Records the index and then forwards it unchanged, so the base still decides what becomes
    // active; a released event with index "1x" arrives here as -1.
    long setActiveButton(int index, bool byUser) override
    {
        if (byUser)
            clicks.push_back(index);
        return CSelector::setActiveButton(index, byUser);
    }
};

// Counts the successful writes of one application data item.
struct SelectorWriteCounter : CAppDataBridge<SelectorWriteCounter> {
    // Raised once for each bridge event on the item, including writes made through another shared
    // attribute on the same item.
    int writes = 0;
    // A member because its address is handed to setBridgeBase and must stay valid while the bridge
    // is bound.
    CString item;
    explicit SelectorWriteCounter(char const* name) : item(name) { setBridgeBase(&AppDataLocal, &item); }
    // Unbinds in the body, before the members are destroyed, so the bridge never holds the address
    // of a dead item.
    ~SelectorWriteCounter() override { setBridgeBase(nullptr, nullptr); }
    // The event data is ignored: any event on the item counts as one write.
    void onEvent(CBridgeEventData const*) override { ++writes; }
};

using SelectorAttrs = std::vector<std::pair<char const*, char const*>>;
using SelectorTexts = std::vector<std::string>;

class SelectorTest : public ButtonFixture {
protected:
    void SetUp() override
    {
        ButtonFixture::SetUp();
        // The loop owner created in SetUp is made under this tag, so it is registered first.
        ensureClass(CLoopOwner::Tag, &CLoopOwner::create, &CObject::registerHandlers);
        ensureClass(CSelectorProbe::Tag, &CSelectorProbe::create, &CSelector::registerHandlers);
        ensureClass(CSelectorPalette::Tag, &CSelectorPalette::create, &CSelectorPalette::registerHandlers);
        ensureClass(CSelectorScale::Tag, &CSelectorScale::create, &CSelectorScale::registerHandlers);
        ensureClass("ui:param-data", &CObject::create, &CObject::registerHandlers);
        // Loop work is run by drainLoop on this thread, with a clock the test moves, so each drain
        // runs exactly what was queued.
        mainLoop().setMainThread();
        useManualLoopClock();
        // Clears work left from the base fixture's setup before the templates load.
        drainLoop();
        // The run-time templates a selector makes its rows from.
        DocBytes d;
        // A root with four children, one for each templateLeaf call below.
        d.node({}).children(4);
        // Named by "button-tag" in selector(): each generated button is a 20 pixel high button
        // whose title the selector fills.
        d.templateLeaf("test:selector-button", CButton::Tag, {{"height", "20"}, {"title", ""}});
        // The three templates below are named by the run-event-params, param-data and view-command
        // tags that selector() gives every selector.
        d.templateLeaf("ui:run-event-params", "core:object", {{"popup-tag", ""}});
        d.templateLeaf("ui:param", "ui:param-data", {{"attr", ""}, {"value", ""}});
        d.templateLeaf("ui:view-command", CViewCommand::Tag, {});
        doc = d.bytes();
        CString const name("selector-test.xml");
        // The memory resource points into doc's buffer, which is why doc is a fixture member
        // rather than a local.
        CResourceReader::MemoryResList[name] = {doc.data(), int(doc.size())};
        // Loaded into the shared root, so the templates can be found from any selector in the
        // window.
        EXPECT_EQ(CObject::SharedObject.get()->loadXMLData(name, true), 0);
        // Only the load needs the entry; removing it keeps later fixtures from finding a name that
        // points into this fixture's freed bytes.
        CResourceReader::MemoryResList.erase(name);
        // Bridged releases and shared-attribute updates arrive through the loop.
        owner = add(holder, "sel", CLoopOwner::Tag);
        // Every list and selector is made under this 800 x 100 window.
        win = windowRoot("win", {{"palette", "Blue"}, {"width", "800"}, {"height", "100"}}, owner);
    }
    void TearDown() override
    {
        // Runs queued releases and updates while the objects they name still exist.
        drainLoop();
        ButtonFixture::TearDown();
        // Engaged only by tests that moved the config folder; resetting restores the variable, and
        // assignBaseFolder then rereads it so later tests use the usual store.
        if (env) {
            env.reset();
            AppDataLocal.assignBaseFolder();
        }
    }
    // The local store in a folder of this test's own.
    void useTempStore()
    {
        env.emplace();
        // Set before assignBaseFolder, which takes the folder from the environment when it is
        // called.
        env->set("XDG_CONFIG_HOME", dir.path("config"));
        AppDataLocal.assignBaseFolder();
    }

    // A selector as the loader makes one: the product's common attributes,
    // `attrs` over them, init, the attribute handlers, initChilds.
    template <class T = CSelectorProbe>
    T* selector(char const* tag, SelectorAttrs attrs, long* err = nullptr)
    {
        // Each selector gets a fresh name from the counter; the row test also uses the counter,
        // before this call, to name the selector's list.
        std::string const name = "s" + std::to_string(selectorCount++);
        auto* s = static_cast<T*>(add(win, name.c_str(), tag));
        // The defaults give an empty row with nothing active; `attrs` are appended after them.
        SelectorAttrs all{{"placement", "top"},
                          {"width", "full"},
                          {"height", "20"},
                          {"button-count", "0"},
                          {"button-tag", "test:selector-button"},
                          {"button-width", "40"},
                          {"is-right-click-allowed", "false"},
                          {"run-event-params-tag", "ui:run-event-params"},
                          {"param-data-tag", "ui:param"},
                          {"view-command-tag", "ui:view-command"},
                          {"active-button", "-1"}};
        // Attributes are set in order, so an override in `attrs` is set later and wins over its
        // default.
        all.insert(all.end(), attrs.begin(), attrs.end());
        for (auto const& [k, v] : all)
            EXPECT_EQ(s->setAttribute(k, v, false), 0) << k;
        // Loading stops at the first nonzero error, which is either handed back or expected zero,
        // with its message shown on failure.
        long e = s->init();
        if (!e)
            e = s->initAttrs();
        if (!e)
            e = s->initChilds();
        // With `err` given, the caller checks the failure itself, as the palette test without
        // palettes does.
        if (err)
            *err = e;
        else
            EXPECT_EQ(e, 0) << firstLineOf(e);
        return s;
    }
    // A value list beside the selectors, named `name`.
    CValueList* list(char const* name, std::vector<char const*> const& texts)
    {
        // Made with no attributes; setItems fills in the entries.
        auto* l = static_cast<CValueList*>(made(win, name, CValueList::Tag, {}));
        setItems(l, texts);
        return l;
    }

    // A click is a press followed by a release; ASSERT in this void helper only ends the helper,
    // not the test.
    static void click(CObject* button)
    {
        CAttributeMap params;
        ASSERT_EQ(button->runEvent("mouse-press", params), 0);
        ASSERT_EQ(button->runEvent("mouse-release", params), 0);
    }
    static SelectorTexts texts(CSelector* s, char const* attr)
    {
        SelectorTexts out;
        // Reads one attribute from each button, in row order, up to the button count.
        for (int i = 0; i < s->getButtonCount(); ++i)
            out.push_back(narrow(s->buttons[i]->getStringAttribute(attr)));
        return out;
    }
    // Each button's "is-active" agrees with the active index.
    static void expectActive(CSelector* s, int active)
    {
        EXPECT_EQ(s->activeIndex, active);
        for (int i = 0; i < s->getButtonCount(); ++i) {
            // Both the attribute and the button's own flag are checked, so they must agree for
            // every button, not only the active one.
            EXPECT_EQ(s->buttons[i]->getIntAttribute("is-active"), i == active ? 1 : 0) << i;
            EXPECT_EQ(static_cast<CButton*>(s->buttons[i].get())->isActive, i == active) << i;
        }
    }

    std::vector<uint8_t> doc;
    CObject* owner = nullptr;
    CView* win = nullptr;
    // Only grows, so names made from it never repeat within a test.
    int selectorCount = 0;
    TempDir dir;
    // Empty unless a test changes the config folder; TearDown relies on this to know whether to
    // restore the store.
    std::optional<ScopedEnv> env;
};

} // namespace

TEST_F(SelectorTest, TheRowFollowsItsListCountClicksAndSettings)
{
    // Click presses a button by index; SetActive sets "active-button" with notification; Released
    // runs "button-released" with `text` as the index; SetList replaces the list entries with
    // `values`.
    struct Step {
        enum Kind { Click, SetActive, Released, SetList } kind;
        int button = 0;
        char const* text = nullptr;
        std::vector<char const*> values = {};
    };
    struct Case {
        char const* name;
        SelectorAttrs attrs;
        std::vector<char const*> const* values; // null: no title list
        std::vector<Step> steps;
        SelectorTexts titles;
        // With a separator the shown title drops the last separator and what follows it, while
        // real-title keeps the whole entry.
        SelectorTexts realTitles; // empty: as the titles
        int active;
        std::vector<int> clicks;
    };
    std::vector<char const*> const none;
    std::vector<char const*> const scale{"80%", "100%", "125%"};
    std::vector<char const*> const abc{"a", "b", "c"};
    std::vector<char const*> const keyed{"Hall|h", "Plate|p", "Room|r|x"};
    std::vector<char const*> const abcd{"a", "b", "c", "d"};
    // Worked expectations: an empty list gives no buttons even with a count of 3; a count alone
    // gives buttons titled "?"; 7 with three buttons clears the mark, "abc" gives 0, "1x" records
    // a click of -1, "0x2" gives 2; after a list change the active button stays if its entry, or
    // with a separator its key, is unchanged ("Plate|p" to "Plates|p" keeps 1), otherwise goes to
    // 0, and a list shorter than the active index also goes to 0.
    std::vector<Case> const cases = {
        {"no list and no count", {}, nullptr, {}, {}, {}, -1, {}},
        {"an empty list outweighs the count", {{"button-count", "3"}}, &none, {}, {}, {}, -1, {}},
        {"a count without a list", {{"button-count", "3"}}, nullptr, {}, {"?", "?", "?"}, {}, -1, {}},
        {"a negative count", {{"button-count", "-4"}}, nullptr, {}, {}, {}, -1, {}},
        {"a click on the second", {}, &scale, {{Step::Click, 1}}, {"80%", "100%", "125%"}, {}, 1, {1}},
        {"active at load", {{"active-button", "1"}}, &scale, {}, {"80%", "100%", "125%"}, {}, 1, {}},
        {"set to 2", {}, &scale, {{Step::SetActive, 0, "2"}}, {"80%", "100%", "125%"}, {}, 2, {}},
        {"set past the end",
         {{"active-button", "1"}},
         &scale,
         {{Step::SetActive, 0, "7"}},
         {"80%", "100%", "125%"},
         {},
         -1,
         {}},
        {"set to no number",
         {{"active-button", "2"}},
         &scale,
         {{Step::SetActive, 0, "abc"}},
         {"80%", "100%", "125%"},
         {},
         0,
         {}},
        {"a click on the active one",
         {{"active-button", "1"}},
         &scale,
         {{Step::Click, 1}},
         {"80%", "100%", "125%"},
         {},
         1,
         {1}},
        {"an index that is no integer",
         {{"active-button", "1"}},
         &scale,
         {{Step::Released, 0, "1x"}},
         {"80%", "100%", "125%"},
         {},
         -1,
         {-1}},
        {"a hexadecimal index", {}, &scale, {{Step::Released, 0, "0x2"}}, {"80%", "100%", "125%"}, {}, 2, {2}},
        {"name and key",
         {{"separator-char", "|"}},
         &keyed,
         {},
         {"Hall", "Plate", "Room|r"},
         {"Hall|h", "Plate|p", "Room|r|x"},
         -1,
         {}},
        {"a changed list keeps an unchanged button",
         {{"active-button", "1"}},
         &abc,
         {{Step::SetList, 0, nullptr, {"a", "b", "d"}}},
         {"a", "b", "d"},
         {},
         1,
         {}},
        {"a changed list resets a changed button",
         {{"active-button", "1"}},
         &abc,
         {{Step::SetList, 0, nullptr, {"a", "x", "c"}}},
         {"a", "x", "c"},
         {},
         0,
         {}},
        {"the key decides with a separator",
         {{"active-button", "1"}, {"separator-char", "|"}},
         &keyed,
         {{Step::SetList, 0, nullptr, {"Hall|h", "Plates|p"}}},
         {"Hall", "Plates"},
         {"Hall|h", "Plates|p"},
         1,
         {}},
        {"no active button stays so", {}, &abc, {{Step::SetList, 0, nullptr, {"x"}}}, {"x"}, {}, -1, {}},
        {"a list that shrank below the active one",
         {{"active-button", "3"}},
         &abcd,
         {{Step::SetList, 0, nullptr, {"a", "b"}}},
         {"a", "b"},
         {},
         0,
         {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        SelectorAttrs attrs = c.attrs;
        CValueList* values = nullptr;
        // Read before selector() raises the counter, so each case's list gets a name no earlier
        // case used.
        std::string const listName = "list" + std::to_string(selectorCount);
        std::string const listPath = "^" + listName;
        if (c.values) {
            values = list(listName.c_str(), *c.values);
            // The pointer stays valid because listPath lives to the end of the loop body, past the
            // selector's loading.
            attrs.push_back({"button-title-list", listPath.c_str()});
        }
        auto* s = selector(CSelectorProbe::Tag, attrs);
        for (Step const& step : c.steps) {
            if (step.kind == Step::Click) {
                // Keeps a wrong case from indexing past the row.
                ASSERT_LT(step.button, s->getButtonCount());
                click(s->buttons[step.button]);
            } else if (step.kind == Step::SetActive) {
                ASSERT_EQ(s->setAttribute("active-button", step.text, true), 0);
            } else if (step.kind == Step::Released) {
                CAttributeMap params;
                params["index"] = step.text;
                ASSERT_EQ(s->runEvent("button-released", params), 0);
            } else {
                // Only SetList cases reach here, and each has a list, so `values` is set.
                setItems(values, step.values);
                // The old row leaves the tree: nothing may name it after.
                drainLoop();
            }
        }
        EXPECT_EQ(texts(s, "title"), c.titles);
        // An empty realTitles means the full entries equal the shown titles.
        EXPECT_EQ(texts(s, "real-title"), c.realTitles.empty() ? c.titles : c.realTitles);
        expectActive(s, c.active);
        EXPECT_EQ(s->clicks, c.clicks);
        // Every entry is a live child of the selector.
        for (int i = 0; i < s->getButtonCount(); ++i)
            EXPECT_EQ(s->buttons[i]->getParent(), s) << i;
    }
}

TEST_F(SelectorTest, EachButtonRunsTheSelectorsEventsWithItsIndex)
{
    std::vector<char const*> const values{"80%", "100%"};
    list("list", values);
    auto* s = selector(CSelectorProbe::Tag, {{"button-title-list", "^list"}, {"is-right-click-allowed", "true"}});
    // One button per list entry, since the default count of 0 is outweighed by the list.
    ASSERT_EQ(s->getButtonCount(), 2);
    CObject* b = s->buttons[1];
    // Buttons are named "button" plus their index under the selector.
    EXPECT_EQ(narrow(b->getFullName()), narrow(s->getFullName()) + ".button1");
    EXPECT_EQ(b->getIntAttribute("is-right-click-allowed"), 1);
    // Width comes from "button-width" and placement is "left", laying the buttons out in a row.
    EXPECT_EQ(narrow(b->getStringAttribute("width")), "40");
    EXPECT_EQ(narrow(b->getStringAttribute("placement")), "left");
    CObject* param = b->findObject(".run-event-params.param");
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(narrow(param->getStringAttribute("attr")), "index");
    // Each button's event parameters carry its own index, here 1.
    EXPECT_EQ(param->getIntAttribute("value"), 1);
    // Every one of these commands sends its event to the selector with the button's parameters, so
    // the selector learns which button acted.
    for (char const* cmd :
         {"cmd-release", "cmd-cancel", "cmd-press-r", "cmd-release-r", "cmd-enter", "cmd-exit", "cmd-xbutton"}) {
        CObject* command = b->findObject(CString(".") + cmd);
        ASSERT_NE(command, nullptr) << cmd;
        EXPECT_EQ(narrow(command->getStringAttribute("run-event-target")), narrow(s->getFullName()));
        EXPECT_EQ(narrow(command->getStringAttribute("run-event-params")),
                  narrow(b->getFullName()) + ".run-event-params");
    }
    // Only the extra-button command also forwards a parameter, "xbutton".
    EXPECT_EQ(narrow(b->findObject(".cmd-xbutton")->getStringAttribute("run-event-forward-params")), "xbutton");
    // The right button's release reaches the selector and chooses nothing.
    CAttributeMap params;
    ASSERT_EQ(b->runEvent("mouse-press-r", params), 0);
    ASSERT_EQ(b->runEvent("mouse-release-r", params), 0);
    expectActive(s, -1);
    // A rebuild whose button template is missing fails at its first
    // button; the old row goes all the same.
    ASSERT_EQ(s->setAttribute("button-tag", "test:no-such-template", false), 0);
    long const err = s->runEvent("rebuild-buttons");
    EXPECT_NE(err, 0);
    // The error message names the template that could not be found.
    EXPECT_NE(firstLineOf(err).find("test:no-such-template"), std::string::npos);
    EXPECT_EQ(s->getButtonCount(), 0);
}

// The store is moved to the temporary folder before the counter binds, so every write counted
// lands there.
TEST_F(SelectorTest, TheScaleSelectorMarksTheNearestFactorAndStoresAClickOnce)
{
    useTempStore();
    SelectorWriteCounter counter("ui-scale");
    // The shared attribute holds "scale" with a default of 1.0 and stores nothing until a click.
    auto* shared =
        static_cast<CSharedAttribute*>(made(owner, "ui-scale", CSharedAttribute::Tag,
                                            {{"is-global", "false"}, {"attribute", "scale"}, {"def-value", "1.0"}}));

    struct Case {
        std::vector<char const*> titles;
        char const* scale;
        int active;
    } const cases[] = {
        {{"80%", "100%", "125%"}, "1.0", 1},
        {{"80%", "100%", "125%"}, "1.1", 1},
        {{"80%", "100%", "125%"}, "1.2", 2},
        {{"80%", "100%", "125%"}, "0.9", 0},
        {{"80%", "100%", "125%"}, "abc", 0},
        {{"80%", "100%", "125%"}, "2000", -1},
        {{}, "1.0", -1},
        {{"1.25", "100%"}, "0.0125", 0},
        {{"100%", "12,5%"}, "0.125", 1},
        {{"12 %", "100%"}, "0", 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.scale);
        std::string const listName = "titles" + std::to_string(selectorCount);
        std::string const path = "^" + listName;
        list(listName.c_str(), c.titles);
        auto* s =
            selector<CSelectorScale>(CSelectorScale::Tag, {{"button-title-list", path.c_str()}, {"scale", c.scale}});
        expectActive(s, c.active);
        // Later changes move the mark the same way.
        ASSERT_EQ(s->setAttribute("scale", "2000", true), 0);
        EXPECT_EQ(s->activeIndex, -1);
        ASSERT_EQ(s->setAttribute("scale", c.scale, true), 0);
        EXPECT_EQ(s->activeIndex, c.active);
    }
    // None of these selectors has a shared attribute, so setting "scale" stored nothing.
    EXPECT_EQ(counter.writes, 0);

    // The product's selector: "125%" stores '1.2500' once, the update that
    // comes back keeps it and stores nothing, the active one stores nothing.
    list("product-titles", {"80%", "100%", "125%"});
    // The scale expression reads the shared attribute's default of 1.0, which marks "100%".
    auto* s = selector<CSelectorScale>(CSelectorScale::Tag, {{"button-title-list", "^product-titles"},
                                                             {"shared-attribute", "sel.ui-scale"},
                                                             {"scale", "{*/sel.ui-scale scale}"}});
    expectActive(s, 1);
    click(s->buttons[2]);
    // The store write and the shared update travel through the loop, so both are checked after
    // draining.
    drainLoop();
    EXPECT_EQ(counter.writes, 1);
    // The factor is stored with four decimals.
    EXPECT_EQ(narrow(AppDataLocal.getString(CString("ui-scale"), CString("<none>"))), "1.2500");
    EXPECT_EQ(narrow(shared->getStringAttribute("scale")), "1.2500");
    expectActive(s, 2);
    // The returned update left the mark on index 2, so clicking the active button again stores
    // nothing.
    click(s->buttons[2]);
    drainLoop();
    EXPECT_EQ(counter.writes, 1);

    // Titles that are no sane factor are not stored, and say so.
    list("odd-titles", {"1.25", "12,5%", "12 %"});
    auto* odd = selector<CSelectorScale>(CSelectorScale::Tag,
                                         {{"button-title-list", "^odd-titles"}, {"shared-attribute", "sel.ui-scale"}});
    // Each click still moves the mark even though its title is not stored.
    for (int i = 0; i < 3; ++i) {
        click(odd->buttons[i]);
        expectActive(odd, i);
    }
    drainLoop();
    EXPECT_EQ(counter.writes, 1);
    // One log line for each of the three titles that could not be stored.
    EXPECT_EQ(countLog("not stored"), 3);
}

TEST_F(SelectorTest, ThePaletteSelectorShowsEachPaletteAndStoresOnlyAUsersChange)
{
    useTempStore();
    SelectorWriteCounter counter("ui-color-scheme");
    // Names are all the selector reads of the palettes.
    CObject* pal = CObject::SharedObject.get()->findObject("shared::pal");
    ASSERT_NE(pal, nullptr);
    // The window's palette "Blue" is the only child at first.
    CObject* blue = pal->getChild(0);
    for (char const* name : {"Military", "Default", "Red", "Green"})
        add(pal, name);
    // Children are Blue, Military, Default, Red, Green; moving Blue to index 3 gives Military,
    // Default, Red, Blue, Green.
    pal->moveChild(blue, 3);
    std::vector<std::string> names;
    for (int i = 0; i < pal->getChildCount(); ++i)
        names.push_back(narrow(pal->getChild(i)->getStringAttribute("name")));
    ASSERT_EQ(names, (std::vector<std::string>{"Military", "Default", "Red", "Blue", "Green"}));

    // Both shared attributes write the same data item, so the counter sees writes from either.
    auto makeShared = [&](char const* name) {
        return static_cast<CSharedAttribute*>(made(owner, name, CSharedAttribute::Tag,
                                                   {{"is-global", "false"},
                                                    {"attribute", "palette-name"},
                                                    {"data-name", "ui-color-scheme"},
                                                    {"def-value", "Military"}}));
    };
    CSharedAttribute* mine = makeShared("scheme");
    CSharedAttribute* other = makeShared("other-scheme");
    auto* s = selector<CSelectorPalette>(
        CSelectorPalette::Tag, {{"shared-attribute", "sel.scheme"}, {"palette-name", "{*/sel.scheme palette-name}"}});
    // The count follows the five palettes even though selector() sets "button-count" to 0.
    ASSERT_EQ(s->getButtonCount(), 5);
    EXPECT_EQ(s->getIntAttribute("button-count"), 5);
    EXPECT_EQ(texts(s, "color"),
              (SelectorTexts{"PalIconMilitary", "PalIconDefault", "PalIconRed", "PalIconBlue", "PalIconGreen"}));
    // The shared attribute's default, "Military", is the first palette.
    expectActive(s, 0);

    click(s->buttons[2]);
    drainLoop();
    EXPECT_EQ(counter.writes, 1);
    EXPECT_EQ(narrow(AppDataLocal.getString(CString("ui-color-scheme"), CString("<none>"))), "Red");
    EXPECT_EQ(narrow(mine->getStringAttribute("palette-name")), "Red");
    expectActive(s, 2);
    click(s->buttons[2]);
    drainLoop();
    EXPECT_EQ(counter.writes, 1);

    // Another editor's choice moves this row and this selector writes nothing.
    ASSERT_EQ(other->setValue(CString("Blue")), 0);
    drainLoop();
    EXPECT_EQ(counter.writes, 2);
    expectActive(s, 3);

    // Names match whole and case-sensitively; the first of two equal ones wins.
    struct Case {
        char const* name;
        int active;
    } const cases[] = {{"red", -1}, {"Gree", -1}, {"Green", 4}, {"", -1}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(s->setAttribute("palette-name", c.name, true), 0);
        expectActive(s, c.active);
    }
    // Renaming Green to "Red" makes two palettes named Red, at 2 and 4; the new selector marks 2.
    ASSERT_EQ(pal->getChild(4)->setAttribute("name", "Red", false), 0);
    auto* twice = selector<CSelectorPalette>(CSelectorPalette::Tag, {{"palette-name", "Red"}});
    expectActive(twice, 2);
    // Without a shared attribute a click still chooses.
    click(twice->buttons[4]);
    expectActive(twice, 4);
    drainLoop();
    EXPECT_EQ(counter.writes, 2);
}

TEST_F(SelectorTest, ThePaletteSelectorNeedsThePalettes)
{
    CObject* pal = CObject::SharedObject.get()->findObject("shared::pal");
    ASSERT_NE(pal, nullptr);
    CObject* sharedRoot = CObject::SharedObject.get();
    // With the palettes detached, loading the selector fails and leaves no buttons.
    sharedRoot->removeNamedChild(pal);
    long err = 0;
    auto* s = selector<CSelectorPalette>(CSelectorPalette::Tag, {}, &err);
    EXPECT_EQ(firstLineOf(err), "Unable to locate palette object 'shared::pal'.");
    EXPECT_EQ(s->getButtonCount(), 0);
    // Puts the palettes back for later tests in the same process.
    EXPECT_TRUE(sharedRoot->refileNamedChild(pal));
}

TEST_F(SelectorTest, AStoreThatFailsIsLoggedAndTheChoiceStaysShown)
{
    // A user folder that cannot be made: the store refuses every write.
    env.emplace();
    // A file named "blocked" means "blocked/config" cannot become a folder, so each store write
    // fails.
    writeFile(dir.path("blocked"), "a file where the folder would be");
    env->set("XDG_CONFIG_HOME", dir.path("blocked") + "/config");
    AppDataLocal.assignBaseFolder();
    made(owner, "ui-scale", CSharedAttribute::Tag,
         {{"is-global", "false"}, {"attribute", "scale"}, {"def-value", "1.0"}});
    list("titles", {"80%", "100%", "125%"});
    auto* s = selector<CSelectorScale>(
        CSelectorScale::Tag,
        {{"button-title-list", "^titles"}, {"shared-attribute", "sel.ui-scale"}, {"scale", "{*/sel.ui-scale scale}"}});
    expectActive(s, 1);
    // The choice of 80% is shown although storing it fails, and the failure is logged once.
    click(s->buttons[0]);
    drainLoop();
    expectActive(s, 0);
    EXPECT_EQ(countLog("could not be stored"), 1);
}
