// Gesture undo grouping: one record of the interface client always open,
// each gesture submitted under a name made of what changed, or removed.
#include "UI/Params/CUIParamGroupUndo.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UIParamTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Lines = std::vector<std::string>;

// Three bridges with their handles: pre is bound several ways (plain, by element, and through the
// group selector at two indices), and mix and decay are bound plainly, so gestures can mix single-
// and multi-group parameters.
class UIParamGroupUndoTest : public UIParamFixture {
protected:
    void SetUp() override
    {
        UIParamFixture::SetUp();
        pre = makeBridge("pre", "plugin.pre");
        mix = makeBridge("mix", "plugin.mix");
        decay = makeBridge("decay", "plugin.decay");
        // pre answers with ten value lists and mix and decay with one each; the cases below treat
        // pre as the multi-group parameter and mix and decay as single-group ones.
        describe(pre, bridgeInfo("plugin.pre", "Pre", 0, 10, {1}, false),
                 {{5}, {5}, {5}, {5}, {5}, {5}, {5}, {5}, {5}, {5}});
        describe(mix, bridgeInfo("plugin.mix", "Mix", 0, 10, {2}, true), {{3}});
        describe(decay, bridgeInfo("plugin.decay", "Decay", 0, 10, {2}, true), {{3}});
        hMix = handle("mix", {{"bridge", "ui.mix"}});
        hDecay = handle("decay", {{"bridge", "ui.decay"}});
        hPre = handle("pre", {{"bridge", "ui.pre"}});
        hPreTwin = handle("pre-twin", {{"bridge", "ui.pre"}, {"element", "1"}});
        // The selector's index is read as each handle is made: index 1 and index 9 show in
        // submitted names as (2) and (10), one higher, just as hPre's group 0 shows as (1).
        groupsel->index = 1;
        hPreGroup2 = handle("pre-g2", {{"bridge", "ui.pre"}, {"group-selector", "ui.groupsel"}});
        groupsel->index = 9;
        hPreGroup10 = handle("pre-g10", {{"bridge", "ui.pre"}, {"group-selector", "ui.groupsel"}});
        // Resetting the counter makes the first record the fixture's gesture opens id(1); sent()
        // then drops the set-up messages.
        client->undoStepCounter = 0;
        sent();
    }

    // One handle's part of a gesture: joins, then one bracketed write.
    void change(CUIParamGroupUndo& undo, CUIParam* h, double value)
    {
        // Registering before the write is what makes the write carry the gesture's record id, as
        // ChangesGoUnderTheGesturesRecord checks.
        undo.registerParamChange(h);
        h->startChange(false, -1, nullptr);
        h->setRealValue(0, uiParamSub(value), -1);
        h->finishChange();
    }
    // The undo messages sent since the last call (the changes left out).
    Lines undoMessages()
    {
        Lines out;
        // rfind with position 0 is a prefix test, so every line starting with "change-param" is
        // dropped.
        for (auto const& line : sent())
            if (line.rfind("change-param", 0) != 0)
                out.push_back(line);
        return out;
    }
    // Record ids are 65536 plus a running number, e.g. id(1) is "65537" and id(3) is "65539".
    static std::string id(int n) { return std::to_string((1 << 16) + n); }

    CParamBridge* pre = nullptr;
    CParamBridge* mix = nullptr;
    CParamBridge* decay = nullptr;
    CUIParam* hMix = nullptr;
    CUIParam* hDecay = nullptr;
    CUIParam* hPre = nullptr;
    CUIParam* hPreTwin = nullptr;
    CUIParam* hPreGroup2 = nullptr;
    CUIParam* hPreGroup10 = nullptr;
};

} // namespace

