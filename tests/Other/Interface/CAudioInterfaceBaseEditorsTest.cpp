// The audio interface base behind the in-process connector pair: editors
// that subscribe and go away, messages for every editor, and an editor's
// change under an open undo step reaching the core as a host edit.
#include <gtest/gtest.h>

#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamUndoData.h"
#include "Audio/Visualization/CAudioVizCollector.h"
#include "AudioInterfaceTestSupport.h"
#include "ParamInterfaceTestSupport.h"

using namespace ziqtest;
using ziq::test::changeOf;
using ziq::test::RealLayout;

namespace {

// Records the audio interface's own messages as well.
class CAudioRecordingClient : public CRecordingClient {
public:
    // The tag under which SetUp registers this class and openAudioEditor creates the client.
    static constexpr char const* Tag = "test:audio-interface-client";
    static ziq::CObject* create() { return new CAudioRecordingClient; }

    // Keeps the base client's handlers and adds the three audio-interface messages, each recorded
    // under its own name with whatever fields follow it.
    static void registerHandlers(ziq::CObjectHandlers& h)
    {
        CRecordingClient::registerHandlers(h);
        h.regEvent("clear-client", [](ziq::CObject* o) { return as(o)->record("clear-client"); });
        h.regEvent("start-viz", [](ziq::CObject* o) { return as(o)->record("start-viz"); });
        h.regEvent("update-sample-rate", [](ziq::CObject* o) { return as(o)->record("update-sample-rate"); });
    }

private:
    // Every handler registered above is only called on objects of this class, so the downcast
    // matches the object created by create.
    static CAudioRecordingClient* as(ziq::CObject* o) { return static_cast<CAudioRecordingClient*>(o); }

    // The name and the fields after it.
    long record(char const* name)
    {
        // Copies everything from the reader's current position to its end, so the recorded bytes
        // are the message's fields without its name; a sample-rate update gives 12 bytes.
        Received r;
        r.name = name;
        long long size = 0;
        long long position = 0;
        messageReader.getSize(size);
        messageReader.getPosition(position);
        r.bytes.resize(static_cast<size_t>(size - position));
        // Messages with no fields, such as clear-client or start-viz, record an empty byte list
        // and skip the read; a failed read returns its error and records nothing.
        if (!r.bytes.empty()) {
            if (long err = messageReader.read(r.bytes.data(), static_cast<int>(r.bytes.size())))
                return err;
        }
        received.push_back(r);
        return 0;
    }
};

} // namespace

// Adds a visualisation collector and an audio interface base beside the plain interface object, so
// editors connected through the fixture reach the audio messages.
class AudioInterfaceEditorsTest : public ParamInterfaceFixture {
protected:
    void SetUp() override
    {
        ParamInterfaceFixture::SetUp();
        using namespace ziq;
        // All four classes are registered by tag before add creates objects of them below.
        ensureClass(CAudioParamDef::Tag, &CAudioParamDef::create, &CAudioParamDef::registerHandlers);
        ensureClass(CAudioVizCollector::Tag, &CAudioVizCollector::create, &CAudioVizCollector::registerHandlers);
        ensureClass(CAudioInterfaceBase::Tag, &CAudioInterfaceBase::create, &CAudioInterfaceBase::registerHandlers);
        ensureClass(CAudioRecordingClient::Tag, &CAudioRecordingClient::create,
                    &CAudioRecordingClient::registerHandlers);
        // The shared object must have an "audio" child; the assertion stops SetUp before anything
        // is defined on a missing object.
        CObject* audio = shared->getNamedChild("audio");
        ASSERT_NE(audio, nullptr);
        defineEnableViz(audio);

        CObject* plugin = interface->getParent();
        // The collector is initialised before the audio interface because the interface's init
        // resolves "^viz-collector" and fails on a missing or wrong-typed object.
        viz = static_cast<CAudioVizCollector*>(add(plugin, "viz-collector", CAudioVizCollector::Tag));
        viz->setAttribute("env", "^audio-env", false);
        viz->setAttribute("param-collector", "^param-collector", false);
        initOk(viz);
        // Takes the connector over from the plain interface object.
        audioInterface = static_cast<CAudioInterfaceBase*>(add(plugin, "audio-interface", CAudioInterfaceBase::Tag));
        audioInterface->setAttribute("base-connector", "^interface-base-connector", false);
        audioInterface->setAttribute("param-collector", "^param-collector", false);
        audioInterface->setAttribute("viz-collector", "^viz-collector", false);
        initOk(audioInterface);
        // The provider is set only after init; without it the interface answers no requests and
        // sends no counts.
        audioInterface->setDataProvider(&provider);
    }

    void TearDown() override
    {
        audioInterface->releaseBridges();
        ParamInterfaceFixture::TearDown();
    }

    // Initialises with the failure's text shown.
    static void initOk(ziq::CObject* o)
    {
        // gtest streams the message only when the check fails, so lines[0] is read only when there
        // is at least one line.
        auto const lines = takeLines(o->init());
        EXPECT_TRUE(lines.empty()) << lines[0];
        EXPECT_EQ(o->initAttrs(), 0);
        EXPECT_EQ(o->initChilds(), 0);
    }

