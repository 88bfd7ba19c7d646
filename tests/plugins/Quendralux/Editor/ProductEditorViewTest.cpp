// The product's editor view as a Linux host drives it, on the headless
// window backend and the manual clock: the view made without side effects,
// the editor document built on attach into the host's window and drawn
// there, host values reaching the editor's bridges, a fresh tree for every
// attach, the sizes, and the host's run loop lent by the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <set>
#include <utility>
#include <vector>

#include "Audio/CAudioEditorUI.h"
#include "Audio/Params/CAudioParamUndo.h"
#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Audio/VST/RunLoopTestSupport.h"
#include "Core/LogCapture.h"
#include "Core/MainLoopTestSupport.h"
#include "Core/StreamTestSupport.h"
#include "Platform/CPlatHeadlessWindow.h"
#include "Platform/CPlatWindowOrder.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Controls/Controllers/CUIParamController.h"
#include "UI/Controls/Dialogs/CWinDrag.h"
#include "UI/Controls/Dialogs/CWinErrorMessage.h"
#include "UI/Controls/Display/CReadOut.h"
#include "UI/Controls/Knobs/CKnob.h"
#include "UI/Controls/Knobs/CKnobLabels.h"
#include "UI/Graphics/CLinearBitmap.h"
#include "UI/Graphics/CSectorMap.h"
#include "UI/Params/CParamBridge.h"
#include "UI/PngTestSupport.h"
#include "UI/Text/CTextEditor.h"
#include "UI/Text/CTextView.h"
#include "UI/Windows/CEditorMainWindow.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"
#include "plugins/Quendralux/ProductVST3Fixture.h"

using namespace ziq;
using namespace ziq::vst;
using namespace ziqtest;

namespace {

// The host's window, as an X11 id in the pointer value.
constexpr uintptr_t EditorViewHostWindow = 0x4a00007;
constexpr int EditorViewWidth = 992;
constexpr int EditorViewHeight = 215;
constexpr ParamID EditorViewPreDelayId = 1;
// Below the mode editor's window root.
char const* const EditorViewRampTypeButton =
    ".c.selectors.param-value-selector-cell.param-value-selector.object0.button";
char const* const EditorViewOpCountButton = ".c.selectors.op-count-selector-cell.op-count-selector.object0.button";
// The window round the panels: "Background" of the "Military" palette (the
// colour scheme of a first start); the status line below them: "StatusBar".
constexpr uint8_t EditorViewBackground[3] = {0x22, 0x24, 0x1c};
constexpr uint8_t EditorViewStatusBar[3] = {0x1f, 0x21, 0x19};

// Mean brightness (r + g + b) of the pixels of x0..x1-1, y0..y1-1.
double EditorViewBrightness(CPlatHeadlessTarget const& shown, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            uint8_t const* p = shown.getPixel(x, y);
            sum += p[0] + p[1] + p[2];
        }
    return sum / ((x1 - x0) * (y1 - y0));
}

class ProductEditorView : public ProductVST3 {
protected:
    void SetUp() override
    {
        ProductVST3::SetUp();
        CAudioEditorUI::install(&CEditorMainWindow::instance());
        mainLoop().setMainThread();
        useManualLoopClock();
        drainLoop();
        CPlatHeadlessWindowOrder::instance().frontToBack.clear();
        backend().reset();
    }
    void TearDown() override
    {
        for (IPlugView* view : views) {
            view->removed();
            view->setFrame(nullptr);
            view->release();
        }
        views.clear();
        drainLoop();
        CAudioEditorUI::install(nullptr);
        ProductVST3::TearDown();
    }

    static CPlatHeadlessWindowBackend& backend() { return CPlatHeadlessWindowBackend::instance(); }

    CAudioWrapperVST3Editor* makeView()
    {
        IPlugView* view = effect->createView("editor");
        EXPECT_NE(view, nullptr);
        if (view)
            views.push_back(view);
        return static_cast<CAudioWrapperVST3Editor*>(view);
    }
    // Made, framed and attached in the order a Linux host uses.
    CAudioWrapperVST3Editor* openView(IPlugFrame* frame)
    {
        CAudioWrapperVST3Editor* view = makeView();
        EXPECT_EQ(view->setFrame(frame), kResultOk);
        EXPECT_EQ(view->attached(reinterpret_cast<void*>(EditorViewHostWindow), kPlatformTypeX11EmbedWindowID),
                  kResultOk);
        return view;
    }
    // An editor opened, its start-up messages delivered and its first frame
    // shown: the root of its document.
    CObject* openShownRoot(CAudioWrapperVST3Editor** opened = nullptr)
    {
        CAudioWrapperVST3Editor* view = openView(&frame);
        if (opened)
            *opened = view;
        drainLoop();
        showFrame();
        return view->getEditorRoot();
    }
    void close(CAudioWrapperVST3Editor* view)
    {
        view->removed();
        view->setFrame(nullptr);
        std::erase(views, static_cast<IPlugView*>(view));
        view->release();
    }

    static CWindowRenderer* rendererOf(CAudioWrapperVST3Editor* view)
    {
        return dynamic_cast<CWindowRenderer*>(view->getWindowRenderer());
    }
    // One frame of the editor's render timer, then the host's paints.
    static void showFrame()
    {
        runLoopFor(1.0 / 30.0 + 0.001);
        backend().flushPaints();
    }

    // A click at the view's centre, in window pixels, then a frame.
    static void clickOn(CWindowRenderer* renderer, CView* v)
    {
        CRectangle const r = v->viewArea->totalRect;
        for (int down : {1, 0}) {
            CAttributeMap m;
            m[CString("x")] = r.x + r.width / 2;
            m[CString("y")] = r.y + r.height / 2;
            m[CString("button")] = int('L');
            m[CString("is-button-down")] = down;
            long const err = renderer->runEvent("mouse-button", m);
            std::string text;
            if (err)
                for (auto const& line : ziq::test::takeLines(err))
                    text += line + "\n";
            ASSERT_EQ(err, 0) << text << down;
        }
        drainLoop();
        showFrame();
    }
    // The instance's name in the status line of a view just opened.
    static CReadOut* instanceNameOf(CAudioWrapperVST3Editor* view)
    {
        drainLoop();
        showFrame();
        return dynamic_cast<CReadOut*>(
            view->getEditorRoot()->findObject(CString("ui.main-window.window-status.instance-name")));
    }
    // The field of the edit box a read-out has open; null when none is.
    static CReadOut* editBoxOf(CReadOut* owner)
    {
        if (owner->editBoxPopupName.isEmpty())
            return nullptr;
        return dynamic_cast<CReadOut*>(owner->findObject(owner->editBoxPopupName + ".readout"));
    }
    static void pressKey(CTextView* v, int code)
    {
        CAttributeMap m;
        m[CString("keycode")] = code;
        m[CString("is-ctrl")] = 0;
        m[CString("is-shift")] = 0;
        ASSERT_EQ(v->runEvent("key-press", m), 0);
    }
    static void typeKeys(CTextView* v, char const* text)
    {
        for (char const* c = text; *c; ++c)
            pressKey(v, *c);
    }
    // The mode editor's window opened from the main window's button (a
    // press and a release on it): its root view; null when none opened.
    static CWinDrag* openModeEditor(CAudioWrapperVST3Editor* view)
    {
        CObject* button = modeButtonOf(view);
        if (!button)
            return nullptr;
        CAttributeMap params;
        EXPECT_EQ(button->runEvent("mouse-press", params), 0);
        EXPECT_EQ(button->runEvent("mouse-release", params), 0);
        runLoopFor(0.2);
        showFrame();
        return modeEditorOf(view);
    }
    static CObject* modeButtonOf(CAudioWrapperVST3Editor* view)
    {
        return view->getEditorRoot()->findObject(
            CString("ui.main-window.panel-right-cell.panel-right.button-row.mode"));
    }
    static CWinDrag* modeEditorOf(CAudioWrapperVST3Editor* view)
    {
        CObject* button = modeButtonOf(view);
        for (int i = 0; button && i < button->getChildCount(); ++i)
            if (auto* w = dynamic_cast<CWinDrag*>(button->getChild(i)))
                return w;
        return nullptr;
    }
    // Framework key codes.
    static constexpr int KeyEscape = 0x7F01;
    static constexpr int KeyEnter = 0x7F06;

    // A host's frame without a run loop; it outlives every view.
    HostPlugFrame frame{nullptr};
    std::vector<IPlugView*> views;
};

} // namespace

TEST_F(ProductEditorView, CreateViewAnswersOnlyTheEditorAndDoesNothingElse)
{
    for (char const* name : {static_cast<char const*>(nullptr), "", "Editor", "EDITOR", "editor ", "view"}) {
        SCOPED_TRACE(name ? name : "(null)");
        EXPECT_EQ(effect->createView(name), nullptr);
    }
    CAudioWrapperVST3Editor* a = makeView();
    CAudioWrapperVST3Editor* b = makeView();
    ASSERT_NE(a, b);
    EXPECT_EQ(a->getRefCount(), 1u);
    // Throw-away views asked only for the platform type: no editor, no
    // window, no run loop, nothing queued.
    struct {
        char const* type;
        tresult expected;
    } const types[] = {{"X11EmbedWindowID", kResultTrue},  {"NSView", kResultFalse}, {"HWND", kResultFalse},
                       {"x11embedwindowid", kResultFalse}, {"", kResultFalse},       {nullptr, kResultFalse}};
    for (auto const& t : types)
        EXPECT_EQ(a->isPlatformTypeSupported(t.type), t.expected) << (t.type ? t.type : "(null)");
    EXPECT_EQ(a->attached(reinterpret_cast<void*>(EditorViewHostWindow), "NSView"), kResultFalse);
    EXPECT_EQ(a->attached(reinterpret_cast<void*>(EditorViewHostWindow), nullptr), kResultFalse);
    EXPECT_EQ(a->getEditorRoot(), nullptr);
    EXPECT_FALSE(a->isAttached());
    EXPECT_EQ(backend().createdCount, 0);
    EXPECT_EQ(mainLoop().pump(), 0);
    close(a);
    close(b);
    EXPECT_EQ(backend().createdCount, 0);
}

TEST_F(ProductEditorView, SizesFollowTheCoreBeforeAndAfterAttach)
{
    CAudioWrapperVST3Editor* view = makeView();
    ViewRect r{1, 2, 3, 4};
    ASSERT_EQ(view->getSize(&r), kResultOk);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.getWidth(), EditorViewWidth);
    EXPECT_EQ(r.getHeight(), EditorViewHeight);
    EXPECT_EQ(view->getSize(nullptr), kInvalidArgument);
    EXPECT_EQ(view->onSize(nullptr), kInvalidArgument);
    EXPECT_EQ(view->checkSizeConstraint(nullptr), kInvalidArgument);
    EXPECT_EQ(view->canResize(), kResultFalse);

    // Whatever the host sizes the view to is what it reads back, before
    // attach and after; the product's editor size stays (no resizing).
    ViewRect sized{10, 20, 10 + 640, 20 + 300};
    EXPECT_EQ(view->onSize(&sized), kResultOk);
    ViewRect back{};
    view->getSize(&back);
    EXPECT_EQ(back.left, 10);
    EXPECT_EQ(back.bottom, 320);
    EXPECT_EQ(effect->windowWidth, EditorViewWidth);
    // Wild rectangles (sides past 32 bits, negative, empty) are kept as
    // given and change nothing else.
    for (ViewRect wild : {ViewRect{INT32_MIN, 0, INT32_MAX, 10}, ViewRect{0, 0, -5, 100}, ViewRect{7, 7, 7, 7}}) {
        EXPECT_EQ(view->onSize(&wild), kResultOk);
        EXPECT_EQ(effect->windowWidth, EditorViewWidth);
    }
    view->onSize(&sized);

    // Without a minimum nothing is enforced; with one, the rectangle grows
    // to exactly it, keeping its corner, and a larger one stays.
    ViewRect small{5, 6, 5 + 100, 6 + 50};
    EXPECT_EQ(view->checkSizeConstraint(&small), kResultFalse);
    EXPECT_EQ(small.right, 105);
    CObject* project = CObject::SharedObject->findObject(CString("shared::project"));
    ASSERT_NE(project, nullptr);
    project->setAttribute(CString("min-window-width"), CString("400"), false);
    project->setAttribute(CString("min-window-height"), CString("200"), false);
    struct {
        ViewRect in;
        ViewRect out;
    } const cases[] = {
        {{5, 6, 105, 56}, {5, 6, 405, 206}},
        {{0, 0, 500, 100}, {0, 0, 500, 200}},
        {{0, 0, 800, 300}, {0, 0, 800, 300}},
        // Near the end of the coordinates: grown as far as a rectangle holds.
        {{INT32_MAX - 10, INT32_MAX - 300, INT32_MAX, INT32_MAX - 290},
         {INT32_MAX - 10, INT32_MAX - 300, INT32_MAX, INT32_MAX - 100}},
    };
    for (auto const& c : cases) {
        ViewRect v = c.in;
        EXPECT_EQ(view->checkSizeConstraint(&v), kResultTrue);
        EXPECT_EQ(v.left, c.out.left);
        EXPECT_EQ(v.top, c.out.top);
        EXPECT_EQ(v.right, c.out.right);
        EXPECT_EQ(v.bottom, c.out.bottom);
    }
    project->setAttribute(CString("min-window-width"), CString(""), false);
    project->setAttribute(CString("min-window-height"), CString(""), false);

    EXPECT_EQ(view->setFrame(&frame), kResultOk);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(EditorViewHostWindow), kPlatformTypeX11EmbedWindowID), kResultOk);
    view->getSize(&back);
    EXPECT_EQ(back.right, 650);
    EXPECT_EQ(view->onWheel(-0.1f), kResultTrue);
    EXPECT_EQ(view->onWheel(0.0f), kResultTrue);
    view->removed();
    EXPECT_EQ(view->onWheel(-5.0f), kResultFalse);
}

