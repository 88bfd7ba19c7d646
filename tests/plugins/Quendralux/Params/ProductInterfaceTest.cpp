// The instance objects around the graph: the editor protocol's audio side,
// which is also the undo history the registries record into, the
// visualisation collector, the MIDI controller table and the host's
// parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Audio/Visualization/CAudioVizCollector.h"
#include "Core/Objects/DocumentTestSupport.h"
#include "Core/StringTestSupport.h"
#include "Other/Interface/CAudioCCTable.h"
#include "Other/Interface/CAudioExtParam.h"
#include "Other/Interface/CAudioExtParamList.h"
#include "Other/Interface/CAudioInterfaceBase.h"
#include "Other/Interface/CParamInterfaceBaseConnectorUni.h"
#include "plugins/Quendralux/ProductInstance.h"
#include "plugins/Quendralux/ProductStart.h"

using namespace ziq;

namespace {

// Stands in for the host: each value the parameters push out is kept as an (index, value) pair in
// call order, so a test can look back at what the host was last told for one index.
struct HostValues : CAudioExtParamHostBridge {
    std::vector<std::pair<int, double>> calls;
    void setAutomationValue(int index, double value) override { calls.emplace_back(index, value); }
};

// Before each test, a full product instance is built and the interface base and host parameter
// list are found by their paths in it, so every test reaches the same wired objects.
class ProductInterface : public ziqtest::ProductStarted {
protected:
    void SetUp() override
    {
        ProductStarted::SetUp();
        instance = std::make_unique<ziqtest::ProductInstance>();
        long const err = instance->build();
        // A nonzero build error fails with its message's first line, and ASSERT leaves SetUp at
        // once, so the finds below never run on a failed build.
        ASSERT_EQ(err, 0) << ziqtest::firstLine(err);
        base = instance->find<CAudioInterfaceBase>("plugin.interface-base");
        list = instance->find<CAudioExtParamList>("plugin.ext-param-list");
        ASSERT_NE(base, nullptr);
        ASSERT_NE(list, nullptr);
    }
    // The base and list point at objects the instance owns; resetting it here ends them together
    // with the graph.
    void TearDown() override { instance.reset(); }

    // Reads group 0, element 0 while holding the parameter's sync, the same guard the other tests
    // take before reading storage.
    double value(char const* path)
    {
        CAudioParam* p = instance->collector->getParam(CString(path));
        CSyncKeeper hold(p->sync);
        return p->storage.getElementValue(0, 0, -12345);
    }
    // With no history yet, the count is 0, so a test can take it before any change and compare
    // against it afterwards.
    int undoSteps()
    {
        CSyncKeeper hold(base->undoSync);
        return base->history ? base->history->getStepCount() : 0;
    }

    std::unique_ptr<ziqtest::ProductInstance> instance;
    CAudioInterfaceBase* base = nullptr;
    CAudioExtParamList* list = nullptr;
};

} // namespace

// The interface objects must be the ones the base holds: the connector and collector found by path
// are the same objects, the undo depth is 32, and each of the three registries records its undo
// into this base.
TEST_F(ProductInterface, TemplateMakesTheInterfaceObjectsWiredToOneAnother)
{
    auto* connector = instance->find<CParamInterfaceBaseConnectorUni>("plugin.interface-base-connector");
    auto* viz = instance->find<CAudioVizCollector>("plugin.viz-collector");
    EXPECT_NE(connector, nullptr);
    EXPECT_NE(viz, nullptr);
    EXPECT_NE(instance->find<CAudioCCTable>("plugin.cctable"), nullptr);
    EXPECT_EQ(base->baseConnector.get(), connector);
    EXPECT_EQ(base->paramCollector.get(), instance->collector);
    EXPECT_EQ(base->undoCountMax, 32);
    for (char const* name : {"param-registry-io", "param-registry", "param-registry-mode"})
        EXPECT_EQ(instance->registry(name)->paramUndo, base) << name;
}

