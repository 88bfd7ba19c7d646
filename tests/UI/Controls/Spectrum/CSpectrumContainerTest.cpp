// The spectrum container: its entries from the import parameters (slots,
// colours, underlay), the views it makes and remakes, its label lists,
// static entries, snapshots, reference curves and freeze requests.
#include "UI/Controls/Spectrum/CSpectrumContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Audio/Visualization/CAudioVizCollector.h"
#include "Audio/Visualization/CSpectrumData.h"
#include "Core/MainLoopTestSupport.h"
#include "Core/Objects/DocumentBytes.h"
#include "Core/StreamTestSupport.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/Threads/CTimer.h"
#include "Other/Interface/AudioInterfaceTestSupport.h"
#include "Other/Interface/CVizExchange.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Controls/ParamControllerTestSupport.h"
#include "UI/Controls/Spectrum/CSpectrum.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Params/CMinMax.h"
#include "UI/Params/CParamGroupSelector.h"

using namespace ziq;
using namespace ziqtest;
using ziq::test::takeMessage;

namespace {

using SpectrumContainerAttrs = std::vector<std::pair<std::string, std::string>>;

// A record of `bins` bins at 48 kHz for a channel of group 0, the level of
// bin k being `level(k)`.
void spectrumContainerRecord(CAudioVizDataSpectrum& r, int channel, int slot, int bins,
                             std::function<double(int)> const& level)
{
    // The slot lands in exportSlot; the callers here pass -1 for an instance's own view and a slot
    // number for a record an importer reads, while the group is always 0.
    r.channel = channel;
    r.group = 0;
    r.exportSlot = slot;
    // The bin count is set before the fill loop, which writes every index from 0 to bins-1 and so
    // needs the storage already sized.
    r.setBinCount(bins);
    for (int i = 0; i < bins; ++i)
        r.bins[i] = level(i);
    r.real1 = 48000.0;
    // int1 is twice the bin count less one, the same relation the reference curves below keep
    // (2049 bins with int1 4096); for the nine-bin records used here it is 16.
    r.int1 = 2 * (bins - 1);
    r.int2 = 2;
    r.real2 = 1.0;
}

// Fixture for every test below: SetUp registers the classes, loads four run-time templates from an
// in-memory document and builds the swatch, ranges, group selectors, freeze button and label lists
// that the templates and containers name. The helpers then make bridged parameters and containers,
// and TearDown releases every container recorded in made.
class SpectrumContainerTest : public ParamControllerFixture {
protected:
    void SetUp() override
    {
        ParamControllerFixture::SetUp();
        // Each tag is registered with its factory so that add, build and template loading can make
        // objects of these classes; the colour swatch uses the base handlers.
        ensureClass(CSpectrum::Tag, &CSpectrum::create, &CSpectrum::registerHandlers);
        ensureClass(CSpectrumContainer::Tag, &CSpectrumContainer::create, &CSpectrumContainer::registerHandlers);
        ensureClass(CMinMax::Tag, &CMinMax::create, &CMinMax::registerHandlers);
        ensureClass(CParamGroupSelector::Tag, &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers);
        ensureClass(CTimer::Tag, &CTimer::create, &CTimer::registerHandlers);
        ensureClass(CButton::Tag, &CButton::create, &CButton::registerHandlers);
        ensureClass(CVizExchange::Tag, &CVizExchange::create, &CVizExchange::registerHandlers);
        ensureClass(CColorSwatch::Tag, &CColorSwatch::create, &CObject::registerHandlers);
        // One root node with four children: the timer, the spectrum view template, the label
        // template and a plain view that is not a spectrum.
        DocBytes d;
        d.node({}).children(4);
        d.templateLeaf("core:timer", "core:timer", {{"fps", ""}, {"interval", ""}});
        // The spectrum template points at ui.win.levels, ui.win.freqs, ui.win.groupsel and
        // ui.color-swatch; SetUp adds all of them below, before any container makes a view from
        // this template.
        d.templateLeaf("spec-view", CSpectrum::Tag,
                       {{"placement", "overlay"},
                        {"width", "200"},
                        {"height", "100"},
                        {"min-max", "ui.win.levels"},
                        {"min-max-freq", "ui.win.freqs"},
                        {"group-selector", "ui.win.groupsel"},
                        {"color-swatch", "ui.color-swatch"},
                        {"timer-tag", "core:timer"},
                        {"viz-name", "spectrum"}});
        d.templateLeaf("label-tpl", "core:object", {{"kind", "label"}});
        // A plain view with no spectrum class, used to check that a container rejects a template
        // whose object is of the wrong class.
        d.templateLeaf("plain-view", CView::Tag, {{"placement", "overlay"}, {"width", "10"}, {"height", "10"}});
        doc = d.bytes();
        CString const name("spectrum-container-test.xml");
        // The memory resource points into the doc member, so the bytes must stay alive until
        // loadXMLData has read them; the entry is only needed for that one call and is erased
        // right after.
        CResourceReader::MemoryResList[name] = {doc.data(), int(doc.size())};
        EXPECT_EQ(CObject::SharedObject.get()->loadXMLData(name, true), 0);
        CResourceReader::MemoryResList.erase(name);
        // The exchange holds exportSlotNames, which the label tests fill before making a container
        // and clear after each case.
        exchange = static_cast<CVizExchange*>(add(owner, "viz-exchange", CVizExchange::Tag));
        // The swatch gets four colours, child i at index i with colour Custom(i+1), so colour
        // index 1 reads back as Custom2 and index 3 as Custom4, as the label expectations below
        // use.
        CObject* swatch = add(owner, "color-swatch", CColorSwatch::Tag);
        EXPECT_EQ(swatch->init(), 0);
        EXPECT_EQ(swatch->initAttrs(), 0);
        for (int i = 0; i < 4; ++i) {
            CObject* c = add(swatch, ("c" + std::to_string(i)).c_str());
            c->setAttribute("is-color", "true", false);
            c->setAttribute("index", i, false);
            c->setAttribute("color", ("Custom" + std::to_string(i + 1)).c_str(), false);
        }
        EXPECT_EQ(swatch->initChilds(), 0);
        // Level range -120 to 0 and a logarithmic frequency range of 20 to 20000, the objects the
        // spectrum template names as its ranges.
        load(add(win, "levels", CMinMax::Tag), {{"min", "-120"}, {"max", "0"}});
        load(add(win, "freqs", CMinMax::Tag), {{"min", "20"}, {"max", "20000"}, {"is-log", "true"}});
        // Two group selectors: groupsel on group 0 for the main views, groupsel2 on group 1 for
        // the tests that pass group-selector-extra.
        load<CObject>(add(win, "groupsel", CParamGroupSelector::Tag), {{"group-index", "0"}});
        load<CObject>(add(win, "groupsel2", CParamGroupSelector::Tag), {{"group-index", "1"}});
        // The freeze button; the freeze helper names it as the source of its request.
        load(add(win, "freeze", CButton::Tag), {{"placement", "overlay"}, {"width", "10"}, {"height", "10"}});
        // The two label lists, named by containers as ui.win.imports and ui.win.statics; the
        // second test empties both after each case.
        imports = build(win, "imports", "core:object");
        statics = build(win, "statics", "core:object");
    }

    void TearDown() override
    {
        // Containers are released first, then drainLoop runs the deferred releases, so nothing
        // queued outlives the base fixture's teardown.
        for (CObject* c : made)
            c->release();
        drainLoop();
        ParamControllerFixture::TearDown();
    }

