// The command language: conditions, events with parameters on targets,
// state and attribute actions, and walks that survive what actions release.
#include <random>
#include <string>
#include <vector>

#include "Core/AppDataTestSupport.h"
#include "UI/StateTestSupport.h"

namespace ziqtest {
namespace {

using ziq::CObject;

// Collects the lines that takeLines gives for an error code into one newline-joined text, so a
// test can look for a message with find() and print the whole text when it is missing.
std::string joined(long code)
{
    std::string text;
    for (auto const& line : takeLines(code))
        text += line + "\n";
    return text;
}

// A view whose events change its own command list while a walk runs.
class CCommandView : public CStateView {
public:
    // Registered by the fixture through ensureClass, so every view opened with this tag answers
    // the "relay" and "drop" events below.
    static constexpr char const* Tag = "test:command-view";

    static CObject* create() { return new CCommandView; }
    // The base handlers are registered first so the view keeps what CStateView records, such as
    // writes and states, and only gains the two events.
    static void registerHandlers(ziq::CObjectHandlers& h)
    {
        CStateView::registerHandlers(h);
        h.regEvent("relay", &_onRelay);
        h.regEvent("drop", &_onDrop);
    }
    // Runs its own "relay" commands again.
    static long _onRelay(CObject* o, ziq::CAttributeMap& m)
    {
        // Passes the same map back into runCommand, so a "relay" command that raises "relay" on
        // "." nests one run inside another until the view's depth limit stops it.
        return static_cast<CCommandView*>(o)->runCommand("relay", &m);
    }
    // Releases the object its "victim" path names and adds a command for
    // "go" when "grow" is "before" or "after" the release (a new command
    // may then take the released one's place in memory).
    static long _onDrop(CObject* o)
    {
        auto* view = static_cast<CCommandView*>(o);
        ziq::CString const grow = view->getStringAttribute("grow");
        // The order of the steps is the point of the test: with "before" the late command exists
        // while the victim is still alive; with "after" it is made once the victim is gone.
        if (grow == "before") {
            // An error from creating the command is passed up as the event's result instead of
            // being ignored.
            if (long err = view->addLate())
                return err;
        }
        if (CObject* victim = view->findObject(view->getStringAttribute("victim")))
            victim->release();
        if (grow == "after") {
            if (long err = view->addLate())
                return err;
        }
        return 0;
    }
    // Adds a child command named "late" on "go" that writes "late" to "label"; the walk tests
    // expect it to run in the same pass that created it.
    long addLate()
    {
        CObject* late = nullptr;
        ziq::CAttributeMap attrs;
        attrs["on-event"] = "go";
        attrs["set-attr"] = "label";
        attrs["set-attr-value"] = "late";
        // Returns createChild's code unchanged, so _onDrop can stop on a failed creation.
        return createChild(late, ziq::CViewCommand::Tag, "late", false, nullptr, &attrs);
    }
};

class StateCommandTest : public StateFixture {
protected:
    void SetUp() override
    {
        StateFixture::SetUp();
        // Each test gets the command view class registered before it opens any view with its tag.
        ensureClass(CCommandView::Tag, &CCommandView::create, &CCommandView::registerHandlers);
    }

