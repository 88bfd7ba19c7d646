/*
 * Tests the text editor's key handling through handleKeyPress, along with its character filter,
 * limited insertions, range deletion and word search. Each test starts the fixture's editor on a
 * list of paragraphs with the cursor at a given paragraph and position. It then presses keys with
 * Ctrl and Shift flags and reads back the paragraph texts, the cursor, the selection, and the
 * finished and cancelled flags. Positions count characters within a paragraph, and where an offset
 * crosses paragraphs the break counts as one character.
 */
#include "UI/Text/CTextEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/Text/TextEditorTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// One key press: a character code or one of the key codes below, with its modifiers.
struct CTextEditorKeysKey {
    int code;
    bool ctrl = false;
    bool shift = false;
};

// Codes the editor handles as special keys; codes in the same range that have no name here do
// nothing, as the "unused codes" script shows.
constexpr int KeysEscape = 0x7F01, KeysDelete = 0x7F03, KeysBackspace = 0x7F04, KeysTab = 0x7F05, KeysEnter = 0x7F06,
              KeysHome = 0x7F07, KeysEnd = 0x7F08, KeysPageDown = 0x7F0A, KeysLeft = 0x7F0B, KeysRight = 0x7F0C,
              KeysUp = 0x7F0D, KeysDown = 0x7F0E, KeysSelectAll = 0x7F14;

using CTextEditorKeysFixture = TextEditorFixture;

TEST_F(CTextEditorKeysFixture, AcceptedCharacters)
{
    e.setAcceptChars("0123456789");
    // The filter is a table with one entry per code up to the highest accepted one: '9' is 57, so
    // there are 58 entries.
    EXPECT_EQ(e.acceptChars.getItemCount(), 58);
    EXPECT_TRUE(e.isCharAccepted('5'));
    // Negative codes and codes past the end of the table are refused as well.
    for (int refused : {int('a'), int(':'), -1, 58, 1000})
        EXPECT_FALSE(e.isCharAccepted(refused)) << refused;
    e.setAcceptChars("");
    // An empty filter accepts every character.
    EXPECT_TRUE(e.isCharAccepted('a'));
}

