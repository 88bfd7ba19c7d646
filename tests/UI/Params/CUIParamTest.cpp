// UI parameter handles: binding to a bridge, a shared attribute or a simple
// value, what they tell their owner, and held refreshes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UIParamTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Lines = std::vector<std::string>;

// multi is described with two value lists, {5, 6, 7} and {8}; single with one; bare never, so its
// handles start inactive.
class UIParamTest : public UIParamFixture {
protected:
    void SetUp() override
    {
        UIParamFixture::SetUp();
        multi = makeBridge("multi", "plugin.multi");
        single = makeBridge("single", "plugin.single");
        bare = makeBridge("bare", "plugin.bare"); // never described
        describe(multi, bridgeInfo("plugin.multi", "Pre", 0, 10, {1, 2, 3, 4, 5}, false), {{5, 6, 7}, {8}});
        describe(single, bridgeInfo("plugin.single", "Mix", 0, 10, {2}, true), {{3}});
        sent();
    }

    CParamBridge* multi = nullptr;
    CParamBridge* single = nullptr;
    CParamBridge* bare = nullptr;
};

} // namespace

TEST_F(UIParamTest, RefreshesReachTheOwnerForTheHandlesGroupAndRange)
{
    dragPrecision();
    struct Case {
        char const* what;
        UIParamAttrs attrs;
        std::function<void(CUIParam*)> act;
        // "reg" is registration, "on"/"off" the active state, and "upd h offset+count" a refresh,
        // where a count of 0 is a full refresh from that offset, e.g. "upd h 0+0" at creation.
        Lines expected; // from creation on
    };
    // Every change in these cases must itself succeed, so a failing call shows at its own line.
    auto change = [&](CParamBridge* b, int group, int offset, int count, bool replacing) {
        EXPECT_EQ(paramChange(b, group, offset, count, replacing), 0);
    };
    Case const cases[] = {
        {"defaults (group 9999) reach a handle of another group",
         {{"bridge", "ui.multi"}, {"group-selector", "ui.groupsel"}},
         [&](CUIParam*) { change(multi, 9999, 1, 2, false); },
         {"reg h", "on h", "upd h 0+0", "upd h 1+2"}},
        {"another group is ignored",
         {{"bridge", "ui.multi"}},
         [&](CUIParam*) { change(multi, 1, 0, 1, false); },
         {"reg h", "on h", "upd h 0+0"}},
        {"another group with is-update-on-any-group",
         {{"bridge", "ui.multi"}, {"is-update-on-any-group", "true"}},
         [&](CUIParam*) { change(multi, 1, 0, 1, false); },
         {"reg h", "on h", "upd h 0+0", "upd h 0+1"}},
        {"a single-group parameter updates on any group",
         {{"bridge", "ui.single"}},
         [&](CUIParam*) { change(single, 3, 0, 1, false); },
         {"reg h", "on h", "upd h 0+0", "upd h 0+1"}},
        {"a replacing change is a full refresh at its first element",
         {{"bridge", "ui.multi"}},
         [&](CUIParam*) { change(multi, 0, 2, 7, true); },
         {"reg h", "on h", "upd h 0+0", "upd h 2+0"}},
        {"offset 3 hears the parameter's numbering",
         {{"bridge", "ui.multi"}, {"element", "3"}},
         [&](CUIParam*) { change(multi, 0, 3, 1, false); },
         {"reg h", "on h", "upd h 0+0", "upd h 3+1"}},
        {"held 2, 3, 4, 7 come as merged runs",
         {{"bridge", "ui.multi"}},
         [&](CUIParam* h) {
             // Held changes 2 (count 2), 7, 4 and 3 touch elements 2, 3, 4 and 7; on release they
             // merge into the runs 2+3 and 7+1.
             h->holdUpdates();
             change(multi, 0, 2, 2, false);
             change(multi, 0, 7, 1, false);
             change(multi, 0, 4, 1, false);
             h->holdUpdates(); // a second hold keeps what was recorded
             change(multi, 0, 3, 1, false);
             EXPECT_TRUE(h->isHoldingUpdates());
             EXPECT_EQ(h->unholdUpdates(), 0);
             EXPECT_EQ(h->unholdUpdates(), 0); // nothing held: nothing more
         },
         {"reg h", "on h", "upd h 0+0", "upd h 2+3", "upd h 7+1"}},
        {"a held group change makes one full refresh",
         {{"bridge", "ui.multi"}, {"group-selector", "ui.groupsel"}},
         [&](CUIParam* h) {
             // The group change while held collapses everything recorded into one full refresh
             // 0+0.
             h->holdUpdates();
             change(multi, 0, 2, 1, false);
             EXPECT_EQ(groupsel->announce("1"), 0);
             change(multi, 1, 0, 1, false);
             EXPECT_EQ(h->unholdUpdates(), 0);
         },
         {"reg h", "on h", "upd h 0+0", "upd h 0+0"}},
        {"a held replacing change is not lost",
         {{"bridge", "ui.multi"}},
         [&](CUIParam* h) {
             // The replacing change from 0 supersedes the held element 1, so the release gives one
             // full refresh 0+0.
             h->holdUpdates();
             change(multi, 0, 1, 1, false);
             change(multi, 0, 0, 3, true);
             EXPECT_EQ(h->unholdUpdates(), 0);
         },
         {"reg h", "on h", "upd h 0+0", "upd h 0+0"}},
        {"index #1f selects group 31; the same index again asks nothing",
         {{"bridge", "ui.multi"}, {"group-selector", "ui.groupsel"}},
         [&](CUIParam* h) {
             // "#1f" is read as hexadecimal, 31; announcing "31" then is the same index and brings
             // no refresh.
             EXPECT_EQ(groupsel->announce("#1f"), 0);
             EXPECT_EQ(h->getGroupIndex(), 31);
             EXPECT_EQ(groupsel->announce("31"), 0);
         },
         {"reg h", "on h", "upd h 0+0", "upd h 0+0"}},
        {"index abc selects group -1",
         {{"bridge", "ui.multi"}, {"group-selector", "ui.groupsel"}},
         [&](CUIParam* h) {
             // An index that does not parse leaves the handle on group -1, with no extra refresh.
             EXPECT_EQ(groupsel->announce("abc"), 0);
             EXPECT_EQ(h->getGroupIndex(), -1);
         },
         {"reg h", "on h", "upd h 0+0", "upd h 0+0"}},
        {"a shared attribute wins over a bridge",
         [] {
             // A shared attribute is given alongside the bridge; the handle takes the attribute
             // and ignores the bridge.
             UIParamAttrs a = dragPrecisionAttrs();
             a["bridge"] = "ui.multi";
             return a;
         }(),
         [&](CUIParam* h) {
             EXPECT_EQ(h->getBridge(), nullptr);
             EXPECT_NE(h->getSharedAttribute(), nullptr);
             EXPECT_EQ(narrow(h->getSimpleValue()), "0.8");
             change(multi, 9999, 0, 1, false);
             // Nor does it take one after loading.
             EXPECT_EQ(h->setAttribute("bridge", "ui.multi", true), 0);
             EXPECT_EQ(h->getBridge(), nullptr);
         },
         // The linked value's handler asks for a refresh as the attributes load.
         {"reg h", "on h", "upd h 0+0", "upd h 0+0"}},
        {"a negative element makes a bridge handle inactive",
         {{"bridge", "ui.multi"}, {"element", "-1"}},
         [&](CUIParam* h) {
             // With element -1 the handle sees no elements and reports "off" instead of "on".
             EXPECT_EQ(h->getElementCount(-1), 0);
             EXPECT_FALSE(h->getActive());
         },
         {"reg h", "off h", "upd h 0+0"}},
        {"a simple handle turns active at its first value call",
         {{"is-simple-attr", "true"}},
         [&](CUIParam* h) {
             // A simple handle reports "on" only at its first value read, after its creation
             // refresh; the second read adds nothing.
             EXPECT_FALSE(h->getActive());
             h->getRealValue(0, -1);
             h->getRealValue(0, -1);
             EXPECT_TRUE(h->getActive());
         },
         {"reg h", "upd h 0+0", "on h"}},
        {"a handle without a selector uses group 0",
         {{"bridge", "ui.multi"}},
         [&](CUIParam* h) {
             // Group 0 of multi is {5, 6, 7}, hence three elements.
             EXPECT_EQ(h->getGroupIndex(), 0);
             EXPECT_EQ(h->getElementCount(-1), 3);
         },
         {"reg h", "on h", "upd h 0+0"}},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset so each handle is created on group 0 whatever an earlier case announced.
        groupsel->index = 0;
        // Each case on an owner of its own; the handles of earlier cases stay.
        auto* caseOwner = static_cast<CUIParamRecordingOwner*>(
            build(owner, ("owner" + std::to_string(n++)).c_str(), CUIParamRecordingOwner::Tag));
        CUIParam* h = handle("h", c.attrs, caseOwner);
        ASSERT_NE(h, nullptr);
        c.act(h);
        EXPECT_EQ(caseOwner->take(), c.expected);
    }
}

