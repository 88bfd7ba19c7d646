/*
 * Tests how an audio parameter takes its description: the first assignment writes the defaults
 * into its storage and reset copy and delivers them to subscribers at once. Reassigning with the
 * same name and layout keeps the edited values, another name resets them, and an undefined
 * description is ignored.
 */
#include <gtest/gtest.h>

#include "Audio/CAudioParamUndoData.h"
#include "ParamWriteTestSupport.h"

namespace ziq::test {
namespace {

using Values = std::vector<double>;

class ParamWriteTest : public ::testing::Test {
protected:
    HandOverRig rig;
    // Alias so that the tests reach the rig's collector directly.
    CAudioParamCollector& collector = rig.collector;

    // Defined as the process factory does: no context, delivered at once.
    CAudioParam* define(char const* name, CAudioParamInfo const& info)
    {
        CAudioParam* p = collector.getParam(CString(name));
        p->assignParamInfo(info, nullptr, CAudioParamDist{nullptr, nullptr, true});
        return p;
    }
};

TEST_F(ParamWriteTest, AssignedDescriptionWritesItsDefaultsAtOnce)
{
    CAudioParam* p = collector.getParam(CString("plugin.eq"));
    TestSubscriber early;
    early.subscribe(p);
    // Group 0 holds three defaults and group 1 one, so the default element count is 3.
    p->assignParamInfo(describe("audio.eq", {{1, 2, 3}, {4}}), nullptr, CAudioParamDist{nullptr, nullptr, true});

    ASSERT_TRUE(p->isDefined());
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{1, 2, 3}));
    EXPECT_EQ(valuesOf(p->storage, 1), (Values{4}));
    EXPECT_EQ(p->storage.getDefElementCount(), 3);
    EXPECT_EQ(valuesOf(p->resetStorage, 0), (Values{1, 2, 3}));
    EXPECT_EQ(valuesOf(p->resetStorage, 1), (Values{4}));
    // Delivered at once, not queued: the defaults, then group 1.
    EXPECT_EQ(rig.pendingCount(), 0);
    auto events = early.events();
    ASSERT_EQ(events.size(), 2u);
    // The first event carries the defaults group and names the parameter as its source.
    EXPECT_EQ(events[0]->change.group, CAudioParamStorage::DefaultsGroup);
    EXPECT_EQ(events[1]->change.group, 1);
    EXPECT_EQ(events[0]->change.source, p);
    // The early subscriber takes in what it received before the late one subscribes.
    early.apply();
    // A later subscriber starts from the mirror.
    TestSubscriber late;
    late.subscribe(p);
    late.apply();
    EXPECT_EQ(valuesOf(late.storage, 1), (Values{4}));
}

TEST_F(ParamWriteTest, SameNameAndLayoutKeepTheValues)
{
    CAudioParam* p = define("plugin.gain", describe("audio.gain", {{0.5}}));
    writeChange(p, changeOf(RealLayout, 0, 0, {0.75}));
    // An undo step handed in with the description, to check whether a redefinition records
    // anything.
    CAudioParamUndoData step(CString("edit"), false, 0);
    CAudioParamDist const withUndo{&step, nullptr, true};

    // Same name and one-value layout: the edited 0.75 stays, and so does the earlier description,
    // whose default is still 0.5.
    p->assignParamInfo(describe("audio.gain", {{0.1}}), nullptr, withUndo);
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{0.75}));
    EXPECT_EQ(p->info.defValues[0][0], 0.5);

    // Another name redefines: the new defaults, no undo.
    p->assignParamInfo(describe("audio.other", {{0.1}}, true), nullptr, withUndo);
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{0.1}));
    // The redefinition left the undo step with no items.
    EXPECT_EQ(step.getItemCount(), 0);
    // An undefined description changes nothing.
    p->assignParamInfo(CAudioParamInfo(), nullptr, withUndo);
    EXPECT_TRUE(p->isDefined());
    EXPECT_EQ(p->info.name, CString("audio.other"));
}

} // namespace
} // namespace ziq::test
