#pragma once
// The editor protocol in tests: an instance tree with its collector, base
// connector and interface object, editor trees whose client connectors find
// it through "BaseConnectorRootPtr", and an editor-side client that records
// every message the audio side sends it.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamUndoData.h"
#include "Audio/ParamTestSupport.h"
#include "Audio/ParamWriteTestSupport.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/ObjectTestSupport.h"
#include "Other/Interface/CParamInterfaceBase.h"
#include "Other/Interface/CParamInterfaceBaseConnectorUni.h"
#include "Other/Interface/CParamInterfaceClient.h"
#include "Other/Interface/CParamInterfaceClientConnectorUni.h"
#include "Other/Interface/CParamInterfaceListener.h"
#include "EditorMessageSupport.h"
#include "Other/Interface/CParamInterfaceMessage.h"

namespace ziqtest {

// What the editor side received, decoded for the parameter messages.
struct Received {
    std::string name;
    int listenerId = 0;
    bool described = false; // update-param-info: the description record was not empty
    std::string paramName;  // update-param-info: the description's name
    bool hasChange = false;
    int group = -1, first = -1, count = -1;
    bool setCount = false;
    std::vector<double> values;
    std::vector<std::string> texts; // string parameters: the text of each element
    Bytes bytes;                    // the whole message
};

// The editor's interface as far as the tests need it: records every message.
class CRecordingClient : public ziq::CParamInterfaceClient {
public:
    static constexpr char const* Tag = "test:param-interface-client";
    static ziq::CObject* create() { return new CRecordingClient; }

    std::vector<Received> received;
    // Runs inside "nested", between its two fields.
    std::function<void()> duringNested;

    // The fixture binds it by hand; nothing is requested or unsubscribed.
    long init() override { return ziq::CObject::init(); }
    void releaseBridges() override { ziq::CObject::releaseBridges(); }

    static void registerHandlers(ziq::CObjectHandlers& h)
    {
        ziq::CObject::registerHandlers(h);
        h.regEvent("update-param", [](ziq::CObject* o) { return as(o)->onParam(false); });
        h.regEvent("update-param-info", [](ziq::CObject* o) { return as(o)->onParam(true); });
        h.regEvent("update-undo-history", [](ziq::CObject* o) { return as(o)->onOther("update-undo-history"); });
        h.regEvent("update-registry", [](ziq::CObject* o) { return as(o)->onOther("update-registry"); });
        h.regEvent("registry-data", [](ziq::CObject* o) { return as(o)->onOther("registry-data"); });
        h.regEvent("note", [](ziq::CObject* o) { return as(o)->onOther("note"); });
        h.regEvent("nested", [](ziq::CObject* o) { return as(o)->onNested(); });
    }

    // The received messages of one name.
    std::vector<Received> named(char const* name) const
    {
        std::vector<Received> out;
        for (auto const& r : received)
            if (r.name == name)
                out.push_back(r);
        return out;
    }

private:
    static CRecordingClient* as(ziq::CObject* o) { return static_cast<CRecordingClient*>(o); }

    Bytes wholeMessage()
    {
        long long size = 0;
        long long position = 0;
        messageReader.getSize(size);
        messageReader.getPosition(position);
        unsigned char const* at = messageReader.getDataPtr();
        if (!at)
            return {};
        unsigned char const* start = at - position;
        return Bytes(start, start + size);
    }

    long onOther(char const* name)
    {
        Received r;
        r.name = name;
        r.bytes = wholeMessage();
        received.push_back(r);
        return 0;
    }

    // Two i32 fields, read before and after whatever runs in between.
    long onNested()
    {
        int a = 0, b = 0;
        if (long err = messageReader.readInt32(a))
            return err;
        if (duringNested)
            duringNested();
        if (long err = messageReader.readInt32(b))
            return err;
        Received r;
        r.name = "nested";
        r.values = {double(a), double(b)};
        received.push_back(r);
        return 0;
    }

