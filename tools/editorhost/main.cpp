// The editor host: opens an effect's editor in an X11 window of its own,
// the way a Linux host does, follows a script against it and prints what
// happened, one line an event.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CEditorScript.h"
#include "CEditorSession.h"
#include "CPollRunLoop.h"
#include "CVST3Effect.h"

namespace {

// The text goes to stdout for --help and to stderr ahead of every status-2 failure.
char const* const EditorHostUsage =
    "usage: quendralux-editor-host BUNDLE.vst3 [--display NAME] [--editors N] [--script FILE] [-c COMMANDS]...\n"
    "       quendralux-editor-host [OPTIONS] -- BUNDLE.vst3\n"
    "       quendralux-editor-host --check [--script FILE] [-c COMMANDS]...\n"
    "Opens the effect's editor in a window of its own on the X display (DISPLAY or\n"
    "--display, which the editor is given too), runs the script's commands in order,\n"
    "closes the editor and prints each step, the run loop's registrations and the\n"
    "edits that reach the host.\n"
    "--editors opens N instances (1 to 8) with an editor each, in order; the commands\n"
    "go to the first until 'editor' names another, and all close at the end in order.\n"
    "--check only reads the script and prints its commands. --help prints this text,\n"
    "--version the version; '--' ends the options (a bundle named '-x.vst3' follows).\n"
    "Commands, one a line in FILE or between ';' in COMMANDS ('#' starts a comment line):\n"
    "  click X Y [BUTTON]   press and release at the window's point (button 1 to 5)\n"
    "  clicks N X Y         N clicks at the window's point, back to back\n"
    "  drag X0 Y0 X1 Y1 [STEPS]  the left button pressed at X0 Y0, moved in STEPS\n"
    "                       (default 8) to X1 Y1 and released there; where the editor\n"
    "                       warps the pointer, the rest of the drag goes on from there\n"
    "  key [MOD+]NAME       an X key name (a, Return, Escape), MOD shift, ctrl or alt\n"
    "  keys NAME...         keys sent back to back, the loop not turned in between\n"
    "  xkey NAME            a key typed at the X server (XTEST), where the keyboard is\n"
    "  resize W H           the host resizes the editor\n"
    "  shot FILE            the window as a PNG; fails when the editor put no window in it\n"
    "  wait MS              the run loop runs that long\n"
    "  close                the editor is removed and released\n"
    "  reopen               a new editor in a new window\n"
    "  editor N             the commands after it go to editor N\n"
    "  value ID             prints the parameter's normalized value from the controller\n"
    "  popup                where the editor's topmost popup window is shown, or none\n"
    "  popup-click X Y [BUTTON]  press and release at a point of that popup\n"
    "  popup-shot FILE      that popup as a PNG\n"
    "  windows              lists every top-level window of the display: the shown\n"
    "                       ones besides the host's numbered (popups, the on-screen\n"
    "                       keyboard, other programs' windows; a window manager's\n"
    "                       frame as the window it holds),\n"
    "                       then the host's own window and the hidden ones; a shown\n"
    "                       window below the host's own says so\n"
    "  click-window N X Y [BUTTON]  press and release at a point of window N of that list\n"
    "  drag-window N X0 Y0 X1 Y1 [STEPS]  a drag in window N\n"
    "  xdrag-window N X0 Y0 X1 Y1 [STEPS]  the same by the real pointer (XTEST), as\n"
    "                       a window manager sees it\n"
    "  move-window N X Y     the pointer moved to a point of window N, no button held\n"
    "  shot-window N FILE   window N of that list as a PNG\n"
    "  unmap                the host hides its window\n"
    "  map                  the host shows its window again\n"
    "  focus                the host's window takes the keyboard, as a click into\n"
    "                       another of the host's windows gives it\n"
    "  cover N              another program's window (the host's, named \"cover\") put\n"
    "                       over window N of that list\n"
    "  timers               prints how often the plug-in's timers were called since\n"
    "                       the last 'timers'\n"
    "  shot-screen FILE     the whole screen (every shown window) as a PNG\n"
    "  memory               prints the host's resident memory in MB\n"
    "  render MS            renders a click through the instance, MS long in all, on\n"
    "                       an audio thread, once the editor's pending loop work has\n"
    "                       run, the editor's edits since the last render handed in\n"
    "                       as the host's parameter changes; prints the peak, the\n"
    "                       tail (until 60 dB below the peak) and the energy\n"
    "  values               prints every parameter: id, normalized value, text, title\n"
    "Exits with 0 when every step held, 1 when one failed or the effect broke\n"
    "the host's contract, 2 for a wrong command line.\n";

// The status defaults to 1, so only command-line errors pass 2.
int editorHostFail(std::string const& message, int status = 1)
{
    std::fprintf(stderr, "quendralux-editor-host: %s\n", message.c_str());
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    std::string bundle, display;
    bool checkOnly = false;
    bool optionsEnded = false;
    int editorCount = 1;
    ziq::CEditorScript script;
    // Numbers each -c argument so the script can name them as -c1, -c2 in its messages.
    int pieces = 0;
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        bool const hasValue = i + 1 < argc;
        // Anything after '--', an empty argument or one not starting with '-' is taken as the
        // bundle, and a second one is an error.
        if (optionsEnded || arg.empty() || arg[0] != '-') {
            if (!bundle.empty()) {
                std::fputs(EditorHostUsage, stderr);
                return editorHostFail("one bundle only, not also '" + arg + "'", 2);
            }
            bundle = arg;
            continue;
        }
        // Help and version exit at once, whatever else is on the line.
        if (arg == "-h" || arg == "--help") {
            std::fputs(EditorHostUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("quendralux-editor-host (Quendralux %s)\n", QUENDRALUX_VERSION);
            return 0;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--check") {
            checkOnly = true;
        } else if (arg == "--display" && hasValue) {
            display = argv[++i];
        } else if (arg == "--editors" && hasValue) {
            std::string const count = argv[++i];
            // Only a single digit from '1' up to MaxEditors passes: "0" fails the range check and
            // "10" fails the length check.
            if (count.size() != 1 || count[0] < '1' || count[0] > '0' + ziq::CEditorScript::MaxEditors) {
                std::fputs(EditorHostUsage, stderr);
                return editorHostFail("'--editors' takes a number from 1 to " +
                                          std::to_string(ziq::CEditorScript::MaxEditors) + ", not '" + count + "'",
                                      2);
            }
            editorCount = count[0] - '0';
        } else if (arg == "--script" && hasValue) {
            std::string const path = argv[++i];
            // The file is read whole, and errno from the failed open gives the reason.
            std::ifstream in(path, std::ios::binary);
            if (!in)
                return editorHostFail("cannot read the script '" + path + "': " + std::strerror(errno));
            std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The path is given as the source name so a parse error can say where it came from.
            if (!script.add(text, path))
                return editorHostFail(script.getError());
        } else if (arg == "-c" && hasValue) {
            // Commands given with -c are split on ';' instead of newlines.
            if (!script.add(argv[++i], "-c" + std::to_string(++pieces), ';'))
                return editorHostFail(script.getError());
        } else {
            std::fputs(EditorHostUsage, stderr);
            return editorHostFail("'" + arg + "' is no option or lacks its value", 2);
        }
    }
    // The check comes before the bundle test, so --check needs no bundle and opens nothing.
    if (checkOnly) {
        for (auto const& command : script.getCommands())
            std::printf("%s\n", command.describe().c_str());
        return 0;
    }
    if (bundle.empty()) {
        std::fputs(EditorHostUsage, stderr);
        return editorHostFail("name the bundle whose editor to open", 2);
    }

    // The editor opens its own connection from DISPLAY: it must reach the
    // display the host's window is on.
    if (!display.empty() && setenv("DISPLAY", display.c_str(), 1) != 0)
        return editorHostFail("cannot set DISPLAY to '" + display + "'");

    // Lines go out as they happen: a crash still shows how far it came.
    auto const print = [](std::string const& line) {
        std::printf("%s\n", line.c_str());
        // Flushing each line matters when stdout is a pipe or file, where it would otherwise be
        // buffered.
        std::fflush(stdout);
    };
    // One loop for all editors, as a host has; the sessions go before the
    // effects and the effects before the loop.
    ziq::CPollRunLoop runLoop;
    // The loop's registrations, their ends and its refusals go out through the same printer as the
    // session's lines.
    runLoop.log = print;
    std::vector<std::unique_ptr<ziq::CVST3Effect>> effects;
    // Declared after the loop and the effects, the sessions are destroyed first, and the effects
    // before the loop, on every return path.
    std::vector<std::unique_ptr<ziq::CEditorSession>> sessions;
    // Counted afresh at each call, since closing a session can add faults.
    auto const faults = [&] {
        int count = 0;
        for (auto const& session : sessions)
            count += session->getFaults();
        return count;
    };
    std::string error;
    // Each instance is opened and its editor shown before the next instance is created; the first
    // failure ends the run.
    for (int i = 0; i < editorCount; ++i) {
        effects.push_back(std::make_unique<ziq::CVST3Effect>());
        error = effects.back()->open(bundle);
        if (!error.empty())
            return editorHostFail(error);
        sessions.push_back(std::make_unique<ziq::CEditorSession>(*effects.back(), runLoop, display, print));
        error = sessions.back()->open();
        if (!error.empty())
            return editorHostFail(error);
    }
    // Commands go to the first editor until an 'editor' command names another.
    ziq::CEditorSession* session = sessions.front().get();
    for (auto const& command : script.getCommands()) {
        if (command.kind == ziq::CEditorCommand::Kind::Editor) {
            // The number is 1-based; one beyond the --editors count ends the run with status 1.
            if (command.x > editorCount)
                return editorHostFail(command.where + ": there is no editor " + std::to_string(command.x) +
                                      " (--editors " + std::to_string(editorCount) + ")");
            session = sessions[size_t(command.x - 1)].get();
        }
        // An 'editor' command is passed on too, to the session it just selected.
        error = session->run(command);
        if (!error.empty())
            return editorHostFail(command.where + ": " + error);
    }
    // Closing happens in the order the editors were opened.
    for (auto const& each : sessions)
        each->close();
    // Faults are totalled only after every close, so breaches found while closing count toward
    // status 1.
    if (faults() > 0)
        return editorHostFail(std::to_string(faults()) + " breach(es) of the host's contract");
    return 0;
}
