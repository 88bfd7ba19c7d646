// The A/B switch: its lookups, a click and the order of its steps, the
// parameter path, the pushed look, the copy button, and a swap that fails.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/FileTestSupport.h"
#include "UI/Controls/ButtonTestSupport.h"
#include "UI/Controls/Buttons/CButtonAB.h"
#include "UI/Presets/CPluginControl.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// The command object's stand-in: counts "on-ab", lets a test look at the
// switch while it runs, and fails when told to.
class CButtonABTestControl : public CPluginControl {
public:
    static constexpr char const* Tag = "test:button-ab-control";
    static CObject* create() { return new CButtonABTestControl; }

    // Counts every call, failing ones included.
    int swaps = 0;
    bool fails = false;
    std::function<void()> duringSwap;

    long onAB() override
    {
        ++swaps;
        // Runs before the failure check, so a test sees the switch's state at the moment of the
        // swap, even when the swap then fails.
        if (duringSwap)
            duringSwap();
        if (fails)
            return createErrorCode(0, "tests/UI/Controls", 1, getFullName(), "@ziqstr_test_fail Swap refused.");
        return 0;
    }
};

// Which children the switch gets.
struct CButtonABTestParts {
    // By default the switch gets all its children. param = false leaves out the state parameter,
    // labels = false leaves out the whole labels view, and labelB = false leaves out only the b
    // label.
    bool param = true;
    bool labels = true;
    bool labelB = true;
};

class ButtonAB : public ButtonFixture {
protected:
    void SetUp() override
    {
        ButtonFixture::SetUp();
        ensureClass(CButtonAB::Tag, &CButtonAB::create, &CButtonAB::registerHandlers);
        ensureClass(CView::Tag, &CView::create, &CView::registerHandlers);
        ensureClass(CButtonABTestControl::Tag, &CButtonABTestControl::create, &CPluginControl::registerHandlers);
        // controlTag is set before SetUp runs, so ButtonABWithoutControl's constructor can skip
        // the plugin control; when there is one, it exists before the window root is built.
        if (controlTag)
            control = static_cast<CButtonABTestControl*>(build(ui, "plugin-control", controlTag));
        // Under the editor's thread owner, where "view-ready" reaches its
        // listeners.
        root = windowRoot("ab-win", {{"palette", "Blue"}, {"width", "800"}, {"height", "500"}}, ui);
    }

    char const* controlTag = CButtonABTestControl::Tag;

    // The switch as a document loads it: attributes, init, its children,
    // then initChilds; the first failing step's code in `err`.
    CButtonAB* makeSwitch(char const* name, Attrs attrs, CButtonABTestParts parts = CButtonABTestParts(),
                          long* err = nullptr)
    {
        auto* ab = static_cast<CButtonAB*>(add(root, name, CButtonAB::Tag));
        // The defaults go first, so a test's own attributes are set after them.
        attrs.insert(attrs.begin(), {{"placement", "overlay"}, {"width", "40"}, {"height", "20"}});
        for (auto const& [k, v] : attrs)
            EXPECT_EQ(ab->setAttribute(k, v, false), 0) << k;
        // Each step runs only if the ones before it succeeded. The children are added between
        // initAttrs and initChilds, so a failing init leaves the switch without them.
        long e = ab->init();
        if (!e)
            e = ab->initAttrs();
        if (!e && parts.param)
            stateParam = addStateParam(ab);
        if (!e && parts.labels) {
            // The labels view starts with border BR1; label a carries bold markup because a fresh
            // switch is on A.
            CObject* labels = made(ab, "labels", CView::Tag, {{"placement", "full"}, {"inner-border", "BR1"}});
            made(labels, "a", CView::Tag, {{"placement", "left"}, {"title", "[B]A[/B]"}});
            if (parts.labelB)
                made(labels, "b", CView::Tag, {{"placement", "right"}, {"title", "B"}});
        }
        if (!e)
            e = ab->initChilds();
        // When the caller passes err, the code goes back unchecked so the test can look at the
        // failure; otherwise it must be 0.
        if (err)
            *err = e;
        else
            EXPECT_EQ(e, 0) << errorMessage(e);
        return ab;
    }

