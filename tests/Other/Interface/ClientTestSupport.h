/*
 * Test helpers for the editor's interface client. Two listeners turn each parameter or registry
 * callback into a short text line, and the parameter listener also keeps the latest value of each
 * element. RecordingClientConnector keeps every request's bytes and returns a fixed result instead
 * of passing them on. EditorTreeFixture builds one tree: a thread owner on a CQueueBridge holds
 * the recording connector and a real CAudioInterfaceClient, and can add a visualisation exchange.
 * The tree is released in reverse of how it was built. ClientFixture adds real
 * CParamInterfaceClient editors to the audio-side fixture and closes them before that fixture
 * tears down.
 */
#pragma once
// The editor's own interface client in tests: listeners that record what
// they are told, a connector that records what is sent, and editors whose
// client is the real one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Registry/CAudioPreset.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Threads/CSyncObject.h"
#include "Core/StringTestSupport.h"
#include "EditorMessageSupport.h"
#include "Core/Threads/CTimer.h"
#include "Core/MainLoopTestSupport.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "Other/Interface/CVizExchange.h"
#include "Other/Interface/CParamInterfaceClient.h"
#include "Other/Interface/CParamInterfaceClientConnector.h"
#include "Other/Interface/CParamInterfaceListener.h"
#include "ParamInterfaceTestSupport.h"

namespace ziqtest {

// Records the calls a parameter subscription makes; "info <name>",
// "change g<group> <first>+<count>", and the last values of each group.
class RecordingParamListener : public ziq::CParamInterfaceParamListener {
public:
    std::vector<std::string> calls;
    // Indexed by group, then by element. It grows as changes arrive, so a gap holds 0.0 until its
    // own change comes.
    std::vector<std::vector<double>> groups; // as last changed
    std::function<void(ziq::CAudioParamChangeData const&)> onChange;

    long onParamInfoChange(ziq::CInputStream& stream) override
    {
        ziq::CAudioParamInfo info;
        if (long err = info.load(stream))
            return err;
        calls.push_back("info " + narrow(info.name));
        return 0;
    }

    void onParamChange(ziq::CAudioParamChangeData const& change) override
    {
        calls.push_back("change g" + std::to_string(change.group) + " " + std::to_string(change.firstElement) + "+" +
                        std::to_string(change.elementCount));
        // Only changes that have values, one number per element, and a group from 0 to 63 are
        // stored. For example, group 2, first element 3, count 2 resizes groups to 3 and that
        // group to 5, then sets elements 3 and 4.
        if (change.group >= 0 && change.group < 64 && change.values && change.info.elementSize == 1) {
            if (groups.size() <= size_t(change.group))
                groups.resize(size_t(change.group) + 1);
            auto& g = groups[size_t(change.group)];
            if (g.size() < size_t(change.firstElement + change.elementCount))
                g.resize(size_t(change.firstElement + change.elementCount));
            for (int e = 0; e < change.elementCount; ++e)
                g[size_t(change.firstElement + e)] = change.values[e];
        }
        // Runs after the call and the values are recorded, so the callback already sees the new
        // values.
        if (onChange)
            onChange(change);
    }

    // Returns -1.0 for a group or element no change has reached. For example, value(1, 0) gives
    // -1.0 while only group 0 has been changed.
    double value(int group = 0, int element = 0) const
    {
        if (size_t(group) >= groups.size() || size_t(element) >= groups[size_t(group)].size())
            return -1.0;
        return groups[size_t(group)][size_t(element)];
    }
};

// Records the calls of a registry subscription.
class RecordingRegistryListener : public ziq::CParamInterfaceRegistryListener {
public:
    struct Change {
        bool factory;
        std::string registryId;
        std::vector<std::string> names;
        int index;
    };
    std::vector<std::string> calls; // "attach", "change", "preset <tag>", "bank <tag>"
    std::vector<Change> changes;
    std::vector<std::string> presetNames;

