/*
 * Drives the audio side's listen-param, change-param, reset-param and unlisten-param handling
 * through editors opened on a shared interface and collector. Each editor sends raw message bytes
 * and records the replies that reach it; send() reports whether the message was accepted. A reply
 * raised inside a request arrives before send() returns. A reply raised outside a request, such as
 * a later definition or a write from another thread, waits until the editor's bridge delivers it.
 * Undo steps are opened directly in interface->openUndoSteps, and host edits are observed as text
 * lines in interface->edits.
 */
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "ParamInterfaceTestSupport.h"

using namespace ziq;
using namespace ziqtest;
using ziq::test::changeOf;
using ziq::test::layoutOf;
using ziq::test::RealLayout;

namespace {

using Values = std::vector<double>;

Bytes listenParam(char const* name, int id)
{
    return Msg("listen-param").str(name).i32(id).bytes();
}

Bytes changeParam(int id, int undoId, CAudioParamChangeData const& change)
{
    return Msg("change-param").i32(id).i32(undoId).change(change).bytes();
}

// Field order: listener id, group, element, undo id, then the fromFirst flag.
Bytes resetParam(int id, int group, int element, int undoId, int fromFirst)
{
    return Msg("reset-param").i32(id).i32(group).i32(element).i32(undoId).i32(fromFirst).bytes();
}

class ParamMessagesTest : public ParamInterfaceFixture {
protected:
    void SetUp() override
    {
        // gain is redefined for every test, so each test starts from {0.5}, {0.25, 0.75}, {1.0}.
        ParamInterfaceFixture::SetUp();
        // Three groups: the defaults come with group 0.
        gain = define("plugin.modMain.gain", described("gain", {{0.5}, {0.25, 0.75}, {1.0}}, true));
    }

    // Opens an undo step as the undo messages do.
    CAudioParamUndoData* openStep(int id)
    {
        // The step is keyed by id, and a change whose undo id equals that key records into it;
        // reset() replaces any step already open under the same id, and the returned pointer stays
        // valid while the slot holds it.
        auto& slot = interface->openUndoSteps.insertNode(id)->value;
        slot.reset(new CAudioParamUndoData(CString("Edit"), false, 0));
        return slot.get();
    }