    // A real parameter of `groups` (each its elements) behind a bridge of
    // its own, the latest one for `role`.
    void realParam(char const* role, std::vector<std::vector<double>> const& groups)
    {
        // paramCount makes each bridge name unique, so calling this again for a role makes a new
        // bridge and bridges[role] points at the latest one; a container binds to whatever entry
        // each role has at the moment it is made.
        std::string const name = role + std::to_string(++paramCount);
        std::string const param = "plugin." + name;
        CParamBridge* b = makeBridge(name.c_str(), param.c_str());
        // The range is -1000 to 1000 and group 0's elements are the defaults; describe then sends
        // every group's values.
        CAudioParamInfo info = bridgeInfo(param.c_str(), role, -1000, 1000, groups[0], groups.size() == 1);
        describe(b, info, groups);
        bridges[role] = {name, b, info};
    }
    // A raw data parameter of `count` empty elements.
    void rawParam(char const* role, int count)
    {
        std::string const name = role + std::to_string(++paramCount);
        std::string const param = "plugin." + name;
        CParamBridge* b = makeBridge(name.c_str(), param.c_str());
        // A raw parameter's values are item ids into the parameter's raw store, hence the range up
        // to ItemIdMax.
        CAudioParamInfo info =
            bridgeInfo(param.c_str(), role, 0, CAudioParamInfo::ItemIdMax, {}, true, CAudioParamInfo::DataRaw);
        CAudioRawData empty;
        // The default is one element whose id refers to an empty raw item.
        info.defValues[0].reset(1);
        info.defValues[0][0] = info.defData.addRawData(empty);
        describe(b, info, {});
        CAudioParamData items;
        std::vector<double> ids;
        // Each of the count elements refers to its own empty item; update sends them as group 0,
        // so storedLevels returns an empty vector for every element until a snapshot fills it.
        for (int i = 0; i < count; ++i)
            ids.push_back(double(items.addRawData(empty)));
        update(b, info, 0, 0, ids, true, &items);
        bridges[role] = {name, b, info};
    }
    // The audio side's new values for a real parameter's group.
    void setValues(char const* role, int group, std::vector<double> const& values)
    {
        // at() throws std::out_of_range if the role was never made, so a test must call realParam
        // or rawParam for a role before setting its values.
        Bridged const& b = bridges.at(role);
        update(b.bridge, b.info, group, 0, values, true);
    }
    // Counts the log lines that contain part anywhere; the tests use it to check that a message
    // was logged once or at least once.
    int logged(std::string const& part) const
    {
        int n = 0;
        for (auto const& line : appData.log.lines)
            n += line.find(part) != std::string::npos;
        return n;
    }

    // A container under the window made as the loader makes one: init,
    // then its UI parameters (a bridged one for each name in `bridged`, a
    // simple one with its text for each in `simple`), then initChilds,
    // whose code lands in `err`.
    CSpectrumContainer* container(SpectrumContainerAttrs attrs, std::vector<char const*> const& bridged,
                                  std::map<std::string, std::string> const& simple = {}, long* err = nullptr)
    {
        // The counter is static so container names stay unique across all tests run in the
        // process, not just within one fixture.
        static int count = 0;
        std::string const name = "spectra" + std::to_string(++count);
        auto* c = static_cast<CSpectrumContainer*>(add(win, name.c_str(), CSpectrumContainer::Tag));
        // Defaults come first and the caller's pairs are appended; the attributes are set in
        // order, so a caller's value for a key (spectrum-tag, color-swatch) is set after the
        // default.
        SpectrumContainerAttrs all{{"placement", "overlay"},
                                   {"width", "200"},
                                   {"height", "100"},
                                   {"color-swatch", "ui.color-swatch"},
                                   {"spectrum-tag", "spec-view"},
                                   {"export-label-tag", "label-tpl"}};
        all.insert(all.end(), attrs.begin(), attrs.end());
        for (auto const& [k, v] : all)
            EXPECT_EQ(c->setAttribute(CString(k.c_str()), CString(v.c_str()), false), 0) << k;
        // Recorded before init so TearDown releases the container even when a later step fails.
        made.push_back(c);
        // The steps follow the loader's order: init and initAttrs, then the UI parameters, then
        // initChilds, so the parameters' values are already present when initChilds makes the
        // entries and views the tests inspect.
        EXPECT_EQ(c->init(), 0);
        EXPECT_EQ(c->initAttrs(), 0);
        for (char const* p : bridged) {
            std::string const role = std::string("ui-param-") + p;
            CUIParam* h = nullptr;
            // Each bridged parameter refers to ui.<bridge name>; an empty message means the handle
            // was made without error.
            EXPECT_EQ(takeMessage(makeHandle(c, role.c_str(), {{"bridge", "ui." + bridges.at(p).name}}, h)), "")
                << role;
        }
        for (auto const& [role, text] : simple)
            handle(("ui-param-" + role).c_str(), {{"is-simple-attr", "true"}, {"shared-attribute-value", text}}, c);
        // With err given the caller checks the message itself; without it any non-zero code fails
        // the test.
        long const code = c->initChilds();
        // The window lays out what was made.
        EXPECT_EQ(win->updateDelayedOperations(), 0);
        if (err)
            *err = code;
        else
            EXPECT_EQ(code, 0);
        return c;
    }

    static CUIParam* paramOf(CSpectrumContainer* c, char const* role)
    {
        // The lookup uses the "." prefix on the full child name, for example ".ui-param-other".
        return dynamic_cast<CUIParam*>(c->findObject(CString(".") + CString(role)));
    }

    static std::vector<int> slotsOf(CSpectrumContainer* c)
    {
        std::vector<int> out;
        for (int i = 0; i < c->importEntries.getItemCount(); ++i)
            out.push_back(c->importEntries[i].isEnabled ? c->importEntries[i].exportSlot : -99);
        return out;
    }

    static std::vector<std::string> labelsOf(CObject* list)
    {
        std::vector<std::string> out;
        // Each label reads as title/colour; a label with no colour gives "Bass/", for example.
        for (int i = 0; i < list->getChildCount(); ++i) {
            CObject* l = list->getChild(i);
            out.push_back(narrow(l->getStringAttribute("title")) + "/" + narrow(l->getStringAttribute("color")));
        }
        return out;
    }

    // A stored spectrum element decoded; levels in dB.
    static std::vector<double> storedLevels(CUIParam* p, int element)
    {
        // Reads group 0 of the element; a null or empty item gives an empty vector, which the
        // tests take as nothing stored.
        CAudioRawData const* b = p->getRawDataValue(element, 0);
        std::vector<double> out;
        if (!b || b->getSize() == 0)
            return out;
        CSpectrumData data;
        // The stored bytes are decoded as a spectrum set; get also fills the group and channel
        // names, which this helper ignores.
        EXPECT_EQ(data.loadSet(*b), 0);
        CAudioVizDataSpectrum r;
        CString g, ch;
        data.get(r, g, ch);
        for (int i = 0; i < r.getBinCount(); ++i)
            out.push_back(20.0 * std::log10(std::fabs(r.bins[i]) + 1e-20));
        return out;
    }

    // Gives a live view of this instance the channel "A" and a record of
    // nine bins at `level` for it, and builds its curve.
    void feedLetterA(CSpectrum* view, double level)
    {
        // A one-entry channel list named "A" gives the view a channel for the record below to
        // fill.
        auto* list = static_cast<CValueList*>(load<CObject>(add(view, "audio-channel-list", CValueList::Tag), {}));
        CStructArray<CString, 32> values;
        values.add(CString("A"));
        EXPECT_EQ(list->setValues(values), 0);
        CAudioVizDataSpectrum r;
        // Slot -1, as for an instance's own view, with all nine bins at the given level.
        spectrumContainerRecord(r, 0, -1, 9, [level](int) { return level; });
        view->onData("spectrum", &r);
        // settle runs the queued work that carries the record into the view's builder; prepareDraw
        // then builds the curve the tests compare.
        settle();
        view->prepareDraw();
    }

