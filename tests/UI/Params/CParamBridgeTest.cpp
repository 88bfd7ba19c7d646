// The parameter bridge's reading side and lifecycle on the editor's real
// interface client: listening, the local copy, reads and conversions,
// "param-change", re-targeting and release.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ParamBridgeTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Lines = std::vector<std::string>;

constexpr int FirstListener = (1 << 16) + 1; // client id 1, first listener

// A plain fixture: each test makes and describes its own bridges.
class ParamBridgeTest : public ParamBridgeFixture {};

// Returns the first sub-value of a real read.
double real(CParamBridge* b, int group, int element)
{
    CSubDouble v;
    b->getRealValue(group, element, v);
    return v[0];
}

// out starts as 'stale', so an empty result shows that the getter cleared it rather than leaving
// it as it was.
std::string text(CParamBridge* b, int group, int element, int sub, int form = 0)
{
    CString out("stale");
    b->getStringValue(group, element, sub, out, form);
    return narrow(out);
}

} // namespace

TEST_F(ParamBridgeTest, ListensOnItsParamAndReadsFromItsCopy)
{
    sent();
    CParamBridge* multi = makeBridge("multi", "plugin.multi");
    CParamChangeRecorder* multiEvents = recorder;
    CParamBridge* single = makeBridge("single", "plugin.single");
    // Each bridge asks to listen when it is made, and the ids go up in making order.
    EXPECT_EQ(sent(), (Lines{"listen-param 'plugin.multi' 65537", "listen-param 'plugin.single' 65538"}));
    EXPECT_EQ(multi->listenerId, FirstListener);
    // The bridge is invalid until a description arrives.
    EXPECT_FALSE(multi->isValid());

    // Defaults 1..5 and two groups; a single-group parameter of one value.
    describe(multi, bridgeInfo("plugin.multi", "Pre", 0, 10, {1, 2, 3, 4, 5}, false), {{5, 6, 7}, {8}});
    describe(single, bridgeInfo("plugin.single", "Mix", 0, 10, {2}, true), {{3}});
    EXPECT_TRUE(multi->isValid());
    // describe raises one event for the defaults, reported under group 9999 with all five values,
    // then one replacing event per group.
    EXPECT_EQ(multiEvents->events, (Lines{"g9999 0+5 r1", "g0 0+3 r1", "g1 0+1 r1"}));

    struct Case {
        char const* what;
        std::function<double()> read;
        double expected;
    };
    // A read past a group's count falls back to the default at that index (group 1, index 3 gives
    // 4), and a read past the five defaults falls back to default 0 (1). Negative or out-of-range
    // groups read the defaults. A single-group parameter reads group 0 for any group. Automation
    // is the value over the 0..10 range, so 5 reads as 0.5 and 0.25 converts to 2.5. Conversion
    // does not clamp: 1.5 gives 15.
    Case const cases[] = {
        {"count g0", [&] { return multi->getElementCount(0); }, 3},
        {"count g1", [&] { return multi->getElementCount(1); }, 1},
        {"count of a negative group", [&] { return multi->getElementCount(-1); }, 0},
        {"count past the groups", [&] { return multi->getElementCount(2); }, 0},
        {"count g9999", [&] { return multi->getElementCount(9999); }, 0},
        {"value g0 e1", [&] { return real(multi, 0, 1); }, 6},
        {"value g1 e0", [&] { return real(multi, 1, 0); }, 8},
        {"past the count: the default of that index", [&] { return real(multi, 1, 3); }, 4},
        {"past the defaults: default 0", [&] { return real(multi, 0, 7); }, 1},
        {"negative group: the default", [&] { return real(multi, -1, 2); }, 3},
        {"group 9999: the default", [&] { return real(multi, 9999, 1); }, 2},
        {"group past the count", [&] { return real(multi, 4, 1); }, 2},
        {"single group -1", [&] { return real(single, -1, 0); }, 3},
        {"single group 5", [&] { return real(single, 5, 0); }, 3},
        {"single group 9999", [&] { return real(single, 9999, 0); }, 3},
        {"single count of -1", [&] { return single->getElementCount(-1); }, 1},
        {"automation g0 e0",
         [&] {
             CSubDouble v;
             multi->getAutomationValue(0, 0, v);
             return v[0];
         },
         0.5},
        {"default real 1", [&] { return multi->getDefRealValue(1, 0); }, 2},
        {"default real past the defaults", [&] { return multi->getDefRealValue(9, 0); }, 1},
        {"default automation 4", [&] { return multi->getDefAutomationValue(4, 0); }, 0.5},
        {"automation to real", [&] { return multi->convertAutomationToRealValue(0.25, 0); }, 2.5},
        {"unclamped automation", [&] { return multi->convertAutomationToRealValue(1.5, 0); }, 15},
        {"real to automation", [&] { return multi->convertRealToAutomationValue(-5, 0); }, -0.5},
        {"display", [&] { return multi->convertAutomationToDisplayValue(0.1, 0); }, 1},
        {"text to real", [&] { return multi->convertStringToRealValue(CString("7.5"), 0); }, 7.5},
    };
    for (Case const& c : cases)
        EXPECT_DOUBLE_EQ(c.read(), c.expected) << c.what;

    // Form 0 and form -3 both give two decimals here.
    EXPECT_EQ(text(multi, 0, 2, 0), "7.00");
    EXPECT_EQ(text(multi, 0, 2, 0, -3), "7.00");
    // Sub-value 1 lies past the one-value element, so the text is empty.
    EXPECT_EQ(text(multi, 0, 2, 1), "");
    EXPECT_EQ(narrow(multi->convertRealToStringValue(2.5, 0, -3)), "2.50");
    EXPECT_EQ(narrow(multi->convertAutomationToStringValue(0.3, 0, 0)), "3.00");
    // A raw read from a real parameter returns the shared EmptyRawData object, compared here by
    // address.
    EXPECT_EQ(&multi->getRawDataValue(0, 0, 1), &CParamBridge::EmptyRawData);

    // A record of another element size is dropped without an event; one the
    // copy refuses (a group past its limit) is still told.
    multiEvents->events.clear();
    CAudioParamInfo wide = bridgeInfo("plugin.multi", "Pre", 0, 10, {1, 1}, false);
    wide.elementSize = 2;
    // Element size 2 against the described 1: the record is dropped, no event is raised, and
    // element 0 keeps 5.
    update(multi, wide, 0, 0, {9, 9}, true);
    EXPECT_TRUE(multiEvents->events.empty());
    EXPECT_EQ(real(multi, 0, 0), 5);
    // A matching, non-replacing record at element 1 is applied and told as r0.
    update(multi, bridgeInfo("plugin.multi", "Pre", 0, 10, {1}, false), 0, 1, {9.5}, false);
    // Built with wide's layout, then given element size 1, so it passes the size check but targets
    // group 40.
    OneValue past(layoutOf(wide), 9.5, 40);
    past.change.info.elementSize = 1;
    multi->onParamChange(past.change);
    // The copy refuses group 40 yet the event is still told, and group 0 keeps its three elements.
    EXPECT_EQ(multiEvents->events, (Lines{"g0 1+1 r0", "g40 0+1 r0"}));
    EXPECT_EQ(real(multi, 0, 1), 9.5);
    EXPECT_EQ(multi->getElementCount(0), 3);

    // New defaults reset the copy to one group holding them.
    multiEvents->events.clear();
    // With no groups given, the new defaults become the only group.
    describe(multi, bridgeInfo("plugin.multi", "Pre", 0, 10, {4, 4}, false), {});
    EXPECT_EQ(multiEvents->events, (Lines{"g9999 0+2 r1"}));
    EXPECT_EQ(multi->getElementCount(0), 2);
    EXPECT_EQ(multi->getElementCount(1), 0);
    // Incoming descriptions and updates send nothing back.
    EXPECT_TRUE(sent().empty());
}

