// The parameter bridge's writing side: what each edit sends, the local
// echo, and the undo records the edits are sent under.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ParamBridgeTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Lines = std::vector<std::string>;

// Listener ids of the fixture's bridges: client 1, in making order.
constexpr int Multi = (1 << 16) + 1;
// (1 << 16) + 2 is 65538. The reset-param lines below write this number out for this bridge, while
// the change() lines use the constants.
constexpr int Single = (1 << 16) + 2;
constexpr int Inverse = (1 << 16) + 3;
constexpr int Text = (1 << 16) + 4;

// Builds four bridges in a fixed order so their listener ids match the constants above, and
// describes each one. It then empties multi's event record and the sent queue, so every test sees
// only its own traffic.
class ParamBridgeEditsTest : public ParamBridgeFixture {
protected:
    void SetUp() override
    {
        ParamBridgeFixture::SetUp();
        // Making order fixes the listener ids. Moving a makeBridge call would shift every id the
        // expected lines name.
        multi = makeBridge("multi", "plugin.multi");
        // Read right after multi is made and before the next makeBridge call, so multiEvents is
        // multi's recorder. The event counts below therefore cover multi's writes only.
        multiEvents = recorder;
        single = makeBridge("single", "plugin.single");
        inverse = makeBridge("inverse", "plugin.inverse");
        strings = makeBridge("strings", "plugin.strings");
        // Defaults 1..5, group 0 of three elements, group 1 of one.
        describe(multi, bridgeInfo("plugin.multi", "Pre", 0, 10, {1, 2, 3, 4, 5}, false), {{5, 6, 7}, {8}});
        // The trailing true marks a single-group parameter. Its one default is 2 and its only
        // group holds 3.
        describe(single, bridgeInfo("plugin.single", "Reverb RT60 time", 0, 10, {2}, true), {{3}});
        // The limits come as 10 then 0, yet the cases below show that writes still clamp into
        // 0..10.
        describe(inverse, bridgeInfo("plugin.inverse", "Inv", 10, 0, {5}, true), {{5}});
        // A string parameter. Its values are ids into defData, ranging up to ItemIdMax, and no
        // numeric defaults are given.
        CAudioParamInfo text =
            bridgeInfo("plugin.strings", "Name", 0, CAudioParamInfo::ItemIdMax, {}, true, CAudioParamInfo::DataString);
        // Sizes the default group to one element, whose value then becomes the id of the added
        // string.
        text.defValues[0].reset(1);
        text.defValues[0][0] = text.defData.addString(CString("init"));
        describe(strings, text, {});
        // describe raised events on multi and sent messages. Both are drained here so the cases
        // start empty.
        multiEvents->events.clear();
        sent();
    }

    // Expected request text: the listener, the undo record (-1 for none), then the change as
    // 'g<group> <start>+<count> r<flag> [values]'. Replacing calls, such as setAutomationValues
    // with true, show r1.
    static std::string change(int listener, int undo, std::string const& rest)
    {
        return "change-param " + std::to_string(listener) + " " + std::to_string(undo) + " " + rest;
    }

    CParamBridge* multi = nullptr;
    CParamChangeRecorder* multiEvents = nullptr;
    CParamBridge* single = nullptr;
    CParamBridge* inverse = nullptr;
    CParamBridge* strings = nullptr;
};

// Wraps one value as the first sub-value, the only one these single-value elements use.
CSubDouble sub(double v)
{
    CSubDouble s;
    s[0] = v;
    return s;
}

} // namespace