TEST_F(ProductEditorView, TheAttachedViewDrawsTheMainWindowInTheHostsWindow)
{
    CAudioWrapperVST3Editor* view = openView(&frame);
    CObject* root = view->getEditorRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getIntAttribute("IsVST3"), 1);
    EXPECT_EQ(root->getStringAttribute("plugin-tech"), CString(CAudioWrapperVST3Editor::PluginTech));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(root->findAttribute("ParentWindow")->getPointer(nullptr)),
              EditorViewHostWindow);
    // What the document pins beside the window.
    for (char const* path : {"ui.window-shared-data.window-opener", "ui.window-shared-data.window-closer",
                             "ui.global-settings", "ui.global-data.winpos-store", "ui.local-data.ui-show-hints",
                             "ui.interface-client", "ui.groupsel", "ui.predelay-bridge", "ui.drymute-bridge"})
        EXPECT_NE(root->findObject(CString(path)), nullptr) << path;

    CWindowRenderer* renderer = rendererOf(view);
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(renderer->isMainWindow);
    EXPECT_TRUE(renderer->isEmbedded);
    ASSERT_EQ(backend().getWindows().size(), 1u);
    CPlatHeadlessWindow* window = backend().getWindows()[0];
    EXPECT_EQ(window->parent, EditorViewHostWindow);
    EXPECT_EQ(window->width, EditorViewWidth);
    EXPECT_EQ(window->height, EditorViewHeight);

    // The first frame covers the whole window: every sector drawn. Round
    // the panels the background shows; the left panel (window x 8..366,
    // y 7..185) lies in its shadow, with its frame, texture and light; the
    // status line (y 191..211) runs below both.
    showFrame();
    EXPECT_EQ(renderer->sectorMap->paintedSectors.getItemCount(), 8 * 2);
    CPlatHeadlessTarget const& shown = window->getTarget();
    ASSERT_EQ(shown.getWidth(), EditorViewWidth);
    ASSERT_EQ(shown.getHeight(), EditorViewHeight);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{991, 214}, std::pair{400, 1}, std::pair{400, 190}})
        EXPECT_TRUE(std::equal(EditorViewBackground, EditorViewBackground + 3, shown.getPixel(x, y))) << x << ", " << y;
    for (auto [x, y] : {std::pair{8, 191}, std::pair{983, 210}, std::pair{400, 203}})
        EXPECT_TRUE(std::equal(EditorViewStatusBar, EditorViewStatusBar + 3, shown.getPixel(x, y))) << x << ", " << y;
    auto const at = [&](int x0, int y0, int x1, int y1) { return EditorViewBrightness(shown, x0, y0, x1, y1); };
    double const background = 0x22 + 0x24 + 0x1c;
    double const inside = at(20, 140, 120, 160);
    // The shadow darkens the background under the panel's lower edge.
    EXPECT_LT(at(20, 186, 120, 188), background - 4);
    // The frame's outline is darker than the fill it surrounds, on every side.
    EXPECT_LT(at(20, 7, 120, 8), inside - 20);
    EXPECT_LT(at(20, 184, 120, 185), inside - 20);
    EXPECT_LT(at(8, 100, 9, 140), inside - 20);
    EXPECT_LT(at(365, 100, 366, 140), inside - 20);
    // The texture's grain: the fill is not one colour.
    int grain = 0;
    for (int x = 21; x < 120; ++x)
        grain += std::equal(shown.getPixel(x, 150), shown.getPixel(x, 150) + 3, shown.getPixel(x - 1, 150)) ? 0 : 1;
    EXPECT_GT(grain, 20);
    // The light spot at 0.3, 0.2 of the window, a quarter of the panel's
    // offset further: brighter there, above the Width knob, than in the
    // panel's far corner.
    EXPECT_GT(at(288, 18, 308, 36), inside + 8);
    // The default look is flat: no gradient band, so the top and the middle
    // of a panel away from the light, below its knobs, are alike ...
    double const top = at(620, 14, 780, 20), middle = at(620, 138, 780, 144);
    EXPECT_NEAR(middle, top, 4);
    // ... and the realistic look brings the band in: brighter in the middle.
    root->findObject(CString("ui.style"))->setAttribute("ui-flat-panels", "false", true);
    showFrame();
    EXPECT_GT(at(620, 138, 780, 144), middle + 8);
    EXPECT_LT(at(620, 14, 780, 20), at(620, 138, 780, 144) - 8);
    // Without shadows the background under the panel is plain again.
    root->findObject(CString("ui.style"))->setAttribute("ui-shadows", "false", true);
    showFrame();
    EXPECT_EQ(at(20, 186, 120, 188), background);

    close(view);
    EXPECT_TRUE(backend().getWindows().empty());
}

TEST_F(ProductEditorView, TheStatusLineShowsTheHintUnderThePointer)
{
    CAudioWrapperVST3Editor* view = openView(&frame);
    CObject* root = view->getEditorRoot();
    showFrame();
    auto const textOf = [root](char const* path) -> std::string {
        auto* label = dynamic_cast<CTextView*>(root->findObject(CString(path)));
        if (!label)
            return "<no text view>";
        label->editor->update();
        return label->editor->getParagraphCount() == 1 ? narrow(label->editor->getParagraph(0)->text) : "<paragraphs>";
    };
    EXPECT_EQ(textOf("ui.main-window.panel-left-cell.panel-left.caption"), "Reverb");
    EXPECT_EQ(textOf("ui.main-window.panel-right-cell.panel-right.caption"), "Tone and Output");

    // The status line spans the window's foot, below the panels; the
    // instance's name takes its left end, the settings button its right,
    // the presets button (60 and a gap of 4), the quick preset button
    // (22 and a gap of 2), the options button (60 and a gap of 6) and the
    // logo (60 and a gap of 8) left of it.
    char const* const status = "ui.main-window.window-status.label";
    auto* label = dynamic_cast<CTextView*>(root->findObject(CString(status)));
    ASSERT_NE(label, nullptr);
    CRectangle const area = label->viewArea->totalRect;
    EXPECT_EQ(area.x, 8 + 110);
    EXPECT_EQ(area.y, 191);
    EXPECT_EQ(area.width, EditorViewWidth - 16 - 60 - 64 - 24 - 66 - 68 - 110);
    EXPECT_EQ(area.height, 20);
    EXPECT_EQ(textOf(status), "");

    CWindowRenderer* renderer = rendererOf(view);
    auto const moveTo = [renderer](double x, double y) {
        CAttributeMap m;
        m[CString("x")] = x;
        m[CString("y")] = y;
        EXPECT_EQ(renderer->runEvent("mouse-move", m), 0);
    };
    // Between the knobs and the panel's foot the panel's own hint shows.
    moveTo(150, 140);
    EXPECT_EQ(textOf(status), "Reverb space: pre-delay, size, decay time and stereo width.");
    moveTo(40, 20);
    EXPECT_EQ(textOf(status), "Reverb space: pre-delay, size, decay time and stereo width.");
    moveTo(500, 140);
    EXPECT_EQ(textOf(status), "Tone and output: damping, equaliser and the wet and dry levels.");
    // Every control says what it does in a sentence of its own.
    struct {
        char const* path; // below "ui.main-window."
        char const* hint;
    } const controls[] = {
        {"panel-left-cell.panel-left.buttons.ab", "A/B: switch between two settings to compare them."},
        {"panel-left-cell.panel-left.buttons.copy", "Copy the setting you hear now to the other of A and B."},
        {"panel-left-cell.panel-left.knobs.knob#2.knob-base",
         "Time: how long it rings; measured RT60 0.9-1.35x it at 200 ms, 0.45-1.3x at 10000 ms, by program."},
        {"panel-right-cell.panel-right.button-row.bypass", "Bypass: let the signal through untouched."},
        {"panel-right-cell.panel-right.button-row.drymute",
         "Dry mute: silence the dry signal, leaving the reverb alone."},
        {"panel-right-cell.panel-right.button-row.mode",
         "Mode: open the reverb mode editor, its operators, ramps and gains."},
        {"window-status.settings", "Open the settings: update check and the vendor's products."},
        {"window-status.instance-name", "The name of this instance: click to rename it."},
        {"window-status.quick-preset-list", "Quick preset selector."},
        {"panel-right-cell.panel-right.button-row.title-frame-head.mode-selector.preset-selector.selector",
         "Reverb mode: choose a mode preset, or step with the wheel."},
    };
    for (auto const& c : controls) {
        SCOPED_TRACE(c.path);
        auto* v = dynamic_cast<CView*>(root->findObject(CString("ui.main-window.") + c.path));
        ASSERT_NE(v, nullptr);
        CRectangle const r = v->viewArea->totalRect;
        moveTo(r.x + r.width / 2, r.y + r.height / 2);
        EXPECT_EQ(textOf(status), c.hint);
    }
    // The status line itself and the window round the panels have none.
    moveTo(500, 203);
    EXPECT_EQ(textOf(status), "");
    moveTo(500, 140);
    ASSERT_EQ(renderer->runEvent("mouse-exit"), 0);
    EXPECT_EQ(textOf(status), "");
}

TEST_F(ProductEditorView, AValueTheHostSetsReachesItsBridge)
{
    CAudioWrapperVST3Editor* view = openView(&frame);
    drainLoop();
    auto* bridge = dynamic_cast<CParamBridge*>(view->getEditorRoot()->findObject(CString("ui.predelay-bridge")));
    ASSERT_NE(bridge, nullptr);
    ASSERT_TRUE(bridge->isValid());
    char const* const path = "plugin.modMain.modQuendralux.predelay";
    for (double normalized : {0.25, 0.8}) {
        ASSERT_EQ(effect->setParamNormalized(EditorViewPreDelayId, normalized), kResultTrue);
        double const real = value(*effect, path);
        runLoopFor(0.1);
        CSubDouble shown;
        bridge->getRealValue(0, 0, shown);
        EXPECT_DOUBLE_EQ(shown[0], real) << normalized;
    } // The instance's name has a bridge of its own, for a read-out to show.
    auto* name = dynamic_cast<CParamBridge*>(view->getEditorRoot()->findObject(CString("ui.instance-name-bridge")));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->isValid());
}

TEST_F(ProductEditorView, AClickOnAToggleIsOneEditGestureAndTheHostsValueComesBackWithoutOne)
{
    CAudioWrapperVST3Editor* view = openView(&frame);
    drainLoop();
    CObject* row = view->getEditorRoot()->findObject(CString("ui.main-window.panel-right-cell.panel-right.button-row"));
    ASSERT_NE(row, nullptr);
    struct Toggle {
        char const* button;
        char const* param;
    };
    for (Toggle t : {Toggle{"bypass", "plugin.modMain.bypass-enable"},
                     Toggle{"drymute", "plugin.modMain.modQuendralux.drymute"}}) {
        SCOPED_TRACE(t.button);
        auto* button = dynamic_cast<CButton*>(row->findObject(CString(".") + t.button));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->getIsDisabled());
        EXPECT_FALSE(button->isActive);
        handler.calls.clear();
        CAttributeMap params;
        ASSERT_EQ(button->runEvent("mouse-press", params), 0);
        ASSERT_EQ(button->runEvent("mouse-release", params), 0);
        runLoopFor(0.1);
        EXPECT_TRUE(button->isActive);
        EXPECT_NE(button->activeStates.findNode("active"), nullptr);
        EXPECT_DOUBLE_EQ(value(*effect, t.param), 1.0);
        ASSERT_EQ(handler.calls.size(), 3u);
        std::string const id = handler.calls[0].substr(6);
        EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin " + id, "perform " + id + " 1.000000", "end " + id}));

        // The host turns it off: the button follows and edits nothing.
        handler.calls.clear();
        ASSERT_EQ(effect->setParamNormalized(ParamID(std::stoul(id)), 0.0), kResultTrue);
        runLoopFor(0.1);
        EXPECT_FALSE(button->isActive);
        EXPECT_EQ(button->activeStates.findNode("active"), nullptr);
        EXPECT_TRUE(handler.calls.empty()) << handler.calls.front();
    }
    // The list buttons of the ramp type and the operator count, in the mode
    // editor, have their names and are usable.
    CWinDrag* mode = openModeEditor(view);
    ASSERT_NE(mode, nullptr);
    for (char const* path : {EditorViewRampTypeButton, EditorViewOpCountButton}) {
        SCOPED_TRACE(path);
        auto* list = dynamic_cast<CButton*>(mode->findObject(CString(path)));
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(list->getIsDisabled());
        EXPECT_EQ(list->getIntAttribute("is-item-list-empty"), 0);
    }
}

