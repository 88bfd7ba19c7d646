#include "Audio/Params/CAudioParamUndoData.h"

#include <gtest/gtest.h>

#include "Audio/UndoTestSupport.h"

namespace ziq::test {
namespace {

using Log = std::vector<std::string>;
using Texts = std::vector<std::string>;
using Values = std::vector<double>;

std::vector<double> originalOf(CAudioParamUndoData::CAudioParamUndoDataItem const& item)
{
    int n = item.originalCount * item.info.elementSize;
    return n > 0 ? Values(item.originalValues.getData(), item.originalValues.getData() + n) : Values();
}

std::vector<double> newOf(CAudioParamUndoData::CAudioParamUndoDataItem const& item)
{
    int n = item.newCount * item.info.elementSize;
    return n > 0 ? Values(item.newValues.getData(), item.newValues.getData() + n) : Values();
}

CAudioParamUndoData::CUndoData& partOf(CAudioParamUndoData& step, char const* name)
{
    auto* node = step.params.findNode(name);
    EXPECT_NE(node, nullptr) << name;
    return node->value;
}

// Several writes within one step: the original state of each group is the
// state before its first write, the new state the state after its last.
TEST(CAudioParamUndoData, CapturesFirstOriginalAndLastNewStatePerGroup)
{
    FakeParams p;
    p.real("mix");
    apply(p.at("mix"), 0, 0, {0.5, 0.25});
    CAudioParamUndoData step("Mix", false, -1);
    p.edit(step, "mix", 0, 0, {0.7});
    p.edit(step, "mix", 1, 0, {3.0}); // a group that did not exist
    p.edit(step, "mix", 0, 1, {0.9});

    auto& part = partOf(step, "mix");
    ASSERT_EQ(part.items.getItemCount(), 2);
    EXPECT_EQ(part.items[0].group, 0);
    EXPECT_EQ(part.items[1].group, 1);
    EXPECT_EQ(originalOf(part.items[0]), (Values{0.5, 0.25}));
    EXPECT_EQ(newOf(part.items[0]), (Values{0.7, 0.9}));
    EXPECT_EQ(part.items[1].originalCount, 0);
    EXPECT_EQ(newOf(part.items[1]), (Values{3.0}));
    EXPECT_EQ(step.getItemCount(), 2);

    p.log.clear();
    step.loadOriginalState(p);
    EXPECT_EQ(p.log, (Log{"begin", "mix g0 n2: 0.5 0.25", "mix g1 n0:", "end"}));
    EXPECT_EQ(valuesOf(p.at("mix"), 0), (Values{0.5, 0.25}));
    EXPECT_EQ(p.at("mix").getElementCount(1), 0);
    for (void* source : p.sources)
        EXPECT_EQ(source, &step);

    p.log.clear();
    step.loadNewState(p);
    EXPECT_EQ(p.log, (Log{"begin", "mix g0 n2: 0.7 0.9", "mix g1 n1: 3", "end"}));
}

// A write of new default values (group 9999) replaces the defaults and every
// group: undoing it brings back the old defaults and each group's values,
// also when a group was written before the defaults in the same step.
TEST(CAudioParamUndoData, UndoingNewDefaultsRestoresTheDefaultsAndEveryGroup)
{
    int const defaults = CAudioParamStorage::DefaultsGroup;
    for (bool groupFirst : {false, true}) {
        FakeParams p;
        p.real("mix");
        apply(p.at("mix"), defaults, 0, {0.5}, true);
        apply(p.at("mix"), 0, 0, {0.8});
        apply(p.at("mix"), 1, 0, {0.3, 0.4});
        CAudioParamUndoData step("Defaults", false, -1);
        if (groupFirst)
            p.edit(step, "mix", 0, 0, {0.9});
        p.edit(step, "mix", defaults, 0, {0.1}, true);
        ASSERT_EQ(p.at("mix").getDefElementCount(), 1);

        p.log.clear();
        step.loadOriginalState(p);
        EXPECT_EQ(p.log, (Log{"begin", "mix g9999 n1: 0.5", "mix g0 n1: 0.8", "mix g1 n2: 0.3 0.4", "end"}))
            << groupFirst;
        CAudioParamStorage const& s = p.at("mix");
        ASSERT_EQ(s.getDefElementCount(), 1) << groupFirst;
        EXPECT_EQ(s.getDefElement(0)[0], 0.5);
        EXPECT_EQ(valuesOf(s, 0), (Values{0.8}));
        EXPECT_EQ(valuesOf(s, 1), (Values{0.3, 0.4}));

        p.log.clear();
        step.loadNewState(p);
        EXPECT_EQ(p.log, (Log{"begin", "mix g9999 n1: 0.1", "mix g0 n1: 0.1", "mix g1 n0:", "end"})) << groupFirst;
        EXPECT_EQ(p.at("mix").getDefElement(0)[0], 0.1);
        EXPECT_EQ(valuesOf(p.at("mix"), 0), (Values{0.1}));
    }

    // Groups written after new defaults in the same step: those the step
    // made come back empty, those that existed with their old values.
    FakeParams p;
    p.real("mix");
    apply(p.at("mix"), defaults, 0, {0.5}, true);
    apply(p.at("mix"), 1, 0, {0.3});
    CAudioParamUndoData step("Defaults", false, -1);
    p.edit(step, "mix", defaults, 0, {0.1}, true);
    p.edit(step, "mix", 1, 1, {0.7});
    p.edit(step, "mix", 2, 0, {0.6});
    step.loadOriginalState(p);
    EXPECT_EQ(valuesOf(p.at("mix"), 0), (Values{0.5}));
    EXPECT_EQ(valuesOf(p.at("mix"), 1), (Values{0.3}));
    EXPECT_EQ(valuesOf(p.at("mix"), 2), (Values{}));
    step.loadNewState(p);
    EXPECT_EQ(valuesOf(p.at("mix"), 1), (Values{0.1, 0.7}));
    EXPECT_EQ(valuesOf(p.at("mix"), 2), (Values{0.6}));
}

// Parameters are applied in name order, whatever order they were written in.
TEST(CAudioParamUndoData, AppliesParametersInNameOrderAsOneBatch)
{
    FakeParams p;
    p.real("b");
    p.real("a");
    CAudioParamUndoData step("Two", false, -1);
    p.edit(step, "b", 0, 0, {2.0});
    p.edit(step, "a", 0, 0, {1.0});
    step.loadNewState(p);
    EXPECT_EQ(p.log, (Log{"begin", "a g0 n1: 1", "b g0 n1: 2", "end"}));
}

// The step keeps copies of its own: one of the original text and one of the
// newest, whatever happens to the parameter's items afterwards.
TEST(CAudioParamUndoData, StringStatesKeepPrivateItemCopies)
{
    FakeParams p;
    p.strings("name");
    applyTexts(p.at("name"), 0, 0, {"Hall"});
    CAudioParamUndoData step("Rename", false, -1);
    p.editTexts(step, "name", 0, 0, {"Room"});
    p.editTexts(step, "name", 0, 0, {"Plate"});

    auto& item = partOf(step, "name").items[0];
    EXPECT_EQ(item.data.getItemCount(), 2);
    p.at("name").clear(); // the parameter's items are gone
    applyTexts(p.at("name"), 0, 0, {"Other"});

    step.loadOriginalState(p);
    EXPECT_EQ(textsOf(p.at("name"), 0), (Texts{"Hall"}));
    step.loadNewState(p);
    EXPECT_EQ(textsOf(p.at("name"), 0), (Texts{"Plate"}));
    EXPECT_EQ(p.log[1], "name g0 n1: Hall");
    EXPECT_EQ(item.data.getItemCount(), 2);
}

TEST(CAudioParamUndoData, NewStateIgnoresUnknownTargetsAndChangedLayouts)
{
    FakeParams p;
    p.real("gain");
    apply(p.at("gain"), 0, 0, {1.0});
    CAudioParamUndoData step("Gain", false, -1);
    p.edit(step, "gain", 0, 0, {2.0});

    step.storeNewData("other", 0, p.at("gain"), false); // no such parameter
    step.storeNewData("gain", 5, p.at("gain"), false);  // no such group
    EXPECT_EQ(step.params.getItemCount(), 1);
    EXPECT_EQ(partOf(step, "gain").items.getItemCount(), 1);

    CAudioParamStorage wide;
    wide.setInfo(layoutOf(2, CAudioParamStorageInfo::DataReal));
    apply(wide, 0, 0, {4.0, 5.0});
    step.storeNewData("gain", 0, wide, false); // another layout: kept
    EXPECT_EQ(newOf(partOf(step, "gain").items[0]), (Values{2.0}));

    step.storeNewData("gain", 0, p.at("gain"), true); // the group went away
    EXPECT_EQ(partOf(step, "gain").items[0].newCount, 0);
    // The original state is taken once and is not changed by later captures.
    step.storeOriginalData("gain", 0, p.at("gain"), true);
    EXPECT_EQ(originalOf(partOf(step, "gain").items[0]), (Values{1.0}));
}

// Fills a step with one write of 0.3 to group 0 of "a" (and of "b").
struct Shape {
    char const* what;
    bool extraParam; // the later step also writes "b"
    int group;
    int count;       // elements written to the group (set as its count)
    bool wideLayout; // the later step sees element size 2
    bool merges;
};

TEST(CAudioParamUndoData, CombinesOnlyStepsOfTheSameShape)
{
    Shape const cases[] = {
        {"same parameters and groups", false, 0, 1, false, true},
        {"one more parameter", true, 0, 1, false, false},
        {"another group", false, 1, 1, false, false},
        {"another element count", false, 0, 2, false, false},
        {"another layout", false, 0, 1, true, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        FakeParams p;
        p.real("a");
        p.real("b");
        apply(p.at("a"), 0, 0, {0.1});
        CAudioParamUndoData first("Drag", true, 7);
        p.edit(first, "a", 0, 0, {0.2});

        CAudioParamUndoData next("Drag", true, 7);
        if (c.wideLayout)
            p.at("a").setInfo(layoutOf(2, CAudioParamStorageInfo::DataReal));
        std::vector<double> values(static_cast<size_t>(c.count * (c.wideLayout ? 2 : 1)), 0.3);
        p.edit(next, "a", c.group, 0, values, true);
        if (c.extraParam)
            p.edit(next, "b", 0, 0, {0.3});

        EXPECT_EQ(first.performCombining(&next), c.merges);
        auto& item = partOf(first, "a").items[0];
        EXPECT_EQ(originalOf(item), (Values{0.1}));
        EXPECT_EQ(newOf(item), c.merges ? Values{0.3} : Values{0.2});
        EXPECT_EQ(first.params.getItemCount(), 1);
        EXPECT_EQ(first.name, CString("Drag"));
    }
}

TEST(CAudioParamUndoData, CombiningStringStepsLeavesOneCopyOfTheNewestText)
{
    FakeParams p;
    p.strings("label");
    applyTexts(p.at("label"), 0, 0, {"A"});
    CAudioParamUndoData first("Type", true, 3);
    p.editTexts(first, "label", 0, 0, {"AB"});
    CAudioParamUndoData next("Type", true, 3);
    p.editTexts(next, "label", 0, 0, {"ABC"});
    ASSERT_TRUE(first.performCombining(&next));

    auto& item = partOf(first, "label").items[0];
    EXPECT_EQ(item.data.getItemCount(), 2); // "A" and "ABC"
    first.loadOriginalState(p);
    first.loadNewState(p);
    EXPECT_EQ(p.log, (Log{"begin", "label g0 n1: A", "end", "begin", "label g0 n1: ABC", "end"}));
    EXPECT_FALSE(first.performCombining(&first));
    EXPECT_FALSE(first.performCombining(nullptr));
}

// Keys that element x 256 + group made equal (9999 both) stay apart.
TEST(CAudioParamUndoData, EditItemsOfEveryGroupAndElementStayApart)
{
    CAudioParamUndoData step("Edit", false, -1);
    auto* p1 = reinterpret_cast<CAudioParam*>(0x1000);
    auto* p2 = reinterpret_cast<CAudioParam*>(0x2000);
    auto& b = step.params["b"];
    b.addEditItem(9999, 0, p1);
    b.addEditItem(15, 39, p1);
    b.addEditItem(15, 39, p1); // once per element and group
    step.params["a"].addEditItem(0, 0, p2);

    EXPECT_NE(CAudioParamUndoData::editItemKey(9999, 0), CAudioParamUndoData::editItemKey(15, 39));
    EXPECT_NE(CAudioParamUndoData::editItemKey(0, 1), CAudioParamUndoData::editItemKey(1, 0));
    EXPECT_EQ(b.editItems.getItemCount(), 2);
    EXPECT_NE(b.editItems.findNode(CAudioParamUndoData::editItemKey(9999, 0)), nullptr);
    EXPECT_NE(b.editItems.findNode(CAudioParamUndoData::editItemKey(15, 39)), nullptr);

    CArray<CAudioParamUndoData::CEditItems*, 32> list;
    list.add(nullptr); // emptied first
    step.getAllEditItems(list);
    ASSERT_EQ(list.getItemCount(), 2);
    EXPECT_EQ(list[0], &step.params["a"].editItems);
    EXPECT_EQ(list[1], &b.editItems);
    EXPECT_EQ(step.getItemCount(), 0); // edit items are no captured state
}

} // namespace
} // namespace ziq::test