TEST_F(UIParamGroupUndoTest, EachGestureIsOneNamedStepOrNone)
{
    CUIParamGroupUndo undo;
    undo.setInterfaceClient(client);
    // Giving the client opens the first record at once, unnamed, before any gesture.
    EXPECT_EQ(undoMessages(), (Lines{"create-undo-data " + id(1) + " '' 0 -1"}));

    struct Case {
        char const* what;
        std::function<void()> gesture;
        char const* name;
        std::string submitted; // the name, or "" for a removed record
    };
    Case const cases[] = {
        {"one parameter: its visual name, the given name unused", [&] { change(undo, hMix, 4); }, "Draw", "Mix change"},
        {"two with an empty name: the first one's",
         [&] {
             change(undo, hDecay, 4);
             change(undo, hMix, 5);
         },
         "", "Decay change"},
        {"two with a name: the name",
         [&] {
             change(undo, hMix, 6);
             change(undo, hDecay, 5);
         },
         "Draw", "Draw"},
        {"a multi-group parameter names its groups in key order",
         [&] {
             change(undo, hPreGroup2, 1);
             change(undo, hPreGroup10, 2);
         },
         "", "Pre change (10) (2)"},
        {"a single-group and a multi-group parameter",
         [&] {
             change(undo, hMix, 7);
             change(undo, hPre, 3);
         },
         "Draw", "Draw (1)"},
        {"joined but unchanged: removed",
         [&] {
             undo.registerParamChange(hMix);
             undo.registerParamChange(hDecay);
         },
         "Draw", ""},
        {"two handles of one bridge keep the one record",
         [&] {
             change(undo, hPre, 4);
             change(undo, hPreTwin, 4);
             change(undo, hPre, 5); // joined already: listed once
         },
         "", "Pre change (1)"},
    };
    // Each submit closes record n and opens n + 1, so the ids run on across cases.
    int record = 1;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        c.gesture();
        undo.submit(CString(c.name));
        std::string const current = id(record), next = id(++record);
        // A non-empty expected name means a submit under that name, and an empty one means the
        // record was removed; either way the next record is opened.
        Lines const expected = *c.submitted.c_str()
                                   ? Lines{"submit-undo-data " + current + " '" + c.submitted + "'",
                                           "create-undo-data " + next + " '' 0 -1"}
                                   : Lines{"remove-undo-data " + current, "create-undo-data " + next + " '' 0 -1"};
        EXPECT_EQ(undoMessages(), expected);
        // Detached: later edits open records of their own.
        for (CParamBridge* b : {pre, mix, decay})
            EXPECT_EQ(b->undoDataId, -1);
        EXPECT_EQ(undo.getParamCount(), 0);
        // The single-group flag goes back to true even after the multi-group cases.
        EXPECT_TRUE(undo.getIsSingleGroupOnly());
    }
}

TEST_F(UIParamGroupUndoTest, ChangesGoUnderTheGesturesRecord)
{
    CUIParamGroupUndo undo;
    undo.setInterfaceClient(client);
    sent();
    change(undo, hPre, 4);
    change(undo, hPreTwin, 6);
    Lines const lines = sent();
    // Exactly the two writes, each starting with the gesture's record id.
    ASSERT_EQ(lines.size(), 2u);
    for (auto const& line : lines)
        EXPECT_EQ(line.rfind("change-param 65537 " + id(1) + " ", 0), 0u) << line;
    EXPECT_EQ(pre->undoDataId, undo.getUndoDataId());
    EXPECT_TRUE(pre->isChanged);
}

TEST_F(UIParamGroupUndoTest, CancelAndCombining)
{
    CUIParamGroupUndo undo;
    undo.setInterfaceClient(client);
    sent();
    change(undo, hMix, 4);
    // A cancelled gesture removes record 1, opens record 2 and detaches mix.
    undo.submitCancelled();
    EXPECT_EQ(undoMessages(), (Lines{"remove-undo-data " + id(1), "create-undo-data " + id(2) + " '' 0 -1"}));
    EXPECT_EQ(mix->undoDataId, -1);

    // The pending record is closed and only the combinable one is opened.
    change(undo, hDecay, 4);
    // Decay's pending change is first submitted as record 2; the new record 3 carries 1 in the
    // field where ordinary records carry 0.
    undo.startCombining();
    EXPECT_EQ(undoMessages(),
              (Lines{"submit-undo-data " + id(2) + " 'Decay change'", "create-undo-data " + id(3) + " '' 1 -1"}));
    EXPECT_EQ(undo.getUndoDataId(), (1 << 16) + 3);

    // A handle without a bridge never joins.
    CUIParam* simple = handle("simple", {{"is-simple-attr", "true"}});
    // A simple handle has no bridge, so the count stays 0.
    undo.registerParamChange(simple);
    EXPECT_EQ(undo.getParamCount(), 0);
}

TEST_F(UIParamGroupUndoTest, AnOwnerGoingMidGestureRemovesItsRecord)
{
    // Held by pointer so it can be destroyed mid-gesture with reset().
    auto undo = std::make_unique<CUIParamGroupUndo>();
    undo->setInterfaceClient(client);
    change(*undo, hMix, 4);
    sent();
    // Destroying it with a gesture open removes that record and opens no other.
    undo.reset();
    EXPECT_EQ(sent(), (Lines{"remove-undo-data " + id(1)}));

    // A client that went first is not touched.
    auto* other = static_cast<CAudioInterfaceClient*>(add(owner, "other-client", CAudioInterfaceClient::Tag));
    other->setAttribute("client-connector", "^interface-client-connector", false);
    ASSERT_EQ(other->init(), 0);
    undo = std::make_unique<CUIParamGroupUndo>();
    undo->setInterfaceClient(other);
    // The new client numbers its records afresh, so its first is again id(1).
    EXPECT_EQ(undo->getUndoDataId(), (1 << 16) + 1);
    // The client is released before the grouping, which must then send nothing when it goes.
    other->release();
    sent();
    undo.reset();
    EXPECT_TRUE(sent().empty());

    // Nor is one never given.
    CUIParamGroupUndo none;
}