namespace {

// The eleven knobs of the main window: where they sit, the bridge and
// element they show, and the host's parameter id behind them.
struct EditorViewKnob {
    char const* path; // below "ui.main-window."
    char const* bridge;
    int element;
    ParamID id;
    int scaleAtWindowEdge = 0; // scale labels moved inward to the window's edge
};
constexpr EditorViewKnob EditorViewKnobs[] = {
    {"panel-left-cell.panel-left.knobs.knob", "ui.predelay-bridge", 0, 1},
    {"panel-left-cell.panel-left.knobs.knob#1", "ui.space-bridge", 0, 2},
    {"panel-left-cell.panel-left.knobs.knob#2", "ui.time-bridge", 0, 3},
    {"panel-left-cell.panel-left.knobs.knob#3", "ui.width-bridge", 0, 4},
    {"panel-right-cell.panel-right.knobs.damping.knob", "ui.damplo-bridge", 0, 5},
    {"panel-right-cell.panel-right.knobs.damping.knob#1", "ui.damphi-bridge", 0, 6},
    {"panel-right-cell.panel-right.knobs.eq.knob", "ui.eq-gain-bridge", 0, 7},
    {"panel-right-cell.panel-right.knobs.eq.knob#1", "ui.eq-gain-bridge", 1, 8},
    {"panel-right-cell.panel-right.knobs.eq.knob#2", "ui.eq-gain-bridge", 2, 9},
    {"panel-right-cell.panel-right.knobs.output.knob", "ui.wetgain-bridge", 0, 10},
    {"panel-right-cell.panel-right.knobs.output.knob#1", "ui.drygain-bridge", 0, 11},
};

CKnob* EditorViewKnobAt(CObject* root, EditorViewKnob const& k)
{
    return dynamic_cast<CKnob*>(root->findObject(CString("ui.main-window.") + k.path + ".knob-base"));
}

// The pointer's centre of a knob in window pixels.
std::pair<double, double> EditorViewKnobCentre(CKnob const* knob)
{
    CRectangle const r = knob->viewArea->totalRect;
    return {r.x + r.width * knob->centerX, r.y + r.height * knob->centerY};
}

} // namespace

TEST_F(ProductEditorView, TheElevenKnobsShowTheirParametersInsideTheirPanels)
{
    CAudioWrapperVST3Editor* view = nullptr;
    CObject* root = openShownRoot(&view);
    auto const rectOf = [root](char const* path) {
        return dynamic_cast<CView*>(root->findObject(CString(path)))->viewArea->totalRect;
    };
    CRectangle const left = rectOf("ui.main-window.panel-left-cell.panel-left");
    CRectangle const right = rectOf("ui.main-window.panel-right-cell.panel-right");
    CRectangle const buttons = rectOf("ui.main-window.panel-right-cell.panel-right.button-row");
    CKnob const* previous = nullptr;
    for (EditorViewKnob const& k : EditorViewKnobs) {
        SCOPED_TRACE(k.path);
        CKnob* knob = EditorViewKnobAt(root, k);
        ASSERT_NE(knob, nullptr);
        ASSERT_NE(knob->uiParam, nullptr);
        ASSERT_NE(knob->uiParam->getBridge(), nullptr);
        EXPECT_EQ(narrow(knob->uiParam->getBridge()->getFullName()), k.bridge);
        EXPECT_EQ(knob->element, k.element);
        EXPECT_FALSE(knob->getIsDisabled());
        ASSERT_NE(knob->labels.get(), nullptr);
        // Five scale labels from the parameter's range, in the labels' font.
        CArray<CView*, 32> const& scale = knob->labels.get()->labels;
        ASSERT_EQ(scale.getItemCount(), 5);
        for (int i = 0; i < 5; ++i) {
            ASSERT_NE(scale[i], nullptr) << i;
            auto* label = dynamic_cast<CTextView*>(scale[i]->findObject(CString(".text")));
            ASSERT_NE(label, nullptr) << i;
            EXPECT_FALSE(label->getStringAttribute("title").isEmpty()) << i;
            EXPECT_EQ(narrow(label->getStringAttribute("font-name")), "shared::font.micro-sm") << i;
            EXPECT_TRUE(label->isClickThrough) << i;
        }

        // The whole knob lies in its panel, above the button row.
        CRectangle const r = knob->viewArea->totalRect;
        EXPECT_EQ(r.width, 70);
        EXPECT_EQ(r.height, 74);
        CRectangle const panel = std::string(k.path).starts_with("panel-left") ? left : right;
        EXPECT_GE(r.x, panel.x);
        EXPECT_LE(r.x + r.width, panel.x + panel.width);
        EXPECT_GT(r.y, panel.y + 20); // below the caption
        EXPECT_LE(r.y + r.height, buttons.y);
        // Neighbours in a row: the rings that take the pointer never meet.
        if (previous && previous->viewArea->totalRect.y == r.y) {
            double const gap = EditorViewKnobCentre(knob).first - EditorViewKnobCentre(previous).first;
            EXPECT_GT(gap, knob->outerRadiusPixels + previous->outerRadiusPixels);
        }
        previous = knob;
    }

    // A host value reaches its knob: the drawn value is the parameter's
    // normalised one, each EQ knob its own band.
    for (EditorViewKnob const& k : EditorViewKnobs) {
        SCOPED_TRACE(k.path);
        double const normalized = 0.1 + 0.07 * double(k.id);
        ASSERT_EQ(effect->setParamNormalized(k.id, normalized), kResultTrue);
    }
    runLoopFor(0.1);
    showFrame();
    for (EditorViewKnob const& k : EditorViewKnobs) {
        SCOPED_TRACE(k.path);
        EXPECT_NEAR(EditorViewKnobAt(root, k)->value, 0.1 + 0.07 * double(k.id), 1e-6);
    }

    // Each knob's hint in the status line under the pointer.
    CWindowRenderer* renderer = rendererOf(view);
    auto* status = dynamic_cast<CTextView*>(root->findObject(CString("ui.main-window.window-status.label")));
    ASSERT_NE(status, nullptr);
    for (EditorViewKnob const& k : EditorViewKnobs) {
        SCOPED_TRACE(k.path);
        auto [x, y] = EditorViewKnobCentre(EditorViewKnobAt(root, k));
        CAttributeMap m;
        m[CString("x")] = x;
        m[CString("y")] = y;
        ASSERT_EQ(renderer->runEvent("mouse-move", m), 0);
        status->editor->update();
        ASSERT_EQ(status->editor->getParagraphCount(), 1);
        CString const hint = root->findObject(CString("ui.main-window.") + k.path)->getStringAttribute("hint");
        EXPECT_FALSE(hint.isEmpty());
        EXPECT_EQ(narrow(status->editor->getParagraph(0)->text), narrow(hint));
    }
}

// Hovering a knob shows its scale: the labels' backdrop is centred on the
// knob's body, and each of the five texts, from the parameter's minimum
// to its maximum, can be read whole where its label sits: on the arc, or
// moved inward to the window's edge where the arc would take it across
// (no knob of the main window sits that close to it).
TEST_F(ProductEditorView, EachKnobsScaleShowsItsRangeAroundTheKnob)
{
    CObject* root = openShownRoot();
    for (EditorViewKnob const& k : EditorViewKnobs) {
        SCOPED_TRACE(k.path);
        CKnob* knob = EditorViewKnobAt(root, k);
        ASSERT_NE(knob, nullptr);
        CKnobLabels* labels = knob->labels.get();
        ASSERT_NE(labels, nullptr);
        auto const [cx, cy] = EditorViewKnobCentre(knob);
        CRectangle const area = labels->viewArea->totalRect;
        EXPECT_NEAR(area.x + area.width / 2, cx, 1.0);
        EXPECT_NEAR(area.y + area.height / 2, cy, 1.0);
        CParamBridge const* bridge = knob->uiParam->getBridge();
        ASSERT_NE(bridge, nullptr);
        ASSERT_EQ(labels->labels.getItemCount(), 5);
        std::set<std::string> texts;
        int movedToEdge = 0;
        for (int i = 0; i < 5; ++i) {
            auto* text = dynamic_cast<CTextView*>(labels->labels[i]->findObject(CString(".text")));
            ASSERT_NE(text, nullptr) << i;
            // The text's box is wider than its label's place and centred on
            // it; nothing cuts it, and it lies wholly inside the window.
            CRectangle const place = labels->labels[i]->viewArea->totalRect;
            CRectangle const box = text->viewArea->totalRect, seen = text->viewArea->clipRect;
            EXPECT_GE(box.width, 30) << i;
            EXPECT_NEAR(box.x + box.width / 2, place.x + place.width / 2, 1.0) << i;
            EXPECT_NEAR(seen.height, box.height, 1e-9) << i;
            EXPECT_NEAR(seen.width, box.width, 1e-9) << i;
            EXPECT_GE(box.x, -1e-3) << i;
            EXPECT_GE(box.y, -1e-3) << i;
            EXPECT_LE(box.x + box.width, EditorViewWidth + 1e-3) << i;
            EXPECT_LE(box.y + box.height, EditorViewHeight + 1e-3) << i;
            // Away from the window's edges a label keeps its place on the arc.
            bool const atEdge = box.x < 1e-3 || box.x + box.width > EditorViewWidth - 1e-3;
            if (!atEdge) {
                double const dx = place.x + place.width / 2 - (area.x + area.width / 2);
                double const dy = place.y + place.height / 2 - (area.y + area.height / 2);
                EXPECT_NEAR(std::hypot(dx, dy), labels->radius, 1e-3) << i;
            }
            movedToEdge += atEdge;
            texts.insert(narrow(text->getStringAttribute("title")));
        }
        EXPECT_EQ(texts.size(), 5u);
        EXPECT_EQ(movedToEdge, k.scaleAtWindowEdge);
        auto const titleOf = [&](int i) {
            return narrow(labels->labels[i]->findObject(CString(".text"))->getStringAttribute("title"));
        };
        EXPECT_EQ(titleOf(0), narrow(bridge->convertAutomationToStringValue(0.0, 0, 2)));
        EXPECT_EQ(titleOf(4), narrow(bridge->convertAutomationToStringValue(1.0, 0, 2)));
    }
}

// Time's scale names the values at the knob's quarter turns: the time
// converter's square law gives 200 + 9800 * t * t ms there, so the marks
// are uneven numbers that lie where the pointer stands for them.
TEST_F(ProductEditorView, TimesScaleNamesTheValuesAtTheKnobsQuarterTurns)
{
    CObject* root = openShownRoot();
    CKnob* knob = EditorViewKnobAt(root, EditorViewKnobs[2]);
    ASSERT_NE(knob, nullptr);
    CKnobLabels* labels = knob->labels.get();
    ASSERT_NE(labels, nullptr);
    std::vector<std::string> texts;
    for (int i = 0; i < labels->labels.getItemCount(); ++i)
        texts.push_back(narrow(labels->labels[i]->findObject(CString(".text"))->getStringAttribute("title")));
    EXPECT_EQ(texts, (std::vector<std::string>{"200", "813", "2650", "5713", "10000"}));
}

TEST_F(ProductEditorView, DraggingTheTimeKnobIsOneEditGestureForTheHost)
{
    CAudioWrapperVST3Editor* view = nullptr;
    CObject* root = openShownRoot(&view);
    EditorViewKnob const& time = EditorViewKnobs[2];
    CKnob* knob = EditorViewKnobAt(root, time);
    ASSERT_NE(knob, nullptr);
    double const before = effect->getParamNormalized(time.id);
    CWindowRenderer* renderer = rendererOf(view);
    auto [x, y] = EditorViewKnobCentre(knob);
    auto const pointer = [renderer](char const* event, double px, double py, int down) {
        CAttributeMap m;
        m[CString("x")] = px;
        m[CString("y")] = py;
        m[CString("button")] = int('L');
        if (down >= 0)
            m[CString("is-button-down")] = down;
        ASSERT_EQ(renderer->runEvent(event, m), 0);
    };
    handler.calls.clear();
    pointer("mouse-button", x, y, 1);
    EXPECT_EQ(knob->dragMode, CKnob::DragLinear);
    for (int step = 1; step <= 4; ++step) {
        pointer("mouse-move", x, y - 10 * step, -1);
        runLoopFor(0.05);
    }
    pointer("mouse-button", x, y - 40, 0);
    runLoopFor(0.1);
    EXPECT_EQ(knob->dragMode, CKnob::DragNone);

    double const after = effect->getParamNormalized(time.id);
    EXPECT_GT(after, before);
    EXPECT_NEAR(knob->value, after, 1e-6);
    std::string const id = std::to_string(time.id);
    ASSERT_GE(handler.calls.size(), 3u);
    EXPECT_EQ(handler.calls.front(), "begin " + id);
    EXPECT_EQ(handler.calls.back(), "end " + id);
    for (size_t i = 1; i + 1 < handler.calls.size(); ++i)
        EXPECT_TRUE(handler.calls[i].starts_with("perform " + id + " ")) << handler.calls[i];
    // The last perform carries the value the host holds now.
    char last[64];
    std::snprintf(last, sizeof last, "perform %s %f", id.c_str(), after);
    EXPECT_EQ(handler.calls[handler.calls.size() - 2], last);
}

namespace {

CReadOut* EditorViewReadOutAt(CObject* root, EditorViewKnob const& k)
{
    return dynamic_cast<CReadOut*>(root->findObject(CString("ui.main-window.") + k.path + ".knob-base.readout"));
}

// What the parameter's converter says for the knob's element now.
std::string EditorViewParamText(CKnob* knob)
{
    CString text;
    knob->uiParam->getStringValue(knob->element, text, -1, -1, 0);
    return narrow(text);
}

} // namespace

