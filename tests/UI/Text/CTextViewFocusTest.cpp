// The text view's keyboard side in a headless window: focus and blur with
// their report, the keys the view keeps (Enter, Tab) and those it hands to
// the editor, Escape, whole-text copy and paste, and the blink.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/App/CClipboard.h"
#include "Core/MainLoopTestSupport.h"
#include "Core/Objects/DocumentTestSupport.h"
#include "Core/Threads/CTimer.h"
#include "UI/Text/TextViewTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

constexpr int FocusKeyEscape = 0x7F01, FocusKeyTab = 0x7F05, FocusKeyEnter = 0x7F06, FocusKeyRight = 0x7F0C;

class CTextViewFocusFixture : public TextViewFixture {
protected:
    void SetUp() override
    {
        TextViewFixture::SetUp();
        // The test renderer binds nothing of its own: it needs the shared
        // data to pass focus requests on.
        window->windowSharedData.bindRequired(window, "ui.window-shared-data", CString(), nullptr, CString());
        ASSERT_EQ(shared->registerWindow(window), 0);
        reports = build(ui, "reports");
        // The run-time template tab groups are made from.
        DocBytes d;
        d.node({}).children(1);
        d.templateLeaf(CValueList::Tag, CValueList::Tag, {});
        document = d.bytes();
        CStreamOnlyReader reader(document.data(), int(document.size()));
        ASSERT_EQ(CObject::SharedObject.get()->loadXMLDataFrom(reader, true), 0);
    }

    CTextView* field(char const* name, TextViewDoc attrs, CObject* parent = nullptr)
    {
        attrs.insert(attrs.begin(), {{"placement", "top"},
                                     {"width", "100"},
                                     {"height", "20"},
                                     {"is-focusable", "true"},
                                     {"value-list-manual-tag", CValueList::Tag}});
        CTextView* v = textView(name, attrs, {}, nullptr, parent);
        reports->listenObject(v->getFullName(), "editbox-text-changed", "info");
        reports->listenObject(v->getFullName(), "text-changed", "ping");
        return v;
    }

    void focus(CTextView* v, bool isTab = false)
    {
        long const err = shared->setFocusedView(window, v, isTab);
        EXPECT_EQ(err, 0) << firstLineOf(err);
    }

    // Focus as by Tab, then the cursor to the end of the first line.
    void focusToType(CTextView* v)
    {
        focus(v, true);
        press(FocusKeyRight);
    }

    std::string focused() const
    {
        std::string const path = narrow(shared->focusedViewPath);
        return path.substr(path.rfind('.') + 1);
    }

    // A key to the focused view, as the window delivers it; special -1
    // leaves out whether the code is a special key or a character.
    void press(int code, bool ctrl = false, bool shift = false, int special = -1)
    {
        auto* v = dynamic_cast<CTextView*>(root->findObject(shared->focusedViewPath));
        ASSERT_NE(v, nullptr) << "no focused text view";
        CAttributeMap map;
        map["keycode"] = code;
        if (special >= 0)
            map["is-special-key"] = special;
        map["is-ctrl"] = ctrl ? 1 : 0;
        map["is-shift"] = shift ? 1 : 0;
        long const err = v->runEvent("key-press", map);
        EXPECT_EQ(err, 0) << firstLineOf(err);
    }

    void type(char const* text)
    {
        for (char const* c = text; *c; ++c)
            press(*c);
    }

    static std::vector<std::string> takeCalls()
    {
        std::vector<std::string> out = calls();
        calls().clear();
        return out;
    }

    // The blur reports ("info") and text changes ("ping") since the last
    // call.
    std::vector<std::string> takeReports()
    {
        std::string const prefix = narrow(reports->getFullName()) + ":";
        std::vector<std::string> out;
        for (auto const& line : takeCalls())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line.substr(prefix.size()));
        return out;
    }

    CObject* reports = nullptr;
    std::vector<uint8_t> document;
};

