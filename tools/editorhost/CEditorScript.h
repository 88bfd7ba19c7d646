#pragma once
// The editor host's script: one command a line (or a piece between ';' on
// the command line), '#' starts a comment line.
//
//   click X Y [BUTTON]    a press and release at the window's point (button 1 to 5)
//   drag X0 Y0 X1 Y1 [STEPS]  the left button pressed at X0 Y0, moved in STEPS
//                         (default 8) to X1 Y1 and released there
//   key [MOD+]NAME        a key by its X name ("a", "Return"), MOD shift, ctrl or alt
//   windows               lists the editor's own windows on the screen (popups,
//                         the on-screen keyboard), numbered from 1, bottom first
//   click-window N X Y [BUTTON]  a press and release at a point of window N
//   drag-window N X0 Y0 X1 Y1 [STEPS]  a drag as "drag" does, in window N
//   xdrag-window N X0 Y0 X1 Y1 [STEPS]  the same by the real pointer (XTEST),
//                         as a window manager sees it
//   cover N               another program's window (the host's, named "cover")
//                         put over window N
//   move-window N X Y     the pointer moved to a point of window N, no button held
//   shot-window N FILE    window N as a PNG
//   resize W H            the host resizes the editor
//   shot FILE             the window as a PNG
//   wait MS               the run loop runs that long
//   close                 the editor is removed and released
//   reopen                a new editor is opened in a new window
//   editor N              the commands after it go to editor N (of --editors)
//   value ID              the parameter's normalized value as the controller has it
//   popup                 where the editor's topmost popup window is shown, or none
//   popup-click X Y [BUTTON]  a press and release at that popup's point
//   popup-shot FILE       that popup as a PNG
//   keys NAME...          the keys sent one after another with the loop not
//                         turned in between, as a busy host lets them pile up
//   xkey NAME             a key typed at the X server (XTEST): it goes where
//                         the keyboard is
//   clicks N X Y          N presses and releases at the window's point, the
//                         loop not turned in between
//   unmap, map            the host hides or shows its window
//   focus                 the host's window takes the keyboard, as a click
//                         into another of the host's windows gives it
//   timers                the plug-in's timer calls since the last 'timers'
//   shot-screen FILE      the whole screen as a PNG
//   memory                the host process's resident memory in MB
//   render MS             a click rendered through the instance, MS long in
//                         all: the output's peak, tail length and energy
//   values                every parameter as the controller has it
#include <map>
#include <string>
#include <vector>

namespace ziq {

struct CEditorCommand {
    enum class Kind {
        Click,
        Drag,
        Key,
        Resize,
        Shot,
        Wait,
        Close,
        Reopen,
        Editor,
        Value,
        Popup,
        PopupClick,
        PopupShot,
        Windows,
        ClickWindow,
        DragWindow,
        RealDragWindow,
        MoveWindow,
        Cover,
        ShotWindow,
        Keys,
        RealKey,
        Clicks,
        Unmap,
        Map,
        Memory,
        Render,
        Values,
        Focus,
        Timers,
        ShotScreen
    };
    enum Modifier : unsigned { Shift = 1, Ctrl = 2, Alt = 4 };
    // A real pointer moves a few pixels at a time.
    static constexpr int DragSteps = 8;

    Kind kind = Kind::Wait;
    int x = 0,
        y = 0; // click, drag, popup-click: the point; resize: width and height; wait, render: x milliseconds; editor: x; value: x the id
    int button = 1;
    int window = 0;       // click-, drag-, move-, shot-window: the number the list gives
    int toX = 0, toY = 0; // drag, drag-window: where it ends
    int steps = DragSteps;
    unsigned modifiers = 0;
    int count = 1;                  // clicks: how many
    std::string text;               // key, xkey: the name; shot, popup-shot, shot-window: the file
    std::vector<std::string> names; // keys: the key names
    std::string where;              // "SOURCE:LINE" for messages

    // The command as a script line, in one spelling.
    std::string describe() const;
};

class CEditorScript {
public:
    // The most editors one run opens.
    static constexpr int MaxEditors = 8;

    // Adds the commands of the text, whose lines (or pieces between the
    // separator) are counted from 1 in messages as SOURCE:N. False with the
    // message at the first bad line; nothing of that text is added then.
    bool add(std::string const& text, std::string const& source, char separator = '\n');

    std::vector<CEditorCommand> const& getCommands() const { return commands; }
    std::string const& getError() const { return error; }

private:
    bool parseLine(std::string const& line, CEditorCommand& command);

    std::vector<CEditorCommand> commands;
    std::string error;
    // Where each editor was closed (none while it is open), by number.
    std::map<int, std::string> closedAt;
    int editor = 1; // the one the commands go to
};

} // namespace ziq