// Each knob's name under it in the caption colour, on one line inside its
// box; every caption lies in the window, clear of the knobs, the read-outs,
// the other captions, the panels' titles and button rows and the status
// line. With ZIQ_EDITOR_PNG set, the window as shown is written there.
TEST_F(ProductEditorView, EachKnobsCaptionNamesItClearOfEveryOtherView)
{
    CObject* root = openShownRoot();
    if (char const* png = std::getenv("ZIQ_EDITOR_PNG")) {
        CPlatHeadlessTarget const& shown = backend().getWindows()[0]->getTarget();
        CLinearBitmap copy;
        ASSERT_EQ(copy.resize(shown.getWidth(), shown.getHeight()), 0);
        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
                std::copy_n(shown.getPixel(x, y), 3, copy.getPixel(x, y));
        EXPECT_TRUE(writePng(png, copy));
    }
    char const* const names[] = {"Pre-delay", "Space", "Time", "Width",  "Low damp", "High damp",
                                 "Low",       "Mid",   "High", "Reverb", "Dry"};
    auto const rectOf = [root](std::string const& path) {
        auto* v = dynamic_cast<CView*>(root->findObject(CString("ui.main-window.") + path.c_str()));
        EXPECT_NE(v, nullptr) << path;
        return v ? v->viewArea->totalRect : CRectangle();
    };
    std::vector<std::pair<std::string, CRectangle>> others;
    for (char const* path :
         {"panel-left-cell.panel-left.caption", "panel-left-cell.panel-left.buttons",
          "panel-right-cell.panel-right.caption", "panel-right-cell.panel-right.button-row", "window-status"})
        others.emplace_back(path, rectOf(path));
    for (EditorViewKnob const& k : EditorViewKnobs) {
        others.emplace_back(std::string(k.path) + " knob", EditorViewKnobAt(root, k)->viewArea->totalRect);
        others.emplace_back(std::string(k.path) + " read-out", EditorViewReadOutAt(root, k)->viewArea->totalRect);
        others.emplace_back(std::string(k.path) + ".caption", rectOf(std::string(k.path) + ".caption"));
    }
    auto const overlap = [](CRectangle const& a, CRectangle const& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    for (size_t i = 0; i < std::size(EditorViewKnobs); ++i) {
        EditorViewKnob const& k = EditorViewKnobs[i];
        SCOPED_TRACE(k.path);
        auto* caption = dynamic_cast<CTextView*>(root->findObject(CString("ui.main-window.") + k.path + ".caption"));
        ASSERT_NE(caption, nullptr);
        EXPECT_TRUE(caption->isClickThrough);
        EXPECT_EQ(narrow(caption->getStringAttribute("font-name")), "shared::font.small");
        caption->editor->update();
        ASSERT_EQ(caption->editor->getParagraphCount(), 1);
        EXPECT_EQ(narrow(caption->editor->getParagraph(0)->text), names[i]);
        EXPECT_EQ(caption->editor->getParagraph(0)->lines.getItemCount(), 1);
        double textWidth = 0, textHeight = 0;
        caption->editor->getTextSize(textWidth, textHeight);
        CRectangle const r = caption->viewArea->totalRect;
        EXPECT_LE(textWidth, r.width);
        EXPECT_LE(textHeight, r.height + 1e-9);
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.x + r.width, EditorViewWidth);
        EXPECT_LE(r.y + r.height, EditorViewHeight);
        // Under its own knob, centred on it.
        CRectangle const kr = EditorViewKnobAt(root, k)->viewArea->totalRect;
        EXPECT_GE(r.y, kr.y + kr.height);
        EXPECT_NEAR(r.x + r.width / 2, kr.x + kr.width / 2, 1.0);
        for (auto const& [name, other] : others) {
            if (name != std::string(k.path) + ".caption") {
                EXPECT_FALSE(overlap(r, other)) << name;
            }
        }
    }
    // The settings button lies whole inside the window and its status line.
    CRectangle const settings = rectOf("window-status.settings"), status = rectOf("window-status");
    EXPECT_GE(settings.x, status.x);
    EXPECT_GE(settings.y, status.y);
    EXPECT_LE(settings.x + settings.width, status.x + status.width);
    EXPECT_LE(settings.y + settings.height, status.y + status.height);
    EXPECT_LE(status.y + status.height, EditorViewHeight);
}

namespace {

// The part of a text view its text covers, in window pixels: the text's
// size placed in the view's box as its alignment puts it.
CRectangle EditorViewInkOf(CTextView* text)
{
    text->editor->update();
    double width = 0, height = 0;
    text->editor->getTextSize(width, height);
    CRectangle const box = text->viewArea->totalRect;
    CString const align = text->getStringAttribute("text-alignment");
    double const x = align == CString("left")    ? box.x
                     : align == CString("right") ? box.x + box.width - width
                                                 : box.x + (box.width - width) / 2;
    CString const alignV = text->getStringAttribute("text-alignment-v");
    double const y = alignV == CString("top") ? box.y : box.y + (box.height - height) / 2;
    return CRectangle{x, y, width, height};
}

} // namespace

// Each knob's scale as hovering shows it: every label's text lies inside
// the knob's panel, clear of the other knobs' rings and read-outs, of every
// caption and of the knob's other labels.
TEST_F(ProductEditorView, EachKnobsScaleStaysInItsPanelClearOfOtherViews)
{
    CAudioWrapperVST3Editor* view = nullptr;
    CObject* root = openShownRoot(&view);
    CWindowRenderer* renderer = rendererOf(view);
    auto const textAt = [root](std::string const& path) {
        auto* t = dynamic_cast<CTextView*>(root->findObject(CString("ui.main-window.") + path.c_str()));
        EXPECT_NE(t, nullptr) << path;
        return t;
    };
    auto const overlap = [](CRectangle const& a, CRectangle const& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    // What no label may touch: the panels' titles, each knob's caption and
    // read-out, and each knob's ring (the square round it).
    std::vector<std::pair<std::string, CRectangle>> others;
    for (char const* path : {"panel-left-cell.panel-left.caption", "panel-right-cell.panel-right.caption"})
        others.emplace_back(path, EditorViewInkOf(textAt(path)));
    for (EditorViewKnob const& k : EditorViewKnobs) {
        CKnob* knob = EditorViewKnobAt(root, k);
        ASSERT_NE(knob, nullptr);
        auto const [cx, cy] = EditorViewKnobCentre(knob);
        double const ring = knob->outerRadiusPixels;
        others.emplace_back(std::string(k.path) + " ring", CRectangle{cx - ring, cy - ring, 2 * ring, 2 * ring});
        others.emplace_back(std::string(k.path) + " caption",
                            EditorViewInkOf(textAt(std::string(k.path) + ".caption")));
        others.emplace_back(std::string(k.path) + " read-out", EditorViewReadOutAt(root, k)->viewArea->totalRect);
    }
    for (EditorViewKnob const& k : EditorViewKnobs) {
        SCOPED_TRACE(k.path);
        CKnob* knob = EditorViewKnobAt(root, k);
        auto const [cx, cy] = EditorViewKnobCentre(knob);
        CAttributeMap m;
        m[CString("x")] = cx;
        m[CString("y")] = cy;
        ASSERT_EQ(renderer->runEvent("mouse-move", m), 0);
        runLoopFor(0.3);
        CKnobLabels* labels = knob->labels.get();
        ASSERT_NE(labels, nullptr);
        EXPECT_NEAR(labels->getDoubleAttribute("opacity"), 1.0, 1e-6); // shown
        std::string const panelPath = std::string(k.path).substr(0, std::string(k.path).find(".knobs"));
        CRectangle const panel =
            dynamic_cast<CView*>(root->findObject(CString("ui.main-window.") + panelPath.c_str()))->viewArea->totalRect;
        std::vector<CRectangle> inks;
        for (int i = 0; i < labels->labels.getItemCount(); ++i) {
            auto* text = dynamic_cast<CTextView*>(labels->labels[i]->findObject(CString(".text")));
            ASSERT_NE(text, nullptr) << i;
            CRectangle const ink = EditorViewInkOf(text);
            std::string const title = narrow(text->getStringAttribute("title"));
            SCOPED_TRACE(title);
            EXPECT_GE(ink.x, panel.x);
            EXPECT_GE(ink.y, panel.y);
            EXPECT_LE(ink.x + ink.width, panel.x + panel.width);
            EXPECT_LE(ink.y + ink.height, panel.y + panel.height);
            for (auto const& [name, other] : others) {
                // The knob's own ring and read-out are what its scale is around.
                if (name != std::string(k.path) + " ring" && name != std::string(k.path) + " read-out") {
                    EXPECT_FALSE(overlap(ink, other)) << name;
                }
            }
            for (CRectangle const& before : inks)
                EXPECT_FALSE(overlap(ink, before));
            inks.push_back(ink);
        }
    }
}

TEST_F(ProductEditorView, EachKnobsReadOutShowsItsParametersTextInsideTheKnob)
{
    CObject* root = openShownRoot();
    for (EditorViewKnob const& k : EditorViewKnobs) {
        SCOPED_TRACE(k.path);
        CKnob* knob = EditorViewKnobAt(root, k);
        CReadOut* readout = EditorViewReadOutAt(root, k);
        ASSERT_NE(knob, nullptr);
        ASSERT_NE(readout, nullptr);
        ASSERT_NE(readout->uiParam, nullptr);
        ASSERT_NE(readout->uiParam->getBridge(), nullptr);
        EXPECT_EQ(narrow(readout->uiParam->getBridge()->getFullName()), k.bridge);
        EXPECT_EQ(readout->element, k.element);
        EXPECT_FALSE(readout->getIsDisabled());
        EXPECT_FALSE(readout->isClickThrough);
        EXPECT_FALSE(EditorViewParamText(knob).empty());
        EXPECT_FALSE(readout->getStringAttribute("title").isEmpty());
        // Digits and the letters of every unit, so that a unit of another
        // kind reaches the parsing whole.
        EXPECT_EQ(narrow(readout->getStringAttribute("accept-chars")), "0123456789.,- mMsShHzZkKdDbB%");
        EXPECT_EQ(readout->getIntAttribute("max-paragraph-length"), 12);
        EXPECT_EQ(narrow(readout->getStringAttribute("tab-group")), "knobs");
        // Below the knob's centre, inside the knob's own rectangle.
        CRectangle const r = readout->viewArea->totalRect, kr = knob->viewArea->totalRect;
        EXPECT_EQ(r.width, 52);
        EXPECT_GT(r.height, 0);
        EXPECT_GE(r.x, kr.x);
        EXPECT_LE(r.x + r.width, kr.x + kr.width);
        EXPECT_GT(r.y, EditorViewKnobCentre(knob).second);
        EXPECT_LE(r.y + r.height, kr.y + kr.height);
    }

    // A value the host sets shows as the host's text for it with the
    // parameter's unit; a second and more in seconds, kilohertz as such.
    struct {
        int knob;
        char const* hostText; // as the host types it, in the parameter's unit
        char const* shown;
    } const cases[] = {
        {0, "50", "50.0 ms"},  {0, "10", "10.0 ms"},    {0, "150", "150 ms"},    {1, "70", "70.0 ms"},
        {2, "3000", "3.00 s"}, {2, "10000", "10.0 s"},  {2, "700", "700 ms"},    {3, "75", "75.0 %"},
        {4, "20", "20.0 Hz"},  {4, "1000", "1.00 kHz"}, {5, "7000", "7.00 kHz"}, {5, "21000", "21.0 kHz"},
        {6, "-6", "-6.0 dB"},  {8, "12", "12.0 dB"},    {9, "-6", "-6.0 dB"},    {10, "0", "0.0 dB"},
    };
    for (auto const& c : cases) {
        EditorViewKnob const& k = EditorViewKnobs[c.knob];
        SCOPED_TRACE(std::string(k.path) + " " + c.hostText);
        String128 typed = {};
        for (int i = 0; c.hostText[i]; ++i)
            typed[i] = char16(c.hostText[i]);
        ParamValue normalized = -1;
        ASSERT_EQ(effect->getParamValueByString(k.id, typed, normalized), kResultTrue);
        ASSERT_EQ(effect->setParamNormalized(k.id, normalized), kResultTrue);
        runLoopFor(0.1);
        CReadOut* readout = EditorViewReadOutAt(root, k);
        EXPECT_EQ(narrow(readout->getStringAttribute("title")), c.shown);
        readout->editor->update();
        EXPECT_EQ(narrow(readout->editor->getParagraph(0)->text), c.shown);
    }
}

TEST_F(ProductEditorView, TypingIntoTimesReadOutIsOneEditForTheHostAndEscapeWritesNothing)
{
    CAudioWrapperVST3Editor* view = nullptr;
    CObject* root = openShownRoot(&view);
    EditorViewKnob const& time = EditorViewKnobs[2];
    CKnob* knob = EditorViewKnobAt(root, time);
    CReadOut* readout = EditorViewReadOutAt(root, time);
    ASSERT_NE(knob, nullptr);
    ASSERT_NE(readout, nullptr);
    CWindowRenderer* renderer = rendererOf(view);
    handler.calls.clear();
    clickOn(renderer, readout);
    CReadOut* box = editBoxOf(readout);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isFocused);
    EXPECT_EQ(narrow(box->getStringAttribute("title")), "3.00 s");
    // The on-screen keyboard opens beside the box, in a window of its own.
    EXPECT_EQ(backend().getWindows().size(), 2u);
    EXPECT_TRUE(handler.calls.empty()) << handler.calls.front();
    typeKeys(box, "1.5");
    pressKey(box, KeyEnter);
    runLoopFor(0.1);
    EXPECT_EQ(editBoxOf(readout), nullptr);
    std::string const id = std::to_string(time.id);
    ASSERT_GE(handler.calls.size(), 3u);
    EXPECT_EQ(handler.calls.front(), "begin " + id);
    EXPECT_EQ(handler.calls.back(), "end " + id);
    for (size_t i = 1; i + 1 < handler.calls.size(); ++i)
        EXPECT_TRUE(handler.calls[i].starts_with("perform " + id + " ")) << handler.calls[i];
    EXPECT_EQ(std::count_if(handler.calls.begin(), handler.calls.end(),
                            [](std::string const& c) { return c.starts_with("begin "); }),
              1);
    double const after = effect->getParamNormalized(time.id);
    char last[64];
    std::snprintf(last, sizeof last, "perform %s %f", id.c_str(), after);
    EXPECT_EQ(handler.calls[handler.calls.size() - 2], last);
    // The bare number is read in the unit shown (seconds); the echo shows
    // the parameter's own text with its unit, the knob follows.
    EXPECT_EQ(EditorViewParamText(knob), "1500");
    std::string const shown = "1.50 s";
    EXPECT_EQ(narrow(readout->getStringAttribute("title")), shown);
    EXPECT_NEAR(knob->value, after, 1e-6);

    // The text as shown, Enter pressed without a change, writes nothing.
    handler.calls.clear();
    clickOn(renderer, readout);
    box = editBoxOf(readout);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(narrow(box->getStringAttribute("title")), shown);
    pressKey(box, KeyEnter);
    runLoopFor(0.1);
    EXPECT_EQ(editBoxOf(readout), nullptr);
    EXPECT_TRUE(handler.calls.empty()) << handler.calls.front();
    EXPECT_EQ(narrow(readout->getStringAttribute("title")), shown);

    // Escape closes the box and writes nothing.
    handler.calls.clear();
    clickOn(renderer, readout);
    box = editBoxOf(readout);
    ASSERT_NE(box, nullptr);
    pressKey(box, '3');
    pressKey(box, KeyEscape);
    runLoopFor(0.1);
    EXPECT_EQ(editBoxOf(readout), nullptr);
    EXPECT_TRUE(handler.calls.empty()) << handler.calls.front();
    EXPECT_DOUBLE_EQ(effect->getParamNormalized(time.id), after);
    EXPECT_EQ(narrow(readout->getStringAttribute("title")), shown);
}