TEST_F(ParamBridgeEditsTest, WritesSendClampedRecordsAndEchoBeforeReturning)
{
    // Two bytes for the raw-data cases. Raw writes to a real or a string parameter send nothing.
    CAudioRawData bytes;
    bytes.reset(2);
    struct Case {
        char const* what;
        std::function<void()> write;
        Lines expected;
        int events; // "param-change" raised inside the write
    };
    // The cases share state in order. The first write, at element 5 of the 3-element group 0,
    // sends elements 3..5: defaults 4 and 5, plus 12 clamped to 10, leaving six elements. The
    // second writes 10 again at element 5 and is still sent. Automation maps through 0..10, so 1.7
    // clamps to 10 and -0.2 to 0.
    Case const cases[] = {
        {"past the count: defaults fill from the count",
         [&] { multi->setRealValue(0, 5, sub(12)); },
         {change(Multi, -1, "g0 3+3 r0 [4.00 5.00 10.00]")},
         1},
        {"the same value again is sent and told",
         [&] { multi->setRealValue(0, 5, sub(10)); },
         {change(Multi, -1, "g0 5+1 r0 [10.00]")},
         1},
        {"limits given as 10 and 0: above",
         [&] { inverse->setRealValue(0, 0, sub(12)); },
         {change(Inverse, -1, "g0 0+1 r0 [10.00]")},
         0},
        {"limits given as 10 and 0: below",
         [&] { inverse->setRealValue(3, 0, sub(-1)); },
         {change(Inverse, -1, "g0 0+1 r0 [0.00]")},
         0},
        {"NaN takes the lower limit",
         [&] { single->setRealValue(0, 0, sub(std::nan(""))); },
         {change(Single, -1, "g0 0+1 r0 [0.00]")},
         0},
        {"automation 1.7",
         [&] { multi->setAutomationValue(1, 0, sub(1.7)); },
         {change(Multi, -1, "g1 0+1 r0 [10.00]")},
         1},
        {"automation -0.2",
         [&] { multi->setAutomationValue(1, 0, sub(-0.2)); },
         {change(Multi, -1, "g1 0+1 r0 [0.00]")},
         1},
        {"automation run, replacing",
         [&] {
             // Automation values 0.1 and 0.2 on the 0..10 range become 1 and 2. The true flag
             // shows as r1.
             CSubDouble run[] = {sub(0.1), sub(0.2)};
             multi->setAutomationValues(1, 0, 2, run, true);
         },
         {change(Multi, -1, "g1 0+2 r1 [1.00 2.00]")},
         1},
        {"single group takes group 0 for any index",
         [&] { single->setRealValue(-4, 0, sub(7)); },
         {change(Single, -1, "g0 0+1 r0 [7.00]")},
         0},
        {"negative group of a multi-group parameter", [&] { multi->setRealValue(-1, 0, sub(7)); }, {}, 0},
        {"text", [&] { multi->setStringValue(0, 1, 0, CString("7.5")); }, {change(Multi, -1, "g0 1+1 r0 [7.50]")}, 1},
        {"unparsable text", [&] { multi->setStringValue(0, 1, 0, CString("abc")); }, {}, 0},
        {"text of a sub-value past the element", [&] { multi->setStringValue(0, 1, 1, CString("1")); }, {}, 0},
        {"a string parameter's text",
         [&] { strings->setStringValue(0, 0, 0, CString("Hall")); },
         {change(Text, -1, "g0 0+1 r0 ['Hall']")},
         0},
        {"raw bytes to a real parameter", [&] { multi->setRawDataValue(0, 0, 0, bytes); }, {}, 0},
        {"raw bytes to a string parameter", [&] { strings->setRawDataValue(0, 0, 0, bytes); }, {}, 0},
    };
    // Each case drains the sent queue through sent() and counts only the events raised during its
    // own write.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        multiEvents->events.clear();
        c.write();
        EXPECT_EQ(sent(), c.expected);
        // Only multi's recorder is counted, so writes to the other bridges expect 0 even when they
        // send.
        EXPECT_EQ(int(multiEvents->events.size()), c.events);
    }
    // The echo was applied before the event went out.
    multiEvents->seen.clear();
    // seen records the value observed when the event fired. Finding 9.25 there means the local
    // copy already held the write at that moment.
    multi->setRealValue(0, 0, sub(9.25));
    EXPECT_EQ(multiEvents->seen, std::vector<double>({9.25}));
    // The string write stored an id as the group value. idOfValue turns it back so that 'Hall' can
    // be read from the bridge's own data, showing the echo covers strings too.
    EXPECT_EQ(narrow(strings->paramStorage.data.getString(
                  CAudioParamData::idOfValue(strings->paramStorage.groupValues[0][0]))),
              "Hall");
    // Six comes from the first case: three described elements extended through element 5.
    EXPECT_EQ(multi->getElementCount(0), 6);
    // The sent writes set isChanged, and nothing in this test clears it.
    EXPECT_TRUE(multi->isChanged);
}

