// Switching named states and applying them: the merge of the active states
// over the base values, the looks they make and the durations they take.
#include "UI/StateTestSupport.h"

namespace ziqtest {
namespace {

std::vector<std::string> activeNames(ziq::CViewBaseState const& view)
{
    std::vector<std::string> out;
    for (auto it = view.activeStates.begin(); it != view.activeStates.end(); ++it)
        out.push_back(narrow(it->key));
    return out;
}

class StateSwitchTest : public StateFixture {
protected:
    // A button-like view: looks from "active", "hover", "focus", "pushed".
    CStateView* button()
    {
        // The base label "base" is the value that must come back once every state is unset.
        auto* view = open<CStateView>(holder, "b", CStateView::Tag, {{"label", "base"}});
        state(view, "active",
              {{"state-name", "active"},
               {"state-attrs", "color-state image-set-range"},
               {"color-state", "Active"},
               {"image-set-range", "Active"}});
        state(view, "hover", {{"state-name", "hover"}, {"state-attrs", "color-state"}, {"color-state", "Hover"}});
        // "focus" writes "/Hover"; in the accumulation test "active focus hover" ends as "Hover"
        // rather than "ActiveHover", so this value drops the colour words before it.
        state(view, "focus", {{"state-name", "focus"}, {"state-attrs", "color-state"}, {"color-state", "/Hover"}});
        state(view, "pushed",
              {{"state-name", "pushed"},
               {"state-attrs", "image-set-range label"},
               {"image-set-range", "Pushed"},
               {"label", "down"}});
        // States only take effect after the children are initialised, so the view is finished
        // before any test switches it.
        EXPECT_EQ(finish(view), 0);
        return view;
    }
};

TEST_F(StateSwitchTest, NamesAreSplitAtBlanksAndAnEmptyTextAppliesNothing)
{
    auto* view = button();
    // Only writes caused by the switches below count, not those from building the button.
    view->writes.clear();
    // An empty text activates nothing and applies nothing: not even the base values are written.
    ASSERT_EQ(view->setState("", false), 0);
    EXPECT_TRUE(view->writes.empty());
    // A text of blanks only still applies the base state, so "label" is written once with "base".
    ASSERT_EQ(view->setState("  ", false), 0); // applies again, changes nothing
    EXPECT_EQ(view->writesOf("label"), std::vector<std::string>{"base"});
    EXPECT_TRUE(view->activeStates.isEmpty());

    // The text is split at blanks into two names; "pushed" sets the label to "down".
    ASSERT_EQ(view->setState("hover pushed", false), 0);
    EXPECT_EQ(activeNames(*view), (std::vector<std::string>{"hover", "pushed"}));
    EXPECT_EQ(view->getStringAttribute("label"), "down");
    // Toggling a text of two names looks it up whole: it sets both again.
    ASSERT_EQ(view->toggleState("hover pushed", false), 0);
    EXPECT_EQ(activeNames(*view), (std::vector<std::string>{"hover", "pushed"}));
    // Unsetting accepts the names in any order and with repeated blanks; both go, and the label
    // falls back to "base".
    ASSERT_EQ(view->unsetState("pushed  hover", false), 0);
    EXPECT_TRUE(view->activeStates.isEmpty());
    EXPECT_EQ(view->getStringAttribute("label"), "base");

    // A single name toggles on and off.
    ASSERT_EQ(view->toggleState("hover", false), 0);
    EXPECT_EQ(activeNames(*view), std::vector<std::string>{"hover"});
    ASSERT_EQ(view->toggleState("hover", false), 0);
    EXPECT_TRUE(view->activeStates.isEmpty());
}

TEST_F(StateSwitchTest, TheEventsSetAndUnsetTheStatesOfTheirStateParameter)
{
    auto* view = button();
    ziq::CAttributeMap params;
    params["state"] = "pushed";
    ASSERT_EQ(view->runEvent("set-state", params), 0);
    EXPECT_EQ(view->getStringAttribute("label"), "down");
    ASSERT_EQ(view->runEvent("unset-state", params), 0);
    EXPECT_EQ(view->getStringAttribute("label"), "base");
    // Without a "state" parameter, set-state succeeds and activates nothing.
    ziq::CAttributeMap none;
    ASSERT_EQ(view->runEvent("set-state", none), 0);
    EXPECT_TRUE(view->activeStates.isEmpty());
}

TEST_F(StateSwitchTest, ColourStatesAccumulateInKeyOrderWithoutDoublingAWord)
{
    // Each case holds the state text and the colour state, image range and state names the
    // resulting look must carry.
    struct Case {
        char const* states;
        char const* colorState;
        char const* imageSetRange;
        char const* stateNames;
    };
    for (Case const& c : {
             // "hover unknown" keeps the unknown name in the state names but adds nothing to the
             // look, and "" gives an empty look.
             Case{"active hover", "ActiveHover", "Active", "active hover"},
             Case{"focus hover", "Hover", "", "focus hover"},
             Case{"active focus hover", "Hover", "Active", "active focus hover"},
             Case{"active pushed", "Active", "Pushed", "active pushed"}, // "pushed" later in key order
             Case{"hover unknown", "Hover", "", "hover unknown"},
             Case{"", "", "", ""},
         }) {
        // Each case builds a fresh button under the same name "b" and releases it at the end of
        // the loop.
        auto* view = button();
        ASSERT_EQ(view->setState(c.states, false), 0);
        // Durations are 0: the look is in place after the first evaluation.
        auto const& look = view->morphTransition.fromState;
        EXPECT_EQ(narrow(look.colorState), c.colorState) << c.states;
        EXPECT_EQ(narrow(look.imageSetRange), c.imageSetRange) << c.states;
        EXPECT_EQ(narrow(look.stateNames), c.stateNames) << c.states;
        view->release();
    }
}

TEST_F(StateSwitchTest, TheLastRegisteredActiveStateInKeyOrderDecidesTheDurations)
{
    // The view's own durations are 0.25 for fades and 0.125 for looks, and they apply while no
    // state is active.
    auto* view = open<CStateView>(holder, "v", CStateView::Tag,
                                  {{"opacity", "0"}, {"duration", "0.25"}, {"morph-duration", "0.125"}});
    state(view, "hover",
          {{"state-name", "hover"},
           {"state-attrs", "opacity color-state"},
           {"opacity", "1"},
           {"color-state", "Hover"},
           {"duration", "0.5"},
           {"morph-duration", "0.75"}});
    // "pushed" sets no durations of its own.
    state(view, "pushed", {{"state-name", "pushed"}, {"state-attrs", "label"}, {"label", "P"}});
    ASSERT_EQ(finish(view), 0);
    auto const& fade = view->simpleTransitions.opacityTransition;
    // The opacity transition's span is its duration.
    auto span = [&] { return fade.endTime - fade.startTime; };
    EXPECT_DOUBLE_EQ(span(), 0.25); // no state: the view's own durations

    // For hover, the fade runs for 0.5 s and the next cross-fade for 0.75 s.
    ASSERT_EQ(view->setState("hover", false), 0);
    EXPECT_DOUBLE_EQ(span(), 0.5);
    EXPECT_DOUBLE_EQ(view->morphTransition.nextDuration, 0.75);
    ASSERT_EQ(view->setState("pushed", false), 0);
    EXPECT_DOUBLE_EQ(span(), 0.0); // "pushed" gives none: 0, not hover's 0.5
    EXPECT_DOUBLE_EQ(view->morphTransition.nextDuration, 0.0);
    ASSERT_EQ(view->unsetState("pushed", true), 0);
    EXPECT_DOUBLE_EQ(span(), 0.0); // immediate
    EXPECT_DOUBLE_EQ(view->morphTransition.nextDuration, 0.0);
}

TEST_F(StateSwitchTest, SwitchingBeforeTheChildrenAreInitialisedWaitsForThem)
{
    auto* view = open<CStateView>(holder, "v", CStateView::Tag, {{"label", "base"}});
    state(view, "a", {{"state-name", "a"}, {"state-attrs", "label"}, {"label", "A"}});
    // Writes are cleared so the check below sees that setState wrote nothing.
    view->writes.clear();
    // Switching before finish records the name and returns 0, but the label stays "base" until the
    // children exist.
    ASSERT_EQ(view->setState("a", false), 0);
    EXPECT_EQ(view->getStringAttribute("label"), "base");
    EXPECT_TRUE(view->writes.empty());
    // Finishing the view applies the waiting state, so the label becomes "A".
    ASSERT_EQ(finish(view), 0);
    EXPECT_EQ(view->getStringAttribute("label"), "A");
}

TEST_F(StateSwitchTest, AFailingWriteIsReturnedAndTheNamesStayActive)
{
    auto* view = open<CStateView>(holder, "v", CStateView::Tag, {{"label", "base"}});
    // The test expects the write of "bad" to the label to fail. The error comes back from
    // setState, and "a" stays active anyway.
    state(view, "a", {{"state-name", "a"}, {"state-attrs", "label"}, {"label", "bad"}});
    ASSERT_EQ(finish(view), 0);
    long err = view->setState("a", false);
    EXPECT_NE(err, 0);
    takeLines(err);
    EXPECT_EQ(activeNames(*view), std::vector<std::string>{"a"});
}

} // namespace
} // namespace ziqtest
