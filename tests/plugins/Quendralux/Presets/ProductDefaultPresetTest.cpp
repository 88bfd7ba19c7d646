// The user's default preset and the undo history in the product's editor:
// the preset manager storing the selected preset, the command objects
// following it and resetting to it, a new instance starting from it, and
// the history control's list and buttons over the audio side's history.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioEditorUI.h"
#include "Audio/Registry/CAudioParamRegistry.h"
#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Audio/VST/RunLoopTestSupport.h"
#include "Core/AppDataTestSupport.h"
#include "Core/FileTestSupport.h"
#include "Core/MainLoopTestSupport.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "Core/StringTestSupport.h"
#include "Platform/CPlatHeadlessWindow.h"
#include "Platform/CPlatWindowOrder.h"
#include "UI/Controls/Controllers/CHistory.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Presets/CPluginControl.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextView.h"
#include "UI/Windows/CEditorMainWindow.h"
#include "plugins/Quendralux/ProductEditorFixture.h"

using namespace ziq;
using namespace ziq::vst;
using namespace ziqtest;

namespace {

constexpr uintptr_t DefaultPresetHostWindow = 0x4a00031;
constexpr ParamID DefaultPresetPreDelayId = 1;
constexpr char const* DefaultPresetPreDelay = "plugin.modMain.modQuendralux.predelay";

// Fails every write once `room` bytes were taken.
class DefaultPresetFailingBuffer : public CWriteSeqBuffer {
public:
    explicit DefaultPresetFailingBuffer(int room) : CWriteSeqBuffer(2048), room(room) {}
    long write(void const* buffer, int count) override
    {
        if (count > room)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString(), "@test_Full The disk is full.");
        room -= count;
        return CWriteSeqBuffer::write(buffer, count);
    }
    int room;
};

class ProductDefaultPreset : public ProductEditor {
protected:
    ProductDefaultPreset() : ProductEditor(DefaultPresetHostWindow) {}

    void SetUp() override
    {
        ProductEditor::SetUp();
        ASSERT_NE(view, nullptr);
        CObject* root = view->getEditorRoot();
        control = dynamic_cast<CPluginControl*>(root->findObject(CString("ui.plugin-control")));
        history = dynamic_cast<CHistory*>(
            root->findObject(CString("ui.main-window.panel-left-cell.panel-left.buttons.history")));
        presets = dynamic_cast<CView*>(root->findObject(CString("ui.main-window.window-status.presets")));
        reset = dynamic_cast<CView*>(
            root->findObject(CString("ui.main-window.panel-right-cell.panel-right.button-row.reset")));
        ASSERT_NE(control, nullptr);
        ASSERT_NE(history, nullptr);
        ASSERT_NE(presets, nullptr);
        ASSERT_NE(reset, nullptr);
    }

    CPresetManager* openManager()
    {
        CAttributeMap params;
        EXPECT_EQ(presets->runEvent("mouse-press", params), 0);
        EXPECT_EQ(presets->runEvent("mouse-release", params), 0);
        runLoopFor(0.2);
        drainLoop();
        for (int i = presets->getChildCount() - 1; i >= 0; --i)
            if (auto* w = dynamic_cast<CPresetManager*>(presets->getChild(i)))
                return w;
        return nullptr;
    }
    static void click(CView* button)
    {
        CAttributeMap params;
        ASSERT_EQ(button->runEvent(CString("mouse-press"), params), 0);
        ASSERT_EQ(button->runEvent(CString("mouse-release"), params), 0);
        runLoopFor(0.1);
        drainLoop();
    }
    static void choose(CPresetManager* m, int b, int p)
    {
        if (m->bankList)
            m->bankList->editor->selectParagraph(b);
        ASSERT_EQ(m->onPresetUpdate(), 0);
        m->presetList->editor->selectParagraph(p);
    }
    // The stored default's name; "" when there is none, "!" when it does
    // not read.
    static std::string storedDefault(CAppData& store = AppDataLocal)
    {
        CAppData::CByteBuffer bytes;
        store.getData(CString(CAudioParamRegistry::DefPresetItemName), bytes, BlockIdPreset, true);
        if (bytes.getSize() == 0)
            return "";
        CMemoryReader in(bytes);
        CAudioPreset preset;
        return preset.importData(in) ? "!" : narrow(preset.name);
    }
    void clearDefault()
    {
        std::remove((folder.path("config") + "/" + userSub + "default-preset").c_str());
        AppDataLocal.assignBaseFolder();
        AppDataGlobal.assignBaseFolder();
    }
    double preDelay() { return value(*effect, DefaultPresetPreDelay); }
    void setPreDelay(double normalized)
    {
        ASSERT_EQ(effect->setParamNormalized(DefaultPresetPreDelayId, normalized), kResultTrue);
        runLoopFor(0.1);
        drainLoop();
    }

