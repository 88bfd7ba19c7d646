// The text view's initialisation: its options, the tab group's shared value
// list, the first paragraphs from the title or the document children, the
// selected paragraph at start, and its release; with the paragraph
// operations other code feeds a view by.
#include <tuple>

#include "Core/Objects/DocumentTestSupport.h"
#include "UI/Text/TextViewTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Records the events of a text view it listens to, with the view's selected
// paragraph at the moment each one arrives.
class CTextViewInitProbe : public CObject {
public:
    static constexpr char const* Tag = "test:text-view-init-probe";
    // Set by probe before listening starts; both handlers read through it, so an event arriving
    // while it is null would fault.
    CTextView* view = nullptr;
    std::vector<std::string> seen;

    static CObject* create() { return new CTextViewInitProbe; }
    // The events "selection" and "text" are the names probe maps the view's
    // selected-paragraph-changed and text-changed to.
    static void registerHandlers(CObjectHandlers& h)
    {
        CObject::registerHandlers(h);
        h.regEvent("selection", &_onSelection);
        h.regEvent("text", &_onText);
    }
    static long _onSelection(CObject* o)
    {
        auto* probe = static_cast<CTextViewInitProbe*>(o);
        // The index is read when the event arrives; the case table shows it is the value before
        // the update, e.g. "at 4" where the selection ends at 2.
        probe->seen.push_back("selected-paragraph-changed at " +
                              std::to_string(probe->view->editor->selectedParagraph));
        return 0;
    }
    static long _onText(CObject* o)
    {
        static_cast<CTextViewInitProbe*>(o)->seen.push_back("text-changed");
        return 0;
    }
};

// Its size update fails, as a broken layout's would.
class CTextViewInitFailingSize : public CTextView {
public:
    static constexpr char const* Tag = "test:text-view-failing-size";
    // Left false through initialisation, so the view is built normally and the failure is switched
    // on only afterwards.
    bool fail = false;
    static CObject* create() { return new CTextViewInitFailingSize; }
    long updateCompactSize() override
    {
        if (fail)
            return createErrorCode(0, "tests/UI/Text", 1, getFullName(), "@ziqstr_test_size Size failed.");
        return CTextView::updateCompactSize();
    }
};

class TextViewInit : public TextViewFixture {
protected:
    void SetUp() override
    {
        TextViewFixture::SetUp();
        // The failing-size class reuses CTextView's handlers; only its size update differs.
        ensureClass(CTextViewInitProbe::Tag, &CTextViewInitProbe::create, &CTextViewInitProbe::registerHandlers);
        ensureClass(CTextViewInitFailingSize::Tag, &CTextViewInitFailingSize::create, &CTextView::registerHandlers);
        // Run-time templates under the shared root: the value list and an
        // object of another class.
        DocBytes d;
        // Two templates: the value list tab groups are made from, and a plain object under a
        // list's name so that creating a group from it fails.
        d.node({}).children(2);
        d.templateLeaf("ui:value-list-manual", CValueList::Tag, {});
        d.templateLeaf("not-a-list", "core:object", {});
        document = d.bytes();
        CStreamOnlyReader reader(document.data(), int(document.size()));
        ASSERT_EQ(CObject::SharedObject.get()->loadXMLDataFrom(reader, true), 0);
    }

    // The probe is built after the view exists, so it records only events raised from then on.
    CTextViewInitProbe* probe(CTextView* v)
    {
        auto* p = static_cast<CTextViewInitProbe*>(build(ui, "probe", CTextViewInitProbe::Tag));
        p->view = v;
        p->listenObject(v->getFullName(), "selected-paragraph-changed", "selection");
        p->listenObject(v->getFullName(), "text-changed", "text");
        return p;
    }

    // "<no list>" distinguishes a list that is gone from one that is empty.
    std::vector<std::string> groupValues(char const* name)
    {
        auto* list = dynamic_cast<CValueList*>(root->getNamedChild(name));
        if (!list)
            return {"<no list>"};
        std::vector<std::string> out;
        for (int i = 0; i < list->getValues(true).getItemCount(); ++i)
            out.push_back(narrow(list->getValues(true)[i]));
        return out;
    }

    std::vector<uint8_t> document;
};

TextViewDoc textViewInitTabGroup(char const* group, char const* tag = "ui:value-list-manual")
{
    return {{"tab-group", group}, {"value-list-manual-tag", tag}};
}

