// The file chooser backends: the desktop one's argument lists and answers
// with stand-in programs on PATH, never waiting on the main thread; the
// scripted one that the editor tests use.
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <thread>

#include "Platform/CPlatFileChooser.h"
#include "Support/StandInPrograms.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Args = std::vector<std::string>;
using Outcome = CPlatFileChooser::Outcome;
using Program = CPlatDesktopFileChooser::Program;

// Builds a request from the fields the cases vary; title and typeName default to empty, and the
// early cases show that empty ones add no title and leave the filter unnamed.
CPlatFileChooser::CRequest request(bool isSave, Args extensions, std::string name, std::string title = {},
                                   std::string typeName = {})
{
    CPlatFileChooser::CRequest r;
    r.isSave = isSave;
    r.extensions = std::move(extensions);
    r.suggestedName = std::move(name);
    r.title = std::move(title);
    r.typeName = std::move(typeName);
    return r;
}

// Runs the loop (moving a manual clock on, or letting real time pass) until
// the answer is in.
bool runUntil(std::optional<CPlatFileChooser::CAnswer> const& answer)
{
    auto& loop = CPlatMainLoop::instance();
    // A 20 second wall-clock limit, so a chooser that never answers fails the test rather than
    // hanging it.
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answer && std::chrono::steady_clock::now() < until) {
        // Moving the loop's time by the chooser's poll interval each pass lets anything scheduled
        // at that interval come due even under a manual clock; the 5 ms sleep gives the child
        // process real time to finish.
        loop.advanceTime(CPlatDesktopFileChooser::PollInterval);
        loop.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return answer.has_value();
}

} // namespace

// Each case gives the exact list buildArguments must return, starting with the program's name.
// Zenity carries the name inside --filename=, so "-n" stays there as it is. Kdialog takes the name
// as a bare argument, so "--help" becomes "./--help" and an empty name becomes ".". In a filter
// name, "|" and line ends are replaced by spaces.
TEST(CPlatDesktopFileChooser, ArgumentLists)
{
    struct Case {
        Program program;
        CPlatFileChooser::CRequest request;
        Args args;
    } const cases[] = {
        {Program::Zenity,
         request(false, {"cbf", "cpf"}, "Warm.cpf"),
         {"zenity", "--file-selection", "--filename=Warm.cpf", "--file-filter=*.cbf *.cpf | *.cbf *.cpf"}},
        {Program::Zenity,
         request(true, {"csv"}, "A B:C D E"),
         {"zenity", "--file-selection", "--save", "--confirm-overwrite", "--filename=A B:C D E",
          "--file-filter=*.csv | *.csv"}},
        {Program::Zenity, request(true, {}, ""), {"zenity", "--file-selection", "--save", "--confirm-overwrite"}},
        // Extensions that would break the pattern list are left out.
        {Program::Zenity,
         request(false, {"a b", "x|y", "", "ok"}, "-n"),
         {"zenity", "--file-selection", "--filename=-n", "--file-filter=*.ok | *.ok"}},
        {Program::KDialog,
         request(false, {"cbf", "cpf"}, "Warm.cpf"),
         {"kdialog", "--getopenfilename", "Warm.cpf", "*.cbf *.cpf"}},
        {Program::KDialog, request(true, {"csv"}, "$(x) é"), {"kdialog", "--getsavefilename", "$(x) é", "*.csv"}},
        {Program::KDialog, request(false, {}, ""), {"kdialog", "--getopenfilename", "."}},
        {Program::KDialog, request(true, {"cpf"}, "--help"), {"kdialog", "--getsavefilename", "./--help", "*.cpf"}},
        // The title says what is loaded or saved, the filter is named after
        // the file type (without the programs' separators).
        {Program::Zenity,
         request(true, {"cbf"}, "Quendralux_Space88.cbf", "Save bank", "Compressed bank files"),
         {"zenity", "--file-selection", "--title=Save bank", "--save", "--confirm-overwrite",
          "--filename=Quendralux_Space88.cbf", "--file-filter=Compressed bank files | *.cbf"}},
        {Program::Zenity,
         request(false, {"cpf"}, "", "Load preset", "Presets | old\nand new"),
         {"zenity", "--file-selection", "--title=Load preset", "--file-filter=Presets   old and new | *.cpf"}},
        {Program::KDialog,
         request(true, {"cpf"}, "Quendralux_Space88.cpf", "Save preset", "Compressed preset files"),
         {"kdialog", "--title", "Save preset", "--getsavefilename", "Quendralux_Space88.cpf",
          "*.cpf|Compressed preset files"}},
        {Program::KDialog,
         request(false, {"cbf"}, "", "Load bank", "Compressed bank files"),
         {"kdialog", "--title", "Load bank", "--getopenfilename", ".", "*.cbf|Compressed bank files"}},
    };
    // Every expected list has at least three elements, so c.args[2] always exists to name a
    // failing case.
    for (auto const& c : cases)
        EXPECT_EQ(CPlatDesktopFileChooser::buildArguments(c.program, c.request), c.args) << c.args[2];
}