TEST_F(CTextEditorKeysFixture, KeyScripts)
{
    struct Script {
        char const* name;
        std::vector<std::string> before;
        int paragraph, position;
        std::vector<CTextEditorKeysKey> keys;
        std::vector<std::string> after;
        int wantParagraph, wantPosition;
        int selectionFrom = -1; // -1: the selection is empty
        char const* accept = "";
        // The longest paragraph allowed; 0 means no limit.
        int limit = 0;
        bool readOnly = false;
    };
    // Under a limit of 5, Ctrl+Tab after "abc" keeps two of its four spaces and ends at 5. Joining
    // "abcd" and "efg" would make 7 characters, so Delete and Backspace do nothing. In the last
    // script, Shift+Down and two Shift+Left select from (0,3) to (1,1); deleting would leave "abc"
    // + "fgh", six characters, so both Delete and the replacing 'x' are refused and the selection
    // stays. Page Down from column 3 lands at (3,3) although "ab" lies between.
    std::vector<Script> const scripts = {
        {"digits only; special keys pass",
         {"12"},
         0,
         1,
         {{'a'}, {':'}, {'5'}, {KeysLeft}},
         {"152"},
         0,
         1,
         -1,
         "0123456789"},
        {"typing", {""}, 0, 0, {{'a'}, {'b'}, {' '}, {'c'}, {'d'}}, {"ab cd"}, 0, 5},
        {"a sixth character is dropped", {"abcde"}, 0, 2, {{'x'}}, {"abcde"}, 0, 2, -1, "", 5},
        {"an insert keeps what fits", {"abc"}, 0, 3, {{KeysTab, true}}, {"abc  "}, 0, 5, -1, "", 5},
        {"Enter splits under the limit", {"abcde"}, 0, 2, {{KeysEnter}}, {"ab", "cde"}, 1, 0, -1, "", 5},
        {"Ctrl+Tab inserts four spaces", {"ab"}, 0, 1, {{KeysTab, true}}, {"a    b"}, 0, 5},
        {"Ctrl+Enter is a line feed", {"ab"}, 0, 1, {{KeysEnter, true}}, {"a\nb"}, 0, 2},
        {"Backspace joins paragraph 2 to 1", {"ab", "cd", "ef"}, 2, 0, {{KeysBackspace}}, {"ab", "cdef"}, 1, 2},
        {"Backspace at the start", {"ab"}, 0, 0, {{KeysBackspace}}, {"ab"}, 0, 0},
        {"Delete joins the next paragraph", {"ab", "cd"}, 0, 2, {{KeysDelete}}, {"abcd"}, 0, 2},
        {"Ctrl+Backspace to the space", {"ab cd"}, 0, 5, {{KeysBackspace, true}}, {"ab "}, 0, 3},
        {"Ctrl+Right 0 to 2", {"ab cd"}, 0, 0, {{KeysRight, true}}, {"ab cd"}, 0, 2},
        {"Ctrl+Right 2 to 5", {"ab cd"}, 0, 0, {{KeysRight, true}, {KeysRight, true}}, {"ab cd"}, 0, 5},
        {"Ctrl+Left 5 to 3", {"ab cd"}, 0, 5, {{KeysLeft, true}}, {"ab cd"}, 0, 3},
        {"Ctrl+Left 3 to 0", {"ab cd"}, 0, 5, {{KeysLeft, true}, {KeysLeft, true}}, {"ab cd"}, 0, 0},
        {"Right crosses the paragraph break", {"ab", "cd"}, 0, 2, {{KeysRight}}, {"ab", "cd"}, 1, 0},
        {"Left crosses back", {"ab", "cd"}, 1, 0, {{KeysLeft}}, {"ab", "cd"}, 0, 2},
        {"Page Down keeps the column",
         {"abcd", "ab", "abcdef", "abcde"},
         0,
         3,
         {{KeysPageDown}},
         {"abcd", "ab", "abcdef", "abcde"},
         3,
         3},
        {"Down on the last line goes to its end",
         {"abcd", "abcde"},
         0,
         3,
         {{KeysDown}, {KeysDown}},
         {"abcd", "abcde"},
         1,
         5},
        {"Down past a short line keeps the column",
         {"abcd", "a", "abcd"},
         0,
         3,
         {{KeysDown}, {KeysDown}},
         {"abcd", "a", "abcd"},
         2,
         3},
        {"Up on the first line goes to its start", {"abcd"}, 0, 3, {{KeysUp}}, {"abcd"}, 0, 0},
        {"Home and End", {"abcd", "ef"}, 0, 2, {{KeysEnd}}, {"abcd", "ef"}, 0, 4},
        {"Ctrl+End and Ctrl+Home", {"abcd", "ef"}, 0, 2, {{KeysEnd, true}}, {"abcd", "ef"}, 1, 2},
        {"Ctrl+Home", {"abcd", "ef"}, 1, 1, {{KeysHome, true}}, {"abcd", "ef"}, 0, 0},
        {"Shift+Right three times",
         {"abcdef"},
         0,
         1,
         {{KeysRight, false, true}, {KeysRight, false, true}, {KeysRight, false, true}},
         {"abcdef"},
         0,
         4,
         1},
        {"Shift+End from the middle", {"abcdef"}, 0, 2, {{KeysEnd, false, true}}, {"abcdef"}, 0, 6, 2},
        {"a character replaces the selection",
         {"abcdef"},
         0,
         1,
         {{KeysRight, false, true}, {KeysRight, false, true}, {'x'}},
         {"axdef"},
         0,
         2},
        {"Delete clears a selection across paragraphs",
         {"abc", "def"},
         0,
         1,
         {{KeysDown, false, true}, {KeysDelete}},
         {"aef"},
         0,
         1},
        {"a plain move collapses the selection",
         {"abcdef"},
         0,
         1,
         {{KeysRight, false, true}, {KeysRight}},
         {"abcdef"},
         0,
         3},
        {"select all", {"ab", "cde"}, 1, 1, {{KeysSelectAll}}, {"ab", "cde"}, 0, 2, 0},
        {"Escape keeps the text", {"ab"}, 0, 1, {{'x'}, {KeysEscape}}, {"axb"}, 0, 2},
        {"unused codes", {"ab"}, 0, 1, {{0x7F02}, {0x7F10}, {0x7F1A}, {0x7F00}}, {"ab"}, 0, 1},
        {"read-only", {"ab"}, 0, 1, {{'x'}, {KeysDelete}, {KeysRight}}, {"ab"}, 0, 1, -1, "", 0, true},
        // A join longer than the limit would lose characters: nothing happens.
        {"Delete refuses 4 + 3 under 5", {"abcd", "efg"}, 0, 4, {{KeysDelete}}, {"abcd", "efg"}, 0, 4, -1, "", 5},
        {"Backspace refuses 4 + 3 under 5", {"abcd", "efg"}, 1, 0, {{KeysBackspace}}, {"abcd", "efg"}, 1, 0, -1, "", 5},
        {"a join that fits", {"ab", "efg"}, 1, 0, {{KeysBackspace}}, {"abefg"}, 0, 2, -1, "", 5},
        {"a selection whose join would pass the limit stays",
         {"abcd", "efgh"},
         0,
         3,
         {{KeysDown, false, true}, {KeysLeft, false, true}, {KeysLeft, false, true}, {KeysDelete}, {'x'}},
         {"abcd", "efgh"},
         1,
         1,
         3,
         "",
         5},
    };
    for (auto const& s : scripts) {
        // All scripts share one editor, so the filter, limit and read-only flag are set again for
        // each script.
        e.setAcceptChars(s.accept);
        e.maxParagraphLength = s.limit;
        e.isReadOnly = s.readOnly;
        start(s.before, s.paragraph, s.position);
        bool finished = false;
        for (auto const& key : s.keys) {
            // Cleared before each key so the check below proves that this press showed the cursor.
            e.isCursorShown = false;
            e.handleKeyPress(key.code, key.ctrl, key.shift, finished);
            EXPECT_TRUE(e.isCursorShown) << s.name;
            EXPECT_TRUE(e.isBlinkHeld) << s.name;
        }
        EXPECT_EQ(texts(), s.after) << s.name;
        EXPECT_EQ(paragraphOf(e.cursor), s.wantParagraph) << s.name;
        EXPECT_EQ(e.cursor.position, s.wantPosition) << s.name;
        if (s.selectionFrom < 0) {
            EXPECT_TRUE(e.isSelectionEmpty()) << s.name;
        } else {
            EXPECT_EQ(e.selectionStart.position, s.selectionFrom) << s.name;
            EXPECT_FALSE(e.isSelectionEmpty()) << s.name;
        }
        // In these scripts, only one ending in Escape finishes the edit and marks it cancelled.
        bool const escaped = s.keys.back().code == KeysEscape;
        EXPECT_EQ(finished, escaped) << s.name;
        EXPECT_EQ(e.isCancelled, escaped) << s.name;
        // Cleared so the next script starts uncancelled.
        e.isCancelled = false;
    }
}

