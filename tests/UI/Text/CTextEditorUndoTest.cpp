/*
 * Tests clipboard copy, cut and paste in CTextEditor, and its undo and redo history, driving the
 * fixture's editor e through key codes or direct calls. A copy that spans paragraphs joins them
 * with CR LF and writes their inner line feeds as [BR]; a paste reads CR LF as a break, drops bare
 * line feeds and turns [BR] back into a line feed. Typing a space or Enter takes a snapshot, and a
 * snapshot taken after undos cuts off what redo could reach. The history keeps at most
 * MaxUndoItems entries and drops the oldest. The clipboard is shared, so each case sets it before
 * acting.
 */
#include "UI/Text/CTextEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/App/CClipboard.h"
#include "UI/Text/TextEditorTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

constexpr int UndoKeyUndo = 0x7F18, UndoKeyRedo = 0x7F19, UndoKeyCut = 0x7F15, UndoKeyCopy = 0x7F16,
              UndoKeyPaste = 0x7F17;

class CTextEditorUndoFixture : public TextEditorFixture {
protected:
    // Sets both selection ends from offsets and puts the cursor on the second one.
    void select(int paragraph1, int position1, int paragraph2, int position2)
    {
        e.getCursorFromOffset(paragraph1, position1, e.selectionStart, false, false, false);
        e.getCursorFromOffset(paragraph2, position2, e.selectionEnd, false, false, false);
        e.cursor = e.selectionEnd;
    }

    int cursorParagraph() { return paragraphOf(e.cursor); }

    // The finished flag that handleKeyPress fills in is not checked.
    void press(int code)
    {
        bool finished = false;
        e.handleKeyPress(code, false, false, finished);
    }

    void type(char const* keys)
    {
        for (char const* k = keys; *k; ++k)
            press(*k);
    }

    static std::string clipboard()
    {
        CString text;
        CClipboard::getText(text);
        return text.c_str();
    }
};

TEST_F(CTextEditorUndoFixture, Copies)
{
    struct Case {
        std::vector<std::string> text;
        int p1, q1, p2, q2;
        std::string copied;
    };
    // In "xa\nbc", position 4 is before c and 1 is before a, so the backwards selection copies a,
    // the line feed and b. Once a copy crosses paragraphs, a line feed is written as [BR] and each
    // break as CR LF, so an empty paragraph gives an empty line.
    Case const cases[] = {
        {{"xa\nbc"}, 0, 4, 0, 1, "a\nb"}, // backwards, inside one paragraph: the line feed stays
        {{"a\nb", "cd"}, 0, 0, 1, 1, "a[BR]b\r\nc"},
        {{"abcd", "x\ny", "efg"}, 0, 2, 2, 1, "cd\r\nx[BR]y\r\ne"},
        {{"ab", "", "cd"}, 0, 1, 2, 2, "b\r\n\r\ncd"},
    };
    for (auto const& c : cases) {
        // Each case resets the clipboard, so a copy that wrote nothing would show up as "kept".
        CClipboard::setText("kept");
        start(c.text, 0, 0);
        select(c.p1, c.q1, c.p2, c.q2);
        e.copyToClipboard();
        EXPECT_EQ(clipboard(), c.copied) << c.copied;
    }
    // Without a selection the clipboard keeps its text.
    CClipboard::setText("kept");
    start({"abc"}, 0, 1);
    e.copyToClipboard();
    EXPECT_EQ(clipboard(), "kept");

    // Cut by key: the copy, then the selection goes.
    start({"abcd"}, 0, 0);
    select(0, 1, 0, 3);
    // Cut removes positions 1 to 3, leaving "ad"; the copy key then writes just "a".
    press(UndoKeyCut);
    EXPECT_EQ(clipboard(), "bc");
    EXPECT_EQ(texts(), std::vector<std::string>({"ad"}));
    select(0, 0, 0, 1);
    press(UndoKeyCopy);
    EXPECT_EQ(clipboard(), "a");
}

