// Quick preset access over an instance and its interface client, with the
// application data in a scratch folder: the main window's preset popup list
// (banks, presets, activation, the user-bank item) and the mode selector
// (its list, choosing, stepping, the title).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Audio/CAudioEditorUI.h"
#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Audio/VST/RunLoopTestSupport.h"
#include "Core/App/CApplication.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/AppDataTestSupport.h"
#include "Core/FileTestSupport.h"
#include "Core/LogCapture.h"
#include "Core/MainLoopTestSupport.h"
#include "Core/Objects/CObjectCreate.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "Core/StringTestSupport.h"
#include "Platform/CPlatHeadlessWindow.h"
#include "Platform/CPlatWindowOrder.h"
#include "UI/Controls/Selectors/CQuickPresetSelector.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/DynListTestSupport.h"
#include "UI/Presets/CDynListPresets.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Windows/CEditorMainWindow.h"
#include "plugins/Quendralux/ProductVST3Fixture.h"

using namespace ziq;
using namespace ziq::vst;
using namespace ziqtest;

namespace {

// Handed to the view's attached() as the parent window handle, together with the X11 embed window
// platform type; the tests never read it back.
constexpr uintptr_t QuickPresetsHostWindow = 0x4a00031;
// Paths from the editor root, looked up by productSelector() and productList(); the layout test
// uses the same tails relative to the main window, with a leading '.'.
constexpr char const* QuickPresetsSelectorPath =
    "ui.main-window.panel-right-cell.panel-right.button-row.title-frame-head.mode-selector.preset-selector.selector";
constexpr char const* QuickPresetsListPath = "ui.main-window.window-status.quick-preset-list.dynlist-presets";

using QuickPresetsLines = std::vector<std::string>;

// A bank of presets "<id>:<name>" for each name.
CAudioPresetBank quickPresetsBank(char const* name, QuickPresetsLines const& presets, char const* id = "25r3")
{
    // Each name becomes one preset added by addItem under the full "<id>:<name>" string. The id
    // defaults to "25r3", as the shared-bank tests use it, and the mode-preset tests pass "25r3A".
    CAudioPresetBank bank;
    bank.name = CString(name);
    for (auto const& p : presets)
        bank.addItem(CString(id) + ":" + p.c_str());
    return bank;
}

// The "alst" payload of the banks; `count` overrides the bank count.
std::string quickPresetsList(std::vector<CAudioPresetBank> const& banks, int count = -2)
{
    // Writes a 32-bit bank count, then each bank's exported data. -2 means "use the real count",
    // so a test can write a count that disagrees with the banks (2 over one bank, or -1) to build
    // damaged payloads. EXPECT rather than ASSERT is used because this function returns a value.
    CWriteSeqBuffer out(2048);
    EXPECT_EQ(out.writeInt32(count == -2 ? int(banks.size()) : count), 0);
    for (auto const& b : banks)
        EXPECT_EQ(b.exportData(out), 0);
    CAppData::CByteBuffer bytes;
    out.moveToBuffer(bytes);
    // The buffer's bytes are copied unchanged into a std::string, so store() and blockOf() take
    // the payload exactly as written.
    return std::string(reinterpret_cast<char const*>(bytes.getData()), size_t(bytes.getSize()));
}

// Records each "popup-result" it is sent: "<selected-list> <selected-index>
// <index>".
class CQuickPresetsRecorder : public CObject {
public:
    // Registered in SetUp under this tag, so make() can create the recorder as the loader would.
    static constexpr char const* Tag = "test:quick-presets-recorder";
    static CObject* create() { return new CQuickPresetsRecorder; }
    static void registerHandlers(CObjectHandlers& h)
    {
        CObject::registerHandlers(h);
        // A key missing from the event is recorded as "-", so each line always has three fields.
        // For example, a step to the third shared mode preset records "preset-list 2 2".
        h.regEvent("popup-result", CAttrEventHandler([](CObject* o, CAttributeMap& m) -> long {
                       auto const text = [&m](char const* key) {
                           auto* node = m.findNode(key);
                           return node ? narrow(node->value.getString()) : std::string("-");
                       };
                       static_cast<CQuickPresetsRecorder*>(o)->results.push_back(
                           text("selected-list") + " " + text("selected-index") + " " + text("index"));
                       return 0;
                   }));
    }
    QuickPresetsLines results;
};

// An editor over a product instance with a headless platform, a recorder and a listener made
// inside the main window, and helpers that store items and drive the selector and lists.
class ProductQuickPresets : public ProductVST3 {
protected:
    void SetUp() override
    {
        ProductVST3::SetUp();
        // The creator table is reached through the class (CObject::Creators), so it outlives a
        // single test; findNode keeps each tag from being registered a second time.
        for (CApplication::CCreatorRow const& c :
             {CApplication::CCreatorRow{CQuickPresetsRecorder::Tag, &CQuickPresetsRecorder::create,
                                        &CQuickPresetsRecorder::registerHandlers},
              CApplication::CCreatorRow{CDynListTestOwner::Tag, &CDynListTestOwner::create,
                                        &CDynListTestOwner::registerHandlers}})
            if (!CObject::Creators.findNode(c.tag)) {
                ASSERT_EQ(CApplication::registerClass(c), 0);
            }
        // The editor UI is installed before the loop is set up. The first drainLoop flushes
        // pending work, and only then are the headless window order and backend cleared, so each
        // test starts with no windows recorded.
        CAudioEditorUI::install(&CEditorMainWindow::instance());
        mainLoop().setMainThread();
        useManualLoopClock();
        drainLoop();
        CPlatHeadlessWindowOrder::instance().frontToBack.clear();
        CPlatHeadlessWindowBackend::instance().reset();
    }
    void TearDown() override
    {
        // The editor is closed while the UI is still installed, and the base fixture is torn down
        // last.
        closeEditor();
        CAudioEditorUI::install(nullptr);
        ProductVST3::TearDown();
    }

