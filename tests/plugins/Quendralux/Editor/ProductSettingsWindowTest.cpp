// The product's settings window, opened from the status line of the editor
// on the headless window backend and the manual clock: the update check with
// its date and the vendor's address, the product list paging both ways, and
// the close button.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "Audio/CAudioEditorUI.h"
#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Audio/VST/RunLoopTestSupport.h"
#include "Core/App/CAppData.h"
#include "Core/MainLoopTestSupport.h"
#include "Core/StringTestSupport.h"
#include "Platform/CPlatHeadlessWindow.h"
#include "Platform/CPlatWindowOrder.h"
#include "Support/StandInPrograms.h"
#include "UI/Controls/Dialogs/CWinDrag.h"
#include "UI/Controls/Info/CLastCheckDate.h"
#include "UI/Controls/Info/CPluginInfoList.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Text/CTextEditor.h"
#include "UI/Text/CTextView.h"
#include "UI/Windows/CEditorMainWindow.h"
#include "plugins/Quendralux/ProductVST3Fixture.h"

using namespace ziq;
using namespace ziq::vst;
using namespace ziqtest;

namespace {

// Handle of the single host window the editor attaches to.
constexpr uintptr_t SettingsWindowHostWindow = 0x4a00009;

// The time the update check's date reads; set in SetUp.
std::time_t settingsWindowNow = 0;
// Installed as CLastCheckDate::clock so the recorded day depends only on settingsWindowNow and not
// on the real time.
std::time_t settingsWindowClock()
{
    return settingsWindowNow;
}

class ProductSettingsWindow : public ProductVST3 {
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
        // Makes a launcher program available through bin, so that update checks and product cards
        // leave the arguments they launched it with.
        bin.add("xdg-open");
        // Noon on 3 June 1993, local time.
        std::tm t{};
        // tm_year counts from 1900 and tm_mon from 0.
        t.tm_year = 93;
        t.tm_mon = 5;
        t.tm_mday = 3;
        t.tm_hour = 12;
        // -1 lets mktime work out daylight saving for the local zone. mktime reads the fields as
        // local time, so the formatted day comes out the same in every zone.
        t.tm_isdst = -1;
        settingsWindowNow = std::mktime(&t);
        // Reset to nullptr in TearDown, so later tests use the normal clock again.
        CLastCheckDate::clock = &settingsWindowClock;
    }
    void TearDown() override
    {
        // Only a view that openSettings created is released.
        if (view) {
            view->removed();
            view->setFrame(nullptr);
            view->release();
        }
        drainLoop();
        CLastCheckDate::clock = nullptr;
        CAudioEditorUI::install(nullptr);
        ProductVST3::TearDown();
    }

    static CPlatHeadlessWindowBackend& backend() { return CPlatHeadlessWindowBackend::instance(); }
    static void showFrame()
    {
        runLoopFor(1.0 / 30.0 + 0.001);
        backend().flushPaints();
    }
    static void click(CObject* button)
    {
        ASSERT_NE(button, nullptr);
        CAttributeMap params;
        ASSERT_EQ(button->runEvent("mouse-press", params), 0);
        ASSERT_EQ(button->runEvent("mouse-release", params), 0);
        drainLoop();
    }
    // Refreshes the editor's layout before reading it. It returns "" for no paragraphs, the single
    // paragraph's text for one, and "<paragraphs>" for more. A text spread over several paragraphs
    // therefore never equals an expected string.
    static std::string textOf(CObject* o)
    {
        auto* t = dynamic_cast<CTextView*>(o);
        if (!t)
            return "<no text view>";
        t->editor->update();
        int const n = t->editor->getParagraphCount();
        return n == 0 ? "" : n == 1 ? narrow(t->editor->getParagraph(0)->text) : "<paragraphs>";
    }

    // The editor attached, and its settings window opened from the status line.
    CWinDrag* openSettings()
    {
        view = static_cast<CAudioWrapperVST3Editor*>(effect->createView("editor"));
        EXPECT_NE(view, nullptr);
        if (!view)
            return nullptr;
        EXPECT_EQ(view->setFrame(&frame), kResultOk);
        EXPECT_EQ(view->attached(reinterpret_cast<void*>(SettingsWindowHostWindow), kPlatformTypeX11EmbedWindowID),
                  kResultOk);
        drainLoop();
        showFrame();
        // Kept in a member so settingsWindow and the tests can reach the button later.
        button = view->getEditorRoot()->findObject(CString("ui.main-window.window-status.settings"));
        EXPECT_NE(button, nullptr);
        if (!button)
            return nullptr;
        click(button);
        runLoopFor(0.2);
        showFrame();
        return settingsWindow();
    }
    // Searches the button's children on every call, so after the window closes it returns null.
    // With no button it also returns null.
    CWinDrag* settingsWindow() const
    {
        for (int i = 0; button && i < button->getChildCount(); ++i)
            if (auto* w = dynamic_cast<CWinDrag*>(button->getChild(i)))
                return w;
        return nullptr;
    }