// Host index i must be rows[i]; eq-gain appears three times, as elements 0, 1 and 2 of one
// parameter, each a host parameter of its own.
TEST_F(ProductInterface, HostParametersInTheirHostOrder)
{
    struct Row {
        char const* extName;
        char const* param;
        int element;
        char const* label;
    };
    Row const rows[] = {
        {"Bypass", "plugin.modMain.bypass-enable", 0, ""},
        {"PreDly", "plugin.modMain.modQuendralux.predelay", 0, "ms"},
        {"Space", "plugin.modMain.modQuendralux.space", 0, "ms"},
        {"Time", "plugin.modMain.modQuendralux.time", 0, "ms"},
        {"Width", "plugin.modMain.modQuendralux.width", 0, "%"},
        {"DampLo", "plugin.modMain.modQuendralux.damplo", 0, "Hz"},
        {"DampHi", "plugin.modMain.modQuendralux.damphi", 0, "Hz"},
        {"EQLo", "plugin.modMain.modQuendralux.eq-gain", 0, "dB"},
        {"EQMid", "plugin.modMain.modQuendralux.eq-gain", 1, "dB"},
        {"EQHi", "plugin.modMain.modQuendralux.eq-gain", 2, "dB"},
        {"RevGain", "plugin.modMain.modQuendralux.wetgain", 0, "dB"},
        {"DryGain", "plugin.modMain.modQuendralux.drygain", 0, "dB"},
        {"DryMute", "plugin.modMain.modQuendralux.drymute", 0, ""},
    };
    // The count is asserted to be exactly 13 first, so the loop's fixed bound reads neither past
    // the list nor past the table.
    ASSERT_EQ(list->getExtParamCount(), 13);
    for (int i = 0; i < 13; ++i) {
        Row const& row = rows[i];
        CAudioExtParam* ext = list->getExtParam(i);
        ASSERT_NE(ext, nullptr) << i;
        EXPECT_EQ(ziqtest::narrow(ext->getExtName()), row.extName) << i;
        EXPECT_EQ(ext->getParam(), instance->collector->getParam(CString(row.param))) << row.extName;
        EXPECT_EQ(ext->getElementIndex(), row.element) << row.extName;
        EXPECT_EQ(ext->getGroup(), 0) << row.extName;
        EXPECT_EQ(ziqtest::narrow(ext->getLabel()), row.label) << row.extName;
        // The graph has described every bound parameter: the host's value
        // is the default's, inside 0..1.
        double const def = ext->getDefAutomationValue();
        EXPECT_GE(def, 0.0) << row.extName;
        EXPECT_LE(def, 1.0) << row.extName;
        EXPECT_NEAR(ext->getAutomationValue(), def, 1e-9) << row.extName;
    }
}

TEST_F(ProductInterface, FactoryPresetIsOneUndoStepAndReachesTheHost)
{
    HostValues host;
    // Each host parameter gets its list position as its host index, so a recorded call with index
    // 3 is the Time row of the host order.
    for (int i = 0; i < list->getExtParamCount(); ++i) {
        list->getExtParam(i)->setHostIndex(i);
        list->getExtParam(i)->setHostBridge(&host);
    }
    char const* time = "plugin.modMain.modQuendralux.time";
    double const before = value(time);
    int const steps = undoSteps();
    CAudioParamRegistry* master = instance->registry("param-registry");
    // The first factory preset whose time differs from the default's.
    int preset = 1;
    // Presets are activated from 1 upwards until one moves the time; if none does, preset reaches
    // the program count and the ASSERT below fails the test.
    for (; preset < master->getProgramCount(); ++preset) {
        master->activateFactoryPreset(preset);
        if (std::fabs(value(time) - before) > 1e-6)
            break;
    }
    ASSERT_LT(preset, master->getProgramCount());
    EXPECT_GT(undoSteps(), steps);

    CAudioExtParam* timeExt = list->getExtParam(3);
    bool heard = false;
    // heard is overwritten on each call for index 3, so only the last value the host was told has
    // to match the current automation value.
    for (auto const& call : host.calls)
        if (call.first == 3)
            heard = std::fabs(call.second - timeExt->getAutomationValue()) < 1e-12;
    EXPECT_TRUE(heard) << "the host was not told the new time";

    // Moving the history back to the step count taken before the loop undoes every preset
    // activated there, not only the last, so the time must be back at its starting value.
    base->setUndoHistoryPos(steps, false);
    EXPECT_NEAR(value(time), before, 1e-9);
}

TEST_F(ProductInterface, HostWriteChangesTheParameterTheGraphReads)
{
    // Index 4 is Width in the host order checked above.
    CAudioExtParam* width = list->getExtParam(4);
    width->setAutomationValueFromHost(0.25);
    EXPECT_NEAR(width->getAutomationValue(), 0.25, 1e-9);
    double const written = value("plugin.modMain.modQuendralux.width");
    bool ok = false;
    // The 0.25 readout text is parsed back and must land within 0.01 of 0.25, with ok set.
    EXPECT_NEAR(width->getAutomationValueFromString(width->getParameterReadoutVal(0.25), &ok), 0.25, 1e-2);
    EXPECT_TRUE(ok);
    // A higher automation value must give a higher graph width than the one written for 0.25, so
    // the host-to-graph mapping rises.
    width->setAutomationValueFromHost(1.0);
    EXPECT_GT(value("plugin.modMain.modQuendralux.width"), written);
}
