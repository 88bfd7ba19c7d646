// The audio core builds the product's instance: identity, host numbering,
// the state after post-initialisation, and the errors of a definition that
// does not fit.
#include <gtest/gtest.h>

#include <memory>

#include "Audio/CAudioHostParam.h"
#include "Audio/Graph/CAudioProcessPortData.h"
#include "Core/App/CApplication.h"
#include "Core/App/CLocalSettings.h"
#include "Core/Objects/CObject.h"
#include "Other/Interface/CAudioExtParam.h"
#include "Other/Interface/CAudioInterfaceBase.h"
#include "Core/StringTestSupport.h"
#include "plugins/Quendralux/ProductCoreFixture.h"

using namespace ziq;

namespace {

// setShared edits the shared document for the current test only. Tests that run several cases call
// TearDown and SetUp by hand between them, so each case starts from the document's own texts.
class ProductCoreInit : public ziqtest::ProductCore {
protected:
    // Sets an attribute of a shared object for one test, putting the old
    // text back afterwards.
    void setShared(char const* path, char const* name, char const* text)
    {
        CObject* object = CObject::SharedObject->findObject(CString(path));
        ASSERT_NE(object, nullptr) << path;
        // The old text is saved before the attribute is set. Even if the set fails, TearDown still
        // puts it back.
        saved.push_back({object, CString(name), object->getStringAttribute(CString(name))});
        ASSERT_EQ(object->setAttribute(CString(name), CString(text), false), 0);
    }
    void TearDown() override
    {
        // Texts are restored in reverse order. When one attribute is set several times, as
        // app-version is in the version loop, the first saved text (the document's own) is written
        // last and stays.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            it->object->setAttribute(it->name, it->text, false);
        // The list is cleared so that a manual TearDown followed by the framework's own call does
        // not write the texts again.
        saved.clear();
        ProductCore::TearDown();
    }

    struct Saved {
        CObject* object;
        CString name;
        CString text;
    };
    std::vector<Saved> saved;
};

} // namespace

TEST_F(ProductCoreInit, ProductDocumentGivesItsIdentityAndThirteenHostParameters)
{
    CAudioWrapperOffline core;
    ASSERT_EQ(message(core.init()), "");
    EXPECT_EQ(ziqtest::narrow(core.appName), "Quendralux");
    EXPECT_EQ(ziqtest::narrow(core.appVendor), "Quarmel");
    EXPECT_EQ(core.pluginCode, 0x32357233u); // "25r3": 'r' is 0x72
    EXPECT_EQ(core.versionMajor, 2);
    EXPECT_EQ(core.versionMinor, 3);
    EXPECT_EQ(core.versionRevision, 0);
    EXPECT_DOUBLE_EQ(core.tailSeconds, 40.0);
    EXPECT_EQ(core.getInternalChannelCount(), 2);
    EXPECT_EQ(core.getGroupCount(), 8);
    EXPECT_TRUE(core.isVizAlwaysActive);
    // None of routing, mid-side, sidechain or window resizing is in use.
    EXPECT_FALSE(core.useRouting || core.useMidSide || core.useSidechain || core.useWindowResizing);
    // Host input and output are mono, while the internal channel count is 2.
    EXPECT_EQ(core.getInputChannelCount(), 1);
    EXPECT_EQ(core.getOutputChannelCount(), 1);
    EXPECT_EQ(core.getSidechainChannelCount(), 0);
    EXPECT_EQ(core.getGlobalParamCount(), 5);
    EXPECT_NE(core.getOutputProcess(), nullptr);

    struct Row {
        char const* extName;
        char const* param;
        int element;
    };
    // Rows are in host order. The EQ gain parameter appears three times, as elements 0, 1 and 2.
    Row const rows[] = {
        {"Bypass", "plugin.modMain.bypass-enable", 0},          {"PreDly", "plugin.modMain.modQuendralux.predelay", 0},
        {"Space", "plugin.modMain.modQuendralux.space", 0},     {"Time", "plugin.modMain.modQuendralux.time", 0},
        {"Width", "plugin.modMain.modQuendralux.width", 0},     {"DampLo", "plugin.modMain.modQuendralux.damplo", 0},
        {"DampHi", "plugin.modMain.modQuendralux.damphi", 0},   {"EQLo", "plugin.modMain.modQuendralux.eq-gain", 0},
        {"EQMid", "plugin.modMain.modQuendralux.eq-gain", 1},   {"EQHi", "plugin.modMain.modQuendralux.eq-gain", 2},
        {"RevGain", "plugin.modMain.modQuendralux.wetgain", 0}, {"DryGain", "plugin.modMain.modQuendralux.drygain", 0},
        {"DryMute", "plugin.modMain.modQuendralux.drymute", 0},
    };
    CAudioHostParamList* list = core.getHostParamList();
    ASSERT_EQ(list->getHostParamCount(), 13);
    // For each host parameter, its position is its host index and the core is its bridge.
    // findHostIndex maps its target and element back to that same position.
    for (int i = 0; i < 13; ++i) {
        auto* ext = dynamic_cast<CAudioExtParam*>(list->getHostParam(i));
        ASSERT_NE(ext, nullptr);
        EXPECT_EQ(ziqtest::narrow(ext->getExtName()), rows[i].extName);
        EXPECT_EQ(ext->getHostIndex(), i);
        EXPECT_EQ(ext->getHostBridge(), static_cast<CAudioExtParamHostBridge*>(&core));
        CAudioParam* target = core.getParamCollector()->getParam(CString(rows[i].param));
        EXPECT_EQ(ext->getParam(), target) << rows[i].extName;
        EXPECT_EQ(core.findHostIndex(target, 0, rows[i].element), i) << rows[i].extName;
    }
    // The EQ gain's three bands under the keys 0, 256 and 512.
    CAudioParam* eq = core.getParamCollector()->getParam(CString("plugin.modMain.modQuendralux.eq-gain"));
    EXPECT_EQ(core.findHostIndex(eq, 0, 1), 8);
    // Only 0 in the second argument finds a host index. With 1, even a valid band gives -1.
    EXPECT_EQ(core.findHostIndex(eq, 1, 0), -1);
    // Element 3 lies past the three bands and finds nothing.
    EXPECT_EQ(core.findHostIndex(eq, 0, 3), -1);
}

