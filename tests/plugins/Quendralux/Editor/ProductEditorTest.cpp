// Editors on one product instance: the editor's interface client against
// the instance's audio interface, through the in-process connectors.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/MainLoopTestSupport.h"
#include "Core/Objects/DocumentTestSupport.h"
#include "Core/StringTestSupport.h"
#include "Core/Threads/CNotifyServer.h"
#include "Other/Interface/CAudioExtParam.h"
#include "Other/Interface/CAudioExtParamList.h"
#include "Other/Interface/CAudioInterfaceBase.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "Other/Interface/CParamInterfaceClientConnectorUni.h"
#include "Other/Interface/ClientTestSupport.h"
#include "plugins/Quendralux/ProductInstance.h"
#include "plugins/Quendralux/ProductStart.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// The data provider and host bridge given to the interface base and to every external parameter in
// SetUp. It reports a fixed layout of 2 channels, 1 group and 48 kHz, which the test checks
// arrives at the client. It records edits and automation so the test can compare what the host was
// told.
struct HostSide : CAudioInterfaceDataProvider, CAudioExtParamHostBridge {
    // Each edit is recorded as "begin <name> <element>" or "end <name> <element>", in call order.
    std::vector<std::string> edits;
    // Pairs of host index and value; the index is the position SetUp gave the external parameter
    // in its list.
    std::vector<std::pair<int, double>> automation;
    int getInternalChannelCount() const override { return 2; }
    int getGroupCount() const override { return 1; }
    int getInputChannelCount() const override { return 2; }
    int getOutputChannelCount() const override { return 2; }
    int getSidechainChannelCount() const override { return 0; }
    double getSampleRate() const override { return 48000.0; }
    void beginParamEdit(CAudioParam* p, int, int element) override
    {
        edits.push_back("begin " + narrow(p->getName()) + " " + std::to_string(element));
    }
    void endParamEdit(CAudioParam* p, int, int element) override
    {
        edits.push_back("end " + narrow(p->getName()) + " " + std::to_string(element));
    }
    // Does nothing, so channel labels stay as the base already has them.
    void importChannelLabels() override {}
    void setAutomationValue(int index, double value) override { automation.emplace_back(index, value); }
};

// One open editor: its tree as the editor document makes it, with a
// listener on every parameter and on the three registries.
struct ProductEditor {
    // Owns the editor's tree; close releases it and sets it to null, so a second close, such as
    // the one in TearDown, does nothing.
    CObject* root = nullptr;
    CAudioInterfaceClient* client = nullptr;
    // Keyed by full parameter path; the listener's address is handed to the client, so each one
    // sits behind its own pointer for as long as it is subscribed.
    std::map<std::string, std::unique_ptr<RecordingParamListener>> params;
    std::map<std::string, int> paramIds;
    // Held by value in a map, whose nodes never move, so the address passed to listenRegistry
    // stays valid.
    std::map<std::string, RecordingRegistryListener> registries;
    std::map<std::string, int> registryIds;

    // at throws for a name that was never subscribed rather than creating an empty entry.
    RecordingParamListener& param(std::string const& name) { return *params.at(name); }
};

class ProductEditors : public ProductStarted {
protected:
    static constexpr char const* Time = "plugin.modMain.modQuendralux.time";
    static constexpr char const* Master = "plugin.param-registry";

    void SetUp() override
    {
        ProductStarted::SetUp();
        // Registers the loop-owner class only if no earlier SetUp did, since every editor tree
        // needs one as its "ui" node.
        if (!CObject::Creators.findNode(CString(CLoopOwner::Tag))) {
            ASSERT_EQ(CApplication::registerClass({CLoopOwner::Tag, &CLoopOwner::create, &CObject::registerHandlers}),
                      0);
        }
        instance = std::make_unique<ProductInstance>();
        long const err = instance->build();
        ASSERT_EQ(err, 0) << firstLine(err);
        base = instance->find<CAudioInterfaceBase>("plugin.interface-base");
        ASSERT_NE(base, nullptr);
        // Must come before any editor opens, since the clients' sample rate and group count come
        // from the host.
        base->setDataProvider(&host);
        auto* list = instance->find<CAudioExtParamList>("plugin.ext-param-list");
        for (int i = 0; i < list->getExtParamCount(); ++i) {
            // Host index i is the list position, so the test's expectation of index 3 for Time
            // depends on where Time sits in this list.
            list->getExtParam(i)->setHostIndex(i);
            list->getExtParam(i)->setHostBridge(&host);
        }
        // Every name collected here gets a listener in each editor that opens.
        for (auto it = instance->collector->params.begin(); it != instance->collector->params.end(); ++it)
            paramNames.push_back(narrow(it->key));
    }

