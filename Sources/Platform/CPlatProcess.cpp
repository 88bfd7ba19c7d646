/*
 * Starts child programs with posix_spawn and watches them without blocking. A CPlatProcess holds
 * one child at a time: start, then any number of readOutput and hasEnded polls, then release,
 * which its destructor also calls. release hands a child still running to the process-wide
 * CPlatChildReaper, whose thread polls each adopted pid every 20 ms and runs the end callbacks
 * with its mutex released. CPlatURLLauncher starts xdg-open this way and lets the reaper report a
 * non-zero exit.
 */
#include "Platform/CPlatProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>

extern char** environ;

namespace ziq {

namespace {

// A directory fails S_ISREG even with its execute bits set.
bool isExecutableFile(std::string const& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The file actions and attributes every child gets; undone by the destructor.
struct CSpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    CSpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        // The host may block or ignore signals; the child starts clean.
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        // posix_spawn applies the mask and the default set only when these flags are set.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~CSpawnSetup()
    {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    CSpawnSetup(CSpawnSetup const&) = delete;
    CSpawnSetup& operator=(CSpawnSetup const&) = delete;
};

} // namespace

CPlatProcess::~CPlatProcess()
{
    release(true);
}

std::string CPlatProcess::findProgram(std::string const& name)
{
    if (name.empty())
        return std::string();
    if (name.find('/') != std::string::npos)
        return isExecutableFile(name) ? name : std::string();
    char const* path = getenv("PATH");
    if (!path)
        return std::string();
    std::string const folders(path);
    size_t start = 0;
    // "/usr/bin::/bin:" tries /usr/bin, then /bin: empty entries are skipped, and start passing
    // the size ends the loop.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        if (end > start) {
            std::string candidate = folders.substr(start, end - start);
            if (candidate.back() != '/')
                candidate += '/';
            candidate += name;
            if (isExecutableFile(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

bool CPlatProcess::start(std::vector<std::string> const& args, Output output, std::string& error)
{
    error.clear();
    if (pid > 0) {
        error = "a program is already running";
        return false;
    }
    if (args.empty() || args[0].empty()) {
        error = "no program named";
        return false;
    }
    std::string const program = findProgram(args[0]);
    if (program.empty()) {
        error = args[0] + " is not installed (not found in PATH)";
        return false;
    }
    int pipeFds[2] = {-1, -1};
    // Close-on-exec keeps both ends from any child; the dup2 copy on descriptor 1 loses the flag,
    // so it alone survives exec.
    if (output == Output::Capture && pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("no pipe: ") + strerror(errno);
        return false;
    }

    CSpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    if (output == Output::Capture)
        posix_spawn_file_actions_adddup2(&setup.actions, pipeFds[1], 1);
    else
        posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Descriptors the host opened without close-on-exec stay with the host.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
#endif

    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto const& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t child = -1;
    // posix_spawn returns an error number instead of setting errno, hence strerror(failed).
    int const failed = posix_spawn(&child, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    // Closed either way: while the parent held the write end, readOutput would never see end of
    // file.
    if (pipeFds[1] >= 0)
        close(pipeFds[1]);
    if (failed) {
        if (pipeFds[0] >= 0)
            close(pipeFds[0]);
        error = program + " could not be started: " + strerror(failed);
        return false;
    }
    if (pipeFds[0] >= 0)
        fcntl(pipeFds[0], F_SETFL, fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
    pid = child;
    outFd = pipeFds[0];
    ended = false;
    exitStatus = NoStatus;
    return true;
}

bool CPlatProcess::readOutput(std::string& out, size_t limit, bool& overflow)
{
    if (outFd < 0)
        return true;
    char buffer[4096];
    for (;;) {
        ssize_t const count = read(outFd, buffer, sizeof(buffer));
        if (count > 0) {
            // With limit 10, out holding 8 and 5 bytes read: room 2, appends 2, drops 3, sets
            // overflow.
            size_t const room = out.size() < limit ? limit - out.size() : 0;
            size_t const taken = size_t(count) < room ? size_t(count) : room;
            out.append(buffer, taken);
            if (taken < size_t(count))
                overflow = true;
            continue;
        }
        if (count == 0) {
            close(outFd);
            outFd = -1;
            return true;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return false;
        close(outFd); // a broken pipe ends the output
        outFd = -1;
        return true;
    }
}

bool CPlatProcess::hasEnded(int& status)
{
    // got 0 means the child is still running; once it is reaped the status is kept, as a second
    // waitpid on that pid would fail.
    if (pid > 0 && !ended) {
        int raw = 0;
        pid_t got;
        do {
            got = waitpid(pid, &raw, WNOHANG);
        } while (got < 0 && errno == EINTR);
        if (got == pid) {
            ended = true;
            exitStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : NoStatus;
        } else if (got < 0) {
            ended = true; // not ours to wait for any more
            exitStatus = NoStatus;
        }
    }
    status = exitStatus;
    // No child at all counts as ended, with NoStatus.
    return pid <= 0 || ended;
}

void CPlatProcess::release(bool terminate, std::function<void(int status)> onEnded)
{
    // A child still writing after this gets SIGPIPE or EPIPE.
    if (outFd >= 0) {
        close(outFd);
        outFd = -1;
    }
    // A child not seen to end is adopted even if it has exited since; one seen to end reports its
    // kept status at once.
    if (pid > 0 && !ended) {
        if (terminate)
            kill(pid, SIGTERM);
        CPlatChildReaper::instance().adopt(pid, std::move(onEnded));
    } else if (pid > 0 && onEnded) {
        onEnded(exitStatus);
    }
    pid = -1;
    ended = false;
    exitStatus = NoStatus;
}

CPlatChildReaper& CPlatChildReaper::instance()
{
    // Built on first use; its destructor at exit stops the reaper's thread.
    static CPlatChildReaper reaper;
    return reaper;
}

CPlatChildReaper::~CPlatChildReaper()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex for run's next check; notify cuts its 20 ms wait short.
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
}

void CPlatChildReaper::adopt(pid_t pid, EndedCallback onEnded)
{
    if (pid <= 0)
        return;
    std::lock_guard<std::mutex> lock(mutex);
    children.push_back(CChild{pid, std::move(onEnded)});
    if (stopping)
        return;
    // Assigning over a joinable std::thread calls std::terminate, so the finished one is joined
    // first.
    if (!running) {
        if (thread.joinable())
            thread.join(); // a thread that found its list empty and ended
        running = true;
        thread = std::thread([this] { run(); });
    }
    // Wakes a thread in its 20 ms wait so the new child is polled at once.
    wake.notify_all();
}

int CPlatChildReaper::getPendingCount()
{
    std::lock_guard<std::mutex> lock(mutex);
    return int(children.size());
}

bool CPlatChildReaper::waitUntilIdle(double seconds)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Idle also needs no callback running, so true means every callback has returned.
    return idle.wait_for(lock, std::chrono::duration<double>(seconds),
                         [this] { return children.empty() && reporting == 0; });
}

void CPlatChildReaper::run()
{
    // Polled: waiting for any child would take the host's children too.
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping && !children.empty()) {
        std::vector<std::pair<EndedCallback, int>> ended;
        for (size_t i = 0; i < children.size();) {
            int raw = 0;
            pid_t const got = waitpid(children[i].pid, &raw, WNOHANG);
            // Ended, or waitpid failed otherwise than by EINTR (ECHILD when reaped elsewhere): the
            // child is dropped; erase leaves i on the next entry.
            if (got == children[i].pid || (got < 0 && errno != EINTR)) {
                // A child killed by a signal has no exit status: NoStatus.
                int const status = got == children[i].pid && WIFEXITED(raw) ? WEXITSTATUS(raw) : CPlatProcess::NoStatus;
                if (children[i].onEnded)
                    ended.emplace_back(std::move(children[i].onEnded), status);
                children.erase(children.begin() + long(i));
            } else {
                ++i;
            }
        }
        if (!ended.empty()) {
            // Unlocked: a callback may adopt another child.
            reporting += int(ended.size());
            lock.unlock();
            for (auto& [onEnded, status] : ended)
                onEnded(status);
            lock.lock();
            // reporting keeps waitUntilIdle from returning mid-callback; continue rescans at once,
            // in case the callbacks adopted children.
            reporting -= int(ended.size());
            continue;
        }
        if (children.empty())
            break;
        wake.wait_for(lock, std::chrono::milliseconds(20));
    }
    // Cleared under the mutex, so the next adopt joins this thread and starts a new one.
    running = false;
    // The loop may stop with children left; idle is signalled here only for an empty list.
    if (children.empty())
        idle.notify_all();
}

bool CPlatURLLauncher::open(std::string const& address, std::string& error, FailedCallback onFailed)
{
    CPlatProcess process;
    if (!process.start({"xdg-open", address}, CPlatProcess::Output::Discard, error))
        return false;
    if (!onFailed) {
        // Adopted with no callback and no SIGTERM; pid is now -1, so the destructor does nothing.
        process.release(false);
        return true;
    }
    // Handed over running: the reaper says how it ended, the caller's
    // thread never waits for it.
    process.release(false, [onFailed = std::move(onFailed)](int status) {
        // A signal end or a child reaped elsewhere (NoStatus) is not reported.
        if (status != CPlatProcess::NoStatus && status != 0)
            onFailed("xdg-open failed (exit status " + std::to_string(status) + ")");
    });
    return true;
}

} // namespace ziq
