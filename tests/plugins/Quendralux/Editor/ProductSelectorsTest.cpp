// The colour scheme and the UI scale in the product's settings window, on
// the headless window backend and the manual clock: the rows as a first
// start shows them, the icon colours every palette carries, and a scheme
// chosen in one editor that recolours another editor at its next frame and
// is where a new editor starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioEditorUI.h"
#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Audio/VST/RunLoopTestSupport.h"
#include "Core/App/CAppData.h"
#include "Core/App/CAppDataBridge.h"
#include "Core/MainLoopTestSupport.h"
#include "Core/StringTestSupport.h"
#include "Platform/CPlatHeadlessWindow.h"
#include "Platform/CPlatWindowOrder.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Controls/Dialogs/CWinDrag.h"
#include "UI/Controls/Selectors/CSelectorPalette.h"
#include "UI/Controls/Selectors/CSelectorScale.h"
#include "UI/Resources/CPaletteObject.h"
#include "UI/Windows/CEditorMainWindow.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"
#include "plugins/Quendralux/ProductVST3Fixture.h"

using namespace ziq;
using namespace ziq::vst;
using namespace ziqtest;

namespace {

// Base handle for the host windows. openEditor adds the count of open editors to it, so each
// editor attaches to a window of its own: the first to base + 1, the third to base + 3.
constexpr uintptr_t SelectorsHostWindow = 0x4a00013;
// Object path of the colour-scheme selector row, looked up from the settings window with
// findObject.
constexpr char const* SelectorsPaletteRow = ".c.color-scheme.palette-selector";
// Object path of the UI-scale selector row, looked up the same way.
constexpr char const* SelectorsScaleRow = ".c.ui-scale.ui-scale-selector";

// Counts the stores of one local item by any writer of the process.
struct SelectorsWriteCounter : CAppDataBridge<SelectorsWriteCounter> {
    // Raised once for each bridge event on the watched item. The tests compare it to 1 after a
    // click, which shows that the click stored the item exactly once.
    int writes = 0;
    CString item;
    // The bridge keeps a pointer to the member item, so item must stay alive for as long as the
    // bridge is bound to AppDataLocal.
    explicit SelectorsWriteCounter(char const* name) : item(name) { setBridgeBase(&AppDataLocal, &item); }
    // Unbinds the bridge before the members are destroyed, so no pointer to item stays registered
    // after the counter is gone.
    ~SelectorsWriteCounter() override { setBridgeBase(nullptr, nullptr); }
    // The event data is ignored: every event counts as one write, whatever it carries.
    void onEvent(CBridgeEventData const*) override { ++writes; }
};

// Gives each test a product instance with the editor UI installed, a manual loop clock and an
// empty headless backend, and releases every opened editor at the end.
class ProductSelectors : public ProductVST3 {
protected:
    void SetUp() override
    {
        ProductVST3::SetUp();
        // The editor main window must be installed as the UI before any view is created. TearDown
        // uninstalls it only after every view has been released.
        CAudioEditorUI::install(&CEditorMainWindow::instance());
        mainLoop().setMainThread();
        // With the manual clock, time advances only through runLoopFor, so frame timing is the
        // same on every run.
        useManualLoopClock();
        drainLoop();
        // Clears the window order and resets the backend so that windows from an earlier test
        // cannot affect ordering or pixel reads.
        CPlatHeadlessWindowOrder::instance().frontToBack.clear();
        backend().reset();
    }
    void TearDown() override
    {
        // Each editor is detached, unframed and released, in that order, before the UI it was
        // built on is uninstalled.
        for (CAudioWrapperVST3Editor* view : views) {
            view->removed();
            view->setFrame(nullptr);
            view->release();
        }
        views.clear();
        // Runs work the releases queued while the UI is still installed.
        drainLoop();
        CAudioEditorUI::install(nullptr);
        ProductVST3::TearDown();
    }

    static CPlatHeadlessWindowBackend& backend() { return CPlatHeadlessWindowBackend::instance(); }
    static void showFrame()
    {
        // 1/30 s plus 0.001 s is about 0.0343 s, just over one frame period at 30 frames per
        // second, so at least one repaint becomes due before the paints are flushed to the
        // headless targets.
        runLoopFor(1.0 / 30.0 + 0.001);
        backend().flushPaints();
    }
    static void click(CObject* button)
    {
        // An ASSERT inside a helper returns only from the helper, so callers then carry on against
        // the failure already recorded.
        ASSERT_NE(button, nullptr);
        CAttributeMap params;
        // A press and then a release, both with empty parameters; each handler must return 0.
        ASSERT_EQ(button->runEvent("mouse-press", params), 0);
        ASSERT_EQ(button->runEvent("mouse-release", params), 0);
        // Runs whatever the click queued, so callers see its effects at once.
        drainLoop();
    }

