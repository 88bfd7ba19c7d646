/*
 * Checks the wrapper's layout against stated expectations. Each case sets up a wrapper with
 * borders 2 and 4 and adds one paragraph. expectLines then reads each line back as the displayed
 * character at each laid-out character's text index, plus a style letter found by matching the
 * glyph image against every font. One table covers markup, wrapping, alignment, images, colours
 * and password display, with optional extra checks on the paragraph. Two further tests cover
 * markup turned off and the text index each line starts at.
 */
#include "UI/Text/CTextWrapper.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UI/Text/TextTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// A line as the table states it: the source character of each laid-out
// character ('[' for an image) and its style: r regular, b bold, i italic,
// x bold-italic, s superscript, m image.
struct LineExp {
    // One displayed character per laid-out character, compared by value, so an image shows as the
    // "[" of its tag.
    std::string chars;
    std::string styles;
    // The expected x, width and height are compared with EXPECT_DOUBLE_EQ.
    double x;
    double width;
    double height;
};

class TextWrapper : public TextFixture {
protected:
    // Borders 2 left and 4 right throughout.
    void setUpWrapper(CTextWrapper& w, double width, bool wrapped, CTextWrapper::ETextAlignment align)
    {
        ASSERT_EQ(w.setFontObject(fontObject), 0);
        w.setInnerBorder(2.0, 0.0, 4.0, 0.0);
        w.setWrapWidth(width);
        w.setIsWrapped(wrapped);
        w.setTextAlignment(align);
    }

    char styleOf(CTextWrapper::CLine::CCharacter const& c) const
    {
        // The letter is taken from "bxirs" at the slot of the font whose glyph is the same image
        // pointer. This only tells styles apart because each style is its own font. A text glyph
        // found in no font gives '?'.
        if (!c.isText)
            return 'm';
        char const* names = "bxirs";
        for (int slot = 0; slot < CFontObject::StyleCount; ++slot) {
            for (int code = 32; code < 127; ++code) {
                if (glyph(slot, code) == c.image)
                    return names[slot];
            }
        }
        return '?';
    }

    void expectLines(CTextWrapper& w, int paragraph, std::vector<LineExp> const& expected, std::string const& what)
    {
        CTextWrapper::CParagraph* p = w.getParagraph(paragraph);
        CString const shown = w.getDisplayText(paragraph);
        // The count is asserted first, so the loop never indexes past the lines that were laid
        // out.
        ASSERT_EQ(p->lines.getItemCount(), static_cast<int>(expected.size())) << what;
        for (size_t l = 0; l < expected.size(); ++l) {
            auto const& line = p->lines[static_cast<int>(l)];
            std::string chars, styles;
            for (int k = 0; k < line.characters.getItemCount(); ++k) {
                // Characters come from the display text, so a password shows its stars rather than
                // the source.
                chars += static_cast<char>(shown[line.characters[k].textIndex]);
                styles += styleOf(line.characters[k]);
            }
            EXPECT_EQ(chars, expected[l].chars) << what << " line " << l;
            EXPECT_EQ(styles, expected[l].styles) << what << " line " << l;
            EXPECT_DOUBLE_EQ(line.x, expected[l].x) << what << " line " << l;
            EXPECT_DOUBLE_EQ(line.width, expected[l].width) << what << " line " << l;
            EXPECT_DOUBLE_EQ(line.height, expected[l].height) << what << " line " << l;
            EXPECT_EQ(line.paragraph, paragraph) << what;
        }
    }
};

using Align = CTextWrapper::ETextAlignment;
constexpr Align Left = CTextWrapper::AlignLeft;
constexpr Align Centre = CTextWrapper::AlignCenter;
constexpr Align Right = CTextWrapper::AlignRight;
constexpr Align Justify = CTextWrapper::AlignJustify;

