/*
 * Asks the user for a file through an attached chooser or, by default, through zenity or kdialog
 * run as a child whose output is captured. Each started child lives in a session; one main-loop
 * timer polls them all, gathers output up to a limit, and turns a child's status and output into
 * an answer once it ends. Completions never run inside choose: early failures are posted to the
 * main loop, and a shared alive flag stops posted work from reaching a destroyed chooser. The
 * scripted chooser pairs requests with answers given before or after them.
 */
#include "Platform/CPlatFileChooser.h"

#include <cstdint>
#include <utility>

namespace ziq {

namespace {

CPlatFileChooser* AttachedChooser = nullptr;

// Extensions that fit a blank-separated pattern list.
std::string patternsOf(std::vector<std::string> const& extensions)
{
    // Empty extensions and ones holding a blank, tab, newline or bar are dropped; {"wav", "", "a
    // b", "flac"} gives "*.wav *.flac".
    std::string patterns;
    for (auto const& extension : extensions) {
        if (extension.empty() || extension.find_first_of(" \t\n|") != std::string::npos)
            continue;
        if (!patterns.empty())
            patterns += ' ';
        patterns += "*." + extension;
    }
    return patterns;
}

// A filter's name as one line without the programs' separator.
std::string filterNameOf(std::string const& name)
{
    std::string clean = name;
    // The bar separates a filter's name from its patterns in both programs' arguments, so it and
    // line breaks become blanks.
    for (char& c : clean)
        if (c == '|' || c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    return clean;
}

// Strict UTF-8: leads C0, C1 and above F4 fail, as do bad continuation bytes, overlong three- and
// four-byte forms, code points past 10FFFF and surrogates; starting two-byte leads at C2 already
// rules out their overlong forms.
bool isUTF8(std::string const& text)
{
    size_t i = 0;
    while (i < text.size()) {
        unsigned char const lead = static_cast<unsigned char>(text[i]);
        int extra;
        uint32_t code;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            code = lead & 0x07u;
        } else {
            return false;
        }
        // A lead needs all its continuation bytes after it; a three-byte lead second from the end
        // leaves size - i = 2, not more than 2, so it fails.
        if (text.size() - i <= size_t(extra))
            return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char const next = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((next & 0xC0u) != 0x80u)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += size_t(extra) + 1;
    }
    return true;
}

char const* nameOf(CPlatDesktopFileChooser::Program program)
{
    return program == CPlatDesktopFileChooser::Program::Zenity ? "zenity" : "kdialog";
}

} // namespace

CPlatFileChooser& CPlatFileChooser::current()
{
    return AttachedChooser ? *AttachedChooser : CPlatDesktopFileChooser::instance();
}

void CPlatFileChooser::attachBackend(CPlatFileChooser* backend)
{
    AttachedChooser = backend;
}

CPlatDesktopFileChooser& CPlatDesktopFileChooser::instance()
{
    static CPlatDesktopFileChooser chooser;
    return chooser;
}

CPlatDesktopFileChooser::CPlatDesktopFileChooser()
{
    // Both outlive this backend, which uses them until its end.
    CPlatMainLoop::instance();
    CPlatChildReaper::instance();
}

CPlatDesktopFileChooser::~CPlatDesktopFileChooser()
{
    *alive = false;
    if (timer)
        CPlatMainLoop::instance().removeTimer(timer);
    for (auto& session : sessions)
        session->process.release(true);
}

std::vector<std::string> CPlatDesktopFileChooser::buildArguments(Program program, CRequest const& request)
{
    std::string const patterns = patternsOf(request.extensions);
    std::string const typeName = filterNameOf(request.typeName);
    std::vector<std::string> args;
    if (program == Program::Zenity) {
        args = {"zenity", "--file-selection"};
        if (!request.title.empty())
            args.push_back("--title=" + request.title);
        if (request.isSave) {
            args.push_back("--save");
            args.push_back("--confirm-overwrite");
        }
        if (!request.suggestedName.empty())
            args.push_back("--filename=" + request.suggestedName);
        if (!patterns.empty())
            args.push_back("--file-filter=" + (typeName.empty() ? patterns : typeName) + " | " + patterns);
        return args;
    }
    args = {"kdialog"};
    if (!request.title.empty()) {
        args.push_back("--title");
        args.push_back(request.title);
    }
    args.push_back(request.isSave ? "--getsavefilename" : "--getopenfilename");
    // The start place comes before the filter; a name that looks like an
    // option is made a relative path.
    std::string start = request.suggestedName.empty() ? std::string(".") : request.suggestedName;
    if (start[0] == '-')
        start = "./" + start;
    args.push_back(start);
    if (!patterns.empty())
        args.push_back(typeName.empty() ? patterns : patterns + "|" + typeName);
    return args;
}

bool CPlatDesktopFileChooser::findProgram(Program& program)
{
    // Zenity is preferred; kdialog is used only when zenity is not found.
    for (Program candidate : {Program::Zenity, Program::KDialog}) {
        if (!CPlatProcess::findProgram(nameOf(candidate)).empty()) {
            program = candidate;
            return true;
        }
    }
    return false;
}

CPlatFileChooser::CAnswer CPlatDesktopFileChooser::readAnswer(Program program, int status, std::string const& output,
                                                              bool overflow)
{
    CAnswer answer;
    std::string path = output;
    if (!path.empty() && path.back() == '\n')
        path.pop_back();
    // No status: the host reaped the child; the output still tells.
    bool const chose = (status == 0 || status == CPlatProcess::NoStatus) && !path.empty();
    // Status 0 or none with an empty path, or status 1 with any output, is a cancel and gives the
    // default answer.
    if (!chose && (status == 0 || status == 1 || status == CPlatProcess::NoStatus))
        return answer; // cancelled
    // Any other status without a path fails; a path still fails when the output overflowed or is
    // not UTF-8.
    if (!chose) {
        answer.outcome = Outcome::Failed;
        answer.message = std::string(nameOf(program)) + " ended with status " + std::to_string(status);
    } else if (overflow) {
        answer.outcome = Outcome::Failed;
        answer.message = std::string(nameOf(program)) + " answered more than a path";
    } else if (!isUTF8(path)) {
        answer.outcome = Outcome::Failed;
        answer.message = "the chosen path is not UTF-8 text";
    } else {
        answer.outcome = Outcome::Chosen;
        answer.path = std::move(path);
    }
    return answer;
}

void CPlatDesktopFileChooser::choose(CRequest const& request, Completion completion)
{
    if (!completion)
        return;
    Program program;
    if (!findProgram(program)) {
        // Posted to the main loop, so the completion never runs inside choose.
        answerLater(std::move(completion),
                    CAnswer{Outcome::Unavailable, std::string(), "no file chooser is installed (zenity or kdialog)"});
        return;
    }
    auto session = std::make_unique<CSession>();
    session->program = program;
    std::string error;
    if (!session->process.start(buildArguments(program, request), CPlatProcess::Output::Capture, error)) {
        answerLater(std::move(completion), CAnswer{Outcome::Failed, std::string(), error});
        return;
    }
    session->completion = std::move(completion);
    sessions.push_back(std::move(session));
    // One timer serves every session; it is added with the first and removed by poll when the last
    // one ends.
    if (!timer)
        timer = CPlatMainLoop::instance().addTimer(PollInterval, [this] { poll(); });
}

void CPlatDesktopFileChooser::poll()
{
    std::vector<std::pair<Completion, CAnswer>> done;
    for (size_t i = 0; i < sessions.size();) {
        CSession& session = *sessions[i];
        int status = CPlatProcess::NoStatus;
        bool const ended = session.process.hasEnded(status);
        // Output builds up in the session across polls until readOutput returns true.
        if (!session.outputDone)
            session.outputDone = session.process.readOutput(session.output, MaxAnswer, session.overflow);
        if (!ended) {
            ++i;
            continue;
        }
        // What a child wrote before it ended is in the pipe by now; one that
        // left the pipe to a descendant of its own gets no longer wait.
        done.emplace_back(std::move(session.completion),
                          readAnswer(session.program, status, session.output, session.overflow));
        session.process.release(false);
        // i stays put after the erase, so the session that moves into this slot is checked next.
        sessions.erase(sessions.begin() + long(i));
    }
    if (sessions.empty() && timer) {
        CPlatMainLoop::instance().removeTimer(timer);
        timer = 0;
    }
    // Completions may ask again: they run once the list is settled.
    for (auto& entry : done)
        entry.first(entry.second);
}

void CPlatDesktopFileChooser::answerLater(Completion completion, CAnswer const& answer)
{
    // The alive flag is captured by value, so the posted work can still read it after the chooser
    // is destroyed and then skips the completion.
    CPlatMainLoop::instance().post([held = alive, completion = std::move(completion), answer] {
        if (*held)
            completion(answer);
    });
}

CPlatScriptedFileChooser::~CPlatScriptedFileChooser()
{
    *alive = false;
}

void CPlatScriptedFileChooser::choose(CRequest const& request, Completion completion)
{
    if (!completion)
        return;
    requests.push_back(request);
    // Without a queued answer the completion waits for answerNext; otherwise the oldest queued
    // answer is used.
    if (answers.empty()) {
        waiting.push_back(std::move(completion));
        return;
    }
    CAnswer const answer = answers.front();
    answers.pop_front();
    deliver(std::move(completion), answer);
}

bool CPlatScriptedFileChooser::answerNext(CAnswer const& answer)
{
    // False when no request is waiting; the answer is then not kept.
    if (waiting.empty())
        return false;
    Completion completion = std::move(waiting.front());
    waiting.pop_front();
    deliver(std::move(completion), answer);
    return true;
}

void CPlatScriptedFileChooser::deliver(Completion completion, CAnswer const& answer)
{
    // Counts deliveries not yet run; it goes down only when the work runs with the chooser still
    // alive.
    ++posted;
    CPlatMainLoop::instance().post([this, held = alive, completion = std::move(completion), answer] {
        if (!*held)
            return;
        --posted;
        completion(answer);
    });
}

} // namespace ziq
