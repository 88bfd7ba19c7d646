#pragma once
// Parameter bridges on the editor's real interface client: the audio side's
// answers are run on the client as its connector runs them, and what the
// client sends is decoded into one readable line per message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/ParamWriteTestSupport.h"
#include "Core/Streams/CMemoryReader.h"
#include "Other/Interface/ClientTestSupport.h"
#include "UI/Params/CParamBridge.h"

namespace ziqtest {

// Records each "param-change" of the bridge it listens to, with the value
// of element 0 of the event's group as the bridge reads it then.
class CParamChangeRecorder : public ziq::CObject {
public:
    static constexpr char const* Tag = "test:param-change-recorder";
    static ziq::CObject* create() { return new CParamChangeRecorder; }
    static void registerHandlers(ziq::CObjectHandlers& h)
    {
        ziq::CObject::registerHandlers(h);
        h.regEvent("changed", [](ziq::CObject* o, ziq::CAttributeMap& m) {
            auto* self = static_cast<CParamChangeRecorder*>(o);
            std::string line = "g" + std::to_string(m["group"].getInt(-1)) + " " +
                               std::to_string(m["element-offset"].getInt(-1)) + "+" +
                               std::to_string(m["element-count"].getInt(-1)) + " r" +
                               std::to_string(m["is-replacing"].getInt(-1));
            self->events.push_back(line);
            if (self->bridge) {
                ziq::CSubDouble v;
                self->bridge->getRealValue(m["group"].getInt(0), 0, v);
                self->seen.push_back(v[0]);
            }
            return 0L;
        });
    }
    ziq::CParamBridge* bridge = nullptr;
    std::vector<std::string> events;
    std::vector<double> seen;
};

// One request as a line: its name, then its fields; a change record as
// "g<group> <first>+<count> r<replacing> [values]".
inline std::string decodeRequest(Bytes const& bytes)
{
    ziq::CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
    ziq::CString name;
    if (in.readString(name))
        return "?";
    std::string const n = narrow(name);
    std::string line = n;
    auto i32 = [&] {
        int v = 0;
        EXPECT_EQ(in.readInt32(v), 0) << n;
        line += " " + std::to_string(v);
    };
    auto str = [&] {
        ziq::CString s;
        EXPECT_EQ(in.readString(s), 0) << n;
        line += " '" + narrow(s) + "'";
    };
    if (n == "listen-param") {
        str();
        i32();
    } else if (n == "unlisten-param" || n == "remove-undo-data") {
        i32();
    } else if (n == "create-undo-data") {
        i32();
        str();
        i32();
        i32();
    } else if (n == "submit-undo-data") {
        i32();
        str();
    } else if (n == "reset-param") {
        for (int k = 0; k < 5; ++k)
            i32();
    } else if (n == "change-param") {
        i32();
        i32();
        ziq::CAudioParamChangeData change;
        ziq::CAudioParamChangeData::CLoader loader;
        EXPECT_EQ(loader.load(in, change, nullptr), 0);
        line += " g" + std::to_string(change.group) + " " + std::to_string(change.firstElement) + "+" +
                std::to_string(change.elementCount) + " r" + std::to_string(change.isSetCount ? 1 : 0) + " [";
        int const numbers = change.elementCount * change.info.elementSize;
        for (int k = 0; k < numbers; ++k) {
            if (k)
                line += " ";
            if (change.info.dataType == ziq::CAudioParamStorageInfo::DataString && change.data)
                line += "'" + narrow(change.data->getString(ziq::CAudioParamData::idOfValue(change.values[k]))) + "'";
            else
                line += narrow(ziq::CString::ftos(change.values[k], 2));
        }
        line += "]";
    }
    return line;
}

// A description with the test converter: one component from `min` to
// `max`, default elements `defaults`.
inline ziq::CAudioParamInfo bridgeInfo(char const* name, char const* visual, double min, double max,
                                       std::vector<double> const& defaults, bool singleGroup,
                                       int dataType = ziq::CAudioParamInfo::DataReal)
{
    ziq::CAudioParamInfo info = ziq::test::describe(name, {defaults}, false, dataType);
    info.visualName = visual;
    info.isSingleGroup = singleGroup;
    info.minValues[0] = min;
    info.maxValues[0] = max;
    info.converterNames.add(ziq::CString("audio.paramcvt.num"));
    EXPECT_EQ(info.parseConverterNames(), 0);
    return info;
}

inline ziq::CAudioParamStorageInfo layoutOf(ziq::CAudioParamInfo const& info)
{
    ziq::CAudioParamStorageInfo layout;
    layout.elementSize = info.elementSize;
    layout.dataType = info.dataType;
    layout.isSingleGroup = info.isSingleGroup;
    layout.isSingleElement = info.isSingleElement;
    return layout;
}

// The editor tree of EditorTreeFixture with the test converter in the
// shared tree and bridges made under the thread owner.
class ParamBridgeFixture : public EditorTreeFixture {
protected:
    void SetUp() override
    {
        EditorTreeFixture::SetUp();
        ensureClass(CNumConverter::Tag, &CNumConverter::create, &ziq::CObject::registerHandlers);
        ensureClass(ziq::CParamBridge::Tag, &ziq::CParamBridge::create, &ziq::CParamBridge::registerHandlers);
        ensureClass(CParamChangeRecorder::Tag, &CParamChangeRecorder::create, &CParamChangeRecorder::registerHandlers);
        build(add(add(shared, "audio"), "paramcvt"), "num", CNumConverter::Tag);
    }

