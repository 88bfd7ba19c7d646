/*
 * Tests the undo history that records parameter steps, moves between them and applies their
 * states. The fixture gives two real parameters "p" and "q", both 0 in group 0, and points the
 * history's undoTarget at the fake write path, whose log shows each applied batch. step() builds a
 * step from one captured write, record() appends numbered steps, and names() reads back the listed
 * entries and the current position. Later tests drive the same history through a real parameter
 * collector, where each applied step becomes one pending batch.
 */
#include "Audio/Params/CAudioParamUndo.h"

#include <gtest/gtest.h>

#include "Audio/HandOverTestSupport.h"
#include "Audio/UndoTestSupport.h"

namespace ziq::test {
namespace {

using Log = std::vector<std::string>;
using Names = std::vector<std::string>;
using Values = std::vector<double>;

// Counts reportUndoChange calls, so the tests can tell which operations report: each appended step
// and each position move made with the report flag set, but not merges or moves with the flag
// cleared.
class CountingUndo : public CAudioParamUndo {
public:
    int reports = 0;
    void reportUndoChange() override { ++reports; }
};

// A history over the fake write path; step k (from 1) sets "p" to k, or
// another parameter's value when told.
class CAudioParamUndoTest : public ::testing::Test {
protected:
    // Undo to the start must bring "p" back to 0, so both parameters need a stored group 0.
    // Without undoTarget, position moves apply nothing and leave the position where it was.
    void SetUp() override
    {
        params.real("p");
        params.real("q");
        apply(params.at("p"), 0, 0, {0.0});
        apply(params.at("q"), 0, 0, {0.0});
        undo.undoTarget = &params;
    }

    // The step captures a single write of value to element 0 of group 0 of param; combinable and
    // kind decide whether addUndoData may merge it into the step before.
    CAudioParamUndoData* step(std::string const& name, double value, bool combinable = false, int kind = -1,
                              char const* param = "p")
    {
        auto* s = new CAudioParamUndoData(CString(name.c_str()), combinable, kind);
        params.edit(*s, param, 0, 0, {value});
        return s;
    }

    // Step k is named "sk" and sets "p" to k, so after moving to position i (i ≥ 1, nothing
    // dropped) p() is i.
    void record(int count)
    {
        for (int k = 1; k <= count; ++k)
            undo.addUndoData(step("s" + std::to_string(k), k), nullptr);
    }

    // The list always begins with "Undo history start"; pos indexes into it, so 0 means every step
    // is undone and the step count means none is.
    Names names(int* position = nullptr)
    {
        CStructArray<CString, 32> list;
        int pos = -1;
        undo.getUndoHistory(list, pos);
        if (position)
            *position = pos;
        Names out;
        for (int i = 0; i < list.getItemCount(); ++i)
            out.push_back(utf8Of(list[i]));
        return out;
    }

    int position()
    {
        int pos = -1;
        names(&pos);
        return pos;
    }

    // Reads element 0 of group 0; at() throws if the group is empty.
    double p() { return valuesOf(params.at("p"), 0).at(0); }