    void onRegistryAttach() override { calls.push_back("attach"); }
    void onRegistryChange(bool factory, ziq::CString const& registryId,
                          ziq::CStructArray<ziq::CString, 32> const& names, int index) override
    {
        // The names are kept as narrow copies, in array order, for as many items as the array
        // reports.
        Change c{factory, narrow(registryId), {}, index};
        for (int i = 0; i < names.getItemCount(); ++i)
            c.names.push_back(narrow(names[i]));
        changes.push_back(c);
        calls.push_back("change");
    }
    long onRegistryPresetData(int tag, ziq::CAudioPreset const& preset) override
    {
        calls.push_back("preset " + std::to_string(tag));
        presetNames.push_back(narrow(preset.name));
        return 0;
    }
    long onRegistryBankData(int tag, ziq::CAudioPresetBank const&) override
    {
        calls.push_back("bank " + std::to_string(tag));
        return 0;
    }
};

// A connector that keeps the bytes of every request and answers `result`.
class RecordingClientConnector : public ziq::CParamInterfaceClientConnector {
public:
    std::vector<Bytes> sent;
    // Returned for every send. Set it to false to make each request fail while its bytes are still
    // kept.
    bool result = true;
    bool sendDataToBase(ziq::CParamMessageBuffer& data) override
    {
        sent.push_back(bytesOf(data));
        return result;
    }
};

// A change of one value of a one-number element.
struct OneValue {
    double value;
    ziq::CAudioParamChangeData change;
    OneValue(ziq::CAudioParamStorageInfo const& info, double v, int group = 0, int element = 0) : value(v)
    {
        change.group = group;
        change.firstElement = element;
        change.elementCount = 1;
        change.info = info;
        // Points at this object's own value, which is why copying is deleted: a copy would still
        // point at the original's value.
        change.values = &value;
    }
    OneValue(OneValue const&) = delete;
};

// Whether another thread could take the lock now, that is whether no
// thread holds it.
inline bool isFree(ziq::CSyncObject& lock)
{
    bool free = false;
    // The probe runs on its own thread and gives the lock back at once if it got it, so the lock
    // is left as it was found.
    std::thread probe([&] {
        free = lock.tryLock();
        if (free)
            lock.unlock();
    });
    // The join comes before free is read, so the probe's write is complete.
    probe.join();
    return free;
}

class TaggedRecordingConnector : public RecordingClientConnector {
public:
    static constexpr char const* Tag = "test:recording-client-connector";
    static ziq::CObject* create() { return new TaggedRecordingConnector; }
};

// An editor tree of its own: a thread owner of this thread, a connector
// that records the requests and the audio interface client, and (when
// made) the visualisation exchange; the main loop runs on the manual clock.
class EditorTreeFixture : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        // The clock is switched before draining, so events left by earlier fixtures are run now
        // and not during the test.
        useManualLoopClock();
        drainLoop();
        ensureClass(ziq::CTimer::Tag, &ziq::CTimer::create, &ziq::CTimer::registerHandlers);
        ensureClass(ziq::CVizExchange::Tag, &ziq::CVizExchange::create, &ziq::CVizExchange::registerHandlers);
        ensureClass(ziq::CAudioInterfaceClient::Tag, &ziq::CAudioInterfaceClient::create,
                    &ziq::CAudioInterfaceClient::registerHandlers);
        // The recording connector is registered with the base connector class's handlers under its
        // own tag.
        ensureClass(TaggedRecordingConnector::Tag, &TaggedRecordingConnector::create,
                    &ziq::CParamInterfaceClientConnector::registerHandlers);
        root = makeRoot();
        owner = addThreadOwner(root, "ui", &bridge);
        connector = static_cast<TaggedRecordingConnector*>(
            add(owner, "interface-client-connector", TaggedRecordingConnector::Tag));
        // Set by hand because this connector is never registered with a base connector.
        connector->clientId = 1;
        client =
            static_cast<ziq::CAudioInterfaceClient*>(add(owner, "interface-client", ziq::CAudioInterfaceClient::Tag));
        // Names the sibling connector added under the same owner just above, so the connector must
        // exist before init.
        client->setAttribute("client-connector", "^interface-client-connector", false);
        ASSERT_EQ(client->init(), 0);
    }

    // Released in reverse of building: exchange, client, connector. The loop is then drained so
    // work queued by the releases runs before the tree goes.
    void TearDown() override
    {
        if (exchange)
            exchange->release();
        client->release();
        connector->release();
        drainLoop();
        TreeFixture::TearDown();
    }

    // A null fps or timeout leaves that attribute unset. Uses EXPECT, not ASSERT, because the
    // method returns a value.
    ziq::CVizExchange* makeExchange(char const* fps, char const* timeout)
    {
        exchange = static_cast<ziq::CVizExchange*>(add(owner, "viz-exchange", ziq::CVizExchange::Tag));
        exchange->setAttribute("timer-tag", "core:timer", false);
        exchange->setAttribute("interface-client", "^interface-client", false);
        if (fps)
            exchange->setAttribute("viz-fps", fps, false);
        if (timeout)
            exchange->setAttribute("inactive-timeout", timeout, false);
        EXPECT_EQ(exchange->init(), 0);
        return exchange;
    }

    int sentNamed(char const* name)
    {
        int n = 0;
        // The prefix is the encoded name alone. A request counts when its bytes begin with it, and
        // shorter requests are skipped.
        Bytes const prefix = Msg(name).bytes();
        for (auto const& m : connector->sent)
            n += m.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), m.begin());
        return n;
    }

    // Runs a reply on the client as its connector does.
    void reply(Bytes const& bytes)
    {
        ziq::CParamMessageBuffer buffer;
        fill(buffer, bytes);
        // Reads the reply through the client's own message reader, so the client handles it as it
        // would a connector's reply.
        EXPECT_EQ(ziq::runMessage(*client, client->messageReader, ziq::CMemoryReader(buffer)), 0);
    }

    CQueueBridge bridge;
    ziq::CObject* root = nullptr;
    ziq::CObject* owner = nullptr;
    TaggedRecordingConnector* connector = nullptr;
    ziq::CAudioInterfaceClient* client = nullptr;
    ziq::CVizExchange* exchange = nullptr;
};