    void TearDown() override
    {
        // Editor trees are released while the instance is still alive; the loop is drained before
        // the instance itself is destroyed.
        for (auto& e : editors)
            close(*e);
        drainLoop();
        instance.reset();
    }

    // Runs the three init stages in order, and each must report success.
    static void initObject(CObject* o)
    {
        EXPECT_EQ(firstLine(o->init()), "");
        EXPECT_EQ(o->initAttrs(), 0);
        EXPECT_EQ(o->initChilds(), 0);
    }

    // Builds one editor tree under its own root and notify server. The root carries a pointer to
    // the instance's root, so the connector can find the base connector named below. The connector
    // is added and initialised before the client, whose client-connector attribute names it.
    ProductEditor& open()
    {
        auto e = std::make_unique<ProductEditor>();
        e->root = new CObject;
        e->root->initRoot();
        e->root->setNotifyServer(new CNotifyServer);
        e->root->setAttributePlain<void*>("BaseConnectorRootPtr", static_cast<void*>(&instance->root), false);
        CObject* ui = nullptr;
        EXPECT_EQ(e->root->addChild(ui, CString(CLoopOwner::Tag), CString("ui"), false), 0);
        CObject* connector = nullptr;
        EXPECT_EQ(ui->addChild(connector, CString(CParamInterfaceClientConnectorUni::Tag),
                               CString("interface-client-connector"), false),
                  0);
        connector->setAttribute("base-connector", "plugin.interface-base-connector", false);
        initObject(connector);
        CObject* client = nullptr;
        EXPECT_EQ(ui->addChild(client, CString(CAudioInterfaceClient::Tag), CString("interface-client"), false), 0);
        client->setAttribute("client-connector", "^interface-client-connector", false);
        client->setAttribute("group-names-param", "plugin.modMain.io-params.group-names", false);
        initObject(client);
        e->client = dynamic_cast<CAudioInterfaceClient*>(client);
        EXPECT_NE(e->client, nullptr);
        // Subscribes to every parameter and keeps the id the client returns, which changeParam
        // needs later.
        for (auto const& name : paramNames) {
            auto& listener = e->params[name];
            listener = std::make_unique<RecordingParamListener>();
            e->paramIds[name] = e->client->listenParam(CString(name.c_str()), listener.get());
        }
        for (char const* name : {"plugin.param-registry-io", "plugin.param-registry", "plugin.param-registry-mode"}) {
            int id = 0;
            // The id comes back through the out parameter, not the return value.
            e->client->listenRegistry(CString(name), &e->registries[name], id);
            e->registryIds[name] = id;
        }
        // The returned reference stays valid as more editors open, because the vector holds
        // pointers.
        editors.push_back(std::move(e));
        return *editors.back();
    }

    void close(ProductEditor& e)
    {
        if (!e.root)
            return;
        e.root->release();
        e.root = nullptr;
        e.client = nullptr;
    }

    // Reads element (0, 0) under the parameter's sync lock. It does not check for an unknown path.
    double value(char const* path)
    {
        CAudioParam* p = instance->collector->getParam(CString(path));
        CSyncKeeper hold(p->sync);
        return p->storage.getElementValue(0, 0, -12345);
    }

    std::unique_ptr<ProductInstance> instance;
    CAudioInterfaceBase* base = nullptr;
    HostSide host;
    std::vector<std::string> paramNames;
    std::vector<std::unique_ptr<ProductEditor>> editors;
};

} // namespace