    long onParam(bool withInfo)
    {
        Received r;
        r.name = withInfo ? "update-param-info" : "update-param";
        r.bytes = wholeMessage();
        if (long err = messageReader.readInt32(r.listenerId))
            return err;
        bool withChange = true;
        if (withInfo) {
            ziq::CAudioParamInfo info;
            if (long err = info.load(messageReader))
                return err;
            r.described = info.isDefined;
            r.paramName = narrow(info.name);
            int flag = 0;
            if (long err = messageReader.readInt32(flag))
                return err;
            withChange = flag != 0;
        }
        if (withChange) {
            ziq::CAudioParamChangeData change;
            ziq::CAudioParamChangeData::CLoader loader;
            if (long err = loader.load(messageReader, change, nullptr))
                return err;
            r.hasChange = true;
            r.group = change.group;
            r.first = change.firstElement;
            r.count = change.elementCount;
            r.setCount = change.isSetCount;
            r.values.assign(change.values, change.values + change.elementCount * change.info.elementSize);
            if (change.info.dataType == ziq::CAudioParamStorageInfo::DataString && change.data)
                for (double v : r.values)
                    r.texts.push_back(narrow(change.data->getString(ziq::CAudioParamData::idOfValue(v))));
        }
        received.push_back(r);
        return 0;
    }
};

// The interface object with its host edit brackets recorded; it registers
// with its base connector as the audio interface does once it has a data
// provider.
class CTestInterfaceBase : public ziq::CParamInterfaceBase {
public:
    static constexpr char const* Tag = "test:param-interface-base";
    static ziq::CObject* create() { return new CTestInterfaceBase; }

    std::vector<std::string> edits;                 // "begin <param> g<group> e<element>"
    std::function<void(ziq::CAudioParam*)> onBegin; // runs before a begin is recorded

    void beginParamEdit(ziq::CAudioParam* param, int group, int element) override
    {
        if (onBegin)
            onBegin(param);
        edits.push_back("begin " + narrow(param->getName()) + " g" + std::to_string(group) + " e" +
                        std::to_string(element));
    }
    void endParamEdit(ziq::CAudioParam* param, int group, int element) override
    {
        edits.push_back("end " + narrow(param->getName()) + " g" + std::to_string(group) + " e" +
                        std::to_string(element));
    }

    void registerWithConnector() { baseConnector->setBaseObject(this); }
};

// Queues the events handed to an editor's thread until the test delivers
// them on its own thread, as the editor's run loop would.
class CQueueBridge : public ziq::CObjectEventBridge {
public:
    ~CQueueBridge() override
    {
        for (auto* m : queue)
            delete m;
    }

    long bridgeEvent(ziq::CAttributeMap const& attributes) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(new ziq::CAttributeMap(attributes));
        return 0;
    }

    int size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(queue.size());
    }

    // Runs every queued event on its listener; the results in order.
    std::vector<long> deliver(ziq::CObject* root)
    {
        std::vector<ziq::CAttributeMap*> taken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken.swap(queue);
        }
        std::vector<long> results;
        for (auto* m : taken) {
            ziq::CObject* target = root->findObjectInternal((*m)["listener"].getString());
            if (target)
                results.push_back(target->runEvent((*m)["listener-proc"].getString(), *m));
            delete m;
        }
        return results;
    }

private:
    std::mutex mutex;
    std::vector<ziq::CAttributeMap*> queue;
};

// One open editor: its root (a thread owner of the test's thread), its
// client connector and its recording client.
struct Editor {
    ziq::CObject* root = nullptr;
    ziq::CParamInterfaceClientConnectorUni* connector = nullptr;
    CRecordingClient* client = nullptr;
    CQueueBridge* bridge = nullptr;

    // Sends one request the way the editor's interface does.
    bool send(Bytes const& bytes)
    {
        ziq::CParamMessageBuffer buffer;
        fill(buffer, bytes);
        return connector->sendDataToBase(buffer);
    }
    std::vector<Received>& received() { return client->received; }
};