TEST_F(CTextEditorUndoFixture, Pastes)
{
    struct Case {
        char const* name;
        std::vector<std::string> before;
        int position;
        char const* clip;
        std::vector<std::string> after;
        int wantParagraph, wantPosition;
        char const* accept = "";
    };
    // With "abc" accepted, the CR, the line feeds and the d are filtered out, so "ab", "c" and
    // "ba" run together in one paragraph.
    Case const cases[] = {
        {"CR LF splits around the cursor", {"abcd"}, 2, "xy\r\nz", {"abxy", "zcd"}, 1, 1},
        {"bare line feeds make no paragraph", {"12"}, 1, "\n\nabc\n", {"1abc2"}, 0, 4},
        {"CR LF keeps a blank line", {""}, 0, "a\r\n\r\nb", {"a", "", "b"}, 2, 1},
        {"[BR] becomes a line feed", {""}, 0, "x[BR]y", {"x\ny"}, 0, 3},
        {"without the line feed accepted", {""}, 0, "ab\r\ncd\nba", {"abcba"}, 0, 5, "abc"},
        {"an empty clipboard", {"ab"}, 1, "", {"ab"}, 0, 1},
    };
    // The editor keeps its accept list from one case to the next, so each case sets it.
    for (auto const& c : cases) {
        e.setAcceptChars(c.accept);
        start(c.before, 0, c.position);
        CClipboard::setText(c.clip);
        e.pasteFromClipboard();
        EXPECT_EQ(texts(), c.after) << c.name;
        EXPECT_EQ(cursorParagraph(), c.wantParagraph) << c.name;
        EXPECT_EQ(e.cursor.position, c.wantPosition) << c.name;
        EXPECT_TRUE(e.isSelectionEmpty()) << c.name;
    }

    // By key the selection goes first, the paste is a step of its own, and
    // the whole view is redrawn.
    e.setAcceptChars("");
    // The limit of 6 is met exactly: removing "bc" leaves "ad", and "wxyz" between them makes six
    // characters.
    e.maxParagraphLength = 6;
    start({"abcd"}, 0, 0);
    select(0, 1, 0, 3);
    CClipboard::setText("wxyz");
    owner.wholeRedraws = 0;
    press(UndoKeyPaste);
    EXPECT_EQ(texts(), std::vector<std::string>({"awxyzd"}));
    EXPECT_EQ(owner.wholeRedraws, 1);
    // A single undo brings back "abcd", removed selection included.
    press(UndoKeyUndo);
    EXPECT_EQ(texts(), std::vector<std::string>({"abcd"}));
    press(UndoKeyRedo);
    EXPECT_EQ(texts(), std::vector<std::string>({"awxyzd"}));
}

TEST_F(CTextEditorUndoFixture, UndoThenRedoReturnsToTheLatestEdit)
{
    start({""}, 0, 0);
    type("ab cd");
    EXPECT_EQ(e.undoItems.getItemCount(), 1); // the space took the one snapshot
    // Undo returns to the snapshot taken before the space, "ab"; redo reaches "ab cd", which no
    // snapshot held until the undo stored it.
    press(UndoKeyUndo);
    EXPECT_EQ(texts(), std::vector<std::string>({"ab"}));
    EXPECT_EQ(e.cursor.position, 2);
    press(UndoKeyRedo);
    EXPECT_EQ(texts(), std::vector<std::string>({"ab cd"}));
    EXPECT_EQ(e.cursor.position, 5);
    press(UndoKeyRedo); // nothing later
    EXPECT_EQ(texts(), std::vector<std::string>({"ab cd"}));
    press(UndoKeyUndo);
    press(UndoKeyUndo); // nothing earlier
    EXPECT_EQ(texts(), std::vector<std::string>({"ab"}));
    // With nothing earlier to undo, undoIndex stays at -1.
    EXPECT_EQ(e.undoIndex, -1);
}

TEST_F(CTextEditorUndoFixture, TypingAfterAnUndoIsNeverOverwrittenByRedo)
{
    start({""}, 0, 0);
    type("ab cd");
    press(UndoKeyUndo);
    type("x"); // no snapshot of its own
    // Redo brings back "abx", not "ab cd": the text typed after the undo becomes the redo target.
    press(UndoKeyRedo);
    EXPECT_EQ(texts(), std::vector<std::string>({"abx"}));
    press(UndoKeyUndo);
    EXPECT_EQ(texts(), std::vector<std::string>({"ab"}));
    press(UndoKeyRedo);
    EXPECT_EQ(texts(), std::vector<std::string>({"abx"}));
}