    FakeParams params;
    CountingUndo undo;
};

// The attribute is a lower-bounded count: a missing value, 2 and -3 all end as 4, while 32 is
// kept.
TEST(CAudioParamUndoInit, UndoCountMaxIsNeverBelowFour)
{
    struct Case {
        char const* value; // null: attribute missing
        int expected;
    } const cases[] = {{nullptr, 4}, {"2", 4}, {"-3", 4}, {"4", 4}, {"32", 32}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "missing");
        CAudioParamUndo undo;
        if (c.value) {
            ASSERT_EQ(undo.setAttribute("undo-count-max", c.value, false), 0);
        }
        ASSERT_EQ(undo.init(), 0);
        EXPECT_EQ(undo.undoCountMax, c.expected);
    }
}

TEST_F(CAudioParamUndoTest, AnUntouchedHistoryListsOnlyItsStart)
{
    int pos = -1;
    EXPECT_EQ(names(&pos), (Names{"Undo history start"}));
    EXPECT_EQ(pos, 0);
    // Position 0 is already current, so nothing is applied and nothing is reported.
    undo.setUndoHistoryPos(0, true);
    EXPECT_EQ(undo.reports, 0);
}

TEST_F(CAudioParamUndoTest, RecordsListsUndoesAndRedoes)
{
    record(3);
    // One report per appended step; then the move with the flag set adds a fourth, and the move
    // with it cleared adds none.
    EXPECT_EQ(undo.reports, 3);
    int pos = -1;
    EXPECT_EQ(names(&pos), (Names{"Undo history start", "s1", "s2", "s3"}));
    EXPECT_EQ(pos, 3);

    undo.setUndoHistoryPos(1, true);
    EXPECT_EQ(position(), 1);
    EXPECT_EQ(p(), 1.0);
    EXPECT_EQ(undo.reports, 4);
    undo.setUndoHistoryPos(3, false);
    EXPECT_EQ(position(), 3);
    EXPECT_EQ(p(), 3.0);
    EXPECT_EQ(undo.reports, 4);
}

// Undo to the start applies the original states of steps 3, 2 and 1 in that
// order, each as a batch of its own; redo the new states forward.
TEST_F(CAudioParamUndoTest, MovingThePositionAppliesEachStepAsItsOwnBatch)
{
    record(3);
    params.log.clear();
    undo.setUndoHistoryPos(0, true);
    EXPECT_EQ(params.log,
              (Log{"begin", "p g0 n1: 2", "end", "begin", "p g0 n1: 1", "end", "begin", "p g0 n1: 0", "end"}));
    ASSERT_EQ(params.sources.size(), 3u);
    // The first batch comes from the newest step (index 2) and the last from the oldest, so undo
    // walks backwards through the steps.
    EXPECT_EQ(params.sources[0], undo.history->getStep(2));
    EXPECT_EQ(params.sources[2], undo.history->getStep(0));
    EXPECT_EQ(p(), 0.0);

    params.log.clear();
    undo.setUndoHistoryPos(2, true);
    EXPECT_EQ(params.log, (Log{"begin", "p g0 n1: 1", "end", "begin", "p g0 n1: 2", "end"}));
    EXPECT_EQ(position(), 2);
}

TEST_F(CAudioParamUndoTest, PositionsOutOfRangeOrCurrentDoNothing)
{
    record(3);
    int const reports = undo.reports;
    params.log.clear();
    for (int target : {3, -1, 4})
        undo.setUndoHistoryPos(target, true);
    EXPECT_TRUE(params.log.empty());
    EXPECT_EQ(position(), 3);
    EXPECT_EQ(undo.reports, reports);

    // Each of the three targets is either the current position or outside 0..3, so none of them
    // applies or reports anything.
    undo.undoTarget = nullptr; // nowhere to apply: the position stays
    undo.setUndoHistoryPos(0, true);
    EXPECT_EQ(position(), 3);
}

TEST_F(CAudioParamUndoTest, AStepThatCapturedNothingLeavesNoTrace)
{
    // The empty step has no captured items and the null pointer is no step; neither of them makes
    // a history or sends a report.
    undo.addUndoData(new CAudioParamUndoData("Nothing", false, -1), nullptr);
    undo.addUndoData(nullptr, nullptr);
    EXPECT_EQ(undo.reports, 0);
    EXPECT_FALSE(undo.history);
    EXPECT_EQ(names(), (Names{"Undo history start"}));
}

TEST_F(CAudioParamUndoTest, KeepsAtMostUndoCountMaxSteps)
{
    // With the default bound of 4, the fifth step pushes out s1, and the position stays at the end
    // (4).
    record(5); // the default bound is 4
    EXPECT_EQ(names(), (Names{"Undo history start", "s2", "s3", "s4", "s5"}));
    EXPECT_EQ(position(), 4);

    CountingUndo big;
    ASSERT_EQ(big.setAttribute("undo-count-max", 32, false), 0);
    ASSERT_EQ(big.init(), 0);
    big.undoTarget = &params;
    for (int k = 1; k <= 33; ++k)
        big.addUndoData(step("s" + std::to_string(k), k), nullptr);
    // 33 steps against a bound of 32 drop only s1; the report count is still 33, since dropping an
    // old step does not suppress the report for the new one.
    EXPECT_EQ(big.history->getStepCount(), 32);
    EXPECT_EQ(big.history->position, 32);
    EXPECT_EQ(big.history->getStep(0)->name, CString("s2"));
    EXPECT_EQ(big.history->getStep(31)->name, CString("s33"));
    EXPECT_EQ(big.reports, 33);
}

TEST_F(CAudioParamUndoTest, RecordingAfterAnUndoDropsTheRedoSteps)
{
    // Raised directly so that all five steps fit under the bound.
    undo.undoCountMax = 8;
    record(5);
    undo.setUndoHistoryPos(3, true);
    // At position 3 the redo steps s4 and s5 are discarded and "new" becomes entry 4.
    undo.addUndoData(step("new", 9), nullptr);
    EXPECT_EQ(names(), (Names{"Undo history start", "s1", "s2", "s3", "new"}));
    EXPECT_EQ(position(), 4);
    undo.setUndoHistoryPos(0, false);
    EXPECT_EQ(p(), 0.0);
}

// A drag sends many combinable steps of one kind; they end as one entry whose
// undo restores the state before the first.
TEST_F(CAudioParamUndoTest, CombinableStepsOfOneKindMerge)
{
    // s1 is recorded first, so the drags have a non-matching step before the first of them.
    record(1);
    undo.addUndoData(step("drag", 5, true, 2), nullptr);
    undo.addUndoData(step("drag", 6, true, 2), nullptr);
    undo.addUndoData(step("drag", 7, true, 2), nullptr);
    EXPECT_EQ(names(), (Names{"Undo history start", "s1", "drag"}));
    // One report for s1 and one for the first drag; the two later drags fold into it.
    EXPECT_EQ(undo.reports, 2); // merges report nothing
    undo.setUndoHistoryPos(1, false);
    EXPECT_EQ(p(), 1.0);
    undo.setUndoHistoryPos(2, false);
    EXPECT_EQ(p(), 7.0);
}

TEST_F(CAudioParamUndoTest, StepsThatDoNotMatchAreAppended)
{
    struct Case {
        char const* what;
        bool combinable;
        int kind;
        char const* param;
    } const cases[] = {
        {"another kind", true, 3, "p"},
        {"not combinable", false, 2, "p"},
        {"another parameter", true, 2, "q"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        undo.history.reset();
        // Each case starts from a fresh history with one combinable kind-2 step on "p"; the second
        // step differs in exactly one respect.
        undo.addUndoData(step("drag", 5, true, 2), nullptr);
        undo.addUndoData(step("next", 6, c.combinable, c.kind, c.param), nullptr);
        EXPECT_EQ(names(), (Names{"Undo history start", "drag", "next"}));
    }
    // One more parameter than the step before it.
    undo.history.reset();
    undo.addUndoData(step("drag", 5, true, 2), nullptr);
    auto* wider = step("drag", 6, true, 2);
    params.edit(*wider, "q", 0, 0, {1.0});
    undo.addUndoData(wider, nullptr);
    // The wider step writes "q" as well as "p", so its parameter set differs and it is appended
    // even though kind and name match.
    EXPECT_EQ(names(), (Names{"Undo history start", "drag", "drag"}));
}

// A merge after an undo only extends the step in force: the steps after it
// stay, can still be redone, and no report goes out.
TEST_F(CAudioParamUndoTest, MergeAfterAnUndoKeepsTheRedoSteps)
{
    undo.undoCountMax = 8;
    undo.addUndoData(step("s1", 1), nullptr);
    undo.addUndoData(step("s2", 2), nullptr);
    undo.addUndoData(step("drag", 3, true, 4), nullptr);
    undo.addUndoData(step("s4", 4), nullptr);
    undo.addUndoData(step("s5", 5), nullptr);
    // Position 3 makes the drag step the one in force, with s4 and s5 left as redo steps.
    undo.setUndoHistoryPos(3, false);
    int const reports = undo.reports;
    Names const all{"Undo history start", "s1", "s2", "drag", "s4", "s5"};

    undo.addUndoData(step("drag", 8, true, 4), nullptr); // matches step 3
    int pos = -1;
    EXPECT_EQ(names(&pos), all);
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(undo.reports, reports);
    // Redo and undo around the merged step: s4 gives 4, s2 gives 2, and the drag now yields its
    // merged new value 8.
    undo.setUndoHistoryPos(4, false);
    EXPECT_EQ(p(), 4.0);
    undo.setUndoHistoryPos(2, false);
    EXPECT_EQ(p(), 2.0);
    undo.setUndoHistoryPos(3, false);
    EXPECT_EQ(p(), 8.0);

    // One that does not match drops the redo steps and is appended.
    undo.addUndoData(step("other", 9, true, 5), nullptr);
    EXPECT_EQ(names(&pos), (Names{"Undo history start", "s1", "s2", "drag", "other"}));
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(undo.reports, reports + 1);
}

TEST_F(CAudioParamUndoTest, ACallerHoldingTheLockPassesItsKeeper)
{
    {
        // The caller already holds undoSync through this keeper; passing it lets addUndoData work
        // under the held lock.
        CSyncKeeper keeper(undo.undoSync);
        undo.addUndoData(step("held", 1), &keeper);
    }
    EXPECT_EQ(names(), (Names{"Undo history start", "held"}));
    // Succeeds only if addUndoData left no extra lock level once the keeper went out of scope.
    EXPECT_TRUE(undo.undoSync.tryLock()); // no level left behind
    undo.undoSync.unlock();
}

// Registries keep copies of a history; a copy shares nothing with it.
TEST_F(CAudioParamUndoTest, ACopiedHistoryIsIndependent)
{
    params.strings("t");
    applyTexts(params.at("t"), 0, 0, {"x"});
    record(2);
    auto* text = new CAudioParamUndoData("text", false, -1);
    params.editTexts(*text, "t", 0, 0, {"y"});
    // An edit item at the defaults group, so the copy can be checked for edit items as well as
    // captured states.
    text->params["t"].addEditItem(9999, 0, nullptr);
    undo.addUndoData(text, nullptr);
    undo.setUndoHistoryPos(2, false);

    // The copy is taken at position 2 with three steps, one of them holding private text copies.
    CPtrKeeper<CAudioParamUndoState*> copy(new CAudioParamUndoState(*undo.history));
    undo.history.reset(); // the original and its items are gone
    ASSERT_EQ(copy->getStepCount(), 3);
    EXPECT_EQ(copy->position, 2);
    EXPECT_EQ(copy->getStep(2)->params["t"].editItems.getItemCount(), 1);

    // The copy becomes the live history, so its own steps must apply both the string and the real
    // parameter.
    undo.history.takeOver(copy);
    params.log.clear();
    undo.setUndoHistoryPos(3, false);
    EXPECT_EQ(params.log, (Log{"begin", "t g0 n1: y", "end"}));
    undo.setUndoHistoryPos(0, false);
    EXPECT_EQ(textsOf(params.at("t"), 0), (std::vector<std::string>{"x"}));
    EXPECT_EQ(p(), 0.0);
}

} // namespace
} // namespace ziq::test

