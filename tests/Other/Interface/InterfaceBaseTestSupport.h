#pragma once
// The audio side of the editor protocol in tests: the product's parameters
// and registries around a parameter interface object and an in-process base
// connector, editors whose connectors keep every message the audio side
// sends them, and messages built and read field by field.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "Audio/Params/CAudioParamUndoData.h"
#include "Audio/RegistryTestSupport.h"
#include "Core/Streams/CMemoryReader.h"
#include "Other/Interface/CParamInterfaceBase.h"
#include "Other/Interface/CParamInterfaceBaseConnectorUni.h"
#include "Other/Interface/CParamInterfaceClientConnector.h"
#include "Other/Interface/CParamInterfaceMessage.h"

// Kept apart from the parameter message tests' helpers of the same names.
namespace ziqtest::iface {

// The interface object of the tests: records the host edit brackets as
// "begin|end name group element".
class EditRecordingBase : public ziq::CParamInterfaceBase {
public:
    static constexpr char const* Tag = "test:interface-base";
    static ziq::CObject* create() { return new EditRecordingBase; }

    std::vector<std::string> edits;
    // Runs after an edit end is recorded, as a host's handler would run.
    std::function<void()> afterEnd;

    void beginParamEdit(ziq::CAudioParam* param, int group, int element) override
    {
        record("begin", param, group, element);
    }
    void endParamEdit(ziq::CAudioParam* param, int group, int element) override
    {
        record("end", param, group, element);
        if (afterEnd)
            afterEnd();
    }

private:
    void record(char const* what, ziq::CAudioParam* param, int group, int element)
    {
        std::string name = param && param->name ? narrow(*param->name) : std::string("?");
        edits.push_back(std::string(what) + " " + name + " " + std::to_string(group) + " " + std::to_string(element));
    }
};

// A message from the audio side, read field by field.
class ReceivedMessage {
public:
    std::string name;

    explicit ReceivedMessage(ziq::CParamMessageBuffer const& buffer)
        : bytes(buffer.getData(), buffer.getData() + buffer.getSize()), reader(bytes.data(), int(bytes.size()))
    {
        ziq::CString text;
        EXPECT_EQ(reader.readString(text), 0);
        name = narrow(text);
    }
    ReceivedMessage(ReceivedMessage const& other)
        : name(other.name), bytes(other.bytes), reader(bytes.data(), int(bytes.size()))
    {
        long long at = 0;
        ziq::CMemoryReader(other.reader).getPosition(at);
        reader.setPosition(at);
    }

    int i32()
    {
        int v = -12345;
        EXPECT_EQ(reader.readInt32(v), 0) << name;
        return v;
    }
    std::string str()
    {
        ziq::CString text;
        EXPECT_EQ(reader.readString(text), 0) << name;
        return narrow(text);
    }
    std::vector<std::string> strings(int count)
    {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i)
            out.push_back(str());
        return out;
    }
    // The bytes not read yet.
    std::string rest()
    {
        long long at = 0;
        reader.getPosition(at);
        return std::string(bytes.begin() + at, bytes.end());
    }
    ziq::CMemoryReader& stream() { return reader; }

private:
    std::vector<unsigned char> bytes;
    ziq::CMemoryReader reader;
};

// "update-undo-history" as read.
struct UndoHistory {
    int position = -1;
    std::vector<std::string> names;
    bool operator==(UndoHistory const&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, UndoHistory const& h)
{
    os << "position " << h.position << " [";
    for (auto const& n : h.names)
        os << " '" << n << "'";
    return os << " ]";
}

// "update-registry" as read.
struct RegistryNames {
    int listenerId = 0;
    int list = -1;
    std::string registryId;
    int current = -2;
    std::vector<std::string> names;
};

// An editor's connector: keeps what arrives; nothing runs it.
class RecordingClient : public ziq::CParamInterfaceClientConnector {
public:
    bool sendDataToBase(ziq::CParamMessageBuffer&) override { return false; }

    // Everything received since the last call, in arrival order.
    std::vector<ReceivedMessage> take()
    {
        std::vector<ReceivedMessage> out;
        std::deque<ziq::CParamMessageBuffer> list;
        takePending(list);
        for (auto const& m : list)
            out.emplace_back(m);
        return out;
    }