TEST_F(CTextEditorKeysFixture, ShiftExtendsFromTheAnchor)
{
    start({"abcdef", "gh"}, 0, 1);
    bool finished = false;
    for (int i = 0; i < 3; ++i)
        e.handleKeyPress(KeysRight, false, true, finished);
    EXPECT_EQ(e.selectionStart.position, 1);
    EXPECT_EQ(e.selectionEnd.position, 4);
    EXPECT_EQ(e.cursor.position, 4);
    EXPECT_DOUBLE_EQ(e.selectedAreas[0].x, 12.0);
    EXPECT_DOUBLE_EQ(e.selectedAreas[0].width, 31.0);
    // Shift+Down from column 4 cannot keep that column on "gh", so the end stops at 2 while the
    // anchor stays at 1.
    e.handleKeyPress(KeysDown, false, true, finished);
    EXPECT_EQ(e.selectionStart.position, 1);
    EXPECT_EQ(paragraphOf(e.selectionEnd), 1);
    EXPECT_EQ(e.selectionEnd.position, 2); // the end of the shorter line
}

TEST_F(CTextEditorKeysFixture, InsertionsUnderTheLimit)
{
    e.maxParagraphLength = 5;
    start({"abc"}, 0, 1);
    // Only two of the five characters fit under the limit of 5, giving "a" + "vw" + "bc" with the
    // cursor after them at 3.
    e.insertAtCursor(CString("vwxyz"), true);
    EXPECT_EQ(texts(), std::vector<std::string>({"avwbc"}));
    EXPECT_EQ(e.cursor.position, 3);
    // The paragraph is full, so neither the string nor the single character is inserted.
    e.insertAtCursor(CString("q"), true);
    e.insertAtCursor('q', true);
    EXPECT_EQ(texts(), std::vector<std::string>({"avwbc"}));

    // Without a limit a character above 255 widens the text.
    e.maxParagraphLength = 0;
    start({"ab"}, 0, 1);
    e.insertAtCursor(0x263A, false);
    EXPECT_TRUE(e.getParagraph(0)->text.isWide());
    EXPECT_EQ(e.getParagraph(0)->text[1], 0x263Au);
    EXPECT_EQ(e.getParagraph(0)->text.getLength(), 3);
}