    // An editor whose client also takes the audio interface's messages.
    Editor& openAudioEditor()
    {
        // Replaces the editor's plain client with a recording one under the same owner, giving it
        // the connector and client id; the connector's client is swapped while its lock is held.
        Editor& e = openEditor();
        ziq::CObject* owner = e.client->getParent();
        auto* client = static_cast<CAudioRecordingClient*>(add(owner, "audio-client", CAudioRecordingClient::Tag));
        init(client);
        client->clientConnector = e.connector;
        client->clientId = e.connector->clientId;
        {
            ziq::CSyncKeeper lock(e.connector->connectorSync);
            e.connector->client = client;
        }
        e.client = client;
        return e;
    }

    // Applies pending attachments first, then returns the named source's total listener count, or
    // -1 when no such source exists.
    int listenersAfterNextBlock(char const* name)
    {
        viz->updateAttachments();
        auto* node = viz->sources.findNode(ziq::CString(name));
        return node ? node->value.totalCount : -1;
    }

    // The names of the editor's received messages, in the order they arrived.
    static std::vector<std::string> names(Editor& e)
    {
        std::vector<std::string> out;
        for (auto const& r : e.received())
            out.push_back(r.name);
        return out;
    }

    ziq::CAudioVizCollector* viz = nullptr;
    ziq::CAudioInterfaceBase* audioInterface = nullptr;
    FakeDataProvider provider;
};

TEST_F(AudioInterfaceEditorsTest, AnEditorThatGoesAwayStopsCountingAndHearsNoMore)
{
    Editor& a = openAudioEditor();
    Editor& b = openAudioEditor();
    // The second editor gets client id 1, which the broadcasts and replies below are checked
    // against.
    ASSERT_EQ(b.connector->clientId, 1);
    ASSERT_TRUE(a.send(Msg("listen-viz").i32(-1).str("meter").i32(1).bytes()));
    ASSERT_TRUE(b.send(Msg("listen-viz").i32(-1).str("meter").i32(65537).bytes()));
    EXPECT_EQ(listenersAfterNextBlock("meter"), 2);

    // Client id -1 reaches every connected editor, so both record start-viz.
    audioInterface->startViz(-1);
    EXPECT_EQ(names(a), (std::vector<std::string>{"start-viz"}));
    EXPECT_EQ(names(b), (std::vector<std::string>{"start-viz"}));

    // The editor unsubscribes as it closes, then its connection goes.
    ASSERT_TRUE(b.send(Msg("unlisten-viz").i32(65537).bytes()));
    closeEditor(b);
    // Only the first editor's listener remains after the second unsubscribes and closes.
    EXPECT_EQ(listenersAfterNextBlock("meter"), 1);

    audioInterface->clearClient();
    ASSERT_TRUE(a.send(Msg("request-sample-rate").i32(0).bytes()));
    // The closed editor receives neither the clear-client broadcast nor anything after it.
    EXPECT_EQ(names(a), (std::vector<std::string>{"start-viz", "clear-client", "update-sample-rate"}));
    EXPECT_EQ(names(b), (std::vector<std::string>{"start-viz"}));
    // Counter 1, then 44100 Hz.
    Bytes const rate = a.received().back().bytes;
    // A 4-byte counter followed by an 8-byte rate.
    ASSERT_EQ(rate.size(), 12u);
    // The first sample-rate message carries counter 1, stored low byte first.
    EXPECT_EQ(Bytes(rate.begin(), rate.begin() + 4), (Bytes{1, 0, 0, 0}));
}

TEST_F(AudioInterfaceEditorsTest, AChangeUnderAnOpenStepBeginsTheHostEditAtTheCore)
{
    ziq::CAudioParam* gain = define("plugin.modMain.gain", described("gain", {{0.5}, {0.25, 0.75}}, true));
    Editor& e = openAudioEditor();
    ASSERT_TRUE(e.send(Msg("listen-param").str("plugin.modMain.gain").i32(1).bytes()));
    // Opens undo step 5 directly, so the changes below run under an open step.
    audioInterface->openUndoSteps.insertNode(5)->value.reset(
        new ziq::CAudioParamUndoData(ziq::CString("Edit"), false, 0));

    // Both changes name undo step 5.
    ASSERT_TRUE(e.send(Msg("change-param").i32(1).i32(5).change(changeOf(RealLayout, 1, 1, {0.5})).bytes()));
    ASSERT_TRUE(e.send(Msg("change-param").i32(1).i32(5).change(changeOf(RealLayout, 1, 1, {0.6})).bytes()));
    // Two changes under one open step begin the host edit once, and the provider records one
    // edited parameter.
    EXPECT_EQ(provider.log, (std::vector<std::string>{"begin g1 e1"}));
    EXPECT_EQ(provider.editedParams, (std::vector<ziq::CAudioParam*>{gain}));
}