TEST_F(ParamBridgeTest, WithoutAParamItNeverListensAndReadsNeutral)
{
    sent();
    // With an empty param name, no listen request goes out and listenerId stays -1.
    CParamBridge* b = makeBridge("b", "");
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(b->listenerId, -1);
    EXPECT_FALSE(b->isValid());
    // Neutral reads: default automation is 0.5, every other number is 0, and text is empty.
    EXPECT_EQ(b->getDefAutomationValue(0, 0), 0.5);
    EXPECT_EQ(b->getDefRealValue(0, 0), 0.0);
    EXPECT_EQ(b->convertAutomationToRealValue(0.5, 0), 0.0);
    EXPECT_EQ(b->convertRealToAutomationValue(1, 0), 0.0);
    EXPECT_EQ(b->convertAutomationToDisplayValue(0.5, 0), 0.0);
    EXPECT_EQ(narrow(b->convertRealToStringValue(1, 0, 0)), "");
    EXPECT_EQ(narrow(b->convertAutomationToStringValue(1, 0, 0)), "");
    EXPECT_EQ(b->convertStringToRealValue(CString("3"), 0), 0.0);
    EXPECT_EQ(b->getElementCount(0), 0);
    EXPECT_EQ(real(b, 0, 0), 0.0);
    EXPECT_EQ(text(b, 0, 0, 0), "");
    // Edits of a bridge without a description send nothing.
    b->setRealValue(0, 0, CSubDouble{{1}});
    b->startParamChange(0, false, -1, nullptr);
    b->setUndoDataId(77);
    CAttributeMap reset;
    EXPECT_EQ(b->runEvent("reset", reset), 0);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(b->undoDataId, -1);
}