TEST_F(UIParamTest, ABridgeThatGetsItsDescriptionLaterActivatesItsHandle)
{
    // bare has no description yet: the handle is inactive, has no elements and reads 0.
    CUIParam* h = handle("h", {{"bridge", "ui.bare"}});
    EXPECT_EQ(knob->take(), (Lines{"reg h", "off h", "upd h 0+0"}));
    EXPECT_EQ(h->getElementCount(-1), 0);
    CSubDouble const v = h->getRealValue(0, -1);
    EXPECT_EQ(v[0], 0.0);

    // The audio side's answer: defaults, then group 0 replacing.
    describe(bare, bridgeInfo("plugin.bare", "Bare", 0, 10, {4, 4}, false), {{6, 7}});
    EXPECT_EQ(knob->take(), (Lines{"on h", "upd h 0+0", "upd h 0+0"}));
    EXPECT_EQ(h->getRealValue(1, -1)[0], 7.0);

    // Rebinding after loading reports the state and refreshes at once; the
    // same element asks for nothing.
    ASSERT_EQ(h->setAttribute("bridge", "ui.multi", true), 0);
    EXPECT_EQ(knob->take(), (Lines{"on h", "upd h 0+0"}));
    EXPECT_EQ(h->getBridge(), multi);
    // Setting element 0, the current one, asks nothing; element 1 brings one refresh, and index 0
    // now reads multi's 6.
    ASSERT_EQ(h->setAttribute("element", "0", true), 0);
    ASSERT_EQ(h->setAttribute("element", "1", true), 0);
    EXPECT_EQ(knob->take(), (Lines{"upd h 0+0"}));
    EXPECT_EQ(h->getRealValue(0, -1)[0], 6.0);
    // The old bridge is no longer heard.
    EXPECT_EQ(paramChange(bare, 0, 0, 1, false), 0);
    EXPECT_TRUE(knob->take().empty());
    EXPECT_EQ(paramChange(multi, 0, 0, 1, false), 0);
    EXPECT_EQ(knob->take(), (Lines{"upd h 0+1"}));
}

