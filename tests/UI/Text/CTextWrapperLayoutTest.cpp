/*
 * Tests the text wrapper on its own, with the fixture's font object, whose line is 14 high (ascent
 * 11 plus descent 3) and whose characters used here are 10 wide each. The fixture's wrapper has a
 * wrap width of 100 and left alignment. Most tests compare getWrapCount before and after an update
 * to tell a rewrap from a restack or from nothing being due. Cases cover stacked paragraphs and
 * the line index, vertical centring, stored texts and the disabled prefix, the active paragraph's
 * prefix, insertion and deletion, the default paragraph, metrics at a UI scale, and null or
 * partial font objects.
 */
#include <gtest/gtest.h>

#include <string>

#include "UI/Text/CTextWrapper.h"
#include "UI/Text/TextTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class TextLayout : public TextFixture {
protected:
    void SetUp() override
    {
        TextFixture::SetUp();
        ASSERT_EQ(w.setFontObject(fontObject), 0);
        w.setWrapWidth(100.0);
        w.setTextAlignment(CTextWrapper::AlignLeft);
    }

    CTextWrapper w{&owner};
};

TEST_F(TextLayout, ParagraphsStackWithSpacing)
{
    w.setParagraphSpacing(4.0);
    w.addParagraph("a");
    w.addParagraph("bc");
    double width = 0, height = 0;
    w.getTextSize(width, height);
    // Two lines of 14 and a spacing of 4 give 14 + 4 + 14 = 32; the wider paragraph, "bc", gives
    // the width of 20.
    EXPECT_DOUBLE_EQ(height, 32.0);
    EXPECT_DOUBLE_EQ(width, 20.0);
    EXPECT_DOUBLE_EQ(w.getParagraph(0)->top, 0.0);
    EXPECT_DOUBLE_EQ(w.getParagraph(1)->top, 14.0); // the spacing lies inside the paragraph's range
    EXPECT_DOUBLE_EQ(w.getParagraph(1)->height, 14.0);
    CTextWrapper::CLine& first = w.getParagraph(0)->lines[0];
    CTextWrapper::CLine& second = w.getParagraph(1)->lines[0];
    EXPECT_DOUBLE_EQ(first.y, 0.0);
    // The second line starts after the first line and the spacing, 14 + 4 = 18, and the line index
    // is keyed by this y.
    EXPECT_DOUBLE_EQ(second.y, 18.0);
    EXPECT_EQ(first.next, &second);
    EXPECT_EQ(second.previous, &first);
    EXPECT_EQ(first.previous, nullptr);
    EXPECT_EQ(second.next, nullptr);
    ASSERT_EQ(w.lineIndex.getItemCount(), 2);
    EXPECT_EQ(w.lineIndex.findNode(18.0)->value, &second);

    // Restacked without a wrap.
    long const wraps = w.getWrapCount();
    // Changing only the spacing moves the lines without wrapping again: 14 + 6 + 14 = 34, and the
    // second line moves to 20.
    w.setParagraphSpacing(6.0);
    w.getTextSize(width, height);
    EXPECT_EQ(w.getWrapCount(), wraps);
    EXPECT_DOUBLE_EQ(height, 34.0);
    EXPECT_DOUBLE_EQ(second.y, 20.0);
    // Nothing due: nothing done.
    w.update();
    EXPECT_EQ(w.getWrapCount(), wraps);
}

TEST_F(TextLayout, VerticalCentringKeepsTheIndexKeys)
{
    w.setTextAlignmentV(CTextWrapper::AlignVCenter);
    w.setAvailableHeight(20.0);
    w.setLineHeightModifier(1.0);
    w.addParagraph("a");
    CTextWrapper::CParagraph* p = w.getParagraph(0);
    EXPECT_DOUBLE_EQ(p->top, 2.5);
    EXPECT_DOUBLE_EQ(p->lines[0].y, 3.0); // rounded away from zero
    ASSERT_EQ(w.lineIndex.getItemCount(), 1);
    // The index key stays at the uncentred y of 0.
    EXPECT_DOUBLE_EQ(w.lineIndex.begin()->key, 0.0);
    EXPECT_DOUBLE_EQ(w.textHeight, 15.0);
}