    // An editor attached to a window of its own, its first frame shown.
    CAudioWrapperVST3Editor* openEditor()
    {
        // Any view createView returns is treated as the VST3 editor wrapper.
        auto* view = static_cast<CAudioWrapperVST3Editor*>(effect->createView("editor"));
        EXPECT_NE(view, nullptr);
        if (!view)
            return nullptr;
        views.push_back(view);
        // The frame is set before attaching, as attached expects a framed view.
        EXPECT_EQ(view->setFrame(&frame), kResultOk);
        uintptr_t const window = SelectorsHostWindow + views.size();
        // Attaches as an X11 embed window ID built from the per-editor handle computed above.
        EXPECT_EQ(view->attached(reinterpret_cast<void*>(window), kPlatformTypeX11EmbedWindowID), kResultOk);
        drainLoop();
        // Paints the first frame, so that shownPixels has something to read.
        showFrame();
        return view;
    }
    // The editor's settings window, opened from its status line.
    static CWinDrag* openSettings(CAudioWrapperVST3Editor* view)
    {
        // The settings button sits in the status line of the main window.
        CObject* button = view->getEditorRoot()->findObject(CString("ui.main-window.window-status.settings"));
        EXPECT_NE(button, nullptr);
        if (!button)
            return nullptr;
        click(button);
        // Gives timed work 0.2 s of manual clock before the frame is shown.
        runLoopFor(0.2);
        showFrame();
        // The settings window is returned as the first CWinDrag child of the button; if there is
        // none, the result is null.
        for (int i = 0; i < button->getChildCount(); ++i)
            if (auto* w = dynamic_cast<CWinDrag*>(button->getChild(i)))
                return w;
        return nullptr;
    }
    static CView* mainWindow(CAudioWrapperVST3Editor* view)
    {
        return dynamic_cast<CView*>(view->getEditorRoot()->findObject(CString("ui.main-window")));
    }
    // The editor's main window as its host shows it.
    static std::vector<uint8_t> shownPixels(CAudioWrapperVST3Editor* view)
    {
        // Pixels come from the headless native window behind the editor's renderer. Without a
        // renderer, an empty vector is returned, which the callers check for.
        auto* renderer = dynamic_cast<CWindowRenderer*>(view->getWindowRenderer());
        EXPECT_NE(renderer, nullptr);
        if (!renderer)
            return {};
        auto const* native = static_cast<CPlatHeadlessWindow const*>(renderer->nativeWindow);
        CPlatHeadlessTarget const& shown = native->getTarget();
        std::vector<uint8_t> out;
        // Rows are copied top to bottom and only the first three bytes of each pixel are kept, so
        // a 2 by 2 target gives 12 bytes and bytes 0 to 2 are the top-left pixel.
        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
                out.insert(out.end(), shown.getPixel(x, y), shown.getPixel(x, y) + 3);
        return out;
    }
    static std::vector<std::string> titles(CSelector* s, char const* attr)
    {
        std::vector<std::string> out;
        // Reads one attribute from each button in button order, so the result can be compared with
        // a list in the order the row shows.
        for (int i = 0; i < s->getButtonCount(); ++i)
            out.push_back(narrow(s->buttons[i]->getStringAttribute(attr)));
        return out;
    }
    static std::string stored(char const* item) { return narrow(AppDataLocal.getString(CString(item), "<none>")); }

    HostPlugFrame frame{nullptr};
    // Owned by the fixture until TearDown releases each of them.
    std::vector<CAudioWrapperVST3Editor*> views;
};

} // namespace