    CAudioParam* gain = nullptr;
};

TEST_F(ParamMessagesTest, ListenAnswersTheDefaultsThenEveryGroupInOrder)
{
    Editor& e = openEditor();
    ASSERT_TRUE(e.send(listenParam("plugin.modMain.gain", 1))); // answered before the call returns

    auto const& r = e.received();
    // One info reply carrying the defaults, then one update-param for each of the three groups, in
    // group order.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].name, "update-param-info");
    EXPECT_EQ(r[0].listenerId, 1);
    EXPECT_TRUE(r[0].described);
    EXPECT_EQ(r[0].paramName, "gain");
    EXPECT_TRUE(r[0].hasChange);
    // The defaults reply uses group 9999 rather than a real group index.
    EXPECT_EQ(r[0].group, 9999);
    EXPECT_EQ(r[0].first, 0);
    EXPECT_TRUE(r[0].setCount);
    EXPECT_EQ(r[0].values, Values({0.5}));
    Values const groups[] = {{0.5}, {0.25, 0.75}, {1.0}};
    for (int g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(r[1 + g].name, "update-param");
        EXPECT_EQ(r[1 + g].listenerId, 1);
        EXPECT_EQ(r[1 + g].group, g);
        EXPECT_EQ(r[1 + g].first, 0);
        EXPECT_EQ(r[1 + g].count, static_cast<int>(groups[g].size()));
        EXPECT_TRUE(r[1 + g].setCount);
        EXPECT_EQ(r[1 + g].values, groups[g]);
    }

    // The same id again is ignored.
    ASSERT_TRUE(e.send(listenParam("plugin.modMain.gain", 1)));
    EXPECT_EQ(r.size(), 4u);
    // A repeated listener id adds no second listener, and the editor gets no replies.
    EXPECT_EQ(interface->paramListeners.getItemCount(), 1);
}

TEST_F(ParamMessagesTest, AParameterNotYetDescribedIsListenedToUntilItIs)
{
    Editor& e = openEditor();
    ASSERT_TRUE(e.send(listenParam("plugin.modMain.later", 1)));
    ASSERT_EQ(e.received().size(), 1u);
    Received const first = e.received()[0];
    EXPECT_EQ(first.name, "update-param-info");
    EXPECT_FALSE(first.described);
    EXPECT_FALSE(first.hasChange);
    // The name, the id, the empty description and the flag: nothing more.
    EXPECT_EQ(first.bytes.size(), 4u + 17u + 4u + 4u + 4u);
    // Listening creates the collector's entry for the name, so the later definition fills in that
    // entry and finds the listener already attached.
    EXPECT_NE(collector->params.findNode(CString("plugin.modMain.later")), nullptr);

    e.received().clear();
    define("plugin.modMain.later", described("later", {{2.0}}));
    // Raised inside the parameter's write, outside any request: it waits
    // for the editor's event bridge.
    EXPECT_TRUE(e.received().empty());
    // deliver() returns one error code for each event it handed over, and each must be 0.
    for (long err : e.bridge->deliver(e.root))
        EXPECT_EQ(err, 0);
    ASSERT_FALSE(e.received().empty());
    EXPECT_EQ(e.received()[0].name, "update-param-info");
    EXPECT_TRUE(e.received()[0].described);
    EXPECT_EQ(e.received()[0].group, 9999);
    EXPECT_EQ(e.received()[0].values, Values({2.0}));
}

TEST_F(ParamMessagesTest, AChangeReachesEveryListenerTheSenderIncluded)
{
    Editor& a = openEditor();
    Editor& b = openEditor();
    ASSERT_TRUE(a.send(listenParam("plugin.modMain.gain", 1)));
    ASSERT_TRUE(b.send(listenParam("plugin.modMain.gain", 65537)));
    a.received().clear();
    b.received().clear();

    ASSERT_TRUE(a.send(changeParam(1, 0, changeOf(RealLayout, 1, 1, {0.9}))));
    // Group 1, element 1 becomes 0.9, so the group goes from {0.25, 0.75} to {0.25, 0.9}.
    EXPECT_EQ(values(gain, 1), Values({0.25, 0.9}));
    for (Editor* e : {&a, &b}) {
        ASSERT_EQ(e->received().size(), 1u);
        Received const& r = e->received()[0];
        EXPECT_EQ(r.name, "update-param");
        EXPECT_EQ(r.listenerId, e == &a ? 1 : 65537);
        EXPECT_EQ(r.group, 1);
        EXPECT_EQ(r.first, 1);
        EXPECT_EQ(r.values, Values({0.9}));
    }
    // Undo id 0 names no open step, so the write begins no host edit.
    EXPECT_TRUE(interface->edits.empty()); // no undo step, no host edit
}

TEST_F(ParamMessagesTest, TextsTravelWithTheirItemLists)
{
    define("plugin.modMain.preset-name", describedText("preset-name", "Default"));
    Editor& e = openEditor();
    ASSERT_TRUE(e.send(listenParam("plugin.modMain.preset-name", 1)));
    ASSERT_EQ(e.received().size(), 2u);
    EXPECT_EQ(e.received()[0].texts, std::vector<std::string>({"Default"})); // the defaults
    EXPECT_EQ(e.received()[1].texts, std::vector<std::string>({"Default"})); // group 0
    e.received().clear();

    CAudioParamData items;
    // addString returns the item's id; the value sent is that id as a double, the item list
    // travels with the change, and the echo comes back as text.
    int const id = items.addString(CString("Hall"));
    ASSERT_TRUE(e.send(changeParam(1, 0, changeOf(ziq::test::StringLayout, 0, 0, {double(id)}, false, &items))));
    ASSERT_EQ(e.received().size(), 1u);
    EXPECT_EQ(e.received()[0].texts, std::vector<std::string>({"Hall"}));
}

TEST_F(ParamMessagesTest, ChangesOfAnotherShapeOrForNoListenerAreDropped)
{
    Editor& e = openEditor();
    ASSERT_TRUE(e.send(listenParam("plugin.modMain.gain", 1)));
    e.received().clear();
    CAudioParamUndoData* step = openStep(3);
    struct Case {
        char const* what;
        int listenerId;
        CAudioParamStorageInfo layout;
        Values values;
    } const cases[] = {
        {"unknown listener", 2, RealLayout, {0.9}},
        {"element size", 1, layoutOf(2, CAudioParamStorageInfo::DataReal), {0.9, 0.8}},
        {"data type", 1, layoutOf(1, CAudioParamStorageInfo::DataString), {}},
        {"single group", 1, layoutOf(1, CAudioParamStorageInfo::DataReal, true), {0.9}},
        {"single element", 1, layoutOf(1, CAudioParamStorageInfo::DataReal, false, true), {0.9}},
    };
    // Each case either names an unknown listener or differs from gain's real layout in exactly one
    // field. Each is dropped whole: send() still succeeds, but nothing is written, echoed, edited
    // or recorded in step 3.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        CAudioParamData items;
        Values v = c.values;
        // A string layout needs a value that names an item in the list sent with it.
        if (c.layout.isItemData())
            v = {double(items.addString(CString("x")))};
        CAudioParamChangeData change = changeOf(c.layout, 0, 0, v, false, &items);
        EXPECT_TRUE(e.send(changeParam(c.listenerId, 3, change)));
        EXPECT_EQ(values(gain, 0), Values({0.5}));
        EXPECT_TRUE(e.received().empty());
        EXPECT_TRUE(interface->edits.empty());
        EXPECT_EQ(step->params.getItemCount(), 0);
    }
}

