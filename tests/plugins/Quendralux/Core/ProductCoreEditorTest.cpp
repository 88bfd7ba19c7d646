// An editor on an instance built by the plug-in core: its edits bracket the
// host's edit outside the parameter's lock, and the core's announcements
// reach the editor's client.
#include <gtest/gtest.h>

#include <vector>

#include "Core/MainLoopTestSupport.h"
#include "Core/Threads/CNotifyServer.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "Other/Interface/CParamInterfaceClientConnectorUni.h"
#include "Other/Interface/ClientTestSupport.h"
#include "plugins/Quendralux/ProductCoreFixture.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// The time parameter's path serves two purposes: the client listens to it, and BracketCore checks
// its lock. In the host list of the init test it sits at index 3, which is the index the brackets
// below are expected to carry.
constexpr char const* Time = "plugin.modMain.modQuendralux.time";

// The host's edit brackets, each with whether the time parameter's lock was
// free when it came.
struct BracketCore : CAudioWrapperOffline {
    std::vector<int> begins;
    std::vector<int> ends;
    // Holds one entry per begin, pushed together with it. An entry is true when the time
    // parameter's sync was free at the moment the begin arrived.
    std::vector<bool> lockFree;
    void performBeginParamEdit(int index) override
    {
        begins.push_back(index);
        // The lock is checked at the moment the host's begin comes. A begin sent while the
        // editor's change holds the time parameter's lock would record false and fail the test.
        lockFree.push_back(isFree(getParamCollector()->getParam(CString(Time))->sync));
    }
    void performEndParamEdit(int index) override { ends.push_back(index); }
};

// The fixture makes a separate editor root object tree that points back at the instance's root. It
// releases that tree before the base fixture tears down.
class ProductCoreEditor : public ProductCore {
protected:
    void SetUp() override
    {
        ProductCore::SetUp();
        // The loop-owner class is registered only when no creator with its tag exists yet. A later
        // test in the same run skips the registration. The editor tree's "ui" child is created
        // from this tag.
        if (!CObject::Creators.findNode(CString(CLoopOwner::Tag))) {
            ASSERT_EQ(CApplication::registerClass({CLoopOwner::Tag, &CLoopOwner::create, &CObject::registerHandlers}),
                      0);
        }
    }
    void TearDown() override
    {
        // The editor root is null when open never ran, so only a tree that open made is released.
        if (editorRoot)
            editorRoot->release();
        drainLoop();
        ProductCore::TearDown();
    }

    CAudioInterfaceClient* open(BracketCore& core)
    {
        instanceRoot = core.getRootObject();
        editorRoot = new CObject;
        editorRoot->initRoot();
        editorRoot->setNotifyServer(new CNotifyServer);
        // The connector root is passed as the address of the fixture field, not as its value. For
        // that reason instanceRoot is a member that outlives the editor tree, not a local of open.
        editorRoot->setAttributePlain<void*>("BaseConnectorRootPtr", static_cast<void*>(&instanceRoot), false);
        CObject* ui = nullptr;
        EXPECT_EQ(editorRoot->addChild(ui, CString(CLoopOwner::Tag), CString("ui"), false), 0);
        CObject* connector = nullptr;
        EXPECT_EQ(ui->addChild(connector, CString(CParamInterfaceClientConnectorUni::Tag),
                               CString("interface-client-connector"), false),
                  0);
        // The connector is pointed at the instance tree's interface base connector by path. The
        // init test shows that the core's own base connector is that same object.
        connector->setAttribute("base-connector", "plugin.interface-base-connector", false);
        EXPECT_EQ(connector->init(), 0);
        CObject* client = nullptr;
        EXPECT_EQ(ui->addChild(client, CString(CAudioInterfaceClient::Tag), CString("interface-client"), false), 0);
        // The client names the connector that was added and initialised just above. That is why
        // the connector's init comes before the client's.
        client->setAttribute("client-connector", "^interface-client-connector", false);
        EXPECT_EQ(client->init(), 0);
        // Returns null when the created child is not an interface client. The test asserts against
        // that.
        return dynamic_cast<CAudioInterfaceClient*>(client);
    }

    CObject* instanceRoot = nullptr;
    CObject* editorRoot = nullptr;
};

} // namespace

TEST_F(ProductCoreEditor, EditsBracketTheHostsEditAndAnnouncementsArrive)
{
    BracketCore core;
    ASSERT_EQ(message(core.build()), "");
    CAudioInterfaceClient* client = open(core);
    ASSERT_NE(client, nullptr);
    RecordingParamListener time;
    int const id = client->listenParam(CString(Time), &time);
    EXPECT_NEAR(time.value(), value(core, Time), 1e-12);

    CAudioParam* param = core.getParamCollector()->getParam(CString(Time));
    // For a time of 2.0, the first change goes to 1.05 and the second to 1.155.
    double const target = value(core, Time) * 0.5 + 0.05;
    // Both changes are made under one undo step, so the host sees one begin and one end. It does
    // not see a bracket for each change.
    int const step = client->createUndoData(CString("Time"), false, -1);
    client->changeParam(id, OneValue(param->storage.info, target).change, step);
    client->changeParam(id, OneValue(param->storage.info, target * 1.1).change, step);
    client->submitUndoData(step, CString());
    EXPECT_EQ(core.begins, std::vector<int>({3}));
    EXPECT_EQ(core.ends, std::vector<int>({3}));
    EXPECT_EQ(core.lockFree, std::vector<bool>({true}));
    EXPECT_NEAR(time.value(), value(core, Time), 1e-12);

    // The core's sample rate reaches the client at once on this thread.
    core.updateSampleRate(96000.0);
    // No loop is drained first: the rate is already on the client when the update returns.
    EXPECT_EQ(client->sampleRate, 96000.0);
}
