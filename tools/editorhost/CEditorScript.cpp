/*
 * Parses editor-host script text into CEditorCommand records and prints a command back as one
 * line. add splits the text on a separator, trims each piece, skips blank and '#' pieces, and
 * passes the rest to parseLine. parseLine looks the first word up in a table of forms, checks the
 * number of arguments, and converts the numeric ones into the command's fields by position; for
 * commands that take words it fills text or names instead. parseLine also tracks which editor the
 * commands go to and where each editor was closed, so a command for a closed editor is refused at
 * parse time. If any line fails, add restores that tracking state and adds nothing from the text.
 */
#include "CEditorScript.h"

#include <sstream>

namespace ziq {

namespace {

// Removes spaces, tabs and carriage returns at both ends, so a CRLF line's trailing '\r' is
// dropped. A piece made only of these characters becomes empty, and add then skips it as a blank
// line.
std::string editorScriptTrim(std::string const& text)
{
    size_t const first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    size_t const last = text.find_last_not_of(" \t\r");
    // A non-blank character exists here, so last is at or after first and the length is at least
    // 1.
    return text.substr(first, last - first + 1);
}

// A whole number from low to high, digits only.
bool editorScriptNumber(std::string const& word, int low, int high, int& value)
{
    // Only digits are taken, so a sign fails here rather than at the range check: "-1" is refused
    // as not a number. Leading zeros are accepted, so "007" gives 7. At most 9 digits keeps the
    // value below 1e9, so stol cannot overflow and the checked value fits in an int.
    if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    long const n = std::stol(word);
    if (n < low || n > high)
        return false;
    value = int(n);
    return true;
}

// One argument's allowed range. A rule whose high is 0 (left value-initialized in the table) marks
// where a form's numeric arguments end.
struct EditorScriptNumberRule {
    int low, high;
};

} // namespace

std::string CEditorCommand::describe() const
{
    // Arguments left at their defaults are not spelled out: button 1 and steps DragSteps are
    // omitted. A click at 10 20 with button 1 describes as "click 10 20"; with button 3 it
    // describes as "click 10 20 3".
    switch (kind) {
    case Kind::Click:
        return "click " + std::to_string(x) + " " + std::to_string(y) +
               (button != 1 ? " " + std::to_string(button) : std::string());
    case Kind::Drag:
        return "drag " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(toX) + " " +
               std::to_string(toY) + (steps != DragSteps ? " " + std::to_string(steps) : std::string());
    case Kind::Key:
        // Modifiers come out in a fixed order however they were written, so "ctrl+shift+a"
        // describes as "key shift+ctrl+a".
        return std::string("key ") + (modifiers & Shift ? "shift+" : "") + (modifiers & Ctrl ? "ctrl+" : "") +
               (modifiers & Alt ? "alt+" : "") + text;
    case Kind::Resize:
        return "resize " + std::to_string(x) + " " + std::to_string(y);
    case Kind::Shot:
        return "shot " + text;
    case Kind::Wait:
        return "wait " + std::to_string(x);
    case Kind::Close:
        return "close";
    case Kind::Reopen:
        return "reopen";
    case Kind::Editor:
        return "editor " + std::to_string(x);
    case Kind::Value:
        return "value " + std::to_string(x);
    case Kind::Popup:
        return "popup";
    case Kind::PopupClick:
        return "popup-click " + std::to_string(x) + " " + std::to_string(y) +
               (button != 1 ? " " + std::to_string(button) : std::string());
    case Kind::PopupShot:
        return "popup-shot " + text;
    case Kind::Windows:
        return "windows";
    case Kind::ClickWindow:
        return "click-window " + std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y) +
               (button != 1 ? " " + std::to_string(button) : std::string());
    case Kind::DragWindow:
    case Kind::RealDragWindow:
        return std::string(kind == Kind::DragWindow ? "drag-window " : "xdrag-window ") + std::to_string(window) + " " +
               std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(toX) + " " + std::to_string(toY) +
               (steps != DragSteps ? " " + std::to_string(steps) : std::string());
    case Kind::MoveWindow:
        return "move-window " + std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y);
    case Kind::ShotWindow:
        return "shot-window " + std::to_string(window) + " " + text;
    case Kind::Keys: {
        std::string line = "keys";
        for (std::string const& name : names)
            line += " " + name;
        return line;
    }
    case Kind::RealKey:
        return "xkey " + text;
    case Kind::Clicks:
        return "clicks " + std::to_string(count) + " " + std::to_string(x) + " " + std::to_string(y);
    case Kind::Unmap:
        return "unmap";
    case Kind::Map:
        return "map";
    case Kind::Memory:
        return "memory";
    case Kind::Render:
        return "render " + std::to_string(x);
    case Kind::Values:
        return "values";
    case Kind::Focus:
        return "focus";
    case Kind::Cover:
        return "cover " + std::to_string(window);
    case Kind::Timers:
        return "timers";
    case Kind::ShotScreen:
        return "shot-screen " + text;
    }
    // Reached only for a kind value outside the enum's named cases.
    return {};
}