// Editors are outside input: their values get the host writes' rule.
TEST_F(ParamMessagesTest, ValuesAreClampedToTheLimitsAndNaNIsIgnored)
{
    ziq::CAudioParamInfo info = described("time", {{1.5, 1.5}});
    info.minValues[0] = 0.2;
    info.maxValues[0] = 10.0;
    // Limits are 0.2 to 10.0 for group 0.
    CAudioParam* time = define("plugin.modMain.time", info);
    Editor& e = openEditor();
    ASSERT_TRUE(e.send(listenParam("plugin.modMain.time", 1)));
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    struct Case {
        Values sent;
        Values stored; // afterwards; unchanged when the change is ignored
        bool echoed;
    } const cases[] = {
        {{3.0, 4.0}, {3.0, 4.0}, true},   {{-1.0, 1e9}, {0.2, 10.0}, true},  {{-inf, inf}, {0.2, 10.0}, true},
        {{nan, 5.0}, {0.2, 10.0}, false}, {{5.0, -nan}, {0.2, 10.0}, false},
    };
    // Cases run in order. -1 and 1e9 clamp to 0.2 and 10.0, and so do the infinities. A NaN in
    // either position drops the whole change, finite partner included, so the stored values stay
    // {0.2, 10.0} from the case before.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.sent[0]);
        e.received().clear();
        ASSERT_TRUE(e.send(changeParam(1, 0, changeOf(RealLayout, 0, 0, c.sent))));
        EXPECT_EQ(values(time, 0), c.stored);
        ASSERT_EQ(e.received().size(), c.echoed ? 1u : 0u);
        if (c.echoed) {
            EXPECT_EQ(e.received()[0].values, c.stored);
        }
    }
}

