// UI parameter handles: value texts, simple and shared values, the change
// bracket that makes one gesture one undo record, reset and the group copy.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "UIParamTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Lines = std::vector<std::string>;

constexpr int ValuesMulti = (1 << 16) + 1; // listener id of "multi"
constexpr int ValuesBare = (1 << 16) + 2;

class UIParamValuesTest : public UIParamFixture {
protected:
    void SetUp() override
    {
        UIParamFixture::SetUp();
        multi = makeBridge("multi", "plugin.multi");
        bare = makeBridge("bare", "plugin.bare");
        describe(multi, bridgeInfo("plugin.multi", "Pre", 0, 10, {1, 2, 3, 4, 5}, false), {{5, 6, 7}, {8}});
        sent();
        client->undoStepCounter = 0;
    }

    static std::string undoId(int n) { return std::to_string((1 << 16) + n); }
    static std::string change(int listener, std::string const& undo, std::string const& rest)
    {
        return "change-param " + std::to_string(listener) + " " + undo + " " + rest;
    }

    CParamBridge* multi = nullptr;
    CParamBridge* bare = nullptr;
};

} // namespace

TEST(UIParamValueText, FourDecimalsHalvesAwayFromZeroAndLenientReading)
{
    struct Case {
        double value;
        char const* text;
    };
    Case const cases[] = {
        {0.5, "0.5000"},
        {2, "2.0000"},
        {0.005, "0.0050"},
        {-1.23456, "-1.2346"},
        {-0.00004, "0.0000"},
        {0.123456, "0.1235"},
        {-2.5, "-2.5000"},
        {12345.6789, "12345.6789"},
        {0.0, "0.0000"},
        {std::nan(""), "0.0000"},
        {std::numeric_limits<double>::infinity(), "0.0000"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(narrow(CUIParam::formatValueText(c.value)), c.text) << c.value;

    struct Read {
        char const* text;
        double value;
    };
    Read const reads[] = {{"0.1235", 0.1235}, {"5.", 0.0}, {"abc", 0.0}, {"", 0.0}, {".5", 0.5}, {"-2.5000", -2.5}};
    for (auto const& r : reads)
        EXPECT_DOUBLE_EQ(CUIParam::parseValueText(CString(r.text)), r.value) << r.text;
}

TEST_F(UIParamValuesTest, ASimpleHandleKeepsItsValueAsText)
{
    CUIParam* h = handle("h", {{"is-simple-attr", "true"}, {"simple-def-value", "0"}, {"simple-max-value", "1"}});
    build(owner, "listener", CRecorder::Tag)->listenObject(h->getFullName(), "value-changed", "ping");
    knob->take();
    calls().clear();

    h->setAutomationValue(0, uiParamSub(0.123456), -1);
    EXPECT_EQ(narrow(h->getSimpleValue()), "0.1235");
    EXPECT_EQ(narrow(h->getStringAttribute("shared-attribute-value")), "0.1235");
    EXPECT_EQ(calls(), (Lines{"ui.listener:ping"}));
    // A write asks the owner for nothing: listeners of "value-changed" hear.
    EXPECT_EQ(knob->take(), (Lines{"on h"}));
    EXPECT_EQ(h->getRealValue(0, 5)[0], 0.1235);
    EXPECT_EQ(h->getAutomationValue(3, -1)[0], 0.1235);
    EXPECT_EQ(h->getElementCount(7), 1);
    EXPECT_EQ(h->getElementSize(), 1);
    EXPECT_EQ(h->getMinValue(0), 0.0);
    EXPECT_EQ(h->getMaxValue(0), 1.0);
    EXPECT_EQ(h->getRawDataValue(0, 0), nullptr);

    for (char const* unreadable : {"5.", "abc"}) {
        h->setStringValue(0, CString(unreadable), 0);
        EXPECT_EQ(h->getRealValue(0, -1)[0], 0.0) << unreadable;
        CString text;
        h->getStringValue(0, text, -1, -1, 0);
        EXPECT_EQ(narrow(text), unreadable);
    }
    // Typed text is stored as it stands, never resolved.
    h->setStringValue(0, CString("{*/ui title}"), 0);
    EXPECT_EQ(narrow(h->getSimpleValue()), "{*/ui title}");

    calls().clear();
    h->setAutomationValues(0, 0, nullptr, false, -1);
    EXPECT_TRUE(calls().empty());

    // The default as it stands, not reformatted; the owner refreshes at once.
    h->reset(0, true, false, -1, -1);
    EXPECT_EQ(narrow(h->getSimpleValue()), "0");
    EXPECT_EQ(knob->take(), (Lines{"upd h 0+0"}));
}

TEST_F(UIParamValuesTest, ASharedAttributeHandleWritesTheSharedValue)
{
    dragPrecision();
    CUIParam* h = handle("h", dragPrecisionAttrs());
    EXPECT_EQ(narrow(h->getSimpleValue()), "0.8");
    knob->take();

    h->setRealValue(0, uiParamSub(0.25), -1);
    // The value comes back through the application data and the live link.
    settle();
    EXPECT_EQ(narrow(h->getSimpleValue()), "0.2500");
    EXPECT_EQ(knob->take(), (Lines{"upd h 0+0"}));
    EXPECT_EQ(h->getAutomationValue(0, -1)[0], 0.25);
    // No minimum or maximum of its own.
    EXPECT_EQ(h->getMinValue(0), 0.0);
    EXPECT_EQ(h->getMaxValue(0), 0.0);

    // Reset writes the shared attribute's default.
    h->reset(0, true, false, -1, -1);
    settle();
    EXPECT_EQ(narrow(h->getSimpleValue()), "0.8");
    EXPECT_EQ(knob->take(), (Lines{"upd h 0+0"}));

    // While held, the shared value's change is one full refresh at the end.
    h->holdUpdates();
    h->setRealValue(0, uiParamSub(0.5), -1);
    settle();
    EXPECT_TRUE(knob->take().empty());
    EXPECT_EQ(h->unholdUpdates(), 0);
    EXPECT_EQ(knob->take(), (Lines{"upd h 0+0"}));
}

TEST_F(UIParamValuesTest, OneKnobDragIsOneUndoRecord)
{
    CUIParam* h = handle("h", {{"bridge", "ui.multi"}});
    std::string const first = undoId(1), second = undoId(2);

    h->startChange(false, -1, nullptr);
    h->startChange(true, 3, nullptr); // nested: the outer request stands
    EXPECT_TRUE(sent().empty());
    h->setRealValue(0, uiParamSub(4), -1);
    h->setAutomationValue(1, uiParamSub(0.25), -1);
    h->finishChange();
    EXPECT_EQ(sent(),
              (Lines{"create-undo-data " + first + " 'Pre change (1)' 0 -1",
                     change(ValuesMulti, first, "g0 0+1 r0 [4.00]"), change(ValuesMulti, first, "g0 1+1 r0 [2.50]")}));
    EXPECT_TRUE(h->isChangeStarted());
    h->finishChange();
    EXPECT_EQ(sent(), (Lines{"submit-undo-data " + first + " ''"}));
    EXPECT_FALSE(h->isChangeStarted());
    EXPECT_EQ(h->getRealValue(1, -1)[0], 2.5);

    // A press without a drag sends nothing; a later write outside any
    // bracket opens no record.
    h->startChange(false, -1, nullptr);
    h->finishChange();
    h->setRealValue(0, uiParamSub(1), -1);
    EXPECT_EQ(sent(), (Lines{change(ValuesMulti, "-1", "g0 0+1 r0 [1.00]")}));

    // A write to group 2 opens the record of the handle's own group.
    h->startChange(false, -1, nullptr);
    h->setRealValue(0, uiParamSub(3), 2);
    h->finishChange();
    EXPECT_EQ(sent(), (Lines{"create-undo-data " + second + " 'Pre change (1)' 0 -1",
                             change(ValuesMulti, second, "g2 0+1 r0 [3.00]"), "submit-undo-data " + second + " ''"}));
}

TEST_F(UIParamValuesTest, AnInactiveHandleUsesUpTheStartAndSendsNothing)
{
    CUIParam* h = handle("h", {{"bridge", "ui.bare"}});
    h->startChange(false, -1, nullptr);
    h->setRealValue(0, uiParamSub(4), -1);
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(h->isStartPending());

    // The description arrives mid-gesture: later writes go out without a
    // record, and the close submits nothing.
    describe(bare, bridgeInfo("plugin.bare", "Bare", 0, 10, {4}, false), {{6}});
    sent();
    h->setRealValue(0, uiParamSub(5), -1);
    h->finishChange();
    EXPECT_EQ(sent(), (Lines{change(ValuesBare, "-1", "g0 0+1 r0 [5.00]")}));
}

TEST_F(UIParamValuesTest, AnUnmatchedFinishIsLoggedAndLeavesTheBracketUsable)
{
    CUIParam* h = handle("h", {{"bridge", "ui.multi"}});
    // The application data's scratch tree records the log.
    std::vector<std::string>& lines = appData.log.lines;
    lines.clear();
    h->finishChange();
    EXPECT_EQ(h->getChangeDepth(), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("finishChange without startChange"), std::string::npos);
    EXPECT_NE(lines[0].find(" // ui.knob.h"), std::string::npos);

    h->startChange(false, -1, nullptr);
    h->setRealValue(0, uiParamSub(2), -1);
    h->finishChange();
    EXPECT_EQ(sent(),
              (Lines{"create-undo-data " + undoId(1) + " 'Pre change (1)' 0 -1",
                     change(ValuesMulti, undoId(1), "g0 0+1 r0 [2.00]"), "submit-undo-data " + undoId(1) + " ''"}));
}

TEST_F(UIParamValuesTest, CopyToGroupResetAndReadsThroughTheOffset)
{
    CUIParam* h = handle("h", {{"bridge", "ui.multi"}, {"element", "1"}});
    h->copyToGroup(0); // its own group
    EXPECT_TRUE(sent().empty());
    // The whole group whatever the offset, as one record.
    h->copyToGroup(3);
    EXPECT_EQ(sent(), (Lines{"create-undo-data " + undoId(1) + " 'Pre change (4)' 0 -1",
                             change(ValuesMulti, undoId(1), "g3 0+3 r1 [5.00 6.00 7.00]"),
                             "submit-undo-data " + undoId(1) + " ''"}));
    EXPECT_EQ(multi->getElementCount(3), 3);

    h->reset(1, false, true, -1, -1);
    EXPECT_EQ(sent(), (Lines{"reset-param 65537 0 2 -1 1"}));

    // Reads add the offset; raw data past the group's count is null.
    EXPECT_EQ(h->getRealValue(0, -1)[0], 6.0);
    EXPECT_EQ(h->getDefRealValue(0, 0), 2.0);
    EXPECT_EQ(h->getElementCount(-1), 3);
    CString text, direct;
    h->getStringValue(0, text, -1, -1, 0);
    multi->getStringValue(0, 1, 0, direct, 0);
    EXPECT_EQ(narrow(text), narrow(direct));
    EXPECT_NE(h->getRawDataValue(1, 0), nullptr);
    EXPECT_EQ(h->getRawDataValue(2, 0), nullptr);
}

TEST_F(UIParamValuesTest, AHandleReleasedMidGestureClosesItsRecordAndTheNextGestureOpensItsOwn)
{
    CUIParam* h = handle("h", {{"bridge", "ui.multi"}});
    CUIParam* other = handle("other", {{"bridge", "ui.multi"}});
    h->startChange(false, -1, nullptr);
    h->setRealValue(0, uiParamSub(4), -1);
    // A second handle's bracket on the same bridge writes under that record.
    other->startChange(false, -1, nullptr);
    other->setRealValue(1, uiParamSub(5), -1);
    other->finishChange();
    h->release();
    EXPECT_EQ(sent(),
              (Lines{"create-undo-data " + undoId(1) + " 'Pre change (1)' 0 -1",
                     change(ValuesMulti, undoId(1), "g0 0+1 r0 [4.00]"),
                     change(ValuesMulti, undoId(1), "g0 1+1 r0 [5.00]"), "submit-undo-data " + undoId(1) + " ''"}));
    other->startChange(false, -1, nullptr);
    other->setRealValue(1, uiParamSub(6), -1);
    other->finishChange();
    EXPECT_EQ(sent(),
              (Lines{"create-undo-data " + undoId(2) + " 'Pre change (1)' 0 -1",
                     change(ValuesMulti, undoId(2), "g0 1+1 r0 [6.00]"), "submit-undo-data " + undoId(2) + " ''"}));
}
