// The state and command registries of a view: registration order and
// uniqueness, release, base values and refused states.
#include "UI/StateTestSupport.h"

namespace ziqtest {
namespace {

using ziq::CObject;

// Same as joined in the command tests: error lines as one newline-joined text to search.
std::string registryJoined(long code)
{
    std::string text;
    for (auto const& line : takeLines(code))
        text += line + "\n";
    return text;
}

class StateRegistryTest : public StateFixture {};

TEST_F(StateRegistryTest, CommandsRegisterInDocumentOrderOncePerObjectAndLeaveWithTheirList)
{
    auto* view = open<CStateView>(holder, "v", CStateView::Tag);
    auto* c1 = command(view, "c1", {{"on-event", "mouse-press"}, {"set-attr", "label"}, {"set-attr-value", "one"}});
    auto* c2 = command(view, "c2", {{"on-event", "mouse-press"}, {"set-attr", "label"}, {"set-attr-value", "two"}});
    auto* c3 = command(view, "c3", {{"set-attr", "label"}, {"set-attr-value", "none"}});
    ASSERT_EQ(finish(view), 0);

    // Adding c1 a second time leaves the list at two entries, c1 then c2, in document order.
    view->addViewCommand("mouse-press", c1);
    auto const& list = view->viewCommands["mouse-press"];
    ASSERT_EQ(list.getItemCount(), 2);
    EXPECT_EQ(list[0], c1);
    EXPECT_EQ(list[1], c2);
    // A command without on-event is filed under the empty name and runs only for that name.
    ASSERT_TRUE(view->viewCommands.findNode(""));
    EXPECT_EQ(view->viewCommands.findNode("")->value[0], c3);

    ASSERT_EQ(view->runCommand("mouse-press", nullptr), 0);
    EXPECT_EQ(view->writesOf("label"), (std::vector<std::string>{"one", "two"}));
    ASSERT_EQ(view->runCommand("", nullptr), 0);
    EXPECT_EQ(view->writesOf("label").back(), "none");

    // Releasing a command removes it from its list; once the last one leaves, the event's node is
    // gone too.
    c1->release();
    EXPECT_EQ(view->viewCommands["mouse-press"].getItemCount(), 1);
    c2->release();
    EXPECT_FALSE(view->viewCommands.findNode("mouse-press"));
    view->writes.clear();
    // With both commands gone the event runs nothing and returns 0.
    EXPECT_EQ(view->runCommand("mouse-press", nullptr), 0);
    EXPECT_TRUE(view->writes.empty());
}

TEST_F(StateRegistryTest, CommandLeavesTheListItRegisteredInAfterItsEventNameChanged)
{
    auto* view = open<CStateView>(holder, "v", CStateView::Tag);
    auto* c1 = command(view, "c1", {{"on-event", "mouse-press"}, {"set-attr", "label"}, {"set-attr-value", "x"}});
    ASSERT_EQ(finish(view), 0);
    // The event name changes after registration; release must still find the command under
    // "mouse-press".
    ASSERT_EQ(c1->setAttribute("on-event", "mouse-release", true), 0);
    c1->release();
    EXPECT_FALSE(view->viewCommands.findNode("mouse-press"));
    EXPECT_FALSE(view->viewCommands.findNode("mouse-release"));
    EXPECT_EQ(view->runCommand("mouse-press", nullptr), 0); // would reach the freed command
}

TEST_F(StateRegistryTest, BaseValuesAreWhatTheViewShowsWhenTheStateRegisters)
{
    auto* view = open<CStateView>(holder, "v", CStateView::Tag, {{"label", "base"}});
    state(view, "a", {{"state-name", "a"}, {"state-attrs", "label"}, {"label", "A"}});
    ASSERT_EQ(finish(view), 0);
    // The base value is read when state "a" registers, before any state is applied.
    EXPECT_EQ(view->baseAttributes["label"].getString(), "base");

    ASSERT_EQ(view->setState("a", false), 0);
    EXPECT_EQ(view->getStringAttribute("label"), "A");
    // "b" registers while "a" shows "A", so "A" becomes the base; "missing" is recorded as Undef,
    // while "state-name" is not kept.
    state(view, "b", {{"state-name", "b"}, {"state-attrs", "label missing"}, {"label", "B"}, {"duration", "0.5"}});
    EXPECT_EQ(view->baseAttributes["label"].getString(), "A");
    EXPECT_EQ(view->baseAttributes["missing"].getType(), ziq::CAttribute::Undef);
    EXPECT_TRUE(view->baseAttributes.findNode("duration"));
    EXPECT_FALSE(view->baseAttributes.findNode("state-name"));
}

TEST_F(StateRegistryTest, TwoStatesOfOneNameTheLaterWinsAndReleasingTheReplacedOneKeepsIt)
{
    auto* view = open<CStateView>(holder, "v", CStateView::Tag, {{"label", "base"}});
    auto* first = state(view, "s1", {{"state-name", "hover"}, {"state-attrs", "label"}, {"label", "X"}});
    auto* second = state(view, "s2", {{"state-name", "hover"}, {"state-attrs", "label"}, {"label", "Y"}});
    ASSERT_EQ(finish(view), 0);
    ASSERT_TRUE(view->viewStates.findNode("hover"));
    // A later state of the same name replaces the earlier one in viewStates.
    EXPECT_EQ(view->viewStates.findNode("hover")->value, second);

    // Releasing the replaced state must not remove the one that replaced it.
    first->release();
    ASSERT_TRUE(view->viewStates.findNode("hover"));
    ASSERT_EQ(view->setState("hover", false), 0);
    // The kept state is the second one, so setting it shows "Y".
    EXPECT_EQ(view->getStringAttribute("label"), "Y");

    second->release();
    EXPECT_FALSE(view->viewStates.findNode("hover"));
}

TEST_F(StateRegistryTest, StatesThatCannotGovernAnythingAreRefusedAndLeaveTheViewWorking)
{
    struct Case {
        char const* stateAttrs;
        char const* message;
    };
    // Each case gives state-attrs that are empty or name a reserved attribute, and the state is
    // refused with that message.
    for (Case const& c : {Case{"", "The state-attrs attribute is empty in"},
                          Case{"duration", "Reserved attribute name specified in state-attrs in"},
                          Case{"label state-name", "Reserved attribute name specified in state-attrs in"},
                          Case{"full-name", "Reserved attribute name specified in state-attrs in"}}) {
        auto* view = open<CStateView>(holder, "v", CStateView::Tag, {{"label", "base"}});
        auto* s = open(view, "s", ziq::CViewState::Tag, {{"state-name", "bad"}, {"state-attrs", c.stateAttrs}});
        std::string text = registryJoined(finish(s));
        EXPECT_NE(text.find(c.message), std::string::npos) << c.stateAttrs << "\n" << text;
        // A refused state is never registered, so no entry of its name is left in viewStates.
        EXPECT_FALSE(view->viewStates.findNode("bad")) << c.stateAttrs;
        ASSERT_EQ(finish(view), 0);
        // Setting a state that was refused returns 0 and leaves the view working.
        EXPECT_EQ(view->setState("bad", false), 0) << c.stateAttrs;
        s->release(); // nothing registered, nothing to remove
        view->release();
    }
}

TEST_F(StateRegistryTest, ChildrenOutsideAViewAndNamelessStatesAreRefused)
{
    auto* plain = make(holder, "plain", "core:object");
    auto* c = add(plain, "c", ziq::CViewCommand::Tag);
    // A command checks its parent when init runs and fails under an object that is not a view.
    EXPECT_NE(registryJoined(c->init()).find("Parent object is not a view."), std::string::npos);
    c->release();
    auto* s = open(plain, "s", ziq::CViewState::Tag, {{"state-name", "x"}, {"state-attrs", "label"}});
    EXPECT_NE(registryJoined(finish(s)).find("Parent object is not a view."), std::string::npos);
    s->release();

    auto* view = open<CStateView>(holder, "v", CStateView::Tag);
    auto* nameless = open(view, "s", ziq::CViewState::Tag, {{"state-attrs", "label"}});
    // A state without a name is refused and nothing is added to viewStates.
    EXPECT_NE(registryJoined(finish(nameless)).find("State name is empty."), std::string::npos);
    EXPECT_TRUE(view->viewStates.isEmpty());
}

} // namespace
} // namespace ziqtest
