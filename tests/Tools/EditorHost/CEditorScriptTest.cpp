// The editor host's script: every command's good forms with their one
// spelling, and bad lines with their messages.
#include "CEditorScript.h"

#include <gtest/gtest.h>

#include <string>

using ziq::CEditorScript;

// Each case parses its text into a fresh script named "s" and compares one string: for a good
// script, each command's describe() joined by '|', for a bad one the error message. The expected
// spellings show the normal form: runs of spaces and a trailing '\r' vanish, "click 5 6 1" prints
// as "click 5 6", a drag's 8 steps are dropped while 1000 is kept, and "ctrl+shift+Return" prints
// as "shift+ctrl+Return".
TEST(CEditorScript, LinesAndTheirMessages)
{
    struct Case {
        char const* text;
        // Messages start with the source name and the line number, and line numbers count comments
        // and blank lines too: in "close\n# gone\nwait 1\nshot a.png" the shot is at s:4. A
        // command that needs an open editor also names the line that closed it.
        char const* expected; // the commands' spellings joined by '|', or the message
    };
    // Range messages give each field's bounds: coordinates 0 to 32767, buttons 1 to 5, steps 1 to
    // 1000, windows 1 to 64, editors 1 to 8, wait 0 to 600000 ms, render 1 to 60000 ms. A number
    // out of range, signed, with trailing letters or too large for int is reported with the text
    // as written.
    Case const cases[] = {
        // Good lines.
        {"click 10 20", "click 10 20"},
        {"  click   0 32767 3  \r", "click 0 32767 3"},
        {"click 5 6 1", "click 5 6"},
        {"drag 10 20 10 0", "drag 10 20 10 0"},
        {"drag 0 32767 32767 0 1000", "drag 0 32767 32767 0 1000"},
        {"drag 1 2 3 4 8", "drag 1 2 3 4"},
        {"key a", "key a"},
        {"key ctrl+shift+Return", "key shift+ctrl+Return"},
        {"key alt+F4", "key alt+F4"},
        {"resize 1 16384", "resize 1 16384"},
        {"shot out.png", "shot out.png"},
        {"shot  /tmp/a b.png ", "shot /tmp/a b.png"},
        {"popup\npopup-click 3 4\npopup-click 0 0 3\npopup-shot  p.png",
         "popup|popup-click 3 4|popup-click 0 0 3|popup-shot p.png"},
        {"popup now", "s:1: 'popup' takes nothing"},
        {"popup-click 1", "s:1: 'popup-click' takes X Y [BUTTON]"},
        {"popup-click 1 2 9", "s:1: 'popup-click': '9' is not a whole number from 1 to 5"},
        {"wait 0\nwait 600000", "wait 0|wait 600000"},
        {"# a comment\n\n   \nclose\nwait 5\nreopen\nclose", "close|wait 5|reopen|close"},
        {"", ""},
        {"windows\nclick-window 1 0 32767\nclick-window 64 5 6 3",
         "windows|click-window 1 0 32767|click-window 64 5 6 3"},
        {"click-window 2 5 6 1", "click-window 2 5 6"},
        {"shot-window 1  /tmp/k b.png ", "shot-window 1 /tmp/k b.png"},
        {"drag-window 2 350 49 390 49\ndrag-window 64 0 0 32767 32767 1000\ndrag-window 1 1 2 3 4 8",
         "drag-window 2 350 49 390 49|drag-window 64 0 0 32767 32767 1000|drag-window 1 1 2 3 4"},
        {"xdrag-window 1 150 8 300 108 10\nxdrag-window 2 1 2 3 4",
         "xdrag-window 1 150 8 300 108 10|xdrag-window 2 1 2 3 4"},
        {"move-window 1 287 79", "move-window 1 287 79"},
        {"render 1\nrender 60000\nvalues", "render 1|render 60000|values"},
        {"render 0", "s:1: 'render': '0' is not a whole number from 1 to 60000"},
        {"render", "s:1: 'render' takes MILLISECONDS"},
        {"values 3", "s:1: 'values' takes nothing"},
        {"focus\ntimers\nshot-screen  s b.png ", "focus|timers|shot-screen s b.png"},
        {"timers 2", "s:1: 'timers' takes nothing"},
        {"cover 2\ncover 64", "cover 2|cover 64"},
        {"cover 0", "s:1: 'cover': '0' is not a whole number from 1 to 64"},
        // Each editor is closed and reopened on its own.
        {"close\neditor 2\nshot a.png\nclose\neditor 1\nreopen", "close|editor 2|shot a.png|close|editor 1|reopen"},
        // Bad lines.
        {"klick 1 2",
         "s:1: unknown command 'klick' (click, drag, key, resize, shot, wait, close, reopen, editor, "
         "value, popup, popup-click, popup-shot, windows, click-window, drag-window, xdrag-window, move-window, "
         "shot-window, keys, xkey, clicks, unmap, map, memory, render, values, focus, cover, timers, shot-screen)"},
        {"Click 1 2",
         "s:1: unknown command 'Click' (click, drag, key, resize, shot, wait, close, reopen, editor, "
         "value, popup, popup-click, popup-shot, windows, click-window, drag-window, xdrag-window, move-window, "
         "shot-window, keys, xkey, clicks, unmap, map, memory, render, values, focus, cover, timers, shot-screen)"},
        {"click 1", "s:1: 'click' takes X Y [BUTTON]"},
        {"click 1 2 3 4", "s:1: 'click' takes X Y [BUTTON]"},
        {"click -1 2", "s:1: 'click': '-1' is not a whole number from 0 to 32767"},
        {"click 1 32768", "s:1: 'click': '32768' is not a whole number from 0 to 32767"},
        {"click 1 2 6", "s:1: 'click': '6' is not a whole number from 1 to 5"},
        {"click 1 2x", "s:1: 'click': '2x' is not a whole number from 0 to 32767"},
        {"click 99999999999 1", "s:1: 'click': '99999999999' is not a whole number from 0 to 32767"},
        {"windows 1", "s:1: 'windows' takes nothing"},
        {"click-window 1 2", "s:1: 'click-window' takes N X Y [BUTTON]"},
        {"click-window 0 2 3", "s:1: 'click-window': '0' is not a whole number from 1 to 64"},
        {"click-window 1 2 3 6", "s:1: 'click-window': '6' is not a whole number from 1 to 5"},
        {"shot-window 1", "s:1: 'shot-window' takes N FILE"},
        {"drag-window 1 2 3 4", "s:1: 'drag-window' takes N X0 Y0 X1 Y1 [STEPS]"},
        {"drag-window 1 2 3 4 5 6 7", "s:1: 'drag-window' takes N X0 Y0 X1 Y1 [STEPS]"},
        {"drag-window 65 2 3 4 5", "s:1: 'drag-window': '65' is not a whole number from 1 to 64"},
        {"drag-window 1 2 3 4 32768", "s:1: 'drag-window': '32768' is not a whole number from 0 to 32767"},
        {"drag-window 1 2 3 4 5 0", "s:1: 'drag-window': '0' is not a whole number from 1 to 1000"},
        {"move-window 1 2", "s:1: 'move-window' takes N X Y"},
        {"move-window 0 2 3", "s:1: 'move-window': '0' is not a whole number from 1 to 64"},
        {"close\nmove-window 1 2 3", "s:2: 'move-window' needs an open editor: it was closed at s:1"},
        {"shot-window k a.png", "s:1: 'shot-window': 'k' is not a whole number from 1 to 64"},
        {"close\nwindows", "s:2: 'windows' needs an open editor: it was closed at s:1"},
        {"drag 1 2 3", "s:1: 'drag' takes X0 Y0 X1 Y1 [STEPS]"},
        {"drag 1 2 3 4 5 6", "s:1: 'drag' takes X0 Y0 X1 Y1 [STEPS]"},
        {"drag 1 2 32768 4", "s:1: 'drag': '32768' is not a whole number from 0 to 32767"},
        {"drag 1 2 3 -4", "s:1: 'drag': '-4' is not a whole number from 0 to 32767"},
        {"drag 1 2 3 4 0", "s:1: 'drag': '0' is not a whole number from 1 to 1000"},
        {"drag 1 2 3 4 1001", "s:1: 'drag': '1001' is not a whole number from 1 to 1000"},
        {"close\ndrag 1 2 3 4", "s:2: 'drag' needs an open editor: it was closed at s:1"},
        {"key", "s:1: 'key' takes [shift+|ctrl+|alt+]NAME"},
        {"key a b", "s:1: 'key' takes [shift+|ctrl+|alt+]NAME"},
        {"key meta+a", "s:1: 'key': unknown modifier 'meta' (shift, ctrl, alt)"},
        {"resize 0 10", "s:1: 'resize': '0' is not a whole number from 1 to 16384"},
        {"resize 10", "s:1: 'resize' takes WIDTH HEIGHT"},
        {"shot", "s:1: 'shot' takes FILE"},
        {"wait", "s:1: 'wait' takes MILLISECONDS"},
        {"wait 600001", "s:1: 'wait': '600001' is not a whole number from 0 to 600000"},
        {"close now", "s:1: 'close' takes nothing"},
        {"reopen", "s:1: 'reopen' needs a closed editor"},
        {"close\n# gone\nwait 1\nshot a.png", "s:4: 'shot' needs an open editor: it was closed at s:1"},
        {"close\nclose", "s:2: 'close' needs an open editor: it was closed at s:1"},
        {"close\nreopen\nreopen", "s:3: 'reopen' needs a closed editor"},
        {"editor 0", "s:1: 'editor': '0' is not a whole number from 1 to 8"},
        {"editor 9", "s:1: 'editor': '9' is not a whole number from 1 to 8"},
        {"editor 2\nclose\neditor 1\nclose\neditor 2\nkey a", "s:6: 'key' needs an open editor: it was closed at s:2"},
    };
    for (Case const& c : cases) {
        // Each case's text is attached to any failure, so a failing row can be found in the table.
        SCOPED_TRACE(c.text);
        // A new script per case, so no editor closed by one case is still closed in the next.
        CEditorScript script;
        std::string got;
        // add() reports whether every line of the text was accepted.
        if (script.add(c.text, "s")) {
            // The '|' goes only between entries, so one command gives its description alone and no
            // commands give an empty string.
            for (auto const& command : script.getCommands())
                got += (got.empty() ? "" : "|") + command.describe();
        } else {
            got = script.getError();
            // A rejected text adds none of its lines, not even the good ones before the bad line.
            // For "close\nclose", the first close is not kept either.
            EXPECT_TRUE(script.getCommands().empty());
        }
        EXPECT_EQ(got, c.expected);
    }
}

