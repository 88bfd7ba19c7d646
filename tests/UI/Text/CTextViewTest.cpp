// The text view's registration and its attribute handlers: font, flags,
// alignment, spacing, colours, the height limit and the title.
#include <functional>

#include "UI/Text/TextViewTestSupport.h"
#include "UI/Windows/CTextViewMarker.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class TextViewAttrs : public TextViewFixture {};

TEST_F(TextViewAttrs, RegisteredTagsAndHandlers)
{
    CTextView* v = textView("label", {{"title", "Hello"}});
    // The cast through CObject checks that the view object is also a CTextViewMarker.
    EXPECT_NE(dynamic_cast<CTextViewMarker*>(static_cast<CObject*>(v)), nullptr);
    EXPECT_EQ(paragraphs(v), std::vector<std::string>{"Hello"});

    // The creators registry is keyed by tag; the node found holds the handler tables that every
    // attribute and event below must appear in.
    auto const* handlers = CObject::Creators.findNode(CTextView::Tag);
    ASSERT_NE(handlers, nullptr);
    for (char const* attr :
         {"font-name", "is-paragraph-hoverable", "is-paragraph-selectable", "is-text-wrapped", "line-height-modifier",
          "max-text-height", "paragraph-hover-color", "paragraph-select-color", "paragraph-select-text-color",
          "paragraph-spacing", "text-alignment", "text-alignment-v", "text-color", "text-color1", "text-color2",
          "title", "palette", "width"})
        EXPECT_NE(handlers->value.getHandlers()->attributeHandlers.findNode(attr), nullptr) << attr;
    for (char const* event : {"auto-click", "copy", "cursor-timer", "editbox-text-changed", "editbox-timer", "paste",
                              "text-source-update", "virtual-keyboard-press", "mouse-press", "popup-result"})
        EXPECT_NE(handlers->value.getHandlers()->eventHandlers.findNode(event), nullptr) << event;

    // The paragraph children are plain objects.
    CObject* p = add(v, "p", CTextView::ParagraphTag);
    // Comparing typeid checks the exact type, so a subclass of CObject would fail.
    EXPECT_EQ(typeid(*p), typeid(CObject));
}

TEST_F(TextViewAttrs, HandlersOfAViewWithoutEditorRefuse)
{
    // Added directly under root, not through the fixture's textView, the view has no editor, and
    // the title handler's result is this error text.
    auto* v = static_cast<CTextView*>(add(root, "bare", CTextView::Tag));
    EXPECT_EQ(set(v, "title", "x"), "Text view has no editor: its initialisation failed or has not run.");
}

struct TextViewAttrsCase {
    char const* name;
    TextViewDoc doc;
    // Gets the fixture as well as the view so that it can call set, whose result is compared with
    // an error text or with an empty string.
    std::function<void(TextViewAttrs&, CTextView*)> script;
};