TEST_F(ParamBridgeEditsTest, UndoRecordNamesAndTheResetEvent)
{
    // Groups 0 and 2, which the undo text names 1-based as '(1, 3)'.
    CArray<int, 32> groups;
    groups.add(0);
    groups.add(2);
    CAttributeMap hex, bad, none, full;
    // 0x10003 is read as hexadecimal, so the reset-param line carries 65539.
    hex["undo-id"] = CString("0x10003");
    // An unparsable id leaves the reset without a record, -1.
    bad["undo-id"] = CString("abc");
    // Group 1 with do-create-undo gives a record named '(2)'. use-first-element shows as the
    // trailing 1 of reset-param.
    full["group"] = 1;
    full["element"] = -1;
    full["do-create-undo"] = 1;
    full["use-first-element"] = 1;
    // The counter is reset before each case, so every new record gets this same id.
    int const next = (1 << 16) + 1; // the client's first undo id
    std::string const id = std::to_string(next);
    struct Case {
        char const* what;
        std::function<void()> call;
        Lines expected;
    };
    // The create-undo-data lines end with startParamChange's second and third arguments, as 1 2 or
    // 0 -1. A reset given an undo id (9) uses that id and creates no record. With -1 and the
    // create flag, the reset is wrapped in create and submit. A single-group reset sends group 0
    // whatever group was asked, and its name carries no group number.
    Case const cases[] = {
        {"single group",
         [&] { single->startParamChange(3, true, 2, nullptr); },
         {"create-undo-data " + id + " 'Reverb RT60 time change' 1 2"}},
        {"groups listed",
         [&] { multi->startParamChange(0, false, -1, &groups); },
         {"create-undo-data " + id + " 'Pre change (1, 3)' 0 -1"}},
        {"the gesture's group",
         [&] { multi->startParamChange(1, false, -1, nullptr); },
         {"create-undo-data " + id + " 'Pre change (2)' 0 -1"}},
        {"reset without undo", [&] { multi->resetParam(1, 2, -1, false, false); }, {"reset-param 65537 1 2 -1 0"}},
        {"reset under a given record",
         [&] { multi->resetParam(0, -1, 9, true, true); },
         {"reset-param 65537 0 -1 9 1"}},
        {"reset of one group with its own record",
         [&] { multi->resetParam(1, 0, -1, true, false); },
         {"create-undo-data " + id + " 'Pre reset (2)' 0 -1", "reset-param 65537 1 0 " + id + " 0",
          "submit-undo-data " + id + " ''"}},
        {"reset of every group",
         [&] { multi->resetParam(-1, -1, -1, true, false); },
         {"create-undo-data " + id + " 'Pre reset' 0 -1", "reset-param 65537 -1 -1 " + id + " 0",
          "submit-undo-data " + id + " ''"}},
        {"reset of a single-group parameter",
         [&] { single->resetParam(4, 0, -1, true, false); },
         {"create-undo-data " + id + " 'Reverb RT60 time reset' 0 -1", "reset-param 65538 0 0 " + id + " 0",
          "submit-undo-data " + id + " ''"}},
        {"reset event with a hexadecimal undo id",
         [&] { multi->runEvent("reset", hex); },
         {"reset-param 65537 0 0 65539 0"}},
        {"reset event with a bad undo id", [&] { multi->runEvent("reset", bad); }, {"reset-param 65537 0 0 -1 0"}},
        {"reset event without attributes", [&] { multi->runEvent("reset", none); }, {"reset-param 65537 0 0 -1 0"}},
        {"reset event with every attribute",
         [&] { multi->runEvent("reset", full); },
         {"create-undo-data " + id + " 'Pre reset (2)' 0 -1", "reset-param 65537 1 -1 " + id + " 1",
          "submit-undo-data " + id + " ''"}},
        {"copy of a group",
         [&] { multi->copyGroupToGroup(0, 1, 5); },
         {change(Multi, 5, "g1 0+3 r1 [5.00 6.00 7.00]")}},
        {"copy of a group without elements",
         [&] { multi->copyGroupToGroup(3, 0, -1); },
         {change(Multi, -1, "g0 0+0 r1 []")}},
        {"copy on a single-group parameter", [&] { single->copyGroupToGroup(0, 1, -1); }, {}},
    };
    // Resetting the client's counter and both bridges' held records keeps the cases independent.
    // Each first record is then next, and no open record is left for a later start to remove.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        client->undoStepCounter = 0;
        multi->undoDataId = -1;
        single->undoDataId = -1;
        c.call();
        EXPECT_EQ(sent(), c.expected);
    }
    // A copy changes nothing here until the audio side answers.
    EXPECT_EQ(multi->getElementCount(1), 1);
}

