// The state switch: states merged and applied in document order, the
// default state, its errors, replacement of its targets by templates, and
// the product's three switches following their parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Objects/DocumentTestSupport.h"
#include "StateSwitchTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

int SwitchStatesChildIndex(CObject const* parent, CObject const* child)
{
    for (int i = 0; i < parent->getChildCount(); ++i) {
        if (parent->getChild(i) == child)
            return i;
    }
    return -1;
}

class SwitchStatesTest : public StateSwitchFixture {
protected:
    void SetUp() override
    {
        StateSwitchFixture::SetUp();
        bypass = describedBridge("bypass-bridge", {{0}});
        sent();
        for (char const* name : {"t1", "t2", "knob", "knob"})
            add(panel, name);
    }

    // Values reach the switch without applying it; its update is then run
    // by hand, so that its error can be read.
    long applyAt(CStateSwitch* s, double value)
    {
        s->setState(CObject::StateChildsDone);
        echo(bypass, {value});
        s->setState(CObject::StateComplete);
        return s->updateFromUIParam(false);
    }

    // 0: nothing answers to the path.
    uint64_t serialOf(char const* path)
    {
        CObject* o = owner->findObject(CString(path));
        return o ? o->getSerial() : 0;
    }

    CParamBridge* bypass = nullptr;
};

} // namespace

TEST_F(SwitchStatesTest, EmptyConditionsMergeIntoTheDefaultStateAndTheLaterOneWins)
{
    CStateSwitch* s =
        stateSwitch({}, {{{"if", ""}, {"state-target", "^t1"}, {"state-attrs", "a b"}, {"a", "1"}, {"b", "x"}},
                         {{"if", ""}, {"state-target", "^t1"}, {"state-attrs", "b"}, {"b", "y"}},
                         {{"if", ""}, {"state-target", "^t2"}, {"state-attrs", "c"}, {"c", "true"}}});
    EXPECT_EQ(s->getStateCount(), 0);
    EXPECT_EQ(s->getDefaultState().targetAttributes.getItemCount(), 2);
    EXPECT_EQ(attr("ui.panel.t1", "a"), "1");
    EXPECT_EQ(attr("ui.panel.t1", "b"), "y");
    EXPECT_EQ(attr("ui.panel.t2", "c"), "true");
    // Values keep their type.
    EXPECT_EQ(owner->findObject(CString("ui.panel.t2"))->getAttributes().findNode(CString("c"))->value.getType(),
              CAttribute::Bool);
}

TEST_F(SwitchStatesTest, StatesThatHoldApplyInDocumentOrderElseTheDefault)
{
    stateSwitch({}, {{{"if", "ui.bypass-bridge=1 2"},
                      {"state-target", "^t1"},
                      {"state-attrs", "mode colour"},
                      {"mode", "one"},
                      {"colour", "red"}},
                     {{"if", "ui.bypass-bridge=2"}, {"state-target", "^t1"}, {"state-attrs", "mode"}, {"mode", "two"}},
                     {{"if", "ui.bypass-bridge=3"}, {"state-target", "^t1"}, {"state-attrs", "size"}, {"size", "big"}},
                     {{"if", ""}, {"state-target", "^t1"}, {"state-attrs", "mode"}, {"mode", "none"}}});
    struct Step {
        double value;
        char const* mode;
        char const* colour;
        char const* size;
    };
    Step const steps[] = {
        {1, "one", "red", ""},
        {2, "two", "red", ""},     // both hold: the later one wins
        {0, "none", "red", ""},    // none holds: the default; nothing is undone
        {3, "none", "red", "big"}, // another state: what only the first set stays
    };
    EXPECT_EQ(attr("ui.panel.t1", "mode"), "none");
    for (Step const& step : steps) {
        echo(bypass, {step.value});
        EXPECT_EQ(attr("ui.panel.t1", "mode"), step.mode) << step.value;
        EXPECT_EQ(attr("ui.panel.t1", "colour"), step.colour) << step.value;
        EXPECT_EQ(attr("ui.panel.t1", "size"), step.size) << step.value;
    }
}

TEST_F(SwitchStatesTest, ChangesBeforeTheSwitchIsCompleteAreIgnored)
{
    CStateSwitch* s =
        stateSwitch({}, {{{"if", "ui.bypass-bridge=1"}, {"state-target", "^t1"}, {"state-attrs", "on"}, {"on", "yes"}},
                         {{"if", ""}, {"state-target", "^t1"}, {"state-attrs", "on"}, {"on", "no"}}});
    EXPECT_EQ(attr("ui.panel.t1", "on"), "no"); // the forced first update
    s->setState(CObject::StateChildsDone);
    echo(bypass, {1});
    EXPECT_EQ(attr("ui.panel.t1", "on"), "no");
    s->setState(CObject::StateComplete);
    echo(bypass, {1});
    EXPECT_EQ(attr("ui.panel.t1", "on"), "yes");
}

