/*
 * SetUp zeroes CountedRecord's static count, and TearDown checks it after the bridges are let go
 * and the converter fixture is torn down, so a record any collector leaks fails the test.
 * VizFixture registers the audio and visualisation classes, loads the shared definitions, and
 * resets the global slot manager before and after each test. Instances within one test therefore
 * share that manager, but no test sees another's. readPayload parses the "viz-data" layout: a
 * time, then groups of a record count, a name and that many records, ended by a zero count.
 */
#pragma once
// Visualisation collectors in tests: instances made of an audio
// environment, a parameter collector and a visualisation collector under
// their own root, over the product's shared definitions; a record that
// counts its deletions; a reader of the "viz-data" payload.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "../Core/StreamTestSupport.h"
#include "Audio/CAudioEnv.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamFilterBypassGroupSolo.h"
#include "Audio/Visualization/CAudioVizCollector.h"
#include "ConverterTestSupport.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CResourceReader.h"

namespace ziqtest {
// This table is registered once per suite in SetUpTestSuite.
extern const ziq::CResourceReader::CResourceRow AudioDocumentTable[];
}

namespace ziq::test {

// A meter record that counts how many of its kind are alive.
class CountedRecord : public CAudioVizDataMeter {
public:
    static int& alive()
    {
        // This function-local static is shared by every record and every test; each fixture resets
        // it in SetUp.
        static int n = 0;
        return n;
    }
    explicit CountedRecord(double v = 0, int group = 0)
    {
        ++alive();
        value1 = v;
        this->group = group;
    }
    ~CountedRecord() override { --alive(); }
};

// What one "viz-data" payload holds, read back.
struct VizPayload {
    struct Item {
        std::string name;
        std::vector<CPtrKeeper<CAudioVizData*>> records;
    };
    double time = 0;
    std::vector<Item> items;
    bool complete = false; // the end marker was read and nothing follows
};

// On any read failure it returns what was parsed so far with complete false. A group is added only
// after all its records have loaded.
inline VizPayload readPayload(Bytes const& bytes)
{
    VizPayload p;
    VectorInput in(bytes);
    if (in.readDouble(p.time))
        return p;
    for (;;) {
        int n = 0;
        if (isError(in.readInt32(n)))
            return p;
        if (n == 0)
            break;
        VizPayload::Item item;
        CString name;
        if (isError(in.readString(name)))
            return p;
        item.name = utf8Of(name);
        for (int i = 0; i < n; ++i) {
            CPtrKeeper<CAudioVizData*> r;
            if (isError(CAudioVizData::createAndLoad(in, r)))
                return p;
            item.records.push_back(std::move(r));
        }
        p.items.push_back(std::move(item));
    }
    // Trailing bytes after the zero count also leave complete false.
    p.complete = in.pos == bytes.size();
    return p;
}

inline double meterValue(CPtrKeeper<CAudioVizData*> const& r)
{
    // A null record or one of another kind reads as -1.
    return r && r->kind == CAudioVizData::KindMeter ? static_cast<CAudioVizDataMeter*>(r.get())->value1 : -1;
}

class VizFixture : public ziqtest::ConverterFixture {
protected:
    struct Instance {
        CObject* plugin = nullptr;
        CAudioEnv* env = nullptr;
        CAudioParamCollector* params = nullptr;
        CAudioVizCollector* viz = nullptr;
    };

    static void SetUpTestSuite() { CResourceReader::registerResources(ziqtest::AudioDocumentTable); }

    void SetUp() override
    {
        ConverterFixture::SetUp();
        ensureClass(CAudioParamDef::Tag, &CAudioParamDef::create, &CAudioParamDef::registerHandlers);
        ensureClass(CAudioParamFilterBypassGroupSoloDef::Tag, &CAudioParamFilterBypassGroupSoloDef::create,
                    &CAudioParamFilterBypassGroupSoloDef::registerHandlers);
        ensureClass(CAudioEnv::Tag, &CAudioEnv::create, &CAudioEnv::registerHandlers);
        ensureClass(CAudioParamCollector::Tag, &CAudioParamCollector::create, &CAudioParamCollector::registerHandlers);
        ensureClass(CAudioVizCollector::Tag, &CAudioVizCollector::create, &CAudioVizCollector::registerHandlers);
        ASSERT_EQ(ziqtest::firstLine(shared->loadXMLData("SharedData.xml", true)), "");
        // Resetting the global manager here and in TearDown keeps the slots of one test out of the
        // next.
        CAudioVizCollector::GlobalVizSlotManager.reset();
        CountedRecord::alive() = 0;
    }

    void TearDown() override
    {
        // Each collector's bridges are let go before the converter fixture tears down its objects.
        for (auto& i : instances) {
            if (i.viz)
                i.viz->releaseBridges();
        }
        ConverterFixture::TearDown();
        CAudioVizCollector::GlobalVizSlotManager.reset();
        EXPECT_EQ(CountedRecord::alive(), 0);
    }

    // An instance "plugin" with its environment and parameter collector, and
    // a visualisation collector with those attributes; `err` takes its init.
    Instance& makeInstance(std::vector<std::pair<char const*, char const*>> const& attrs, long& err)
    {
        Instance i;
        CObject* root = makeRoot();
        i.plugin = add(root, "plugin");
        i.env = static_cast<CAudioEnv*>(build(i.plugin, "audio-env", CAudioEnv::Tag));
        i.params = static_cast<CAudioParamCollector*>(add(i.plugin, "param-collector", CAudioParamCollector::Tag));
        EXPECT_EQ(i.params->setAttribute("env", "^audio-env", false), 0);
        EXPECT_EQ(i.params->init(), 0);
        i.viz = static_cast<CAudioVizCollector*>(add(i.plugin, "viz-collector", CAudioVizCollector::Tag));
        for (auto const& [name, value] : attrs)
            EXPECT_EQ(i.viz->setAttribute(name, value, false), 0);
        // Init's result goes to the caller rather than being checked, so a test can expect it to
        // fail.
        err = i.viz->init();
        instances.push_back(i);
        return instances.back();
    }

    // As the product's template makes it.
    Instance& makeInstance(char const* exportSlotParam = "", char const* exportColorParam = "")
    {
        long err = 0;
        Instance& i = makeInstance({{"env", "^audio-env"},
                                    {"param-collector", "^param-collector"},
                                    {"export-slot-param", exportSlotParam},
                                    {"export-color-param", exportColorParam}},
                                   err);
        EXPECT_EQ(takeMessage(err), "");
        return i;
    }

    static Bytes request(CAudioVizCollector* viz)
    {
        VectorOutput out;
        EXPECT_EQ(takeMessage(viz->requestVizData(out)), "");
        return out.bytes;
    }

    // The value of a source's enable parameter; -1 when it does not exist.
    static double enableValue(Instance const& i, char const* source)
    {
        // The enable parameter's name is the source name followed by "-enable".
        auto* node = i.params->params.findNode(CString(source) + "-enable");
        if (!node)
            return -1;
        CAudioParam& p = node->value;
        // The parameter's sync is held while its storage is read.
        CSyncKeeper hold(p.sync);
        return p.storage.getElementValue(0, 0, -2);
    }

    // A deque keeps references to earlier instances valid when later ones are pushed, which
    // makeInstance's returned references rely on.
    std::deque<Instance> instances;
};

} // namespace ziq::test