namespace ziq::test {
namespace {

// Through the collector: parameters are found (or made) by name and each
// step reaches the audio side as one pending batch.
TEST(CAudioParamUndoCollector, StepsAreWrittenIntoTheCollectorsParameters)
{
    // setParamCollector makes the collector the undo target; distributeEvents empties the queue,
    // so the later pending count of 1 is only the undo batch.
    HandOverRig rig;
    CAudioParam* gain = rig.defineReal("plugin.gain", {1.0});
    CAudioParamUndo undo;
    undo.setParamCollector(&rig.collector);
    auto* step = new CAudioParamUndoData("Gain", false, -1);
    // The original is captured before the write and the new state after it, which is the order
    // that storeOriginalData and storeNewData expect.
    step->storeOriginalData("plugin.gain", 0, gain->storage, false);
    writeChange(gain, changeOf(RealLayout, 0, 0, {0.5}));
    step->storeNewData("plugin.gain", 0, gain->storage, false);
    undo.addUndoData(step, nullptr);
    rig.collector.distributeEvents();

    undo.setUndoHistoryPos(0, true);
    EXPECT_EQ(valuesOf(gain->storage, 0), (std::vector<double>{1.0}));
    EXPECT_EQ(rig.pendingCount(), 1);
    undo.setUndoHistoryPos(1, true);
    EXPECT_EQ(valuesOf(gain->storage, 0), (std::vector<double>{0.5}));
    undo.setParamCollector(nullptr);
    // Clearing the collector also clears undoTarget.
    EXPECT_EQ(undo.undoTarget, nullptr);
}

// Undoing new defaults through the parameters' write path leaves the
// parameter with its old defaults and values, never empty.
TEST(CAudioParamUndoCollector, UndoingNewDefaultsKeepsTheParameterWhole)
{
    HandOverRig rig;
    CAudioParam* gain = rig.defineReal("plugin.gain", {1.0});
    writeChange(gain, changeOf(RealLayout, 0, 0, {0.7}));
    CAudioParamUndo undo;
    undo.setParamCollector(&rig.collector);
    auto* step = new CAudioParamUndoData("Defaults", false, -1);
    // Captured at the defaults group, so the step also holds group 0's state before the new
    // defaults replace it.
    step->storeOriginalData("plugin.gain", CAudioParamStorage::DefaultsGroup, gain->storage, false);
    writeChange(gain, changeOf(RealLayout, CAudioParamStorage::DefaultsGroup, 0, {0.2}, true));
    step->storeNewData("plugin.gain", CAudioParamStorage::DefaultsGroup, gain->storage, false);
    undo.addUndoData(step, nullptr);

    undo.setUndoHistoryPos(0, true);
    ASSERT_EQ(gain->storage.getDefElementCount(), 1);
    EXPECT_EQ(gain->storage.getDefElement(0)[0], 1.0);
    // Group 0 comes back with 0.7, not with the old default 1.0, and the defaults come back with
    // 1.0.
    EXPECT_EQ(valuesOf(gain->storage, 0), (std::vector<double>{0.7}));
    undo.setUndoHistoryPos(1, true);
    EXPECT_EQ(gain->storage.getDefElement(0)[0], 0.2);
    EXPECT_EQ(valuesOf(gain->storage, 0), (std::vector<double>{0.2}));
    undo.setParamCollector(nullptr);
}

} // namespace
} // namespace ziq::test