TEST_F(CTextViewFocusFixture, TabWalksTheGroupPastHiddenAndDisabledMembers)
{
    TextViewDoc const member = {{"tab-group", "g.x"}, {"title", "text"}};
    auto with = [&](TextViewDoc extra) {
        TextViewDoc attrs = member;
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        return attrs;
    };
    CTextView* a = field("a", member);
    field("b", member);
    field("c", with({{"is-visible", "false"}}));
    CTextView* d = field("d", with({{"is-disabled", "true"}}));
    CView* panel =
        view(root, "panel", {{"placement", "top"}, {"width", "100"}, {"height", "20"}, {"is-visible", "false"}});
    field("e", member, panel);
    ASSERT_EQ(root->updateDelayedOperations(), 0);
    ASSERT_NE(root->findObject(".tab-group-value-list-g--x"), nullptr);

    struct Step {
        bool shift;
        char const* lands;
    };
    Step const steps[] = {{false, "b"}, {false, "a"}, {true, "b"}, {true, "a"}};
    focus(a);
    for (auto const& s : steps) {
        press(FocusKeyTab, false, s.shift);
        EXPECT_EQ(focused(), s.lands) << (s.shift ? "Shift+Tab" : "Tab");
    }
    ASSERT_EQ(d->setAttribute("is-disabled", "false", true), 0);
    press(FocusKeyTab);
    press(FocusKeyTab);
    EXPECT_EQ(focused(), "d");

    // Focus by Tab selected the whole text; Tab itself typed nothing.
    auto* b = static_cast<CTextView*>(root->findObject(".b"));
    focus(b, true);
    EXPECT_FALSE(b->editor->isSelectionEmpty());
    EXPECT_EQ(b->editor->selectionStart.position, 0);
    EXPECT_EQ(b->editor->selectionEnd.position, 4);
    EXPECT_EQ(paragraphs(a), std::vector<std::string>({"text"}));
}

TEST_F(CTextViewFocusFixture, TabAloneInItsGroupOrWithoutOne)
{
    for (char const* group : {"solo", ""}) {
        CTextView* v = field(group[0] ? "solo" : "none", {{"tab-group", group}, {"title", "ab"}});
        focusToType(v);
        press(FocusKeyTab);
        EXPECT_EQ(focused(), group[0] ? "solo" : "none");
        EXPECT_EQ(paragraphs(v), std::vector<std::string>({"ab"})) << group;
        press(FocusKeyTab, true); // Ctrl+Tab is the editor's
        EXPECT_EQ(paragraphs(v), std::vector<std::string>({"ab    "})) << group;
        focus(nullptr);
    }
}

TEST_F(CTextViewFocusFixture, TabFromAnEditFieldMovesOnFromItsOwner)
{
    CTextView* a = field("a", {{"tab-group", "g"}, {"title", "1"}});
    field("b", {{"tab-group", "g"}, {"title", "2"}});
    field("c", {{"tab-group", "g"}, {"title", "3"}, {"is-editbox-on-dblclick", "true"}});
    CTextView* edit = field("edit", {{"title", "1"}});
    ASSERT_EQ(edit->setAttribute("temp-editbox-owner", a->getFullName(), true), 0);
    focus(edit);
    press(FocusKeyTab);
    EXPECT_EQ(focused(), "b");
    // A member that edits in a box of its own opens it rather than take
    // the focus.
    ASSERT_EQ(edit->setAttribute("temp-editbox-owner", root->findObject(".b")->getFullName(), true), 0);
    focus(edit);
    press(FocusKeyTab);
    EXPECT_EQ(focused(), "edit");
}

TEST_F(CTextViewFocusFixture, EnterAndEscapeEndTheEdit)
{
    CTextView* accepting = field("accepting", {{"title", "ab"}, {"is-accept-enter", "true"}, {"paragraph-index", "3"}});
    CTextView* plain = field("plain", {{"title", "ab"}});
    takeCalls();

    // Enter in a view that accepts it commits; elsewhere it splits.
    focusToType(accepting);
    type("x");
    press(FocusKeyEnter);
    EXPECT_EQ(focused(), "");
    EXPECT_EQ(paragraphs(accepting), std::vector<std::string>({"abx"}));
    EXPECT_EQ(takeReports(), std::vector<std::string>({"ping", "info event-name=editbox-text-changed is-cancelled=0 "
                                                               "paragraph-index=3 sender=win.accepting text=abx"}));
    focusToType(plain);
    press(FocusKeyEnter);
    EXPECT_EQ(focused(), "plain");
    EXPECT_EQ(paragraphs(plain), std::vector<std::string>({"ab", ""}));

    // Escape restores the text it had, word for word: braces in it are no
    // expression.
    char const* const braces = "{*/ui.style is-shadow-hidden}";
    focus(nullptr);
    ASSERT_EQ(plain->setAttributeLiteral("title", braces, true), 0);
    takeReports();
    focusToType(plain);
    type("zz");
    EXPECT_EQ(paragraphs(plain), std::vector<std::string>({std::string(braces) + "zz"}));
    takeCalls();
    press(FocusKeyEscape);
    // The window is asked to drop the focus; the test renderer only notes it.
    EXPECT_EQ(takeCalls(), std::vector<std::string>({narrow(window->getFullName()) + ":focus-lost"}));
    focus(nullptr);
    EXPECT_EQ(paragraphs(plain), std::vector<std::string>({braces}));
    EXPECT_EQ(narrow(plain->getStringAttribute("title")), braces);
    // No text change: the text is what it was.
    EXPECT_EQ(takeReports(), std::vector<std::string>({std::string("info event-name=editbox-text-changed "
                                                                   "is-cancelled=1 paragraph-index=0 "
                                                                   "sender=win.plain text=") +
                                                       braces}));

    // A blur without a change reports all the same.
    focus(plain);
    focus(nullptr);
    EXPECT_EQ(takeReports(), std::vector<std::string>({"ping", std::string("info event-name=editbox-text-changed "
                                                                           "is-cancelled=0 paragraph-index=0 "
                                                                           "sender=win.plain text=") +
                                                                   braces}));
}

