#pragma once
// The write path in tests: descriptions built by hand, spy bridges on the
// collector, a host bridge and a registry stand-in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "HandOverTestSupport.h"

namespace ziq::test {

// A defined description: element size 1, real unless told, limits 0..1e6,
// `groups` the default groups (group 0 gives the default elements too).
inline CAudioParamInfo describe(char const* name, std::vector<std::vector<double>> const& groups, bool storable = false,
                                int dataType = CAudioParamInfo::DataReal)
{
    CAudioParamInfo info;
    info.isDefined = true;
    info.name = name;
    info.elementSize = 1;
    info.dataType = dataType;
    info.isStorable = storable;
    info.isGlobal = true;
    info.minValues.add(0.0);
    info.maxValues.add(dataType == CAudioParamInfo::DataReal ? 1e6 : CAudioParamInfo::ItemIdMax);
    for (auto const& g : groups) {
        CAudioParamGroupValues& values = info.defValues.add();
        values.reset(static_cast<int>(g.size()));
        for (size_t i = 0; i < g.size(); ++i)
            values[static_cast<int>(i)] = g[i];
    }
    return info;
}

// A string description whose default element 0 is `text`.
inline CAudioParamInfo describeText(char const* name, char const* text, bool storable = false)
{
    CAudioParamInfo info = describe(name, {}, storable, CAudioParamInfo::DataString);
    int const id = info.defData.addString(CString(text));
    info.defValues.add().reset(1);
    info.defValues[0][0] = id;
    return info;
}

// Every write the bridges see of one parameter: the change as plain values.
struct SeenChange {
    void const* sender;
    int group, first, count;
    bool setCount;
    std::vector<double> values;
};

class SpyBridge : public CBridge {
public:
    std::vector<SeenChange> seen;
    // Runs inside the write, after the change is recorded.
    std::function<void(CAudioParamBridgeEventData const&)> onWrite;

    void attach(CAudioParamCollector& collector, CAudioParam* p) { setBridgeBase(&collector, p); }

    void onEvent(CBridgeEventData const* data) override
    {
        auto const& d = *static_cast<CAudioParamBridgeEventData const*>(data);
        auto const& c = *d.change;
        std::vector<double> v(c.values, c.values + c.elementCount * c.info.elementSize);
        seen.push_back({d.sender, c.group, c.firstElement, c.elementCount, c.isSetCount, v});
        if (onWrite)
            onWrite(d);
    }
};

// The host side: every value it is told, and whether the parameter was
// locked when it was told.
class SpyHostBridge : public CAudioExtParamHostBridge {
public:
    struct Call {
        int index;
        double value;
        bool wasLocked;
    };
    std::vector<Call> calls;
    CAudioParam* watched = nullptr;

    void setAutomationValue(int index, double value) override
    {
        bool locked = false;
        if (watched) {
            // Another thread finds the lock free only when nobody holds it.
            std::thread probe([&] {
                locked = !watched->sync.tryLock();
                if (!locked)
                    watched->sync.unlock();
            });
            probe.join();
        }
        calls.push_back({index, value, locked});
    }
};

// A registry stand-in: the writes of the parameters that select it.
class StubRegistry : public CObject, public CAudioParamRegistryLink {
public:
    std::vector<std::pair<int, double>> enumChanges; // group, first value
    CString hierarchy = "plugin.";
    CString fullName;

    bool isEnumeratedRegistry() const override { return false; }
    CString const& getHierarchyPrefix() const override { return hierarchy; }
    CString const& getRegistryName() const override { return fullName; }
    bool addParam(CString const&, CAudioParam*) override { return true; }
    void enable() override {}
    void updateEnumPresets(CAudioParamChangeData const& change, CAudioParamDist const&) override
    {
        enumChanges.push_back({change.group, change.elementCount > 0 ? change.values[0] : -1});
    }
};

// A collector with its environment, and parameters defined as the process
// factory defines them: no context, delivered at once.
class ParamWriteFixture : public ::testing::Test {
protected:
    HandOverRig rig;
    CAudioParamCollector& collector = rig.collector;

    CAudioParam* define(char const* name, CAudioParamInfo const& info)
    {
        CAudioParam* p = collector.getParam(CString(name));
        p->assignParamInfo(info, nullptr, CAudioParamDist{nullptr, nullptr, true});
        return p;
    }
};

// Exported parameter bytes.
inline Bytes toBytes(CAudioRawData const& raw)
{
    return Bytes(raw.getData(), raw.getData() + raw.getSize());
}

inline CAudioRawData toRaw(Bytes const& bytes)
{
    CAudioRawData raw;
    raw.reset(static_cast<int>(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i)
        raw[static_cast<int>(i)] = bytes[i];
    return raw;
}

// Exported bytes: the path, then a real record of the groups.
inline Bytes exported(std::string const& path, std::vector<std::vector<double>> const& groups)
{
    Bytes b;
    putString(b, path);
    b = b + ints({1, 1, 0, static_cast<int>(groups.size())});
    for (auto const& g : groups) {
        put32(b, static_cast<int>(g.size()));
        for (double v : g)
            putDouble(b, v);
    }
    return b;
}

} // namespace ziq::test