// The instance's name at the status line's left end: "Unnamed instance"
// for an empty name; a click opens the edit box over it, and the typed name
// (only the accepted characters) is written once, as one undo step.
TEST_F(ProductEditorView, TheInstanceNameShowsInTheStatusLineAndTypingRenamesItInOneStep)
{
    CAudioWrapperVST3Editor* view = openView(&frame);
    CObject* root = view->getEditorRoot();
    CReadOut* name = instanceNameOf(view);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(name->uiParam, nullptr);
    ASSERT_NE(name->uiParam->getBridge(), nullptr);
    EXPECT_EQ(narrow(name->uiParam->getBridge()->getFullName()), "ui.instance-name-bridge");
    EXPECT_EQ(name->element, 0);
    EXPECT_FALSE(name->getIsDisabled());
    EXPECT_EQ(name->getIntAttribute("max-paragraph-length"), 18);
    // In the status line, beside the hint's label and the settings button,
    // never over them.
    CRectangle const r = name->viewArea->totalRect;
    auto const areaOf = [root](char const* path) {
        return dynamic_cast<CView*>(root->findObject(CString(path)))->viewArea->totalRect;
    };
    CRectangle const label = areaOf("ui.main-window.window-status.label");
    CRectangle const settings = areaOf("ui.main-window.window-status.settings");
    EXPECT_EQ(r.x, 8);
    EXPECT_EQ(r.y, 191);
    EXPECT_EQ(r.width, 110);
    EXPECT_EQ(r.height, 20);
    EXPECT_LE(r.x + r.width, label.x);
    EXPECT_LE(label.x + label.width, settings.x);

    auto const valueText = [name]() {
        CString text;
        name->uiParam->getStringValue(0, text, -1, -1, 0);
        return narrow(text);
    };
    auto* undo = dynamic_cast<CAudioParamUndo*>(effect->getEditorLink());
    ASSERT_NE(undo, nullptr);
    auto const undoSteps = [undo]() {
        CSyncKeeper hold(undo->undoSync);
        return undo->history ? undo->history->getStepCount() : 0;
    };
    // An empty name reads "Unnamed instance".
    name->uiParam->startChange(false, -1, nullptr);
    name->uiParam->setStringValue(0, CString(""), 0);
    name->uiParam->finishChange();
    runLoopFor(0.1);
    ASSERT_EQ(valueText(), "");
    EXPECT_EQ(narrow(name->getStringAttribute("title")), "Unnamed instance");

    int const steps = undoSteps();
    CWindowRenderer* renderer = rendererOf(view);
    clickOn(renderer, name);
    CReadOut* box = editBoxOf(name);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isFocused);
    // Brackets are refused: a name is never markup.
    typeKeys(box, "Studio [B] 2, take #3!");
    pressKey(box, KeyEnter);
    runLoopFor(0.1);
    EXPECT_EQ(editBoxOf(name), nullptr);
    EXPECT_EQ(valueText(), "Studio B 2, take #");
    EXPECT_EQ(narrow(name->getStringAttribute("title")), "Studio B 2, take #");
    EXPECT_EQ(undoSteps(), steps + 1);

    // Escape keeps the name.
    clickOn(renderer, name);
    box = editBoxOf(name);
    ASSERT_NE(box, nullptr);
    typeKeys(box, "x");
    pressKey(box, KeyEscape);
    runLoopFor(0.1);
    EXPECT_EQ(valueText(), "Studio B 2, take #");
    EXPECT_EQ(undoSteps(), steps + 1);
}

// The on-screen keyboard that the name's edit box opens, clicked in its own
// window: letters in upper case while caps lock is on, in lower case after
// a click on "CAPS", "Bkspace" takes one back, and "OK" commits the name.
TEST_F(ProductEditorView, TheOnScreenKeyboardsKeysTypeIntoTheNameWithCapsLock)
{
    CAudioWrapperVST3Editor* view = openView(&frame);
    CReadOut* name = instanceNameOf(view);
    ASSERT_NE(name, nullptr);
    clickOn(rendererOf(view), name);
    CReadOut* box = editBoxOf(name);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(backend().getWindows().size(), 2u);
    CPlatHeadlessWindow* window = backend().getWindows()[1];
    CObject* renderer = box->findObject(box->localPopupWindow);
    ASSERT_NE(renderer, nullptr);
    CObject* keyboard = renderer->getParent();
    // A click at the key's centre, as the keyboard's window reports it.
    auto const clickKey = [&](char const* path) {
        auto* key = dynamic_cast<CView*>(keyboard->findObject(keyboard->getFullName() + CString(path)));
        ASSERT_NE(key, nullptr) << path;
        CRectangle const r = key->viewArea->totalRect;
        double const x = window->x + r.x + r.width / 2, y = window->y + r.y + r.height / 2;
        CPlatEventParams move;
        move.setDouble("x", x);
        move.setDouble("y", y);
        window->deliver("mouse-move", &move);
        for (int down : {1, 0}) {
            CPlatEventParams p;
            p.setDouble("x", x);
            p.setDouble("y", y);
            p.setInt("button", 76);
            p.setInt("is-button-down", down);
            p.setInt("is-button-l", down);
            window->deliver("mouse-button", &p);
        }
        drainLoop();
    };
    auto const fieldText = [&box]() {
        box->editor->update();
        return narrow(box->editor->getParagraph(0)->text);
    };
    clickKey(".main.alpha.key-Q");
    EXPECT_EQ(fieldText(), "Q");
    clickKey(".main.alpha.caps");
    clickKey(".main.alpha.key-Q");
    clickKey(".main.alpha.key-space");
    clickKey(".main.digits.key-7");
    clickKey(".main.alpha.key-Z");
    EXPECT_EQ(fieldText(), "Qq 7z");
    clickKey(".main.special.key-bkspace");
    EXPECT_EQ(fieldText(), "Qq 7");
    clickKey(".main.special.key-ok");
    runLoopFor(0.1);
    EXPECT_EQ(editBoxOf(name), nullptr);
    EXPECT_EQ(narrow(name->getStringAttribute("title")), "Qq 7");
}

TEST_F(ProductEditorView, EachButtonsLabelShowsItsTitleInsideTheButton)
{
    CAudioWrapperVST3Editor* view = openView(&frame);
    drainLoop();
    showFrame();
    CObject* window = view->getEditorRoot()->findObject(CString("ui.main-window"));
    ASSERT_NE(window, nullptr);
    auto const textOf = [](CTextView* label) -> std::string {
        label->editor->update();
        int const n = label->editor->getParagraphCount();
        return n == 0 ? "" : n == 1 ? narrow(label->editor->getParagraph(0)->text) : "<paragraphs>";
    };
    char const* const right = "panel-right-cell.panel-right.button-row";
    char const* const left = "panel-left-cell.panel-left.buttons";
    struct {
        char const* row; // below "ui.main-window."
        char const* button;
        char const* title;
    } const cases[] = {{right, "bypass", "Bypass"},
                       {right, "drymute", "Dry mute"},
                       {right, "mode", "Mode..."},
                       {right, "reset", "Reset"},
                       {left, "history.button-undo", "Undo"},
                       {left, "history.button-select", "Log"},
                       {left, "history.button-redo", "Redo"}};
    CPlatHeadlessTarget const& shown = backend().getWindows()[0]->getTarget();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.button);
        CObject* row = window->findObject(CString(".") + c.row);
        ASSERT_NE(row, nullptr);
        auto* button = dynamic_cast<CButton*>(row->findObject(CString(".") + c.button));
        ASSERT_NE(button, nullptr);
        auto* label = dynamic_cast<CTextView*>(button->findObject(CString(".label")));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isClickThrough);
        EXPECT_EQ(textOf(label), c.title);
        CRectangle const b = button->viewArea->totalRect, l = label->viewArea->totalRect;
        EXPECT_GE(l.x, b.x);
        EXPECT_GE(l.y, b.y);
        EXPECT_LE(l.x + l.width, b.x + b.width);
        EXPECT_LE(l.y + l.height, b.y + b.height);
        // The text is drawn light on the dark button: "ButtonText".
        int light = 0;
        for (int y = int(l.y); y < int(l.y + l.height); ++y)
            for (int x = int(l.x); x < int(l.x + l.width); ++x) {
                uint8_t const* p = shown.getPixel(x, y);
                light += p[0] + p[1] + p[2] > 3 * 0xa0 ? 1 : 0;
            }
        // Undo and redo are off while there is nothing to undo or redo.
        if (!*c.title) {
            EXPECT_EQ(light, 0);
        } else if (!button->getIsDisabled()) {
            EXPECT_GT(light, 20);
        }
        // Inside its row and clear of every button before it.
        CRectangle const r = dynamic_cast<CView*>(row)->viewArea->totalRect;
        EXPECT_GE(b.x, r.x);
        EXPECT_GE(b.y, r.y);
        EXPECT_LE(b.x + b.width, r.x + r.width);
        EXPECT_LE(b.y + b.height, r.y + r.height);
        for (auto const& before : cases) {
            if (&before == &c)
                break;
            CRectangle const o =
                dynamic_cast<CView*>(window->findObject(CString(".") + before.row + "." + before.button))
                    ->viewArea->totalRect;
            EXPECT_TRUE(b.x >= o.x + o.width || o.x >= b.x + b.width || b.y >= o.y + o.height || o.y >= b.y + b.height)
                << before.button;
            // Neighbours in a row keep a gap: two buttons touching read as one.
            if (before.row == c.row && b.y < o.y + o.height && o.y < b.y + b.height) {
                EXPECT_GE(std::max(b.x - (o.x + o.width), o.x - (b.x + b.width)), 2.0) << before.button;
            }
        }
        // A new title reaches the label.
        ASSERT_EQ(button->setAttribute("title", "Changed", true), 0);
        EXPECT_EQ(textOf(label), "Changed");
    }
}

TEST_F(ProductEditorView, AnErrorOpensTheMessageWindowWithItsTextsAsGiven)
{
    CAudioWrapperVST3Editor* view = openView(&frame);
    drainLoop();
    showFrame();
    auto* main = dynamic_cast<CView*>(view->getEditorRoot()->findObject(CString("ui.main-window")));
    ASSERT_NE(main, nullptr);
    auto const textOf = [](CObject* o) -> std::string {
        auto* t = dynamic_cast<CTextView*>(o);
        if (!t)
            return "<no text view>";
        t->editor->update();
        return t->editor->getParagraphCount() == 1 ? narrow(t->editor->getParagraph(0)->text) : "<paragraphs>";
    };
    // Braces, markup-like brackets and a link stay as they are.
    char const* const message = "Unable to load {*/ui.style is-shadow-hidden} {/^ title} %1";
    int const before = main->getChildCount();
    main->showError(CString(message), CString("{full-name}"), true);
    drainLoop();
    ASSERT_EQ(main->getChildCount(), before + 1);
    auto* w = dynamic_cast<CWinErrorMessage*>(main->getChild(before));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isWindowDraggable);
    EXPECT_TRUE(w->getBoolAttribute("is-modal-window"));
    EXPECT_EQ(textOf(w->findObject(CString(".c.frame.message"))), message);
    EXPECT_EQ(textOf(w->findObject(CString(".window-title.label"))), "{full-name}");
    EXPECT_EQ(textOf(w->findObject(CString(".c.buttons.copy-to-clipboard.label"))), "Copy to clipboard");
    EXPECT_EQ(textOf(w->findObject(CString(".c.buttons.close.label"))), "Close");
    EXPECT_EQ(w->findObject(CString(".c.buttons.copy-to-clipboard"))->getIntAttribute("is-hidden"), 0);
    showFrame();
    ASSERT_EQ(backend().getWindows().size(), 2u);
    CPlatHeadlessWindow* shown = backend().getWindows()[1];
    EXPECT_GE(shown->width, 300);
    EXPECT_GT(shown->height, 28 + 34);

    // The lower close button closes it.
    CObject* closeButton = w->findObject(CString(".c.buttons.close"));
    ASSERT_NE(closeButton, nullptr);
    CAttributeMap params;
    ASSERT_EQ(closeButton->runEvent("mouse-press", params), 0);
    ASSERT_EQ(closeButton->runEvent("mouse-release", params), 0);
    drainLoop();
    runLoopFor(0.2);
    EXPECT_EQ(main->getChildCount(), before);
    EXPECT_EQ(backend().getWindows().size(), 1u);
}