// readAnswer decides from the status, the output and the overflow flag. Status 0 or NoStatus with
// a path is Chosen, with one trailing line end removed. Empty output or status 1 is Cancelled. Any
// other status, overflowed output, or a path that is not valid UTF-8 is Failed with a message.
TEST(CPlatDesktopFileChooser, AnswersFromStatusAndOutput)
{
    // Two bytes only: the overflow flag alone, not the length, makes that case fail.
    std::string const tooLong = "/x";
    struct Case {
        int status;
        std::string output;
        bool overflow;
        Outcome outcome;
        std::string pathOrMessage;
    } const cases[] = {
        {0, "/u/presets/Warm.cpf\n", false, Outcome::Chosen, "/u/presets/Warm.cpf"},
        {0, "/u/d\xC3\xA9/\xF0\x9D\x84\x9E", false, Outcome::Chosen, "/u/d\xC3\xA9/\xF0\x9D\x84\x9E"},
        {0, "/u/a b\n\n", false, Outcome::Chosen, "/u/a b\n"}, // only the line end goes
        {0, "", false, Outcome::Cancelled, ""},
        {0, "\n", false, Outcome::Cancelled, ""},
        {1, "", false, Outcome::Cancelled, ""},
        {CPlatProcess::NoStatus, "/u/x", false, Outcome::Chosen, "/u/x"},
        {CPlatProcess::NoStatus, "", false, Outcome::Cancelled, ""},
        {5, "", false, Outcome::Failed, "zenity ended with status 5"},
        {255, "/u/x\n", false, Outcome::Failed, "zenity ended with status 255"},
        {0, tooLong, true, Outcome::Failed, "zenity answered more than a path"},
        {0, "/u/\xFF", false, Outcome::Failed, "the chosen path is not UTF-8 text"},
        {0, "/u/\xC3", false, Outcome::Failed, "the chosen path is not UTF-8 text"},
        {0, "/u/\xED\xA0\x80", false, Outcome::Failed, "the chosen path is not UTF-8 text"}, // a surrogate
        {0, "/u/\xC0\xAF", false, Outcome::Failed, "the chosen path is not UTF-8 text"},     // overlong "/"
    };
    for (auto const& c : cases) {
        auto const answer = CPlatDesktopFileChooser::readAnswer(Program::Zenity, c.status, c.output, c.overflow);
        EXPECT_EQ(answer.outcome, c.outcome) << c.output;
        // Chosen cases are checked on the path and all others on the message, so Cancelled expects
        // an empty message.
        EXPECT_EQ(c.outcome == Outcome::Chosen ? answer.path : answer.message, c.pathOrMessage) << c.output;
    }
}

// For each set of installed programs, choose must return before answering and run zenity when both
// are present. It must pass the arguments buildArguments gives, answer Unavailable when neither
// program is there, and leave no child process behind.
TEST(CPlatDesktopFileChooser, RunsTheInstalledChooserWithoutWaiting)
{
    struct Case {
        Args installed;
        std::string answer;
        int status;
        Outcome outcome;
        std::string ran;
    } const cases[] = {
        {{"zenity", "kdialog"}, "/u/presets/Warm.cpf\n", 0, Outcome::Chosen, "zenity"},
        {{"kdialog"}, "/u/d\xC3\xA9/b.cbf\n", 0, Outcome::Chosen, "kdialog"},
        {{"zenity"}, "", 1, Outcome::Cancelled, "zenity"},
        {{"kdialog"}, "", 2, Outcome::Failed, "kdialog"},
        {{}, "", 0, Outcome::Unavailable, ""},
    };
    for (auto const& c : cases) {
        StandInPrograms bin;
        for (auto const& name : c.installed)
            bin.add(name, c.answer, c.status, name == c.ran ? 1 : 0);
        auto& chooser = CPlatDesktopFileChooser::instance();
        auto const asked = request(true, {"cpf"}, "Warm.cpf");
        std::optional<CPlatFileChooser::CAnswer> answer;
        chooser.choose(asked, [&answer](CPlatFileChooser::CAnswer const& a) { answer = a; });
        // The answer never arrives inside choose, not even when no program is installed at all.
        EXPECT_FALSE(answer);
        // Only when a program runs is there a request still open to count.
        if (!c.ran.empty()) {
            // The chooser is still up: the loop went on without it.
            CPlatMainLoop::instance().pump();
            EXPECT_EQ(chooser.getOpenCount(), 1);
        }
        ASSERT_TRUE(runUntil(answer)) << c.ran;
        EXPECT_EQ(answer->outcome, c.outcome) << c.ran;
        EXPECT_EQ(chooser.getOpenCount(), 0);
        if (c.outcome == Outcome::Chosen) {
            // The program printed one trailing line end that the path no longer has.
            EXPECT_EQ(answer->path + "\n", c.answer);
        }
        if (c.outcome == Outcome::Unavailable) {
            EXPECT_EQ(answer->message, "no file chooser is installed (zenity or kdialog)");
        }
        for (auto const& name : c.installed) {
            if (name == c.ran) {
                Program const program = name == "zenity" ? Program::Zenity : Program::KDialog;
                Args expected = CPlatDesktopFileChooser::buildArguments(program, asked);
                // bin.args holds what the program was called with, without its own name, so the
                // name is removed from the expected list.
                expected.erase(expected.begin());
                EXPECT_EQ(bin.args(name), expected);
            } else {
                EXPECT_FALSE(bin.ran(name)) << name;
            }
        }
        EXPECT_TRUE(noChildLeft());
    }
}