// Glyphs advance 10 (superscript 6); a line is 14 high; borders 2 and 4.
// A line is one pixel wider than the pen after its last glyph only where a
// wrap cut it; the line feed that ends the text, like any character without
// a glyph, sets the width back to the pen.
TEST_F(TextWrapper, MarkupWrapAndAlignment)
{
    struct Case {
        char const* what;
        char const* text;
        double width;
        bool wrapped;
        Align align;
        std::vector<LineExp> lines;
        bool password = false;
        std::function<void(TextWrapper&, CTextWrapper::CParagraph&)> extra = nullptr;
    };
    // The widths follow from the metrics. "[B]ab[/B]c" ends at its line feed and is 30 wide. "abcd
    // efgh" at width 46 (40 available) breaks at its overflowing space and keeps 41. "[[B]x" and
    // "[B[I]x" show the brackets before the tag as regular text. At width 6.5 no line is laid out
    // at all.
    std::vector<Case> const cases = {
        {"bold tags", "[B]ab[/B]c", 100, false, Left, {{"abc", "bbr", 2, 30, 14}}},
        {"lower-case tag", "[b]", 100, false, Left, {{"[b]", "rrr", 2, 30, 14}}},
        {"unterminated", "a[b", 100, false, Left, {{"a[b", "rrr", 2, 30, 14}}},
        {"empty name", "[]x", 100, false, Left, {{"[]x", "rrr", 2, 30, 14}}},
        {"bracket before a tag", "[[B]x", 100, false, Left, {{"[x", "rb", 2, 20, 14}}},
        {"bracket inside a tag's brackets", "[B[I]x", 100, false, Left, {{"[Bx", "rri", 2, 30, 14}}},
        {"image tag holding a bracket",
         "[IMG=is.button#Dot:a[b]z",
         300,
         false,
         Left,
         {{"[IMG=is.button#Dot:a[b]z", "rrrrrrrrrrrrrrrrrrrrrrrr", 2, 240, 14}}},
        {"unknown image set", "[IMG=no#A]z", 100, false, Left, {{"[IMG=no#A]z", "rrrrrrrrrrr", 2, 110, 14}}},
        {"unknown image",
         "[IMG=is.button#Nope]z",
         100,
         false,
         Left,
         {{"[z", "mr", 2, 22, 14}},
         false,
         [](TextWrapper&, CTextWrapper::CParagraph& p) {
             // The unknown name in a known set is expected to give image 0, which is 12 wide, so
             // the line is 12 + 10 = 22.
             auto const& image = p.lines[0].characters[0];
             EXPECT_EQ(image.image, buttonImage(0));
             EXPECT_DOUBLE_EQ(image.advance, 12.0);
             EXPECT_DOUBLE_EQ(image.y, -(9.0 + 12.0) * 0.5 + 11.0); // centred on the cap height
             // No colour name was given, so the image has no colour index.
             EXPECT_EQ(image.colourIndex, -1);
         }},
        {"superscript before bold",
         "[SUP][B]x[/SUP]y",
         100,
         false,
         Left,
         {{"xy", "sb", 2, 16, 14}},
         false,
         [](TextWrapper&, CTextWrapper::CParagraph& p) {
             // [SUP] wins over [B], so x is superscript: 6 wide and raised 4.5. After [/SUP], y is
             // bold on the baseline, giving 6 + 10 = 16.
             EXPECT_DOUBLE_EQ(p.lines[0].characters[0].y, 11.0 - 4.5);
             EXPECT_DOUBLE_EQ(p.lines[0].characters[1].y, 11.0);
         }},
        {"word wider than the line",
         "abcdefgh ij",
         46,
         true,
         Left,
         {{"abcdefgh", "rrrrrrrr", 2, 81, 14}, {"ij", "rr", 2, 20, 14}}},
        {"overflowing space", "abcd efgh", 46, true, Left, {{"abcd", "rrrr", 2, 41, 14}, {"efgh", "rrrr", 2, 40, 14}}},
        {"wrap inside a word", "ab cdef", 46, true, Left, {{"ab", "rr", 2, 21, 14}, {"cdef", "rrrr", 2, 40, 14}}},
        // The tag before the overflow lies in the rescanned word: its
        // characters before the tag keep the style of the word's start.
        {"style tag in a rescanned word",
         "ab c[B]de",
         46,
         true,
         Left,
         {{"ab", "rr", 2, 21, 14}, {"cde", "rbb", 2, 30, 14}}},
        {"line break unwrapped", "ab[BR]cd", 20, false, Left, {{"ab", "rr", 2, 20, 14}, {"cd", "rr", 2, 20, 14}}},
        {"line feed",
         "ab\ncd",
         20,
         false,
         Right,
         {{"ab", "rr", 20 - 6 - 20, 20, 14}, {"cd", "rr", 20 - 6 - 20, 20, 14}}},
        {"empty, left", "", 100, true, Left, {{"", "", 2, 0, 14}}},
        {"empty, centre", "", 100, true, Centre, {{"", "", 50, 0, 14}}},
        {"empty, right", "", 100, true, Right, {{"", "", 94, 0, 14}}},
        {"empty, justify", "", 100, true, Justify, {{"", "", 2, 0, 14}}},
        {"width under borders + 1", "abc", 6.5, true, Left, {}},
        {"width of borders + 1", "ab", 7, true, Left, {{"ab", "rr", 2, 20, 14}}},
        {"separator line",
         CTextWrapper::SeparatorLine,
         100,
         false,
         Centre,
         {{"[", "m", 0, 0, 4}},
         false,
         [](TextWrapper&, CTextWrapper::CParagraph& p) {
             // The separator is the 30 x 4 rule. The line is 4 high with x and width 0, and the
             // rule is centred on the cap height: (9 + 4) / 2 - 11 = -4.5.
             auto const& line = p.lines[0];
             EXPECT_TRUE(line.characters[0].isSeparator);
             EXPECT_EQ(line.characters[0].image, buttonImage(1));
             EXPECT_DOUBLE_EQ(line.topOffset, (9.0 + 4.0) * 0.5 - 11.0);
             ASSERT_EQ(p.colourNames.getItemCount(), 1);
             EXPECT_EQ(p.colourNames[0], "Action");
         }},
        {"password stars", "ab[B]c", 100, false, Left, {{"******", "rrrrrr", 2, 60, 14}}, true},
        {"shared colour name",
         "[IMG=is.button#Dot:Ink]a[IMG=is.button#Arrow:Ink]",
         100,
         false,
         Left,
         {{"[a[", "mrm", 2, 23, 20}},
         false,
         [](TextWrapper&, CTextWrapper::CParagraph& p) {
             // Both images name "Ink", which is stored once and shared as index 0. The arrow
             // raises the line to 20, and the width is 5 + 10 + 8 = 23.
             ASSERT_EQ(p.colourNames.getItemCount(), 1);
             EXPECT_EQ(p.colourNames[0], "Ink");
             EXPECT_EQ(p.lines[0].characters[0].colourIndex, 0);
             EXPECT_EQ(p.lines[0].characters[2].colourIndex, 0);
             EXPECT_EQ(p.lines[0].characters[2].image, buttonImage(2));
             EXPECT_DOUBLE_EQ(p.lines[0].topOffset, (9.0 + 20.0) * 0.5 - 11.0); // the tall arrow
         }},
        {"accent colours",
         "[C1]a[C2]b[/C2]c[/C1]d",
         100,
         false,
         Left,
         {{"abcd", "rrrr", 2, 40, 14}},
         false,
         [](TextWrapper&, CTextWrapper::CParagraph& p) {
             // [C2] inside [C1] takes slot 2, [/C2] returns to 1, and after [/C1] the slot is 0.
             int const slots[] = {1, 2, 1, 0};
             for (int k = 0; k < 4; ++k)
                 EXPECT_EQ(p.lines[0].characters[k].colourSlot, slots[k]) << k;
         }},
        {"centre", "abc", 100, true, Centre, {{"abc", "rrr", 35, 30, 14}}},
        {"left", "abc", 100, true, Left, {{"abc", "rrr", 2, 30, 14}}},
        {"right", "abc", 100, true, Right, {{"abc", "rrr", 64, 30, 14}}},
        {"justify",
         "ab cd ef",
         76,
         true,
         Justify,
         {{"ab cd", "rrrrr", 2, 51, 14}, {"ef", "rr", 2, 20, 14}},
         false,
         [](TextWrapper&, CTextWrapper::CParagraph& p) {
             // 70 is available, and "ab cd" is 51 wide once the break at the second space removes
             // that space, leaving one space for the 19.
             EXPECT_DOUBLE_EQ(p.lines[0].spaceExtra, (70.0 - 51.0) / 1.0);
             EXPECT_DOUBLE_EQ(p.lines[1].spaceExtra, 0.0); // the last line stays as it is
         }},
    };
    // Each case gets a new wrapper so that no setting carries over from the previous case.
    for (auto const& c : cases) {
        CTextWrapper w(&owner);
        setUpWrapper(w, c.width, c.wrapped, c.align);
        w.setIsPassword(c.password);
        w.addParagraph(c.text);
        expectLines(w, 0, c.lines, c.what);
        if (c.extra && !c.lines.empty())
            c.extra(*this, *w.getParagraph(0));
    }
}