TEST_F(ParamBridgeEditsTest, UndoRecordStates)
{
    // Each row starts from the state the previous one left.
    struct Row {
        char const* what;
        std::function<void()> event;
        int undo; // undoDataId after; -2: the id the client made last
        bool changed;
        Lines messages;
    };
    // With the counter at 0, a and b are the first two records this client creates.
    client->undoStepCounter = 0;
    int const a = (1 << 16) + 1, b = (1 << 16) + 2;
    auto const s = [](int v) { return std::to_string(v); };
    // A start while a record is held removes the unsubmitted one before creating the next. A
    // finish submits the record and clears it, and a finish with none sends nothing. A start or a
    // new record id clears isChanged, a write sets it, and repeating the held id keeps it. A reset
    // under a held record submits it but keeps the id, which a different id later removes;
    // dropping to -1 sends nothing.
    Row const rows[] = {
        {"start from none",
         [&] { multi->startParamChange(0, false, -1, nullptr); },
         a,
         false,
         {"create-undo-data " + s(a) + " 'Pre change (1)' 0 -1"}},
        {"a write", [&] { multi->setRealValue(0, 0, sub(1)); }, a, true, {change(Multi, a, "g0 0+1 r0 [1.00]")}},
        {"start while held",
         [&] { multi->startParamChange(0, false, -1, nullptr); },
         b,
         false,
         {"remove-undo-data " + s(a), "create-undo-data " + s(b) + " 'Pre change (1)' 0 -1"}},
        {"a write", [&] { multi->setRealValue(0, 0, sub(2)); }, b, true, {change(Multi, b, "g0 0+1 r0 [2.00]")}},
        {"finish while held", [&] { multi->finishParamChange(); }, -1, true, {"submit-undo-data " + s(b) + " ''"}},
        {"finish with none", [&] { multi->finishParamChange(); }, -1, true, {}},
        {"given a record", [&] { multi->setUndoDataId(700); }, 700, false, {}},
        {"a write", [&] { multi->setRealValue(0, 0, sub(3)); }, 700, true, {change(Multi, 700, "g0 0+1 r0 [3.00]")}},
        {"given the same record", [&] { multi->setUndoDataId(700); }, 700, true, {}},
        {"a write", [&] { multi->setRealValue(0, 0, sub(4)); }, 700, true, {change(Multi, 700, "g0 0+1 r0 [4.00]")}},
        {"a reset joins the held record",
         [&] { multi->resetParam(0, 0, -1, true, false); },
         700,
         true,
         {"reset-param 65537 0 0 700 0", "submit-undo-data 700 ''"}},
        {"given another record", [&] { multi->setUndoDataId(701); }, 701, false, {"remove-undo-data 700"}},
        {"forgotten", [&] { multi->setUndoDataId(-1); }, -1, false, {}},
        {"a write without a record",
         [&] { multi->setRealValue(0, 0, sub(5)); },
         -1,
         true,
         {change(Multi, -1, "g0 0+1 r0 [5.00]")}},
        {"forgotten again", [&] { multi->setUndoDataId(-1); }, -1, true, {}},
    };
    // Rows run without any reset, so each one checks the messages, held id and isChanged left by
    // its event on top of all earlier rows.
    for (Row const& r : rows) {
        SCOPED_TRACE(r.what);
        r.event();
        EXPECT_EQ(sent(), r.messages);
        EXPECT_EQ(multi->undoDataId, r.undo);
        EXPECT_EQ(multi->isChanged, r.changed);
    }
}

TEST_F(ParamBridgeEditsTest, TwoHandlesJoiningOneGestureKeepItsRecord)
{
    // The record is made by the client, not the bridge, and sent() drains its create line.
    int const gesture = client->createUndoData(CString("Gesture"), true, -1);
    sent();
    multi->setUndoDataId(gesture);
    multi->setRealValue(0, 0, sub(1));
    // Handing over the id already held keeps the record, so no remove-undo-data is sent between
    // the two writes.
    multi->setUndoDataId(gesture); // the second handle on the same bridge
    multi->setRealValue(0, 1, sub(2));
    EXPECT_EQ(sent(), (Lines{change(Multi, gesture, "g0 0+1 r0 [1.00]"), change(Multi, gesture, "g0 1+1 r0 [2.00]")}));
    EXPECT_TRUE(multi->isChanged);
    // The bridge still holds the gesture's record, neither submitted nor removed.
    EXPECT_EQ(multi->undoDataId, gesture);
}
