// The export-slot list: items over the slot parameter's range in both
// forms, colour suffixes and markers, the generation flag, what a missing
// exchange or swatch leaves, and the slot-name and child announcements.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "UI/Graphics/CColorSwatch.h"
#include "UI/Lists/CDynListAudioExportSlots.h"
#include "UI/Params/DynListTestSupport.h"
#include "UI/Params/UIParamTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Lines = std::vector<std::string>;
using ExportSlotNames = std::map<int, char const*>;

// Each test builds its lists under the fixture's owner. list() gives every list and bridge a name
// derived from its argument, so several can exist side by side. initCode holds the result of the
// most recent initChilds.
class DynListAudioExportSlotsTest : public UIParamFixture {
protected:
    // All three classes are registered before anything is built. The listener must exist before
    // list() runs, because list() subscribes it to each new list's "dynamic-list-updated" event.
    void SetUp() override
    {
        UIParamFixture::SetUp();
        ensureClass(CDynListAudioExportSlots::Tag, &CDynListAudioExportSlots::create,
                    &CDynListAudioExportSlots::registerHandlers);
        ensureClass(CColorSwatch::Tag, &CColorSwatch::create, &CObject::registerHandlers);
        ensureClass(CDynListTestOwner::Tag, &CDynListTestOwner::create, &CDynListTestOwner::registerHandlers);
        listener = static_cast<CDynListTestOwner*>(build(owner, "listener", CDynListTestOwner::Tag));
    }

    // "ui.color-swatch": numbers 0 to 3 name "Custom1" to "Custom4".
    void makeSwatch()
    {
        CObject* swatch = add(owner, "color-swatch", CColorSwatch::Tag);
        EXPECT_EQ(swatch->init(), 0);
        EXPECT_EQ(swatch->initAttrs(), 0);
        // Entry i gets index i and colour "Custom(i+1)". A slot name ending "|color=3" therefore
        // shows as a marker naming "Custom4".
        for (int i = 0; i < 4; ++i) {
            CObject* c = add(swatch, ("c" + std::to_string(i)).c_str());
            c->setAttribute("is-color", "true", false);
            c->setAttribute("index", i, false);
            c->setAttribute("color", ("Custom" + std::to_string(i + 1)).c_str(), false);
        }
        // Children are initialised only after all four colour entries are attached.
        EXPECT_EQ(swatch->initChilds(), 0);
    }

    // A list fed by a described bridge of that range (or by a bridge never
    // described), made as the loader makes one; initChilds' code is kept.
    CDynListAudioExportSlots* list(std::string const& name, double min, double max, bool isImport, bool withSlot = true,
                                   bool described = true)
    {
        // One name feeds three paths: the parameter "plugin.slot-<name>", the bridge
        // "slot-<name>", and the handle's bridge attribute "ui.slot-<name>".
        std::string const param = "plugin.slot-" + name;
        CParamBridge* b = makeBridge(("slot-" + name).c_str(), param.c_str());
        // The bridge is described with the range min..max. When described is false the bridge is
        // left undescribed, and the list built on it never becomes fully active.
        if (described)
            describe(b, bridgeInfo(param.c_str(), "Slot", min, max, {0}, true), {{0}});
        auto* made = static_cast<CDynListAudioExportSlots*>(add(owner, name.c_str(), CDynListAudioExportSlots::Tag));
        made->setAttribute("color-swatch", "ui.color-swatch", false);
        made->setAttribute("is-import", isImport ? "true" : "false", false);
        // Subscribing before init lets the listener catch the announcement made when the slot
        // handle activates.
        listener->listenObject(made->getFullName(), "dynamic-list-updated", "dynamic-list-updated");
        EXPECT_EQ(made->init(), 0);
        EXPECT_EQ(made->initAttrs(), 0);
        // With withSlot false the required child is omitted, which makes initChilds fail.
        if (withSlot) {
            CUIParam* h = nullptr;
            EXPECT_EQ(makeHandle(made, CDynListAudioExportSlots::SlotParamName, {{"bridge", "ui.slot-" + name}}, h), 0);
        }
        // The result is stored rather than asserted, so a test can inspect a failing build through
        // takeLines.
        initCode = made->initChilds();
        return made;
    }

    void setNames(ExportSlotNames const& names)
    {
        // Clearing first stops one case's names from leaking into the next. Key k names list value
        // k+1: key 1 labels the item whose value is 2.
        exchange->exportSlotNames.clear();
        for (auto const& [slot, text] : names)
            exchange->exportSlotNames[slot] = CString(text);
    }

