// The automatic routing and the channel label import, on the product with
// routing switched on and the routing parameters described by the test
// (the product itself defines none, so its core leaves them alone).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioEditorLink.h"
#include "Audio/ParamWriteTestSupport.h"
#include "Audio/Params/CAudioParamUndo.h"
#include "Audio/Params/CAudioParamUndoData.h"
#include "Core/Objects/CObject.h"
#include "Core/StringTestSupport.h"
#include "plugins/Quendralux/ProductCoreFixture.h"

using namespace ziq;

namespace {

std::string const Io = "plugin.modMain.io-params.";

class ProductCoreRouting : public ziqtest::ProductCore {
protected:
    void SetUp() override
    {
        ProductCore::SetUp();
        project = CObject::SharedObject->findObject(CString("shared::project"));
        ASSERT_NE(project, nullptr);
        // The project object is shared, so the switch is on only around build() and is reset
        // before the assert, so a failed build cannot leave it on for other tests.
        project->setAttribute(CString("use-routing"), CString("true"), false);
        long const err = core.build();
        project->setAttribute(CString("use-routing"), CString("false"), false);
        ASSERT_EQ(message(err), "");
        ASSERT_TRUE(core.useRouting && core.useMidSide);

        // Default group names "1" to "8"; routing defaults are {1, 2}, and grouping and ms-pairs
        // default to {0, 0}.
        describeStrings("in-channel-names", {});
        describeStrings("group-names", {"1", "2", "3", "4", "5", "6", "7", "8"});
        for (char const* name : {"in-routing", "out-routing"})
            param(name)->assignParamInfo(test::describe((Io + name).c_str(), {{1, 2}}), nullptr, CAudioParamDist{});
        for (char const* name : {"grouping", "ms-pairs"})
            param(name)->assignParamInfo(test::describe((Io + name).c_str(), {{0, 0}}), nullptr, CAudioParamDist{});
    }

    CAudioParam* param(char const* name) { return core.getParamCollector()->getParam(CString((Io + name).c_str())); }

    // Each text goes into the info's string data, and the handle it returns becomes one element of
    // a single default group.
    void describeStrings(char const* name, std::vector<char const*> const& texts)
    {
        CAudioParamInfo info = test::describe((Io + name).c_str(), {}, true, CAudioParamInfo::DataString);
        CAudioParamGroupValues& values = info.defValues.add();
        values.reset(int(texts.size()));
        for (size_t i = 0; i < texts.size(); ++i)
            values[int(i)] = info.defData.addString(CString(texts[i]));
        param(name)->assignParamInfo(info, nullptr, CAudioParamDist{});
    }

    // Element values of group 0, one per internal channel, read under the parameter's lock.
    std::vector<int> reals(char const* name)
    {
        CAudioParam* p = param(name);
        CSyncKeeper hold(p->sync);
        std::vector<int> out;
        for (int c = 0; c < core.getInternalChannelCount(); ++c)
            out.push_back(int(p->storage.getElementValue(0, c, -99)));
        return out;
    }
    std::string text(char const* name, int element)
    {
        CAudioParam* p = param(name);
        CSyncKeeper hold(p->sync);
        return ziqtest::narrow(p->getStringElement(0, element));
    }
    // Replaces the host's channel names under the core's lock and marks them as present.
    void hostNames(std::vector<char const*> const& names)
    {
        CSyncKeeper hold(core.syncObject);
        core.inChannelNames.clear();
        for (char const* n : names)
            core.inChannelNames.add(CString(n));
        core.hasHostChannelNames = true;
    }
    int undoSteps()
    {
        auto* undo = dynamic_cast<CAudioParamUndo*>(core.getEditorLink());
        CSyncKeeper hold(undo->undoSync);
        return undo->history ? undo->history->getStepCount() : 0;
    }

    CObject* project = nullptr;
    CAudioWrapperOffline core;
};

} // namespace

TEST_F(ProductCoreRouting, FollowsTheHostWhileTheLayoutIsAutomatic)
{
    hostNames({"Mono"});
    // Until a forced update nothing follows.
    core.acquireRoutingInfo(nullptr, nullptr);
    EXPECT_EQ(text("group-names", 0), "1");
    core.updateRouting(true, nullptr, nullptr);
    EXPECT_EQ(text("group-names", 0), "MONO");
    EXPECT_EQ(text("in-channel-names", 0), "Mono");
    EXPECT_EQ(reals("in-routing"), (std::vector<int>{1, 0}));
    EXPECT_EQ(reals("out-routing"), (std::vector<int>{1, 0}));
    EXPECT_EQ(reals("grouping"), (std::vector<int>{0, 0}));

    hostNames({"Left", "Right"});
    // After the forced update the layout counts as automatic, so a plain acquire follows the host
    // to "STEREO" and {1, 2}.
    core.acquireRoutingInfo(nullptr, nullptr);
    EXPECT_EQ(text("group-names", 0), "STEREO");
    EXPECT_EQ(reals("in-routing"), (std::vector<int>{1, 2}));
    EXPECT_EQ(reals("out-routing"), (std::vector<int>{1, 2}));
}

TEST_F(ProductCoreRouting, ACustomisedLayoutIsLeftAlone)
{
    hostNames({"Left", "Right"});
    core.updateRouting(true, nullptr, nullptr);
    // Renaming group 2 marks the layout as customised, so the later switch to "Mono" is ignored.
    param("group-names")->setStringElement(0, 1, CString("Drums"), nullptr, nullptr, nullptr);
    hostNames({"Mono"});
    core.updateRouting(true, nullptr, nullptr);
    EXPECT_EQ(text("group-names", 0), "STEREO");
    EXPECT_EQ(reals("in-routing"), (std::vector<int>{1, 2}));

    // The name is restored, but the changed ms-pairs value alone still keeps the layout
    // customised.
    param("group-names")->setStringElement(0, 1, CString("2"), nullptr, nullptr, nullptr);
    double const pair = 1;
    CAudioParam* ms = param("ms-pairs");
    ms->setElements(CAudioParam::makeChange(0, 1, 1, false, nullptr, ms->getLayout(), &pair, &ms->storage.data),
                    nullptr, CAudioParamDist{});
    core.updateRouting(true, nullptr, nullptr);
    EXPECT_EQ(text("group-names", 0), "STEREO");
}

TEST_F(ProductCoreRouting, LabelImportIsOneUndoStepOnlyWhenANameDiffers)
{
    hostNames({"Left", "Right"});
    int const steps = undoSteps();
    // The host names differ from the empty defaults, so the import adds exactly one undo step.
    core.importChannelLabels();
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(text("in-channel-names", 1), "Right");
    {
        auto* undo = dynamic_cast<CAudioParamUndo*>(core.getEditorLink());
        CSyncKeeper hold(undo->undoSync);
        EXPECT_EQ(ziqtest::narrow(undo->history->getStep(steps)->name), "Channel label import");
    }
    // The names now match, so a second import adds no step.
    core.importChannelLabels();
    EXPECT_EQ(undoSteps(), steps + 1);
}