TEST_F(ProductCoreInit, PostInitLeavesProcessingStoppedAfterTwoSilentSamples)
{
    CAudioWrapperOffline core;
    ASSERT_EQ(message(core.init()), "");
    auto* base = dynamic_cast<CAudioInterfaceBase*>(core.getEditorLink());
    ASSERT_NE(base, nullptr);
    // The editor link has no data provider until postInit sets the core as one.
    EXPECT_EQ(base->getDataProvider(), nullptr);
    double const before = core.getAudioEnv()->songTime;
    core.postInit();
    EXPECT_EQ(base->getDataProvider(), static_cast<CAudioInterfaceDataProvider*>(&core));
    EXPECT_TRUE(core.isHostNotifyEnabled);
    EXPECT_FALSE(core.getAudioEnv()->isProcessing);
    // The song time moves by exactly two samples. At 48000 Hz that is 2/48000 s.
    EXPECT_DOUBLE_EQ(core.getAudioEnv()->songTime - before, 2.0 / core.getSampleRate());
    EXPECT_FALSE(core.isIOConfigChanged);
    EXPECT_EQ(core.getInputPortData()->blockCount, 1);
    EXPECT_EQ(core.getBaseConnector(), core.getRootObject()->findObject(CString("plugin.interface-base-connector")));
    EXPECT_NE(core.getBaseConnector(), nullptr);
}

TEST_F(ProductCoreInit, SingleSamplePassDispatchesOnlyTheEventsAtTheStart)
{
    struct Recorder : CAudioWrapperOffline {
        std::vector<int> seen;
        // Records the index of each MIDI event that is dispatched.
        void handleExtEventMIDI(CExtEvent const& event) override { seen.push_back(event.index); }
    } core;
    ASSERT_EQ(core.build(), 0);
    // Events 1 and 2 go in at offset 0, and event 0 at offset 100.
    for (int i = 0; i < 3; ++i)
        core.addExtEvent({i == 2 ? 0 : (i == 0 ? 100 : 0), CAudioWrapper::CExtEvent::TypeMIDI, i, 0.0});
    core.processSingleSample();
    // Only the events at offset 0 are dispatched by a one-sample pass.
    EXPECT_EQ(core.seen, (std::vector<int>{1, 2}));
    core.seen.clear();
    core.processSingleSample();
    // The event at offset 100 is not dispatched by a second pass either.
    EXPECT_TRUE(core.seen.empty());
}

TEST_F(ProductCoreInit, WindowSizeFollowsTheInterfaceScale)
{
    double const scale = LocalSettings.uiScale;
    LocalSettings.uiScale = 1.5;
    CAudioWrapperOffline core;
    long const err = core.init();
    // The scale is restored before any assertion, so a failing check cannot leave the changed
    // scale to later tests.
    LocalSettings.uiScale = scale;
    ASSERT_EQ(message(err), "");
    EXPECT_EQ(core.windowWidth, 1488); // 992 x 1.5
    EXPECT_EQ(core.windowHeight, 323); // 322.5 away from zero
    int w = -1, h = -1;
    // There is no minimum size. The call returns false and leaves the outputs untouched.
    EXPECT_FALSE(core.getMinWindowSize(w, h));
    EXPECT_EQ(w, -1);
}