TEST_F(ProductSelectors, AFirstStartShowsMilitaryAndOneHundredPercent)
{
    CAudioWrapperVST3Editor* view = openEditor();
    ASSERT_NE(view, nullptr);
    // With no stored scheme, the main window starts on the first palette.
    EXPECT_EQ(narrow(mainWindow(view)->getStringAttribute("palette")), "Military");
    CWinDrag* w = openSettings(view);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(narrow(w->getStringAttribute("palette")), "Military");
    EXPECT_EQ(narrow(w->findObject(CString(".c.color-scheme.label"))->getStringAttribute("title")), "Color scheme:");
    EXPECT_EQ(narrow(w->findObject(CString(".c.ui-scale.label"))->getStringAttribute("title")), "UI scale:");
    EXPECT_EQ(narrow(w->findObject(CString(".c.ui-scale"))->getStringAttribute("hint")),
              "Changes UI scale (visual size). Change takes effect after host application restart.");

    auto* palettes = dynamic_cast<CSelectorPalette*>(w->findObject(CString(SelectorsPaletteRow)));
    ASSERT_NE(palettes, nullptr);
    // Each button is tinted by a palette colour named after its scheme, in the same order as the
    // shared palettes checked in the next test.
    EXPECT_EQ(titles(palettes, "color"), (std::vector<std::string>{"PalIconMilitary", "PalIconDefault", "PalIconRed",
                                                                   "PalIconBlue", "PalIconGreen"}));
    // Index 0 is the first button, the one for the first palette.
    EXPECT_EQ(palettes->activeIndex, 0);
    EXPECT_TRUE(static_cast<CButton*>(palettes->buttons[0].get())->isActive);
    auto* scales = dynamic_cast<CSelectorScale*>(w->findObject(CString(SelectorsScaleRow)));
    ASSERT_NE(scales, nullptr);
    EXPECT_EQ(titles(scales, "title"), (std::vector<std::string>{"80%", "100%", "125%"}));
    // Index 1 is "100%", the middle of the three scales.
    EXPECT_EQ(scales->activeIndex, 1);
    // Showing writes nothing.
    EXPECT_EQ(stored("ui-color-scheme"), "<none>");
    EXPECT_EQ(stored("ui-scale"), "<none>");

    // "125%" is stored for the next start and marked at once.
    SelectorsWriteCounter scaleWrites("ui-scale");
    click(scales->buttons[2]);
    EXPECT_EQ(scaleWrites.writes, 1);
    // The scale is stored with four decimals: 125% becomes "1.2500".
    EXPECT_EQ(stored("ui-scale"), "1.2500");
    EXPECT_EQ(scales->activeIndex, 2);
}

TEST_F(ProductSelectors, EveryPaletteCarriesEveryIconColour)
{
    // The shared palettes are the children of "shared::pal".
    CObject* pal = CObject::SharedObject.get()->findObject(CString("shared::pal"));
    ASSERT_NE(pal, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < pal->getChildCount(); ++i)
        names.push_back(narrow(pal->getChild(i)->getStringAttribute("name")));
    ASSERT_EQ(names, (std::vector<std::string>{"Military", "Default", "Red", "Blue", "Green"}));
    // For every palette, every look is checked against 4 slots times 4 states, which is 16
    // colours. With 5 looks that is 80 lookups per palette and 400 in all.
    for (int i = 0; i < pal->getChildCount(); ++i) {
        auto* object = dynamic_cast<CPaletteObject*>(pal->getChild(i));
        ASSERT_NE(object, nullptr);
        ASSERT_NE(object->getPalette(), nullptr) << names[size_t(i)];
        for (auto const& look : names)
            for (char const* slot : {"", "Inner", "Outer", "Text"})
                for (char const* state : {"", "_Hover", "_Active", "_ActiveHover"}) {
                    // For example, look "Red" with slot "Inner" and state "_Hover" gives
                    // "PalIconRedInner_Hover"; with an empty slot and state it is just
                    // "PalIconRed".
                    std::string const colour = "PalIcon" + look + slot + state;
                    EXPECT_NE(object->getPalette()->findColor(CString(colour.c_str()), 0.5), nullptr)
                        << names[size_t(i)] << ": " << colour;
                }
    }
}