TEST_F(TextViewInit, TabGroupsShareOneListUnderTheRootView)
{
    CView* panel = view(root, "panel");
    CTextView* first = textView("first", textViewInitTabGroup("a.b"));
    CTextView* inner = textView("inner", textViewInitTabGroup("a.b"), {}, nullptr, panel);
    CTextView* other = textView("other", textViewInitTabGroup("c"));
    // The group name "a.b" becomes the list name with its dot turned into "--" and the prefix
    // added; the list lives under the root view, so "inner" in the panel joins the same list.
    EXPECT_EQ(narrow(first->tabGroupListName), ".tab-group-value-list-a--b");
    EXPECT_EQ(groupValues("tab-group-value-list-a--b"),
              (std::vector<std::string>{narrow(first->getFullName()), narrow(inner->getFullName())}));
    EXPECT_EQ(groupValues("tab-group-value-list-c"), std::vector<std::string>{narrow(other->getFullName())});
    // Without a tab group the view has no list name and joins no list.
    EXPECT_TRUE(textView("loner")->tabGroupListName.isEmpty());

    // Release takes out the first entry with the view's name, only that one.
    auto* list = dynamic_cast<CValueList*>(root->getNamedChild("tab-group-value-list-a--b"));
    // The list is made [first, inner, elsewhere, first]; after first's release it is [inner,
    // elsewhere, first], only the first match removed.
    CStructArray<CString, 32> values = list->getValues(true);
    values.add("elsewhere");
    values.add(first->getFullName());
    ASSERT_EQ(list->setValues(values), 0);
    first->release();
    EXPECT_EQ(groupValues("tab-group-value-list-a--b"),
              (std::vector<std::string>{narrow(inner->getFullName()), "elsewhere", "win.first"}));

    // A view whose list has gone leaves quietly.
    list->release();
    inner->release();
    EXPECT_EQ(groupValues("tab-group-value-list-a--b"), std::vector<std::string>{"<no list>"});
}

TEST_F(TextViewInit, TabGroupListThatCannotBeMadeFailsInit)
{
    // A template of the wrong class and a missing template both make init fail with their own
    // message, leaving no editor and no list under the root; the view must still be releasable.
    for (auto [tag, message] : {std::pair{"not-a-list", "Unable to create tab group value list"},
                                {"missing", "Run-time template 'missing' does not exist."}}) {
        SCOPED_TRACE(tag);
        long err = 0;
        CTextView* v = textView("grouped", textViewInitTabGroup("g", tag), {}, &err);
        EXPECT_EQ(firstLineOf(err), message);
        EXPECT_EQ(v->editor.get(), nullptr);
        EXPECT_EQ(root->getNamedChild("tab-group-value-list-g"), nullptr);
        v->release();
    }
}

TEST_F(TextViewInit, EditBoxClickOptions)
{
    // Double click, single click, click as the document gives them; the
    // three as the view takes them.
    std::tuple<char const*, char const*, char const*, bool, bool, bool> const cases[] = {
        {"true", "true", "true", true, false, false},   {"true", "false", "true", true, false, false},
        {"false", "true", "true", false, true, true},   {"false", "false", "true", false, false, true},
        {"false", "true", "false", false, true, false},
    };
    for (auto const& [dbl, single, click, isDbl, isSingle, isClick] : cases) {
        CTextView* v = textView(
            "field",
            {{"is-editbox-on-dblclick", dbl}, {"is-editbox-on-singleclick", single}, {"is-editbox-on-click", click}});
        EXPECT_EQ(v->isEditBoxOnDblClick, isDbl) << dbl << single << click;
        EXPECT_EQ(v->isEditBoxOnSingleClick, isSingle) << dbl << single << click;
        EXPECT_EQ(v->isEditBoxOnClick, isClick) << dbl << single << click;
        v->release();
    }
}