// A one-element or one-group parameter is never grown by an editor: such a
// change is refused whole, before any host edit begins.
TEST_F(ParamMessagesTest, ElementsAndGroupsPastTheDefinitionAreRefused)
{
    ziq::CAudioParamInfo info = described("time", {{1.5}});
    info.isSingleGroup = true;
    info.isSingleElement = true;
    CAudioParam* time = define("plugin.modMain.time", info);
    Editor& e = openEditor();
    ASSERT_TRUE(e.send(listenParam("plugin.modMain.time", 1)));
    ASSERT_TRUE(e.send(listenParam("plugin.modMain.gain", 2)));
    CAudioParamUndoData* step = openStep(7);
    e.received().clear();
    CAudioParamStorageInfo const single = layoutOf(1, CAudioParamStorageInfo::DataReal, true, true);
    struct Case {
        char const* what;
        int listenerId, group, first, count;
    } const cases[] = {
        {"element past the only one", 1, 0, 1048575, 1},
        {"second element", 1, 0, 1, 1},
        {"two elements", 1, 0, 0, 2},
        {"many elements", 1, 0, 0, 200000},
        {"group past the only one", 1, 31, 0, 1},
        {"group past the limit of a grouped parameter", 2, 32, 0, 1},
    };
    // Each case either falls outside the single-element, single-group definition of time or names
    // gain group 32. The result of send() is not checked; only the absence of any effect is.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Values const v(size_t(c.count), 2.0);
        CAudioParamStorageInfo const layout = c.listenerId == 1 ? single : RealLayout;
        // The trailing true in changeOf is passed for each case; the test then checks storage,
        // replies, edits and the step all stayed unchanged.
        e.send(changeParam(c.listenerId, 7, changeOf(layout, c.group, c.first, v, true)));
        EXPECT_EQ(time->storage.groupCount, 1);
        EXPECT_EQ(time->storage.getElementCount(0), 1);
        EXPECT_EQ(gain->storage.groupCount, 3);
        EXPECT_TRUE(e.received().empty());
        EXPECT_TRUE(interface->edits.empty());
        EXPECT_EQ(step->params.getItemCount(), 0);
    }
    // What the definition allows still passes.
    ASSERT_TRUE(e.send(changeParam(1, 7, changeOf(single, 0, 0, {2.5}))));
    EXPECT_EQ(values(time, 0), Values({2.5}));
    ASSERT_TRUE(e.send(changeParam(2, 7, changeOf(RealLayout, 5, 2, {0.5}))));
    // Group 5 is accepted for gain although only 3 groups exist, so the group count grows to 6;
    // group 32 was refused above.
    EXPECT_EQ(gain->storage.groupCount, 6);
    // Only the two accepted changes began host edits, one for each element written.
    EXPECT_EQ(interface->edits,
              std::vector<std::string>({"begin plugin.modMain.time g0 e0", "begin plugin.modMain.gain g5 e2"}));
}

TEST_F(ParamMessagesTest, EachElementBeginsOneHostEditPerUndoStep)
{
    Editor& e = openEditor();
    ASSERT_TRUE(e.send(listenParam("plugin.modMain.gain", 1)));
    CAudioParamUndoData* step = openStep(65541);

    ASSERT_TRUE(e.send(changeParam(1, 65541, changeOf(RealLayout, 1, 3, {0.1}))));
    ASSERT_TRUE(e.send(changeParam(1, 65541, changeOf(RealLayout, 1, 3, {0.2}))));
    // The same element written twice in one step begins only one host edit.
    EXPECT_EQ(interface->edits, std::vector<std::string>({"begin plugin.modMain.gain g1 e3"}));

    ASSERT_TRUE(e.send(changeParam(1, 65541, changeOf(RealLayout, 1, 0, {0.3, 0.4, 0.5}))));
    ASSERT_TRUE(e.send(changeParam(1, 65541, changeOf(RealLayout, 1, 1, {0.6}))));
    // The three-element change begins edits for e0, e1 and e2 after the earlier e3. The following
    // write to e1 already has an edit in this step, so it adds none.
    EXPECT_EQ(interface->edits,
              std::vector<std::string>({"begin plugin.modMain.gain g1 e3", "begin plugin.modMain.gain g1 e0",
                                        "begin plugin.modMain.gain g1 e1", "begin plugin.modMain.gain g1 e2"}));
    // The step holds the edits (by element, then group) and the undo state
    // of the storable parameter: group 1 as it was before the first change.
    auto* entry = step->params.findNode(CString("plugin.modMain.gain"));
    ASSERT_NE(entry, nullptr);
    std::vector<int64_t> keys;
    // editItems iterates in key order, so the keys come out (1,0) to (1,3), although e3 began
    // first.
    for (auto it = entry->value.editItems.begin(); it != entry->value.editItems.end(); ++it)
        keys.push_back(it->key);
    EXPECT_EQ(keys,
              std::vector<int64_t>({CAudioParamUndoData::editItemKey(1, 0), CAudioParamUndoData::editItemKey(1, 1),
                                    CAudioParamUndoData::editItemKey(1, 2), CAudioParamUndoData::editItemKey(1, 3)}));
    ASSERT_EQ(entry->value.items.getItemCount(), 1);
    auto const& item = entry->value.items[0];
    EXPECT_EQ(item.group, 1);
    // The original values are captured once, at the first change in the step: group 1 as {0.25,
    // 0.75}, before it grew to four elements.
    EXPECT_EQ(Values(item.originalValues.getData(), item.originalValues.getData() + item.originalCount),
              Values({0.25, 0.75}));
    // Trace: e3 takes 0.1, then 0.2; e0 to e2 take 0.3, 0.4 and 0.5; then e1 takes 0.6, giving
    // {0.3, 0.6, 0.5, 0.2}.
    EXPECT_EQ(values(gain, 1), Values({0.3, 0.6, 0.5, 0.2}));

    // An id that names no open step writes without undo and without edits.
    interface->edits.clear();
    // 65542 names no open step, so the write goes through with no edits and no new undo item.
    ASSERT_TRUE(e.send(changeParam(1, 65542, changeOf(RealLayout, 2, 0, {0.7}))));
    EXPECT_EQ(values(gain, 2), Values({0.7}));
    EXPECT_TRUE(interface->edits.empty());
    EXPECT_EQ(entry->value.items.getItemCount(), 1);
}