    std::string productFolder() const { return folder.path("config") + "/" + userSub; }
    // The files of the product's folder kept aside as damaged defaults.
    std::vector<std::string> keptAside() const
    {
        std::vector<std::string> out;
        for (auto const& e : std::filesystem::directory_iterator(productFolder()))
            if (e.path().filename().string().rfind("default-preset.damaged-", 0) == 0)
                out.push_back(e.path().string());
        return out;
    }
    // Every host parameter's value, by id.
    static std::vector<std::pair<ParamID, double>> hostValues(RecordingVST3& instance)
    {
        std::vector<std::pair<ParamID, double>> out;
        for (int32 i = 0; i < instance.getParameterCount(); ++i) {
            ParameterInfo info{};
            EXPECT_EQ(instance.getParameterInfo(i, info), kResultTrue);
            out.emplace_back(info.id, instance.getParamNormalized(info.id));
        }
        return out;
    }
    // An editor on `instance`, in a host window of its own.
    static CAudioWrapperVST3Editor* openEditor(RecordingVST3& instance, HostPlugFrame& hostFrame)
    {
        auto* editor = static_cast<CAudioWrapperVST3Editor*>(instance.createView("editor"));
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return nullptr;
        EXPECT_EQ(editor->setFrame(&hostFrame), kResultOk);
        EXPECT_EQ(editor->attached(reinterpret_cast<void*>(DefaultPresetHostWindow + 2), kPlatformTypeX11EmbedWindowID),
                  kResultOk);
        drainLoop();
        return editor;
    }
    static void closeEditor(CAudioWrapperVST3Editor* editor)
    {
        editor->removed();
        editor->setFrame(nullptr);
        editor->release();
        drainLoop();
    }

    CPluginControl* control = nullptr;
    CHistory* history = nullptr;
    CView* presets = nullptr;
    CView* reset = nullptr;
    std::string const userSub = "Quarmel/Audio Plug-Ins/Quendralux/";
};

} // namespace