TEST_F(SwitchStatesTest, BadStatesFailTheSwitchsSetUp)
{
    struct Case {
        StateSwitchAttrs data;
        char const* expected;
    };
    Case const cases[] = {
        {{{"if", "ui.bypass-bridge=1"}, {"state-attrs", "a if"}, {"a", "1"}},
         "Reserved attribute name specified in state-attrs in ui.panel.switch.state"},
        {{{"state-attrs", "full-name"}}, "Reserved attribute name specified in state-attrs in ui.panel.switch.state"},
        {{{"state-attrs", "state-target"}},
         "Reserved attribute name specified in state-attrs in ui.panel.switch.state"},
        {{{"if", "ui.bypass-bridge=1"}, {"state-attrs", ""}},
         "Both state-attrs and state-tag are empty in ui.panel.switch.state"},
        {{{"if", "ui.nowhere=1"}, {"state-attrs", "a"}}, "Unable to find object 'ui.nowhere' ('ui.nowhere')"},
        {{{"if", "ui.panel.t1=1"}, {"state-attrs", "a"}}, "Incompatible type of object 'ui.panel.t1' ('ui.panel.t1')"},
        {{{"if", "ui.bypass-bridge=x"}, {"state-attrs", "a"}}, "Invalid integer value 'x'"},
        // The forced first update: the second path names nothing.
        {{{"state-target", "^t1 ^missing ^t2"}, {"state-attrs", "seen"}, {"seen", "yes"}},
         "Unable to find object '^missing' ('ui.panel.missing')"},
    };
    for (Case const& c : cases) {
        CStateSwitch* s = nullptr;
        EXPECT_EQ(firstLine(makeSwitch(panel, "switch", {}, {c.data}, s)), c.expected);
        s->release();
    }
    // The earlier path was set, the later one not.
    EXPECT_EQ(attr("ui.panel.t1", "seen"), "yes");
    EXPECT_EQ(attr("ui.panel.t2", "seen"), "");

    // A tag alone is a state; two paths in "state-target" get the values.
    stateSwitch({}, {{{"if", "ui.bypass-bridge=7"}, {"state-tag", "test:panel"}},
                     {{"state-target", "^knob ^knob#1"}, {"state-attrs", "lit"}, {"lit", "1"}}});
    EXPECT_EQ(attr("ui.panel.knob", "lit"), "1");
    EXPECT_EQ(attr("ui.panel.knob#1", "lit"), "1");
}

TEST_F(SwitchStatesTest, TargetsAreReplacedWhenTheTagChanges)
{
    CStateSwitch* s =
        stateSwitch({{"target", "^t1 ^knob#1"}},
                    {{{"if", "ui.bypass-bridge=1 2"}, {"state-tag", "test:panel"}},
                     {{"if", "ui.bypass-bridge=2"}, {"state-target", "^knob#1"}, {"state-attrs", "x"}, {"x", "2"}},
                     {{"state-target", "^t1"}, {"state-attrs", "d"}, {"d", "default"}}});
    uint64_t const t1 = serialOf("ui.panel.t1");
    uint64_t const knob = serialOf("ui.panel.knob");
    echo(bypass, {1});
    EXPECT_EQ(narrow(s->getCurrentTag()), "test:panel");
    // Each under its old parent and name, the numbered one too.
    EXPECT_NE(serialOf("ui.panel.t1"), t1);
    EXPECT_EQ(attr("ui.panel.t1", "kind"), "panel");
    EXPECT_EQ(attr("ui.panel.knob#1", "kind"), "panel");
    EXPECT_EQ(attr("ui.panel.knob#1", "name"), "knob#1");
    EXPECT_EQ(serialOf("ui.panel.knob"), knob);

    // The same tag again replaces nothing; attributes still apply.
    uint64_t const replaced = serialOf("ui.panel.t1");
    echo(bypass, {2});
    EXPECT_EQ(serialOf("ui.panel.t1"), replaced);
    EXPECT_EQ(attr("ui.panel.knob#1", "x"), "2");
    // A state without a tag leaves the tag and the objects as they are.
    echo(bypass, {0});
    EXPECT_EQ(serialOf("ui.panel.t1"), replaced);
    EXPECT_EQ(attr("ui.panel.t1", "d"), "default");
    EXPECT_EQ(narrow(s->getCurrentTag()), "test:panel");
}