    void openEditor()
    {
        // setFrame comes before attached(), and drainLoop lets the editor build its objects. Only
        // then can the main window be found and the recorder and listener be made as its children,
        // which makes their full names reachable.
        view = static_cast<CAudioWrapperVST3Editor*>(effect->createView("editor"));
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->setFrame(&frame), kResultOk);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(QuickPresetsHostWindow), kPlatformTypeX11EmbedWindowID),
                  kResultOk);
        drainLoop();
        window = view->getEditorRoot()->findObject(CString("ui.main-window"));
        ASSERT_NE(window, nullptr);
        recorder = static_cast<CQuickPresetsRecorder*>(make(CQuickPresetsRecorder::Tag, "recorder", {}));
        listener = static_cast<CDynListTestOwner*>(make(CDynListTestOwner::Tag, "listener", {}));
    }
    void closeEditor()
    {
        // Detaches, clears the frame and releases the view in that order, then nulls it, so the
        // call from TearDown does nothing after a test that closed the editor itself.
        if (view) {
            view->removed();
            view->setFrame(nullptr);
            view->release();
            view = nullptr;
        }
        drainLoop();
    }

    // A child of the main window made as the loader makes one.
    CObject* make(char const* tag, char const* name, std::vector<std::pair<char const*, char const*>> const& attrs)
    {
        // The attribute pairs are copied into a map and the child is created as the loader would
        // create it. On failure the result stays null with a non-fatal EXPECT, so callers check it
        // with ASSERT_NE.
        CAttributeMap map;
        for (auto const& [k, v] : attrs)
            map[k] = v;
        CObject* made = nullptr;
        EXPECT_EQ(window->createChild(made, CString(tag), CString(name), false, nullptr, &map), 0);
        return made;
    }
    CDynListPresets* productList() const
    {
        return dynamic_cast<CDynListPresets*>(view->getEditorRoot()->findObject(CString(QuickPresetsListPath)));
    }
    CQuickPresetSelector* productSelector() const
    {
        return dynamic_cast<CQuickPresetSelector*>(
            view->getEditorRoot()->findObject(CString(QuickPresetsSelectorPath)));
    }

    // Writes the payload byte by byte through AppDataLocal.setData with BlockIdList. Lists already
    // open see the change only after drainLoop (see the reload checks below).
    static void store(char const* item, std::string const& payload)
    {
        CAppData::CByteBuffer b;
        b.reset(int(payload.size()));
        for (size_t i = 0; i < payload.size(); ++i)
            b[int(i)] = static_cast<unsigned char>(payload[i]);
        ASSERT_TRUE(AppDataLocal.setData(CString(item), b, nullptr, BlockIdList));
    }
    // The item's file in the scratch config folder. It is used to write damaged bytes straight to
    // disk and to find the copies kept aside next to it.
    std::string itemPath(char const* item) const
    {
        return folder.path("config") + "/Quarmel/Audio Plug-Ins/Quendralux/" + item;
    }

    // The list's items, "~" marking a disabled one.
    static QuickPresetsLines items(CDynList* list, int listId)
    {
        // Texts and disabled flags are both read per index, so the '~' marks line up with the
        // texts.
        CStructArray<CString, 32> texts;
        list->getListItems(listId, texts, false);
        QuickPresetsLines out;
        for (int i = 0; i < texts.getItemCount(); ++i)
            out.push_back((list->getIsListItemDisabled(listId, i) ? "~" : "") + narrow(texts[i]));
        return out;
    }
    // The selector's "title" attribute, which it derives from the mode name and the forced-title
    // settings.
    static std::string titleOf(CQuickPresetSelector* s) { return narrow(s->getStringAttribute("title")); }
    // Writes the mode name through the title parameter and waits for it to
    // come back.
    static void setModeName(CQuickPresetSelector* s, char const* name)
    {
        // Goes through the title parameter rather than the attribute, so the drainLoop is what
        // brings the new name back into the title.
        CUIParam* title = s->getTitleParam();
        ASSERT_NE(title, nullptr);
        title->setStringValue(0, CString(name), 0);
        drainLoop();
    }
    static long choose(CQuickPresetSelector* s, char const* list, char const* index)
    {
        // Builds the same result map a popup sends. drainLoop lets the choice reach the audio side
        // and return before the caller reads the title.
        CAttributeMap result;
        result["selected-list"] = list;
        result["selected-index"] = index;
        long const err = s->runEvent("popup-result", result);
        drainLoop();
        return err;
    }

    // view, window, recorder and listener are set by openEditor(); closeEditor() resets view.
    HostPlugFrame frame{nullptr};
    CAudioWrapperVST3Editor* view = nullptr;
    CObject* window = nullptr;
    CQuickPresetsRecorder* recorder = nullptr;
    CDynListTestOwner* listener = nullptr;
};

} // namespace