TEST_F(ProductDefaultPreset, TheSelectedPresetIsStoredFromEachBankOnlyWhenItCanBe)
{
    CPresetManager* m = openManager();
    ASSERT_NE(m, nullptr);
    // One user bank of two presets.
    m->sharedBanks.setItemCount(0);
    CAudioPresetBank& bank = m->sharedBanks.add();
    bank.name = CString("Mine");
    bank.addItem(CString("25r3:U0"));
    bank.addItem(CString("25r3:U1"));
    ASSERT_EQ(m->onPresetUpdate(), 0);
    ASSERT_GE(m->factoryPresetNames.getItemCount(), 4);
    std::string const factory3 = narrow(m->factoryPresetNames[3]);
    std::string const session0 = narrow(m->sessionProgramNames[0]);

    struct Case {
        char const* name;
        int bank, preset;
        bool global;        // "is-global-data"
        bool noRegistry;    // the window listens to none
        bool noBankList;    // the window has no bank list
        int requests;       // requests sent to the audio side
        std::string stored; // the default afterwards
    };
    std::vector<Case> const cases = {
        {"user bank, at once", 2, 1, false, false, false, 0, "25r3:U1"},
        {"factory bank", 1, 3, false, false, false, 1, factory3},
        {"session bank", 0, 0, false, false, false, 1, session0},
        {"no bank list: user bank 0", 0, 0, false, false, true, 0, "25r3:U0"},
        {"global data still local", 2, 0, true, false, false, 0, "25r3:U0"},
        {"no selection", 2, -1, false, false, false, 0, ""},
        {"past the user bank's presets", 2, 5, false, false, false, 0, ""},
        {"no registry", 1, 0, false, true, false, 0, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        clearDefault();
        ASSERT_EQ(storedDefault(), "");
        CTextView* const banks = m->bankList;
        if (c.noBankList)
            m->bankList = nullptr;
        choose(m, c.bank, c.preset);
        if (c.preset >= 0 && c.preset < 5) {
            ASSERT_EQ(m->getPresetRow(), c.preset);
        }
        m->isGlobalData = c.global;
        int const listener = m->registryListenerId;
        if (c.noRegistry)
            m->registryListenerId = -1;
        int const lastTag = m->lastActionId;

        EXPECT_EQ(m->runEvent(CString("preset-set-default")), 0);
        // A user bank's preset is there before the handler returns.
        if (c.requests == 0) {
            EXPECT_EQ(storedDefault(), c.stored);
        }
        EXPECT_EQ(m->lastActionId, lastTag + c.requests);
        runLoopFor(0.1);
        drainLoop();
        EXPECT_EQ(storedDefault(), c.stored);
        EXPECT_EQ(storedDefault(AppDataGlobal), "");
        EXPECT_EQ(m->actions.getItemCount(), 0);

        m->registryListenerId = listener;
        m->isGlobalData = false;
        m->bankList = banks;
    }

    // Two requests in a row take consecutive tags.
    choose(m, 1, 0);
    int const tag = m->lastActionId;
    EXPECT_EQ(m->onPresetSetDefault(), 0);
    EXPECT_EQ(m->onPresetSetDefault(), 0);
    EXPECT_EQ(m->lastActionId, tag + 2);
    drainLoop();

    // A record that cannot be written whole stores nothing, and says so.
    clearDefault();
    for (int room : {0, 4, 10}) {
        SCOPED_TRACE(room);
        DefaultPresetFailingBuffer full(room);
        CString text;
        ASSERT_TRUE(isError(m->storeDefaultPreset(m->sharedBanks[0].presets[1], full), text, true));
        EXPECT_NE(narrow(text).find("its record could not be written"), std::string::npos) << narrow(text);
        EXPECT_EQ(storedDefault(), "");
    }
}

TEST_F(ProductDefaultPreset, ADefaultReachesEveryCommandObjectResetsToItAndStartsANewInstance)
{
    // A second instance with its editor open.
    RecordingVST3* other = new RecordingVST3;
    ASSERT_EQ(other->initialize(&context), kResultOk);
    auto* otherView = static_cast<CAudioWrapperVST3Editor*>(other->createView("editor"));
    ASSERT_NE(otherView, nullptr);
    HostPlugFrame otherFrame{nullptr};
    ASSERT_EQ(otherView->setFrame(&otherFrame), kResultOk);
    ASSERT_EQ(otherView->attached(reinterpret_cast<void*>(DefaultPresetHostWindow + 1), kPlatformTypeX11EmbedWindowID),
              kResultOk);
    drainLoop();
    auto* otherControl =
        dynamic_cast<CPluginControl*>(otherView->getEditorRoot()->findObject(CString("ui.plugin-control")));
    ASSERT_NE(otherControl, nullptr);
    EXPECT_FALSE(otherControl->hasDefaultPreset);

    setPreDelay(0.3);
    double const chosen = preDelay();
    CPresetManager* m = openManager();
    ASSERT_NE(m, nullptr);
    // The session bank's current program is the live state.
    choose(m, 0, m->currentProgram);
    EXPECT_EQ(m->runEvent(CString("preset-set-default")), 0);
    runLoopFor(0.1);
    drainLoop();
    for (CPluginControl* c : {control, otherControl}) {
        EXPECT_TRUE(c->hasDefaultPreset);
        EXPECT_EQ(narrow(c->defaultPreset->name), storedDefault());
    }

    // Each instance resets to it.
    setPreDelay(0.8);
    ASSERT_NE(preDelay(), chosen);
    click(reset);
    EXPECT_DOUBLE_EQ(preDelay(), chosen);
    ASSERT_EQ(other->setParamNormalized(DefaultPresetPreDelayId, 0.7), kResultTrue);
    EXPECT_EQ(otherControl->runEvent(CString("on-reset")), 0);
    drainLoop();
    EXPECT_DOUBLE_EQ(value(*other, DefaultPresetPreDelay), chosen);

    otherView->removed();
    otherView->setFrame(nullptr);
    otherView->release();
    drainLoop();
    other->terminate();
    other->release();

    // A new instance starts from it, reports it, and asks the host once to
    // read the values when the host hands it the state (Ardour holds each
    // parameter's default until then).
    RecordingVST3* fresh = new RecordingVST3;
    ASSERT_EQ(fresh->initialize(&context), kResultOk);
    vst3host::ComponentHandler freshHandler;
    ASSERT_EQ(fresh->setComponentHandler(&freshHandler), kResultTrue);
    EXPECT_DOUBLE_EQ(value(*fresh, DefaultPresetPreDelay), chosen);
    EXPECT_DOUBLE_EQ(fresh->getParamNormalized(DefaultPresetPreDelayId),
                     effect->getParamNormalized(DefaultPresetPreDelayId));
    EXPECT_TRUE(freshHandler.calls.empty());
    vst3host::MemoryStream state;
    ASSERT_EQ(static_cast<IComponent*>(fresh)->getState(&state), kResultOk);
    state.pos = 0;
    EXPECT_EQ(fresh->setComponentState(&state), kResultOk);
    EXPECT_EQ(freshHandler.calls, std::vector<std::string>{"restart 4"});
    ASSERT_EQ(fresh->setActive(1), kResultOk);
    EXPECT_EQ(freshHandler.calls.size(), 1u);
    fresh->setActive(0);
    fresh->terminate();
    fresh->release();
}

TEST_F(ProductDefaultPreset, TheHistoryFollowsTheAudioSideAndItsButtonsMoveInIt)
{
    auto* undo = dynamic_cast<CView*>(history->undoButton.get());
    auto* redo = dynamic_cast<CView*>(history->redoButton.get());
    auto* select = dynamic_cast<CView*>(history->selectButton.get());
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    ASSERT_NE(select, nullptr);
    CAudioInterfaceClient* client = history->interfaceClient.get();
    ASSERT_NE(client, nullptr);
    auto* bridge = dynamic_cast<CParamBridge*>(view->getEditorRoot()->findObject(CString("ui.predelay-bridge")));
    ASSERT_NE(bridge, nullptr);
    // Entries, "@" the position, then whether undo and redo are on.
    auto state = [&] {
        std::string out = std::to_string(history->historyList->getValues(true).getItemCount()) + "@" +
                          std::to_string(select->getIntAttribute("selected-item"));
        out += undo->getIntAttribute("is-disabled") ? " undo-off" : " undo-on";
        out += redo->getIntAttribute("is-disabled") ? " redo-off" : " redo-on";
        return out;
    };
    // A write through the editor's bridge, one undo step.
    auto edit = [&](double normalized) {
        bridge->startParamChange(0, false, -1, nullptr);
        CSubDouble v;
        v[0] = normalized;
        bridge->setAutomationValue(0, 0, v);
        bridge->finishParamChange();
        runLoopFor(0.1);
        drainLoop();
    };
    auto host = [&] { return effect->getParamNormalized(DefaultPresetPreDelayId); };

    // The start entry alone.
    EXPECT_EQ(state(), "1@0 undo-off redo-off");
    ASSERT_EQ(client->undoHistoryNames.getItemCount(), 1);
    EXPECT_EQ(narrow(history->historyList->getValues(true)[0]), narrow(client->undoHistoryNames[0]));

    double const start = host();
    std::vector<double> const steps = {0.2, 0.6, 0.9};
    for (double v : steps)
        edit(v);
    EXPECT_EQ(state(), "4@3 undo-on redo-off");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(narrow(history->historyList->getValues(true)[i]), narrow(client->undoHistoryNames[i]));
    double const third = preDelay();
    EXPECT_NEAR(host(), 0.9, 1e-6);

    // Each click one step; the audio value and the host's parameter follow.
    click(undo);
    EXPECT_EQ(state(), "4@2 undo-on redo-on");
    EXPECT_NEAR(host(), 0.6, 1e-6);
    click(redo);
    EXPECT_EQ(state(), "4@3 undo-on redo-off");
    EXPECT_NEAR(host(), 0.9, 1e-6);
    EXPECT_DOUBLE_EQ(preDelay(), third);

    struct Move {
        char const* name;
        bool hasIndex;
        int index;
        char const* state;
        double normalized; // the host's value afterwards; -1: the start value
    };
    for (Move const& m :
         {Move{"entry 1", true, 1, "4@1 undo-on redo-on", 0.2},
          Move{"the start entry", true, 0, "4@0 undo-off redo-on", -1},
          Move{"entry 2", true, 2, "4@2 undo-on redo-on", 0.6}, Move{"no index", false, 0, "4@0 undo-off redo-on", -1},
          Move{"past the end", true, 4, "4@0 undo-off redo-on", -1},
          Move{"below the start", true, -1, "4@0 undo-off redo-on", -1}}) {
        SCOPED_TRACE(m.name);
        CAttributeMap result;
        if (m.hasIndex)
            result["index"] = m.index;
        EXPECT_EQ(history->runEvent(CString("popup-result"), result), 0);
        runLoopFor(0.1);
        drainLoop();
        EXPECT_EQ(state(), m.state);
        EXPECT_NEAR(host(), m.normalized < 0 ? start : m.normalized, 1e-6);
    }
    // Undo at the start entry asks for -1, which changes nothing.
    EXPECT_EQ(history->runEvent(CString("undo-clicked")), 0);
    drainLoop();
    EXPECT_EQ(state(), "4@0 undo-off redo-on");

    // A position of -1 turns both buttons off.
    client->undoHistoryPosition = -1;
    EXPECT_EQ(history->onHistoryChange(), 0);
    EXPECT_EQ(state(), "4@-1 undo-off redo-off");
}

// A stored default that does not read (a cut block, an item count past what
// the record holds, bytes that are no block at all) is kept aside whole by
// whichever reader meets it: a new instance as it starts, or the editor
// opened on an instance that started before the damage. The editor tells
// once; the new instance starts from the factory program; the next
// Set-as-Default stores again.
TEST_F(ProductDefaultPreset, ADamagedDefaultIsKeptAsideToldOnceAndTheFactoryProgramUsed)
{
    std::vector<std::pair<ParamID, double>> const factory = hostValues(*effect);
    setPreDelay(0.3);
    CPresetManager* m = openManager();
    ASSERT_NE(m, nullptr);
    choose(m, 0, m->currentProgram);
    ASSERT_EQ(m->runEvent(CString("preset-set-default")), 0);
    runLoopFor(0.1);
    drainLoop();
    std::string const path = productFolder() + "default-preset";
    std::string const good = readFile(path);
    std::string payload;
    ASSERT_TRUE(readOneBlock(good, BlockIdPreset, payload));
    // The record: the name as a stream string, then the item count.
    int32_t nameBytes = 0;
    std::memcpy(&nameBytes, payload.data(), 4);
    std::string badCount = payload;
    int32_t const count = 0x7fff;
    std::memcpy(&badCount[size_t(4 + nameBytes)], &count, 4);

    struct Damage {
        char const* name;
        std::string bytes;
    } const damages[] = {{"cut block", good.substr(0, good.size() / 2)},
                         {"bad item count", blockOf(badCount, BlockIdPreset)},
                         {"no block", std::string("\x13\x37 these bytes were never a preset")}};
    std::string const told = "Default preset: The stored default preset was damaged and could not be read. It is kept "
                             "aside in the settings folder as '";
    enum Reader { NewInstance, EditorOfARunningInstance };
    for (Damage const& damage : damages) {
        for (Reader reader : {NewInstance, EditorOfARunningInstance}) {
            SCOPED_TRACE(std::string(damage.name) + (reader == NewInstance ? ", new instance" : ", editor"));
            for (std::string const& old : keptAside())
                std::filesystem::remove(old);
            AppDataLocal.assignBaseFolder();
            if (view)
                closeEditor(std::exchange(view, nullptr));
            writeFile(path, damage.bytes);

            RecordingVST3* fresh = nullptr;
            RecordingVST3* instance = effect;
            if (reader == NewInstance) {
                fresh = new RecordingVST3;
                ASSERT_EQ(fresh->initialize(&context), kResultOk);
                instance = fresh;
            }
            HostPlugFrame freshFrame{nullptr};
            CAudioWrapperVST3Editor* freshView = openEditor(*instance, freshFrame);
            ASSERT_NE(freshView, nullptr);
            CObject* root = freshView->getEditorRoot();

            // Kept aside whole, beside where it was; nothing in its place.
            std::vector<std::string> const aside = keptAside();
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_TRUE(readFile(aside[0]) == damage.bytes);
            EXPECT_FALSE(std::filesystem::exists(path));
            // Told once, with the name it is kept under.
            std::string const name = std::filesystem::path(aside[0]).filename().string();
            EXPECT_EQ(takeMessageIn(root), told + name + "'; the factory program is used in its place.");
            EXPECT_EQ(takeMessageIn(root), "");
            if (reader == NewInstance) {
                EXPECT_EQ(hostValues(*fresh), factory);
            }

            // The next Set-as-Default stores again, and the kept file stays.
            auto* presetsButton =
                dynamic_cast<CView*>(root->findObject(CString("ui.main-window.window-status.presets")));
            ASSERT_NE(presetsButton, nullptr);
            click(presetsButton);
            CPresetManager* manager = nullptr;
            for (int i = presetsButton->getChildCount() - 1; i >= 0 && !manager; --i)
                manager = dynamic_cast<CPresetManager*>(presetsButton->getChild(i));
            ASSERT_NE(manager, nullptr);
            choose(manager, 1, 2);
            ASSERT_EQ(manager->runEvent(CString("preset-set-default")), 0);
            runLoopFor(0.1);
            drainLoop();
            EXPECT_EQ(storedDefault(), narrow(manager->factoryPresetNames[2]));
            EXPECT_EQ(keptAside(), aside);
            EXPECT_EQ(takeMessageIn(root), "");

            closeEditor(freshView);
            if (fresh) {
                fresh->terminate();
                fresh->release();
            }
        }
    }

    // Something that is no file to read in its place (a FIFO) stays where it
    // is: the instance starts from the factory program, and nothing is told.
    for (std::string const& old : keptAside())
        std::filesystem::remove(old);
    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    AppDataLocal.assignBaseFolder();
    RecordingVST3* fresh = new RecordingVST3;
    ASSERT_EQ(fresh->initialize(&context), kResultOk);
    HostPlugFrame freshFrame{nullptr};
    CAudioWrapperVST3Editor* freshView = openEditor(*fresh, freshFrame);
    ASSERT_NE(freshView, nullptr);
    EXPECT_EQ(takeMessageIn(freshView->getEditorRoot()), "");
    EXPECT_EQ(hostValues(*fresh), factory);
    EXPECT_TRUE(keptAside().empty());
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    closeEditor(freshView);
    fresh->terminate();
    fresh->release();
    std::filesystem::remove(path);
}
