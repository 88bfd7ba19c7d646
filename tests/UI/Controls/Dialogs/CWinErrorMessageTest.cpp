// The error message window opened by a view's error display through the
// window group's opener, from the test document's template: the caption,
// the message kept exactly as given, the copy button and the copy.
#include <gtest/gtest.h>

#include <string>

#include "Core/App/CClipboard.h"
#include "Core/Streams/CResourceReader.h"
#include "UI/Controls/Dialogs/CWinErrorMessage.h"
#include "UI/WindowGroupTestSupport.h"

namespace ziqtest {
// The test document's resource rows; SetUpTestSuite registers them once for the whole suite so
// that each SetUp can load "WindowViews.xml" from them.
extern const ziq::CResourceReader::CResourceRow UIDocumentTable[];
}

namespace ziqtest {
namespace {

// Each test gets the document's "main" window and a recorder child, "reporter", whose error
// display opens CWinErrorMessage windows by their tag.
class WinErrorMessage : public WindowGroupFixture {
protected:
    static void SetUpTestSuite() { ziq::CResourceReader::registerResources(UIDocumentTable); }

    void SetUp() override
    {
        WindowGroupFixture::SetUp();
        // The class has to be known by its tag before any showError call, because the reporter
        // names the window only by that tag.
        ensureClass(ziq::CWinErrorMessage::Tag, &ziq::CWinErrorMessage::create,
                    &ziq::CWinErrorMessage::registerHandlers);
        ASSERT_EQ(holder->loadXMLData("WindowViews.xml", true), 0);
        main = registeredWindow("main");
        reporter = recorder(main, "reporter", {{"win-error-message-tag", ziq::CWinErrorMessage::Tag}});
    }

    // The error window the reporter's display opened, or null.
    ziq::CWinErrorMessage* shown(char const* message, char const* caption, bool isCopyShown)
    {
        // The window opens as a new child of the reporter, so its index is the child count taken
        // just before the call.
        int const before = reporter->getChildCount();
        reporter->showError(ziq::CString(message), ziq::CString(caption), isCopyShown);
        // If no child was added, the console lines and whatever the recorder took are turned into
        // failures to show why. Null is then returned so the caller's ASSERT_NE stops the test.
        if (reporter->getChildCount() != before + 1) {
            for (auto const& l : console.lines)
                ADD_FAILURE() << l;
            for (auto const& l : take())
                ADD_FAILURE() << l;
            return nullptr;
        }
        return dynamic_cast<ziq::CWinErrorMessage*>(reporter->getChild(before));
    }
    // A path that finds no object yields "<no object>", which no expected value equals, so the
    // failure message names the problem.
    static std::string attr(ziq::CObject* o, char const* path, char const* name)
    {
        ziq::CObject* found = o->findObject(ziq::CString(path));
        return found ? narrow(found->getStringAttribute(name)) : "<no object>";
    }
    static std::string clipboardText()
    {
        ziq::CString text;
        ziq::CClipboard::getText(text);
        return narrow(text);
    }

    CGroupView* main = nullptr;
    CRecorderView* reporter = nullptr;
};

TEST_F(WinErrorMessage, ShowsAndCopiesTheMessageExactlyAsGiven)
{
    // One row per input: the message and caption passed to showError, the message the window
    // keeps, and the caption it shows.
    struct Case {
        char const* name;
        char const* message;
        char const* caption;
        char const* kept; // the message as the window holds it
        char const* shownCaption;
    };
    // Outer spaces of the message are cut, while the inner "\n" and "\r\n" stay. A caption of
    // three spaces is replaced by the default one. Braces, markup tags and "%1" pass through
    // untouched in both texts, whether balanced or not.
    Case const cases[] = {
        {"several lines", "  Unable to load.\nSecond line\r\nthird  ", "Load", "Unable to load.\nSecond line\r\nthird",
         "Load"},
        {"empty caption", "Out of memory.", "   ", "Out of memory.", "Error occured"},
        {"braces and markup", "{*/ui.style is-shadow-hidden} [B]x[/B] {/^ title} %1", "{full-name}",
         "{*/ui.style is-shadow-hidden} [B]x[/B] {/^ title} %1", "{full-name}"},
        {"unbalanced braces", "{{{ open", "}", "{{{ open", "}"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A known text goes in first, so the later check shows that the copy event overwrote it.
        ziq::CClipboard::setText(ziq::CString("before"));
        ziq::CWinErrorMessage* w = shown(c.message, c.caption, true);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(narrow(w->getStringAttribute("title-message")), c.kept);
        EXPECT_EQ(narrow(w->getStringAttribute("title")), c.shownCaption);
        // The window's own views show the texts as they stand.
        EXPECT_EQ(attr(w, ".c.message", "title"), c.kept);
        EXPECT_EQ(attr(w, ".window-title.label", "title"), c.shownCaption);
        // Copying was allowed (the third argument to shown is true), so the copy button is
        // visible.
        EXPECT_EQ(attr(w, ".c.buttons.copy-to-clipboard", "is-hidden"), "0");
        ASSERT_EQ(w->runEvent("copy-to-clipboard"), 0);
        EXPECT_EQ(clipboardText(), c.kept);
        w->release();
    }
}

TEST_F(WinErrorMessage, TheCopyButtonHidesWhenCopyingIsNotAllowedButTheEventStillCopies)
{
    // Copying is not allowed here and the caption is empty.
    ziq::CWinErrorMessage* w = shown("Disk full.", "", false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(attr(w, ".c.buttons.copy-to-clipboard", "is-hidden"), "1");
    EXPECT_EQ(attr(w, ".c.buttons.close", "title"), "Close");
    EXPECT_EQ(narrow(w->getStringAttribute("owner-window")), "main");
    // Hiding the button does not block the event: running it directly still copies the message.
    ASSERT_EQ(w->runEvent("copy-to-clipboard"), 0);
    EXPECT_EQ(clipboardText(), "Disk full.");
    // The body is a draggable modal window root.
    EXPECT_TRUE(w->isWindowDraggable);
    EXPECT_TRUE(w->getBoolAttribute("is-modal-window"));
}

TEST_F(WinErrorMessage, WithoutAMessageTheClipboardIsEmptied)
{
    // The same create and handlers under another tag let the window be built as a plain view that
    // never went through showError, so it holds no message.
    ensureClass("test:bare-error", &ziq::CWinErrorMessage::create, &ziq::CWinErrorMessage::registerHandlers);
    auto* w =
        static_cast<ziq::CWinErrorMessage*>(view(main, "bare", {{"placement", "full"}}, nullptr, "test:bare-error"));
    ziq::CClipboard::setText(ziq::CString("before"));
    // With no message the event still succeeds and the clipboard ends up empty instead of keeping
    // "before".
    ASSERT_EQ(w->runEvent("copy-to-clipboard"), 0);
    EXPECT_EQ(clipboardText(), "");
}

} // namespace
} // namespace ziqtest