TEST_F(ProductQuickPresets, ThePresetPopupListsBanksAndPresetsInEitherLayout)
{
    // Both items are stored before the editor opens, so every list made below reads them when it
    // starts.
    store("shared-banks", quickPresetsList({quickPresetsBank("Mine", {"A", "B"}), quickPresetsBank("Yours", {"C"})}));
    store("mode-presets-user", quickPresetsList({quickPresetsBank("U", {"U0"}, "25r3A")}));
    openEditor();
    ASSERT_FALSE(HasFatalFailure());
    std::string const sep = CTextWrapper::SeparatorLine;
    struct Case {
        char const* name;
        char const* showBanks;
        char const* registry;
        char const* storeUser;
        int listId;
        QuickPresetsLines expected;
    };
    // With banks shown, list 0 is the bank list, 1 the session programs, 2 the factory presets,
    // and 3 onward the user banks. So list 4 is "Yours" and list 5 is past the last bank. Without
    // banks, list 0 holds the first shared bank's presets, then a separator and the user item's
    // presets if the list reads a user item.
    Case const cases[] = {
        {"banks: list 0", "true", "plugin.param-registry", "", 0, {"Session Bank", "Factory ROM", "Mine", "Yours"}},
        {"banks: a user bank", "true", "plugin.param-registry", "", 4, {"C"}},
        {"banks: past the banks", "true", "plugin.param-registry", "", 5, {"~Invalid list identifier 5"}},
        {"banks: no registry", "true", "", "", 1, {}},
        {"banks: the user item is not read",
         "true",
         "",
         "mode-presets-user",
         0,
         {"Session Bank", "Factory ROM", "Mine", "Yours"}},
        {"flat with a user item", "false", "", "mode-presets-user", 0, {"A", "B", sep, "U0"}},
        {"flat without a user item", "false", "", "", 0, {"A", "B"}},
        {"flat: other lists", "false", "", "mode-presets-user", 3, {}},
    };
    // Counts the lists so each new child gets its own name in the main window.
    int n = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const name = "list-" + std::to_string(n++);
        // A new list for each case with that case's attributes; drainLoop lets it load before its
        // items are read.
        auto* list = dynamic_cast<CDynListPresets*>(make(CDynListPresets::Tag, name.c_str(),
                                                         {{"interface-client", "ui.interface-client"},
                                                          {"param-registry", c.registry},
                                                          {"store-name", "shared-banks"},
                                                          {"store-name-user", c.storeUser},
                                                          {"is-show-banks", c.showBanks}}));
        ASSERT_NE(list, nullptr);
        drainLoop();
        EXPECT_EQ(items(list, c.listId), c.expected);
        // The top level (-1) always opens list 0. With banks, the third row of the bank list
        // ("Mine", after Session Bank and Factory ROM) opens list 3; the flat layout opens
        // nothing.
        EXPECT_EQ(list->getSubListId(-1, 0), 0);
        EXPECT_EQ(list->getSubListId(0, 2), *c.showBanks == 't' ? 3 : -1);
    }

    // No shared banks: list 3 is the one disabled item.
    store("shared-banks", quickPresetsList({}));
    // The product's own list, made by the editor, reloads the now empty banks after the loop runs.
    drainLoop();
    CDynListPresets* product = productList();
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(items(product, 0), (QuickPresetsLines{"Session Bank", "Factory ROM"}));
    EXPECT_EQ(items(product, 3), (QuickPresetsLines{"~Invalid list identifier 3"}));
    // Session and factory names without their ids; the current program
    // marked in list 1 only.
    EXPECT_EQ(items(product, 2).size(), 19u);
    QuickPresetsLines const session = items(product, 1);
    ASSERT_EQ(int(session.size()), product->sessionProgramNames.getItemCount());
    // The session row is the stored program name with its id cut off by extractPresetName, so no
    // ':' is left in it.
    EXPECT_EQ(session[0], narrow(CDynListPresets::extractPresetName(product->sessionProgramNames[0])));
    EXPECT_EQ(session[0].find(':'), std::string::npos);
    // Only the session list (1) marks an active row, and it is the current program.
    EXPECT_EQ(product->getActiveItem(1), product->currentProgram);
    EXPECT_EQ(product->getActiveItem(2), -1);
}