TEST_F(ProductEditors, AnEditorFollowsEditsUndoesPresetsAndCloses)
{
    ProductEditor& a = open();
    ProductEditor& b = open();
    // Client ids follow the order in which the editors opened.
    EXPECT_EQ(a.client->clientId, 0);
    EXPECT_EQ(b.client->clientId, 1);
    EXPECT_EQ(a.client->sampleRate, 48000.0);
    EXPECT_EQ(a.client->groupCount, 1);
    EXPECT_FALSE(a.client->getGroupName(0).isEmpty());

    // Every parameter answered with its description; the defined ones with
    // their defaults and their values.
    ASSERT_FALSE(a.params.empty());
    for (auto const& [name, listener] : a.params) {
        ASSERT_FALSE(listener->calls.empty()) << name;
        EXPECT_EQ(listener->calls[0].rfind("info ", 0), 0u) << name;
    }
    RecordingParamListener& timeA = a.param(Time);
    ASSERT_GE(timeA.calls.size(), 3u);
    EXPECT_EQ(timeA.calls[1], "change g9999 0+1");
    EXPECT_NEAR(timeA.value(), value(Time), 1e-12);

    // The registries: the master one sends the working bank, then the
    // factory bank, both before it is attached.
    auto const& master = a.registries.at(Master);
    ASSERT_EQ(master.calls, std::vector<std::string>({"change", "change", "attach"}));
    EXPECT_FALSE(master.changes[0].factory);
    EXPECT_TRUE(master.changes[1].factory);
    // The factory bank has 19 names, which bounds the preset search below.
    EXPECT_EQ(master.changes[1].names.size(), 19u);
    EXPECT_EQ(a.registries.at("plugin.param-registry-mode").calls.back(), "attach");

    // A change inside an undo step: echoed to the other editor and told to
    // the host, with the edit bracketed.
    double const before = value(Time);
    // Chosen to differ from before: for example, 0.4 gives 0.3. Only a before of 0.2 would map to
    // itself.
    double const target = before * 0.5 + 0.1;
    CAudioParam* time = instance->collector->getParam(CString(Time));
    // The step opened here groups the change; submitting it makes one history entry named "Time".
    int const step = a.client->createUndoData(CString("Time"), false, -1);
    a.client->changeParam(a.paramIds.at(Time), OneValue(time->storage.info, target).change, step);
    a.client->submitUndoData(step, CString());
    double const changed = value(Time);
    EXPECT_NE(changed, before);
    EXPECT_NEAR(b.param(Time).value(), changed, 1e-12);
    EXPECT_NEAR(timeA.value(), changed, 1e-12);
    EXPECT_EQ(host.edits,
              std::vector<std::string>({"begin " + std::string(Time) + " 0", "end " + std::string(Time) + " 0"}));
    ASSERT_FALSE(host.automation.empty());
    // Time's host index, as set in SetUp.
    EXPECT_EQ(host.automation.back().first, 3);
    int const position = a.client->undoHistoryPosition;
    EXPECT_EQ(b.client->undoHistoryPosition, position);
    EXPECT_EQ(narrow(b.client->undoHistoryNames[position]), "Time");

    // Undo and redo, from either editor.
    a.client->setUndoHistoryPos(position - 1);
    EXPECT_NEAR(value(Time), before, 1e-12);
    EXPECT_NEAR(b.param(Time).value(), before, 1e-12);
    b.client->setUndoHistoryPos(position);
    EXPECT_NEAR(value(Time), changed, 1e-12);
    EXPECT_NEAR(timeA.value(), changed, 1e-12);
    EXPECT_EQ(a.client->undoHistoryPosition, position);

    // A factory preset: one step, values in every editor.
    int const masterId = a.registryIds.at(Master);
    int preset = 1;
    // Tries presets 1 to 18 and keeps the first whose Time differs from the edited value, so that
    // the preset's effect can be seen.
    for (; preset < 19; ++preset) {
        a.client->activateFactoryPreset(masterId, preset);
        if (std::fabs(value(Time) - changed) > 1e-6)
            break;
    }
    ASSERT_LT(preset, 19);
    double const fromPreset = value(Time);
    EXPECT_NEAR(b.param(Time).value(), fromPreset, 1e-12);
    EXPECT_GT(a.client->undoHistoryPosition, position);

    // A/B: keep this state as B, change, and swap back and forth.
    a.client->updateShadowPreset(masterId);
    a.client->changeParam(a.paramIds.at(Time), OneValue(time->storage.info, target).change, -1);
    double const edited = value(Time);
    // Each exchange swaps current and stored state, so two exchanges return to the edit.
    a.client->exchangeShadowPreset(masterId);
    EXPECT_NEAR(value(Time), fromPreset, 1e-12);
    EXPECT_NEAR(b.param(Time).value(), fromPreset, 1e-12);
    a.client->exchangeShadowPreset(masterId);
    EXPECT_NEAR(value(Time), edited, 1e-12);
    EXPECT_NEAR(timeA.value(), edited, 1e-12);

    // Renaming the current program reaches every editor's preset list.
    auto& masterB = b.registries.at(Master);
    masterB.changes.clear();
    a.client->renamePreset(masterId, 0, CString("My Hall"));
    ASSERT_FALSE(masterB.changes.empty());
    EXPECT_FALSE(masterB.changes.back().factory);
    ASSERT_FALSE(masterB.changes.back().names.empty());
    std::string const renamed = masterB.changes.back().names[0];
    // Keeps the text after the first ':'; with no ':', npos + 1 wraps to 0 and the whole name is
    // compared.
    EXPECT_EQ(renamed.substr(renamed.find(':') + 1), "My Hall");

    // Closing one editor ends its subscriptions only (its own group-names
    // one included).
    int const subscribed = base->paramListeners.getItemCount();
    close(a);
    EXPECT_EQ(base->paramListeners.getItemCount(), subscribed - int(paramNames.size()) - 1);
    EXPECT_EQ(base->registryListeners.getItemCount(), 3);
    // b still changes the value and hears it back after a has gone.
    b.client->changeParam(b.paramIds.at(Time), OneValue(time->storage.info, before).change, -1);
    EXPECT_NEAR(b.param(Time).value(), value(Time), 1e-12);
    drainLoop();
}