// Building, drawing and hovering the whole editor, with an edit box and the
// on-screen keyboard open, asks every view only for the colours its images
// and palette have: the log has no complaint.
TEST_F(ProductEditorView, LoadingAndDrawingTheEditorLogsNoColourComplaint)
{
    ziq::test::RecordingConsole log;
    CAudioWrapperVST3Editor* view = openView(&frame);
    drainLoop();
    showFrame();
    CWindowRenderer* renderer = rendererOf(view);
    for (auto [x, y] : {std::pair{190, 60}, std::pair{49, 167}, std::pair{352, 168}, std::pair{760, 203}}) {
        CAttributeMap m;
        m[CString("x")] = x;
        m[CString("y")] = y;
        EXPECT_EQ(renderer->runEvent("mouse-move", m), 0);
        showFrame();
    }
    // The edit box and the on-screen keyboard's window as well.
    CReadOut* name = instanceNameOf(view);
    ASSERT_NE(name, nullptr);
    clickOn(renderer, name);
    ASSERT_NE(editBoxOf(name), nullptr);
    EXPECT_EQ(backend().getWindows().size(), 2u);
    runLoopFor(0.1);
    backend().flushPaints();
    // And the mode editor, with a knob hovered.
    CWinDrag* mode = openModeEditor(view);
    ASSERT_NE(mode, nullptr);
    auto* knob = dynamic_cast<CKnob*>(mode->findObject(CString(".c.knobs.row.knob#2.knob-base")));
    ASSERT_NE(knob, nullptr);
    CPlatHeadlessWindow* own = backend().getWindows().back();
    auto [kx, ky] = EditorViewKnobCentre(knob);
    CPlatEventParams move;
    move.setDouble("x", own->x + kx);
    move.setDouble("y", own->y + ky);
    own->deliver("mouse-move", &move);
    runLoopFor(0.3);
    backend().flushPaints();
    // The settings window and an error message: their close buttons draw
    // the close mark in the second slot too.
    CObject* settings = view->getEditorRoot()->findObject(CString("ui.main-window.window-status.settings"));
    ASSERT_NE(settings, nullptr);
    CAttributeMap press;
    EXPECT_EQ(settings->runEvent("mouse-press", press), 0);
    EXPECT_EQ(settings->runEvent("mouse-release", press), 0);
    auto* main = dynamic_cast<CView*>(view->getEditorRoot()->findObject(CString("ui.main-window")));
    ASSERT_NE(main, nullptr);
    main->showError(CString("Unable to load the preset."), CString("Error"), true);
    drainLoop();
    runLoopFor(0.3);
    backend().flushPaints();
    EXPECT_EQ(backend().getWindows().size(), 5u);
    std::string all;
    for (std::string const& line : log.lines)
        all += line + "\n";
    EXPECT_EQ(all.find("WRONG SLOT INDEX"), std::string::npos) << all;
    EXPECT_EQ(all.find("Color not found: 'Close"), std::string::npos) << all;
    EXPECT_EQ(all.find("WRONG COLOR INDEX"), std::string::npos) << all;
}

TEST_F(ProductEditorView, RemovedAndAttachedAgainBuildsAFreshTree)
{
    CAudioWrapperVST3Editor* view = openView(&frame);
    CObject* first = view->getEditorRoot();
    ASSERT_NE(first, nullptr);
    first->setAttribute(CString("mark"), 1, false);
    // A second attach while attached changes nothing.
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(EditorViewHostWindow), kPlatformTypeX11EmbedWindowID),
              kResultFalse);
    EXPECT_EQ(view->getEditorRoot(), first);
    showFrame();

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(view->getEditorRoot(), nullptr);
    EXPECT_EQ(view->getWindowRenderer(), nullptr);
    EXPECT_TRUE(backend().getWindows().empty());
    drainLoop();

    ASSERT_EQ(view->attached(reinterpret_cast<void*>(EditorViewHostWindow), kPlatformTypeX11EmbedWindowID), kResultOk);
    CObject* second = view->getEditorRoot();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->findAttribute("mark"), nullptr);
    EXPECT_EQ(backend().createdCount, 2);
    EXPECT_EQ(backend().destroyedCount, 1);
    ASSERT_EQ(backend().getWindows().size(), 1u);
    showFrame();
    EXPECT_EQ(rendererOf(view)->sectorMap->paintedSectors.getItemCount(), 8 * 2);
}

TEST_F(ProductEditorView, TheFrameLendsItsRunLoopUntilSetFrameNull)
{
    HostRunLoop hostA, hostB;
    HostPlugFrame frameA(&hostA), frameB(&hostB), bare(nullptr);

    // Either order of setFrame and attached: the host's loop drives the
    // editor from setFrame(frame) on, its ticks run the render timer.
    struct {
        char const* order;
        bool frameFirst;
    } const orders[] = {{"setFrame, attached", true}, {"attached, setFrame", false}};
    for (auto const& o : orders) {
        SCOPED_TRACE(o.order);
        CAudioWrapperVST3Editor* view = makeView();
        if (o.frameFirst) {
            view->setFrame(&frameA);
            EXPECT_TRUE(view->isRunLoopAttached());
            EXPECT_EQ(hostA.handlers.size(), 1u);
        }
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(EditorViewHostWindow), kPlatformTypeX11EmbedWindowID),
                  kResultOk);
        if (!o.frameFirst)
            view->setFrame(&frameA);
        ASSERT_EQ(hostA.timers.size(), 1u);
        CWindowRenderer* renderer = rendererOf(view);
        int const frames = renderer->frameCounter;
        mainLoop().advanceTime(0.1);
        hostA.tick();
        EXPECT_GT(renderer->frameCounter, frames);
        view->removed();
        EXPECT_TRUE(view->isRunLoopAttached());
        view->setFrame(nullptr);
        EXPECT_FALSE(view->isRunLoopAttached());
        EXPECT_TRUE(hostA.handlers.empty());
        EXPECT_TRUE(hostA.timers.empty());
        EXPECT_EQ(hostA.refs, 1);
        close(view);
    }

    // Two editors: the newer frame's loop drives, the older takes over when
    // the newer lets go; a frame without a loop lends none.
    CAudioWrapperVST3Editor* a = makeView();
    CAudioWrapperVST3Editor* b = makeView();
    CAudioWrapperVST3Editor* c = makeView();
    a->setFrame(&frameA);
    b->setFrame(&frameB);
    c->setFrame(&bare);
    EXPECT_FALSE(c->isRunLoopAttached());
    EXPECT_TRUE(hostA.handlers.empty());
    EXPECT_EQ(hostB.handlers.size(), 1u);
    b->setFrame(nullptr);
    EXPECT_TRUE(hostB.handlers.empty());
    EXPECT_EQ(hostA.handlers.size(), 1u);
    // A view released without setFrame(null) leaves nothing registered.
    close(c);
    close(b);
    std::erase(views, static_cast<IPlugView*>(a));
    a->release();
    EXPECT_TRUE(hostA.handlers.empty());
    EXPECT_TRUE(hostA.timers.empty());
    EXPECT_EQ(hostA.refs, 1);
    EXPECT_EQ(hostB.refs, 1);
}

namespace {

int EditorViewUndoSteps(CAudioWrapper& core)
{
    auto* undo = dynamic_cast<CAudioParamUndo*>(core.getEditorLink());
    if (!undo)
        return -1;
    CSyncKeeper hold(undo->undoSync);
    return undo->history ? undo->history->getStepCount() : 0;
}

} // namespace

// The ramp type's two names step on the release: each click writes the
// parameter through the control array as one undo step and the button
// follows the value that comes back; the host's parameters are not touched.
TEST_F(ProductEditorView, ARampTypeClickStepsThroughTheControlArrayAsOneChange)
{
    CAudioWrapperVST3Editor* view = openView(&frame);
    drainLoop();
    CWinDrag* mode = openModeEditor(view);
    ASSERT_NE(mode, nullptr);
    auto* button = dynamic_cast<CButton*>(mode->findObject(CString(EditorViewRampTypeButton)));
    ASSERT_NE(button, nullptr);
    char const* const param = "plugin.modMain.modQuendralux.mode-params.ramp-type";
    ASSERT_DOUBLE_EQ(value(*effect, param), 0.0);
    EXPECT_EQ(narrow(button->getStringAttribute("title")), "Log Up");
    for (double expected : {1.0, 0.0}) {
        SCOPED_TRACE(expected);
        int const steps = EditorViewUndoSteps(*effect);
        handler.calls.clear();
        CAttributeMap params;
        ASSERT_EQ(button->runEvent("mouse-press", params), 0);
        ASSERT_EQ(button->runEvent("mouse-release", params), 0);
        runLoopFor(0.1);
        EXPECT_DOUBLE_EQ(value(*effect, param), expected);
        EXPECT_EQ(EditorViewUndoSteps(*effect), steps + 1);
        EXPECT_TRUE(handler.calls.empty()) << handler.calls.front();
        EXPECT_EQ(narrow(button->getStringAttribute("title")), expected > 0.5 ? "Log Down" : "Log Up");
        EXPECT_EQ(button->getIntAttribute("selected-item"), int(expected));
        // Two names never open a popup: the main window and the mode editor.
        EXPECT_EQ(backend().getWindows().size(), 2u);
    }
    // Away from its default, a right-click release sets the default (Log
    // Up), a second one the value it had.
    auto const click = [&](char const* press, char const* release) {
        CAttributeMap params;
        ASSERT_EQ(button->runEvent(press, params), 0);
        ASSERT_EQ(button->runEvent(release, params), 0);
        runLoopFor(0.1);
    };
    click("mouse-press", "mouse-release");
    ASSERT_DOUBLE_EQ(value(*effect, param), 1.0);
    click("mouse-press-r", "mouse-release-r");
    EXPECT_DOUBLE_EQ(value(*effect, param), 0.0);
    click("mouse-press-r", "mouse-release-r");
    EXPECT_DOUBLE_EQ(value(*effect, param), 1.0);
    EXPECT_EQ(narrow(button->getStringAttribute("title")), "Log Down");
}

// The operator count's six counts open the popup list on the press, as a
// second window; choosing a row writes that count and closes the popup.
TEST_F(ProductEditorView, AnOperatorCountChoiceInItsPopupWritesTheCountAndCloses)
{
    CAudioWrapperVST3Editor* view = openView(&frame);
    drainLoop();
    CWinDrag* mode = openModeEditor(view);
    ASSERT_NE(mode, nullptr);
    auto* button = dynamic_cast<CButton*>(mode->findObject(CString(EditorViewOpCountButton)));
    ASSERT_NE(button, nullptr);
    char const* const param = "plugin.modMain.modQuendralux.mode-params.op-count";
    ASSERT_DOUBLE_EQ(value(*effect, param), 24.0);
    EXPECT_EQ(narrow(button->getStringAttribute("title")), "24 ops");
    EXPECT_EQ(button->getIntAttribute("selected-item"), 2);

    CAttributeMap params;
    ASSERT_EQ(button->runEvent("mouse-press", params), 0);
    ASSERT_EQ(button->runEvent("mouse-release", params), 0);
    runLoopFor(0.1);
    ASSERT_EQ(backend().getWindows().size(), 3u);
    // The popup is the button's child, a window of its own.
    CObject* popup = nullptr;
    for (int i = 0; i < button->getChildCount() && !popup; ++i)
        if (button->getChild(i)->getBoolAttribute("is-popup-window"))
            popup = button->getChild(i);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(button->isActive);
    auto* list = dynamic_cast<CTextView*>(popup->findObject(CString(".list")));
    ASSERT_NE(list, nullptr);
    list->editor->update();
    ASSERT_EQ(list->editor->getParagraphCount(), 6);
    EXPECT_EQ(narrow(list->editor->getParagraph(4)->text), "48 ops");
    // The list as wide as its rows need (the widest and its inner border)
    // fits its window: every count whole and centred in what shows.
    showFrame();
    CRectangle const shownList = list->viewArea->totalRect;
    int const shownWidth = backend().getWindows()[2]->getTarget().getWidth();
    EXPECT_LE(shownList.x + shownList.width, shownWidth + 0.5);
    for (int i = 0; i < 6; ++i) {
        CTextWrapper::CParagraph const* row = list->editor->getParagraph(i);
        ASSERT_EQ(row->lines.getItemCount(), 1) << i;
        EXPECT_GE(shownList.x + row->lines[0].x, 1.0) << i;
        EXPECT_LE(shownList.x + row->lines[0].x + row->lines[0].width, shownWidth - 1.0) << i;
    }
    // The popup paints its whole window: nothing left unpainted (black)
    // behind or between its items.
    showFrame();
    CPlatHeadlessWindow const* shownPopup = backend().getWindows()[2];
    CPlatHeadlessTarget const& pixels = shownPopup->getTarget();
    ASSERT_GT(pixels.getWidth() * pixels.getHeight(), 0);
    int unpainted = 0;
    for (int y = 0; y < pixels.getHeight(); ++y)
        for (int x = 0; x < pixels.getWidth(); ++x) {
            uint8_t const* p = pixels.getPixel(x, y);
            unpainted += p[0] == 0 && p[1] == 0 && p[2] == 0 ? 1 : 0;
        }
    EXPECT_EQ(unpainted, 0) << pixels.getWidth() << " x " << pixels.getHeight();

    int const steps = EditorViewUndoSteps(*effect);
    handler.calls.clear();
    list->editor->selectParagraph(4);
    ASSERT_EQ(list->reportSelection(), 0);
    runLoopFor(0.1);
    EXPECT_DOUBLE_EQ(value(*effect, param), 48.0);
    EXPECT_EQ(EditorViewUndoSteps(*effect), steps + 1);
    EXPECT_TRUE(handler.calls.empty()) << handler.calls.front();
    EXPECT_EQ(narrow(button->getStringAttribute("title")), "48 ops");
    EXPECT_EQ(backend().getWindows().size(), 2u);
    EXPECT_FALSE(button->isActive);
}

