// The settings the core keeps beside the presets: the parameters shared by
// every instance through application data, the host's offline state and
// oversampling mode, the editor's minimum size, and what reaches the host.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Audio/Registry/CAudioParamRegistry.h"
#include "Core/App/CLocalSettings.h"
#include "Core/Objects/CBridgeBase.h"
#include "Core/Objects/CObject.h"
#include "Core/StringTestSupport.h"
#include "plugins/Quendralux/ProductCoreFixture.h"

using namespace ziq;

namespace {

char const* const Denorm = "plugin.modMain.denorm-enable";

// Counts the events a bridge base delivers under one key.
struct EventCounter : CBridge {
    int count = 0;
    void onEvent(CBridgeEventData const*) override { ++count; }
    ~EventCounter() override { setBridgeBase(nullptr, nullptr); }
};

class ProductCoreSettings : public ziqtest::ProductCore {};

} // namespace

TEST_F(ProductCoreSettings, GlobalSettingReachesEveryInstanceThroughOneWrite)
{
    CAudioWrapperOffline first, second;
    ASSERT_EQ(first.build(), 0);
    ASSERT_EQ(second.build(), 0);
    // No item yet: the parameter's default.
    EXPECT_EQ(value(first, Denorm), 1.0);
    CString const item("denorm-enable");
    EventCounter writes;
    writes.setBridgeBase(&AppDataGlobal, &item);

    write(first, Denorm, 0.0);
    EXPECT_EQ(writes.count, 1);
    EXPECT_EQ(value(second, Denorm), 0.0);
    EXPECT_EQ(ziqtest::narrow(AppDataGlobal.getString(item, CString("none"))), "Off");

    // The other way round, and an instance made later loads the item.
    write(second, Denorm, 1.0);
    EXPECT_EQ(writes.count, 2);
    EXPECT_EQ(value(first, Denorm), 1.0);
    write(first, Denorm, 0.0);
    CAudioWrapperOffline third;
    ASSERT_EQ(third.build(), 0);
    EXPECT_EQ(value(third, Denorm), 0.0);

    // A text the converter cannot read leaves the parameter alone.
    ASSERT_TRUE(AppDataGlobal.setString(item, CString("sideways"), nullptr));
    EXPECT_EQ(value(first, Denorm), 0.0);
}

TEST_F(ProductCoreSettings, OfflineOversamplingFollowsTheLevelAndTheRate)
{
    CAudioWrapperOffline core;
    ASSERT_EQ(core.build(), 0);
    EXPECT_EQ(core.oversamplingLevel, 1); // no item: "1"
    struct Case {
        int level;
        double rate;
        int mode;
    };
    for (Case const& c : {Case{1, 44100, 2}, Case{1, 96000, 1}, Case{1, 192000, 0}, Case{3, 44100, 3},
                          Case{0, 192000, 0}, Case{2, 72000, 2}, Case{2, 143999, 2}, Case{2, 144000, 1}}) {
        SCOPED_TRACE(c.rate);
        core.oversamplingLevel = c.level;
        core.updateSampleRate(c.rate);
        core.updateHostOversamplingMode(true);
        EXPECT_EQ(core.hostOversamplingMode, c.mode);
        EXPECT_TRUE(core.isHostOffline);
        core.updateHostOversamplingMode(false);
        EXPECT_EQ(core.hostOversamplingMode, 0); // "auto-oversampling-rtmode" 1 less 1
    }

    // The same offline state twice writes "host-offline" once.
    CAudioParam* offline = core.getParamCollector()->getParam(CString("plugin.modMain.host-offline"));
    EventCounter changes;
    changes.setBridgeBase(core.getParamCollector(), offline);
    core.updateHostOversamplingMode(true);
    core.updateHostOversamplingMode(true);
    int const expected = offline->isDefined() ? 1 : 0;
    EXPECT_EQ(changes.count, expected);
}

