// Eased transitions of opacity and size and cross-fades between looks, run
// by the stand-in renderer's 30 ticks per second on the manual clock.
#include <cmath>

#include "UI/StateTestSupport.h"

namespace ziqtest {
namespace {

// Formats a number with four decimals, as the view writes eased opacity values, so expected writes
// can be compared as text.
std::string fixed4(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

// This is the cosine ease that the tests expect from easeAt. x=0 gives 0, x=0.5 gives 0.5, x=1
// gives 1, and x=0.25 gives about 0.1464.
double eased(double x)
{
    return (1.0 - std::cos(3.141592653589793 * x)) / 2.0;
}

class StateTransitionTest : public StateFixture {
protected:
    // A view in the window with one state "s" governing `attrs`; every
    // "state-ready" pings the view.
    CStateView* viewWith(Attrs const& own, Attrs stateAttrs)
    {
        // The window is made once per test and shared by every view that viewWith opens in it.
        if (!win)
            win = window();
        auto* v = open<CStateView>(win, "v", CStateView::Tag, own);
        stateAttrs.emplace_back("state-name", "s");
        state(v, "s", stateAttrs);
        // Every "state-ready" runs "ping" on the view itself, so calls() counts how many times the
        // view settled.
        command(v, "ready", {{"on-event", "state-ready"}, {"run-event", "ping"}, {"run-event-target", "."}});
        EXPECT_EQ(finish(v), 0);
        runLoopFor(0.1); // the base application settles
        // Writes and calls from the base application are dropped, so each test sees only its own
        // switch.
        v->writes.clear();
        calls().clear();
        return v;
    }

    CStateView* win = nullptr;
};

TEST(StateEaseTest, WeightsFollowTheCosineCurveAndAnEmptySpanGivesOne)
{
    struct Case {
        double t, start, end, weight;
    };
    // t=0.1 in 0..0.2 is x=0.5, giving 0.5, and t=0.05 is x=0.25, giving 0.1464. Times before the
    // start give 0 and times past the end give 1. An empty span (5..5) or a reversed one (1..0)
    // also gives 1.
    for (Case const& c :
         {Case{0.0, 0.0, 0.2, 0.0}, Case{0.1, 0.0, 0.2, 0.5}, Case{0.05, 0.0, 0.2, 0.1464466094067262},
          Case{-1.0, 0.0, 1.0, 0.0}, Case{2.0, 0.0, 1.0, 1.0}, Case{5.0, 5.0, 5.0, 1.0}, Case{1.0, 1.0, 0.0, 1.0}})
        EXPECT_NEAR(ziq::CViewBaseState::easeAt(c.t, c.start, c.end), c.weight, 1e-12) << c.t << " " << c.end;
}

TEST_F(StateTransitionTest, OpacityRisesAlongTheCurveThenReadyRunsOnceAndListeningStops)
{
    auto* v = viewWith({{"opacity", "0.0"}}, {{"state-attrs", "opacity"}, {"opacity", "1.0"}, {"duration", "0.2"}});
    // The manual clock is set back to 0 so the expected writes can be listed from tick times.
    editorClock() = 0.0;
    renderer->startTime = -1.0; // the clock restarts at the next tick
    ASSERT_EQ(v->setState("s", false), 0);
    runLoopFor(0.5);

    // The renderer sends "render" before it moves the clock: ticks 1 and 2
    // both read 0, then 1/30, 2/30, ...
    std::vector<std::string> expected = {"0.0000", "0.0000", "0.0000"};
    // Tick k reads the clock at k/30 s, which is k/30/0.2 of the 0.2 s span. For k=3 that is
    // x=0.5, so the write is "0.5000".
    for (int k = 1; k <= 6; ++k)
        expected.push_back(fixed4(eased(k / 30.0 / 0.2)));
    auto writes = v->writesOf("opacity");
    ASSERT_GE(writes.size(), expected.size());
    ASSERT_LE(writes.size(), expected.size() + 1); // 6/30 may land either side of the end
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(writes[i], expected[i]) << i;
    // Whatever the tick count, the last write is the exact target.
    EXPECT_EQ(writes.back(), "1.0000");
    EXPECT_FALSE(v->isSimpleTransitionRunning);
    EXPECT_EQ(calls().size(), 1u);

    // After the end the renderer keeps ticking, but no opacity is written and no ready fires,
    // because the view stopped listening.
    int const ticks = renderer->ticks;
    runLoopFor(0.3);
    EXPECT_GT(renderer->ticks, ticks);
    EXPECT_EQ(v->writesOf("opacity").size(), writes.size());
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(StateTransitionTest, AFallingValueIsWrittenAtOnceButRunsItsDuration)
{
    auto* v = viewWith({{"opacity", "1.0"}}, {{"state-attrs", "opacity"}, {"opacity", "0.0"}, {"duration", "0.2"}});
    ASSERT_EQ(v->setState("s", false), 0);
    // A falling value is written once, straight away.
    EXPECT_EQ(v->writesOf("opacity"), std::vector<std::string>{"0.0000"});
    runLoopFor(0.1);
    // The transition still runs its full 0.2 s, and ready waits for its end.
    EXPECT_TRUE(v->isSimpleTransitionRunning);
    EXPECT_TRUE(calls().empty());
    runLoopFor(0.2);
    EXPECT_FALSE(v->isSimpleTransitionRunning);
    // No tick writes an intermediate value, so every opacity write stays "0.0000".
    for (auto const& w : v->writesOf("opacity"))
        EXPECT_EQ(w, "0.0000");
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(StateTransitionTest, PercentSizesAreWrittenWithFourDecimals)
{
    auto* v = viewWith({{"width", "10%"}}, {{"state-attrs", "width"}, {"width", "50%"}, {"duration", "0.2"}});
    ASSERT_EQ(v->setState("s", false), 0);
    runLoopFor(0.4);
    auto writes = v->writesOf("width");
    ASSERT_GT(writes.size(), 3u);
    EXPECT_EQ(writes.front(), "10.0000%");
    EXPECT_EQ(writes.back(), "50.0000%");
    for (auto const& w : writes) {
        ASSERT_GE(w.size(), 6u);
        EXPECT_EQ(w.back(), '%') << w;
        // Four decimals plus "%" put the dot six characters from the end, as in "10.0000%".
        EXPECT_EQ(w[w.size() - 6], '.') << w;
    }
    EXPECT_EQ(v->getStringAttribute("width"), "50.0000%");
}

TEST_F(StateTransitionTest, ASecondApplicationContinuesFromTheCurrentValueTimedAnew)
{
    auto* v = viewWith({{"width", "0"}}, {{"state-attrs", "width"}, {"width", "100"}, {"duration", "0.2"}});
    state(v, "t", {{"state-name", "t"}, {"state-attrs", "width"}, {"width", "40"}, {"duration", "0.4"}});
    ASSERT_EQ(v->setState("s", false), 0);
    runLoopFor(0.1);
    double const now = editorClock();
    // About halfway through the 0.2 s rise, the width has left 0 and not yet reached 100.
    double const reached = v->getDoubleAttribute("width");
    ASSERT_GT(reached, 0.0);
    ASSERT_LT(reached, 100.0);
    // "t" now decides the width (40 over 0.4 s). The new transition starts from the value reached,
    // at the current clock time, not from 0.
    ASSERT_EQ(v->setState("t", false), 0);
    auto const& r = v->simpleTransitions.widthTransition;
    EXPECT_NEAR(r.fromValue, reached, 1e-4); // read back from the attribute's text
    EXPECT_DOUBLE_EQ(r.toValue, 40.0);
    EXPECT_DOUBLE_EQ(r.startTime, now);
    EXPECT_DOUBLE_EQ(r.endTime, now + 0.4);
    runLoopFor(0.6);
    EXPECT_DOUBLE_EQ(v->getDoubleAttribute("width"), 40.0);
}

TEST_F(StateTransitionTest, TextsThatAreNoPlainNumberPairAreWrittenAsTheyStand)
{
    struct Case {
        char const* from;
        char const* to;
    };
    // Each case pairs a word with a number, or a percent with a plain number, so there is no
    // number pair to ease.
    for (Case const& c : {Case{"compact", "22"}, Case{"22", "balanced"}, Case{"10%", "22"}, Case{"22", "10%"}}) {
        auto* v = viewWith({{"width", c.from}}, {{"state-attrs", "width"}, {"width", c.to}, {"duration", "0.2"}});
        ASSERT_EQ(v->setState("s", false), 0);
        // Instead of easing, the target text is written once, unchanged, and the view is ready at
        // once.
        EXPECT_EQ(v->writesOf("width"), std::vector<std::string>{c.to}) << c.from;
        EXPECT_EQ(narrow(v->getStringAttribute("width")), c.to);
        EXPECT_FALSE(v->isSimpleTransitionRunning) << c.from;
        EXPECT_EQ(calls().size(), 1u) << c.from; // ready at once
        v->release();
    }
}

// Times and targets past the double range ("1e999" reads as infinity): an
// endless duration is taken as 0 and the view settles with "state-ready";
// an endless target leaves the attribute as it was instead of blanking it.
TEST_F(StateTransitionTest, TimesAndTargetsThatAreNotFiniteAreRefusedWithALogLine)
{
    struct Case {
        char const* from;
        char const* to;
        char const* duration;
        char const* own; // the view's own duration, read as the base state's
        char const* expected;
        char const* log;
    };
    // Each case gives the view's start value, the state's target and duration, the view's own
    // duration, the value expected at the end and the log line expected, if any.
    Case const cases[] = {
        {"0.0", "1.0", "1e999", "0", "1.0", "Transition 'duration' is not a finite time, using 0"},
        {"0.0", "1.0", "0.1", "-1e999", "1.0", ""}, // the state's own time wins
        {"0.5", "1e999", "0.2", "0", "0.5", "Target of 'opacity' is not finite, left unchanged"},
        {"0.5", "-1e999", "0", "0", "0.5", "Target of 'opacity' is not finite, left unchanged"},
        {"1e999", "0.25", "0.2", "0", "0.25", ""}, // from an endless value: the target text at once
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to + " in " + c.duration);
        auto* v = viewWith({{"opacity", c.from}, {"duration", c.own}},
                           {{"state-attrs", "opacity"}, {"opacity", c.to}, {"duration", c.duration}});
        // The console is cleared after viewWith so that only lines from this switch are counted.
        console.lines.clear();
        ASSERT_EQ(v->setState("s", false), 0);
        runLoopFor(0.5);
        EXPECT_FALSE(v->isSimpleTransitionRunning);
        EXPECT_DOUBLE_EQ(v->getDoubleAttribute("opacity"), std::stod(c.expected));
        EXPECT_EQ(calls().size(), 1u); // ready ran once
        // When a log line is expected, it must appear exactly once, not once per tick.
        if (*c.log) {
            int logged = 0;
            for (auto const& line : console.lines)
                logged += line.find(c.log) != std::string::npos;
            EXPECT_EQ(logged, 1) << (console.lines.empty() ? "" : console.lines[0]);
        }
        v->release();
    }
}

TEST_F(StateTransitionTest, AFailingReadyCommandIsReportedOnceNotAtEveryTick)
{
    auto* v = viewWith({{"opacity", "0.0"}}, {{"state-attrs", "opacity"}, {"opacity", "1.0"}, {"duration", "0.1"}});
    // This second ready command writes "bad" to the label, which the test treats as a failing
    // command.
    command(v, "bad", {{"on-event", "state-ready"}, {"set-attr", "label"}, {"set-attr-value", "bad"}});
    ASSERT_EQ(v->setState("s", false), 0);
    runLoopFor(1.0);
    // Over 1 s, or about 30 ticks, the failing ready runs once: one label write, not one per tick.
    EXPECT_EQ(v->writesOf("label").size(), 1u);
    EXPECT_FALSE(v->isSimpleTransitionRunning);
}

TEST_F(StateTransitionTest, ALookRequestedDuringACrossFadeWaitsAndFollowsPast95Percent)
{
    auto* v = viewWith({}, {{"state-attrs", "color-state"}, {"color-state", "Hover"}, {"morph-duration", "0.5"}});
    state(v, "t",
          {{"state-name", "t"},
           {"state-attrs", "image-set-range"},
           {"image-set-range", "Pushed"},
           {"morph-duration", "0.5"}});
    auto const& m = v->morphTransition;
    // The cross-fade to "s" starts with "s" as its target look.
    ASSERT_EQ(v->setState("s", false), 0);
    EXPECT_EQ(narrow(m.toState.stateNames), "s");
    runLoopFor(0.1);
    // A switch during the fade does not replace the target. The merged look "s t" waits in
    // nextState.
    ASSERT_EQ(v->setState("t", false), 0);
    EXPECT_EQ(narrow(m.toState.stateNames), "s");
    EXPECT_EQ(narrow(m.nextState.stateNames), "s t");
    EXPECT_GT(m.factor, 0.0);
    EXPECT_LT(m.factor, 0.95);
    EXPECT_TRUE(v->isMorphTransitionRunning);

    // (1 - cos(pi x)) / 2 passes 0.95 at x of about 0.856: 0.43 s in.
    runLoopFor(0.38);
    EXPECT_EQ(narrow(m.fromState.stateNames), "s");
    EXPECT_EQ(narrow(m.toState.stateNames), "s t");
    // The merged look carries "s"'s colour state and "t"'s image range together.
    EXPECT_EQ(narrow(m.toState.colorState), "Hover");
    EXPECT_EQ(narrow(m.toState.imageSetRange), "Pushed");

    // Once the second fade ends, "s t" is the look in place and the morph stops running.
    runLoopFor(0.6);
    EXPECT_FALSE(v->isMorphTransitionRunning);
    EXPECT_EQ(narrow(m.fromState.stateNames), "s t");
    EXPECT_GE(calls().size(), 1u);
    int const redraws = v->redraws;
    runLoopFor(0.2);
    EXPECT_EQ(v->redraws, redraws); // no longer listening
}

TEST_F(StateTransitionTest, AnEqualLookEndsAtOnceAndDurationZeroShowsTheNewLookFirst)
{
    auto* v = viewWith({}, {{"state-attrs", "color-state"}, {"color-state", "Hover"}});
    auto const& m = v->morphTransition;
    // The copy differs from the current look only in its colour state.
    ziq::CViewBaseState::CMorphState same = m.fromState;
    same.colorState = "Other";
    int const redraws = v->redraws;
    // The test expects this morph to end at once: the look kept still has an empty colour state,
    // and there is one redraw and one ready.
    ASSERT_EQ(v->startMorphTransition(same, 0.5), 0);
    EXPECT_FALSE(v->isMorphTransitionRunning);
    EXPECT_EQ(narrow(m.fromState.colorState), "");
    EXPECT_EQ(v->redraws, redraws + 1);
    EXPECT_EQ(calls().size(), 1u);

    calls().clear();
    // With a morph duration of 0, the new look is in fromState straight away. The morph still
    // counts as running until the next tick, and ready waits for that tick.
    ASSERT_EQ(v->setState("s", false), 0); // morph duration 0
    EXPECT_EQ(narrow(m.fromState.colorState), "Hover");
    EXPECT_TRUE(v->isMorphTransitionRunning);
    EXPECT_TRUE(calls().empty());
    runLoopFor(1.0 / 30.0);
    EXPECT_FALSE(v->isMorphTransitionRunning);
    EXPECT_EQ(calls().size(), 1u);
}

} // namespace
} // namespace ziqtest