    CCommandView* view(ziq::CObject* parent, char const* name, Attrs const& attrs = {})
    {
        // The attrs become the view's own attributes, as "victim" and "grow" do in the walk tests.
        return open<CCommandView>(parent, name, CCommandView::Tag, attrs);
    }
};

TEST_F(StateCommandTest, ConditionsSkipCommandsWhileATransitionRuns)
{
    auto* win = window();
    auto* v = view(win, "v", {{"opacity", "0"}});
    // Shows go from opacity 0 to 1 over 0.2 s, so the transition is still running right after
    // setState returns.
    state(v, "show", {{"state-name", "show"}, {"state-attrs", "opacity"}, {"opacity", "1"}, {"duration", "0.2"}});
    command(v, "c1",
            {{"on-event", "go"}, {"condition-state-set", "show"}, {"set-attr", "label"}, {"set-attr-value", "cond"}});
    command(v, "c2", {{"on-event", "go"}, {"set-attr", "flag"}, {"set-attr-value", "plain"}});
    ASSERT_EQ(finish(v), 0);
    // Non-animated setState call; the 0.2 s duration still starts a transition, which the next
    // line asserts is running.
    ASSERT_EQ(v->setState("show", false), 0);
    ASSERT_TRUE(v->isSimpleTransitionRunning);
    ASSERT_EQ(v->runCommand("go", nullptr), 0);
    // c1 is skipped while the transition runs, yet c2, which has no condition, runs in the same
    // pass.
    EXPECT_TRUE(v->writesOf("label").empty());
    EXPECT_EQ(v->writesOf("flag"), std::vector<std::string>{"plain"});

    // 0.3 s is past the 0.2 s duration, so the transition has ended when the loop returns.
    runLoopFor(0.3);
    // The window name and the loop's times are printed only if too few frames were drawn, to show
    // where the timing went wrong.
    EXPECT_GT(renderer->ticks, 5) << narrow(v->getWindowName()) << " " << mainLoop().nextDueTime() << " "
                                  << mainLoop().now();
    ASSERT_FALSE(v->isSimpleTransitionRunning);
    // With the transition over, the same event now lets c1's condition pass.
    ASSERT_EQ(v->runCommand("go", nullptr), 0);
    EXPECT_EQ(v->writesOf("label"), std::vector<std::string>{"cond"});
}

TEST_F(StateCommandTest, ALaterCommandSeesWhatAnEarlierOneDidInTheSamePass)
{
    auto* v = view(holder, "v");
    // c1 runs only while "on" is unset and sets it on the view itself.
    command(v, "c1", {{"on-event", "go"}, {"condition-state-unset", "on"}, {"set-state", "on"}, {"state-target", "."}});
    // c2 is checked after c1 in the same pass, so it sees the "on" that c1 just set, clears it
    // again and writes its label.
    command(v, "c2",
            {{"on-event", "go"},
             {"condition-state-set", "on"},
             {"unset-state", "on"},
             {"state-target", "."},
             {"set-attr", "label"},
             {"set-attr-value", "second"}});
    command(v, "c3",
            {{"on-event", "two"}, {"condition-state-set", "a b"}, {"set-attr", "label"}, {"set-attr-value", "x"}});
    ASSERT_EQ(finish(v), 0);
    ASSERT_EQ(v->runCommand("go", nullptr), 0);
    // Net effect of the pass: set by c1, unset by c2, so no state remains.
    EXPECT_TRUE(v->activeStates.isEmpty());
    EXPECT_EQ(v->writesOf("label"), std::vector<std::string>{"second"});

    // A condition is one name: "a b" never matches the states "a" and "b".
    ASSERT_EQ(v->setState("a b", false), 0);
    ASSERT_EQ(v->runCommand("two", nullptr), 0);
    // c3 wrote nothing: the only label write is still c2's "second".
    EXPECT_EQ(v->writesOf("label").size(), 1u);
}

TEST_F(StateCommandTest, EventsRunOnEveryTargetInOrderAndMissingTargetsAreLogged)
{
    auto* parent = view(holder, "p");
    auto* v = view(parent, "v");
    // The three targets are the view itself, a name that resolves to nothing and the parent, in
    // that order.
    command(v, "c",
            {{"on-event", "go"},
             {"run-event", "ping"},
             {"run-event-target", ". nowhere ^"},
             {"set-attr", "label"},
             {"set-attr-value", "still"}});
    ASSERT_EQ(finish(v), 0);
    ASSERT_EQ(finish(parent), 0);
    // Both records are cleared after setup, so only what this one run produces is compared.
    calls().clear();
    console.lines.clear();
    ASSERT_EQ(v->runCommand("go", nullptr), 0);
    // Each target that resolves gets the event in the order listed; the missing one is skipped
    // between them.
    EXPECT_EQ(calls(),
              (std::vector<std::string>{narrow(v->getFullName()) + ":ping", narrow(parent->getFullName()) + ":ping"}));
    // The missing target gives exactly one console line naming the target, the event and the
    // view's full name.
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_NE(console.lines[0].find("Target not found: 'nowhere' (command ping) // " + narrow(v->getFullName())),
              std::string::npos)
        << console.lines[0];
    // A missing target does not stop the command: its attribute action still runs.
    EXPECT_EQ(v->writesOf("label"), std::vector<std::string>{"still"});
}

TEST_F(StateCommandTest, ParametersComeFromChildrenThenPopupTagThenForwardedValuesWithTheirTypes)
{
    auto* v = view(holder, "v");
    // Only "n" and "missing" may be taken from the map that triggered the command; any other key
    // in it is ignored.
    auto* c = open(v, "c", ziq::CViewCommand::Tag,
                   {{"on-event", "go"},
                    {"run-event", "ping"},
                    {"run-event-target", "."},
                    {"run-event-params", ".p"},
                    {"run-event-forward-params", "n missing"}});
    // The parameter holder carries its own popup-tag, which wins over the d3 child that sets the
    // same name.
    auto* p = open(c, "p", "core:object", {{"popup-tag", "pt"}});
    make(p, "d1", "ui:param-data", {{"attr", "n"}, {"value", "12"}});
    make(p, "d2", "ui:param-data", {{"attr", "on"}, {"value", "true"}});
    make(p, "d3", "ui:param-data", {{"attr", "popup-tag"}, {"value", "child"}});
    make(p, "d4", "ui:param-data", {{"attr", "word"}, {"value", "first"}});
    // Two children set "word"; the later one in document order is the value sent.
    make(p, "d5", "ui:param-data", {{"attr", "word"}, {"value", "later"}});
    ASSERT_EQ(finish(p), 0);
    ASSERT_EQ(finish(c), 0);
    ASSERT_EQ(finish(v), 0);

    std::string const self = narrow(v->getFullName()) + ":ping";
    calls().clear();
    // The expected line gives each parameter as name=value/type.
    ASSERT_EQ(v->runCommand("go", nullptr), 0); // no map: nothing forwarded
    // Types: 0 bool, 1 double, 2 int, 3 text.
    EXPECT_EQ(calls(), std::vector<std::string>{self + " n=12/2 on=true/0 popup-tag=pt/3 word=later/3"});

    ziq::CAttributeMap trigger;
    // A forwarded int replaces the child's 12 and keeps the int type (2); "other" is not named in
    // the forward list, and "missing", though named, is absent from the map, so neither is added.
    trigger["n"] = 7;
    trigger["other"] = "x";
    calls().clear();
    ASSERT_EQ(v->runCommand("go", &trigger), 0);
    EXPECT_EQ(calls(), std::vector<std::string>{self + " n=7/2 on=true/0 popup-tag=pt/3 word=later/3"});
    // Forwarding a double changes both the type (1) and the text, which shows four decimals: 2.5
    // becomes "2.5000".
    trigger["n"] = 2.5;
    calls().clear();
    ASSERT_EQ(v->runCommand("go", &trigger), 0);
    EXPECT_EQ(calls(), std::vector<std::string>{self + " n=2.5000/1 on=true/0 popup-tag=pt/3 word=later/3"});
}

TEST_F(StateCommandTest, AParameterOfAWrongTagFailsTheRunEvenWithoutATarget)
{
    auto* v = view(holder, "v");
    auto* c = open(v, "c", ziq::CViewCommand::Tag,
                   {{"on-event", "go"},
                    {"run-event", "ping"},
                    {"run-event-target", "nowhere"},
                    {"run-event-params", ".p"},
                    {"set-attr", "label"},
                    {"set-attr-value", "x"}});
    // The holder itself is accepted; its child "bad" is not a parameter, and that alone fails the
    // run.
    auto* p = make(c, "p", "core:object");
    make(p, "bad", "core:object");
    ASSERT_EQ(finish(c), 0);
    ASSERT_EQ(finish(v), 0);
    // The run fails on the parameters before targets are resolved, so the missing "nowhere" target
    // does not hide the error.
    std::string text = joined(v->runCommand("go", nullptr));
    EXPECT_NE(text.find("Unexpected tag 'core:object', expected <param>."), std::string::npos) << text;
    // The failed run ended the command before its attribute action.
    EXPECT_TRUE(v->writesOf("label").empty());
}

TEST_F(StateCommandTest, BridgedEventsReturnNothingAndDirectOnesReturnTheirErrors)
{
    auto* v = view(holder, "v");
    command(
        v, "b",
        {{"on-event", "bridged"}, {"run-event", "ping"}, {"run-event-target", "."}, {"is-run-event-bridged", "true"}});
    command(v, "d", {{"on-event", "direct"}, {"run-event", "nope"}, {"run-event-target", "."}});
    ASSERT_EQ(finish(v), 0);
    calls().clear();
    // The run succeeds before any delivery has happened, so it cannot report the handler's result.
    EXPECT_EQ(v->runCommand("bridged", nullptr), 0);
    EXPECT_TRUE(calls().empty()); // queued for the owner's thread
    // Draining the loop delivers the queued event; the recorded call names the view as its sender.
    drainLoop();
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_NE(calls()[0].find("sender=" + narrow(v->getFullName())), std::string::npos) << calls()[0];
    // The direct run calls the target at once, so an unknown event comes back as this run's error.
    std::string text = joined(v->runCommand("direct", nullptr));
    EXPECT_NE(text.find("Unknown event 'nope'."), std::string::npos) << text;
}

// Delivers nothing and fails every delivery: the failure stays with the
// bridge.
struct CFailingBridge : ziq::CObjectEventBridge {
    std::vector<std::string> events;
    long bridgeEvent(ziq::CAttributeMap const& attributes) override
    {
        // The bridged map is expected to carry "listener-proc"; its node is used without a null
        // check, so the test relies on that key always being there.
        events.push_back(narrow(attributes.findNode("listener-proc")->value.getString()));
        // The error goes back to whoever called the bridge; the test checks that runCommand does
        // not return it.
        return ziq::createErrorCode(0, "tests/UI", 1, ziq::CString(), "@ziqstr_test_undelivered Not delivered.");
    }
};

TEST_F(StateCommandTest, ABridgedEventWithoutAHandlerAtItsTargetStillReturnsNothing)
{
    CFailingBridge bridge;
    // The owner sits beside holder and hands its events to the failing bridge.
    auto* owner = addThreadOwner(holder->getParent(), "elsewhere", &bridge);
    build(owner, "target", "core:object");
    auto* v = view(holder, "v");
    command(v, "b",
            {{"on-event", "go"},
             {"run-event", "nope"},
             {"run-event-target", "^^.elsewhere.target"},
             {"is-run-event-bridged", "true"},
             {"set-attr", "label"},
             {"set-attr-value", "after"}});
    ASSERT_EQ(finish(v), 0);
    // Even though the bridge reports a failure and the target has no "nope" handler, the run
    // returns 0.
    EXPECT_EQ(v->runCommand("go", nullptr), 0);
    // The bridge got exactly one delivery, carrying the event name.
    EXPECT_EQ(bridge.events, std::vector<std::string>{"nope"});
    // The set-attr action still ran after the failed bridged event.
    EXPECT_EQ(v->writesOf("label"), std::vector<std::string>{"after"});
}

TEST_F(StateCommandTest, AttributeActionsFallBackToTheViewAndStateActionsNeedAView)
{
    auto* v = view(holder, "v");
    auto* other = view(v, "other");
    ASSERT_EQ(finish(other), 0);
    make(v, "plain", "core:object");
    command(v, "c1",
            {{"on-event", "set"}, {"set-attr", "label"}, {"set-attr-value", "mine"}, {"set-attr-target", "nowhere"}});
    command(v, "c2",
            {{"on-event", "set-other"},
             {"set-attr", "label"},
             {"set-attr-value", "theirs"},
             {"set-attr-target", ".other"}});
    command(v, "c3", {{"on-event", "toggle"}, {"toggle-attr", "flag"}});
    // c4 and c5 show that a state action has no fallback: a missing target or a target that is not
    // a view changes nothing, not even the owning view.
    command(v, "c4", {{"on-event", "state"}, {"set-state", "on"}, {"state-target", "nowhere"}});
    command(v, "c5", {{"on-event", "state"}, {"set-state", "on"}, {"state-target", ".plain"}});
    command(v, "c6", {{"on-event", "state"}, {"toggle-state", "t"}, {"state-target", ".other"}});
    // Points at an object that is not a shared attribute; the run still returns 0.
    command(v, "c7", {{"on-event", "reset"}, {"reset-shared-attr", ".plain"}});
    ASSERT_EQ(finish(v), 0);

    ASSERT_EQ(v->runCommand("set", nullptr), 0);
    ASSERT_EQ(v->runCommand("set-other", nullptr), 0);
    EXPECT_EQ(v->getStringAttribute("label"), "mine");
    EXPECT_EQ(other->getStringAttribute("label"), "theirs");

    ASSERT_EQ(v->runCommand("toggle", nullptr), 0);
    // Toggling a missing attribute creates it as an Int with value 1; the next toggle flips it to
    // 0.
    EXPECT_EQ(v->findAttribute("flag")->getType(), ziq::CAttribute::Int);
    EXPECT_EQ(v->getIntAttribute("flag"), 1);
    ASSERT_EQ(v->runCommand("toggle", nullptr), 0);
    EXPECT_EQ(v->getIntAttribute("flag"), 0);

    // One event runs c4, c5 and c6; only c6, whose target is a view, changes any state.
    ASSERT_EQ(v->runCommand("state", nullptr), 0);
    EXPECT_TRUE(v->activeStates.isEmpty());
    EXPECT_TRUE(other->activeStates.findNode("t"));
    EXPECT_EQ(v->runCommand("reset", nullptr), 0);
}

TEST_F(StateCommandTest, ACommandRunningItsOwnEventEndsWithAnError)
{
    auto* v = view(holder, "v");
    command(v, "c", {{"on-event", "relay"}, {"run-event", "relay"}, {"run-event-target", "."}});
    ASSERT_EQ(finish(v), 0);
    // Each "relay" run re-enters through _onRelay on the same view, so the nesting goes on until
    // the depth limit ends it with this error.
    std::string text = joined(v->runCommand("relay", nullptr));
    EXPECT_NE(text.find("Commands of event 'relay' run into each other without end."), std::string::npos) << text;
    // The view is usable afterwards: its depth count came back down.
    command(v, "d", {{"on-event", "go"}, {"set-attr", "label"}, {"set-attr-value", "ok"}});
    ASSERT_EQ(v->runCommand("go", nullptr), 0);
    EXPECT_EQ(v->getStringAttribute("label"), "ok");
}

// A ring of views whose commands run the next view's: the depth is counted
// for the whole chain, not per view (32 per view over 300 views nested
// 9600 runs deep and overflowed the stack).
TEST_F(StateCommandTest, ACycleThroughManyViewsEndsWithTheMessageAtTheChainsDepth)
{
    constexpr int Views = 300;
    std::vector<CCommandView*> ring;
    for (int i = 0; i < Views; ++i)
        ring.push_back(view(holder, ("v" + std::to_string(i)).c_str()));
    for (int i = 0; i < Views; ++i) {
        // The modulo wraps the last view back to v0, so the relay chain never runs out of targets
        // by itself.
        std::string const next = "^.v" + std::to_string((i + 1) % Views);
        // "mark" is added before "pass", so each view toggles hit before it hands the event on.
        command(ring[i], "mark", {{"on-event", "relay"}, {"toggle-attr", "hit"}});
        command(ring[i], "pass", {{"on-event", "relay"}, {"run-event", "relay"}, {"run-event-target", next.c_str()}});
        ASSERT_EQ(finish(ring[i]), 0);
    }
    std::string text = joined(ring[0]->runCommand("relay", nullptr));
    EXPECT_NE(text.find("Commands of event 'relay' run into each other without end."), std::string::npos) << text;
    // A second visit would toggle hit back to 0, so the sum counts views reached only while each
    // is hit once; the check ties that reach to MaxCommandDepth.
    int reached = 0;
    for (auto* v : ring)
        reached += v->getIntAttribute("hit");
    EXPECT_EQ(reached, ziq::CViewBaseState::MaxCommandDepth);
    // The count came back down: another command runs.
    command(ring[7], "end", {{"on-event", "go"}, {"set-attr", "label"}, {"set-attr-value", "ok"}});
    EXPECT_EQ(ring[7]->runCommand("go", nullptr), 0);
    EXPECT_EQ(ring[7]->getStringAttribute("label"), "ok");
}

// A command on "relay" that raises "relay" bridged on ". ." doubled the
// main loop's work at every pass, and one on "." fired for ever: what
// commands raise per pass is bounded, and so is a chain of events each
// raised by the delivery of the one before; both cuts are logged.
TEST_F(StateCommandTest, BridgedEventsRaisedByCommandsAreBoundedPerPassAndPerChain)
{
    using ziq::CViewBaseState;
    // ". ." raises two events per delivery, so the load doubles each pass; "." raises one, so only
    // the chain grows.
    for (char const* targets : {". .", "."}) {
        SCOPED_TRACE(targets);
        auto* v = view(holder, "v");
        command(v, "storm",
                {{"on-event", "relay"},
                 {"run-event", "relay"},
                 {"run-event-target", targets},
                 {"is-run-event-bridged", "true"}});
        ASSERT_EQ(finish(v), 0);
        console.lines.clear();
        // Bridged raising only queues work, so the first run returns 0 and everything after it
        // happens in pump().
        ASSERT_EQ(v->runCommand("relay", nullptr), 0);
        int passes = 0, delivered = 0;
        // Each pump reports how many bridged events it ran; 0 ends the walk, and 1000 passes is
        // only an upper stop in case the chain cut failed.
        for (; passes < 1000; ++passes) {
            int const ran = mainLoop().pump();
            if (ran == 0)
                break;
            EXPECT_LE(ran, CViewBaseState::MaxBridgedPerPass);
            delivered += ran;
        }
        // The chain is cut after MaxBridgedChain passes, one more pass being allowed for the step
        // that logs the cut.
        EXPECT_LE(passes, CViewBaseState::MaxBridgedChain + 1);
        EXPECT_GE(passes, CViewBaseState::MaxBridgedChain);
        EXPECT_LE(delivered, CViewBaseState::MaxBridgedChain * CViewBaseState::MaxBridgedPerPass);
        int chainCuts = 0, passCuts = 0;
        for (auto const& line : console.lines) {
            // Each log message is counted separately, so either cut can be checked to happen once
            // or not at all.
            chainCuts += line.find("a chain of 64 raised by commands ends here") != std::string::npos;
            passCuts += line.find("bridged events in one pass") != std::string::npos;
        }
        EXPECT_EQ(chainCuts, 1);
        // Only the doubling case can overrun a pass; with "." each pass holds one event.
        EXPECT_EQ(passCuts > 0, std::string(targets) == ". .");
        // Releasing the view lets the next target list open a fresh "v" under holder.
        v->release();
    }
}

TEST_F(StateCommandTest, TheWalkSurvivesReleasedCommandsAndStillReachesAppendedOnes)
{
    struct Case {
        char const* victim;
        char const* grow;
        std::vector<std::string> labels;
    };
    // c1 drops its victim and appends "late"; c1's own later action does
    // not run once c1 is gone; c2 runs unless it is the victim.
    for (Case const& c : {Case{".c1", "before", {"c2", "late"}}, Case{".c1", "after", {"c2", "late"}},
                          Case{".c2", "before", {"c1", "late"}}, Case{".c2", "after", {"c1", "late"}},
                          Case{"", "before", {"c1", "c2", "late"}}}) {
        // _onDrop reads "victim" and "grow" from the view's own attributes.
        auto* v = view(holder, "v", {{"victim", c.victim}, {"grow", c.grow}});
        command(v, "c1",
                {{"on-event", "go"},
                 {"run-event", "drop"},
                 {"run-event-target", "."},
                 {"set-attr", "label"},
                 {"set-attr-value", "c1"}});
        command(v, "c2", {{"on-event", "go"}, {"set-attr", "label"}, {"set-attr-value", "c2"}});
        ASSERT_EQ(finish(v), 0);
        // The run returns 0 even when the command being walked is released part way.
        ASSERT_EQ(v->runCommand("go", nullptr), 0) << c.victim << " " << c.grow;
        EXPECT_EQ(v->writesOf("label"), c.labels) << c.victim << " " << c.grow;
        // Released so the next case can open a new "v" under holder.
        v->release();
    }
}

TEST_F(StateCommandTest, TheWalkEndsQuietlyWhenAnActionReleasesTheView)
{
    // "." makes _onDrop release the view whose walk is running.
    auto* v = view(holder, "v", {{"victim", "."}});
    command(v, "c1",
            {{"on-event", "go"},
             {"run-event", "drop"},
             {"run-event-target", "."},
             {"set-attr", "label"},
             {"set-attr-value", "c1"}});
    command(v, "c2", {{"on-event", "go"}, {"set-attr", "label"}, {"set-attr-value", "c2"}});
    ASSERT_EQ(finish(v), 0);
    // The walk stops without an error once its own view is gone.
    EXPECT_EQ(v->runCommand("go", nullptr), 0);
    // v was the only child of holder, so 0 children shows the view was released by its own
    // command.
    EXPECT_EQ(holder->getChildCount(), 0);
}

// Each "spawn" write records its id and appends the commands the table
// gives that id, each of which writes "spawn" with its own id.
class CSpawnView : public CStateView {
public:
    static constexpr char const* Tag = "test:spawn-view";
    // spawnCounts[id] is how many commands the write of that id appends; it is shared by all
    // instances and refilled for each seed.
    static inline std::vector<int> spawnCounts;
    // order holds the ids in the order their writes ran; the test compares it with a model walk.
    static inline std::vector<int> order;
    // nextId hands out ids in creation order, so ids are unique and each appended command gets a
    // higher id than any before it.
    static inline int nextId = 0;

