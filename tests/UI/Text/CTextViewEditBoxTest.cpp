// The text view's edit box in a headless window: the box made from a
// template over a paragraph, its field focused, the field's report written
// back (trimmed, the empty value, cancel, the paragraph rules), the rename
// check, one box for several requests, its place at a UI scale; and the
// on-screen keyboard's keys turned into key presses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Objects/DocumentTestSupport.h"
#include "UI/Text/TextViewTestSupport.h"
#include "ziqdoc/DocCompiler.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using EditBoxLines = std::vector<std::string>;

// Key codes sent as the "keycode" of a key-press event by press(); they leave the field through
// Enter, Tab and Escape in EveryWayOutOfTheFieldButEscapeCommits.
constexpr int EditBoxKeyEscape = 0x7F01, EditBoxKeyTab = 0x7F05, EditBoxKeyEnter = 0x7F06;

// A box as the editor document makes one: a view whose field "readout"
// takes its title, paragraph index and owner from the box.
char const* const EditBoxTemplateDoc = R"(<core:object>
  <template name="test:editbox">
    <ui:view paragraph-index="-1" title="">
      <ui:textview name="readout" font-name="shared::font.mono" placement="top" width="100" height="20"
                   title="{*/^ title}" paragraph-index="{/^}" temp-editbox-owner="{/^ temp-editbox-owner?}"
                   tab-group="{/^?}" is-accept-enter="true" is-focusable="true" is-read-only="false"/>
    </ui:view>
  </template>
  <template name="test:tab-group">
    <ui:value-list-manual/>
  </template>
</core:object>)";

// Builds a window under the UI thread owner, a listener object named "reports", and the edit box
// templates in the shared object; owner() makes the view under test, open() shows and fetches its
// box's field, report() sends the field's result, and takeReports() drains what the listener
// heard.
class CTextViewEditBoxFixture : public TextViewFixture {
protected:
    void SetUp() override
    {
        // The base setup runs before anything here builds on it.
        TextViewFixture::SetUp();
        // Under the thread owner, so that the owner hears its field.
        root = windowRoot("w", {}, ui);
        // The window's shared data is bound before the window is registered, so focus and popup
        // requests the tests read from shared have somewhere to go.
        window->windowSharedData.bindRequired(window, "ui.window-shared-data", CString(), nullptr, CString());
        ASSERT_EQ(shared->registerWindow(window), 0);
        // Every event this object hears is recorded in calls() as its full name, a colon and the
        // event's text; takeReports() keeps only those lines.
        reports = build(ui, "reports");
        std::string error;
        // A compile failure stops the setup with the compiler's message; on success the bytes stay
        // in the document member for the reader below.
        ASSERT_TRUE(ziqdoc::compileDocument(EditBoxTemplateDoc, document, error)) << error;
        CStreamOnlyReader reader(document.data(), int(document.size()));
        // Loading into the shared object makes the test:editbox and test:tab-group templates
        // findable by the tag attributes that owner() and the keyboard fixture set.
        ASSERT_EQ(CObject::SharedObject.get()->loadXMLDataFrom(reader, true), 0);
    }