    // Sends a freeze request as the freeze button would, with state false and an optional index;
    // returns onFreeze's code.
    static long freeze(CSpectrumContainer* c, char const* index)
    {
        CAttributeMap args;
        args["source"] = "ui.win.freeze";
        args["state"] = "false";
        if (index)
            args["index"] = index;
        return c->onFreeze(args);
    }

    // Keeps the template document's bytes alive while loadXMLData reads them through the memory
    // resource.
    std::vector<uint8_t> doc;
    CVizExchange* exchange = nullptr;
    CObject* imports = nullptr;
    CObject* statics = nullptr;
    std::vector<CObject*> made;
    // One bridged parameter: name forms the "ui.<name>" reference a container's handle uses, and
    // bridge and info are what setValues and the raw-data updates send through.
    struct Bridged {
        std::string name;
        CParamBridge* bridge = nullptr;
        CAudioParamInfo info;
    };
    std::map<std::string, Bridged> bridges;
    int paramCount = 0;
};

} // namespace

// A table of cases run in turn under SCOPED_TRACE, so a failure names its case; the cases share
// the fixture, and a role made by an earlier case stays in bridges until a later case makes it
// again.
TEST_F(SpectrumContainerTest, EntriesAndViews)
{
    struct Case {
        char const* what;
        std::function<void()> run;
    };
    std::vector<Case> const cases = {
        {"import-slot-count 4 with six slot elements makes six entries; -1 makes none",
         [&] {
             // The slot parameter's six elements outnumber import-slot-count 4, and the container
             // makes six entries; with -1 and no slot parameter it makes none.
             realParam("import-slots", {{0, 0, 0, 0, 0, 0}});
             CSpectrumContainer* c = container({{"import-slot-count", "4"}}, {"import-slots"});
             EXPECT_EQ(c->importEntries.getItemCount(), 6);
             CSpectrumContainer* d = container({{"import-slot-count", "-1"}}, {});
             EXPECT_EQ(d->importEntries.getItemCount(), 0);
         }},
        {"import entries stop at the ceiling, logged",
         [&] {
             // A huge count is cut to MaxImportEntries, and the log line gives both the asked and
             // the kept count.
             CSpectrumContainer* c = container({{"import-slot-count", "1000000"}}, {});
             EXPECT_EQ(c->importEntries.getItemCount(), CSpectrumContainer::MaxImportEntries);
             EXPECT_EQ(logged("1000000 import entries asked for, 64 kept."), 1);
         }},
        {"slots 0, 0.4, 0.6, 1, 2.5 give -1, -1, 0, 0, 2; imports lie below the own views",
         [&] {
             // Each slot value is rounded to the nearest whole number, halves away from zero, and
             // one is taken off, 0 meaning no slot: 0.4 gives 0 then -1, 0.6 gives 1 then 0, and
             // 2.5 gives 3 then 2.
             realParam("import-slots", {{0, 0.4, 0.6, 1, 2.5}});
             // Colour element 0 is the main view's, element 1 the underlay's, and element 2 onward
             // the import entries', as the colour case below shows.
             realParam("import-color", {{0, 0}});
             CSpectrumContainer* c = container({}, {"import-slots", "import-color"});
             std::vector<int> slots;
             for (int i = 0; i < c->importEntries.getItemCount(); ++i)
                 slots.push_back(c->importEntries[i].exportSlot);
             EXPECT_EQ(slots, (std::vector<int>{-1, -1, 0, 0, 2}));
             // Entries whose slot works out to -1 are disabled and get no view.
             EXPECT_EQ(slotsOf(c), (std::vector<int>{-99, -99, 0, 0, 2}));
             EXPECT_EQ(c->importEntries[0].spectrum.get(), nullptr);
             ASSERT_NE(c->importEntries[4].spectrum.get(), nullptr);
             // Import views sit at z-index 1 and the main view at 100, so the instance's own
             // spectrum draws above the imported ones.
             EXPECT_EQ(narrow(c->importEntries[4].spectrum->getStringAttribute("z-index")), "1 ^");
             EXPECT_EQ(c->importEntries[4].spectrum->getIntAttribute("export-slot"), 2);
             ASSERT_NE(c->mainEntry.spectrum.get(), nullptr);
             EXPECT_EQ(narrow(c->mainEntry.spectrum->getStringAttribute("z-index")), "100 ^");
             EXPECT_EQ(c->mainEntry.spectrum->getIntAttribute("export-slot"), -1);
         }},
        {"colours -0.5, 1.4, 2.5 give -1, 1, 3",
         [&] {
             // Colours are rounded the same way without the offset: -0.5 gives -1 for the main
             // view, 1.4 gives 1 for the underlay and 2.5 gives 3 for import entry 0.
             realParam("import-color", {{-0.5, 1.4, 2.5}});
             CSpectrumContainer* c = container({{"import-slot-count", "1"}}, {"import-color"});
             EXPECT_EQ(c->mainEntry.colorIndex, -1);
             EXPECT_EQ(c->underlayEntry.colorIndex, 1);
             EXPECT_EQ(c->importEntries[0].colorIndex, 3);
             EXPECT_EQ(c->mainEntry.spectrum->getIntAttribute("color-index"), -1);
         }},
        {"use-underlay: group 0 gives colour 0, group 2 the colour element 0 of group 1",
         [&] {
             // Underlay group 0 gives colour 0; a group g above 0 takes element 0 of colour group
             // g-1, so group 2 gives 3 here while the main colour stays group 0's element 0, which
             // is 1.
             realParam("import-color", {{1, 2}, {3, 2}});
             realParam("spec-underlay-group", {{0}});
             CSpectrumContainer* c = container({{"use-underlay", "true"}, {"group-selector-extra", "ui.win.groupsel2"}},
                                               {"spec-underlay-group", "import-color"});
             EXPECT_EQ(c->underlayEntry.colorIndex, 0);
             ASSERT_NE(c->underlayEntry.spectrum.get(), nullptr);
             // The underlay view takes group-selector-extra in place of the template's selector.
             EXPECT_EQ(narrow(c->underlayEntry.spectrum->getStringAttribute("group-selector")), "ui.win.groupsel2");
             setValues("spec-underlay-group", 0, {2});
             EXPECT_EQ(c->underlayEntry.colorIndex, 3);
             EXPECT_EQ(c->underlayEntry.spectrum->getIntAttribute("color-index"), 3);
             EXPECT_EQ(c->mainEntry.colorIndex, 1);
         }},
        {"use-underlay without its group parameter fails after the main colour",
         [&] {
             realParam("import-color", {{2, 1}});
             CSpectrumContainer* c = container({{"use-underlay", "true"}}, {});
             CUIParam* h = nullptr;
             // Attaching the colour parameter returns an error, which isError consumes; the steps
             // below repeat the update by hand to see what it changes before it stops.
             isError(makeHandle(c, "ui-param-import-color", {{"bridge", "ui." + bridges.at("import-color").name}}, h));
             // Both colours are set to known values first, so the checks show the main colour was
             // written (2) before the error and the underlay colour kept its 7.
             c->mainEntry.colorIndex = 0;
             c->underlayEntry.colorIndex = 7;
             long const err = c->updateParamState(c->importColorParam, 0, 0);
             EXPECT_EQ(takeMessage(err), "Unable to find underlay group UI parameter.");
             EXPECT_EQ(c->mainEntry.colorIndex, 2);
             EXPECT_EQ(c->underlayEntry.colorIndex, 7);
         }},
        {"slot 3 to 4 replaces both views; a colour change only rewrites color-index",
         [&] {
             realParam("import-slots", {{3}});
             // Element 2 is import entry 0's colour, so the change from 1 to 2 below reaches only
             // that entry's views.
             realParam("import-color", {{0, 0, 1}});
             CSpectrumContainer* c =
                 container({{"import-slot-count", "1"}, {"viz-name-extra", "peak"}}, {"import-slots", "import-color"});
             CSpectrum* main = c->importEntries[0].spectrum.get();
             CSpectrum* extra = c->importEntries[0].extraSpectrum.get();
             ASSERT_NE(main, nullptr);
             ASSERT_NE(extra, nullptr);
             EXPECT_EQ(narrow(extra->getStringAttribute("viz-name")), "peak");
             // The extra view is drawn at 0.55 opacity under the main one.
             EXPECT_DOUBLE_EQ(extra->getDoubleAttribute("draw-opacity"), 0.55);
             setValues("import-color", 0, {0, 0, 2});
             EXPECT_EQ(c->importEntries[0].spectrum.get(), main);
             EXPECT_EQ(c->importEntries[0].extraSpectrum.get(), extra);
             EXPECT_EQ(main->getIntAttribute("color-index"), 2);
             EXPECT_EQ(extra->getIntAttribute("color-index"), 2);
             // The child count is taken before the slot change, so the check after settle shows
             // the two old views were released and not kept beside the new pair.
             int const children = c->getChildCount();
             // Slot value 4 gives export slot 3; unlike a colour change, this makes new views for
             // both the main and the extra spectrum.
             setValues("import-slots", 0, {4});
             CSpectrum* newMain = c->importEntries[0].spectrum.get();
             CSpectrum* newExtra = c->importEntries[0].extraSpectrum.get();
             ASSERT_NE(newMain, nullptr);
             ASSERT_NE(newExtra, nullptr);
             EXPECT_NE(newMain, main);
             EXPECT_NE(newExtra, extra);
             EXPECT_EQ(newMain->getIntAttribute("export-slot"), 3);
             EXPECT_EQ(newExtra->getIntAttribute("export-slot"), 3);
             // The old pair goes once the deferred release has run.
             settle();
             EXPECT_EQ(c->getChildCount(), children);
         }},
        {"without viz-name-extra only a main view; a static entry never has an extra view",
         [&] {
             CSpectrumContainer* c = container({}, {});
             EXPECT_NE(c->mainEntry.spectrum.get(), nullptr);
             EXPECT_EQ(c->mainEntry.extraSpectrum.get(), nullptr);
             rawParam("static-data", 1);
             realParam("static-color", {{0}});
             realParam("static-enable", {{1}});
             // Even with viz-name-extra set, which gives the main entry an extra view, the static
             // entry has none.
             CSpectrumContainer* d = container({{"viz-name-extra", "peak"}, {"static-spectrum-count-max", "1"}},
                                               {"static-data", "static-color", "static-enable"},
                                               {{"static-name", "A"}, {"static-shift", "0"}});
             EXPECT_NE(d->mainEntry.extraSpectrum.get(), nullptr);
             ASSERT_NE(d->getStaticSpectrum(0), nullptr);
             EXPECT_TRUE(d->getStaticSpectrum(0)->isStatic);
             EXPECT_EQ(d->staticEntries[0].extraSpectrum.get(), nullptr);
         }},
        {"an entry added by a longer slot parameter starts without the extra name",
         [&] {
             // Two slot elements against an import-slot-count of 1: the second entry comes from
             // the parameter's length, with an empty extraVizName, so it gets a main view and no
             // extra one.
             realParam("import-slots", {{1, 2}});
             realParam("import-color", {{0, 0}});
             CSpectrumContainer* c =
                 container({{"import-slot-count", "1"}, {"viz-name-extra", "peak"}}, {"import-slots", "import-color"});
             EXPECT_NE(c->importEntries[0].extraSpectrum.get(), nullptr);
             EXPECT_TRUE(c->importEntries[1].extraVizName.isEmpty());
             EXPECT_NE(c->importEntries[1].spectrum.get(), nullptr);
             EXPECT_EQ(c->importEntries[1].extraSpectrum.get(), nullptr);
         }},
        {"a parameter of another name is ignored",
         [&] {
             realParam("other", {{5}});
             // A parameter with a name the container does not recognise is attached but bound to
             // no role, so updateParamState on it returns 0 and changes no colour.
             CSpectrumContainer* c = container({}, {"other"});
             CUIParam* p = paramOf(c, "ui-param-other");
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(c->importColorParam, nullptr);
             EXPECT_EQ(c->updateParamState(p, 0, 0), 0);
             EXPECT_EQ(c->mainEntry.colorIndex, 0);
         }},
        {"a spectrum-tag naming no template, and one making no spectrum view",
         [&] {
             // The two failures come from initChilds: a tag with no template, and a template whose
             // object is not a spectrum, which also leaves the main entry without a view.
             long err = 0;
             container({{"spectrum-tag", "missing"}}, {}, {}, &err);
             EXPECT_EQ(takeMessage(err), "Run-time template 'missing' does not exist.");
             CSpectrumContainer* c = container({{"spectrum-tag", "plain-view"}}, {}, {}, &err);
             EXPECT_EQ(takeMessage(err),
                       "Object of invalid class created (child tag 'plain-view', child name 'spectrum').");
             EXPECT_EQ(c->mainEntry.spectrum.get(), nullptr);
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
    }
}

// A second case table; after each case the loop settles, empties both label lists and clears the
// slot names, so no case sees another's labels.
TEST_F(SpectrumContainerTest, LabelsStaticEntriesSnapshotsAndFreezing)
{
    struct Case {
        char const* what;
        std::function<void()> run;
    };
    std::vector<Case> const cases = {
        {"the show element at 0.5 empties the import list; above it the labels come back",
         [&] {
             // Slot value 1 gives export slot 0, whose name this is.
             exchange->exportSlotNames[0] = "Bass";
             realParam("import-slots", {{1}});
             realParam("import-color", {{0, 0}});
             // Element 0 of the show parameter switches the import labels; 0.5 counts as off and
             // 0.6 as on.
             realParam("show-import-spectrums", {{1}});
             container({{"export-specimport-list", "ui.win.imports"}},
                       {"import-slots", "import-color", "show-import-spectrums"});
             settle();
             EXPECT_EQ(labelsOf(imports), (std::vector<std::string>{"Bass/"}));
             setValues("show-import-spectrums", 0, {0.5});
             settle();
             EXPECT_EQ(labelsOf(imports), (std::vector<std::string>{}));
             setValues("show-import-spectrums", 0, {0.6});
             settle();
             EXPECT_EQ(labelsOf(imports), (std::vector<std::string>{"Bass/"}));
         }},
        {"slot names: a colour suffix gives title and swatch colour, none the whole name; no literal is expanded",
         [&] {
             // Only a "|color=" suffix is split off: "Keys|colour=2" stays whole with no colour,
             // "Drums|color=3" gives title Drums and swatch index 3 (Custom4), and "{x}" is kept
             // as written.
             exchange->exportSlotNames[0] = "Keys|colour=2";
             exchange->exportSlotNames[1] = "Drums|color=3";
             exchange->exportSlotNames[2] = "{x}|color=1";
             // Slot values 1, 2, 0 and 3 map to name indices 0, 1, none and 2; the disabled entry
             // gets no label, so three labels come out.
             realParam("import-slots", {{1, 2, 0, 3}});
             realParam("import-color", {{0, 0, 1, 1, 1, 1}});
             container({{"export-specimport-list", "ui.win.imports"}, {"is-always-show-import-spectrums", "true"}},
                       {"import-slots", "import-color"});
             settle();
             EXPECT_EQ(labelsOf(imports), (std::vector<std::string>{"Keys|colour=2/", "Drums/Custom4", "{x}/Custom2"}));
             // Labels are made from the export-label-tag template, so they carry its kind
             // attribute.
             EXPECT_EQ(narrow(imports->getChild(0)->getStringAttribute("kind")), "label");
         }},
        {"import labels without the swatch have no colour; the swatch is reported",
         [&] {
             exchange->exportSlotNames[0] = "Drums|color=3";
             realParam("import-slots", {{1}});
             realParam("import-color", {{0, 0}});
             // The swatch path names no object: labels keep their titles but have no colour, and
             // the failed lookup is logged.
             container({{"export-specimport-list", "ui.win.imports"},
                        {"is-always-show-import-spectrums", "true"},
                        {"color-swatch", "ui.no-swatch"}},
                       {"import-slots", "import-color"});
             settle();
             EXPECT_EQ(labelsOf(imports), (std::vector<std::string>{"Drums/"}));
             EXPECT_GE(logged("Target object not found: ui.no-swatch (attr: color-swatch)"), 1);
         }},
        {"a list made after the container fills at its view-ready",
         [&] {
             exchange->exportSlotNames[0] = "Pad";
             realParam("import-slots", {{1}});
             realParam("import-color", {{0, 0}});
             container({{"export-specimport-list", "ui.win.late"}, {"is-always-show-import-spectrums", "true"}},
                       {"import-slots", "import-color"});
             // The list is added after the container exists; once settle runs the view-ready step,
             // the container finds and fills it.
             CView* late =
                 load(add(win, "late", CView::Tag), {{"placement", "overlay"}, {"width", "1"}, {"height", "1"}});
             settle();
             EXPECT_EQ(labelsOf(late), (std::vector<std::string>{"Pad/"}));
         }},
        {"static entries: labels for the visible, filled ones; five labels shrink to two",
         [&] {
             rawParam("static-data", 4);
             // Colours 1, 2, 0 and 3 and switches 1, 0, 1 and 1 for elements 0 to 3; snapshots
             // fill elements 0, 1 and 3 only.
             realParam("static-color", {{1, 2, 0, 3}});
             realParam("static-enable", {{1, 0, 1, 1}});
             CSpectrumContainer* c = container(
                 {{"static-spectrum-count-max", "4"}, {"export-specstatic-list", "ui.win.statics"}},
                 {"static-data", "static-color", "static-enable"}, {{"static-name", "Ref"}, {"static-shift", "-3"}});
             // The first argument is the element and the second the reference kind: flat, -3 dB an
             // octave and -6 dB an octave here.
             EXPECT_EQ(c->predefSnapshot(0, 0), 0);
             EXPECT_EQ(c->predefSnapshot(1, 1), 0);
             EXPECT_EQ(c->predefSnapshot(3, 2), 0);
             // Five labels before the next update, which needs two: element 1
             // is filled but hidden, element 2 visible without data.
             while (statics->getChildCount() > 0)
                 statics->getChild(0)->release();
             // Five fresh labels stand in for earlier output, so the next update has more labels
             // than it needs.
             for (int i = 0; i < 5; ++i)
                 build(statics, ("old" + std::to_string(i)).c_str(), "core:object");
             CObject* kept3 = statics->getChild(3);
             // Only elements 0 and 3 are both switched on and filled, so two labels remain,
             // coloured Custom2 and Custom4 from colours 1 and 3; the checks show the labels are
             // reused, the first kept one being what was the fourth.
             setValues("static-enable", 0, {1, 0, 1, 1});
             EXPECT_EQ(labelsOf(statics), (std::vector<std::string>{"Ref/Custom2", "Ref/Custom4"}));
             EXPECT_EQ(statics->getChild(0), kept3);
             ASSERT_NE(c->getStaticSpectrum(2), nullptr);
             // Element 2 is switched on but has no data, so its channel stays off; element 1 has
             // data but is hidden through is-hidden.
             EXPECT_EQ(c->getStaticSpectrum(2)->getBuilder()->channelEnabled[0], false);
             EXPECT_EQ(c->getStaticSpectrum(1)->getBuilder()->channelEnabled[0], true);
             EXPECT_EQ(c->getStaticSpectrum(1)->getIntAttribute("is-hidden"), 1);
             // The static-shift text "-3" becomes the entry's gain shift and the builder's gain.
             EXPECT_DOUBLE_EQ(c->staticEntries[0].gainShift, -3.0);
             EXPECT_DOUBLE_EQ(c->getStaticSpectrum(0)->getBuilder()->gain, -3.0);
             // Element indices outside 0 to 3 give no view.
             EXPECT_EQ(c->getStaticSpectrum(-1), nullptr);
             EXPECT_EQ(c->getStaticSpectrum(4), nullptr);
         }},
        {"a static element of another data-set version shows nothing; the later ones still load",
         [&] {
             rawParam("static-data", 3);
             realParam("static-color", {{0, 1, 2}});
             realParam("static-enable", {{1, 1, 1}});
             CSpectrumContainer* c =
                 container({{"static-spectrum-count-max", "3"}}, {"static-data", "static-color", "static-enable"},
                           {{"static-name", "Ref"}, {"static-shift", "0"}});
             // Version 2 and nothing after it, then two reference curves.
             CAudioRawData foreign;
             foreign.reset(4);
             unsigned char const version2[4] = {2, 0, 0, 0};
             std::copy(version2, version2 + 4, foreign.getData());
             // Element 1 gets bytes that do not load as a spectrum set; elements 0 and 2 receive
             // reference curves below.
             paramOf(c, "ui-param-static-data")->setRawDataValue(1, 0, foreign);
             EXPECT_EQ(c->predefSnapshot(0, 0), 0);
             EXPECT_EQ(c->predefSnapshot(2, 1), 0);
             settle();
             for (int i : {0, 2}) {
                 ASSERT_NE(c->getStaticSpectrum(i), nullptr) << i;
                 EXPECT_TRUE(c->getStaticSpectrum(i)->getBuilder()->channelEnabled[0]) << i;
                 // A reference curve has 2049 bins, so elements 0 and 2 loaded despite the bad
                 // element between them.
                 EXPECT_EQ(c->getStaticSpectrum(i)->getBuilder()->channelSpectra[0].getBinCount(), 2049) << i;
             }
             ASSERT_NE(c->getStaticSpectrum(1), nullptr);
             EXPECT_EQ(c->getStaticSpectrum(1)->getBuilder()->channelSpectra[0].getBinCount(), 0);
             // The bad element leaves its view empty without making the update fail.
             EXPECT_EQ(c->updateStaticSpectrums(), 0);
         }},
        {"shift texts",
         [&] {
             // Text that is wholly a number gives that value, with a comma taken as the decimal
             // point ("1,5" gives 1.5) and a leading "+" or "." accepted; trailing text ("3 dB"),
             // a bare exponent, a dangling point or "e", an empty string and an overflowing value
             // ("1e999") all give 0.
             std::vector<std::pair<char const*, double>> const texts = {
                 {"-3", -3.0}, {"1,5", 1.5}, {".5", 0.5}, {"2e1", 20.0}, {"3 dB", 0.0}, {"12.", 0.0},
                 {"e5", 0.0},  {"", 0.0},    {"+2", 2.0}, {"1e-1", 0.1}, {"1e", 0.0},   {"1e999", 0.0}};
             for (auto [text, shift] : texts)
                 EXPECT_DOUBLE_EQ(CSpectrumContainer::parseGainShift(text), shift) << text;
         }},
        {"reference curves: flat, -3 and -6 dB an octave, A weighting; kinds 6 and -1 store nothing",
         [&] {
             CAudioVizDataSpectrum r;
             // Frequency of bin k for 2048 bin steps up to half of 44100 Hz: bin 93 is about 1001
             // Hz, bin 186 about 2003 Hz, bin 5 about 54 Hz and bin 2048 exactly 22050 Hz.
             auto f = [](int k) { return 44100.0 * 0.5 * k / 2048; };
             ASSERT_TRUE(CSpectrumContainer::makeReferenceSpectrum(0, r));
             EXPECT_EQ(r.getBinCount(), 2049);
             EXPECT_EQ(r.int1, 4096);
             EXPECT_EQ(r.int2, 2);
             EXPECT_DOUBLE_EQ(r.real1, 44100.0);
             EXPECT_DOUBLE_EQ(r.real2, 60.0);
             for (int k : {0, 1, 93, 2048})
                 EXPECT_DOUBLE_EQ(r.bins[k], -45.0);
             ASSERT_TRUE(CSpectrumContainer::makeReferenceSpectrum(1, r));
             for (int k : {1, 186, 2048})
                 EXPECT_NEAR(r.bins[k], -45.0 - 3.0 * std::log2(f(k) / 1000.0), 1e-9);
             EXPECT_NEAR(-45.0 - 3.0 * std::log2(2000.0 / 1000.0), -48.0, 1e-12);
             // Bin 0 is at 0 Hz, where the log would have no value, so it copies bin 1.
             EXPECT_DOUBLE_EQ(r.bins[0], r.bins[1]);
             ASSERT_TRUE(CSpectrumContainer::makeReferenceSpectrum(2, r));
             // At 22.05 kHz, about 4.46 octaves above 1 kHz, the -6 dB curve gives about -71.8.
             EXPECT_NEAR(r.bins[2048], -45.0 - 6.0 * std::log2(22.05), 1e-9);
             ASSERT_TRUE(CSpectrumContainer::makeReferenceSpectrum(3, r));
             // The weighted curves pass about 1 kHz (bin 93) within a few hundredths of a dB;
             // their values at bin 5, near 54 Hz, are compared below.
             EXPECT_NEAR(r.bins[93], -45.0, 0.01);
             double const weightA = r.bins[5];
             // B and C weighting also pass 1 kHz unchanged and cut low
             // frequencies less than A does.
             ASSERT_TRUE(CSpectrumContainer::makeReferenceSpectrum(4, r));
             EXPECT_NEAR(r.bins[93], -45.0, 0.02);
             double const weightB = r.bins[5];
             ASSERT_TRUE(CSpectrumContainer::makeReferenceSpectrum(5, r));
             EXPECT_NEAR(r.bins[93], -45.0, 0.02);
             double const weightC = r.bins[5];
             EXPECT_LT(weightA, weightB);
             EXPECT_LT(weightB, weightC);
             EXPECT_LT(weightC, -45.0);
             // Kinds outside 0 to 5 build nothing and return false.
             EXPECT_FALSE(CSpectrumContainer::makeReferenceSpectrum(6, r));
             EXPECT_FALSE(CSpectrumContainer::makeReferenceSpectrum(-1, r));
             rawParam("static-data", 2);
             realParam("static-enable", {{0, 0}});
             CSpectrumContainer* c = container({}, {"static-data", "static-enable"});
             CUIParam* data = paramOf(c, "ui-param-static-data");
             CUIParam* enable = paramOf(c, "ui-param-static-enable");
             // Snapshots of unknown kinds still return 0 but leave element 0 empty and its switch
             // off.
             EXPECT_EQ(c->predefSnapshot(0, 6), 0);
             EXPECT_EQ(c->predefSnapshot(0, -1), 0);
             EXPECT_TRUE(storedLevels(data, 0).empty());
             EXPECT_EQ(enable->getRealValue(0, -1)[0], 0.0);
             EXPECT_EQ(c->predefSnapshot(1, 1), 0);
             std::vector<double> const levels = storedLevels(data, 1);
             ASSERT_EQ(levels.size(), 2049u);
             // Stored as 12-bit codes of about 0.05 dB.
             EXPECT_NEAR(levels[186], -45.0 - 3.0 * std::log2(f(186) / 1000.0), 0.03);
             // A stored curve also switches its element on.
             EXPECT_EQ(enable->getRealValue(1, -1)[0], 1.0);
         }},
        {"freeze: -1 main and underlay, 2 that import entry, 3 none, no index import entry 0",
         [&] {
             // Three slot elements give three import entries; the underlay views the runs expect
             // come from group-selector-extra.
             realParam("import-slots", {{1, 2, 3}});
             realParam("import-color", {{0, 0}});
             auto frozen = [](CSpectrumContainer* c) {
                 std::string out;
                 for (auto* e : {&c->mainEntry, &c->underlayEntry, &c->importEntries[0], &c->importEntries[1],
                                 &c->importEntries[2]}) {
                     // Each entry gives two marks, main view then extra view, F for frozen and -
                     // otherwise, so "FF FF -- -- -- " means main and underlay frozen.
                     out += e->spectrum.get() && e->spectrum->isFrozen ? "F" : "-";
                     out += e->extraSpectrum.get() && e->extraSpectrum->isFrozen ? "F" : "-";
                     out += " ";
                 }
                 return out;
             };
             // -1 freezes main and underlay, 2 freezes import entry 2, 3 lies past the three
             // entries and freezes nothing, and no index freezes import entry 0.
             std::vector<std::pair<char const*, std::string>> const runs = {{"-1", "FF FF -- -- -- "},
                                                                            {"2", "-- -- -- -- FF "},
                                                                            {"3", "-- -- -- -- -- "},
                                                                            {nullptr, "-- -- FF -- -- "}};
             for (auto const& [index, want] : runs) {
                 // A fresh container each run, so no earlier freeze carries over.
                 CSpectrumContainer* c = container({{"import-slot-count", "3"},
                                                    {"viz-name-extra", "peak"},
                                                    {"group-selector-extra", "ui.win.groupsel2"}},
                                                   {"import-slots", "import-color"});
                 EXPECT_EQ(freeze(c, index), 0);
                 EXPECT_EQ(frozen(c), want) << (index ? index : "none");
             }
         }},
        {"a snapshot without a usable sum leaves the element and its switch; with one it stores and switches on",
         [&] {
             rawParam("static-data", 1);
             realParam("static-enable", {{0}});
             CSpectrumContainer* c = container({}, {"static-data", "static-enable"});
             CUIParam* data = paramOf(c, "ui-param-static-data");
             CUIParam* enable = paramOf(c, "ui-param-static-enable");
             // A container whose views have received no data is not ready, and takeSnapshot then
             // returns 0 while storing nothing and leaving the switch off.
             EXPECT_FALSE(c->isReadyToTakeSnapshot(false));
             EXPECT_FALSE(c->isReadyToTakeSnapshot(true));
             EXPECT_EQ(c->takeSnapshot(0, false), 0);
             EXPECT_EQ(c->takeSnapshot(0, true), 0);
             EXPECT_TRUE(storedLevels(data, 0).empty());
             EXPECT_EQ(enable->getRealValue(0, -1)[0], 0.0);
             CSpectrum* main = c->mainEntry.spectrum.get();
             EXPECT_EQ(c->getLevelCurve(CSpectrumLevelSource::RecordMain, 0), nullptr);
             feedLetterA(main, 0.5);
             // One record through the main view makes a snapshot possible.
             ASSERT_TRUE(c->isReadyToTakeSnapshot(false));
             // The control surface's level read-out sees the same sum.
             EXPECT_EQ(c->getLevelCurve(CSpectrumLevelSource::RecordMain, 0), main->getBuilder());
             // Only index 0 of the main source has a curve here, and the extra source has none,
             // since no viz-name-extra was given.
             EXPECT_EQ(c->getLevelCurve(CSpectrumLevelSource::RecordMain, 2), nullptr);
             EXPECT_EQ(c->getLevelCurve(CSpectrumLevelSource::RecordExtra, 0), nullptr);
             EXPECT_EQ(c->takeSnapshot(0, false), 0);
             // The snapshot stores the view's nine bins and switches element 0 on.
             EXPECT_EQ(storedLevels(data, 0).size(), 9u);
             EXPECT_EQ(enable->getRealValue(0, -1)[0], 1.0);
             // Clearing reaches the live views only.
             EXPECT_EQ(c->clearAllSpectrums(), 0);
             // After clearing, the container is no longer ready for a snapshot.
             EXPECT_FALSE(c->isReadyToTakeSnapshot(false));
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
        settle();
        for (CObject* o : {imports, statics})
            while (o->getChildCount() > 0)
                o->getChild(0)->release();
        exchange->exportSlotNames.clear();
    }
}

// Instance A's own view and instance B's import entry both receive a record with the same levels;
// B's entry takes its title and colour from the slot name and must draw point for point the same
// curve as A's view.
TEST_F(SpectrumContainerTest, ImportedSpectrumCarriesTheExportersNameColourAndCurve)
{
    // Instance A's own view of its spectrum, and the record its export
    // slot 1 (named "Drums|color=3") hands to every importer.
    realParam("import-color", {{0, 0}});
    CSpectrumContainer* a = container({}, {"import-color"});
    CSpectrum* own = a->mainEntry.spectrum.get();
    // Bin k's level is 0.01 times (k+1), so the nine bins run from 0.01 to 0.09.
    auto level = [](int k) { return 0.01 * (k + 1); };
    // Called first only to give the view its channel list; the record just below replaces the flat
    // data before the curve is compared.
    feedLetterA(own, 0.0);
    CAudioVizDataSpectrum r;
    spectrumContainerRecord(r, 0, -1, 9, level);
    own->onData("spectrum", &r);
    settle();
    own->prepareDraw();

    exchange->exportSlotNames[1] = "Drums|color=3";
    // Slot value 2 gives export slot 1, whose name carries the colour suffix; B reuses the latest
    // import-color bridge made for A.
    realParam("import-slots", {{2}});
    CSpectrumContainer* b = container({{"export-specimport-list", "ui.win.imports"},
                                       {"is-always-show-import-spectrums", "true"},
                                       {"is-extract-import-color-from-slot-name", "true"}},
                                      {"import-slots", "import-color"});
    settle();
    EXPECT_EQ(labelsOf(imports), (std::vector<std::string>{"Drums/Custom4"}));
    // With is-extract-import-color-from-slot-name set, the entry's colour comes from the name's
    // suffix, 3, and not from the colour parameter.
    EXPECT_EQ(b->importEntries[0].colorIndex, 3);
    CSpectrum* imported = b->importEntries[0].spectrum.get();
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(narrow(imported->getColorName()), "Custom4");
    // The record is refilled with export slot 1 and the same levels, as an importer of that slot
    // would receive it.
    spectrumContainerRecord(r, 0, 1, 9, level);
    imported->onData("spectrum", &r);
    settle();
    imported->prepareDraw();
    CSpectrumBuilder const* mine = own->getBuilder();
    CSpectrumBuilder const* theirs = imported->getBuilder();
    ASSERT_GT(mine->curve.getSize(), 0);
    ASSERT_EQ(theirs->curve.getSize(), mine->curve.getSize());
    for (int i = 0; i < mine->curve.getSize(); ++i) {
        // Equal x and y at every point show the imported view draws the exporter's curve
        // unchanged.
        EXPECT_EQ(theirs->curve[i].x, mine->curve[i].x) << i;
        EXPECT_EQ(theirs->curve[i].y, mine->curve[i].y) << i;
    }
}

// A snapshot's bytes, copied into a fresh parameter as a stored preset would bring them back, must
// give a second container the same curve.
TEST_F(SpectrumContainerTest, SnapshotSurvivesTheTripThroughItsParameterBytes)
{
    rawParam("static-data", 1);
    realParam("static-enable", {{0}});
    realParam("static-color", {{1}});
    // Both containers are made with the same attributes and texts, so only the bytes' path differs
    // between them.
    SpectrumContainerAttrs const attrs{{"static-spectrum-count-max", "1"}};
    std::map<std::string, std::string> const texts{{"static-name", "Snap"}, {"static-shift", "0"}};
    CSpectrumContainer* c = container(attrs, {"static-data", "static-enable", "static-color"}, texts);
    feedLetterA(c->mainEntry.spectrum.get(), 0.25);
    ASSERT_EQ(c->takeSnapshot(0, false), 0);
    // The enable write goes to the audio side, which answers with it.
    setValues("static-enable", 0, {1});
    CSpectrum* shown = c->getStaticSpectrum(0);
    ASSERT_NE(shown, nullptr);
    shown->prepareDraw();
    // A copy of the stored bytes, taken before the next rawParam replaces the bridge this
    // container reads.
    CAudioRawData const saved = *paramOf(c, "ui-param-static-data")->getRawDataValue(0, 0);

    // What a preset would bring back: the same bytes in a fresh parameter.
    rawParam("static-data", 1);
    {
        Bridged const& fresh = bridges.at("static-data");
        CAudioParamData items;
        std::vector<double> ids{double(items.addRawData(saved))};
        // The saved bytes are added as a raw item and its id is sent as element 0 of group 0.
        update(fresh.bridge, fresh.info, 0, 0, ids, true, &items);
    }
    // The second container binds to the fresh static-data bridge and to the same enable and colour
    // bridges as the first.
    CSpectrumContainer* d = container(attrs, {"static-data", "static-enable", "static-color"}, texts);
    CSpectrum* restored = d->getStaticSpectrum(0);
    ASSERT_NE(restored, nullptr);
    settle();
    restored->prepareDraw();
    CSpectrumBuilder const* before = shown->getBuilder();
    CSpectrumBuilder const* after = restored->getBuilder();
    ASSERT_GT(before->curve.getSize(), 0);
    ASSERT_EQ(after->curve.getSize(), before->curve.getSize());
    for (int i = 0; i < before->curve.getSize(); ++i)
        EXPECT_EQ(after->curve[i].y, before->curve[i].y) << i;
}

namespace {

// One instance's audio side: environment, parameter and visualisation
// collectors as the instance template makes them, exporting through the
// process's slots. `slot` and `color` are group 0's export settings (0: no
// slot).
struct SpectrumContainerInstance {
    // Filled by the instance lambda in the test below.
    CAudioEnv* env = nullptr;
    CAudioParamCollector* params = nullptr;
    CAudioVizCollector* viz = nullptr;
};

void spectrumContainerDefine(CAudioParamCollector* params, char const* name, CAudioParamInfo const& info)
{
    // Looks up the parameter by its full name in the collector and gives it the description.
    params->getParam(CString(name))->assignParamInfo(info, nullptr, CAudioParamDist{nullptr, nullptr, true});
}

// The payload a collector hands its editor, as the editor reads it.
ziq::test::Bytes spectrumContainerPayload(std::function<long(COutputStream&)> const& write)
{
    // The collector writes its payload into a byte vector; any non-zero code fails the test, and
    // the bytes are returned for the editor side to read.
    ziq::test::VectorOutput out;
    EXPECT_EQ(write(out), 0);
    return out.bytes;
}

} // namespace

// Two audio sides share one export slot: A exports its spectrum in slot 1, B's audio side imports
// that slot, and B's editor shows it in an import entry that must draw A's curve exactly.
TEST_F(SpectrumContainerTest, TwoInstancesShareAnExportedSpectrumThroughTheirSlot)
{
    ensureClass(CAudioEnv::Tag, &CAudioEnv::create, &CAudioEnv::registerHandlers);
    ensureClass(CAudioParamCollector::Tag, &CAudioParamCollector::create, &CAudioParamCollector::registerHandlers);
    ensureClass(CAudioVizCollector::Tag, &CAudioVizCollector::create, &CAudioVizCollector::registerHandlers);
    ensureClass(CAudioParamDef::Tag, &CAudioParamDef::create, &CAudioParamDef::registerHandlers);
    // The shared audio object must define param-enable-viz before any visualisation collector is
    // made; it is defined here only when absent.
    CObject* audio = shared->findObject(CString(".audio"));
    ASSERT_NE(audio, nullptr);
    if (!audio->findObject(CString(".param-enable-viz")))
        defineEnableViz(audio);
    // The process-wide slot manager is reset at the start and the end, so slots taken by other
    // tests neither leak in nor out.
    CAudioVizCollector::GlobalVizSlotManager.reset();
    auto instance = [&](char const* name, int slot, int color) {
        SpectrumContainerInstance i;
        CObject* plugin = add(makeRoot(), "plugin");
        i.env = static_cast<CAudioEnv*>(build(plugin, "audio-env", CAudioEnv::Tag));
        i.params = static_cast<CAudioParamCollector*>(add(plugin, "param-collector", CAudioParamCollector::Tag));
        // "^audio-env" names the environment built beside the collector under the same plugin
        // root.
        EXPECT_EQ(i.params->setAttribute("env", "^audio-env", false), 0);
        EXPECT_EQ(i.params->init(), 0);
        // Eight groups of one element each, all 0, with only group 0 carrying the given slot and
        // colour.
        std::vector<std::vector<double>> slots(8, {0}), colors(8, {0});
        slots[0] = {double(slot)};
        colors[0] = {double(color)};
        spectrumContainerDefine(i.params, "plugin.export-slot", ziq::test::describe("audio.export-slot", slots));
        spectrumContainerDefine(i.params, "plugin.export-color", ziq::test::describe("audio.export-color", colors));
        spectrumContainerDefine(i.params, "plugin.modMain.instance-name",
                                ziq::test::describeText("audio.instance-name", name));
        spectrumContainerDefine(i.params, "plugin.modMain.io-params.group-names",
                                ziq::test::describeText("audio.group-names", ""));
        i.viz = static_cast<CAudioVizCollector*>(add(plugin, "viz-collector", CAudioVizCollector::Tag));
        for (auto const& [k, v] :
             std::vector<std::pair<char const*, char const*>>{{"env", "^audio-env"},
                                                              {"param-collector", "^param-collector"},
                                                              {"export-slot-param", "plugin.export-slot"},
                                                              {"export-color-param", "plugin.export-color"}})
            EXPECT_EQ(i.viz->setAttribute(k, v, false), 0);
        // An empty message means init succeeded.
        EXPECT_EQ(takeMessage(i.viz->init()), "");
        i.viz->updateAttachments();
        return i;
    };
    // A exports group 0 in slot 1 with colour 3; B exports nothing.
    SpectrumContainerInstance a = instance("Drums", 1, 3);
    // Slot 0 means B exports nothing.
    SpectrumContainerInstance b = instance("Bus", 0, 0);

    // A's editor shows its own spectrum; B's editor subscribes to slot 1,
    // as its exchange's client asks B's audio side to.
    realParam("import-color", {{0, 0}});
    CSpectrumContainer* own = container({}, {"import-color"});
    CSpectrum* ownView = own->mainEntry.spectrum.get();
    auto* list = static_cast<CValueList*>(load<CObject>(add(ownView, "audio-channel-list", CValueList::Tag), {}));
    CStructArray<CString, 32> letters;
    letters.add(CString("A"));
    EXPECT_EQ(list->setValues(letters), 0);
    CAudioViz* source = a.viz->getViz("spectrum");
    // Both steps must come before A's updateAttachments, which registers B's subscription on A's
    // source; exportCount 1 then shows one importer.
    a.viz->attachViz(source);
    b.viz->attachExportViz(0, "spectrum");
    a.viz->updateAttachments();
    EXPECT_EQ(source->exportCount, 1);

    // A's source submits one spectrum: A's editor gets its own copy.
    auto* record = new CAudioVizDataSpectrum;
    spectrumContainerRecord(*record, 0, -1, 9, [](int k) { return 0.01 * (k + 1); });
    // A's source submits one record with the same levels the earlier test used.
    a.viz->submitVizData(source, record);
    {
        ziq::test::Bytes const bytes =
            spectrumContainerPayload([&](COutputStream& o) { return a.viz->requestVizData(o); });
        ziq::test::VectorInput in(bytes);
        // The exchange routes A's payload to A's own main view.
        ASSERT_EQ(exchange->onVizData(in), 0);
    }
    settle();
    ownView->prepareDraw();

    // B's editor learns the slot names and makes its import entry.
    {
        ziq::test::Bytes const bytes =
            spectrumContainerPayload([&](COutputStream& o) { return b.viz->requestExportSlotNames(o); });
        ziq::test::VectorInput in(bytes);
        // B's editor learns the slot names through the same exchange the containers read them
        // from.
        ASSERT_EQ(exchange->onExportSlotNames(in), 0);
    }
    // The name joins slot number, instance name, an empty group name list in parentheses and the
    // colour suffix.
    EXPECT_EQ(narrow(exchange->getExportSlotName(0)), "1: Drums ()|color=3");
    // Slot value 1 gives export slot 0, the name read just above.
    realParam("import-slots", {{1}});
    CSpectrumContainer* viewer = container({{"export-specimport-list", "ui.win.imports"},
                                            {"is-always-show-import-spectrums", "true"},
                                            {"is-extract-import-color-from-slot-name", "true"}},
                                           {"import-slots", "import-color"});
    settle();
    // The title is the name with its suffix removed, and colour 3 gives Custom4.
    EXPECT_EQ(labelsOf(imports), (std::vector<std::string>{"1: Drums ()/Custom4"}));
    ASSERT_EQ(viewer->importEntries.getItemCount(), 1);
    EXPECT_EQ(viewer->importEntries[0].colorIndex, 3);
    CSpectrum* imported = viewer->importEntries[0].spectrum.get();
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(narrow(imported->getColorName()), "Custom4");

    // B's audio side reads the slot; its payload reaches the imported view.
    {
        ziq::test::Bytes const bytes =
            spectrumContainerPayload([&](COutputStream& o) { return b.viz->requestVizData(o); });
        ziq::test::VectorInput in(bytes);
        // B's payload carries the slot's record to B's imported view.
        ASSERT_EQ(exchange->onVizData(in), 0);
    }
    settle();
    imported->prepareDraw();
    CSpectrumBuilder const* mine = ownView->getBuilder();
    CSpectrumBuilder const* theirs = imported->getBuilder();
    ASSERT_GT(mine->curve.getSize(), 0);
    ASSERT_EQ(theirs->curve.getSize(), mine->curve.getSize());
    for (int i = 0; i < mine->curve.getSize(); ++i) {
        EXPECT_EQ(theirs->curve[i].x, mine->curve[i].x) << i;
        EXPECT_EQ(theirs->curve[i].y, mine->curve[i].y) << i;
    }
    // Both collectors release their bridges before the slot manager is reset.
    for (SpectrumContainerInstance const& i : {a, b})
        i.viz->releaseBridges();
    CAudioVizCollector::GlobalVizSlotManager.reset();
}