    CButtonTestParam* addStateParam(CObject* ab)
    {
        // The state parameter starts with the text "0" as a simple value.
        CObject* o = add(ab, "ui-param-ab-state", CButtonTestParam::Tag);
        EXPECT_EQ(o->setAttribute("is-simple-attr", "true", false), 0);
        EXPECT_EQ(o->setAttribute("shared-attribute-value", "0", false), 0);
        EXPECT_EQ(o->init(), 0);
        EXPECT_EQ(o->initAttrs(), 0);
        EXPECT_EQ(o->initChilds(), 0);
        return static_cast<CButtonTestParam*>(o);
    }

    CButton* copyButton(char const* name = "copy")
    {
        return static_cast<CButton*>(
            made(root, name, CButton::Tag, {{"placement", "overlay"}, {"width", "30"}, {"height", "20"}}));
    }

    static std::string title(CButtonAB* ab, char const* label)
    {
        // Looks up ".labels.a" or ".labels.b" under the switch; the label must exist.
        return narrow(ab->findObject(CString(".labels.") + label)->getStringAttribute("title"));
    }
    static std::string border(CButtonAB* ab) { return narrow(ab->labelsView->getStringAttribute("inner-border")); }
    static bool showsB(CView* v) { return v->activeStates.findNode("b-state") != nullptr; }
    // stateParam must be set, so this is valid only when the switch was made with param.
    std::string paramValue() const { return narrow(stateParam->getSimpleValue()); }

    // The look, flag and parameter agree on one side.
    void expectSide(CButtonAB* ab, bool a, CView* copy, char const* param)
    {
        // The flag, the b-state on the switch and on any copy button, the bold label and the
        // parameter text must all agree.
        EXPECT_EQ(ab->isStateA, a);
        EXPECT_EQ(showsB(ab), !a);
        if (copy) {
            EXPECT_EQ(showsB(copy), !a);
        }
        // The bold markup moves to the label of the side that is shown.
        EXPECT_EQ(title(ab, "a"), a ? "[B]A[/B]" : "A");
        EXPECT_EQ(title(ab, "b"), a ? "B" : "[B]B[/B]");
        if (param) {
            EXPECT_EQ(paramValue(), param);
        }
    }

    static long click(CButtonAB* ab)
    {
        CAttributeMap params;
        // If the press fails, its error is returned and the release never runs.
        if (long err = ab->runEvent("mouse-press", params))
            return err;
        return ab->runEvent("mouse-release", params);
    }

    CButtonABTestControl* control = nullptr;
    CButtonTestParam* stateParam = nullptr;
};

TEST_F(ButtonAB, RegistrationAddsOneEventAndAFreshSwitchIsOnA)
{
    CObjectHandlers plain;
    CButton::registerHandlers(plain);
    CObjectHandlers ab;
    CButtonAB::registerHandlers(ab);
    // Exactly one more event than a plain button, "copy-button-ready", and the same number of
    // attributes.
    EXPECT_EQ(ab.eventHandlers.getItemCount(), plain.eventHandlers.getItemCount() + 1);
    EXPECT_EQ(ab.attributeHandlers.getItemCount(), plain.attributeHandlers.getItemCount());
    EXPECT_NE(ab.eventHandlers.findNode("copy-button-ready"), nullptr);
    std::unique_ptr<CObject> fresh(CButtonAB::create());
    // The unique_ptr deletes the switch made directly by create.
    EXPECT_TRUE(static_cast<CButtonAB*>(fresh.get())->isStateA);
}

TEST_F(ButtonAB, FirstDisplayShowsAAndSendsNothing)
{
    CButton* copy = copyButton();
    CButtonAB* ab = makeSwitch("ab", {{"copy-button-path", "^copy"}});
    // The parameter still reads "0", not a reformatted "0.0000", which shows that first display
    // wrote nothing.
    expectSide(ab, true, copy, "0");
    EXPECT_EQ(control->swaps, 0);
    EXPECT_TRUE(stateParam->log.empty());
    EXPECT_EQ(ab->pluginControl.get(), control);
    EXPECT_EQ(border(ab), "BR1");
}