// The protocol fixture with editors whose interface client is the real one.
class ClientFixture : public ParamInterfaceFixture {
protected:
    struct ClientEditor {
        ziq::CObject* root = nullptr;
        ziq::CParamInterfaceClientConnectorUni* connector = nullptr;
        ziq::CParamInterfaceClient* client = nullptr;
        CQueueBridge* bridge = nullptr;
        // Runs what waits for the editor's event bridge.
        void deliver()
        {
            // Each queued event's result must be 0. Events whose listener is not found give no
            // result.
            for (long err : bridge->deliver(root))
                EXPECT_EQ(err, 0);
        }
    };

    static constexpr char const* ClientTag = "test:editor-client";

    void SetUp() override
    {
        ParamInterfaceFixture::SetUp();
        // The factory makes a plain CParamInterfaceClient, so the editors use the real client
        // code, not a recording subclass.
        ensureClass(
            ClientTag, [] { return static_cast<ziq::CObject*>(new ziq::CParamInterfaceClient); },
            &ziq::CParamInterfaceClient::registerHandlers);
    }

    void TearDown() override
    {
        // Closed newest first, before the audio side tears down. The bridges are deleted only
        // afterwards, because the editors' thread owners were given them.
        for (auto it = clients.rbegin(); it != clients.rend(); ++it)
            closeClient(*it);
        ParamInterfaceFixture::TearDown();
        for (auto& e : clients)
            delete e.bridge;
        clients.clear();
    }

    ClientEditor& openClient()
    {
        ClientEditor e;
        e.root = makeRoot();
        // Holds the address of audioRoot, so the connector can reach the audio tree's base
        // connector by its path.
        e.root->setAttributePlain<void*>("BaseConnectorRootPtr", static_cast<void*>(&audioRoot), false);
        e.bridge = new CQueueBridge;
        ziq::CObject* owner = addThreadOwner(e.root, "editor", e.bridge);
        e.connector = static_cast<ziq::CParamInterfaceClientConnectorUni*>(
            add(owner, "interface-client-connector", ziq::CParamInterfaceClientConnectorUni::Tag));
        e.connector->setAttribute("base-connector", "plugin.interface-base-connector", false);
        // The connector is initialised first, since the client is then pointed at it and
        // initialised.
        init(e.connector);
        e.client = static_cast<ziq::CParamInterfaceClient*>(add(owner, "interface-client", ClientTag));
        e.client->setAttribute("client-connector", "^interface-client-connector", false);
        init(e.client);
        clients.push_back(e);
        return clients.back();
    }

    // As the editor document's release does: the client, then its connector.
    void closeClient(ClientEditor& e)
    {
        if (e.client)
            e.client->release();
        if (e.connector)
            e.connector->release();
        // Nulled so that the close in TearDown skips an editor that a test has already closed.
        e.client = nullptr;
        e.connector = nullptr;
    }

    // A deque, so references returned by openClient stay valid as more editors open.
    std::deque<ClientEditor> clients;
};

} // namespace ziqtest