    // A bridge listening to `param` (none for an empty name), with a
    // recorder of its events.
    ziq::CParamBridge* makeBridge(char const* name, char const* param)
    {
        auto* b = static_cast<ziq::CParamBridge*>(add(owner, name, ziq::CParamBridge::Tag));
        b->setAttribute("interface-client", "^interface-client", false);
        b->setAttribute("param", param, false);
        EXPECT_EQ(b->init(), 0);
        EXPECT_EQ(b->initAttrs(), 0);
        EXPECT_EQ(b->initChilds(), 0);
        recorder = static_cast<CParamChangeRecorder*>(
            build(owner, (std::string(name) + "-rec").c_str(), CParamChangeRecorder::Tag));
        recorder->bridge = b;
        recorder->listenObject(b->getFullName(), "param-change", "changed");
        return b;
    }

    // The audio side's answer to "listen-param": the description, its
    // defaults (unless `withDefaults` is false), then each group's values.
    void describe(ziq::CParamBridge* b, ziq::CAudioParamInfo const& info,
                  std::vector<std::vector<double>> const& groups, bool withDefaults = true)
    {
        auto const& def = info.defValues[0];
        ziq::CAudioParamChangeData defaults;
        defaults.group = ziq::CAudioParamStorage::DefaultsGroup;
        defaults.elementCount = def.getSize() / info.elementSize;
        defaults.isSetCount = true;
        defaults.info = layoutOf(info);
        defaults.values = def.getData();
        defaults.data = &info.defData;
        Msg m("update-param-info");
        m.i32(b->listenerId).record(info).i32(withDefaults ? 1 : 0);
        if (withDefaults)
            m.change(defaults);
        reply(m.bytes());
        for (size_t g = 0; g < groups.size(); ++g)
            update(b, info, int(g), 0, groups[g], true);
    }

    void update(ziq::CParamBridge* b, ziq::CAudioParamInfo const& info, int group, int first,
                std::vector<double> const& values, bool replacing, ziq::CAudioParamData const* data = nullptr)
    {
        ziq::CAudioParamChangeData change;
        change.group = group;
        change.firstElement = first;
        change.elementCount = int(values.size()) / info.elementSize;
        change.isSetCount = replacing;
        change.info = layoutOf(info);
        change.values = values.data();
        change.data = data;
        reply(Msg("update-param").i32(b->listenerId).change(change).bytes());
    }

    // The requests sent since the last call, one line each.
    std::vector<std::string> sent()
    {
        std::vector<std::string> lines;
        for (size_t i = seen; i < connector->sent.size(); ++i)
            lines.push_back(decodeRequest(connector->sent[i]));
        seen = connector->sent.size();
        return lines;
    }

    CParamChangeRecorder* recorder = nullptr;
    size_t seen = 0;
};

} // namespace ziqtest
