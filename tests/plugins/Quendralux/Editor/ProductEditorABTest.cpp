// The A/B switch of the product's editor over the real interface client and
// instance: the first display, clicks that swap the two states on the audio
// side and bring a change back, the copy button, the parameter moving only
// the look, the pushed look and a right release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioEditorUI.h"
#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Audio/VST/RunLoopTestSupport.h"
#include "Core/MainLoopTestSupport.h"
#include "Core/StringTestSupport.h"
#include "Platform/CPlatHeadlessWindow.h"
#include "Platform/CPlatWindowOrder.h"
#include "UI/Controls/Buttons/CButtonAB.h"
#include "UI/Presets/CPluginControl.h"
#include "UI/Windows/CEditorMainWindow.h"
#include "plugins/Quendralux/ProductVST3Fixture.h"

using namespace ziq;
using namespace ziq::vst;
using namespace ziqtest;

namespace {

constexpr uintptr_t EditorABHostWindow = 0x4a00011;
// setPreDelay writes through this id while preDelay reads through EditorABPreDelay, so both must
// name the same parameter.
constexpr ParamID EditorABPreDelayId = 1;
constexpr char const* EditorABPreDelay = "plugin.modMain.modQuendralux.predelay";
// The A/B state parameter on the audio side reads 0.0 while A is shown and 1.0 while B is, as
// expectSide checks.
constexpr char const* EditorABState = "plugin.modMain.ab-state";
// This is the dotted path from the editor root to the panel holding the .ab and .copy buttons.
constexpr char const* EditorABButtons = "ui.main-window.panel-left-cell.panel-left.buttons";

class ProductEditorAB : public ProductVST3 {
protected:
    // Order matters: the editor UI is installed and the main loop is bound to this thread with a
    // manual clock before the view is created, and the loop is drained before windows are reset.
    void SetUp() override
    {
        ProductVST3::SetUp();
        CAudioEditorUI::install(&CEditorMainWindow::instance());
        mainLoop().setMainThread();
        useManualLoopClock();
        drainLoop();
        // The headless window order and backend are cleared so windows left by earlier tests do
        // not show up here.
        CPlatHeadlessWindowOrder::instance().frontToBack.clear();
        CPlatHeadlessWindowBackend::instance().reset();
        // A null view fails the ASSERT below and stops SetUp, so view stays null and TearDown
        // skips it.
        view = static_cast<CAudioWrapperVST3Editor*>(effect->createView("editor"));
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->setFrame(&frame), kResultOk);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(EditorABHostWindow), kPlatformTypeX11EmbedWindowID),
                  kResultOk);
        // The loop is drained again after attach, before the editor tree is searched for the
        // buttons.
        drainLoop();
        CObject* buttons = view->getEditorRoot()->findObject(CString(EditorABButtons));
        ASSERT_NE(buttons, nullptr);
        // dynamic_cast gives null when an object has another type, and the ASSERTs below report
        // that.
        ab = dynamic_cast<CButtonAB*>(buttons->findObject(CString(".ab")));
        copy = dynamic_cast<CButton*>(buttons->findObject(CString(".copy")));
        ASSERT_NE(ab, nullptr);
        ASSERT_NE(copy, nullptr);
    }
    void TearDown() override
    {
        // Teardown runs in reverse of setup: the view is detached, its frame cleared and then
        // released, and only then is the UI uninstalled.
        if (view) {
            view->removed();
            view->setFrame(nullptr);
            view->release();
        }
        drainLoop();
        CAudioEditorUI::install(nullptr);
        ProductVST3::TearDown();
    }

    // The suffix picks the event variant, such as "-r" for the right button, and runEvent must
    // return 0.
    static void press(CButton* b, char const* suffix = "")
    {
        CAttributeMap params;
        ASSERT_EQ(b->runEvent(CString("mouse-press") + suffix, params), 0);
    }
    static void release(CButton* b, char const* suffix = "")
    {
        CAttributeMap params;
        ASSERT_EQ(b->runEvent(CString("mouse-release") + suffix, params), 0);
        // Only release advances the loop, so a click's effects have settled before anything is
        // checked.
        runLoopFor(0.1);
    }
    static void click(CButton* b)
    {
        press(b);
        release(b);
    }

    // A view counts as showing B when its activeStates holds a b-state node.
    static bool showsB(CView* v) { return v->activeStates.findNode("b-state") != nullptr; }
    std::string label(char const* name) const
    {
        // Label titles carry markup, and the active side is wrapped in [B]...[/B].
        return narrow(ab->findObject(CString(".labels.") + name)->getStringAttribute("title"));
    }
    // The inner border reads LT1 while held inside the button and BR1 otherwise, as the last test
    // checks.
    std::string border() const { return narrow(ab->labelsView->getStringAttribute("inner-border")); }

    // Flag, look, copy button, labels and the audio side's parameter agree.
    void expectSide(bool a)
    {
        // With a true, the switch, copy button and labels all show A and the state reads 0.0; with
        // false they all show B and it reads 1.0.
        EXPECT_EQ(ab->isStateA, a);
        EXPECT_EQ(showsB(ab), !a);
        EXPECT_EQ(showsB(copy), !a);
        EXPECT_EQ(label("a"), a ? "[B]A[/B]" : "A");
        EXPECT_EQ(label("b"), a ? "B" : "[B]B[/B]");
        EXPECT_DOUBLE_EQ(value(*effect, EditorABState), a ? 0.0 : 1.0);
    }
    double preDelay() { return value(*effect, EditorABPreDelay); }
    void setPreDelay(double normalized)
    {
        // The write must return kResultTrue, and the loop then runs so the change is settled
        // before the next read.
        ASSERT_EQ(effect->setParamNormalized(EditorABPreDelayId, normalized), kResultTrue);
        runLoopFor(0.1);
    }

    // The frame outlives the view, which TearDown detaches from it.
    HostPlugFrame frame{nullptr};
    CAudioWrapperVST3Editor* view = nullptr;
    CButtonAB* ab = nullptr;
    CButton* copy = nullptr;
};

} // namespace