TEST_F(TextViewInit, OptionsReachTheViewAndItsEditor)
{
    CTextView* v = textView("field", {{"disabled-paragraph-opacity", "0.33"},
                                      {"separator-char", "|"},
                                      {"is-accept-enter", "true"},
                                      {"is-select-all-on-focus", "true"},
                                      {"is-virtual-keyboard-allowed", "true"},
                                      {"do-send-same-result", "true"},
                                      {"max-paragraph-length", "18"},
                                      {"is-password", "true"},
                                      {"is-read-only", "true"},
                                      {"active-paragraph-prefix", "> "},
                                      {"allow-no-paragraphs", "true"},
                                      {"is-text-wrapped", "true"},
                                      {"accept-chars", "0123456789"}});
    EXPECT_DOUBLE_EQ(v->disabledParagraphOpacity, 0.33);
    EXPECT_EQ(narrow(v->separatorChar), "|");
    EXPECT_TRUE(v->isAcceptEnter && v->isSelectAllOnFocus && v->isVirtualKeyboardAllowed && v->doSendSameResult);
    // The run-time state flags start false however the options are set.
    EXPECT_FALSE(v->doUpdateWhenFocused || v->isDragging || v->isFocused);
    EXPECT_EQ(v->maxParagraphLength, 18);
    EXPECT_EQ(v->editor->maxParagraphLength, 18);
    EXPECT_TRUE(v->editor->isPassword && v->editor->isReadOnly && v->editor->isNoParagraphAllowed);
    EXPECT_EQ(narrow(v->editor->activeParagraphPrefix), "> ");
    EXPECT_TRUE(v->editor->isCharAccepted('5') && !v->editor->isCharAccepted('a'));
    EXPECT_TRUE(v->isTextWrapped && v->editor->isWrapped);
    EXPECT_EQ(v->selectionRects, v->editor->selectedAreas);
    // The editor points back at the view as its owner.
    EXPECT_EQ(v->editor->ownerView, static_cast<CTextOwner*>(v));
    EXPECT_EQ(narrow(v->globalSettings.getObjectName()), "ui.global-settings");

    // Six clip regions of its own beside the main one.
    std::vector<int> regions{v->mainClipRegion, v->cursorClipRegion, v->hoverClipRegion,
                             v->selectedParagraphClipRegion};
    regions.insert(regions.end(), std::begin(v->selectionClipRegions), std::end(v->selectionClipRegions));
    std::sort(regions.begin(), regions.end());
    // After sorting, unique removes nothing only when all the region numbers are distinct.
    EXPECT_EQ(std::unique(regions.begin(), regions.end()), regions.end());
    EXPECT_EQ(v->mainClipRegion, v->totalClipRegionIndex);
}

TEST_F(TextViewInit, FirstParagraphsAndSelection)
{
    Children const children{{CTextView::ParagraphTag, "Room"},
                            {CTextView::ParagraphTag, ""},
                            {CTextView::BreakTag, ""},
                            {CTextView::ParagraphTag, "Hall"},
                            {CTextView::ParagraphTag, "Plate"}};
    CTextView* list = textView("list", {{"is-paragraph-selectable", "true"}}, children);
    // The empty paragraph and the break make no paragraphs of their own; the break shows as "[BR]"
    // before "Hall", giving three paragraphs from five children.
    EXPECT_EQ(paragraphs(list), (std::vector<std::string>{"Room", "[BR]Hall", "Plate"}));
    // A selectable list with no "selected-paragraph" starts at paragraph 0 and schedules a scroll
    // to it with a positive deadline.
    EXPECT_EQ(list->editor->selectedParagraph, 0);
    EXPECT_EQ(list->scrollToParagraph, 0);
    EXPECT_GT(list->scrollToDeadline, 0.0);

    // -1 keeps nothing selected and sets no scroll target.
    CTextView* none = textView("none", {{"is-paragraph-selectable", "true"}, {"selected-paragraph", "-1"}}, children);
    EXPECT_EQ(none->editor->selectedParagraph, -1);
    EXPECT_EQ(none->scrollToParagraph, -1);
    CTextView* third = textView("third", {{"is-paragraph-selectable", "true"}, {"selected-paragraph", "2"}}, children);
    EXPECT_EQ(third->editor->selectedParagraph, 2);

    // A title wins over the children and the text source.
    CTextView* titled = textView("titled", {{"title", "Spring"}, {"text-source", "ui.nowhere"}}, children);
    EXPECT_EQ(paragraphs(titled), std::vector<std::string>{"Spring"});
}