TEST_F(TextLayout, StoredTexts)
{
    struct Case {
        char const* text;
        int limit;
        char const* stored;
        bool disabled;
    };
    // Only a whole prefix at the start marks the paragraph disabled, and a limit of 0 stores the
    // text whole.
    Case const cases[] = {
        {"[N/A]Gamma", 3, "Gam", true}, // the prefix goes before the cut
        {"[N/A]", 0, "", true},         {"Delta", 3, "Del", false},
        {"[N/A", 0, "[N/A", false},     {"x[N/A]", 0, "x[N/A]", false},
    };
    for (auto const& c : cases) {
        w.maxParagraphLength = c.limit;
        int const index = w.addParagraph(c.text);
        EXPECT_EQ(narrow(w.getParagraph(index)->text), c.stored) << c.text;
        EXPECT_EQ(w.getParagraph(index)->isDisabled, c.disabled) << c.text;
    }
    // Assigning again clears the flag.
    w.maxParagraphLength = 0;
    // Returns true only when the index is in range and the text differs from the stored one.
    EXPECT_TRUE(w.changeParagraph(0, "Gamma"));
    EXPECT_FALSE(w.getParagraph(0)->isDisabled);
    long const wraps = w.getWrapCount();
    EXPECT_FALSE(w.changeParagraph(0, "Gamma"));
    EXPECT_FALSE(w.changeParagraph(w.getParagraphCount(), "x"));
    EXPECT_FALSE(w.changeParagraph(-1, "x"));
    w.update();
    EXPECT_EQ(w.getWrapCount(), wraps);
}

