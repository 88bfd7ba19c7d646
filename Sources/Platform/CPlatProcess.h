#pragma once
// Child programs started without a shell: the argument list goes to
// posix_spawn as it is, standard input reads /dev/null, standard error goes
// to /dev/null, standard output to /dev/null or to a pipe that is read
// without blocking, and no other descriptor of the host reaches the child.
#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ziq {

class CPlatProcess {
public:
    enum class Output { Discard, Capture };

    // Exit status of a child that ended without one we could read: a signal
    // ended it, or somebody else (a host ignoring SIGCHLD) reaped it.
    static constexpr int NoStatus = -1;

    CPlatProcess() = default;
    // As release(true).
    ~CPlatProcess();
    CPlatProcess(CPlatProcess const&) = delete;
    CPlatProcess& operator=(CPlatProcess const&) = delete;

    // The full path of the executable regular file `name` in the folders of
    // PATH (in their order; empty entries are skipped), or empty. A name
    // holding "/" is not looked up: it comes back when it is executable.
    static std::string findProgram(std::string const& name);

    // Starts args[0], found by findProgram, with args as its argument list.
    // False, with a message in `error`, when it did not start (also for an
    // empty list, an unknown program or a process already started).
    bool start(std::vector<std::string> const& args, Output output, std::string& error);

    // Appends what the pipe holds now, without waiting, as long as `out`
    // stays within `limit` bytes (the rest is read and dropped, and
    // `overflow` is set). True once the child has closed its end, and
    // always when nothing is captured.
    bool readOutput(std::string& out, size_t limit, bool& overflow);
    // Whether the child has ended, without waiting; its exit status goes to
    // `status` (NoStatus when there is none).
    bool hasEnded(int& status);

    // Closes the pipe; a child still running is sent SIGTERM when
    // `terminate` is set, and handed to the reaper either way, so no child
    // is left unreaped. The object can start another child afterwards.
    // `onEnded` gets the exit status (NoStatus when there is none): on the
    // reaper's thread, or on this one when the child was seen to end.
    void release(bool terminate, std::function<void(int status)> onEnded = {});

    pid_t getPid() const { return pid; }
    bool isStarted() const { return pid > 0; }

private:
    pid_t pid = -1;
    int outFd = -1;
    bool ended = false;
    int exitStatus = NoStatus;
};

// Reaps children that nobody waits for, on a thread of its own that runs
// only while it has children to wait for.
class CPlatChildReaper {
public:
    static CPlatChildReaper& instance();

    CPlatChildReaper() = default;
    // Stops the thread; children not reaped by then stay the process's.
    ~CPlatChildReaper();
    CPlatChildReaper(CPlatChildReaper const&) = delete;
    CPlatChildReaper& operator=(CPlatChildReaper const&) = delete;

    // Called on the reaper's thread with the child's exit status
    // (CPlatProcess::NoStatus when there is none) once it is reaped.
    using EndedCallback = std::function<void(int status)>;

    // Any thread. The child is reaped once it ends, then `onEnded` runs.
    void adopt(pid_t pid, EndedCallback onEnded = EndedCallback());
    // Children adopted and not reaped yet.
    int getPendingCount();
    // Waits until every adopted child is reaped; false when `seconds` ran out.
    bool waitUntilIdle(double seconds);

private:
    void run();

    std::mutex mutex;
    std::condition_variable wake; // a child adopted, or the end
    std::condition_variable idle; // the list ran empty
    struct CChild {
        pid_t pid;
        EndedCallback onEnded;
    };
    std::vector<CChild> children;
    int reporting = 0; // callbacks of children reaped, running unlocked
    std::thread thread;
    bool running = false; // the thread is in run()
    bool stopping = false;
};

// Opens an address in the desktop's web browser: "xdg-open" with the
// address as its one argument, reaped once it ends.
class CPlatURLLauncher {
public:
    // Called on the reaper's thread with a message when the launcher
    // started but ended with a non-zero status (no browser, no handler).
    using FailedCallback = std::function<void(std::string const& message)>;

    // False, with a message, when xdg-open could not be started; a later
    // failure goes to `onFailed`, without waiting for it here.
    static bool open(std::string const& address, std::string& error, FailedCallback onFailed = FailedCallback());
};

} // namespace ziq