TEST_F(CTextEditorUndoFixture, TypingAfterARedoToTheNewestCanBeUndoneAndRedone)
{
    start({""}, 0, 0);
    type("ab cd");
    press(UndoKeyUndo);
    press(UndoKeyRedo);
    type("x");
    EXPECT_EQ(texts(), std::vector<std::string>({"ab cdx"}));
    // Typing after a redo to the newest state still undoes to "ab cd" with the cursor at 5, and
    // redoes to "ab cdx".
    press(UndoKeyUndo);
    EXPECT_EQ(texts(), std::vector<std::string>({"ab cd"}));
    EXPECT_EQ(e.cursor.position, 5);
    press(UndoKeyRedo);
    EXPECT_EQ(texts(), std::vector<std::string>({"ab cdx"}));

    // Again after a redo, then all the way back and forth.
    type("y");
    press(UndoKeyUndo);
    EXPECT_EQ(texts(), std::vector<std::string>({"ab cdx"}));
    press(UndoKeyUndo);
    press(UndoKeyUndo);
    EXPECT_EQ(texts(), std::vector<std::string>({"ab"}));
    // Three redos reach the newest text, with the cursor after its seventh character.
    press(UndoKeyRedo);
    press(UndoKeyRedo);
    press(UndoKeyRedo);
    EXPECT_EQ(texts(), std::vector<std::string>({"ab cdxy"}));
    EXPECT_EQ(e.cursor.position, 7);
}

TEST_F(CTextEditorUndoFixture, UndoAcrossParagraphsAndTheRedoBranch)
{
    start({"ab", "cd", "ef"}, 2, 1);
    type(" x");    // snapshot: cursor on line 2
    press(0x7F06); // Enter: snapshot of "e xf"
    type("y");
    EXPECT_EQ(texts(), std::vector<std::string>({"ab", "cd", "e x", "yf"}));
    press(UndoKeyUndo);
    EXPECT_EQ(texts(), std::vector<std::string>({"ab", "cd", "e xf"}));
    // Undo restores the cursor's paragraph and position with the texts: paragraph 2 at 3, then at
    // 1.
    EXPECT_EQ(cursorParagraph(), 2);
    EXPECT_EQ(e.cursor.position, 3);
    press(UndoKeyUndo);
    EXPECT_EQ(texts(), std::vector<std::string>({"ab", "cd", "ef"}));
    EXPECT_EQ(cursorParagraph(), 2);
    EXPECT_EQ(e.cursor.position, 1);
    // Three entries: the two snapshots plus the newest text stored by the first undo.
    EXPECT_EQ(e.undoItems.getItemCount(), 3);

    // A new snapshot after two undos drops what redo could reach.
    type(" ");
    // After two undos, the space leaves one entry; redo then reaches the current text, "e f".
    EXPECT_EQ(e.undoItems.getItemCount(), 1);
    press(UndoKeyRedo);
    EXPECT_EQ(texts(), std::vector<std::string>({"ab", "cd", "e f"}));
    press(UndoKeyUndo);
    EXPECT_EQ(texts(), std::vector<std::string>({"ab", "cd", "ef"}));
    press(UndoKeyRedo);
    EXPECT_EQ(texts(), std::vector<std::string>({"ab", "cd", "e f"}));
}

TEST_F(CTextEditorUndoFixture, HistoryKeepsTheNewestHundred)
{
    start({"0"}, 0, 0);
    // Each of the 150 changes is followed by a snapshot, so the oldest 50 fall out: the first kept
    // entry holds "50" and the hundredth holds "149".
    for (int i = 0; i < 150; ++i) {
        e.changeParagraph(0, CString::itos(i));
        e.makeUndoSnapshot();
    }
    EXPECT_EQ(e.undoItems.getItemCount(), CTextEditor::MaxUndoItems);
    EXPECT_EQ(e.undoIndex, CTextEditor::MaxUndoItems - 1);
    EXPECT_EQ(e.undoItems[0].paragraphTexts[0], "50");
    EXPECT_EQ(e.undoItems[99].paragraphTexts[0], "149");

    // Undoing stores the newest text too, within the same bound.
    e.changeParagraph(0, "newest");
    // Undo first stores "newest", which pushes out "50", so 200 undos stop at "51"; 200 redos then
    // come back to "newest".
    for (int i = 0; i < 200; ++i)
        e.undo();
    EXPECT_EQ(e.undoItems.getItemCount(), CTextEditor::MaxUndoItems);
    EXPECT_EQ(texts(), std::vector<std::string>({"51"}));
    for (int i = 0; i < 200; ++i)
        e.redo();
    EXPECT_EQ(texts(), std::vector<std::string>({"newest"}));
}

} // namespace