// The edit box of Space's read-out open with the on-screen keyboard, "55"
// typed: the host moving (as a window manager does on hiding) or hiding
// its window closes both cleanly (the keyboard's owner tracking runs into
// the box's close), and an editor removed with both open leaves nothing
// behind that fires later.
TEST_F(ProductEditorView, TheHostTakingItsWindowAwayWithTheEditBoxOpenClosesItCleanly)
{
    for (int how : {0, 1, 2}) {
        SCOPED_TRACE(how == 0 ? "moved" : how == 1 ? "hidden" : "removed");
        CAudioWrapperVST3Editor* view = nullptr;
        CObject* root = openShownRoot(&view);
        CReadOut* readout = EditorViewReadOutAt(root, EditorViewKnobs[1]);
        ASSERT_NE(readout, nullptr);
        clickOn(rendererOf(view), readout);
        CReadOut* box = editBoxOf(readout);
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(backend().getWindows().size(), 2u);
        typeKeys(box, "55");
        runLoopFor(0.1);
        CPlatHeadlessWindow* host = backend().getWindows()[0];
        if (how == 0) {
            // A window manager takes a hidden window's frame away: the
            // keyboard's tracking sees the host's window move.
            host->x = 100;
            runLoopFor(0.1);
            host->x += 40;
            runLoopFor(0.5);
        } else if (how == 1) {
            host->hostHidden(true);
            runLoopFor(0.5);
        } else {
            host->hostHidden(true);
            close(view);
            runLoopFor(2.0);
            EXPECT_TRUE(backend().getWindows().empty());
            continue;
        }
        EXPECT_EQ(editBoxOf(readout), nullptr);
        EXPECT_EQ(backend().getWindows().size(), 1u);
        if (how == 1)
            host->hostHidden(false);
        host->x = 0;
        runLoopFor(0.1);
        // The editor goes on: a new box opens.
        clickOn(rendererOf(view), readout);
        EXPECT_NE(editBoxOf(readout), nullptr);
        close(view);
        runLoopFor(1.0);
    }
}

// Wheel steps over a knob's face: each step up raises the parameter and
// each step down lowers it, every one a gesture of its own for the host;
// as many back down bring the value back.
TEST_F(ProductEditorView, WheelStepsOverAKnobTurnItOneHostEditEach)
{
    CAudioWrapperVST3Editor* view = nullptr;
    CObject* root = openShownRoot(&view);
    CWindowRenderer* renderer = rendererOf(view);
    for (EditorViewKnob const& k : {EditorViewKnobs[1], EditorViewKnobs[2], EditorViewKnobs[9]}) {
        SCOPED_TRACE(k.path);
        CKnob* knob = EditorViewKnobAt(root, k);
        ASSERT_NE(knob, nullptr);
        auto [x, y] = EditorViewKnobCentre(knob);
        auto const wheel = [&](int delta, double px, double py) {
            CAttributeMap m;
            m[CString("x")] = px;
            m[CString("y")] = py;
            m[CString("delta")] = delta;
            ASSERT_EQ(renderer->runEvent("mouse-wheel", m), 0);
            runLoopFor(0.05);
        };
        // On the ring, beside the read-out: wherever the pointer is on the knob.
        for (auto [px, py] : {std::pair{x, y}, std::pair{x + 18.0, y - 12.0}}) {
            ASSERT_EQ(effect->setParamNormalized(k.id, 0.5), kResultTrue);
            runLoopFor(0.1);
            handler.calls.clear();
            std::vector<double> values;
            for (int step = 0; step < 3; ++step) {
                wheel(1, px, py);
                values.push_back(effect->getParamNormalized(k.id));
            }
            EXPECT_GT(values[0], 0.5);
            EXPECT_GT(values[1], values[0]);
            EXPECT_GT(values[2], values[1]);
            std::string const id = std::to_string(k.id);
            ASSERT_EQ(handler.calls.size(), 9u);
            for (size_t i = 0; i < handler.calls.size(); i += 3) {
                EXPECT_EQ(handler.calls[i], "begin " + id);
                EXPECT_TRUE(handler.calls[i + 1].starts_with("perform " + id + " ")) << handler.calls[i + 1];
                EXPECT_EQ(handler.calls[i + 2], "end " + id);
            }
            for (int step = 0; step < 3; ++step)
                wheel(-1, px, py);
            EXPECT_NEAR(effect->getParamNormalized(k.id), 0.5, 1e-6);
            EXPECT_NEAR(knob->value, 0.5, 1e-6);
        }
    }
}

// Clicks on the operator count's button queued faster than the editor
// turns its loop: whatever their number, at most one list is open or on
// its way out at any time, and each click pair toggles it.
TEST_F(ProductEditorView, ABurstOfClicksOnAListButtonLeavesOnePopupAtMost)
{
    CAudioWrapperVST3Editor* view = openView(&frame);
    drainLoop();
    CWinDrag* mode = openModeEditor(view);
    ASSERT_NE(mode, nullptr);
    auto* button = dynamic_cast<CButton*>(mode->findObject(CString(EditorViewOpCountButton)));
    ASSERT_NE(button, nullptr);
    auto const popups = [button] {
        int n = 0;
        for (int i = 0; i < button->getChildCount(); ++i)
            n += button->getChild(i)->getBoolAttribute("is-popup-window") ? 1 : 0;
        return n;
    };
    int most = 0;
    for (int click = 0; click < 2000; ++click) {
        CAttributeMap params;
        ASSERT_EQ(button->runEvent("mouse-press", params), 0);
        ASSERT_EQ(button->runEvent("mouse-release", params), 0);
        most = std::max(most, popups());
    }
    EXPECT_EQ(most, 1);
    runLoopFor(0.5);
    EXPECT_LE(popups(), 1);
    EXPECT_LE(backend().getWindows().size(), 3u);
    // The editor goes on: a click toggles the list as before.
    CAttributeMap params;
    int const before = popups();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(button->runEvent("mouse-press", params), 0);
        ASSERT_EQ(button->runEvent("mouse-release", params), 0);
        runLoopFor(0.1);
        EXPECT_EQ(popups(), i == 0 ? 1 - before : before);
    }
}