    // The names of the messages received since the last call.
    std::vector<std::string> takeNames()
    {
        std::vector<std::string> out;
        for (auto const& m : take())
            out.push_back(m.name);
        return out;
    }
};

inline UndoHistory readUndoHistory(ReceivedMessage m)
{
    EXPECT_EQ(m.name, "update-undo-history");
    UndoHistory h;
    h.position = m.i32();
    h.names = m.strings(m.i32());
    EXPECT_EQ(m.rest(), "");
    return h;
}

inline RegistryNames readRegistryNames(ReceivedMessage m)
{
    EXPECT_EQ(m.name, "update-registry");
    RegistryNames r;
    r.listenerId = m.i32();
    r.list = m.i32();
    r.registryId = m.str();
    r.current = m.i32();
    r.names = m.strings(m.i32());
    EXPECT_EQ(m.rest(), "");
    return r;
}

// One field of an editor's message: an i32 or a string.
using Field = std::variant<int, std::string>;

class InterfaceBaseFixture : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        ensureClass(ziq::CParamInterfaceBaseConnectorUni::Tag, &ziq::CParamInterfaceBaseConnectorUni::create,
                    &ziq::CObject::registerHandlers);
        ensureClass(EditRecordingBase::Tag, &EditRecordingBase::create, &ziq::CParamInterfaceBase::registerHandlers);
        loadSharedDocument();
        instanceRoot = makeRoot();
        ASSERT_EQ(firstLine(instanceRoot->loadXMLData("InterfaceBase.xml", true)), "");
        collector = find<ziq::CAudioParamCollector>("plugin.param-collector");
        connector = find<ziq::CParamInterfaceBaseConnectorUni>("plugin.interface-base-connector");
        base = find<EditRecordingBase>("plugin.interface-base");
        undo = base;
        io = find<ziq::CAudioParamRegistry>("plugin.param-registry-io");
        master = find<ziq::CAudioParamRegistry>("plugin.param-registry");
        mode = find<ziq::CAudioParamRegistry>("plugin.param-registry-mode");
        ASSERT_TRUE(collector && connector && base && io && master && mode);
        made = {io, master, mode};
        createProductParams();
        collector->enableRegistries();
        collector->distributeEvents();
        // What the audio interface does when the core gives it its data provider.
        connector->setBaseObject(base);
        for (auto& c : clients) {
            c = new RecordingClient;
            c->clientId = connector->registerClient(c);
        }
    }

    void TearDown() override
    {
        if (base)
            base->releaseBridges();
        for (auto* c : clients) {
            if (c) {
                connector->unregisterClient(c->clientId, c);
                delete c;
            }
        }
        RegistryFixture::TearDown();
    }

    // Runs one editor message through the base connector, as an editor's
    // connector passes it on; returns the first line of its failure.
    std::string send(char const* name, std::vector<Field> const& fields, std::string const& tail = std::string())
    {
        ziq::CParamInterfaceMessage message(name);
        for (auto const& f : fields) {
            if (auto const* i = std::get_if<int>(&f))
                message.writeInt(*i);
            else
                message.writeString(ziq::CString(std::get<std::string>(f).c_str()));
        }
        if (!tail.empty()) {
            EXPECT_EQ(message.getStream().write(tail.data(), int(tail.size())), 0);
        }
        ziq::CParamMessageBuffer data;
        message.moveToBuffer(data);
        ziq::CMemoryReader reader(data);
        return firstLine(connector->processClientData(reader));
    }

    // Everything both editors received since the last call, by client.
    std::vector<ReceivedMessage> take(int client) { return clients[client]->take(); }
    void drain()
    {
        for (auto* c : clients)
            c->take();
    }
    bool nothingReceived()
    {
        bool none = true;
        for (auto* c : clients)
            none = c->take().empty() && none;
        return none;
    }

    // An editor's step: opened, written with one value per parameter and
    // submitted, as "change-param" under the step records them.
    void editStep(int id, char const* stepName, std::vector<std::pair<std::string, double>> const& values,
                  int combinable = 0, int kind = 0)
    {
        ASSERT_EQ(send("create-undo-data", {id, std::string(stepName), combinable, kind}), "");
        for (auto const& [rel, v] : values)
            edit(rel, v, openStep(id));
        ASSERT_EQ(send("submit-undo-data", {id, std::string()}), "");
    }

    // A change record of element 0 of group 0 of "plugin.modMain." + rel.
    std::string changeRecord(std::string const& rel, double v)
    {
        ziq::CAudioParam* p = param(rel);
        ziq::CAudioParamChangeData change;
        change.elementCount = 1;
        change.isSetCount = true;
        {
            ziq::CSyncKeeper hold(p->sync);
            change.info = p->storage.info;
        }
        change.values = &v;
        ziq::CWriteSeqBuffer out(256);
        EXPECT_EQ(change.store(out), 0);
        ziq::CParamMessageBuffer all;
        out.moveToBuffer(all);
        return std::string(reinterpret_cast<char const*>(all.getData()), size_t(all.getSize()));
    }

    ziq::CAudioParamUndoData* openStep(int id)
    {
        ziq::CSyncKeeper hold(base->undoSync);
        return base->findOpenUndoStep(id);
    }

    // Listener and undo step ids of client 1 start here.
    static constexpr int Client1 = 1 << 16;

    ziq::CParamInterfaceBaseConnectorUni* connector = nullptr;
    EditRecordingBase* base = nullptr;
    RecordingClient* clients[2] = {nullptr, nullptr};
};

} // namespace ziqtest::iface