TEST_F(ProductSelectors, RedChosenInOneEditorRecoloursAnotherAndStartsTheNext)
{
    CAudioWrapperVST3Editor* chooser = openEditor();
    // Two editors with separate windows: one changes the scheme, the other is watched.
    CAudioWrapperVST3Editor* other = openEditor();
    ASSERT_TRUE(chooser && other);
    CWinDrag* w = openSettings(chooser);
    ASSERT_NE(w, nullptr);
    auto* palettes = dynamic_cast<CSelectorPalette*>(w->findObject(CString(SelectorsPaletteRow)));
    ASSERT_NE(palettes, nullptr);
    // An extra frame after the settings window opens, so the reference pixels show the other
    // editor after it has settled.
    showFrame();
    std::vector<uint8_t> const before = shownPixels(other);
    ASSERT_FALSE(before.empty());

    SelectorsWriteCounter writes("ui-color-scheme");
    // Button 2 is the third scheme in the row order, "Red".
    click(palettes->buttons[2]);
    EXPECT_EQ(writes.writes, 1);
    EXPECT_EQ(stored("ui-color-scheme"), "Red");
    EXPECT_EQ(palettes->activeIndex, 2);
    EXPECT_EQ(narrow(w->getStringAttribute("palette")), "Red");
    // The other editor's attribute changes as soon as the click has been drained, before any new
    // frame.
    EXPECT_EQ(narrow(mainWindow(other)->getStringAttribute("palette")), "Red");
    // The pixels follow only at the next painted frame.
    showFrame();
    std::vector<uint8_t> const after = shownPixels(other);
    // Same window, same size; only the colours may differ.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
    // Round the panels the window shows the "Background" of "Red".
    EXPECT_EQ((std::vector<uint8_t>(after.begin(), after.begin() + 3)), (std::vector<uint8_t>{0x23, 0x19, 0x19}));
    // The echo moved no other selector to write.
    drainLoop();
    EXPECT_EQ(writes.writes, 1);

    // A new editor takes its scheme from the stored item, not from the built-in default.
    CAudioWrapperVST3Editor* next = openEditor();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(narrow(mainWindow(next)->getStringAttribute("palette")), "Red");
    std::vector<uint8_t> const shown = shownPixels(next);
    ASSERT_GE(shown.size(), 3u);
    // Its top-left pixel must equal the recoloured pixel of the other editor.
    EXPECT_EQ((std::vector<uint8_t>(shown.begin(), shown.begin() + 3)), (std::vector<uint8_t>{0x23, 0x19, 0x19}));
    CWinDrag* nextSettings = openSettings(next);
    ASSERT_NE(nextSettings, nullptr);
    auto* nextPalettes = dynamic_cast<CSelectorPalette*>(nextSettings->findObject(CString(SelectorsPaletteRow)));
    ASSERT_NE(nextPalettes, nullptr);
    // The new settings window marks the stored scheme as active.
    EXPECT_EQ(nextPalettes->activeIndex, 2);
    // Opening the new editor and its settings window stored nothing more.
    EXPECT_EQ(writes.writes, 1);
}

// Both rows show their buttons side by side inside the row, none empty.
TEST_F(ProductSelectors, EveryButtonOfBothRowsHasItsPlaceInTheRow)
{
    CAudioWrapperVST3Editor* view = openEditor();
    ASSERT_NE(view, nullptr);
    CWinDrag* w = openSettings(view);
    ASSERT_NE(w, nullptr);
    showFrame();
    for (char const* path : {SelectorsPaletteRow, SelectorsScaleRow}) {
        SCOPED_TRACE(path);
        auto* s = dynamic_cast<CSelector*>(w->findObject(CString(path)));
        ASSERT_NE(s, nullptr);
        ASSERT_GT(s->getButtonCount(), 0);
        // Button rectangles are checked against the row's rectangle.
        CRectangle const row = s->viewArea->totalRect;
        // Starts at the left edge of the row and then follows the right edge of the last button.
        double right = row.x;
        for (int i = 0; i < s->getButtonCount(); ++i) {
            auto* b = dynamic_cast<CView*>(s->buttons[i].get());
            ASSERT_NE(b, nullptr);
            CRectangle const r = b->viewArea->totalRect;
            // Minimum size, so that no button is drawn empty or squashed.
            EXPECT_GE(r.width, 20.0) << i;
            EXPECT_GE(r.height, 16.0) << i;
            // Each button starts at or after the right edge of the one before, so the buttons run
            // left to right without overlapping.
            EXPECT_GE(r.x, right) << i;
            EXPECT_GE(r.y, row.y) << i;
            EXPECT_LE(r.y + r.height, row.y + row.height) << i;
            // The last button must also end inside the row.
            EXPECT_LE(r.x + r.width, row.x + row.width) << i;
            right = r.x + r.width;
        }
    }
}