TEST_F(ProductCoreInit, DefinitionsThatDoNotFitFailWithTheirMessage)
{
    struct Case {
        char const* path;
        char const* attribute;
        char const* text;
        char const* error; // "" for success
    };
    // The edges of each range are tested. Internal channels fail at 0 and 17 and pass at 1 and 16.
    // Groups fail at 0 and 9. Plug-in codes of three or five characters fail, as does an empty
    // one; the default has four.
    Case const cases[] = {
        {"shared::project", "app-name", "", "Plug-in name is empty."},
        {"shared::project", "app-vendor", "", "Vendor name is empty."},
        {"shared::project", "plugin-intchannel-count", "0", "Invalid 'plugin-intchannel-count' attribute value."},
        {"shared::project", "plugin-intchannel-count", "17", "Invalid 'plugin-intchannel-count' attribute value."},
        {"shared::project", "plugin-intchannel-count", "two", "Invalid 'plugin-intchannel-count' attribute value."},
        {"shared::project", "plugin-intchannel-count", "16", ""},
        {"shared::project", "plugin-intchannel-count", "1", ""},
        {"shared::project", "plugin-group-count", "9", "Invalid 'plugin-group-count' attribute value."},
        {"shared::project", "plugin-group-count", "0", "Invalid 'plugin-group-count' attribute value."},
        {"shared::project", "plugin-code", "25r", "Invalid plug-in code in string '25r'."},
        {"shared::project", "plugin-code", "25r33", "Invalid plug-in code in string '25r33'."},
        {"shared::project", "plugin-code", "", "Invalid plug-in code in string ''."},
        {"shared::project", "app-version", "2", "Invalid version specification in string '2'."},
        {"shared::project", "app-version", "2.3.1.4", "Invalid version specification in string '2.3.1.4'."},
        {"shared::project", "app-version", "2.x", "Invalid version specification in string '2.x'."},
        {"shared::project", "app-version", "2.-1", "Invalid version specification in string '2.-1'."},
        {"shared::audio", "plugin-tag", "no-such-template", "Run-time template 'no-such-template' does not exist."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + "=" + c.text);
        setShared(c.path, c.attribute, c.text);
        CAudioWrapperOffline core;
        EXPECT_EQ(message(core.init()), c.error);
        // Puts the document's own text back before the next case.
        TearDown();
        SetUp();
    }
    {
        // Both names empty: the plug-in name is the one reported.
        setShared("shared::project", "app-name", "");
        setShared("shared::project", "app-vendor", "");
        CAudioWrapperOffline core;
        EXPECT_EQ(message(core.init()), "Plug-in name is empty.");
    }
    CApplication* const app = Application;
    // Without an application object init fails. The pointer is restored right after init, before
    // the next check.
    Application = nullptr;
    CAudioWrapperOffline orphan;
    EXPECT_EQ(message(orphan.init()), "No application object created.");
    Application = app;
}

TEST_F(ProductCoreInit, VersionAndTailTextsAsTheyRead)
{
    struct Case {
        char const* version;
        int major, minor, revision;
    };
    // As these cases read, a missing or empty field gives 0. "2..3" still gives 2 and 3, and the
    // 0x prefix is read without changing the numbers.
    for (Case const& c :
         {Case{"2.3.1", 2, 3, 1}, Case{"2..3", 2, 3, 0}, Case{"2.3.", 2, 3, 0}, Case{"0x2.3", 2, 3, 0}}) {
        SCOPED_TRACE(c.version);
        setShared("shared::project", "app-version", c.version);
        CAudioWrapperOffline core;
        ASSERT_EQ(message(core.init()), "");
        EXPECT_EQ(core.versionMajor, c.major);
        EXPECT_EQ(core.versionMinor, c.minor);
        EXPECT_EQ(core.versionRevision, c.revision);
    }
    struct Tail {
        char const* text;
        double seconds;
    };
    // Empty or unreadable tail text gives 0.4 s. A comma is read as the decimal point.
    for (Tail const& t : {Tail{"", 0.4}, Tail{"10,5", 10.5}, Tail{"long", 0.4}, Tail{"2.5", 2.5}}) {
        SCOPED_TRACE(t.text);
        setShared("shared::project", "plugin-tail", t.text);
        CAudioWrapperOffline core;
        ASSERT_EQ(message(core.init()), "");
        EXPECT_DOUBLE_EQ(core.tailSeconds, t.seconds);
    }
}

TEST_F(ProductCoreInit, InitAgainAfterAFailureBuildsOneWorkingInstance)
{
    CAudioWrapperOffline core;
    setShared("shared::project", "plugin-group-count", "9");
    // The failure comes after the instance tree was made: the next call
    // releases it rather than leaving it behind (the sanitizer build sees
    // a tree left behind as a leak).
    EXPECT_NE(message(core.init()), "");
    // The failure leaves a root object behind, and the next init on the same core must release it.
    EXPECT_NE(core.getRootObject(), nullptr);
    // Restores the group count so that the second init on the same core succeeds.
    TearDown();
    SetUp();
    ASSERT_EQ(message(core.init()), "");
    core.postInit();
    EXPECT_EQ(core.getGlobalParamCount(), 5);
    EXPECT_EQ(core.getHostParamList()->getHostParamCount(), 13);

    // Destroying a core that never ran init releases nothing else.
    {
        // A core that is destroyed without init ever running must not fail or release anything it
        // never made.
        CAudioWrapperOffline idle;
    }
}