TEST_F(ProductEditorAB, FirstDisplayShowsAAndTheSwitchIsWired)
{
    expectSide(true);
    EXPECT_FALSE(ab->getIsDisabled());
    EXPECT_EQ(border(), "BR1");
    auto* control = dynamic_cast<CPluginControl*>(ab->pluginControl.get());
    ASSERT_NE(control, nullptr);
    // A listener id other than -1 shows the control has registered with the registry.
    EXPECT_NE(control->registryListenerId, -1);
    EXPECT_EQ(ab->copyButton.get(), copy);
    EXPECT_NE(ab->getDeclaredParam(ab->abStateParamId), nullptr);
}

TEST_F(ProductEditorAB, ClicksSwapTheStatesAndASecondClickBringsTheChangeBack)
{
    // Trace: the click to B copies a, B becomes 0.5 as b, back to A restores a, and back to B
    // restores b.
    double const a = preDelay();
    click(ab);
    expectSide(false);
    // B starts as a copy of A.
    EXPECT_DOUBLE_EQ(preDelay(), a);
    setPreDelay(0.5);
    double const b = preDelay();
    ASSERT_NE(b, a);

    // One swap per click: the echo of the switch's own write swaps nothing
    // more, or the change would be back already.
    click(ab);
    expectSide(true);
    EXPECT_DOUBLE_EQ(preDelay(), a);
    click(ab);
    expectSide(false);
    EXPECT_DOUBLE_EQ(preDelay(), b);
    EXPECT_EQ(border(), "BR1");
}

TEST_F(ProductEditorAB, CopyThenAClickLeavesEveryValue)
{
    // Copy makes the other slot equal to the live one, so the swap keeps the pre-delay; this is
    // repeated from B with 0.75.
    setPreDelay(0.25);
    double const live = preDelay();
    click(copy);
    expectSide(true); // the copy button swaps nothing
    click(ab);
    expectSide(false);
    EXPECT_DOUBLE_EQ(preDelay(), live);
    setPreDelay(0.75);
    double const changed = preDelay();
    ASSERT_NE(changed, live);
    click(copy);
    click(ab);
    expectSide(true);
    EXPECT_DOUBLE_EQ(preDelay(), changed);
}

TEST_F(ProductEditorAB, TheParameterMovesOnlyTheLook)
{
    // Switching to B and changing it first makes the slots differ, so any swap would show as a
    // changed pre-delay.
    click(ab);
    setPreDelay(0.5);
    double const b = preDelay();
    // The audio side reports A: the switch follows and nothing is swapped.
    write(*effect, EditorABState, 0.0);
    runLoopFor(0.1);
    expectSide(true);
    EXPECT_DOUBLE_EQ(preDelay(), b);
    // Writing 1.0 brings the look back to B, again with the pre-delay unchanged.
    write(*effect, EditorABState, 1.0);
    runLoopFor(0.1);
    expectSide(false);
    EXPECT_DOUBLE_EQ(preDelay(), b);
}

TEST_F(ProductEditorAB, HeldLeftAndReenteredMovesTheLabelsAndARightReleaseDoesNotSwap)
{
    // A held left press shows the pressed border, leaving reverts it, and re-entering restores it
    // while the button is still held.
    press(ab);
    EXPECT_EQ(border(), "LT1");
    ASSERT_EQ(ab->runEvent(CString("mouse-exit")), 0);
    EXPECT_EQ(border(), "BR1");
    ASSERT_EQ(ab->runEvent(CString("mouse-enter")), 0);
    EXPECT_EQ(border(), "LT1");
    // Releasing inside the button swaps to B.
    release(ab);
    EXPECT_EQ(border(), "BR1");
    expectSide(false);

    // A right-button press and release leaves the switch on B.
    press(ab, "-r");
    release(ab, "-r");
    expectSide(false);
}