    struct Items {
        Lines texts;
        std::vector<int> values;
        std::vector<bool> disabled;
    };
    // Reads the list's items for list 0 with the given flag, then asks for each index's value and
    // disabled state. The three vectors stay parallel, one entry per item.
    static Items items(CDynListAudioExportSlots* l, bool flag)
    {
        CStructArray<CString, 32> out;
        l->getListItems(0, out, flag);
        Items got;
        for (int i = 0; i < out.getItemCount(); ++i) {
            got.texts.push_back(narrow(out[i]));
            got.values.push_back(l->getListItemValue(0, i));
            got.disabled.push_back(l->getIsListItemDisabled(0, i));
        }
        return got;
    }

    int logged(std::string const& part) const
    {
        // Counts matching log lines, not occurrences. A line containing the part twice counts
        // once.
        int n = 0;
        // The application data's console is the one in place.
        for (auto const& line : appData.log.lines)
            n += line.find(part) != std::string::npos;
        return n;
    }

    CDynListTestOwner* listener = nullptr;
    long initCode = 0;
};

} // namespace

TEST_F(DynListAudioExportSlotsTest, ItemsFollowTheRangeTheNamesAndTheForm)
{
    makeExchange(nullptr, nullptr);
    makeSwatch();
    // This is the expected text for a slot named "Hall|color=3": the title, then a marker whose
    // colour is swatch entry 3, "Custom4".
    std::string const hall = "Hall [IMG=is.button#Color:Custom4]";
    // In the export form every value in range is listed: 0 as "---", and named values as disabled
    // titles. The import form lists 0 if it is in range, plus the named values only. The flag
    // shows plain numbers in the export form alone. A reversed range yields nothing, and -0.4..1.5
    // rounds to 0..2.
    struct Case {
        char const* label;
        double min, max;
        bool isImport, flag;
        ExportSlotNames names;
        Lines texts;
        std::vector<int> values;
        std::vector<bool> disabled;
    } const cases[] = {
        {"0..0", 0, 0, false, false, {}, {"---"}, {0}, {false}},
        {"1..3 export", 1, 3, false, false, {}, {"1", "2", "3"}, {1, 2, 3}, {false, false, false}},
        {"1..3 export, flag", 1, 3, false, true, {}, {"1", "2", "3"}, {1, 2, 3}, {false, false, false}},
        {"1..3 import", 1, 3, true, false, {}, {}, {}, {}},
        {"named export",
         0,
         3,
         false,
         false,
         {{1, "Hall|color=3"}},
         {"---", "1", hall, "3"},
         {0, 1, 2, 3},
         {false, false, true, false}},
        {"named import", 0, 3, true, false, {{1, "Hall|color=3"}}, {"---", hall}, {0, 2}, {false, false}},
        {"several bars", 1, 1, false, false, {{0, "A|B|color=2"}}, {"A|B [IMG=is.button#Color:Custom3]"}, {1}, {true}},
        {"not a colour", 1, 1, false, false, {{0, "x|colour=2"}}, {"x|colour=2"}, {1}, {true}},
        {"empty number", 1, 1, false, false, {{0, "x|color="}}, {"x|color="}, {1}, {true}},
        {"negative number", 1, 1, false, false, {{0, "x|color=-1"}}, {"x|color=-1"}, {1}, {true}},
        {"unknown colour", 1, 1, false, false, {{0, "x|color=0x7FFFFFFF"}}, {"x [IMG=is.button#Color:]"}, {1}, {true}},
        {"flag gives numbers",
         1,
         2,
         false,
         true,
         {{0, "Hall|color=3"}, {1, "Plate"}},
         {"1", "2"},
         {1, 2},
         {false, false}},
        {"flag ignored on import",
         1,
         2,
         true,
         true,
         {{0, "Hall|color=3"}, {1, "Plate"}},
         {"Hall [IMG=is.button#Color:Custom4]", "Plate"},
         {1, 2},
         {false, false}},
        {"reversed", 3, 1, false, false, {}, {}, {}, {}},
        {"negative export",
         -2,
         1,
         false,
         false,
         {{0, "S"}},
         {"-2", "-1", "---", "S"},
         {-2, -1, 0, 1},
         {false, false, false, true}},
        {"negative import", -2, 1, true, false, {{0, "S"}}, {"---", "S"}, {0, 1}, {false, false}},
        {"rounded limits", -0.4, 1.5, false, false, {}, {"---", "1", "2"}, {0, 1, 2}, {false, false, false}},
    };
    int n = 0;
    for (auto const& c : cases) {
        // Each case needs a fresh, uniquely named list, because earlier lists stay in the tree.
        CDynListAudioExportSlots* l = list("slots" + std::to_string(n++), c.min, c.max, c.isImport);
        ASSERT_EQ(initCode, 0) << c.label;
        // An inactive list returns no items, so activity is asserted before the item checks mean
        // anything.
        ASSERT_TRUE(l->getIsAllActive()) << c.label;
        // Names are set after the list is built. The list reads them from the exchange when items
        // are requested.
        setNames(c.names);
        Items const got = items(l, c.flag);
        EXPECT_EQ(got.texts, c.texts) << c.label;
        EXPECT_EQ(got.values, c.values) << c.label;
        EXPECT_EQ(got.disabled, c.disabled) << c.label;
    }
    // The exchange and swatch both exist here, so no lookup failure may be logged.
    EXPECT_EQ(logged("Target object not found"), 0);
}