TEST_F(TextLayout, ItemEnabled)
{
    struct Case {
        char const* text;
        int enabled;
        char const* result;
    };
    // Enabled 0 adds the prefix once; any non-zero value, such as 7, removes it.
    Case const cases[] = {
        {"Name", 0, "[N/A]Name"}, {"[N/A]Name", 0, "[N/A]Name"}, {"Name", 1, "Name"},
        {"[N/A]Name", 1, "Name"}, {"[N/A]Name", 7, "Name"},      {"", 0, "[N/A]"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(narrow(CTextWrapper::setItemEnabled(c.text, c.enabled)), c.result) << c.text << " " << c.enabled;
    // Only a text that begins with the whole prefix counts as disabled; an incomplete prefix or an
    // empty text is enabled.
    EXPECT_TRUE(CTextWrapper::getItemEnabled("[N/A"));
    EXPECT_TRUE(CTextWrapper::getItemEnabled(""));
    EXPECT_FALSE(CTextWrapper::getItemEnabled("[N/A]"));
}

TEST_F(TextLayout, ActiveParagraphRewrapsOnlyTheTwo)
{
    w.setActiveParagraphPrefix("> ");
    for (int i = 0; i < 7; ++i)
        w.addParagraph("item");
    w.setActiveParagraph(2);
    w.update();
    // The active paragraph set before the first update is wrapped along with the rest in one
    // update, and the owner's recompacts count goes to 1; with "> " the line holds 2 + 4 = 6
    // characters.
    EXPECT_EQ(owner.recompacts, 1);
    EXPECT_EQ(w.getParagraph(2)->lines[0].characters.getItemCount(), 6);

    long const wraps = w.getWrapCount();
    w.setActiveParagraph(2); // unchanged: nothing due
    w.update();
    EXPECT_EQ(w.getWrapCount(), wraps);
    EXPECT_EQ(owner.recompacts, 1);

    w.setActiveParagraph(5);
    w.update();
    // Moving the active paragraph rewraps only the old one and the new one, 2 and 5, and paragraph
    // 2 drops back to the 4 characters of "item".
    EXPECT_EQ(w.getWrapCount(), wraps + 2);
    EXPECT_EQ(owner.recompacts, 2);
    EXPECT_EQ(w.getParagraph(2)->lines[0].characters.getItemCount(), 4);
    EXPECT_EQ(w.getParagraph(5)->lines[0].characters.getItemCount(), 6);

    w.setActiveParagraph(-1);
    w.update();
    // Clearing it rewraps only paragraph 5.
    EXPECT_EQ(w.getWrapCount(), wraps + 3);
}

TEST_F(TextLayout, ParagraphOperationsRenumberLines)
{
    w.addParagraph("a");
    w.addParagraph("b");
    w.update();
    w.insertParagraph(0, "new");
    // Inserting at 0 raises each later line's paragraph number by one.
    EXPECT_EQ(w.paragraphs[1].lines[0].paragraph, 1);
    EXPECT_EQ(w.paragraphs[2].lines[0].paragraph, 2);
    w.deleteParagraph(1);
    EXPECT_EQ(w.paragraphs[1].lines[0].paragraph, 1);
    EXPECT_EQ(narrow(w.getParagraph(1)->text), "b");
    // An index out of range gives the wrapper's emptyParagraph, not a null.
    EXPECT_EQ(w.getParagraph(5), &w.emptyParagraph);
    EXPECT_EQ(w.getParagraph(-1), &w.emptyParagraph);
    double width = 0, height = 0;
    w.getTextSize(width, height);
    // Two lines of 14, and the widest text, "new", is 3 characters at 10 each.
    EXPECT_DOUBLE_EQ(height, 28.0);
    EXPECT_DOUBLE_EQ(width, 30.0);
}

TEST_F(TextLayout, DefaultParagraph)
{
    double width = -1, height = -1;
    w.setLineHeightModifier(2.0);
    w.getTextSize(width, height);
    EXPECT_EQ(w.getParagraphCount(), 1);
    EXPECT_DOUBLE_EQ(width, 0.0);
    // With no paragraph added, sizing adds one empty paragraph: width 0 and height 14 + 2 from the
    // modifier.
    EXPECT_DOUBLE_EQ(height, 16.0);

    CTextWrapper none(&owner);
    ASSERT_EQ(none.setFontObject(fontObject), 0);
    none.isNoParagraphAllowed = true;
    // With no paragraph allowed the count stays 0, yet the height is still one line of 14.
    none.getTextSize(width, height);
    EXPECT_EQ(none.getParagraphCount(), 0);
    EXPECT_DOUBLE_EQ(width, 0.0);
    EXPECT_DOUBLE_EQ(height, 14.0);

    w.clearParagraphs();
    EXPECT_EQ(w.getParagraphCount(), 0);
    // Cleared paragraphs stay at 0 until the next update adds the default one.
    w.update();
    EXPECT_EQ(w.getParagraphCount(), 1);
}

TEST_F(TextLayout, MetricsAtUIScale)
{
    LocalSettings.uiScale = 1.25;
    CFontObject* scaled = loadFont("scaled");
    CTextWrapper big(&owner);
    ASSERT_EQ(big.setFontObject(scaled), 0);
    // 11, 3 and leading 2 at 1.25: 13.75, 3.75 and 2.5, each rounded.
    EXPECT_DOUBLE_EQ(big.ascent, 14.0);
    EXPECT_DOUBLE_EQ(big.descent, 4.0);
    EXPECT_DOUBLE_EQ(big.capHeight, 11.0);
    big.setWrapWidth(100.0);
    big.addParagraph("ab");
    double width = 0, height = 0;
    big.getTextSize(width, height);
    // The scaled ascent and descent, 14 + 4, give a line height of 18.
    EXPECT_DOUBLE_EQ(height, 18.0);
    EXPECT_DOUBLE_EQ(width, 20.0);
}

TEST_F(TextLayout, NullFontObjectChangesNothing)
{
    w.addParagraph("ab");
    w.update();
    long const wraps = w.getWrapCount();
    // A null font object reports a message line and a line naming the source file, and keeps the
    // fonts and metrics already set.
    auto lines = takeLines(w.setFontObject(nullptr));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Font object is empty.");
    EXPECT_NE(lines[1].find("Sources/UI/Text/CTextWrapper"), std::string::npos) << lines[1];
    EXPECT_NE(w.fontRegular, nullptr);
    EXPECT_DOUBLE_EQ(w.ascent, 11.0);
    w.update();
    EXPECT_EQ(w.getWrapCount(), wraps);

    // Missing styles fall back to the regular font.
    CObject* fonts = shared->findObjectInternal("font");
    // Builds a font object with a single style child, marked as a font style with its file, then
    // runs init, initAttrs and initChilds.
    auto* partial = static_cast<CFontObject*>(add(fonts, "partial", CFontObject::Tag));
    CObject* child = add(partial, "regular");
    ASSERT_EQ(child->setAttribute("is-font-style", "true", true), 0);
    ASSERT_EQ(child->setAttribute("file", "test:mono.fnt", true), 0);
    ASSERT_EQ(partial->init(), 0);
    ASSERT_EQ(partial->initAttrs(), 0);
    ASSERT_EQ(partial->initChilds(), 0);
    CTextWrapper fallback(&owner);
    ASSERT_EQ(fallback.setFontObject(partial), 0);
    CFont* regular = partial->getFont(CFontObject::Regular);
    for (CFont* font : {fallback.fontBold, fallback.fontBoldItalic, fallback.fontItalic, fallback.fontSuperscript})
        EXPECT_EQ(font, regular);
}

} // namespace