    HostPlugFrame frame{nullptr};
    CAudioWrapperVST3Editor* view = nullptr;
    CObject* button = nullptr;
    StandInPrograms bin;
};

} // namespace

TEST_F(ProductSettingsWindow, TheStatusLineButtonOpensItAsASecondWindowAndItsCloseButtonClosesIt)
{
    CWinDrag* w = openSettings();
    ASSERT_NE(w, nullptr);
    // The host's editor window plus the settings window.
    EXPECT_EQ(backend().getWindows().size(), 2u);
    EXPECT_TRUE(w->isWindowDraggable);
    EXPECT_EQ(textOf(w->findObject(CString(".window-title.label"))), "Settings");
    // The button sits at the right end of the status line, below the panels.
    auto* b = dynamic_cast<CView*>(button);
    auto* line = dynamic_cast<CView*>(view->getEditorRoot()->findObject(CString("ui.main-window.window-status")));
    ASSERT_TRUE(b && line);
    CRectangle const r = b->viewArea->totalRect, s = line->viewArea->totalRect;
    // The right edges of the button and the line match within 1 pixel.
    EXPECT_NEAR(r.x + r.width, s.x + s.width, 1.0);
    EXPECT_GE(r.y, s.y);
    EXPECT_GT(r.y, 168.0);

    click(w->findObject(CString(".window-title.close")));
    runLoopFor(0.2);
    // Closing removes the window from the button's children and from the backend.
    EXPECT_EQ(settingsWindow(), nullptr);
    EXPECT_EQ(backend().getWindows().size(), 1u);
}

TEST_F(ProductSettingsWindow, TheUpdateCheckRecordsTheDayAndOpensTheVendorsPage)
{
    CWinDrag* w = openSettings();
    ASSERT_NE(w, nullptr);
    auto* link = dynamic_cast<CLastCheckDate*>(w->findObject(CString(".c.update.last-check-date")));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(textOf(w->findObject(CString(".c.update.check-update.label"))), "Check for Quendralux update");
    // No check recorded yet: no date, so no text.
    EXPECT_EQ(narrow(link->getStringAttribute("title")), "");
    // %date% is replaced with the formatted day.
    EXPECT_EQ(narrow(link->titleTemplate), "(last checked on %date%)");

    click(w->findObject(CString(".c.update.check-update")));
    EXPECT_EQ(narrow(link->getStringAttribute("title")), "(last checked on Jun 3, 1993)");
    EXPECT_EQ(textOf(link), "(last checked on Jun 3, 1993)");
    // The stored item holds only the date, without the template around it.
    EXPECT_EQ(narrow(AppDataLocal.getString(CString(CLastCheckDate::DateItem), "<none>")), "Jun 3, 1993");
    // Lets the launch run to its end before its arguments are read.
    drainLoop();
    ASSERT_TRUE(noChildLeft());
    // Exactly one launch, with the check page as its single argument, carrying the product and
    // version.
    EXPECT_EQ(bin.args("xdg-open"),
              std::vector<std::string>{"https://www.quarmel.example/check?product=Quendralux&version=2.3"});
}