// A name splits only on a final "|color=" followed by a whole decimal, "0x" hex or "#" hex number;
// "0x1f" gives 31. Trailing junk or "Color" keeps the full name with -1. A negative number keeps
// the full name but still returns its value.
TEST_F(DynListAudioExportSlotsTest, SlotNamesSplitIntoTitleAndColour)
{
    makeExchange(nullptr, nullptr);
    struct Case {
        char const* name;
        char const* title;
        int color;
    } const cases[] = {
        {"Hall|color=3", "Hall", 3},      {"A|B|color=0x1f", "A|B", 31},
        {"x|color=#A", "x", 10},          {"x|color=-5", "x|color=-5", -5},
        {"x|color=3a", "x|color=3a", -1}, {"x|Color=3", "x|Color=3", -1},
        {"plain", "plain", -1},           {"", "", -1},
    };
    for (auto const& c : cases) {
        setNames({{4, c.name}});
        CString title;
        int color = 0;
        // Only key 4 exists in the names, so slot 4 is the one queried.
        CDynListAudioExportSlots::getColorNameFromSlot(exchange, 4, title, color);
        EXPECT_EQ(narrow(title), c.title) << c.name;
        EXPECT_EQ(color, c.color) << c.name;
    }
    CString title("left over");
    int color = 0;
    // A null exchange still overwrites both outputs: the title is emptied and the colour set to
    // -1.
    CDynListAudioExportSlots::getColorNameFromSlot(nullptr, 4, title, color);
    EXPECT_TRUE(title.isEmpty());
    EXPECT_EQ(color, -1);
}

TEST_F(DynListAudioExportSlotsTest, AMissingExchangeOrSwatchIsLoggedOnceAndNeverUsed)
{
    // No exchange: numbers in the export form, nothing in the import form.
    CDynListAudioExportSlots* exportForm = list("export", 0, 2, false);
    CDynListAudioExportSlots* importForm = list("import", 0, 2, true);
    // Two passes show the failed exchange lookup is logged once per list, not once per read.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(items(exportForm, false).texts, Lines({"---", "1", "2"}));
        EXPECT_EQ(items(importForm, false).texts, Lines({"---"}));
    }
    EXPECT_EQ(logged("Target object not found: ui.viz-exchange"), 2); // once per list

    // No swatch: titles without markers, still disabled in the export form.
    makeExchange(nullptr, nullptr);
    setNames({{0, "Hall|color=3"}, {1, "Plate"}});
    for (int pass = 0; pass < 2; ++pass) {
        Items const got = items(exportForm, false);
        EXPECT_EQ(got.texts, Lines({"---", "Hall", "Plate"}));
        // Named slots stay disabled even though no marker can be drawn without a swatch.
        EXPECT_EQ(got.disabled, std::vector<bool>({false, true, true}));
    }
    // Only exportForm was read after the exchange appeared, so the swatch failure is logged once.
    EXPECT_EQ(logged("Target object not found: ui.color-swatch (attr: color-swatch)"), 1);
    // A swatch added later is picked up on the next read.
    makeSwatch();
    EXPECT_EQ(items(exportForm, false).texts, Lines({"---", "Hall [IMG=is.button#Color:Custom4]", "Plate"}));
}

TEST_F(DynListAudioExportSlotsTest, NamesAndTheSlotParameterAreAnnounced)
{
    makeExchange(nullptr, nullptr);
    CDynListAudioExportSlots* l = list("slots", 0, 2, false);
    ASSERT_EQ(initCode, 0);
    // Draining here empties the queue, so the next check sees only the event caused by the names
    // change.
    EXPECT_FALSE(listener->take().empty()); // complete at the handle's activation
    // The exchange's names event makes the list announce exactly one "dynamic-list-updated".
    EXPECT_EQ(exchange->sendEvent("export-slot-names-changed", false), 0);
    EXPECT_EQ(listener->take(), Lines({"dynamic-list-updated"}));
    EXPECT_FALSE(l->getIsImport());

    // A parameter the audio side never described: incomplete, no items.
    CDynListAudioExportSlots* inactive = list("inactive", 0, 2, false, true, false);
    EXPECT_EQ(initCode, 0);
    EXPECT_FALSE(inactive->getIsAllActive());
    EXPECT_TRUE(items(inactive, false).texts.empty());

    // Without its child the list cannot be made.
    list("childless", 0, 2, false, false);
    ASSERT_NE(initCode, 0);
    Lines const lines = takeLines(initCode);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("Required UI parameter 'ui-param-export-slot' is not attached."), std::string::npos)
        << lines[0];
}