TEST_F(SwitchStatesTest, AFailedReplacementKeepsTheOldObjectAndTheNextApplyWorks)
{
    CStateSwitch* s =
        stateSwitch({{"target", "^t1"}}, {{{"if", "ui.bypass-bridge=1"}, {"state-tag", "test:missing"}},
                                          {{"if", "ui.bypass-bridge=3"}, {"state-tag", "test:panel"}},
                                          {{"state-target", "^t1"}, {"state-attrs", "d"}, {"d", "default"}}});
    uint64_t const t1 = serialOf("ui.panel.t1");
    EXPECT_EQ(firstLine(applyAt(s, 1)), "Run-time template 'test:missing' does not exist.");
    EXPECT_EQ(serialOf("ui.panel.t1"), t1);
    EXPECT_EQ(narrow(s->getCurrentTag()), "");

    EXPECT_EQ(applyAt(s, 3), 0);
    EXPECT_EQ(attr("ui.panel.t1", "kind"), "panel");
    EXPECT_EQ(applyAt(s, 0), 0);
    EXPECT_EQ(attr("ui.panel.t1", "d"), "default");
    EXPECT_EQ(attr("ui.panel.t1", "kind"), "panel");
}

TEST_F(SwitchStatesTest, AnObjectThatFailsToInitialiseLeavesTheOldOneInItsPlace)
{
    CStateSwitch* s =
        stateSwitch({{"target", "^knob#1"}}, {{{"if", "ui.bypass-bridge=1"}, {"state-tag", "test:broken-panel"}},
                                              {{"if", "ui.bypass-bridge=3"}, {"state-tag", "test:panel"}}});
    CObject* old = owner->findObject(CString("ui.panel.knob#1"));
    ASSERT_NE(old, nullptr);
    int const children = panel->getChildCount();
    int const place = SwitchStatesChildIndex(panel, old);
    EXPECT_EQ(firstLine(applyAt(s, 1)), "Parent object does not support ui-param.");
    // The same object, under its name, in its place; nothing half-made stays.
    EXPECT_EQ(owner->findObject(CString("ui.panel.knob#1")), old);
    EXPECT_EQ(narrow(old->getFullName()), "ui.panel.knob#1");
    EXPECT_EQ(panel->getChildCount(), children);
    EXPECT_EQ(SwitchStatesChildIndex(panel, old), place);
    EXPECT_EQ(narrow(s->getCurrentTag()), "");

    // Still the target: a good tag replaces it, under its name and in its place.
    uint64_t const knob = serialOf("ui.panel.knob");
    EXPECT_EQ(applyAt(s, 3), 0);
    CObject* made = owner->findObject(CString("ui.panel.knob#1"));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->getSerial(), serialOf("ui.panel.knob"));
    EXPECT_EQ(attr("ui.panel.knob#1", "kind"), "panel");
    EXPECT_EQ(attr("ui.panel.knob#1", "name"), "knob#1");
    EXPECT_EQ(panel->getChildCount(), children);
    EXPECT_EQ(SwitchStatesChildIndex(panel, made), place);
    EXPECT_EQ(serialOf("ui.panel.knob"), knob);
    EXPECT_EQ(narrow(s->getCurrentTag()), "test:panel");
    // The failing tag again: the replacement stays as it is.
    uint64_t const replaced = made->getSerial();
    EXPECT_EQ(firstLine(applyAt(s, 1)), "Parent object does not support ui-param.");
    EXPECT_EQ(serialOf("ui.panel.knob#1"), replaced);
    EXPECT_EQ(SwitchStatesChildIndex(panel, made), place);
}

TEST_F(SwitchStatesTest, AnUnresolvedTargetIsSkippedAndReported)
{
    CStateSwitch* s =
        stateSwitch({{"target", "^t1 ^ghost ^t2"}}, {{{"if", "ui.bypass-bridge=1"}, {"state-tag", "test:panel"}},
                                                     {{"if", "ui.bypass-bridge=2"}, {"state-tag", "core:object"}}});
    EXPECT_EQ(firstLine(applyAt(s, 1)), "Unable to find object '^ghost' ('ui.panel.ghost')");
    EXPECT_EQ(attr("ui.panel.t1", "kind"), "panel");
    EXPECT_EQ(attr("ui.panel.t2", "kind"), "panel");
    EXPECT_EQ(narrow(s->getCurrentTag()), "test:panel");
    EXPECT_EQ(applyAt(s, 1), 0); // the tag is current: nothing to look up

    // The object holding the switch is no target it may replace.
    CStateSwitch* inner = stateSwitch({{"target", "^"}}, {{{"if", "ui.bypass-bridge=5"}, {"state-tag", "test:panel"}}});
    uint64_t const panelSerial = panel->getSerial();
    EXPECT_EQ(firstLine(applyAt(inner, 5)), "Object 'ui.panel' holds the state switch and cannot be replaced by it.");
    EXPECT_EQ(owner->findObject(CString("ui.panel"))->getSerial(), panelSerial);
}