    static CObject* create() { return new CSpawnView; }
    static void registerHandlers(ziq::CObjectHandlers& h)
    {
        CStateView::registerHandlers(h);
        h.regAttribute("spawn", &_attrSpawn);
    }
    static long _attrSpawn(CObject* o, ziq::CAttribute& a)
    {
        // The value set by a spawner command is its own id, so order shows which command ran.
        int const id = a.getInt(-1);
        order.push_back(id);
        for (int k = 0; k < spawnCounts[id]; ++k)
            if (long err = static_cast<CSpawnView*>(o)->addSpawner(nextId++))
                return err;
        return 0;
    }
    long addSpawner(int id)
    {
        CObject* made = nullptr;
        ziq::CAttributeMap attrs;
        attrs["on-event"] = "go";
        attrs["set-attr"] = "spawn";
        attrs["set-attr-value"] = id;
        // Each command is named "c" plus its id, so the names stay unique as commands are
        // appended.
        return createChild(made, ziq::CViewCommand::Tag, ziq::CString(("c" + std::to_string(id)).c_str()), false,
                           nullptr, &attrs);
    }
};

TEST_F(StateCommandTest, TheWalkRunsCommandsAppendedDuringItAsAWalkByPositionDoes)
{
    ensureClass(CSpawnView::Tag, &CSpawnView::create, &CSpawnView::registerHandlers);
    // Sixty fixed seeds make every run of the test produce the same cases.
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        // random() % 5 is 0 to 4, so each case starts with 1 to 5 commands.
        int const initial = 1 + static_cast<int>(random() % 5);
        CSpawnView::spawnCounts.assign(256, 0); // ids from 40 on spawn nothing
        // Ids 0 to 39 spawn 0, 1 or 2 each, so at most 5 + 80 = 85 ids exist, well within the
        // 256-entry table.
        for (int id = 0; id < 40; ++id)
            CSpawnView::spawnCounts[id] = static_cast<int>(random() % 3);

        // The plain walk: by position over a list that grows at its end.
        std::vector<int> expected;
        std::vector<int> list;
        int next = 0;
        for (; next < initial; ++next)
            list.push_back(next);
        // list.size() is read again each step, so appended ids are visited too. Example: initial 2
        // with counts 1, 0 for ids 0 and 1, and 0 for id 2, gives list 0 1 2 and expected 0 1 2.
        for (size_t i = 0; i < list.size(); ++i) {
            expected.push_back(list[i]);
            for (int k = 0; k < CSpawnView::spawnCounts[list[i]]; ++k)
                list.push_back(next++);
        }

        auto* v = open<CSpawnView>(holder, "v", CSpawnView::Tag);
        CSpawnView::order.clear();
        // Both the model and the view count ids from 0, so the view's ids match the model's.
        CSpawnView::nextId = 0;
        for (int i = 0; i < initial; ++i)
            ASSERT_EQ(v->addSpawner(CSpawnView::nextId++), 0);
        ASSERT_EQ(finish(v), 0);
        ASSERT_EQ(v->runCommand("go", nullptr), 0) << seed;
        // The view's walk must match the walk by position over the growing list.
        EXPECT_EQ(CSpawnView::order, expected) << seed;
        v->release();
    }
}

// Adds shared attribute and loop-owner classes and two attached app data stores for the reset
// test.
class StateCommandSharedTest : public StateCommandTest {
protected:
    void SetUp() override
    {
        StateCommandTest::SetUp();
        ensureClass(ziq::CSharedAttribute::Tag, &ziq::CSharedAttribute::create,
                    &ziq::CSharedAttribute::registerHandlers);
        ensureClass(CLoopOwner::Tag, &CLoopOwner::create, &CObject::registerHandlers);
        // Queued work is run before the stores are attached, so nothing pending from earlier setup
        // runs against them.
        drainLoop();
        tree.attach(ziq::AppDataLocal);
        tree.attach(ziq::AppDataGlobal);
    }
    void TearDown() override
    {
        // Pending deliveries run before the base fixture tears the tree down.
        drainLoop();
        StateCommandTest::TearDown();
        ziq::AppDataLocal.assignBaseFolder();
        ziq::AppDataGlobal.assignBaseFolder();
    }
    AppDataTree tree;
};

TEST_F(StateCommandSharedTest, ResetSharedAttrWritesTheDefaultBack)
{
    CObject* ui = build(makeRoot(), "ui", CLoopOwner::Tag);
    CObject* data = build(ui, "local-data", "core:object");
    ziq::CSharedAttribute* scale = nullptr;
    ziq::CAttributeMap m;
    m["attribute"] = "scale";
    // "1.0" is the default that reset-shared-attr is expected to write back.
    m["def-value"] = "1.0";
    ASSERT_EQ(data->createChild(scale, ziq::CSharedAttribute::Tag, "ui-scale", false, nullptr, &m), 0);
    ASSERT_EQ(scale->setValue("2.5"), 0);
    // The new value shows on the attribute only after the loop runs.
    drainLoop();
    ASSERT_EQ(narrow(scale->getStringAttribute("scale")), "2.5");

    auto* v = view(ui, "v");
    // The path goes from the view up to ui and down to the shared attribute.
    command(v, "c", {{"on-event", "reset"}, {"reset-shared-attr", "^.local-data.ui-scale"}});
    ASSERT_EQ(finish(v), 0);
    ASSERT_EQ(v->runCommand("reset", nullptr), 0);
    // As with setValue, the reset shows only after the loop runs.
    drainLoop();
    EXPECT_EQ(narrow(scale->getStringAttribute("scale")), "1.0");
}

} // namespace
} // namespace ziqtest