TEST_F(ProductQuickPresets, ThePresetPopupsChoicesReachTheAudioSideAndUpdatesAnnounceThemselves)
{
    store("shared-banks", quickPresetsList({quickPresetsBank("Mine", {"A", "B"}), quickPresetsBank("Yours", {"C"})}));
    openEditor();
    ASSERT_FALSE(HasFatalFailure());
    // Before its first session update a list has no current program; each
    // update sets it and is announced. (The product's list gets its first
    // update while it starts listening, so this one listens to nothing.)
    auto* fresh = dynamic_cast<CDynListPresets*>(make(CDynListPresets::Tag, "fresh", {{"is-show-banks", "true"}}));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getActiveItem(1), -1);
    listener->listenObject(fresh->getFullName(), "dynamic-list-updated", "dynamic-list-updated");
    CStructArray<CString, 32> names;
    names.add() = "25r3:One";
    names.add() = "Two";
    // Two program names, with index 1 as current; the update makes 1 the active session row and
    // announces itself once.
    fresh->onRegistryChange(false, CString("25r3"), names, 1);
    EXPECT_EQ(fresh->getActiveItem(1), 1);
    EXPECT_EQ(fresh->getActiveItem(2), -1);
    EXPECT_EQ(listener->take(), (QuickPresetsLines{"dynamic-list-updated"}));

    CDynListPresets* list = productList();
    ASSERT_NE(list, nullptr);
    listener->listenObject(list->getFullName(), "dynamic-list-updated", "dynamic-list-updated");
    // At least six programs, because the first case makes program 4 current.
    ASSERT_GT(list->sessionProgramNames.getItemCount(), 5);
    struct Case {
        char const* name;
        int listId;
        int index;
        int current;         // the current program after, -1: as before
        char const* renamed; // the current program's new name, null: as before
    };
    // A session program becomes current. A factory preset or a user bank's preset is loaded into
    // the current program, which then takes its name: list 3 index 1 is "Mine"'s B, and list 4
    // index 0 is "Yours"'s C. An index past a bank, the bank list and a missing bank change
    // nothing.
    Case const cases[] = {
        {"a program", 1, 4, 4, nullptr},
        {"a factory preset", 2, 2, -1, "factory 2"},
        {"the second user bank's first preset", 4, 0, -1, "25r3:C"},
        {"a user bank's preset", 3, 1, -1, "25r3:B"},
        {"past a user bank", 3, 2, -1, nullptr},
        {"the bank list", 0, 1, -1, nullptr},
        {"no such bank", 9, 0, -1, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Read again for each case, because earlier cases move or rename the current program.
        int const before = list->currentProgram;
        std::string const name = narrow(list->sessionProgramNames[before]);
        std::string const factory2 = narrow(list->factoryPresetNames[2]);
        listener->take();
        CAttributeMap params;
        params["list-id"] = c.listId;
        params["index"] = c.index;
        ASSERT_EQ(list->runEvent("activate-preset", params), 0);
        drainLoop();
        EXPECT_EQ(list->currentProgram, c.current == -1 ? before : c.current);
        std::string const now = narrow(list->sessionProgramNames[list->currentProgram]);
        if (!c.renamed) {
            EXPECT_EQ(now, c.current == -1 ? name : now);
        } else {
            EXPECT_EQ(now, std::string(c.renamed) == "factory 2" ? factory2 : c.renamed);
        }
        // Only a case that changed the current program, or its name, must be announced.
        if (c.current != -1 || c.renamed) {
            EXPECT_FALSE(listener->take().empty());
        }
    }

    // The flat layout: the separator chooses nothing, the row after it the
    // user preset.
    store("mode-presets-user", quickPresetsList({quickPresetsBank("U", {"U0"})}));
    auto* flat = dynamic_cast<CDynListPresets*>(make(CDynListPresets::Tag, "flat",
                                                     {{"interface-client", "ui.interface-client"},
                                                      {"param-registry", "plugin.param-registry"},
                                                      {"store-name", "shared-banks"},
                                                      {"store-name-user", "mode-presets-user"}}));
    ASSERT_NE(flat, nullptr);
    drainLoop();
    for (auto const& [index, expected] : std::vector<std::pair<int, std::string>>{{2, "25r3:B"}, {3, "25r3:U0"}}) {
        CAttributeMap params;
        params["list-id"] = 7; // ignored without banks
        params["index"] = index;
        ASSERT_EQ(flat->runEvent("activate-preset", params), 0);
        drainLoop();
        EXPECT_EQ(narrow(flat->sessionProgramNames[flat->currentProgram]), expected) << index;
    }

    // A store from elsewhere reloads the list and announces it.
    listener->take();
    // Still the old two banks right after the store: the reload waits for the loop.
    store("shared-banks", quickPresetsList({quickPresetsBank("New", {"N"})}));
    EXPECT_EQ(list->sharedBanks.getItemCount(), 2);
    drainLoop();
    ASSERT_EQ(list->sharedBanks.getItemCount(), 1);
    EXPECT_EQ(items(list, 3), (QuickPresetsLines{"N"}));
    EXPECT_EQ(listener->take(), (QuickPresetsLines{"dynamic-list-updated"}));

    // A count of 2 over one bank: kept aside with a log line, the list
    // emptied, and that announced too.
    ziq::test::RecordingConsole log;
    // A count of 2 over a single bank: the item is treated as damaged, the list is emptied, and a
    // log line is written.
    store("shared-banks", quickPresetsList({quickPresetsBank("Half", {"H"})}, 2));
    drainLoop();
    EXPECT_EQ(list->sharedBanks.getItemCount(), 0);
    EXPECT_FALSE(listener->take().empty());
    EXPECT_FALSE(log.lines.empty());
}

