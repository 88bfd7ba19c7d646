#pragma once
// Asks the user for a file to open or a name to save under. Text is UTF-8.
// The answer comes later, on the main thread, through the main loop; never
// inside the call that asked.
//
// Backends: the desktop one (an external chooser program, the default) and
// a scripted one for tests and tools.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/CPlatMainLoop.h"
#include "Platform/CPlatProcess.h"

namespace ziq {

class CPlatFileChooser {
public:
    struct CRequest {
        bool isSave = false;
        // Allowed extensions without the dot, in the order to offer them;
        // empty allows every file.
        std::vector<std::string> extensions;
        // Offered in the name field (save) or selected (open); may be empty.
        std::string suggestedName;
        // The chooser's title ("Load bank"); empty: the program's own.
        std::string title;
        // What the filter of the extensions is called ("Compressed bank
        // files"); empty: the patterns themselves.
        std::string typeName;
    };

    enum class Outcome {
        Chosen,      // `path` is the chosen file's full path
        Cancelled,   // the user closed the chooser without a choice
        Unavailable, // no chooser could be shown; `message` says why
        Failed,      // the chooser went wrong; `message` says how
    };

    struct CAnswer {
        Outcome outcome = Outcome::Cancelled;
        std::string path;
        std::string message;
    };

    using Completion = std::function<void(CAnswer const&)>;

    virtual ~CPlatFileChooser() = default;

    // Main thread. The completion runs exactly once, later, on the main
    // thread, unless the backend is destroyed first.
    virtual void choose(CRequest const& request, Completion completion) = 0;
    // Choosers shown and not answered yet.
    virtual int getOpenCount() const = 0;

    // The attached backend, else the desktop one.
    static CPlatFileChooser& current();
    // Null goes back to the desktop one. The caller keeps the backend alive
    // while it is attached.
    static void attachBackend(CPlatFileChooser* backend);
};

// The desktop's chooser: "zenity --file-selection" when it is installed,
// else "kdialog"; started without a shell, its answer read from its standard
// output without blocking the main thread (polled on a main-loop timer).
class CPlatDesktopFileChooser : public CPlatFileChooser {
public:
    enum class Program { Zenity, KDialog };

    // Longest answer taken from a chooser; a path is far shorter.
    static constexpr size_t MaxAnswer = 64 * 1024;
    // Seconds between two looks at the running choosers.
    static constexpr double PollInterval = 0.05;

    static CPlatDesktopFileChooser& instance();

    CPlatDesktopFileChooser();
    // Choosers still open are ended and reaped; their completions never run.
    ~CPlatDesktopFileChooser() override;

    void choose(CRequest const& request, Completion completion) override;
    int getOpenCount() const override { return int(sessions.size()); }

    // The program's argument list for the request, its own name first.
    static std::vector<std::string> buildArguments(Program program, CRequest const& request);
    // The installed chooser program; false when there is none.
    static bool findProgram(Program& program);
    // The answer a chooser gave through its exit status and output.
    static CAnswer readAnswer(Program program, int status, std::string const& output, bool overflow);

private:
    struct CSession {
        Program program;
        CPlatProcess process;
        std::string output;
        bool overflow = false;
        bool outputDone = false;
        Completion completion;
    };

    void poll();
    void answerLater(Completion completion, CAnswer const& answer);

    std::vector<std::unique_ptr<CSession>> sessions;
    CPlatMainLoop::TimerId timer = 0;
    // Answers posted and not delivered yet stop here when the backend goes.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// Answers from a script: each request is recorded and takes the next
// scripted answer (on a later main-loop pass), or waits for answerNext()
// when the script is empty.
class CPlatScriptedFileChooser : public CPlatFileChooser {
public:
    CPlatScriptedFileChooser() = default;
    ~CPlatScriptedFileChooser() override;

    void choose(CRequest const& request, Completion completion) override;
    int getOpenCount() const override { return int(waiting.size()) + posted; }

    void script(CAnswer const& answer) { answers.push_back(answer); }
    void scriptPath(std::string const& path) { script(CAnswer{Outcome::Chosen, path, std::string()}); }
    void scriptCancel() { script(CAnswer{}); }
    // Answers the oldest waiting request (later, through the loop); false
    // when none waits.
    bool answerNext(CAnswer const& answer);

    std::vector<CRequest> const& getRequests() const { return requests; }

private:
    void deliver(Completion completion, CAnswer const& answer);

    std::deque<CAnswer> answers;
    std::deque<Completion> waiting;
    std::vector<CRequest> requests;
    int posted = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace ziq