TEST_F(ParamBridgeTest, RenamingTheParamListensAnewAndIsInvalidUntilDescribed)
{
    CParamBridge* b = makeBridge("b", "plugin.one");
    CAudioParamInfo const one = bridgeInfo("plugin.one", "One", 0, 10, {1}, true);
    describe(b, one, {{6}});
    ASSERT_TRUE(b->isValid());
    sent();
    // Re-targeting ends the old listen and opens a new one with the next id, 65538. The old id is
    // not reused.
    ASSERT_EQ(b->setAttribute("param", "plugin.two", true), 0);
    EXPECT_EQ(sent(), (Lines{"unlisten-param 65537", "listen-param 'plugin.two' 65538"}));
    // The bridge is invalid again, so default automation reads the neutral 0.5.
    EXPECT_FALSE(b->isValid());
    EXPECT_EQ(b->getDefAutomationValue(0, 0), 0.5);
    // The copy stays until the new parameter's values arrive.
    EXPECT_EQ(real(b, 0, 0), 6);
    // A late answer for the old listener reaches nothing.
    recorder->events.clear();
    // An update-param for 65537, the old listener, raises no event on the bridge.
    reply(Msg("update-param").i32(FirstListener).change(OneValue(layoutOf(one), 2).change).bytes());
    EXPECT_TRUE(recorder->events.empty());
    describe(b, bridgeInfo("plugin.two", "Two", 0, 100, {50}, true), {{70}});
    EXPECT_TRUE(b->isValid());
    EXPECT_EQ(real(b, 0, 0), 70);
    // The new description replaces the visual name too.
    EXPECT_EQ(narrow(b->paramInfo.visualName), "Two");

    // An empty name ends the listen without opening another.
    ASSERT_EQ(b->setAttribute("param", "", true), 0);
    EXPECT_EQ(sent(), (Lines{"unlisten-param 65538"}));
    EXPECT_EQ(b->listenerId, -1);
}