TEST_F(CTextEditorKeysFixture, DeletePortionAndDeleteAtCursor)
{
    start({"abc", "de", "fgh"}, 0, 0);
    int p = -1, s = -1;
    // Backwards, across three paragraphs: ordered and normalised first.
    ASSERT_TRUE(e.deletePortion(2, 1, 0, 2, p, s));
    // Deleting from (0,2) to (2,1) keeps "ab" and "gh"; p and s receive the start, (0,2).
    EXPECT_EQ(texts(), std::vector<std::string>({"abgh"}));
    EXPECT_EQ(p, 0);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(e.cursor.position, 0); // the cursor is the caller's

    start({"abcd", "ef"}, 1, 1);
    CTextEditor::CCursor at = e.cursor;
    // Three characters back from (1,1) are "e", the paragraph break and "d", leaving "abc" + "f"
    // with the cursor at (0,3).
    e.deleteAtCursor(at, -3);
    EXPECT_EQ(texts(), std::vector<std::string>({"abcf"}));
    EXPECT_EQ(paragraphOf(at), 0);
    EXPECT_EQ(at.position, 3);
}

// Moving by word, as a plain transcription of its steps over positions.
TEST_F(CTextEditorKeysFixture, WordBoundariesAcrossParagraphs)
{
    start({"ab cd", "ef gh"}, 1, 0);
    // The result is an offset from the cursor: from (1,0), back over the break to (0,5) is -1,
    // then on to after the space at 3 is 2 more, giving -3.
    EXPECT_EQ(e.getNearestSpacePos(e.cursor, -1), -3); // into the first paragraph, after its space
    // Going forward from position 0 of "ef gh", the space is at 2.
    EXPECT_EQ(e.getNearestSpacePos(e.cursor, 1), 2);
    EXPECT_EQ(e.getNearestSpacePos(e.cursor, 0), 0);
    CTextEditor::CCursor nowhere;
    // A default cursor yields 0.
    EXPECT_EQ(e.getNearestSpacePos(nowhere, 1), 0);
}

} // namespace