TEST_F(ProductCoreSettings, MinimumWindowSizeScalesOnlyWhenBothAreGiven)
{
    CAudioWrapperOffline core;
    ASSERT_EQ(core.build(), 0);
    CObject* project = CObject::SharedObject->findObject(CString("shared::project"));
    ASSERT_NE(project, nullptr);
    double const scale = LocalSettings.uiScale;
    LocalSettings.uiScale = 1.5;
    int w = -1, h = -1;
    project->setAttribute(CString("min-window-width"), CString("400"), false);
    project->setAttribute(CString("min-window-height"), CString("0"), false);
    EXPECT_FALSE(core.getMinWindowSize(w, h));
    EXPECT_EQ(w, -1);
    project->setAttribute(CString("min-window-height"), CString("301"), false);
    EXPECT_TRUE(core.getMinWindowSize(w, h));
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 452); // 451.5 away from zero
    project->setAttribute(CString("min-window-width"), CString(""), false);
    project->setAttribute(CString("min-window-height"), CString(""), false);
    LocalSettings.uiScale = scale;
    // Resizing is off in this product: the host's size changes nothing.
    core.setWindowSizeParam(801, 216);
    EXPECT_EQ(core.updateWindowSize(), 0);
    EXPECT_EQ(core.windowWidth, 992);
}

TEST_F(ProductCoreSettings, HostHearsOfProgramsAndEditsOnlyOnceReady)
{
    CAudioWrapperOffline core;
    ASSERT_EQ(core.init(), 0);
    CAudioParam* time = core.getParamCollector()->getParam(CString("plugin.modMain.modQuendralux.time"));
    core.beginParamEdit(time, 0, 0);
    EXPECT_EQ(core.editBracketCount, 0);
    core.postInit();
    core.beginParamEdit(time, 0, 0);
    core.endParamEdit(time, 0, 0);
    EXPECT_EQ(core.editBracketCount, 2);
    core.beginParamEdit(time, 1, 0); // no host parameter there
    EXPECT_EQ(core.editBracketCount, 2);

    int const shown = core.programDisplayCount;
    core.getParamRegistry()->activateFactoryPreset(3);
    EXPECT_GT(core.programDisplayCount, shown);
    // Host values of changed host parameters reach the host bridge.
    EXPECT_GT(core.automationValueCount, 0);
}

TEST_F(ProductCoreSettings, WindowSizeParameterInUnscaledUnits)
{
    struct ResizingCore : CAudioWrapperOffline {
        std::vector<std::pair<int, int>> asked;
        bool setHostWindowSize(int width, int height) override
        {
            asked.emplace_back(width, height);
            return true;
        }
    } core;
    CObject* project = CObject::SharedObject->findObject(CString("shared::project"));
    project->setAttribute(CString("use-window-resizing"), CString("true"), false);
    double const scale = LocalSettings.uiScale;
    LocalSettings.uiScale = 1.5;
    long const err = core.build();
    project->setAttribute(CString("use-window-resizing"), CString("false"), false);
    ASSERT_EQ(message(err), "");
    // The product defines no size parameter: the test describes one.
    CAudioParam* size = core.getParamCollector()->getParam(CString("plugin.modMain.main-window-size"));
    CAudioParamInfo info;
    info.isDefined = true;
    info.name = "plugin.modMain.main-window-size";
    info.elementSize = 1;
    info.isGlobal = true;
    info.minValues.add(0.0);
    info.maxValues.add(10000.0);
    CAudioParamGroupValues& defaults = info.defValues.add();
    defaults.reset(2);
    defaults[0] = 798;
    defaults[1] = 215;
    size->assignParamInfo(info, nullptr, CAudioParamDist{});

    core.setWindowSizeParam(801, 216);
    EXPECT_EQ(value(core, "plugin.modMain.main-window-size", 0), 534); // 801 / 1.5
    EXPECT_EQ(value(core, "plugin.modMain.main-window-size", 1), 144); // 216 / 1.5
    EXPECT_EQ(core.windowWidth, 801);
    EXPECT_EQ(core.windowHeight, 216);
    ASSERT_FALSE(core.asked.empty());
    EXPECT_EQ(core.asked.back(), std::make_pair(801, 216));
    // The same size again asks the host nothing.
    size_t const asked = core.asked.size();
    EXPECT_EQ(core.updateWindowSize(), 1);
    EXPECT_EQ(core.asked.size(), asked);
    LocalSettings.uiScale = scale;
}