TEST_F(ParamMessagesTest, ResetRestoresTheResetValuesWithoutHostEdits)
{
    Editor& e = openEditor();
    ASSERT_TRUE(e.send(listenParam("plugin.modMain.gain", 1)));
    // Group 1 is now {0.1, 0.2} before any reset.
    ASSERT_TRUE(e.send(changeParam(1, 0, changeOf(RealLayout, 1, 0, {0.1, 0.2}))));
    CAudioParamUndoData* step = openStep(9);
    e.received().clear();

    // Case 1 (fromFirst 1) gives element 1 the reset value of group 0, element 0, which is 0.5.
    // Case 2 gives element 1 group 1's own reset value of 0.75. Case 3, with element -1, restores
    // the whole group to {0.25, 0.75}.
    struct Case {
        int group, element, fromFirst;
        Values expected; // group 1 afterwards
    } const cases[] = {
        {1, 1, 1, {0.1, 0.5}}, // the reset value of group 0, element 0
        {1, 1, 0, {0.1, 0.75}},
        {1, -1, 0, {0.25, 0.75}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.group * 100 + c.element * 10 + c.fromFirst);
        ASSERT_TRUE(e.send(resetParam(1, c.group, c.element, 9, c.fromFirst)));
        EXPECT_EQ(values(gain, 1), c.expected);
        ASSERT_FALSE(e.received().empty());
        EXPECT_EQ(e.received().back().name, "update-param");
        EXPECT_EQ(e.received().back().group, 1);
        e.received().clear();
    }
    // Resets begin no host edits, yet step 9 still records them.
    EXPECT_TRUE(interface->edits.empty());
    EXPECT_GT(step->getItemCount(), 0); // the step captured the resets

    // A reset for no listener does nothing.
    ASSERT_TRUE(e.send(changeParam(1, 0, changeOf(RealLayout, 0, 0, {0.9}))));
    // Listener 77 does not exist, so group 0 keeps the 0.9 just written.
    ASSERT_TRUE(e.send(resetParam(77, 0, 0, 0, 0)));
    EXPECT_EQ(values(gain, 0), Values({0.9}));
}