// The wrap is a loop over the characters with a rescan after each break; a
// line's text index is where its scan began, so each line picks up after
// the previous one.
TEST_F(TextWrapper, PlainTextShowsEveryCharacterAsItStands)
{
    CTextWrapper w(&owner);
    setUpWrapper(w, 300, false, Left);
    // With markup off, every character, tag brackets included, is a regular glyph 10 wide. A
    // leading "[N/A]" does not disable the paragraph, and the stored text stays as given.
    w.setIsMarkup(false);
    struct Case {
        char const* text;
    } const cases[] = {{"[B]x[/B]"}, {"[N/A]ab"}, {"[IMG=is.button#HR:Action]"}, {"a[BR]b"}};
    for (Case const& c : cases) {
        // Cleared for each case so that paragraph 0 holds the current text.
        w.clearParagraphs();
        w.addParagraph(c.text);
        std::string const text = c.text;
        expectLines(w, 0, {{text, std::string(text.size(), 'r'), 2, 10.0 * double(text.size()), 14}}, text);
        EXPECT_FALSE(w.getParagraph(0)->isDisabled) << text;
        EXPECT_EQ(std::string(w.getParagraph(0)->text.c_str()), text);
    }
}

TEST_F(TextWrapper, LinesStartWhereTheScanResumed)
{
    CTextWrapper w(&owner);
    setUpWrapper(w, 46, true, Left);
    w.addParagraph("ab cdef gh[BR]ij");
    CTextWrapper::CParagraph* p = w.getParagraph(0);
    ASSERT_EQ(p->lines.getItemCount(), 4);
    int const starts[] = {0, 3, 8, 14};
    for (int l = 0; l < 4; ++l)
        EXPECT_EQ(p->lines[l].textIndex, starts[l]) << l;
}

} // namespace