TEST_F(ProductSettingsWindow, TheProductListShowsTheFirstProductAndPagesBothWaysWithWrap)
{
    CWinDrag* w = openSettings();
    ASSERT_NE(w, nullptr);
    auto* list = dynamic_cast<CPluginInfoList*>(w->findObject(CString(".c.plugin-infolist")));
    ASSERT_NE(list, nullptr);
    // Ten products in the list.
    EXPECT_EQ(list->items.getItemCount(), 10);
    CObject* card = list->findObject(CString(".product-button.product-card"));
    ASSERT_NE(card, nullptr);
    // The steps run in order, each from the state the previous one left. Stepping back from the
    // first product lands on another entry, and stepping forward from there returns to the first:
    // paging wraps both ways.
    struct {
        char const* step; // the button clicked before; null: none
        char const* title;
        char const* url;
    } const cases[] = {
        {nullptr, "Quendralux", "https://www.quarmel.example/products/quendralux/"},
        {"next-button", "Aurivel", "https://www.quarmel.example/products/aurivel/"},
        {"prev-button", "Quendralux", "https://www.quarmel.example/products/quendralux/"},
        {"prev-button", "Istrelle", "https://www.quarmel.example/products/istrelle/"},
        {"next-button", "Quendralux", "https://www.quarmel.example/products/quendralux/"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.title);
        if (c.step)
            click(list->findObject(CString(".") + c.step));
        EXPECT_EQ(narrow(list->getStringAttribute("current-title")), c.title);
        EXPECT_EQ(textOf(card->findObject(CString(".title"))), c.title);
        // The screenshot's image set is chosen by the product title.
        EXPECT_EQ(narrow(card->findObject(CString(".screenshot"))->getStringAttribute("image-set-range")), c.title);
        std::string const text = textOf(card->findObject(CString(".descr")));
        EXPECT_FALSE(text.empty());
        // The card shows the same description the list exposes as current-text.
        EXPECT_EQ(text, narrow(list->getStringAttribute("current-text")));
        // The card opens the product's page.
        bin.forget("xdg-open");
        click(list->findObject(CString(".product-button")));
        drainLoop();
        ASSERT_TRUE(noChildLeft());
        EXPECT_EQ(bin.args("xdg-open"), std::vector<std::string>{c.url});
    }
}

// No browser launcher on the machine: the check still records the day, and
// the window says the page could not be opened; a later check that opens
// it says the date alone again.
TEST_F(ProductSettingsWindow, TheUpdateCheckSaysSoWhenNoBrowserOpens)
{
    // Removed before the window opens, so the first check finds no launcher at all.
    std::filesystem::remove(bin.path("xdg-open"));
    CWinDrag* w = openSettings();
    ASSERT_NE(w, nullptr);
    auto* link = dynamic_cast<CLastCheckDate*>(w->findObject(CString(".c.update.last-check-date")));
    ASSERT_NE(link, nullptr);
    click(w->findObject(CString(".c.update.check-update")));
    drainLoop();
    // The note follows the date in the same single paragraph.
    EXPECT_EQ(textOf(link), "(last checked on Jun 3, 1993) No web browser could be opened.");
    EXPECT_EQ(narrow(AppDataLocal.getString(CString(CLastCheckDate::DateItem), "<none>")), "Jun 3, 1993");
    // The whole note shows: every line inside the link's own rectangle,
    // which the buttons either side of it leave free.
    showFrame();
    CRectangle const r = link->viewArea->totalRect;
    for (char const* name : {".c.update.check-update", ".c.update.whatsnew"}) {
        SCOPED_TRACE(name);
        auto* b = dynamic_cast<CView*>(w->findObject(CString(name)));
        ASSERT_NE(b, nullptr);
        CRectangle const o = b->viewArea->totalRect;
        // No overlap: the link lies entirely to the left of, right of, above or below each button.
        EXPECT_TRUE(r.x >= o.x + o.width || o.x >= r.x + r.width || r.y >= o.y + o.height || o.y >= r.y + r.height);
    }
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    // The text area is the link's rectangle minus these inner borders.
    link->viewArea->getInnerBorder(left, top, right, bottom);
    CTextEditor* text = link->editor.get();
    double width = 0.0, height = 0.0;
    text->getTextSize(width, height);
    // Allows 0.5 for rounding.
    EXPECT_LE(width, r.width - left - right + 0.5);
    CTextWrapper::CParagraph const* note = text->getParagraph(0);
    // The note may wrap; every wrapped line has to fit.
    ASSERT_GE(note->lines.getItemCount(), 1);
    for (int i = 0; i < note->lines.getItemCount(); ++i) {
        CTextWrapper::CLine const& line = note->lines[i];
        EXPECT_GE(line.y, 0.0) << i;
        // Each line must end within the rectangle's height, again with 0.5 for rounding.
        EXPECT_LE(line.y + line.height, r.height + 0.5) << i;
    }

    // With the launcher back, a new check clears the note.
    bin.add("xdg-open");
    click(w->findObject(CString(".c.update.check-update")));
    drainLoop();
    ASSERT_TRUE(noChildLeft());
    EXPECT_EQ(textOf(link), "(last checked on Jun 3, 1993)");
    // One launch recorded, the one from this check.
    EXPECT_EQ(bin.args("xdg-open").size(), 1u);

    // A launcher that starts but finds no browser: said once it has ended.
    bin.add("xdg-open", "", 3);
    click(w->findObject(CString(".c.update.check-update")));
    // Required before the drain so the launcher has ended, and then the drain passes its result on
    // to the link.
    ASSERT_TRUE(noChildLeft());
    drainLoop();
    EXPECT_EQ(textOf(link), "(last checked on Jun 3, 1993) No web browser could be opened.");
}