    // An owner with three paragraphs "one", "two", "three".
    CTextView* owner(TextViewDoc extra = {})
    {
        // The box is made from test:editbox, placed at the top and full width; a test's extra
        // attributes are appended after these defaults.
        TextViewDoc attrs = {{"placement", "top"},
                             {"width", "200"},
                             {"height", "60"},
                             {"editbox-popup-tag", "test:editbox"},
                             {"editbox-placement", "top"},
                             {"is-editbox-full", "true"},
                             {"value-list-manual-tag", "test:tab-group"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        // Three paragraph children give the paragraphs the cases index as 0 "one", 1 "two" and 2
        // "three".
        CTextView* v = textView(
            "owner", attrs,
            {{CTextView::ParagraphTag, "one"}, {CTextView::ParagraphTag, "two"}, {CTextView::ParagraphTag, "three"}});
        // A commit is heard as "ping" for text-changed and "info ..." for paragraph-text-changed,
        // which is why each expected report list holds those two lines.
        reports->listenObject(v->getFullName(), "paragraph-text-changed", "info");
        reports->listenObject(v->getFullName(), "text-changed", "ping");
        // Runs the queued work so the owner is fully built before a test uses it.
        EXPECT_EQ(root->updateDelayedOperations(), 0);
        return v;
    }

    // The open box's field, after the view's next area update.
    CTextView* open(CTextView* v, int paragraph)
    {
        // showEditBox only queues the box; it is made when the delayed operations run, so the
        // field is looked up after them.
        EXPECT_EQ(v->showEditBox(paragraph, false), 0);
        long const err = root->updateDelayedOperations();
        // firstLineOf turns the error code into the first line of its message for the failure
        // output.
        EXPECT_EQ(err, 0) << firstLineOf(err);
        return field(v);
    }

    // Null when no box is open, since the popup name is empty then; otherwise the box's "readout"
    // child, or null if that is not a text view.
    static CTextView* field(CTextView* v)
    {
        if (v->editBoxPopupName.isEmpty())
            return nullptr;
        return dynamic_cast<CTextView*>(v->findObject(v->editBoxPopupName + ".readout"));
    }

    // The last dot-separated part of the focused view's path; with no dot, rfind gives npos and
    // npos + 1 wraps to 0, so an empty path (nothing focused) gives "".
    std::string focused() const
    {
        std::string const path = narrow(shared->focusedViewPath);
        return path.substr(path.rfind('.') + 1);
    }

    // A key-press with Ctrl and Shift off, as the view would get from the window.
    void press(CTextView* v, int code)
    {
        CAttributeMap map;
        map["keycode"] = code;
        map["is-ctrl"] = 0;
        map["is-shift"] = 0;
        long const err = v->runEvent("key-press", map);
        EXPECT_EQ(err, 0) << firstLineOf(err);
    }

    // Each character's own value is its key code, so "x" sends one press of 'x'.
    void type(CTextView* v, char const* text)
    {
        for (char const* c = text; *c; ++c)
            press(v, *c);
    }

    // The event the box's field sends its owner, carrying the text, the paragraph index and the
    // cancel flag as 1 or 0.
    static long report(CTextView* v, char const* text, int index, bool cancelled = false)
    {
        CAttributeMap map;
        map["text"] = CString(text);
        map["paragraph-index"] = index;
        map["is-cancelled"] = cancelled ? 1 : 0;
        return v->runEvent("editbox-text-changed", map);
    }

    // Keeps only the reports object's lines with its "name:" prefix cut off, then clears all
    // calls, so each use sees only what happened since the last; rfind(prefix, 0) == 0 is the
    // starts-with check.
    EditBoxLines takeReports()
    {
        std::string const prefix = narrow(reports->getFullName()) + ":";
        EditBoxLines out;
        for (auto const& line : calls())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line.substr(prefix.size()));
        calls().clear();
        return out;
    }

    CObject* reports = nullptr;
    std::vector<unsigned char> document;
};

// Each case opens the box over paragraph 1 but reports its own index: the reported index, not the
// opened one, picks the paragraph, except on single- and double-click views, which write paragraph
// 0 whatever index comes.
TEST_F(CTextViewEditBoxFixture, TheFieldReportIsWrittenBackByTheRules)
{
    // The report line of a commit to paragraph 1 of ui.w.owner.
    std::string const changed1 = "info event-name=paragraph-text-changed paragraph-index=1 sender=ui.w.owner";
    struct Case {
        char const* name;
        TextViewDoc attrs;
        char const* text;
        int index;
        bool cancelled;
        EditBoxLines paragraphs;
        EditBoxLines reports;
    };
    // An unchanged text after trimming, a cancel, index -1 and index 3 (one past the last) all
    // leave the paragraphs alone and report nothing.
    Case const cases[] = {
        {"equal after trimming", {}, "  three\n", 2, false, {"one", "two", "three"}, {}},
        {"blanks and line breaks trimmed", {}, "\t new \r\n", 1, false, {"one", "new", "three"}, {"ping", changed1}},
        {"empty, no empty value",
         {},
         "  ",
         0,
         false,
         {"", "two", "three"},
         {"ping", "info event-name=paragraph-text-changed paragraph-index=0 sender=ui.w.owner"}},
        {"empty with the empty value",
         {{"editbox-empty-value", " Unnamed instance "}},
         "",
         1,
         false,
         {"one", "Unnamed instance", "three"},
         {"ping", changed1}},
        {"cancelled", {}, "new", 1, true, {"one", "two", "three"}, {}},
        {"no paragraph there", {}, "new", -1, false, {"one", "two", "three"}, {}},
        {"past the last paragraph", {}, "new", 3, false, {"one", "two", "three"}, {}},
        {"single-click views write paragraph 0",
         {{"is-editbox-on-singleclick", "true"}},
         "new",
         2,
         false,
         {"new", "two", "three"},
         {"ping", "info event-name=paragraph-text-changed paragraph-index=0 sender=ui.w.owner"}},
        {"double-click views write paragraph 0",
         {{"is-editbox-on-dblclick", "true"}},
         "new",
         -1,
         false,
         {"new", "two", "three"},
         {"ping", "info event-name=paragraph-text-changed paragraph-index=0 sender=ui.w.owner"}},
        {"braces stay text",
         {},
         "{*/ui.style is-shadow-hidden}",
         1,
         false,
         {"one", "{*/ui.style is-shadow-hidden}", "three"},
         {"ping", changed1}},
    };
    // Each case gets a fresh owner, released at the end of the case before the next one is made.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        CTextView* v = owner(c.attrs);
        CTextView* f = open(v, 1);
        ASSERT_NE(f, nullptr);
        // Drops what opening the box reported, so only the report's own effects are compared.
        takeReports();
        ASSERT_EQ(report(v, c.text, c.index, c.cancelled), 0);
        // Whatever the report, even a cancelled or ignored one, the box is closed, no paragraph
        // stays edited and a press is left pending.
        EXPECT_TRUE(v->editBoxPopupName.isEmpty());
        EXPECT_EQ(v->editedParagraph, -1);
        EXPECT_TRUE(v->isPressPending);
        EXPECT_EQ(paragraphs(v), c.paragraphs);
        EXPECT_EQ(takeReports(), c.reports);
        v->release();
    }
}