TEST_F(ProductQuickPresets, TheModeSelectorListsTheModePresetsAndStepsThroughThemOnTheAudioSide)
{
    openEditor();
    ASSERT_FALSE(HasFatalFailure());
    CQuickPresetSelector* s = productSelector();
    ASSERT_NE(s, nullptr);
    // The product's selector has a client, so it listens to the registry.
    EXPECT_NE(s->registryListenerId, -1);
    // The six built-in mode presets; no user mode presets are stored, so no separator follows
    // them.
    EXPECT_EQ(items(s, 0), (QuickPresetsLines{"Default", "Plus", "Deep", "Reverse", "Old", "Slapback"}));
    EXPECT_EQ(titleOf(s), "Default");
    auto* opCount = dynamic_cast<CParamBridge*>(view->getEditorRoot()->findObject(CString("ui.op-count-bridge")));
    ASSERT_NE(opCount, nullptr);
    // Reads the operator-count bridge, whose value differs by mode (24 for Default, 36 for Plus),
    // so it shows that the audio side applied a mode's parameters.
    auto const ops = [opCount] {
        CSubDouble v;
        opCount->getRealValue(0, 0, v);
        return v[0];
    };
    EXPECT_DOUBLE_EQ(ops(), 24.0);
    // Next from Default: Plus, its parameters and its name.
    ASSERT_EQ(s->selectNextItem(1, true), 0);
    drainLoop();
    EXPECT_EQ(titleOf(s), "Plus");
    EXPECT_DOUBLE_EQ(ops(), 36.0);
    // The wheel and the extra buttons as the X11 backend names them
    // (button 8 is "xbutton" 2, back; button 9 is 1, forward).
    struct Step {
        char const* event;
        char const* key;
        int value;
        char const* title;
    } const steps[] = {{"mouse-wheel", "delta", -1, "Default"},
                       {"mouse-wheel", "delta", 1, "Plus"},
                       {"mouse-xbutton-release", "xbutton", 1, "Deep"},
                       {"mouse-xbutton-release", "xbutton", 2, "Plus"},
                       {"mouse-xbutton-release", "xbutton", 2, "Default"},
                       {"mouse-xbutton-release", "xbutton", 2, "Slapback"}};
    for (Step const& st : steps) {
        SCOPED_TRACE(std::string(st.event) + " " + std::to_string(st.value));
        CAttributeMap params;
        params[st.key] = st.value;
        ASSERT_EQ(s->runEvent(st.event, params), 0);
        drainLoop();
        EXPECT_EQ(titleOf(s), st.title);
    }

    // "selected-index" is read as an integer, hexadecimal after a prefix.
    struct Pick {
        char const* index;
        char const* title;
    } const picks[] = {{"0", "Default"}, {"0x1", "Plus"}, {"0", "Default"}, {"#1", "Plus"}, {"0", "Default"},
                       {"$1", "Plus"},   {"1a", "Plus"},  {"-1", "Plus"},   {"6", "Plus"},  {"", "Plus"}};
    for (Pick const& p : picks) {
        SCOPED_TRACE(p.index);
        EXPECT_EQ(choose(s, CQuickPresetSelector::PresetListName, p.index), 0);
        EXPECT_EQ(titleOf(s), p.title);
    }

    // A mode preset another instance stores appears after the separator and
    // can be chosen there.
    listener->listenObject(s->getFullName(), "dynamic-list-updated", "dynamic-list-updated");
    store("mode-presets-user", quickPresetsList({quickPresetsBank("", {"Mine"}, "25r3A")}));
    drainLoop();
    // Both items are read again, whichever changed; each list announces.
    EXPECT_EQ(listener->take(), (QuickPresetsLines{"dynamic-list-updated", "dynamic-list-updated"}));
    EXPECT_EQ(items(s, 0), (QuickPresetsLines{"Default", "Plus", "Deep", "Reverse", "Old", "Slapback",
                                              CTextWrapper::SeparatorLine, "Mine"}));
    // Index 0 of the user list is "Mine", the row after the separator.
    EXPECT_EQ(choose(s, CQuickPresetSelector::UserPresetListName, "0"), 0);
    EXPECT_EQ(titleOf(s), "Mine");
}