TEST_F(CTextViewFocusFixture, CharactersSharingTheSpecialKeysCodesAreTyped)
{
    CTextView* v = field("cjk", {{"title", "ab"}, {"is-accept-enter", "true"}});
    struct Case {
        int code;
        int special; // -1: the event does not say
        std::vector<int> text;
        bool stillFocused;
    } const cases[] = {
        {0x7F04, 0, {'a', 'b', 0x7F04}, true}, // U+7F04, not Backspace
        {0x7F06, 0, {'a', 'b', 0x7F06}, true}, // not Enter: the edit goes on
        {0x7F05, 0, {'a', 'b', 0x7F05}, true}, // not Tab
        {0x7F18, 0, {'a', 'b', 0x7F18}, true}, // not undo
        {0x7F04, 1, {'a'}, true},              // Backspace
        {0x7F04, -1, {'a'}, true},             // by its range: Backspace
        {0x7F06, 1, {'a', 'b'}, false},        // Enter commits
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " special " + std::to_string(c.special));
        focus(nullptr);
        ASSERT_EQ(v->setAttributeLiteral("title", "ab", true), 0);
        focusToType(v);
        press(c.code, false, false, c.special);
        CString const& text = v->editor.get()->getParagraph(0)->text;
        std::vector<int> got;
        for (int i = 0; i < text.getLength(); ++i)
            got.push_back(int(text[i]));
        EXPECT_EQ(got, c.text);
        EXPECT_EQ(focused() == "cjk", c.stillFocused);
    }
}

TEST_F(CTextViewFocusFixture, WholeTextCopyAndPaste)
{
    CTextView* v = field("v", {{"title", "old text"}});
    CClipboard::setText("kept");
    ASSERT_EQ(v->runEvent("copy"), 0);
    CString got;
    CClipboard::getText(got);
    EXPECT_EQ(narrow(got), "old text");
    EXPECT_TRUE(v->editor->isSelectionEmpty());

    CClipboard::setText("new\r\nlines");
    ASSERT_EQ(v->runEvent("paste"), 0);
    EXPECT_EQ(paragraphs(v), std::vector<std::string>({"new", "lines"}));
}

TEST_F(CTextViewFocusFixture, CursorBlinksOnTheWindowTimerWhileFocused)
{
    useManualLoopClock();
    ensureClass(CTimer::Tag, &CTimer::create, &CTimer::registerHandlers);
    // Ticks reach only listeners below a thread owner.
    CView* owned = windowRoot("owned", {}, ui);
    window->windowSharedData.bindRequired(window, "ui.window-shared-data", CString(), nullptr, CString());
    ASSERT_EQ(shared->registerWindow(window), 0);
    CObject* holderOfTimer = build(owned, "window-renderer");
    CObject* timer = add(holderOfTimer, "cursor-timer", CTimer::Tag);
    ASSERT_EQ(timer->setAttribute("fps", "3", false), 0);
    ASSERT_EQ(timer->init(), 0);
    ASSERT_EQ(timer->initAttrs(), 0);
    ASSERT_EQ(timer->initChilds(), 0);
    CTextView* v = field("v", {{"title", "ab"}}, owned);

    focus(v);
    EXPECT_TRUE(v->editor->isCursorShown);
    std::vector<bool> shown;
    for (int i = 0; i < 4; ++i) {
        runLoopFor(1.0 / 3.0);
        shown.push_back(v->editor->isCursorShown);
    }
    // Held for the first tick, then toggling.
    EXPECT_EQ(shown, std::vector<bool>({true, false, true, false}));
    focus(nullptr);
    runLoopFor(1.0);
    EXPECT_FALSE(v->editor->isCursorShown);
    drainLoop();
}

} // namespace