// Several add() calls on one script keep adding to the same list and carry the editor's open or
// closed state from one call to the next. Pieces split on ';' are numbered as lines, after the
// given source name.
TEST(CEditorScript, PiecesOfTheCommandLineAndTheStateAcrossThem)
{
    CEditorScript script;
    // Spaces around each piece are trimmed, so " key Escape " becomes a key command whose text is
    // "Escape".
    ASSERT_TRUE(script.add("click 1 2; key Escape ;close", "-c1", ';'));
    ASSERT_EQ(script.getCommands().size(), 3u);
    // The second piece of source "-c1" is at "-c1:2"; a piece's number stands where a line number
    // would.
    EXPECT_EQ(script.getCommands()[1].where, "-c1:2");
    EXPECT_EQ(script.getCommands()[1].text, "Escape");
    // The editor closed by the first piece stays closed for the second; a
    // bad piece adds nothing and leaves that state as it was.
    EXPECT_FALSE(script.add("reopen;click 1", "-c2", ';'));
    // The reopen in the first piece was accepted, but the failure in piece 2 throws it away too,
    // so the editor stays closed after this call.
    EXPECT_EQ(script.getError(), "-c2:2: 'click' takes X Y [BUTTON]");
    // Still the three commands from "-c1": nothing from the failed call was kept.
    EXPECT_EQ(script.getCommands().size(), 3u);
    EXPECT_FALSE(script.add("resize 5 5", "-c3", ';'));
    // The place of the close survives the failed call, so the message still points at "-c1:3".
    EXPECT_EQ(script.getError(), "-c3:1: 'resize' needs an open editor: it was closed at -c1:3");
    ASSERT_TRUE(script.add("reopen;resize 5 5", "-c4", ';'));
    // Three from the first call plus this call's reopen and resize make five.
    EXPECT_EQ(script.getCommands().size(), 5u);
}