class ParamInterfaceFixture : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        using namespace ziq;
        ensureClass(CAudioEnv::Tag, &CAudioEnv::create, &CAudioEnv::registerHandlers);
        ensureClass(CAudioParamCollector::Tag, &CAudioParamCollector::create, &CAudioParamCollector::registerHandlers);
        ensureClass(CParamInterfaceBaseConnectorUni::Tag, &CParamInterfaceBaseConnectorUni::create,
                    &CObject::registerHandlers);
        ensureClass(CParamInterfaceClientConnectorUni::Tag, &CParamInterfaceClientConnectorUni::create,
                    &CParamInterfaceClientConnector::registerHandlers);
        ensureClass(CTestInterfaceBase::Tag, &CTestInterfaceBase::create, &CParamInterfaceBase::registerHandlers);
        ensureClass(CRecordingClient::Tag, &CRecordingClient::create, &CRecordingClient::registerHandlers);

        ensureClass(CNumConverter::Tag, &CNumConverter::create, &CObject::registerHandlers);
        build(add(add(shared, "audio"), "paramcvt"), "num", CNumConverter::Tag);

        audioRoot = makeRoot();
        ziq::CObject* plugin = add(audioRoot, "plugin");
        init(add(plugin, "audio-env", CAudioEnv::Tag));
        ziq::CObject* collectorObject = add(plugin, "param-collector", CAudioParamCollector::Tag);
        collectorObject->setAttribute("env", "^audio-env", false);
        init(collectorObject);
        collector = static_cast<CAudioParamCollector*>(collectorObject);
        baseConnector = static_cast<CParamInterfaceBaseConnectorUni*>(
            add(plugin, "interface-base-connector", CParamInterfaceBaseConnectorUni::Tag));
        init(baseConnector);
        interface = static_cast<CTestInterfaceBase*>(add(plugin, "interface-base", CTestInterfaceBase::Tag));
        interface->setAttribute("base-connector", "^interface-base-connector", false);
        interface->setAttribute("param-collector", "^param-collector", false);
        interface->setAttribute("undo-count-max", "32", false);
        init(interface);
        interface->registerWithConnector();
    }

    void TearDown() override
    {
        for (auto it = editors.rbegin(); it != editors.rend(); ++it) {
            if (it->connector)
                it->connector->release();
        }
        TreeFixture::TearDown();
        for (auto& e : editors)
            delete e.bridge;
        editors.clear();
    }

    static void init(ziq::CObject* o)
    {
        EXPECT_EQ(o->init(), 0);
        EXPECT_EQ(o->initAttrs(), 0);
        EXPECT_EQ(o->initChilds(), 0);
    }

    // A new editor whose connector registers with the instance's base
    // connector through the root pointer, as the editor view sets it up.
    Editor& openEditor()
    {
        Editor e;
        e.root = makeRoot();
        e.root->setAttributePlain<void*>("BaseConnectorRootPtr", static_cast<void*>(&audioRoot), false);
        e.bridge = new CQueueBridge;
        ziq::CObject* owner = addThreadOwner(e.root, "editor", e.bridge);
        e.connector = static_cast<ziq::CParamInterfaceClientConnectorUni*>(
            add(owner, "interface-client-connector", ziq::CParamInterfaceClientConnectorUni::Tag));
        e.connector->setAttribute("base-connector", "plugin.interface-base-connector", false);
        init(e.connector);
        e.client = static_cast<CRecordingClient*>(add(owner, "interface-client", CRecordingClient::Tag));
        init(e.client);
        e.client->clientConnector = e.connector;
        e.client->clientId = e.connector->clientId;
        e.connector->client = e.client;
        editors.push_back(e);
        return editors.back();
    }

    // Closes an editor's connection as its document's release does.
    void closeEditor(Editor& e)
    {
        e.connector->release();
        e.connector = nullptr;
    }

    // A real description with the shared tree's converter, so that an
    // editor can read it back; `groups` are the default groups.
    static ziq::CAudioParamInfo described(char const* name, std::vector<std::vector<double>> const& groups,
                                          bool storable = false)
    {
        ziq::CAudioParamInfo info = ziq::test::describe(name, groups, storable);
        info.converterNames.add(ziq::CString("audio.paramcvt.num"));
        EXPECT_EQ(info.parseConverterNames(), 0);
        return info;
    }

    static ziq::CAudioParamInfo describedText(char const* name, char const* text)
    {
        ziq::CAudioParamInfo info = ziq::test::describeText(name, text);
        info.converterNames.add(ziq::CString("audio.paramcvt.num"));
        EXPECT_EQ(info.parseConverterNames(), 0);
        return info;
    }

    // A parameter defined as the process definitions define it.
    ziq::CAudioParam* define(char const* name, ziq::CAudioParamInfo const& info)
    {
        ziq::CAudioParam* p = collector->getParam(ziq::CString(name));
        p->assignParamInfo(info, nullptr, ziq::CAudioParamDist{nullptr, nullptr, true});
        return p;
    }

    static std::vector<double> values(ziq::CAudioParam* p, int group)
    {
        ziq::CSyncKeeper lock(p->sync);
        int const n = p->storage.getElementCount(group) * p->storage.info.elementSize;
        double const* v = p->storage.getGroupValues(group);
        return v ? std::vector<double>(v, v + n) : std::vector<double>();
    }

    ziq::CObject* audioRoot = nullptr;
    ziq::CAudioParamCollector* collector = nullptr;
    ziq::CParamInterfaceBaseConnectorUni* baseConnector = nullptr;
    CTestInterfaceBase* interface = nullptr;
    std::deque<Editor> editors; // references stay valid as editors open
};

} // namespace ziqtest
