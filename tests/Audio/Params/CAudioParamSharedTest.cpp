// The product's parameter definitions and its group-solo filter, loaded
// from the shared document.
#include <gtest/gtest.h>

#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamFilterBypassGroupSolo.h"
#include "Core/Streams/CResourceReader.h"
#include "Audio/ConverterTestSupport.h"
#include "Audio/ParamWriteTestSupport.h"

namespace ziqtest {
// The resource rows that SharedData.xml is read from.
extern const ziq::CResourceReader::CResourceRow AudioDocumentTable[];
}

namespace ziq::test {
namespace {

using Values = std::vector<double>;

// The product's definitions, loaded from the shared document.
class SharedParamTest : public ziqtest::ConverterFixture {
protected:
    // Registered once for the whole suite, before any SetUp loads the document.
    static void SetUpTestSuite() { CResourceReader::registerResources(ziqtest::AudioDocumentTable); }

    void SetUp() override
    {
        ConverterFixture::SetUp();
        // Both definition classes are registered before the load, so the document's entries with
        // these tags can be built. A non-empty first line from loadXMLData is an error message.
        ensureClass(CAudioParamDef::Tag, &CAudioParamDef::create, &CAudioParamDef::registerHandlers);
        ensureClass(CAudioParamFilterBypassGroupSoloDef::Tag, &CAudioParamFilterBypassGroupSoloDef::create,
                    &CAudioParamFilterBypassGroupSoloDef::registerHandlers);
        ASSERT_EQ(ziqtest::firstLine(shared->loadXMLData("SharedData.xml", true)), "");
    }

    HandOverRig rig;
};

TEST_F(SharedParamTest, DamphiExportsTheFactoryPresetBytes)
{
    CAudioParam* p = rig.collector.getParam(CString("plugin.modMain.modQuendralux.damphi"));
    CAudioParamSync context(p->sync, nullptr);
    CAudioParam::CRenamePairs pairs;
    pairs.add(CPair<CString, CString>(CString("plugin.nowhere."), CString("audio.")));
    // No rename pair matches the parameter's name, so forceDefined reports false.
    EXPECT_FALSE(p->forceDefined(pairs, context, CAudioParamDist{}));
    pairs.add(CPair<CString, CString>(CString("plugin."), CString("audio.")));
    // The plugin. prefix is swapped for audio., and the parameter is defined under the renamed
    // name.
    ASSERT_TRUE(p->forceDefined(pairs, context, CAudioParamDist{nullptr, nullptr, true}));
    EXPECT_EQ(p->info.name, CString("audio.modMain.modQuendralux.damphi"));
    // Once the parameter is defined, an empty rename list still returns true.
    EXPECT_TRUE(p->forceDefined(CAudioParam::CRenamePairs(), context, CAudioParamDist{}));

    writeChange(p, changeOf(RealLayout, 0, 0, {7000.0}, true));
    CAudioRawData out;
    p->exportStorage(out, &context, -1);
    Bytes expected = exported("audio.modMain.modQuendralux.damphi", {{7000.0}});
    // The record for the single value 7000 is 66 bytes long.
    ASSERT_EQ(expected.size(), 66u);
    EXPECT_EQ(toBytes(out), expected);

    writeChange(p, changeOf(RealLayout, 0, 0, {3000.0}, true));
    // Importing the exported record overwrites 3000 with the saved 7000.
    ASSERT_EQ(p->importStorage(out, &context, false, CAudioParamDist{}, -1, -1, false), 0);
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{7000.0}));
}

TEST_F(SharedParamTest, GroupSoloFilterOfTheProduct)
{
    auto* def = dynamic_cast<CAudioParamFilterBypassGroupSoloDef*>(
        shared->findObject("audio.modMain.paramFilterBypassGroupSolo"));
    ASSERT_NE(def, nullptr);
    ASSERT_EQ(def->sourceNames.getItemCount(), 1);
    EXPECT_EQ(def->sourceNames[0], CString("io-params.channel-group-solo"));
    EXPECT_EQ(def->destinationNames[0], CString("group-solo-bypass"));

    // As the process "plugin.modMain" makes it.
    CAudioParam* bypass = rig.collector.getParam(CString("plugin.modMain.group-solo-bypass"));
    auto* bypassDef = dynamic_cast<CAudioParamDef*>(shared->findObject("audio.modMain.group-solo-bypass"));
    ASSERT_NE(bypassDef, nullptr);
    // The bypass parameter gets the document's definition before the filter is built.
    bypass->assignParamInfo(bypassDef->getParamInfo(), nullptr, CAudioParamDist{nullptr, nullptr, true});
    CPtrKeeper<CAudioParamFilter*> filter(def->createParamFilter());
    CStructArray<CString, 32> src, dst;
    src.add(CString("plugin.modMain.io-params.channel-group-solo"));
    dst.add(CString("plugin.modMain.group-solo-bypass"));
    // The filter is given its definition, the collector, and the full source and destination
    // names. 0 means setup succeeded.
    ASSERT_EQ(filter->init(def, &rig.collector, src, dst), 0);
    filter->attach();
    // The solo parameter has no definition: nothing is derived yet.
    EXPECT_EQ(valuesOf(bypass->storage, 0), (Values{0}));
    CAudioParam* solo = filter->getSources()[0];
    EXPECT_FALSE(solo->isDefined());
    // Defining the solo parameter with two groups of 0 makes the filter derive a bypass value of
    // 1.
    solo->assignParamInfo(describe("audio.io-params.channel-group-solo", {{0}, {0}}), nullptr, CAudioParamDist{});
    EXPECT_EQ(valuesOf(bypass->storage, 0), (Values{1}));
    // Soloing group 1 turns the derived bypass back to 0.
    writeChange(solo, changeOf(RealLayout, 1, 0, {1}));
    EXPECT_EQ(valuesOf(bypass->storage, 0), (Values{0}));
}

} // namespace
} // namespace ziq::test
