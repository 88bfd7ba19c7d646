// Pasting many lines at once against pasting them line by line, as a user
// would type them: the same paragraphs and the same cursor.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Core/App/CClipboard.h"
#include "UI/Text/CTextEditor.h"
#include "UI/Text/TextEditorTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Adds a second editor, plain, next to the fixture's editor e. SetUp gives plain a font object, an
// inner border, a wrap width of 100 and left alignment; the paste test compares cursor x between
// the two editors, which can only match when both lay text out alike.
class CTextEditorPasteFixture : public TextEditorFixture {
protected:
    void SetUp() override
    {
        TextEditorFixture::SetUp();
        ASSERT_EQ(plain.setFontObject(fontObject), 0);
        plain.setInnerBorder(2.0, 0.0, 4.0, 0.0);
        plain.setWrapWidth(100.0);
        plain.setTextAlignment(CTextWrapper::AlignLeft);
    }

    // Rebuilds x from texts and lays it out before placing the cursor at (paragraph, position),
    // since the cursor is found on the laid-out lines.
    static void place(CTextEditor& x, std::vector<std::string> const& texts, int paragraph, int position)
    {
        x.clearParagraphs();
        for (auto const& text : texts)
            x.addParagraph(CString(text.c_str()));
        x.update();
        x.getCursorFromOffset(paragraph, position, x.cursor, false, true, false);
        x.resetSelection(false);
    }

    // The clipboard text inserted one line at a time through the editor's
    // own steps, each line break a new paragraph.
    static void pasteLineByLine(CTextEditor& x, CString text)
    {
        // With a non-empty accept list, characters the editor refuses are dropped before
        // splitting: with "xy\n", the piece "x[BR]y\r\n" keeps only "xy\n".
        if (!x.acceptChars.isEmpty()) {
            CString accepted;
            for (int i = 0; i < text.getLength(); ++i) {
                if (x.isCharAccepted(static_cast<int>(text[i])))
                    accepted += static_cast<int>(text[i]);
            }
            text = accepted;
        }
        CStructArray<CString, 32> lines;
        text.split(lines, 10, true);
        for (int i = 0; i < lines.getItemCount(); ++i) {
            CString line = lines[i];
            // Carriage returns are removed, and each [BR] becomes a line feed inside the paragraph
            // rather than a new paragraph.
            line.replace("\r", "");
            line.replace("[BR]", "\n");
            x.insertAtCursor(line, true);
            // A break goes only between pieces, so n pieces give n - 1 breaks, and the text that
            // was after the cursor ends up behind the last piece.
            if (i + 1 < lines.getItemCount())
                x.insertNewParagraphAtCursor();
        }
    }

    static std::vector<std::string> textsOf(CTextEditor& x)
    {
        std::vector<std::string> out;
        for (int p = 0; p < x.getParagraphCount(); ++p)
            out.emplace_back(x.getParagraph(p)->text.c_str());
        return out;
    }

    CTextEditor plain{&owner};
};

// Length is drawn from 0 to maxLength inclusive, then each character from the alphabet's
// positions; a character listed twice, like the line feed in the paste alphabet, comes up twice as
// often.
std::string pasteRandomText(std::mt19937& rng, char const* alphabet, int maxLength)
{
    std::string const letters = alphabet;
    std::string out(std::uniform_int_distribution<int>(0, maxLength)(rng), ' ');
    for (char& c : out)
        c = letters[std::uniform_int_distribution<size_t>(0, letters.size() - 1)(rng)];
    return out;
}

} // namespace

TEST_F(CTextEditorPasteFixture, PastesWhatLineByLineWould)
{
    std::mt19937 rng(101);
    int const limits[] = {0, 6, 15};
    for (int round = 0; round < 1500; ++round) {
        // The text after the cursor is plain; the pasted text carries line
        // ends of both kinds, markup and the [BR] tag.
        std::vector<std::string> texts;
        int const count = std::uniform_int_distribution<int>(1, 3)(rng);
        for (int i = 0; i < count; ++i)
            texts.push_back(pasteRandomText(rng, "abc", 5));
        int const paragraph = std::uniform_int_distribution<int>(0, count - 1)(rng);
        int const position = std::uniform_int_distribution<int>(0, int(texts[size_t(paragraph)].size()))(rng);
        std::string const pasted = pasteRandomText(rng, "xy [BR]\r\n\n", 24);
        int const limit = limits[round % 3];
        // One round in seven limits input to x, y and the line feed, which also exercises the
        // filter in pasteLineByLine.
        CString const accept = round % 7 == 0 ? CString("xy\n") : CString();
        SCOPED_TRACE("round " + std::to_string(round));

        for (CTextEditor* x : {&e, &plain}) {
            x->maxParagraphLength = limit;
            x->setAcceptChars(accept);
            place(*x, texts, paragraph, position);
        }
        CClipboard::setText(CString(pasted.c_str()));
        e.pasteFromClipboard();
        pasteLineByLine(plain, CString(pasted.c_str()));

        // ASSERT ends the test at the first round whose paragraphs differ.
        ASSERT_EQ(textsOf(e), textsOf(plain));
        // plain's paragraph comes from the line at its cursor's lineTop; a negative lineTop means
        // no line and counts as -1.
        EXPECT_EQ(paragraphOf(e.cursor), [&] {
            CTextWrapper::CLine const* line =
                plain.cursor.lineTop < 0.0 ? nullptr : plain.getLineAt(plain.cursor.lineTop, false);
            return line ? line->paragraph : -1;
        }());
        EXPECT_EQ(e.cursor.position, plain.cursor.position);
        EXPECT_DOUBLE_EQ(e.cursor.x, plain.cursor.x);
    }
}

// The cursor stands after "he". Per the expected values, the trailing CR LF adds no paragraph:
// "he" joins l0, "ad" joins l1999, and "tail" moves to index 2000.
TEST_F(CTextEditorPasteFixture, ManyLinesInTheMiddleKeepTheirOrder)
{
    place(e, {"head", "tail"}, 0, 2);
    std::string pasted;
    for (int i = 0; i < 2000; ++i)
        pasted += "l" + std::to_string(i) + "\r\n";
    CClipboard::setText(CString(pasted.c_str()));
    e.pasteFromClipboard();
    std::vector<std::string> const got = textsOf(e);
    ASSERT_EQ(got.size(), 2001u);
    EXPECT_EQ(got[0], "hel0");
    EXPECT_EQ(got[1000], "l1000");
    EXPECT_EQ(got[1999], "l1999ad");
    EXPECT_EQ(got[2000], "tail");
    // The cursor ends after the last pasted line, at position 5, the length of "l1999".
    EXPECT_EQ(paragraphOf(e.cursor), 1999);
    EXPECT_EQ(e.cursor.position, 5);
    // Every line knows its paragraph after the one insertion.
    for (int p = 0; p < e.getParagraphCount(); ++p)
        ASSERT_EQ(e.getParagraph(p)->lines[0].paragraph, p);
}