TEST_F(ButtonAB, AClickSwitchesFlagThenWritesThenSwapsThenShowsItAndASecondClickReverses)
{
    CButton* copy = copyButton();
    CButtonAB* ab = makeSwitch("ab", {{"copy-button-path", "^copy"}});
    std::vector<std::string> atSwap;
    // Records the flag and the parameter text at the moment onAB runs.
    control->duringSwap = [&] { atSwap.push_back(std::string(ab->isStateA ? "A" : "B") + " param " + paramValue()); };
    ASSERT_EQ(click(ab), 0);
    // Flag and parameter were B when "on-ab" ran, once; afterwards the look
    // and the labels follow, and the release ends with the labels' border.
    EXPECT_EQ(atSwap, (std::vector<std::string>{"B param 1.0000"}));
    // A switch writes the parameter in its own format: B becomes "1.0000" and A becomes "0.0000".
    expectSide(ab, false, copy, "1.0000");
    EXPECT_EQ(border(ab), "BR1");
    // No change bracket: a swap is not an edit gesture.
    for (auto const& line : stateParam->log)
        EXPECT_NE(line.rfind("start", 0), 0u) << line;

    // The second click writes "0.0000" before its swap and returns everything to A.
    ASSERT_EQ(click(ab), 0);
    EXPECT_EQ(atSwap, (std::vector<std::string>{"B param 1.0000", "A param 0.0000"}));
    expectSide(ab, true, copy, "0.0000");
    EXPECT_EQ(control->swaps, 2);
}

TEST_F(ButtonAB, ParameterChangesSetTheLookWithoutWritingOrSwapping)
{
    CButton* copy = copyButton();
    CButtonAB* ab = makeSwitch("ab", {{"copy-button-path", "^copy"}});
    struct Case {
        char const* value;
        bool a;
    };
    // Halves round away from zero; NaN reads as A and huge values as B.
    Case const cases[] = {{"1.0", false}, {"0.49", true},   {"0.5", false}, {"-0.49", true},   {"-0.5", false},
                          {"0", true},    {"1e300", false}, {"nan", true},  {"-1e300", false}, {"0.2", true}};
    // A value that rounds to nonzero shows B; for example, 0.5 rounds to 1 and shows B, while 0.49
    // rounds to 0 and shows A.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value);
        stateParam->log.clear();
        ASSERT_EQ(stateParam->setAttribute("shared-attribute-value", c.value, true), 0);
        expectSide(ab, c.a, copy, c.value); // never written back
        EXPECT_TRUE(stateParam->log.empty());
    }
    EXPECT_EQ(control->swaps, 0);
    // A change to the side already shown applies the look again.
    ASSERT_EQ(ab->unsetState(CString("b-state"), true), 0);
    // The b-state is removed and the title made stale while the switch is already on A; setting
    // "0" again must restore "[B]A[/B]" and the rest of the look.
    ASSERT_EQ(ab->labelA->setAttribute("title", "stale", true), 0);
    ASSERT_EQ(stateParam->setAttribute("shared-attribute-value", "0", true), 0);
    expectSide(ab, true, copy, "0");
}

TEST_F(ButtonAB, HeldLeftAndReenteredMovesTheLabelsAndARightReleaseDoesNotSwap)
{
    // Without a copy-button path; the right button is allowed so that the right press can be
    // tested below.
    CButtonAB* ab = makeSwitch("ab", {{"is-right-click-allowed", "true"}});
    CAttributeMap params;
    ASSERT_EQ(ab->runEvent("mouse-press", params), 0);
    // Holding the left button moves the labels to LT1; leaving restores BR1, entering again moves
    // them back, and cancel restores BR1.
    EXPECT_EQ(border(ab), "LT1");
    ASSERT_EQ(ab->runEvent(CString("mouse-exit")), 0);
    EXPECT_EQ(border(ab), "BR1");
    ASSERT_EQ(ab->runEvent(CString("mouse-enter")), 0);
    EXPECT_EQ(border(ab), "LT1");
    ASSERT_EQ(ab->runEvent(CString("mouse-cancel")), 0);
    EXPECT_EQ(border(ab), "BR1");

    // A right press and release move the labels the same way but leave the switch on A with no
    // swap.
    ASSERT_EQ(ab->runEvent("mouse-press-r", params), 0);
    EXPECT_EQ(border(ab), "LT1");
    ASSERT_EQ(ab->runEvent("mouse-release-r", params), 0);
    EXPECT_EQ(border(ab), "BR1");
    EXPECT_TRUE(ab->isStateA);
    EXPECT_EQ(control->swaps, 0);
}