TEST_F(UIParamTest, BadBindingsFailInitWithTheirReason)
{
    // A plain object, of no handle-related type, used below as a wrong parent and wrong target.
    build(owner, "plain", "core:object");
    struct Case {
        char const* what;
        char const* parent; // object name under "ui"
        UIParamAttrs attrs;
        std::string message;
    };
    Case const cases[] = {
        {"a parent that is no owner", "plain", {}, "Parent object does not support ui-param."},
        {"a shared attribute that does not exist",
         "knob",
         {{"shared-attribute", "ui.nothing"}},
         "Invalid parameter shared attribute 'ui.nothing'."},
        {"a shared attribute that is another object",
         "knob",
         {{"shared-attribute", "ui.plain"}},
         "Invalid parameter shared attribute 'ui.plain'."},
        {"a bridge that is another object",
         "knob",
         {{"bridge", "ui.plain"}},
         "Name attribute 'bridge' refers to object 'ui.plain' ('ui.plain') of incompatible type."},
        {"a selector that is another object",
         "knob",
         {{"bridge", "ui.multi"}, {"group-selector", "ui.plain"}},
         "Name attribute 'group-selector' refers to object 'ui.plain' ('ui.plain') of incompatible type."},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        CUIParam* h = nullptr;
        // Parents are looked up under "ui."; numbered names keep each failed handle distinct.
        long const code = makeHandle(root->findObjectInternal(CString("ui.") + c.parent),
                                     ("bad" + std::to_string(n++)).c_str(), c.attrs, h);
        // Only the first line of the reported failure is compared with the expected reason.
        Lines const lines = takeLines(code);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.message);
    }
}

TEST_F(UIParamTest, AFailedHeldRefreshStopsTheDeliveryAndIsPassedUp)
{
    CUIParam* h = handle("h", {{"bridge", "ui.multi"}});
    knob->take();
    h->holdUpdates();
    // Elements 2 and 5 are not adjacent, so release delivers two runs, 2+1 and 5+1.
    EXPECT_EQ(paramChange(multi, 0, 2, 1, false), 0);
    EXPECT_EQ(paramChange(multi, 0, 5, 1, false), 0);
    // With one refresh set to fail, the first run is tried, its error stops the delivery of 5+1
    // and is returned.
    knob->failUpdates = 1;
    Lines const lines = takeLines(h->unholdUpdates());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Refresh failed.");
    EXPECT_EQ(knob->take(), (Lines{"upd h 2+1"}));
    // The hold ends even though the delivery failed.
    EXPECT_FALSE(h->isHoldingUpdates());
}

TEST_F(UIParamTest, LoadingEndsWithUiParamReady)
{
    // The recorder listens for "ui-param-ready" on the handle made next; clearing first leaves
    // only that call.
    build(owner, "listener", CRecorder::Tag)->listenObject(CString("ui.knob.h"), "ui-param-ready", "ping");
    calls().clear();
    handle("h", {{"bridge", "ui.multi"}});
    EXPECT_EQ(calls(), (Lines{"ui.listener:ping"}));
}
