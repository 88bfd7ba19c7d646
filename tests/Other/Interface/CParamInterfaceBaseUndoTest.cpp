// Undo steps opened, recorded into, removed and submitted by editors, the
// history every editor is sent, the host edit brackets a step ends, and
// moving through the history.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InterfaceBaseTestSupport.h"

using namespace ziq;
using namespace ziqtest;
using namespace ziqtest::iface;

namespace {

UndoHistory historyOf(int position, std::vector<std::string> names)
{
    names.insert(names.begin(), "Undo history start");
    return UndoHistory{position, names};
}

bool hasPrefix(std::string const& text, char const* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Every value written to one parameter, in order.
class ValueTrace : public CBridge {
public:
    std::vector<double> seen;
    void onEvent(CBridgeEventData const* data) override
    {
        auto const* event = static_cast<CAudioParamBridgeEventData const*>(data);
        if (event->change && event->change->elementCount > 0 && event->change->values)
            seen.push_back(event->change->values[0]);
    }
};

class InterfaceUndoTest : public InterfaceBaseFixture {
protected:
    enum How { Submit, Remove, Recreate };

    // Ends open step `id` as an editor does: submits it, removes it, or opens
    // another under its id.
    std::string endStep(How how, int id)
    {
        if (how == Submit)
            return send("submit-undo-data", {id, ""});
        if (how == Remove)
            return send("remove-undo-data", {id});
        return send("create-undo-data", {id, "Again", 0, 0});
    }

    static constexpr char const* Time = "modQuendralux.time";
    static constexpr char const* Predelay = "modQuendralux.predelay";

    // The history as the last message to an editor has it; every message
    // must be a history.
    UndoHistory lastHistory(int client)
    {
        UndoHistory last;
        for (auto& m : take(client))
            last = readUndoHistory(m);
        return last;
    }
};

TEST_F(InterfaceUndoTest, HistoryRequestAnswersTheAskingEditorOnly)
{
    ASSERT_EQ(send("request-undo-history", {1}), "");
    EXPECT_TRUE(take(0).empty());
    auto got = take(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(readUndoHistory(got[0]), historyOf(0, {}));
}

TEST_F(InterfaceUndoTest, SubmittedStepEntersTheHistoryAndReachesEveryEditor)
{
    struct Case {
        char const* submitted;
        char const* shown;
    } const cases[] = {{"", "Time"}, {"Longer time", "Longer time"}};
    std::vector<std::string> names;
    int id = Client1;
    for (auto const& c : cases) {
        ++id;
        ASSERT_EQ(send("create-undo-data", {id, "Time", 0, 0}), "");
        ASSERT_NE(openStep(id), nullptr);
        edit(Time, 2.0 + id, openStep(id));
        EXPECT_TRUE(nothingReceived());
        ASSERT_EQ(send("submit-undo-data", {id, c.submitted}), "");
        EXPECT_EQ(openStep(id), nullptr);
        names.push_back(c.shown);
        for (int client : {0, 1}) {
            auto got = take(client);
            ASSERT_EQ(got.size(), 1u) << c.shown;
            EXPECT_EQ(readUndoHistory(got[0]), historyOf(int(names.size()), names));
        }
    }
}

TEST_F(InterfaceUndoTest, StepsThatLeaveNoTraceSendNothing)
{
    // Submitted with nothing written under it.
    ASSERT_EQ(send("create-undo-data", {1, "Nothing", 0, 0}), "");
    ASSERT_EQ(send("submit-undo-data", {1, ""}), "");
    EXPECT_EQ(openStep(1), nullptr);

    // Removed: the values stay as written.
    ASSERT_EQ(send("create-undo-data", {2, "Time", 0, 0}), "");
    edit(Time, 6.5, openStep(2));
    ASSERT_EQ(send("remove-undo-data", {2}), "");
    EXPECT_EQ(openStep(2), nullptr);
    EXPECT_DOUBLE_EQ(value(Time), 6.5);

    // Ids that name no open step.
    EXPECT_EQ(send("remove-undo-data", {2}), "");
    EXPECT_EQ(send("submit-undo-data", {7, "Seven"}), "");

    EXPECT_TRUE(nothingReceived());
    EXPECT_EQ(history(), std::vector<std::string>{"Undo history start"});
}

// An editor keeps a step open per gesture: opening ever more steps under
// new ids is refused past a ceiling, and reusing an open id still works.
TEST_F(InterfaceUndoTest, OpenStepsHaveACeiling)
{
    for (int id = 0; id < CParamInterfaceBase::MaxOpenUndoSteps; ++id)
        ASSERT_EQ(send("create-undo-data", {id, "Step", 0, 0}), "") << id;
    EXPECT_EQ(send("create-undo-data", {1000, "One more", 0, 0}),
              "Undo step 1000 not opened: 64 steps are open already.");
    EXPECT_EQ(openStep(1000), nullptr);
    EXPECT_EQ(send("create-undo-data", {5, "Again", 0, 0}), "");
    ASSERT_EQ(send("remove-undo-data", {5}), "");
    EXPECT_EQ(send("create-undo-data", {1000, "Now there is room", 0, 0}), "");
    EXPECT_NE(openStep(1000), nullptr);
}

// However a step ends, the host edits begun under it end, by parameter
// name, then element, then group; the audio interface sees each once.
TEST_F(InterfaceUndoTest, EndingAStepEndsItsHostEdits)
{
    for (How how : {Submit, Remove, Recreate}) {
        ASSERT_EQ(send("create-undo-data", {5, "Edits", 0, 0}), "");
        // What "change-param" records under the step for each element it
        // changes; no value is written, so the step stays empty.
        for (auto const& [rel, group, element] : std::vector<std::tuple<char const*, int, int>>{
                 {Predelay, 0, 0}, {Time, 1, 2}, {Time, 1, 0}, {Time, 0, 1}, {Time, 1, 1}}) {
            CAudioParam* p = param(rel);
            CSyncKeeper hold(base->undoSync);
            openStep(5)->params[*p->name].addEditItem(group, element, p);
        }
        ASSERT_EQ(endStep(how, 5), "");
        EXPECT_EQ(base->edits, (std::vector<std::string>{
                                   "end plugin.modMain.modQuendralux.predelay 0 0",
                                   "end plugin.modMain.modQuendralux.time 1 0",
                                   "end plugin.modMain.modQuendralux.time 0 1",
                                   "end plugin.modMain.modQuendralux.time 1 1",
                                   "end plugin.modMain.modQuendralux.time 1 2",
                               }))
            << how;
        base->edits.clear();
        // A step that recorded no values is dropped without a message.
        EXPECT_TRUE(nothingReceived());
        if (how == Recreate) {
            // The fresh step holds nothing of the old one.
            ASSERT_EQ(send("remove-undo-data", {5}), "");
            EXPECT_TRUE(base->edits.empty());
        }
    }
    EXPECT_EQ(history(), std::vector<std::string>{"Undo history start"});
}

// The host may run editor code while it ends an edit, and that code may
// send undo messages of its own: by then the ending step has left the open
// steps, so it is ended once and never freed under the handler.
TEST_F(InterfaceUndoTest, AnUndoMessageSentWhileAStepEndsItsEditsFindsItGone)
{
    for (How how : {Submit, Remove, Recreate}) {
        ASSERT_EQ(send("create-undo-data", {5, "Edits", 0, 0}), "");
        CAudioParam* p = param(Time);
        {
            CSyncKeeper hold(base->undoSync);
            openStep(5)->params[*p->name].addEditItem(0, 0, p);
            openStep(5)->params[*p->name].addEditItem(0, 1, p);
        }
        std::vector<std::string> nested;
        bool fired = false;
        base->afterEnd = [&] {
            if (fired)
                return;
            fired = true;
            for (How again : {Remove, Submit, Recreate})
                nested.push_back(endStep(again, 5));
        };
        ASSERT_EQ(endStep(how, 5), "");
        EXPECT_EQ(nested, (std::vector<std::string>{"", "", ""})) << how;
        EXPECT_EQ(base->edits, (std::vector<std::string>{"end plugin.modMain.modQuendralux.time 0 0",
                                                         "end plugin.modMain.modQuendralux.time 0 1"}))
            << how;
        // The nested "create-undo-data" left a fresh, empty step.
        ASSERT_NE(openStep(5), nullptr) << how;
        EXPECT_EQ(openStep(5)->name, CString("Again")) << how;
        base->afterEnd = nullptr;
        ASSERT_EQ(send("remove-undo-data", {5}), "");
        base->edits.clear();
    }
    EXPECT_EQ(history(), std::vector<std::string>{"Undo history start"});
}

// The whole road of an edit: the editor opens a step, changes a value twice
// under it and submits it; the host sees one edit, every editor the history.
TEST_F(InterfaceUndoTest, AnEditorsEditIsBracketedForTheHostAndEntersTheHistory)
{
    int const listener = Client1 + 1;
    int const step = Client1 + 1;
    ASSERT_EQ(send("listen-param", {"plugin.modMain.modQuendralux.time", listener}), "");
    drain();
    double const before = value(Time);
    ASSERT_EQ(send("create-undo-data", {step, "Reverb time", 1, 3}), "");
    ASSERT_EQ(send("change-param", {listener, step}, changeRecord(Time, before + 1)), "");
    ASSERT_EQ(send("change-param", {listener, step}, changeRecord(Time, before + 2)), "");
    EXPECT_EQ(base->edits, std::vector<std::string>{"begin plugin.modMain.modQuendralux.time 0 0"});
    EXPECT_EQ(clients[1]->takeNames(), (std::vector<std::string>{"update-param", "update-param"}));

    ASSERT_EQ(send("submit-undo-data", {step, ""}), "");
    EXPECT_EQ(base->edits, (std::vector<std::string>{"begin plugin.modMain.modQuendralux.time 0 0",
                                                     "end plugin.modMain.modQuendralux.time 0 0"}));
    EXPECT_EQ(lastHistory(0), historyOf(1, {"Reverb time"}));
    EXPECT_EQ(lastHistory(1), historyOf(1, {"Reverb time"}));

    // One undo returns to the value before the first change; the listening
    // editor hears of the value, then of the history.
    ASSERT_EQ(send("set-undo-history-pos", {0}), "");
    EXPECT_DOUBLE_EQ(value(Time), before);
    EXPECT_EQ(clients[1]->takeNames(), (std::vector<std::string>{"update-param", "update-undo-history"}));
}

TEST_F(InterfaceUndoTest, MovingThroughTheHistoryWritesStepsBackInOrder)
{
    edit(Time, 1.0);
    std::vector<std::string> names;
    for (int i = 1; i <= 5; ++i) {
        names.push_back("Step " + std::to_string(i));
        editStep(i, names.back().c_str(), {{Time, 1.0 + i}});
    }
    drain();
    collector->distributeEvents();
    ValueTrace trace;
    trace.setBridgeBase(collector, param(Time));

    // Back from 5 to 2: the steps at 4, 3 and 2 return to their states before.
    ASSERT_EQ(send("set-undo-history-pos", {2}), "");
    EXPECT_EQ(trace.seen, (std::vector<double>{5, 4, 3}));
    EXPECT_DOUBLE_EQ(value(Time), 3);
    // The audio thread receives the writes at its next block.
    std::vector<std::string> const pending = pendingNames();
    EXPECT_FALSE(pending.empty());
    for (auto const& name : pending)
        EXPECT_EQ(name, "plugin.modMain.modQuendralux.time");
    for (int client : {0, 1}) {
        auto got = take(client);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(readUndoHistory(got[0]), historyOf(2, names));
    }

    // Forward again.
    trace.seen.clear();
    ASSERT_EQ(send("set-undo-history-pos", {5}), "");
    EXPECT_EQ(trace.seen, (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(lastHistory(0), historyOf(5, names));
    take(1);

    // The current position and positions outside the history do nothing.
    trace.seen.clear();
    for (int position : {5, -1, 6}) {
        ASSERT_EQ(send("set-undo-history-pos", {position}), "");
        EXPECT_TRUE(trace.seen.empty()) << position;
        EXPECT_TRUE(nothingReceived()) << position;
    }
    trace.setBridgeBase(nullptr, nullptr);
}

TEST_F(InterfaceUndoTest, NewStepAfterUndoDropsTheStepsThatCouldBeRedone)
{
    for (int i = 1; i <= 3; ++i)
        editStep(i, ("Step " + std::to_string(i)).c_str(), {{Time, 1.0 + i}});
    ASSERT_EQ(send("set-undo-history-pos", {1}), "");
    drain();
    editStep(4, "Step 4", {{Predelay, 0.05}});
    EXPECT_EQ(lastHistory(0), historyOf(2, {"Step 1", "Step 4"}));
    EXPECT_EQ(lastHistory(1), historyOf(2, {"Step 1", "Step 4"}));
}

TEST_F(InterfaceUndoTest, AFullHistoryDropsItsOldestStep)
{
    for (int i = 1; i <= 33; ++i)
        editStep(i, ("Step " + std::to_string(i)).c_str(), {{Time, 1.0 + i}});
    UndoHistory last = lastHistory(0);
    EXPECT_EQ(last.position, 32);
    ASSERT_EQ(last.names.size(), 33u);
    EXPECT_EQ(last.names[1], "Step 2");
    EXPECT_EQ(last.names[32], "Step 33");
}

// Combinable steps of one kind over the same parameters become one entry;
// the absorbed step sends nothing and one undo returns to the first state.
TEST_F(InterfaceUndoTest, CombinableStepsOfOneKindMerge)
{
    struct Case {
        char const* what;
        int firstCombinable;
        int secondCombinable;
        int kindOffset; // of the second step
        char const* secondParam;
        bool merges;
    } const cases[] = {
        {"same kind", 1, 1, 0, Time, true},
        {"other kind", 1, 1, 1, Time, false},
        {"first not combinable", 0, 1, 0, Time, false},
        {"second not combinable", 1, 0, 0, Time, false},
        {"other parameter", 1, 1, 0, Predelay, false},
    };
    int id = 0;
    int kind = 100; // a kind per case, so no case merges into the one before
    for (auto const& c : cases) {
        kind += 10;
        int position = 0;
        history(&position);
        double const before = value(Time);
        editStep(++id, "Drag", {{Time, before + 1}}, c.firstCombinable, kind);
        drain();
        editStep(++id, "Drag", {{c.secondParam, before + 2}}, c.secondCombinable, kind + c.kindOffset);
        int after = 0;
        history(&after);
        EXPECT_EQ(after, position + (c.merges ? 1 : 2)) << c.what;
        EXPECT_EQ(take(0).empty(), c.merges) << c.what;
        take(1);
        if (c.merges) {
            ASSERT_EQ(send("set-undo-history-pos", {position}), "");
            EXPECT_DOUBLE_EQ(value(Time), before) << c.what;
            ASSERT_EQ(send("set-undo-history-pos", {position + 1}), "");
            EXPECT_DOUBLE_EQ(value(Time), before + 2) << c.what;
            drain();
        }
    }
}

// A message that ends early fails with the reader's error and changes
// nothing: no step is opened, submitted or removed and nothing is sent.
TEST_F(InterfaceUndoTest, TruncatedMessagesFailAndChangeNothing)
{
    ASSERT_EQ(send("create-undo-data", {3, "Open", 0, 0}), "");
    edit(Time, 4.0, openStep(3));
    struct Case {
        char const* message;
        std::vector<Field> fields;
    } const cases[] = {
        {"create-undo-data", {9, "Name", 1}},
        {"create-undo-data", {}},
        {"remove-undo-data", {}},
        {"submit-undo-data", {3}},
        {"request-undo-history", {}},
        {"set-undo-history-pos", {}},
    };
    for (auto const& c : cases) {
        EXPECT_TRUE(hasPrefix(send(c.message, c.fields), "Premature end of memory resource")) << c.message;
        EXPECT_NE(openStep(3), nullptr) << c.message;
        EXPECT_EQ(openStep(9), nullptr) << c.message;
        EXPECT_TRUE(nothingReceived()) << c.message;
    }
    EXPECT_EQ(history(), std::vector<std::string>{"Undo history start"});
    // The step is still whole.
    ASSERT_EQ(send("submit-undo-data", {3, ""}), "");
    EXPECT_EQ(lastHistory(0), historyOf(1, {"Open"}));
}

} // namespace
