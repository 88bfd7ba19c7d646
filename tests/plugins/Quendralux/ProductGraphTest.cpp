// One instance of the product built from its shared document and run
// offline: the registries with their banks, and the whole graph rendering
// an impulse.
#include <gtest/gtest.h>

#include <cmath>

#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CCompressedBlock.h"
#include "Core/CMemoryReader.h"
#include "Core/DocumentTestSupport.h"
#include "Core/StringTestSupport.h"
#include "ProductInstance.h"
#include "ProductStart.h"

using namespace ziq;

namespace {

// Fixture that builds a fresh product instance before each test on top of the already started
// product, and destroys it after each test.
class ProductGraph : public ziqtest::ProductStarted {
protected:
    void SetUp() override
    {
        ProductStarted::SetUp();
        instance = std::make_unique<ziqtest::ProductInstance>();
        long const err = instance->build();
        // A non-zero build error is fatal here, so the test body does not run; firstLine(err) is
        // added to the failure message.
        ASSERT_EQ(err, 0) << ziqtest::firstLine(err);
    }
    void TearDown() override { instance.reset(); }

    // Reads element 0 of group 0 while holding the parameter's sync lock; -12345 is the default
    // passed to getElementValue.
    double value(char const* path)
    {
        CAudioParam* p = instance->collector->getParam(CString(path));
        CSyncKeeper hold(p->sync);
        return p->storage.getElementValue(0, 0, -12345);
    }
    // Same lookup and locking as value(), but returns the string element converted to a narrow
    // string.
    std::string text(char const* path)
    {
        CAudioParam* p = instance->collector->getParam(CString(path));
        CSyncKeeper hold(p->sync);
        return ziqtest::narrow(p->getStringElement(0, 0));
    }

    std::unique_ptr<ziqtest::ProductInstance> instance;
};

} // namespace

TEST_F(ProductGraph, InstanceTreeHoldsItsObjectsAndRegistries)
{
    // Each name is streamed into its expectation, so a missing child of "plugin." is named in the
    // failure.
    for (char const* name : {"audio-env", "param-collector", "param-registry-io", "param-registry", "appdata",
                             "param-registry-mode"})
        EXPECT_NE(instance->find<CObject>((std::string("plugin.") + name).c_str()), nullptr) << name;
    ASSERT_NE(instance->registry("param-registry"), nullptr);
    EXPECT_EQ(instance->registry("param-registry")->getProgramCount(), 19);
    EXPECT_EQ(ziqtest::narrow(instance->registry("param-registry")->getProgramName(0)), "25r3:Default");
}

TEST_F(ProductGraph, ModeRegistryTakesTheModePresetsOfTheApplicationData)
{
    // The editor reads the list from the application data item, whose
    // embedded fallback is the product's resource.
    CAppData::CByteBuffer raw;
    AppDataLocal.getData(CString("mode-presets"), raw, BlockIdList, false);
    ASSERT_GT(raw.getSize(), 0);
    // The item's bytes start with an int32 bank count, which must be exactly 1, followed by the
    // bank's own data.
    CMemoryReader in(raw);
    int32_t count = 0;
    ASSERT_EQ(in.readInt32(count), 0);
    ASSERT_EQ(count, 1);
    CAudioPresetBank bank;
    ASSERT_EQ(bank.importData(in), 0);
    ASSERT_EQ(bank.presets.getItemCount(), 6);

    char const* const name = "plugin.modMain.modQuendralux.mode-params.mode-name";
    char const* const ops = "plugin.modMain.modQuendralux.mode-params.op-count";
    EXPECT_EQ(text(name), "Default");
    EXPECT_EQ(value(ops), 24);
    CAudioParamRegistry* mode = instance->registry("param-registry-mode");
    ASSERT_NE(mode, nullptr);
    // Preset 2 fits the mode registry but not the main one, so it can only be activated through
    // the mode registry.
    EXPECT_TRUE(mode->isPresetCompatible(bank.presets[2]));
    EXPECT_FALSE(instance->registry("param-registry")->isPresetCompatible(bank.presets[2]));
    {
        // The registry lock lives only in this block, so it is released before value() and text()
        // take each parameter's sync lock.
        CAudioParamRegistry::CRegistryLock hold(*mode);
        ASSERT_EQ(mode->activatePreset(bank.presets[2], nullptr, false, -1), 0);
    }
    EXPECT_EQ(text(name), "Deep");
    EXPECT_NE(value(ops), 24);
}