TEST_F(TextViewAttrs, Handlers)
{
    // Updates first so that any wrap that is due is done before the count is read; two counts that
    // match then show no rewrap between them.
    auto const wraps = [](CTextView* v) {
        v->editor->update();
        return v->editor->getWrapCount();
    };
    TextViewAttrsCase const cases[] = {
        {"an unresolved font is reported once and the old font kept",
         {},
         [](TextViewAttrs& t, CTextView* v) {
             CFont* const regular = v->editor->fontRegular;
             ASSERT_NE(regular, nullptr);
             // The first failed lookup reports the name; the same name again returns an empty
             // result, while fontName takes the name and the regular font stays as it was.
             EXPECT_EQ(t.set(v, "font-name", "shared::font.none"), "Font 'shared::font.none' not found.");
             EXPECT_EQ(t.set(v, "font-name", "shared::font.none"), "");
             EXPECT_EQ(narrow(v->fontName), "shared::font.none");
             EXPECT_EQ(v->editor->fontRegular, regular);
             // An empty value is refused and leaves fontName as it was; a name ending right after
             // its prefix is looked up and not found.
             EXPECT_EQ(t.set(v, "font-name", ""), "Attribute 'font-name' is empty");
             EXPECT_EQ(narrow(v->fontName), "shared::font.none");
             EXPECT_EQ(t.set(v, "font-name", "shared::"), "Font 'shared::' not found.");
         }},
        {"horizontal alignment names are exact",
         {{"text-alignment", "left"}},
         [](TextViewAttrs& t, CTextView* v) {
             EXPECT_EQ(v->editor->textAlignment, CTextWrapper::AlignLeft);
             // Names match exactly, case included: "Left" and the empty name are not known names,
             // and both give centre.
             for (auto [text, expected] : {std::pair{"Left", CTextWrapper::AlignCenter},
                                           {"right", CTextWrapper::AlignRight},
                                           {"center", CTextWrapper::AlignCenter},
                                           {"justify", CTextWrapper::AlignJustify},
                                           {"", CTextWrapper::AlignCenter}}) {
                 EXPECT_EQ(t.set(v, "text-alignment", text), "");
                 EXPECT_EQ(v->editor->textAlignment, expected) << text;
             }
         }},
        {"vertical alignment: top unless told, anything but top centres",
         {},
         [](TextViewAttrs& t, CTextView* v) {
             EXPECT_EQ(v->editor->textAlignmentV, CTextWrapper::AlignVTop);
             EXPECT_EQ(t.set(v, "text-alignment-v", "bottom"), "");
             // Only "top" keeps the text at the top; "bottom" centres it as "center" does.
             EXPECT_EQ(v->editor->textAlignmentV, CTextWrapper::AlignVCenter);
             EXPECT_EQ(t.set(v, "text-alignment-v", "top"), "");
             EXPECT_EQ(v->editor->textAlignmentV, CTextWrapper::AlignVTop);
             EXPECT_EQ(t.set(v, "text-alignment-v", "center"), "");
             EXPECT_EQ(v->editor->textAlignmentV, CTextWrapper::AlignVCenter);
         }},
        {"spacing and line height are scaled",
         {{"paragraph-spacing", "10"}},
         [](TextViewAttrs& t, CTextView* v) {
             EXPECT_DOUBLE_EQ(v->editor->paragraphSpacing, 10.0);
             // At scale 1.5 each value is multiplied as it is set: a modifier of 2 gives 3 and a
             // spacing of 4 gives 6, while "x", not a number, gives 0.
             LocalSettings.uiScale = 1.5;
             EXPECT_EQ(t.set(v, "line-height-modifier", "2"), "");
             EXPECT_DOUBLE_EQ(v->editor->lineHeightModifier, 3.0);
             EXPECT_EQ(t.set(v, "paragraph-spacing", "4"), "");
             EXPECT_DOUBLE_EQ(v->editor->paragraphSpacing, 6.0);
             EXPECT_EQ(t.set(v, "paragraph-spacing", "x"), "");
             EXPECT_DOUBLE_EQ(v->editor->paragraphSpacing, 0.0);
         }},
        {"flags reach the editor",
         {{"is-paragraph-selectable", "true"}, {"is-text-wrapped", "true"}},
         [](TextViewAttrs& t, CTextView* v) {
             EXPECT_TRUE(v->editor->isParagraphSelectable);
             // Hovering stays off unless set, even with selection on.
             EXPECT_FALSE(v->editor->isParagraphHoverable);
             EXPECT_TRUE(v->isTextWrapped);
             EXPECT_TRUE(v->editor->isWrapped);
             EXPECT_EQ(t.set(v, "is-paragraph-hoverable", "true"), "");
             EXPECT_EQ(t.set(v, "is-text-wrapped", "false"), "");
             EXPECT_TRUE(v->editor->isParagraphHoverable);
             EXPECT_FALSE(v->isTextWrapped);
             EXPECT_FALSE(v->editor->isWrapped);
         }},
        {"a colour set again to its name still redraws the view",
         {{"text-color", "Text"}, {"paragraph-select-color", "/Selection"}},
         [](TextViewAttrs& t, CTextView* v) {
             EXPECT_EQ(narrow(v->viewColors->colorNames[CTextView::ColorSelect]), "/Selection");
             EXPECT_EQ(narrow(v->viewColors->colorNames[CTextView::ColorText]), "Text");
             // Cleared first so that only the next set can turn it on; the value set equals the
             // name already stored.
             v->isFullRedraw = false;
             EXPECT_EQ(t.set(v, "text-color", "Text"), "");
             EXPECT_TRUE(v->isFullRedraw);
             EXPECT_EQ(t.set(v, "text-color2", "Caption"), "");
             EXPECT_EQ(narrow(v->viewColors->colorNames[CTextView::ColorText2]), "Caption");
         }},
        {"the height limit: a number or nothing",
         {{"max-text-height", "60"}},
         [](TextViewAttrs& t, CTextView* v) {
             EXPECT_DOUBLE_EQ(v->maxTextHeight, 60.0);
             // A value that is not a number stores 0.
             EXPECT_EQ(t.set(v, "max-text-height", "abc"), "");
             EXPECT_DOUBLE_EQ(v->maxTextHeight, 0.0);
         }},
        {"the same title over one paragraph does nothing, over two it is the only one",
         {{"title", "Room"}},
         [&wraps](TextViewAttrs& t, CTextView* v) {
             long const before = wraps(v);
             v->isFullRedraw = false;
             // Over a single paragraph of the same text nothing changes: no rewrap and no redraw.
             EXPECT_EQ(t.set(v, "title", "Room"), "");
             EXPECT_EQ(wraps(v), before);
             EXPECT_FALSE(v->isFullRedraw);
             // With a second paragraph the same title replaces both, leaving one paragraph, and
             // asks for a full redraw.
             v->addParagraph("Hall", false);
             EXPECT_EQ(t.set(v, "title", "Room"), "");
             EXPECT_EQ(paragraphs(v), std::vector<std::string>{"Room"});
             EXPECT_TRUE(v->isFullRedraw);
             // The [BR] tag stays in the one paragraph's text and in title.
             EXPECT_EQ(t.set(v, "title", "Plate[BR]Hall"), "");
             EXPECT_EQ(paragraphs(v), std::vector<std::string>{"Plate[BR]Hall"});
             EXPECT_EQ(narrow(v->title), "Plate[BR]Hall");
         }},
        {"a title while focused is dropped",
         {{"title", "Room"}},
         [](TextViewAttrs& t, CTextView* v) {
             // While focused, without do-update-when-focused, the new title is ignored: neither
             // the paragraph nor title changes.
             v->isFocused = true;
             EXPECT_EQ(t.set(v, "title", "Hall"), "");
             EXPECT_EQ(paragraphs(v), std::vector<std::string>{"Room"});
             EXPECT_EQ(narrow(v->title), "Room");
         }},
        {"a title while focused is shown and selected when asked for",
         {{"title", "Room"}, {"do-update-when-focused", "true"}},
         [](TextViewAttrs& t, CTextView* v) {
             v->isFocused = true;
             EXPECT_EQ(t.set(v, "title", "Hall"), "");
             EXPECT_EQ(paragraphs(v), std::vector<std::string>{"Hall"});
             // The new text is selected whole, from 0 to 4, the length of "Hall".
             EXPECT_EQ(v->editor->selectionStart.position, 0);
             EXPECT_EQ(v->editor->selectionEnd.position, 4);
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Scale is reset for each case because the spacing case raises it to 1.5.
        LocalSettings.uiScale = 1.0;
        CTextView* v = textView("label", c.doc);
        c.script(*this, v);
        // Each case's view is released before the next one is made under the same name.
        v->release();
    }
}

} // namespace