TEST_F(TextViewInit, MaxItemCountSetsTheHeightLimit)
{
    // (6 x 14 + 5 x 10) / 1.0
    CTextView* v = textView("list", {{"paragraph-spacing", "10"}, {"max-item-count", "5"}});
    EXPECT_DOUBLE_EQ(v->maxTextHeight, 134.0);
    EXPECT_DOUBLE_EQ(v->getDoubleAttribute("max-text-height"), 134.0);
    // A count of 0 leaves the height limit the document gives untouched.
    CTextView* unset = textView("plain", {{"max-text-height", "60"}, {"max-item-count", "0"}});
    EXPECT_DOUBLE_EQ(unset->maxTextHeight, 60.0);
}

TEST_F(TextViewInit, UpdateSelectedParagraph)
{
    struct Case {
        char const* name;
        int selected; // before the paragraphs change
        int deleted;  // paragraphs deleted from the end (of five)
        int disabled; // made disabled; -1 none
        bool sendEvent;
        int expected;
        std::vector<std::string> events;
    };
    // "beyond the last": with 4 selected and two of five deleted, three remain, so the selection
    // clamps to index 2 while the event reports 4; with sendEvent false the same clamp is silent.
    Case const cases[] = {
        {"still valid", 2, 0, -1, true, 2, {}},
        {"beyond the last", 4, 2, -1, true, 2, {"selected-paragraph-changed at 4"}},
        {"beyond the last, quietly", 4, 2, -1, false, 2, {}},
        {"nothing selected", -1, 0, -1, true, 0, {"selected-paragraph-changed at -1"}},
        {"no paragraphs and nothing selected", -1, 5, -1, true, -1, {}},
        {"no paragraphs left", 1, 5, -1, true, -1, {"selected-paragraph-changed at 1"}},
        {"the selected one disabled", 1, 0, 1, true, -1, {"selected-paragraph-changed at 1"}},
    };
    Children const five{{CTextView::ParagraphTag, "a"},
                        {CTextView::ParagraphTag, "b"},
                        {CTextView::ParagraphTag, "c"},
                        {CTextView::ParagraphTag, "d"},
                        {CTextView::ParagraphTag, "e"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        CTextView* v = textView(
            "list",
            {{"is-paragraph-selectable", "true"}, {"selected-paragraph", "-1"}, {"allow-no-paragraphs", "true"}}, five);
        // Selecting before deleting lets a selection point past the remaining paragraphs.
        v->editor->selectParagraph(c.selected);
        ASSERT_EQ(v->editor->selectedParagraph, c.selected);
        for (int i = 0; i < c.deleted; ++i)
            v->editor->deleteParagraph(v->editor->getParagraphCount() - 1);
        // The prefix marks the paragraph disabled, which makes it unselectable, so the selection
        // drops to -1.
        if (c.disabled >= 0)
            v->editor->changeParagraph(c.disabled, CString(CTextWrapper::DisabledPrefix) + "x");
        CTextViewInitProbe* p = probe(v);
        EXPECT_EQ(v->updateSelectedParagraph(c.sendEvent), 0);
        EXPECT_EQ(v->editor->selectedParagraph, c.expected);
        EXPECT_EQ(p->seen, c.events);
        // Each case releases its view so the next can reuse the name "list".
        p->release();
        v->release();
    }
}

TEST_F(TextViewInit, AddParagraphAndTextChange)
{
    // The view is assembled by hand so fail can be switched on only after init has succeeded.
    auto* v = static_cast<CTextViewInitFailingSize*>(add(root, "field", CTextViewInitFailingSize::Tag));
    ASSERT_EQ(v->setAttribute("allow-no-paragraphs", "true", false), 0);
    ASSERT_EQ(v->init(), 0);
    ASSERT_EQ(v->initAttrs(), 0);
    ASSERT_EQ(v->initChilds(), 0);
    CTextViewInitProbe* p = probe(v);
    EXPECT_EQ(v->addParagraph("one", true), 0);
    v->fail = true;
    // The size failure is logged, not returned: the call still yields the new index 1.
    EXPECT_EQ(v->addParagraph("two", true), 1);
    EXPECT_EQ(countLog("Size failed."), 1);
    // Without the event no size update runs, so nothing more is logged, and the index is 2.
    EXPECT_EQ(v->addParagraph("three", false), 2);
    EXPECT_EQ(countLog("Size failed."), 1);

    EXPECT_EQ(v->handleTextChange(), 0);
    // Adding paragraphs raised neither recorded event; only handleTextChange produced
    // "text-changed".
    EXPECT_EQ(p->seen, std::vector<std::string>{"text-changed"});
}

} // namespace