// A callback may call choose again; the nested request runs the same program, gets the same path
// and closes like the first.
TEST(CPlatDesktopFileChooser, AnAnswerMayAskAgain)
{
    StandInPrograms bin;
    bin.add("zenity", "/u/a.cpf\n");
    auto& chooser = CPlatDesktopFileChooser::instance();
    std::optional<CPlatFileChooser::CAnswer> first;
    std::optional<CPlatFileChooser::CAnswer> second;
    chooser.choose(request(false, {}, ""), [&](CPlatFileChooser::CAnswer const& a) {
        first = a;
        chooser.choose(request(false, {}, ""), [&](CPlatFileChooser::CAnswer const& b) { second = b; });
    });
    ASSERT_TRUE(runUntil(first));
    ASSERT_TRUE(runUntil(second));
    EXPECT_EQ(second->path, "/u/a.cpf");
    EXPECT_EQ(chooser.getOpenCount(), 0);
    EXPECT_TRUE(noChildLeft());
}

// The scripted chooser answers requests in order from its script, each on a later pump pass and
// never inside choose; a request beyond the script stays open until answerNext.
TEST(CPlatScriptedFileChooser, AnswersOnALaterPassInOrder)
{
    CPlatScriptedFileChooser chooser;
    CPlatFileChooser::attachBackend(&chooser);
    EXPECT_EQ(&CPlatFileChooser::current(), &chooser);
    chooser.scriptPath("/a");
    chooser.scriptCancel();
    std::vector<std::string> got;
    auto record = [&got](CPlatFileChooser::CAnswer const& a) {
        got.push_back(a.outcome == Outcome::Chosen ? a.path : "cancel");
    };
    for (int i = 0; i < 3; ++i)
        CPlatFileChooser::current().choose(request(i == 1, {"cpf"}, "n" + std::to_string(i)), record);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(chooser.getOpenCount(), 3);
    CPlatMainLoop::instance().pump();
    EXPECT_EQ(got, (Args{"/a", "cancel"}));
    EXPECT_EQ(chooser.getOpenCount(), 1); // the third waits for its answer
    // answerNext settles the waiting third request, but like the scripted answers it reaches the
    // callback only on the next pump, as the size check shows.
    ASSERT_TRUE(chooser.answerNext({Outcome::Chosen, "/c", ""}));
    // Nothing is waiting now, so a further answer is refused.
    EXPECT_FALSE(chooser.answerNext({}));
    EXPECT_EQ(got.size(), 2u);
    CPlatMainLoop::instance().pump();
    EXPECT_EQ(got, (Args{"/a", "cancel", "/c"}));
    ASSERT_EQ(chooser.getRequests().size(), 3u);
    EXPECT_TRUE(chooser.getRequests()[1].isSave);
    EXPECT_EQ(chooser.getRequests()[2].suggestedName, "n2");

    // Answers posted before the backend goes are dropped with it.
    {
        CPlatScriptedFileChooser gone;
        gone.scriptPath("/late");
        // gone is never attached, so choose is called on it directly.
        gone.choose(request(false, {}, ""), record);
    }
    CPlatMainLoop::instance().pump();
    EXPECT_EQ(got.size(), 3u);
    CPlatFileChooser::attachBackend(nullptr);
    // With the backend detached, current falls back to the desktop chooser.
    EXPECT_EQ(&CPlatFileChooser::current(), &CPlatDesktopFileChooser::instance());
}