TEST_F(CTextViewEditBoxFixture, TheBoxOpensOverItsParagraphWithTheFieldFocused)
{
    CTextView* v = owner();
    CTextView* f = open(v, 2);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(v->editedParagraph, 2);
    // The field is focused as soon as the box opens.
    EXPECT_EQ(focused(), "readout");
    EXPECT_EQ(paragraphs(f), EditBoxLines({"three"}));
    // Focus as by Tab: the whole text is selected.
    EXPECT_FALSE(f->editor->isSelectionEmpty());
    CObject* box = v->findObject(v->editBoxPopupName);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getIntAttribute("paragraph-index"), 2);
    EXPECT_EQ(narrow(box->getStringAttribute("temp-editbox-owner")), narrow(v->getFullName()));
    // The box stacks 10000 above its owner.
    EXPECT_EQ(box->getIntAttribute("z-index"), v->getZIndex() + 10000);
    // A full box (is-editbox-full) gets width 100% and no outer border; a compact one gets both,
    // as the last edit box test shows.
    EXPECT_EQ(box->getStringAttribute("width"), "100%");
    EXPECT_EQ(box->getStringAttribute("virtual-keyboard-tag"), "ui:virtual-keyboard");
    EXPECT_EQ(box->findAttribute("outer-border"), nullptr);

    // An empty paragraph's box is titled with one blank.
    v->editor->changeParagraph(1, CString());
    f = open(v, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(v->findObject(v->editBoxPopupName)->getStringAttribute("title"), " ");
}