TEST_F(SwitchStatesTest, AStateThatFeedsItsOwnSwitchEndsAfterBoundedPasses)
{
    // The default state writes the value of a simple handle of the switch,
    // which reports a change to the switch at every write.
    auto* s = static_cast<CStateSwitch*>(add(panel, "switch", CStateSwitch::Tag));
    ASSERT_EQ(s->init(), 0);
    ASSERT_EQ(s->initAttrs(), 0);
    handle("simple", {{"is-simple-attr", "true"}}, s);
    CObject* data = add(s, "state", CStateSwitch::DataTag);
    setAll(data,
           {{"state-target", ".simple"}, {"state-attrs", "shared-attribute-value"}, {"shared-attribute-value", "1"}});
    ASSERT_EQ(data->init(), 0);
    ASSERT_EQ(data->initAttrs(), 0);
    ASSERT_EQ(data->initChilds(), 0);
    ASSERT_EQ(s->initChilds(), 0);
    s->setState(CObject::StateComplete);
    EXPECT_EQ(s->getUIParamCount(), 0); // no bridge: no condition can name it

    appData.log.lines.clear();
    EXPECT_EQ(s->updateFromUIParam(false), 0);
    EXPECT_EQ(attr("ui.panel.switch.simple", "shared-attribute-value"), "1");
    ASSERT_FALSE(appData.log.lines.empty());
    EXPECT_EQ(appData.log.lines.back(), "State switch did not settle after 16 passes // ui.panel.switch");
}

namespace {

class StateSwitchProductTest : public StateSwitchFixture {
protected:
    void SetUp() override
    {
        StateSwitchFixture::SetUp();
        ASSERT_EQ(owner->loadXMLData("StateSwitchProduct.xml", true), 0);
    }
    CParamBridge* bridgeAt(char const* path)
    {
        auto* b = dynamic_cast<CParamBridge*>(owner->findObject(CString(path)));
        EXPECT_NE(b, nullptr) << path;
        return b;
    }
    // A document's "false" is no value of its own (the loader keeps no
    // "false" an object did not have), so flags are read as flags.
    std::string flag(char const* path, char const* name)
    {
        CObject* o = owner->findObject(CString(path));
        EXPECT_NE(o, nullptr) << path;
        return o && o->getBoolAttribute(CString(name)) ? "true" : "false";
    }
    // The audio side's first answer: the description and value 0.
    void describeAll()
    {
        for (char const* path : {"ui.host-offline-bridge", "ui.host-latency-change-bridge", "ui.drymute-bridge"}) {
            CParamBridge* b = bridgeAt(path);
            std::string const param = narrow(b->getStringAttribute("param"));
            describe(b, bridgeInfo(param.c_str(), "v", -100, 100, {0}, false), {{0}});
        }
    }
};

} // namespace

TEST_F(StateSwitchProductTest, NoticesHideAndTheDryKnobDisablesByTheirParameters)
{
    char const* const frame = "ui.main.offline-holder.frame";
    char const* const latency = "ui.main.offline-holder.frame-latency-view.frame-latency";
    char const* const dry = "ui.main.knob#1";
    // Before the audio side answers, the handles read 0.
    EXPECT_EQ(flag(frame, "is-hidden"), "true");
    EXPECT_EQ(flag(latency, "is-hidden"), "true");
    EXPECT_EQ(flag(dry, "is-disabled"), "false");
    struct Step {
        char const* bridge;
        double value;
        char const* frameHidden;
        char const* latencyHidden;
        char const* dryDisabled;
    };
    Step const steps[] = {
        {"ui.host-offline-bridge", 1, "false", "true", "false"},
        {"ui.host-latency-change-bridge", 1, "false", "false", "false"},
        {"ui.drymute-bridge", 1, "false", "false", "true"},
        {"ui.host-offline-bridge", 0, "true", "false", "true"},
        {"ui.drymute-bridge", 0, "true", "false", "false"},
        {"ui.host-latency-change-bridge", 0, "true", "true", "false"},
    };
    describeAll();
    EXPECT_EQ(flag(frame, "is-hidden"), "true");
    EXPECT_EQ(flag(dry, "is-disabled"), "false");
    for (Step const& step : steps) {
        echo(bridgeAt(step.bridge), {step.value});
        EXPECT_EQ(flag(frame, "is-hidden"), step.frameHidden) << step.bridge << " " << step.value;
        EXPECT_EQ(flag(latency, "is-hidden"), step.latencyHidden) << step.bridge << " " << step.value;
        EXPECT_EQ(flag(dry, "is-disabled"), step.dryDisabled) << step.bridge << " " << step.value;
    }
    EXPECT_EQ(attr("ui.main.knob", "is-disabled"), ""); // the wet knob is no target
    for (char const* name : {"ui.main.offline-switch", "ui.main.latency-switch", "ui.main.view-disabler"}) {
        auto* s = dynamic_cast<CStateSwitch*>(owner->findObject(CString(name)));
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->getUIParamCount(), 1) << name;
    }
}