TEST_F(ParamMessagesTest, UnlistenStopsTheUpdatesOfThatListenerOnly)
{
    Editor& a = openEditor();
    Editor& b = openEditor();
    ASSERT_TRUE(a.send(listenParam("plugin.modMain.gain", 1)));
    ASSERT_TRUE(b.send(listenParam("plugin.modMain.gain", 65537)));
    ASSERT_TRUE(a.send(Msg("unlisten-param").i32(1).bytes()));
    // An id that was never listened to is ignored, and the send still succeeds.
    ASSERT_TRUE(a.send(Msg("unlisten-param").i32(12345).bytes())); // not listened to: nothing happens
    EXPECT_EQ(interface->paramListeners.getItemCount(), 1);
    a.received().clear();
    b.received().clear();

    ASSERT_TRUE(b.send(changeParam(65537, 0, changeOf(RealLayout, 0, 0, {0.3}))));
    EXPECT_TRUE(a.received().empty());
    EXPECT_EQ(b.received().size(), 1u);
    // A's id no longer names a listener: its changes are dropped.
    ASSERT_TRUE(a.send(changeParam(1, 0, changeOf(RealLayout, 0, 0, {0.4}))));
    // The dropped 0.4 leaves the 0.3 that b wrote.
    EXPECT_EQ(values(gain, 0), Values({0.3}));
}

TEST_F(ParamMessagesTest, ShortMessagesFailBeforeChangingAnything)
{
    Editor& e = openEditor();
    ASSERT_TRUE(e.send(listenParam("plugin.modMain.gain", 1)));
    openStep(4);
    e.received().clear();
    int const paramCount = collector->params.getItemCount();
    Bytes const messages[] = {
        listenParam("plugin.modMain.other", 2),
        Msg("unlisten-param").i32(1).bytes(),
        changeParam(1, 4, changeOf(RealLayout, 0, 0, {0.9})),
        resetParam(1, 0, 0, 4, 0),
    };
    for (Bytes const& whole : messages) {
        // The first two bytes give the name length, so nameEnd is the offset just past the name.
        // Every cut from there up to one byte short of the whole message is sent.
        size_t const nameEnd = 4 + (size_t(whole[0]) | size_t(whole[1]) << 8);
        for (size_t cut = nameEnd; cut < whole.size(); ++cut) {
            SCOPED_TRACE(cut);
            // Each cut must fail with no partial effect: no reply, no write, no added or removed
            // listener, no new collector entry and no host edit.
            EXPECT_FALSE(e.send(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut))));
            EXPECT_TRUE(e.received().empty());
            EXPECT_EQ(values(gain, 0), Values({0.5}));
            EXPECT_EQ(interface->paramListeners.getItemCount(), 1);
            EXPECT_EQ(collector->params.getItemCount(), paramCount);
            EXPECT_TRUE(interface->edits.empty());
        }
    }
}

TEST_F(ParamMessagesTest, ChangesFromAnotherThreadReachTheEditorOnItsOwnThread)
{
    Editor& e = openEditor();
    ASSERT_TRUE(e.send(listenParam("plugin.modMain.gain", 1)));
    e.received().clear();
    // The write happens on another thread; the editor receives nothing until its bridge delivers
    // on the test thread.
    std::thread host([&] { gain->setElements(changeOf(RealLayout, 0, 0, {0.125}), nullptr, CAudioParamDist{}); });
    host.join();
    EXPECT_TRUE(e.received().empty());
    for (long err : e.bridge->deliver(e.root))
        EXPECT_EQ(err, 0);
    ASSERT_EQ(e.received().size(), 1u);
    EXPECT_EQ(e.received()[0].values, Values({0.125}));
}

TEST_F(ParamMessagesTest, AfterReleaseNothingIsSentAndNothingRuns)
{
    Editor& e = openEditor();
    ASSERT_TRUE(e.send(listenParam("plugin.modMain.gain", 1)));
    e.received().clear();
    // After release, a write sends nothing, sending fails and the connector has no base object,
    // but the listener records stay in paramListeners.
    interface->releaseBridges();

    gain->setElements(changeOf(RealLayout, 0, 0, {0.3}), nullptr, CAudioParamDist{});
    EXPECT_TRUE(e.received().empty());
    EXPECT_FALSE(e.send(listenParam("plugin.modMain.gain", 2)));
    EXPECT_EQ(baseConnector->getBaseObject(), nullptr);
    EXPECT_EQ(interface->paramListeners.getItemCount(), 1); // kept until destruction
}

} // namespace