TEST_F(ButtonAB, ACopyButtonMadeLaterGetsTheStateWhenItIsReady)
{
    CButtonAB* ab = makeSwitch("ab", {{"copy-button-path", "^copy"}});
    // Clicking before the copy button exists leaves copyButton empty; the button made afterwards
    // takes on the B look when it becomes ready.
    ASSERT_EQ(click(ab), 0);
    EXPECT_EQ(ab->copyButton.get(), nullptr);
    CButton* copy = copyButton();
    EXPECT_TRUE(showsB(copy));
    EXPECT_EQ(ab->copyButton.get(), copy);
    EXPECT_EQ(control->swaps, 1);
    // Something of another class under that name is no copy button.
    made(root, "plain", "core:object", {});
    // The path points to a core:object, which the switch does not take as its copy button.
    CButtonAB* other = makeSwitch("other", {{"copy-button-path", "^plain"}});
    EXPECT_EQ(other->copyButton.get(), nullptr);
}

TEST_F(ButtonAB, WithoutCopyButtonPathOrStateParameterTheSwitchStillSwaps)
{
    // Without a state parameter the switch is still enabled and still swaps; passing null to
    // expectSide skips the copy and parameter checks.
    CButtonAB* ab = makeSwitch("ab", {}, CButtonABTestParts{.param = false});
    EXPECT_EQ(ab->getDeclaredParam(ab->abStateParamId), nullptr);
    EXPECT_FALSE(ab->getIsDisabled());
    ASSERT_EQ(click(ab), 0);
    expectSide(ab, false, nullptr, nullptr);
    EXPECT_EQ(control->swaps, 1);
}

TEST_F(ButtonAB, AFailedSwapLeavesFlagParameterAndLookOnA)
{
    CButton* copy = copyButton();
    CButtonAB* ab = makeSwitch("ab", {{"copy-button-path", "^copy"}});
    control->fails = true;
    long const err = click(ab);
    // click hands back the control's error.
    EXPECT_NE(errorMessage(err).find("Swap refused."), std::string::npos) << errorMessage(err);
    EXPECT_EQ(control->swaps, 1);
    // The parameter reads "0.0000" and not the "0" it was built with, so it was written for B and
    // then set back to A.
    expectSide(ab, true, copy, "0.0000");
    // Once the swap works again, one click swaps once.
    control->fails = false;
    CAttributeMap params;
    // A release alone runs the swap; no press is needed first.
    ASSERT_EQ(ab->runEvent("mouse-release", params), 0);
    expectSide(ab, false, copy, "1.0000");
    EXPECT_EQ(control->swaps, 2);
}

TEST_F(ButtonAB, InitFailsWithoutALabel)
{
    long err = 0;
    // err is reused: each call overwrites it with the code from the first failing step.
    makeSwitch("no-b", {}, CButtonABTestParts{.labelB = false}, &err);
    EXPECT_NE(errorMessage(err).find("Unable to find object '.labels.b'"), std::string::npos);
    makeSwitch("no-labels", {}, CButtonABTestParts{.labels = false}, &err);
    EXPECT_NE(errorMessage(err).find("Unable to find object '.labels'"), std::string::npos);
}

class ButtonABWithoutControl : public ButtonAB {
public:
    // The constructor runs before SetUp, so no plugin control is built.
    ButtonABWithoutControl() { controlTag = nullptr; }
};

TEST_F(ButtonABWithoutControl, InitFailsWithoutAPluginControlOrWithAnotherClassThere)
{
    long err = 0;
    // With nothing at ui.plugin-control, initialisation fails naming that path.
    makeSwitch("ab", {}, {}, &err);
    EXPECT_NE(errorMessage(err).find("Unable to find object 'ui.plugin-control'"), std::string::npos);
    build(ui, "plugin-control", "core:object");
    // With a core:object at that path, initialisation fails with an incompatible-type error
    // instead.
    makeSwitch("ab2", {}, {}, &err);
    EXPECT_NE(errorMessage(err).find("Incompatible type of object 'ui.plugin-control'"), std::string::npos);
}

} // namespace