TEST_F(ProductQuickPresets, TheSelectorsItemsNameTheirListAndStepsFindTheirBaseByTitle)
{
    // Both mode-preset items are stored before opening, so the selector starts with {A, B,
    // separator, C}.
    store("mode-presets", quickPresetsList({quickPresetsBank("", {"A", "B"}, "25r3A")}));
    store("mode-presets-user", quickPresetsList({quickPresetsBank("", {"C"}, "25r3A")}));
    openEditor();
    ASSERT_FALSE(HasFatalFailure());
    CQuickPresetSelector* s = productSelector();
    ASSERT_NE(s, nullptr);
    std::string const sep = CTextWrapper::SeparatorLine;
    EXPECT_EQ(items(s, 0), (QuickPresetsLines{"A", "B", sep, "C"}));
    QuickPresetsLines attrs;
    // Shared rows name "preset-list" and their index. The separator row names the user list with
    // index -1, and C names the user list with index 0. List 1 and item -1 yield nothing. The
    // "stale" key is gone from every line, so the map is emptied before it is filled.
    for (auto const& [listId, item] :
         std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {0, -1}}) {
        CMap<CString, CString> a;
        a[CString("stale")] = "x";
        EXPECT_EQ(s->getListItemAttrs(listId, item, a), 0);
        std::string line;
        for (auto it = a.begin(); it != a.end(); ++it)
            line += narrow(it->key) + "=" + narrow(it->value) + " ";
        attrs.push_back(line);
    }
    EXPECT_EQ(attrs, (QuickPresetsLines{"selected-index=0 selected-list=preset-list ",
                                        "selected-index=1 selected-list=preset-list ",
                                        "selected-index=-1 selected-list=preset-list-user ",
                                        "selected-index=0 selected-list=preset-list-user ", "", ""}));

    // Stepping: the lists, the mode name shown, the remembered position,
    // the step; what the step sends and where it leaves the position.
    ASSERT_EQ(s->setAttribute("popup-result-target", recorder->getFullName(), true), 0);
    struct Case {
        char const* name;
        QuickPresetsLines shared, user;
        char const* title;
        int position;
        int step;
        char const* sent; // "-": nothing runs
        int after;
    };
    // The base is found by title, or by a remembered position whose entry has that title. With no
    // match, the base is 0, so next sends 1 and previous wraps to 2. Positions count both lists
    // without the separator, so C after A, B is position 2 but user index 0. With no presets at
    // all, next sends user 0 and previous sends -1.
    Case const cases[] = {
        {"next from B", {"A", "B", "C"}, {}, "B", -1, 1, "preset-list 2 2", 2},
        {"previous from B", {"A", "B", "C"}, {}, "B", -1, -1, "preset-list 0 0", 0},
        {"next from C wraps", {"A", "B", "C"}, {}, "C", -1, 1, "preset-list 0 0", 0},
        {"previous from A wraps", {"A", "B", "C"}, {}, "A", -1, -1, "preset-list 2 2", 2},
        {"no entry matches: next", {"A", "B", "C"}, {}, "Z", -1, 1, "preset-list 1 1", 1},
        {"no entry matches: previous", {"A", "B", "C"}, {}, "Z", -1, -1, "preset-list 2 2", 2},
        {"one entry: next", {"A"}, {}, "A", -1, 1, "preset-list 0 0", 0},
        {"one entry: previous", {"A"}, {}, "A", -1, -1, "preset-list 0 0", 0},
        {"none: next", {}, {}, "A", -1, 1, "preset-list-user 0 0", 0},
        {"none: previous", {}, {}, "A", -1, -1, "preset-list -1 -1", -1},
        {"A X A from scratch", {"A", "X", "A"}, {}, "A", -1, 1, "preset-list 1 1", 1},
        {"A X A from the second A", {"A", "X", "A"}, {}, "A", 2, 1, "preset-list 0 0", 0},
        {"across the separator", {"A", "B"}, {"C"}, "B", -1, 1, "preset-list-user 0 2", 2},
        {"back across the separator", {"A", "B"}, {"C"}, "C", -1, -1, "preset-list 1 1", 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        store("mode-presets",
              c.shared.empty() ? quickPresetsList({}) : quickPresetsList({quickPresetsBank("", c.shared, "25r3A")}));
        store("mode-presets-user",
              c.user.empty() ? quickPresetsList({}) : quickPresetsList({quickPresetsBank("", c.user, "25r3A")}));
        drainLoop();
        setModeName(s, c.title);
        ASSERT_EQ(titleOf(s), c.title);
        // Set directly so a case can start from a remembered position; -1 means none.
        s->stepPosition = c.position;
        recorder->results.clear();
        ASSERT_EQ(s->selectNextItem(c.step, false), 0);
        // Each step sends exactly one result.
        EXPECT_EQ(recorder->results, (QuickPresetsLines{c.sent}));
        EXPECT_EQ(s->stepPosition, c.after);
    }
}

TEST_F(ProductQuickPresets, TheTitleFollowsTheModeNameUnlessTheForcedTitlesFilterMatches)
{
    openEditor();
    ASSERT_FALSE(HasFatalFailure());
    CQuickPresetSelector* s = productSelector();
    ASSERT_NE(s, nullptr);
    struct Case {
        char const* forced;
        char const* filter;
        char const* text;
        // With a forced title, a filter match shows it. "Off*" matches "Off", "Off 2" and "Offset"
        // but not "off" or "Hall". An empty filter matches only an empty name, and "O?f" matches
        // "Off".
        char const* title;
    } const cases[] = {
        {"", "Off*", "Off", "Off"},       {"Off", "Off*", "Off", "Off"}, {"Off", "Off*", "Off 2", "Off"},
        {"Off", "Off*", "Offset", "Off"}, {"Off", "Off*", "off", "off"}, {"Off", "Off*", "Hall", "Hall"},
        {"None", "", "", "None"},         {"None", "", "Hall", "Hall"},  {"X", "O?f", "Off", "X"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.forced) + " " + c.filter + " " + c.text);
        ASSERT_EQ(s->setAttribute("forced-title", c.forced, true), 0);
        ASSERT_EQ(s->setAttribute("forced-title-filter", c.filter, true), 0);
        setModeName(s, c.text);
        EXPECT_EQ(titleOf(s), c.title);
    }
}