namespace {

// A knob whose scale is checked: its panel and its own views.
struct EditorViewScaleKnob {
    std::string name;
    CKnob* knob;
    CRectangle panel;
};

bool EditorViewOverlap(CRectangle const& a, CRectangle const& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Where a knob's ring is drawn: the square round its centre.
CRectangle EditorViewRingOf(CKnob const* knob)
{
    auto const [x, y] = EditorViewKnobCentre(knob);
    double const r = knob->outerRadiusPixels;
    return CRectangle{x - r, y - r, 2 * r, 2 * r};
}

// Where a text view's one line is drawn: its text's size, placed in its
// box by its alignments.
CRectangle EditorViewInkOf(CView* view)
{
    auto* text = dynamic_cast<CTextView*>(view);
    CRectangle const box = view->viewArea->totalRect;
    if (!text)
        return box;
    text->editor->update();
    double w = 0, h = 0;
    text->editor->getTextSize(w, h);
    std::string const h_align = narrow(text->getStringAttribute("text-alignment"));
    std::string const v_align = narrow(text->getStringAttribute("text-alignment-v"));
    double const x = h_align == "center"  ? box.x + (box.width - w) / 2
                     : h_align == "right" ? box.x + box.width - w
                                          : box.x;
    double const y = v_align == "center"   ? box.y + (box.height - h) / 2
                     : v_align == "bottom" ? box.y + box.height - h
                                           : box.y;
    return CRectangle{x, y, w, h};
}

// Every scale label's text as drawn lies inside its knob's panel and clear
// of every other knob's ring, every read-out's and caption's text, and the
// fixed views given.
void EditorViewCheckScales(std::vector<EditorViewScaleKnob> const& knobs,
                           std::vector<std::pair<std::string, CRectangle>> const& fixed)
{
    std::vector<std::pair<std::string, CRectangle>> views = fixed;
    for (auto const& k : knobs) {
        views.emplace_back(k.name + " read-out",
                           EditorViewInkOf(dynamic_cast<CView*>(k.knob->findObject(CString(".readout")))));
        views.emplace_back(k.name + " caption",
                           EditorViewInkOf(dynamic_cast<CView*>(k.knob->getParent()->findObject(CString(".caption")))));
    }
    for (auto const& k : knobs) {
        SCOPED_TRACE(k.name);
        CKnobLabels* labels = k.knob->labels.get();
        ASSERT_NE(labels, nullptr);
        ASSERT_EQ(labels->labels.getItemCount(), 7);
        for (int i = 0; i < 7; ++i) {
            auto* text = dynamic_cast<CTextView*>(labels->labels[i]->findObject(CString(".text")));
            ASSERT_NE(text, nullptr);
            std::string const title = narrow(text->getStringAttribute("title"));
            SCOPED_TRACE(title);
            CRectangle const ink = EditorViewInkOf(text);
            ASSERT_LE(ink.width, text->viewArea->totalRect.width);
            EXPECT_GE(ink.x, k.panel.x);
            EXPECT_GE(ink.y, k.panel.y);
            EXPECT_LE(ink.x + ink.width, k.panel.x + k.panel.width);
            EXPECT_LE(ink.y + ink.height, k.panel.y + k.panel.height);
            for (auto const& other : knobs)
                if (other.knob != k.knob) {
                    EXPECT_FALSE(EditorViewOverlap(ink, EditorViewRingOf(other.knob))) << other.name << " ring";
                }
            // Its own read-out is its current value, in the scale's midst.
            for (auto const& [name, r] : views)
                if (name != k.name + " read-out") {
                    EXPECT_FALSE(EditorViewOverlap(ink, r)) << name;
                }
        }
    }
}

} // namespace

// The scale a hovered knob of the mode editor shows stays inside its
// panel, off the other knobs and every caption and read-out.
TEST_F(ProductEditorView, EveryScaleLabelOfTheModeEditorStaysInItsPanelClearOfOtherViews)
{
    CAudioWrapperVST3Editor* view = nullptr;
    openShownRoot(&view);
    std::vector<EditorViewScaleKnob> knobs;
    std::vector<std::pair<std::string, CRectangle>> fixed;
    CWinDrag* mode = openModeEditor(view);
    ASSERT_NE(mode, nullptr);
    auto const modeRectOf = [mode](std::string const& path) {
        auto* v = dynamic_cast<CView*>(mode->findObject(CString(".") + path.c_str()));
        EXPECT_NE(v, nullptr) << path;
        return v ? v->viewArea->totalRect : CRectangle();
    };
    for (int i = 0; i < 6; ++i) {
        std::string const path = "c.knobs.row.knob" + (i ? "#" + std::to_string(i) : std::string());
        knobs.push_back({path, dynamic_cast<CKnob*>(mode->findObject(CString(".") + (path + ".knob-base").c_str())),
                         modeRectOf("c")});
        ASSERT_NE(knobs.back().knob, nullptr) << path;
    }
    for (char const* path : {"window-title", "window-status", "c.selectors"})
        fixed.emplace_back(path, modeRectOf(path));
    EditorViewCheckScales(knobs, fixed);
}

namespace {

// The mode editor's six knobs, in their row: caption and parameter.
struct EditorViewModeKnob {
    char const* caption;
    char const* param;
};
constexpr EditorViewModeKnob EditorViewModeKnobs[] = {
    {"Operators", "plugin.modMain.modQuendralux.mode-params.op-count"},
    {"Vol ramp", "plugin.modMain.modQuendralux.mode-params.vol-ramp"},
    {"Delay ramp", "plugin.modMain.modQuendralux.mode-params.delay-ramp"},
    {"Len ramp", "plugin.modMain.modQuendralux.mode-params.len-ramp"},
    {"Cross-feed", "plugin.modMain.modQuendralux.mode-params.cross-gain"},
    {"Makeup", "plugin.modMain.modQuendralux.mode-params.makeup-gain"},
};

} // namespace

// The main window's Mode button opens the mode editor as a draggable
// window of its own: six knobs, each named, with its read-out and its
// hint, a drag on each one change of its own parameter alone; the ramp
// type beside its label and the operator counts below them; its close
// button closes it.
TEST_F(ProductEditorView, TheModeEditorOpensFromItsButtonTurnsItsSixKnobsAndClosesByItsOwn)
{
    CAudioWrapperVST3Editor* view = nullptr;
    openShownRoot(&view);
    EXPECT_EQ(modeEditorOf(view), nullptr);
    CWinDrag* mode = openModeEditor(view);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(backend().getWindows().size(), 2u);
    EXPECT_TRUE(mode->isWindowDraggable);
    auto const textOf = [](CObject* o) -> std::string {
        auto* t = dynamic_cast<CTextView*>(o);
        if (!t)
            return "<no text view>";
        t->editor->update();
        int const n = t->editor->getParagraphCount();
        return n == 0 ? "" : n == 1 ? narrow(t->editor->getParagraph(0)->text) : "<paragraphs>";
    };
    EXPECT_EQ(textOf(mode->findObject(CString(".window-title.label"))), "Reverb Mode");
    CPlatHeadlessWindow* own = backend().getWindows()[1];
    CRectangle const panel = dynamic_cast<CView*>(mode->findObject(CString(".c")))->viewArea->totalRect;
    CRectangle const window = mode->viewArea->totalRect;
    // As the window reports the pointer: in screen pixels.
    auto const pointer = [own](char const* event, double px, double py, int down) {
        CPlatEventParams p;
        p.setDouble("x", own->x + px);
        p.setDouble("y", own->y + py);
        if (down >= 0) {
            p.setInt("button", 76);
            p.setInt("is-button-down", down);
            p.setInt("is-button-l", down);
        }
        own->deliver(event, &p);
        drainLoop();
    };
    for (int i = 0; i < 6; ++i) {
        EditorViewModeKnob const& k = EditorViewModeKnobs[i];
        SCOPED_TRACE(k.caption);
        std::string const path = ".c.knobs.row.knob" + (i ? "#" + std::to_string(i) : std::string());
        CObject* holder = mode->findObject(CString(path.c_str()));
        ASSERT_NE(holder, nullptr);
        auto* knob = dynamic_cast<CKnob*>(holder->findObject(CString(".knob-base")));
        ASSERT_NE(knob, nullptr);
        EXPECT_EQ(textOf(holder->findObject(CString(".caption"))), k.caption);
        auto* controller = dynamic_cast<CUIParamController*>(knob->findObject(CString(".ui-param-controller")));
        ASSERT_NE(controller, nullptr);
        EXPECT_DOUBLE_EQ(controller->sensitivity, 1.0);
        EXPECT_EQ(controller->getIntAttribute("update-fps"), 0);
        auto* readout = dynamic_cast<CReadOut*>(knob->findObject(CString(".readout")));
        ASSERT_NE(readout, nullptr);
        EXPECT_TRUE(narrow(readout->getStringAttribute("title")).starts_with(EditorViewParamText(knob)));
        CRectangle const r = knob->viewArea->totalRect;
        EXPECT_GE(r.x, panel.x);
        EXPECT_LE(r.x + r.width, panel.x + panel.width);
        EXPECT_LE(panel.x + panel.width, window.x + window.width);

        // Its hint in the window's status line under the pointer.
        auto [x, y] = EditorViewKnobCentre(knob);
        pointer("mouse-move", x, y, -1);
        EXPECT_EQ(textOf(mode->findObject(CString(".window-status.label"))),
                  narrow(holder->getStringAttribute("hint")));

        // A drag upwards: one change of this parameter, the others kept.
        double before[6];
        for (int j = 0; j < 6; ++j)
            before[j] = value(*effect, EditorViewModeKnobs[j].param);
        int const steps = EditorViewUndoSteps(*effect);
        handler.calls.clear();
        pointer("mouse-button", x, y, 1);
        for (int step = 1; step <= 4; ++step) {
            pointer("mouse-move", x, y - 10 * step, -1);
            runLoopFor(0.05);
        }
        pointer("mouse-button", x, y - 40, 0);
        runLoopFor(0.1);
        for (int j = 0; j < 6; ++j) {
            if (j == i)
                EXPECT_GT(value(*effect, k.param), before[j]);
            else
                EXPECT_DOUBLE_EQ(value(*effect, EditorViewModeKnobs[j].param), before[j]) << j;
        }
        EXPECT_EQ(EditorViewUndoSteps(*effect), steps + 1);
        // The mode's values are no host parameters: the host hears nothing.
        EXPECT_TRUE(handler.calls.empty()) << handler.calls.front();
        showFrame();
        EXPECT_TRUE(narrow(readout->getStringAttribute("title")).starts_with(EditorViewParamText(knob)));
    }

    // "Ramp Type" on the left of its button, in one row, and the counts.
    auto* rampCaption =
        dynamic_cast<CView*>(mode->findObject(CString(".c.selectors.param-value-selector-cell.caption")));
    auto* ramp = dynamic_cast<CButton*>(mode->findObject(CString(EditorViewRampTypeButton)));
    ASSERT_TRUE(rampCaption && ramp);
    EXPECT_EQ(textOf(rampCaption), "Ramp Type");
    EXPECT_EQ(textOf(ramp->findObject(CString(".label"))), "Log Up");
    CRectangle const c = rampCaption->viewArea->totalRect, b = ramp->viewArea->totalRect;
    EXPECT_LE(c.x + c.width, b.x);
    EXPECT_NEAR(c.y + c.height / 2, b.y + b.height / 2, 1.0);
    EXPECT_EQ(textOf(mode->findObject(CString(".c.selectors.op-count-selector-cell.caption"))), "Operators");
    // The counts follow the operators knob: a count of the list shows.
    auto* counts = dynamic_cast<CButton*>(mode->findObject(CString(EditorViewOpCountButton)));
    ASSERT_NE(counts, nullptr);
    char const* const opCount = "plugin.modMain.modQuendralux.mode-params.op-count";
    write(*effect, opCount, 32.0);
    runLoopFor(0.1);
    EXPECT_EQ(narrow(counts->getStringAttribute("title")), "32 ops");

    CObject* close = mode->findObject(CString(".window-title.close"));
    ASSERT_NE(close, nullptr);
    CAttributeMap params;
    ASSERT_EQ(close->runEvent("mouse-press", params), 0);
    ASSERT_EQ(close->runEvent("mouse-release", params), 0);
    runLoopFor(0.2);
    EXPECT_EQ(modeEditorOf(view), nullptr);
    EXPECT_EQ(backend().getWindows().size(), 1u);
}

// A knob of the mode editor hovered, the pointer gone off the editor's
// windows (to the host's), the mode editor closed and opened again without
// the pointer coming back: the new window shows neither the knob's scale
// nor its hint, and the next pointer move hovers what lies under it.
TEST_F(ProductEditorView, TheModeEditorOpenedAgainShowsNoHoverLeftFromBefore)
{
    CAudioWrapperVST3Editor* view = nullptr;
    openShownRoot(&view);
    auto const hovered = [](CWinDrag* mode) {
        auto* knob = dynamic_cast<CKnob*>(mode->findObject(CString(".c.knobs.row.knob.knob-base")));
        EXPECT_NE(knob, nullptr);
        CKnobLabels* labels = knob ? knob->labels.get() : nullptr;
        bool const scale = labels && labels->activeStates.findNode(CString("show"));
        auto* status = dynamic_cast<CTextView*>(mode->findObject(CString(".window-status.label")));
        std::string hint;
        if (status) {
            status->editor->update();
            hint = status->editor->getParagraphCount() ? narrow(status->editor->getParagraph(0)->text) : "";
        }
        return std::string(scale ? "scale" : "no scale") + ", hint \"" + hint + "\"";
    };
    // As the mode editor's window reports the pointer: in screen pixels.
    auto const pointer = [](char const* event, double x, double y) {
        CPlatHeadlessWindow* w = backend().getWindows()[1];
        CPlatEventParams p;
        p.setDouble("x", w->x + x);
        p.setDouble("y", w->y + y);
        w->deliver(event, &p);
        drainLoop();
    };
    auto const knobCentre = [](CWinDrag* mode) {
        auto* knob = dynamic_cast<CKnob*>(mode->findObject(CString(".c.knobs.row.knob.knob-base")));
        return knob ? EditorViewKnobCentre(knob) : std::pair<double, double>{};
    };
    std::string const hint = "scale, hint \"Operators: how many pairs of delay lines the reverb runs.\"";
    CWinDrag* mode = openModeEditor(view);
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(backend().getWindows().size(), 2u);
    EXPECT_EQ(hovered(mode), "no scale, hint \"\"");
    auto const [x, y] = knobCentre(mode);
    pointer("mouse-move", x, y);
    showFrame();
    EXPECT_EQ(hovered(mode), hint);
    pointer("mouse-exit", x, y);
    showFrame();
    EXPECT_EQ(hovered(mode), "no scale, hint \"\"");

    // Closed and opened again by the buttons, the pointer still away.
    CAttributeMap params;
    CObject* close = mode->findObject(CString(".window-title.close"));
    ASSERT_NE(close, nullptr);
    ASSERT_EQ(close->runEvent("mouse-press", params), 0);
    ASSERT_EQ(close->runEvent("mouse-release", params), 0);
    runLoopFor(0.2);
    ASSERT_EQ(modeEditorOf(view), nullptr);
    mode = openModeEditor(view);
    ASSERT_NE(mode, nullptr);
    runLoopFor(0.5);
    showFrame();
    EXPECT_EQ(hovered(mode), "no scale, hint \"\"");

    // The pointer back on the knob hovers it again.
    pointer("mouse-move", x, y);
    showFrame();
    EXPECT_EQ(hovered(mode), hint);
}

// The name's edit box opened with the host's window high and low on the
// screen: the on-screen keyboard never covers the field, below it where
// there is room and above it where there is not.
TEST_F(ProductEditorView, TheOnScreenKeyboardLeavesItsFieldInSight)
{
    for (bool low : {false, true}) {
        SCOPED_TRACE(low ? "low" : "high");
        CAudioWrapperVST3Editor* view = openView(&frame);
        CPlatHeadlessWindow* host = backend().getWindows()[0];
        host->x = 300;
        host->y = low ? 900 - EditorViewHeight - 4 : 60;
        CReadOut* name = instanceNameOf(view);
        ASSERT_NE(name, nullptr);
        // The click as the host's window reports it: in screen pixels.
        CRectangle const n = name->viewArea->totalRect;
        for (int down : {1, 0}) {
            CPlatEventParams p;
            p.setDouble("x", host->x + n.x + n.width / 2);
            p.setDouble("y", host->y + n.y + n.height / 2);
            p.setInt("button", 76);
            p.setInt("is-button-down", down);
            p.setInt("is-button-l", down);
            host->deliver("mouse-button", &p);
        }
        drainLoop();
        showFrame();
        CReadOut* box = editBoxOf(name);
        ASSERT_NE(box, nullptr);
        runLoopFor(0.2);
        ASSERT_EQ(backend().getWindows().size(), 2u);
        CPlatHeadlessWindow const* keyboard = backend().getWindows()[1];
        CRectangle const f = box->viewArea->totalRect;
        CRectangle const field{host->x + f.x, host->y + f.y, f.width, f.height};
        CRectangle const keys{keyboard->x, keyboard->y, keyboard->width, keyboard->height};
        EXPECT_FALSE(EditorViewOverlap(field, keys))
            << field.y << ".." << field.y + field.height << " keys " << keys.y << ".." << keys.y + keys.height;
        if (low)
            EXPECT_LE(keys.y + keys.height, field.y);
        else
            EXPECT_GE(keys.y, field.y + field.height);
        EXPECT_GE(keys.y, 22.0);
        EXPECT_LE(keys.y + keys.height, 900.0);
        close(view);
        runLoopFor(0.5);
    }
}

// The change log: the "Log" button lists the undo history, oldest first,
// with the current entry selected; the start entry chosen undoes both steps.
TEST_F(ProductEditorView, TheChangeLogListsTheUndoHistoryAndTheChoiceMovesThere)
{
    CAudioWrapperVST3Editor* view = openView(&frame);
    drainLoop();
    CObject* root = view->getEditorRoot();
    CObject* row = root->findObject(CString("ui.main-window.panel-right-cell.panel-right.button-row"));
    CObject* history = root->findObject(CString("ui.main-window.panel-left-cell.panel-left.buttons.history"));
    ASSERT_TRUE(row && history);
    for (char const* toggle : {".bypass", ".drymute"}) {
        CObject* button = row->findObject(CString(toggle));
        ASSERT_NE(button, nullptr);
        CAttributeMap params;
        ASSERT_EQ(button->runEvent("mouse-press", params), 0);
        ASSERT_EQ(button->runEvent("mouse-release", params), 0);
        runLoopFor(0.1);
    }
    ASSERT_DOUBLE_EQ(value(*effect, "plugin.modMain.modQuendralux.drymute"), 1.0);

    auto* select = dynamic_cast<CView*>(history->findObject(CString(".button-select")));
    ASSERT_NE(select, nullptr);
    CAttributeMap press;
    ASSERT_EQ(select->runEvent("mouse-press", press), 0);
    runLoopFor(0.2);
    drainLoop();
    showFrame();
    CTextView* list = nullptr;
    for (int i = 0; i < select->getChildCount() && !list; ++i)
        if (dynamic_cast<CView*>(select->getChild(i)) && select->getChild(i)->findObject(CString(".list")))
            list = dynamic_cast<CTextView*>(select->getChild(i)->findObject(CString(".list")));
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(list->isShowingNoItemsTitle);
    list->editor->update();
    ASSERT_EQ(list->editor->getParagraphCount(), 3);
    EXPECT_EQ(narrow(list->editor->getParagraph(0)->text), "Undo history start");
    EXPECT_EQ(list->editor->selectedParagraph, 2);
    CRectangle const shown = list->viewArea->totalRect;
    EXPECT_GT(shown.width, 100.0);
    EXPECT_GE(shown.height, 3 * 12.0);

    CAttributeMap chosen;
    chosen["index"] = 0;
    ASSERT_EQ(select->runEvent("popup-result", chosen), 0);
    runLoopFor(0.1);
    drainLoop();
    EXPECT_DOUBLE_EQ(value(*effect, "plugin.modMain.bypass-enable"), 0.0);
    EXPECT_DOUBLE_EQ(value(*effect, "plugin.modMain.modQuendralux.drymute"), 0.0);
    EXPECT_EQ(select->getIntAttribute("selected-item"), 0);
}