// Parsed commands collect in a local vector and join commands only after every piece parsed. The
// closed editors and the current editor are saved first so a failing text leaves the script as it
// was. The number counts every piece, blank and comment ones included, so messages match the
// source's own line numbers.
bool CEditorScript::add(std::string const& text, std::string const& source, char separator)
{
    std::vector<CEditorCommand> added;
    auto const closedBefore = closedAt;
    int const editorBefore = editor;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line, separator)) {
        ++number;
        line = editorScriptTrim(line);
        if (line.empty() || line[0] == '#')
            continue;
        CEditorCommand command;
        command.where = source + ":" + std::to_string(number);
        if (!parseLine(line, command)) {
            // parseLine leaves a bare message; this puts "SOURCE:N: " in front of it.
            error = command.where + ": " + error;
            // Restoring by assignment also drops any closedAt entries that parseLine created for
            // editors first seen in this text.
            closedAt = closedBefore;
            editor = editorBefore;
            return false;
        }
        added.push_back(std::move(command));
    }
    commands.insert(commands.end(), added.begin(), added.end());
    return true;
}

// Fills command from one trimmed, non-blank line and returns false with error set on a bad line.
// Besides the command, it updates the current editor and the record of closed editors.
bool CEditorScript::parseLine(std::string const& line, CEditorCommand& command)
{
    std::istringstream words(line);
    std::string name;
    // The line is trimmed and not empty, so the first whitespace-separated word, the command name,
    // is never empty here.
    words >> name;
    std::vector<std::string> args;
    for (std::string word; words >> word;)
        args.push_back(word);

    using Kind = CEditorCommand::Kind;
    struct Form {
        char const* name;
        Kind kind;
        size_t least, most;
        char const* usage;
        EditorScriptNumberRule rules[6];
    };
    // least and most bound the argument count. size_t(-1) as most lets a file name containing
    // spaces run over several words. rules gives each numeric argument's range by position; key,
    // keys and xkey have no rules, so all their words stay text.
    static Form const forms[] = {
        {"click", Kind::Click, 2, 3, "X Y [BUTTON]", {{0, 32767}, {0, 32767}, {1, 5}}},
        {"drag", Kind::Drag, 4, 5, "X0 Y0 X1 Y1 [STEPS]", {{0, 32767}, {0, 32767}, {0, 32767}, {0, 32767}, {1, 1000}}},
        {"key", Kind::Key, 1, 1, "[shift+|ctrl+|alt+]NAME", {}},
        {"resize", Kind::Resize, 2, 2, "WIDTH HEIGHT", {{1, 16384}, {1, 16384}}},
        {"shot", Kind::Shot, 1, size_t(-1), "FILE", {}},
        {"wait", Kind::Wait, 1, 1, "MILLISECONDS", {{0, 600000}}},
        {"close", Kind::Close, 0, 0, "nothing", {}},
        {"reopen", Kind::Reopen, 0, 0, "nothing", {}},
        {"editor", Kind::Editor, 1, 1, "NUMBER", {{1, MaxEditors}}},
        {"value", Kind::Value, 1, 1, "PARAMETER-ID", {{0, 2147483647}}},
        {"popup", Kind::Popup, 0, 0, "nothing", {}},
        {"popup-click", Kind::PopupClick, 2, 3, "X Y [BUTTON]", {{0, 32767}, {0, 32767}, {1, 5}}},
        {"popup-shot", Kind::PopupShot, 1, size_t(-1), "FILE", {}},
        {"windows", Kind::Windows, 0, 0, "nothing", {}},
        {"click-window", Kind::ClickWindow, 3, 4, "N X Y [BUTTON]", {{1, 64}, {0, 32767}, {0, 32767}, {1, 5}}},
        {"drag-window",
         Kind::DragWindow,
         5,
         6,
         "N X0 Y0 X1 Y1 [STEPS]",
         {{1, 64}, {0, 32767}, {0, 32767}, {0, 32767}, {0, 32767}, {1, 1000}}},
        {"xdrag-window",
         Kind::RealDragWindow,
         5,
         6,
         "N X0 Y0 X1 Y1 [STEPS]",
         {{1, 64}, {0, 32767}, {0, 32767}, {0, 32767}, {0, 32767}, {1, 1000}}},
        {"move-window", Kind::MoveWindow, 3, 3, "N X Y", {{1, 64}, {0, 32767}, {0, 32767}}},
        {"shot-window", Kind::ShotWindow, 2, size_t(-1), "N FILE", {{1, 64}}},
        {"keys", Kind::Keys, 1, 64, "NAME...", {}},
        {"xkey", Kind::RealKey, 1, 1, "NAME", {}},
        {"clicks", Kind::Clicks, 3, 3, "N X Y", {{1, 100000}, {0, 32767}, {0, 32767}}},
        {"unmap", Kind::Unmap, 0, 0, "nothing", {}},
        {"map", Kind::Map, 0, 0, "nothing", {}},
        {"memory", Kind::Memory, 0, 0, "nothing", {}},
        {"render", Kind::Render, 1, 1, "MILLISECONDS", {{1, 60000}}},
        {"values", Kind::Values, 0, 0, "nothing", {}},
        {"focus", Kind::Focus, 0, 0, "nothing", {}},
        {"cover", Kind::Cover, 1, 1, "N", {{1, 64}}},
        {"timers", Kind::Timers, 0, 0, "nothing", {}},
        {"shot-screen", Kind::ShotScreen, 1, size_t(-1), "FILE", {}},
    };
    Form const* form = nullptr;
    // The names are all different, so at most one form matches.
    for (Form const& f : forms)
        if (name == f.name)
            form = &f;
    if (!form) {
        error =
            "unknown command '" + name +
            "' (click, drag, key, resize, shot, wait, close, reopen, editor, value, popup, popup-click, popup-shot, "
            "windows, click-window, drag-window, xdrag-window, move-window, shot-window, keys, xkey, clicks, unmap, "
            "map, memory, "
            "render, values, focus, cover, timers, shot-screen)";
        return false;
    }
    // For example, "click 10" has 1 argument, fewer than least 2, and gets "'click' takes X Y
    // [BUTTON]".
    if (args.size() < form->least || args.size() > form->most) {
        error = "'" + name + "' takes " + form->usage;
        return false;
    }
    command.kind = form->kind;
    bool const isDrag = command.kind == Kind::Drag;
    // Argument i goes to targets[i]. Drag's third argument goes to toX; for the other forms it
    // goes to button (click's BUTTON). For "drag 0 0 100 50 4" this gives x 0, y 0, toX 100, toY
    // 50, steps 4; resize puts width in x and height in y.
    int* const targets[] = {&command.x,   &command.y,     isDrag ? &command.toX : &command.button,
                            &command.toY, &command.steps, nullptr};
    // A window's number comes first.
    bool const isWindow = command.kind == Kind::ClickWindow || command.kind == Kind::ShotWindow ||
                          command.kind == Kind::Clicks || command.kind == Kind::DragWindow ||
                          command.kind == Kind::RealDragWindow || command.kind == Kind::Cover ||
                          command.kind == Kind::MoveWindow;
    bool const isWindowDrag = command.kind == Kind::DragWindow || command.kind == Kind::RealDragWindow;
    // Window forms shift everything one place: the first argument is the window number, or the
    // count for clicks. For "drag-window 2 1 1 9 9" this gives window 2, x 1, y 1, toX 9, toY 9.
    int* const windowTargets[] = {command.kind == Kind::Clicks ? &command.count : &command.window,
                                  &command.x,
                                  &command.y,
                                  isWindowDrag ? &command.toX : &command.button,
                                  &command.toY,
                                  &command.steps};
    // The loop stops at the last argument, at six, or at the first rule with high 0. Words after
    // the numeric ones, such as shot-window's file name, are therefore never converted. The i < 6
    // test comes before rules[i] is read.
    for (size_t i = 0; i < args.size() && i < 6 && form->rules[i].high > 0; ++i) {
        EditorScriptNumberRule const rule = form->rules[i];
        if (!editorScriptNumber(args[i], rule.low, rule.high, isWindow ? *windowTargets[i] : *targets[i])) {
            error = "'" + name + "': '" + args[i] + "' is not a whole number from " + std::to_string(rule.low) +
                    " to " + std::to_string(rule.high);
            return false;
        }
    }
    // Peels "MOD+" prefixes from the left. The plus + 1 < size test keeps a '+' at the end as the
    // key itself. For example, "shift++" peels shift and leaves "+", and a lone "+" is taken as
    // the key. A modifier given twice sets the same bit again.
    if (command.kind == Kind::Key) {
        std::string key = args[0];
        for (size_t plus; (plus = key.find('+')) != std::string::npos && plus + 1 < key.size();) {
            std::string const modifier = key.substr(0, plus);
            // The first branch is cast to unsigned so all branches of the conditional share one
            // type.
            unsigned const bit = modifier == "shift"  ? unsigned(CEditorCommand::Shift)
                                 : modifier == "ctrl" ? CEditorCommand::Ctrl
                                 : modifier == "alt"  ? CEditorCommand::Alt
                                                      : 0u;
            if (!bit) {
                error = "'key': unknown modifier '" + modifier + "' (shift, ctrl, alt)";
                return false;
            }
            command.modifiers |= bit;
            key.erase(0, plus + 1);
        }
        command.text = key;
    }
    if (command.kind == Kind::Keys)
        command.names = args;
    if (command.kind == Kind::RealKey)
        command.text = args[0];
    // The file is taken from the raw line after the command name, not from the split words, so
    // runs of spaces inside the name survive. For example, "shot  my  pic.png" keeps "my
    // pic.png".
    if (command.kind == Kind::Shot || command.kind == Kind::PopupShot || command.kind == Kind::ShotScreen)
        command.text = editorScriptTrim(line.substr(name.size()));
    if (command.kind == Kind::ShotWindow) {
        std::string const rest = editorScriptTrim(line.substr(name.size()));
        // rest begins with the window number, and at least two arguments exist, so a gap follows
        // the number. For example, "shot-window 2 a b.png" gives rest "2 a b.png" and the file "a
        // b.png".
        command.text = editorScriptTrim(rest.substr(rest.find_first_of(" \t")));
    }

    // Only reopen follows a close; everything else needs the editor open.
    if (command.kind == Kind::Editor) {
        // Switching editors is allowed whatever state the editors are in and is checked by nothing
        // else. The parser has already kept x from 1 to MaxEditors.
        editor = command.x;
        return true;
    }
    // operator[] creates an empty entry for an editor not seen before; empty means open.
    std::string& closed = closedAt[editor];
    // A close on an editor already closed reaches the branch below and is refused, because Close
    // is not Wait. Recording where the editor was closed lets a later refusal name that line.
    if (command.kind == Kind::Reopen) {
        if (closed.empty()) {
            error = "'reopen' needs a closed editor";
            return false;
        }
        closed.clear();
    } else if (command.kind != Kind::Wait && !closed.empty()) {
        error = "'" + name + "' needs an open editor: it was closed at " + closed;
        return false;
    } else if (command.kind == Kind::Close) {
        closed = command.where;
    }
    return true;
}

} // namespace ziq