TEST_F(ProductQuickPresets, ADamagedItemIsKeptAsideAndItsListEmptiesAsAnEmptyOneDoes)
{
    openEditor();
    ASSERT_FALSE(HasFatalFailure());
    CQuickPresetSelector* s = productSelector();
    ASSERT_NE(s, nullptr);
    listener->listenObject(s->getFullName(), "dynamic-list-updated", "dynamic-list-updated");
    // Two presets, so choosing index 1 shows "Room" before each damage.
    std::string const good = quickPresetsList({quickPresetsBank("", {"Hall", "Room"}, "25r3A")});
    std::string const path = itemPath("mode-presets-user");
    // Finds files in the item's folder whose names start with "mode-presets-user.damaged-".
    auto const keptAside = [&path] {
        std::vector<std::string> found;
        for (auto const& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
            if (e.path().filename().string().rfind("mode-presets-user.damaged-", 0) == 0)
                found.push_back(e.path().string());
        return found;
    };
    // Cut anywhere, with a count past its banks, or counted below 0: kept
    // aside whole, and the list, its banks and what a choice activates are
    // those of an empty list. So is a list counted 0, which stays.
    std::vector<std::string> damaged;
    // Cuts every 7 bytes from the first onward, each one shorter than the whole payload.
    for (size_t cut = 1; cut < good.size(); cut += 7)
        damaged.push_back(good.substr(0, cut));
    damaged.push_back(quickPresetsList({quickPresetsBank("", {"X"}, "25r3A")}, 2));
    damaged.push_back(quickPresetsList({}, -1));
    damaged.push_back(quickPresetsList({}, 0));
    for (std::string const& bytes : damaged) {
        SCOPED_TRACE(bytes.size());
        // Each round restores the good item and shows "Room", then listens from a clean slate.
        store("mode-presets-user", good);
        drainLoop();
        EXPECT_EQ(choose(s, CQuickPresetSelector::UserPresetListName, "1"), 0);
        ASSERT_EQ(titleOf(s), "Room");
        listener->take();
        // Written straight to the file, so no one is told of it; the reload is then run by hand.
        writeFile(path, blockOf(bytes, BlockIdList));
        EXPECT_EQ(s->loadSharedBanks(CString("mode-presets-user"), true, true), 0);
        drainLoop();
        std::vector<std::string> const aside = keptAside();
        // A list counted 0 is read as a valid empty list and stays where it is; every other
        // payload is moved aside unchanged.
        if (bytes == quickPresetsList({}, 0)) {
            EXPECT_TRUE(aside.empty());
        } else {
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(readFile(aside[0]), blockOf(bytes, BlockIdList));
            // Removed so the next round finds exactly one copy.
            std::filesystem::remove(aside[0]);
        }
        EXPECT_EQ(s->userPresetNames.getItemCount(), 0);
        EXPECT_EQ(s->userPresetBanks.getItemCount(), 0);
        EXPECT_FALSE(listener->take().empty());
        // Only the six built-in presets remain, with no separator. Choosing user index 0 then
        // changes nothing, so "Room" stays.
        EXPECT_EQ(items(s, 0).size(), 6u);
        EXPECT_EQ(choose(s, CQuickPresetSelector::UserPresetListName, "0"), 0);
        EXPECT_EQ(titleOf(s), "Room");
    }
}

TEST_F(ProductQuickPresets, WithoutTitleParameterOrClientTheSelectorSaysSoAndSendsNothing)
{
    openEditor();
    ASSERT_FALSE(HasFatalFailure());
    // Catches the console lines from here on, including what the lone selector says about its
    // client.
    ziq::test::RecordingConsole log;
    // No client: listens to nothing, says so once, and a choice sends
    // nothing.
    auto* lone = dynamic_cast<CQuickPresetSelector*>(make(CQuickPresetSelector::Tag, "lone",
                                                          {{"interface-client", "ui.no-client"},
                                                           {"param-registry", "plugin.param-registry-mode"},
                                                           {"store-name", "mode-presets"},
                                                           {"forced-title", "Forced"}}));
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(lone->registryListenerId, -1);
    // The built-in presets are still listed from "mode-presets" without a client.
    EXPECT_EQ(items(lone, 0).size(), 6u);
    // Without its title parameter it shows the forced title, and choosing
    // or stepping fails with its own message.
    EXPECT_EQ(titleOf(lone), "Forced");
    CAttributeMap result;
    result["selected-index"] = "1";
    // Both the popup result and a step need the title parameter.
    long const failures[] = {lone->runEvent("popup-result", result), lone->selectNextItem(1, true)};
    for (long err : failures) {
        ASSERT_NE(err, 0);
        CString text;
        // The error text starts with the message, then names the source file and the selector's
        // full path.
        isError(err, text, true);
        EXPECT_EQ(narrow(text).rfind("No 'title' parameter.\n", 0), 0u) << narrow(text);
        EXPECT_NE(narrow(text).find("CQuickPresetSelector.cpp"), std::string::npos);
        EXPECT_NE(narrow(text).find("// ui.main-window.lone"), std::string::npos);
    }
    CQuickPresetSelector* s = productSelector();
    ASSERT_NE(s, nullptr);
    std::string const title = titleOf(s);
    // Releasing the lone selector's bridges must leave the product selector's title alone. By now
    // the missing client has been reported exactly once.
    lone->releaseBridges();
    int said = 0;
    for (auto const& line : log.lines)
        said += line.find("No interface client") != std::string::npos ? 1 : 0;
    EXPECT_EQ(said, 1);
    drainLoop();
    EXPECT_EQ(titleOf(s), title);
}

TEST_F(ProductQuickPresets, BothControlsLieWholeInTheirRowsClearOfTheirNeighbours)
{
    openEditor();
    ASSERT_FALSE(HasFatalFailure());
    // Paths are relative to the main window. A missing view yields an empty rectangle, which
    // inside() rejects because it needs a positive size.
    auto const rectOf = [this](std::string const& path) {
        auto* v = dynamic_cast<CView*>(window->findObject(CString(".") + path.c_str()));
        EXPECT_NE(v, nullptr) << path;
        return v ? v->viewArea->totalRect : CRectangle();
    };
    auto const inside = [](CRectangle const& a, CRectangle const& b) {
        return a.width > 0 && a.height > 0 && a.x >= b.x && a.y >= b.y && a.x + a.width <= b.x + b.width &&
               a.y + a.height <= b.y + b.height;
    };
    // Strict comparisons, so rectangles that only share an edge do not overlap.
    auto const overlap = [](CRectangle const& a, CRectangle const& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    struct Case {
        char const* control;
        char const* row;
        std::vector<char const*> neighbours;
    } const cases[] = {
        {"window-status.quick-preset-list",
         "window-status",
         {"window-status.presets", "window-status.settings", "window-status.instance-name"}},
        {"panel-right-cell.panel-right.button-row.title-frame-head.mode-selector.preset-selector.selector",
         "panel-right-cell.panel-right.button-row",
         {"panel-right-cell.panel-right.button-row.bypass", "panel-right-cell.panel-right.button-row.drymute",
          "panel-right-cell.panel-right.button-row.mode"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.control);
        CRectangle const r = rectOf(c.control);
        EXPECT_TRUE(inside(r, rectOf(c.row)));
        for (char const* n : c.neighbours)
            EXPECT_FALSE(overlap(r, rectOf(n))) << n;
        // The label shows the title inside the control.
        EXPECT_TRUE(inside(rectOf(std::string(c.control) + ".label"), r));
    }
}

TEST_F(ProductQuickPresets, EachControlsPopupListsItsPresetsAndItsResultActivatesThem)
{
    openEditor();
    ASSERT_FALSE(HasFatalFailure());
    CDynListPresets* list = productList();
    CQuickPresetSelector* selector = productSelector();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(selector, nullptr);
    // The quick preset list opens from its parent button, so presses go to the button.
    auto* button = dynamic_cast<CView*>(list->getParent());
    ASSERT_NE(button, nullptr);
    // The list of the popup window the control (or a list) opened.
    auto const popupList = [](CView* opener) -> CTextView* {
        for (int i = opener->getChildCount() - 1; i >= 0; --i)
            if (auto* shown = dynamic_cast<CTextView*>(opener->getChild(i)->findObject(CString(".list"))))
                return shown;
        return nullptr;
    };
    auto const rowsOf = [](CTextView* shown) {
        QuickPresetsLines rows;
        // Updated before reading, so the paragraph count and texts are current.
        shown->editor->update();
        for (int p = 0; p < shown->editor->getParagraphCount(); ++p)
            rows.push_back(narrow(shown->editor->getParagraph(p)->text));
        return rows;
    };
    struct Case {
        char const* name;
        CView* opener;
        QuickPresetsLines rows;
        int row;           // chosen in the popup, -1: none
        char const* title; // the selector's title after the choice
    } const cases[] = {
        {"quick preset list", button, {"Session Bank", "Factory ROM"}, -1, "Default"},
        {"mode selector", selector, {"Default", "Plus", "Deep", "Reverse", "Old", "Slapback"}, 3, "Reverse"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CAttributeMap press;
        ASSERT_EQ(c.opener->runEvent("mouse-press", press), 0);
        runLoopFor(0.2);
        drainLoop();
        CTextView* shown = popupList(c.opener);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(rowsOf(shown), c.rows);
        if (c.row >= 0) {
            shown->editor->selectParagraph(c.row);
            ASSERT_EQ(shown->reportSelection(), 0);
        } else {
            CAttributeMap close;
            ASSERT_EQ(c.opener->runEvent("popup-toggle", close), 0);
        }
        runLoopFor(0.2);
        drainLoop();
        EXPECT_EQ(titleOf(selector), c.title);
    }

    // A bank row opens its presets beside it; a row there reaches the list
    // through the button as a program change.
    auto const click = [](CTextView* shown, int row) {
        for (char const* event : {"mouse-press", "mouse-release"}) {
            CAttributeMap params;
            params["x"] = 4.0;
            shown->editor->update();
            params["y"] = shown->editor->getParagraph(row)->top + shown->editor->getParagraph(row)->height / 2;
            ASSERT_EQ(shown->runEvent(event, params), 0);
        }
    };
    CAttributeMap press;
    ASSERT_EQ(button->runEvent("mouse-press", press), 0);
    runLoopFor(0.2);
    CTextView* banks = popupList(button);
    ASSERT_NE(banks, nullptr);
    click(banks, 0);
    // Waits long enough for the bank row to open its presets in a popup of its own.
    runLoopFor(0.5);
    CTextView* programs = popupList(dynamic_cast<CView*>(banks));
    ASSERT_NE(programs, nullptr);
    EXPECT_EQ(rowsOf(programs).size(), size_t(list->sessionProgramNames.getItemCount()));
    // Picks a program other than the current one, so the change can be seen.
    int const target = list->currentProgram == 2 ? 1 : 2;
    click(programs, target);
    runLoopFor(0.5);
    drainLoop();
    EXPECT_EQ(list->currentProgram, target);
}