TEST_F(ParamBridgeTest, RawIdsRoundHalfAwayFromZero)
{
    CParamBridge* b = makeBridge("b", "plugin.raw");
    // A raw-data parameter whose one default element holds the id of an empty item.
    CAudioParamInfo info =
        bridgeInfo("plugin.raw", "Raw", 0, CAudioParamInfo::ItemIdMax, {}, true, CAudioParamInfo::DataRaw);
    CAudioRawData empty;
    info.defValues[0].reset(1);
    info.defValues[0][0] = info.defData.addRawData(empty);
    describe(b, info, {});
    CAudioParamData items;
    std::vector<double> ids;
    // Three items of 1, 2 and 3 bytes. Their ids become the group's values.
    for (unsigned char n : {1, 2, 3}) {
        CAudioRawData bytes;
        bytes.reset(n);
        for (int k = 0; k < n; ++k)
            bytes[k] = n;
        ids.push_back(items.addRawData(bytes));
    }
    update(b, info, 0, 0, ids, true, &items);
    ASSERT_EQ(b->getElementCount(0), 3);
    // The stored values are the item ids held as doubles.
    double* stored = b->paramStorage.groupValues[0];
    int const third = int(stored[2]);
    EXPECT_EQ(b->getRawDataValue(0, 2, 0).getSize(), 3);

    stored[0] = third - 0.5; // rounds up to the third item
    EXPECT_EQ(b->getRawDataValue(0, 0, 0).getSize(), 3);
    // Negated, the value rounds away from zero to a negative id, and the read returns the shared
    // empty object.
    stored[0] = -(third - 0.5);
    EXPECT_EQ(&b->getRawDataValue(0, 0, 0), &CParamBridge::EmptyRawData);
    // Sub-value 1 lies past the element.
    EXPECT_EQ(&b->getRawDataValue(0, 1, 1), &CParamBridge::EmptyRawData);
}

TEST_F(ParamBridgeTest, DescriptionWithoutDefaultsReadsAsNoElements)
{
    CParamBridge* b = makeBridge("b", "plugin.bare");
    CAudioParamInfo const info = bridgeInfo("plugin.bare", "Bare", 0, 10, {}, false);
    // With no defaults, the element size and the default count are both 0.
    describe(b, info, {}, false);
    ASSERT_TRUE(b->isValid());
    ASSERT_EQ(b->getElementSize(), 0);
    EXPECT_EQ(b->getDefElementCount(), 0);
    EXPECT_EQ(b->getElementCount(0), 0);
    // Every read falls back to zero, or to 0.5 for default automation, and raw reads fall back to
    // the shared empty object.
    EXPECT_EQ(real(b, 0, 0), 0.0);
    EXPECT_EQ(real(b, -1, 3), 0.0);
    CSubDouble automation;
    b->getAutomationValue(0, 0, automation);
    EXPECT_EQ(automation[0], 0.0);
    EXPECT_EQ(b->getDefRealValue(0, 0), 0.0);
    EXPECT_EQ(b->getDefAutomationValue(2, 0), 0.5);
    EXPECT_EQ(text(b, 0, 0, 0), "");
    EXPECT_EQ(&b->getRawDataValue(0, 0, 0), &CParamBridge::EmptyRawData);
    // Values without a layout are refused by the copy but still told; edits
    // have no layout to send in.
    update(b, info, 0, 0, {4}, true);
    EXPECT_EQ(recorder->events, (Lines{"g0 0+1 r1"}));
    EXPECT_EQ(b->getElementCount(0), 0);
    sent();
    b->setRealValue(0, 0, CSubDouble{{1}});
    b->setAutomationValue(0, 0, CSubDouble{{1}});
    EXPECT_TRUE(sent().empty());
}

TEST_F(ParamBridgeTest, ReleaseEndsTheListenAndDropsAnOpenRecord)
{
    CParamBridge* b = makeBridge("b", "plugin.p");
    describe(b, bridgeInfo("plugin.p", "P", 0, 10, {1}, true), {{2}});
    // Opens an undo record that release has to drop.
    b->startParamChange(0, false, -1, nullptr);
    int const record = b->undoDataId;
    ASSERT_NE(record, -1);
    sent();
    b->release();
    // Release ends the listen first, then removes the unsubmitted record.
    EXPECT_EQ(sent(), (Lines{"unlisten-param 65537", "remove-undo-data " + std::to_string(record)}));

    // Without a client to reach, nothing is sent.
    CParamBridge* lone = makeBridge("lone", "plugin.q");
    describe(lone, bridgeInfo("plugin.q", "Q", 0, 10, {1}, true), {{2}});
    lone->startParamChange(0, false, -1, nullptr);
    sent();
    lone->setAttribute("interface-client", "^nowhere", false);
    lone->release();
    EXPECT_TRUE(sent().empty());
    // Ends lone's listen, 65538 as the second bridge made in this test, on the client directly,
    // because its release sent nothing.
    client->unlistenParam(FirstListener + 1);
}