// The paragraph's braces reach the box title and the field unevaluated.
TEST_F(CTextViewEditBoxFixture, AParagraphWithBracesOpensAsText)
{
    CTextView* v = owner();
    v->editor->changeParagraph(0, "{*/ui.style is-shadow-hidden}");
    CTextView* f = open(v, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(v->findObject(v->editBoxPopupName)->getStringAttribute("title"), "{*/ui.style is-shadow-hidden}");
    EXPECT_EQ(paragraphs(f), EditBoxLines({"{*/ui.style is-shadow-hidden}"}));
}

// Enter, Tab and the focus going elsewhere commit "x" over "three"; Escape keeps "three".
TEST_F(CTextViewEditBoxFixture, EveryWayOutOfTheFieldButEscapeCommits)
{
    enum Way { Enter, Tab, ClickElsewhere, Escape };
    struct Case {
        char const* name;
        Way way;
        EditBoxLines paragraphs;
    };
    Case const cases[] = {
        {"Enter", Enter, {"one", "two", "x"}},
        {"Tab", Tab, {"one", "two", "x"}},
        {"the focus goes elsewhere", ClickElsewhere, {"one", "two", "x"}},
        {"Escape", Escape, {"one", "two", "three"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Both views share tab group "g", so Tab from the box's field moves on to "next".
        CTextView* v = owner({{"tab-group", "g"}});
        CTextView* next = textView("next", {{"placement", "top"},
                                            {"width", "50"},
                                            {"height", "20"},
                                            {"tab-group", "g"},
                                            {"is-focusable", "true"},
                                            {"value-list-manual-tag", "test:tab-group"}});
        // Builds "next" before the box opens.
        ASSERT_EQ(root->updateDelayedOperations(), 0);
        CTextView* f = open(v, 2);
        ASSERT_NE(f, nullptr);
        // The field's whole text is selected on focus, so typing "x" replaces "three" rather than
        // adding to it.
        type(f, "x");
        takeReports();
        switch (c.way) {
        case Enter:
            press(f, EditBoxKeyEnter);
            break;
        case Tab:
            press(f, EditBoxKeyTab);
            break;
        case ClickElsewhere:
            ASSERT_EQ(shared->setFocusedView(window, nullptr, false), 0);
            break;
        case Escape:
            press(f, EditBoxKeyEscape);
            break;
        }
        if (c.way == Tab) {
            EXPECT_EQ(focused(), "next");
        }
        // Escape only asks the window to drop the focus: the test's
        // renderer leaves that to the test.
        ASSERT_EQ(shared->setFocusedView(window, nullptr, false), 0);
        EXPECT_TRUE(v->editBoxPopupName.isEmpty());
        EXPECT_EQ(paragraphs(v), c.paragraphs);
        bool const committed = c.way != Escape;
        // A commit yields the two report lines, "ping" and the paragraph line.
        EXPECT_EQ(takeReports().size(), committed ? 2u : 0u);
        next->release();
        v->release();
    }
}

// A box its template cannot place (no placement given) is not made: the
// error says why, and the paragraph is shown again rather than left blank
// as if under a box.
TEST_F(CTextViewEditBoxFixture, ABoxThatCannotBeMadeLeavesItsParagraphShown)
{
    CTextView* v = owner();
    // Without a placement the box's template cannot place it.
    ASSERT_EQ(set(v, "editbox-placement", ""), "");
    ASSERT_EQ(v->showEditBox(1, false), 0);
    // The failure comes out of the delayed operations, not out of showEditBox, which only queued
    // the request.
    std::string const error = firstLineOf(root->updateDelayedOperations());
    EXPECT_NE(error.find("Invalid placement"), std::string::npos) << error;
    EXPECT_EQ(v->editedParagraph, -1);
    EXPECT_TRUE(v->editBoxPopupName.isEmpty());
    EXPECT_EQ(paragraphs(v), EditBoxLines({"one", "two", "three"}));
}

// Two requests before the queued work runs give a single box over the later paragraph; the count
// looks for children whose base name is temp-editbox.
TEST_F(CTextViewEditBoxFixture, TwoRequestsOpenOneBoxOverTheLast)
{
    CTextView* v = owner();
    ASSERT_EQ(v->showEditBox(0, false), 0);
    ASSERT_EQ(v->showEditBox(2, false), 0);
    ASSERT_EQ(root->updateDelayedOperations(), 0);
    EXPECT_EQ(v->editedParagraph, 2);
    int boxes = 0;
    for (int i = 0; i < v->getChildCount(); ++i)
        boxes += v->getChild(i)->getFiledBaseName() == "temp-editbox";
    EXPECT_EQ(boxes, 1);
    // Without a selection the box goes over paragraph -1, and its result
    // changes nothing.
    CTextView* f = open(v, -1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(v->editedParagraph, -1);
    type(f, "new");
    takeReports();
    // Losing focus commits, but index -1 changes no paragraph, so nothing is reported.
    ASSERT_EQ(shared->setFocusedView(window, nullptr, false), 0);
    EXPECT_TRUE(takeReports().empty());
    EXPECT_EQ(paragraphs(v), EditBoxLines({"one", "two", "three"}));
}

// With the check asked for, showEditBox sends the rename event to its target and queues no box; a
// later call without the check queues it.
TEST_F(CTextViewEditBoxFixture, TheRenameCheckAsksItsTargetFirst)
{
    CObject* target = build(ui, "rename-target");
    CTextView* v = owner({{"editbox-can-rename-event", "info"}, {"editbox-can-rename-target", "ui.rename-target"}});
    takeReports();
    calls().clear();
    ASSERT_EQ(v->showEditBox(1, true), 0);
    EXPECT_FALSE(v->isEditBoxShowPending);
    EXPECT_EQ(calls(), EditBoxLines({narrow(target->getFullName()) + ":info"}));
    // The target's answer opens the box over the selected paragraph.
    ASSERT_EQ(v->showEditBox(-1, false), 0);
    EXPECT_TRUE(v->isEditBoxShowPending);

    // A target that cannot be found gets no event, no box is queued, and the call still returns 0.
    CTextView* lost =
        textView("lost", {{"editbox-can-rename-event", "info"}, {"editbox-can-rename-target", "ui.nobody"}});
    calls().clear();
    EXPECT_EQ(lost->showEditBox(0, true), 0);
    EXPECT_FALSE(lost->isEditBoxShowPending);
    EXPECT_TRUE(calls().empty());
}

// A compact box's outer border is the owner's left inner border and the paragraph's top, each
// divided by the UI scale and written to four places; a left of 6.25 at scale 1.25 gives L5.
TEST_F(CTextViewEditBoxFixture, ACompactBoxSitsAtItsParagraphInUnscaledUnits)
{
    CTextView* v = owner({{"is-editbox-full", "false"}, {"inner-border", "L5 T2"}});
    ziq::LocalSettings.uiScale = 1.25;
    // The editor's border and line height are changed and recomputed, so paragraph 2 has a top
    // above 0 for the T value to check.
    v->editor->setInnerBorder(5 * 1.25, 0, 0, 0);
    v->editor->setLineHeightModifier(6);
    v->editor->update();
    double const top = v->editor->getParagraph(2)->top;
    ASSERT_GT(top, 0.0);
    CTextView* f = open(v, 2);
    ASSERT_NE(f, nullptr);
    CObject* box = v->findObject(v->editBoxPopupName);
    double left = 0, t = 0, r = 0, b = 0;
    v->viewArea->getInnerBorder(left, t, r, b);
    std::string const expected = "L" + narrow(CString::ftos(left / 1.25, 4)) + " T" +
                                 narrow(CString::ftos(v->editor->getParagraph(2)->top / 1.25, 4));
    EXPECT_EQ(narrow(box->getStringAttribute("outer-border")), expected);
    EXPECT_EQ(box->getStringAttribute("width"), "compact");
    // Puts the scale back for the tests that follow.
    ziq::LocalSettings.uiScale = 1.0;
}

// --- the on-screen keyboard ---

class CTextViewVirtualKeyboardFixture : public CTextViewEditBoxFixture {
protected:
    // Adds a caps button that starts active and an editable "edit" view in tab group "kb", focused
    // before each test.
    void SetUp() override
    {
        CTextViewEditBoxFixture::SetUp();
        caps = build(ui, "caps");
        ASSERT_EQ(caps->setAttribute("is-active", 1, true), 0);
        edit = textView("edit", {{"placement", "top"},
                                 {"width", "200"},
                                 {"height", "20"},
                                 {"is-read-only", "false"},
                                 {"is-focusable", "true"},
                                 {"tab-group", "kb"},
                                 {"is-accept-enter", "true"},
                                 {"value-list-manual-tag", "test:tab-group"}});
        ASSERT_EQ(root->updateDelayedOperations(), 0);
        ASSERT_EQ(shared->setFocusedView(window, edit, true), 0);
    }

    // Sends a virtual keyboard key with the caps button's path, to "edit" unless another view is
    // given.
    long key(char const* text, char const* capsPath = "ui.caps", CTextView* v = nullptr)
    {
        CAttributeMap map;
        map["key"] = CString(text);
        map["caps-button"] = CString(capsPath);
        return (v ? v : edit)->runEvent("virtual-keyboard-press", map);
    }

    CObject* caps = nullptr;
    CTextView* edit = nullptr;
};

// With caps on, "Q" types Q; CAPS turns caps off, so both "q" and "Q" then type q, giving "Qqq";
// the empty key adds nothing.
TEST_F(CTextViewVirtualKeyboardFixture, KeysTypeWithCapsAndNamesAreKeys)
{
    for (char const* k : {"Q", "CAPS", "q", "Q", "7", " ", "-", "Wide", ""})
        ASSERT_EQ(key(k), 0) << k;
    EXPECT_FALSE(caps->getBoolAttribute("is-active"));
    EXPECT_EQ(paragraphs(edit), EditBoxLines({"Qqq7 -w"}));
    // Bkspace takes off the last character.
    ASSERT_EQ(key("Bkspace"), 0);
    EXPECT_EQ(paragraphs(edit), EditBoxLines({"Qqq7 -"}));
    // Without the caps button letters are small and CAPS does nothing.
    ASSERT_EQ(key("A", "ui.nobody"), 0);
    ASSERT_EQ(key("CAPS", "ui.nobody"), 0);
    EXPECT_EQ(paragraphs(edit), EditBoxLines({"Qqq7 -a"}));
    EXPECT_FALSE(caps->getBoolAttribute("is-active"));
}

// Tab moves the focus to "next" and types nothing; OK keeps "X" and drops the focus; Cancel leaves
// "X" and discards "Y".
TEST_F(CTextViewVirtualKeyboardFixture, OkCancelAndTabRouteAsTheirKeys)
{
    textView("next", {{"placement", "top"},
                      {"width", "200"},
                      {"height", "20"},
                      {"is-read-only", "false"},
                      {"is-focusable", "true"},
                      {"tab-group", "kb"},
                      {"value-list-manual-tag", "test:tab-group"}});
    ASSERT_EQ(root->updateDelayedOperations(), 0);
    ASSERT_EQ(key("Tab"), 0);
    EXPECT_EQ(focused(), "next");
    EXPECT_EQ(paragraphs(edit), EditBoxLines({""}));

    ASSERT_EQ(shared->setFocusedView(window, edit, true), 0);
    ASSERT_EQ(key("X"), 0);
    ASSERT_EQ(key("OK"), 0);
    EXPECT_EQ(focused(), "");
    EXPECT_EQ(paragraphs(edit), EditBoxLines({"X"}));

    ASSERT_EQ(shared->setFocusedView(window, edit, true), 0);
    ASSERT_EQ(key("Y"), 0);
    calls().clear();
    ASSERT_EQ(key("Cancel"), 0);
    // The window is asked to drop the focus; the test renderer only notes it.
    EXPECT_EQ(calls(), EditBoxLines({narrow(window->getFullName()) + ":focus-lost"}));
    // Dropping the focus by hand after Cancel does not commit "Y".
    ASSERT_EQ(shared->setFocusedView(window, nullptr, false), 0);
    EXPECT_EQ(paragraphs(edit), EditBoxLines({"X"}));
}

} // namespace
