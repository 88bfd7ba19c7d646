/*
 * Holds file-system helpers that share no state. temporaryName writes the ".ziq<pid>-<n>.tmp" form
 * that temporaryOwner parses back, so removeStaleTemporaries can sweep only the files whose
 * process has ended. The other helpers stand alone: syncing a folder, renaming a file aside
 * without replacing anything, a bounded wait for writability, and a write that leaves a
 * broken-pipe signal with no effect.
 */
#include "Platform/CPlatFiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/CPlatClock.h"

namespace ziq {

namespace {

constexpr char TempPrefix[] = ".ziq";
constexpr char TempSuffix[] = ".tmp";

// The process id in a temporary file's name, or 0 for another name.
pid_t temporaryOwner(char const* name)
{
    // Parses back the pid that temporaryName put into the name. For example ".ziq1234-7.tmp" gives
    // 1234. A missing dash, a dash first or last, an empty counter or any other non-digit gives 0.
    std::string const text(name);
    size_t const prefix = sizeof TempPrefix - 1;
    size_t const suffix = sizeof TempSuffix - 1;
    if (text.size() <= prefix + suffix || text.compare(0, prefix, TempPrefix) != 0 ||
        text.compare(text.size() - suffix, suffix, TempSuffix) != 0)
        return 0;
    std::string const middle = text.substr(prefix, text.size() - prefix - suffix);
    size_t const dash = middle.find('-');
    // A dash past position 9 means more than nine pid digits, so strtol below cannot overflow
    // long.
    if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size() || dash > 9)
        return 0;
    for (size_t i = 0; i < middle.size(); ++i)
        if (i != dash && (middle[i] < '0' || middle[i] > '9'))
            return 0;
    long const pid = std::strtol(middle.substr(0, dash).c_str(), nullptr, 10);
    return pid > 0 && pid <= INT_MAX ? pid_t(pid) : 0;
}

// Signal 0 only checks that the process exists and sends nothing.
bool isRunning(pid_t pid)
{
    // EPERM: it runs, as another user's process.
    return kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

std::string CPlatFiles::temporaryName(std::string const& folder, unsigned long counter)
{
    return folder + TempPrefix + std::to_string(getpid()) + '-' + std::to_string(counter) + TempSuffix;
}

int CPlatFiles::removeStaleTemporaries(std::string const& folder)
{
    // fdopendir takes over this descriptor, so closedir below closes it as well. The same
    // descriptor also anchors fstatat and unlinkat to this folder.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd == -1)
        return 0;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    int removed = 0;
    while (dirent* entry = readdir(dir)) {
        pid_t const owner = temporaryOwner(entry->d_name);
        // This process's own files are skipped without a kill() probe, so a writer still using its
        // temporary file is never disturbed.
        if (owner == 0 || owner == getpid() || isRunning(owner))
            continue;
        struct stat st;
        // AT_SYMLINK_NOFOLLOW with S_ISREG means a symlink or a folder with a matching name is
        // left alone.
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            unlinkat(fd, entry->d_name, 0) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
}

int CPlatFiles::syncFolder(std::string const& folder)
{
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd == -1)
        return errno;
    int error = fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems reject fsync on a folder with EINVAL or ENOTSUP. That is mapped to 0, and
    // every other error is passed back as it is.
    return error == EINVAL || error == ENOTSUP ? 0 : error;
}

std::string CPlatFiles::folderOf(std::string const& path)
{
    size_t const slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int CPlatFiles::setAside(std::string const& path, char const* label, std::string& asideName)
{
    asideName.clear();
    // Resolving the links first puts the aside name beside the real file, not beside a symlink
    // pointing to it.
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return errno;
    std::string const file(resolved);
    free(resolved);
    struct stat st;
    if (stat(file.c_str(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;

    char stamp[32];
    time_t const now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::string const base = file + "." + label + "-" + stamp;
    // The first try uses the bare stamp and later tries add "-2" to "-999". If all of them exist,
    // EEXIST comes back.
    for (int n = 1; n < 1000; ++n) {
        std::string const candidate = n == 1 ? base : base + "-" + std::to_string(n);
        // RENAME_NOREPLACE fails with EEXIST instead of overwriting, so an older aside copy is
        // never lost.
        int error = renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
        if (error == EINVAL || error == ENOSYS) {
            // No such rename on this file system: a second link is made
            // only where no file is, then the old name goes.
            error = link(file.c_str(), candidate.c_str()) == 0 ? 0 : errno;
            // If the old name cannot be removed, the new link is dropped so the file keeps a
            // single name.
            if (!error && unlink(file.c_str()) != 0) {
                error = errno;
                unlink(candidate.c_str());
            }
        }
        if (error == EEXIST)
            continue;
        if (!error)
            asideName = candidate;
        return error;
    }
    return EEXIST;
}

bool CPlatFiles::waitWritable(int descriptor, int milliseconds)
{
    double const deadline = CPlatClock::seconds() + milliseconds * 0.001;
    for (;;) {
        // The time left is worked out again on every pass, so an EINTR retry cannot stretch the
        // wait. Less than 1 ms left truncates to 0 and ends the wait as false.
        int const left = int((deadline - CPlatClock::seconds()) * 1000.0);
        if (left <= 0)
            return false;
        pollfd entry{descriptor, POLLOUT, 0};
        int const ready = poll(&entry, 1, left);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

ssize_t CPlatFiles::writeWithoutSignal(int descriptor, void const* data, size_t size)
{
    // SIGPIPE goes to the writing thread: blocked for the write, and one
    // that the write raised is taken off again before it is unblocked.
    sigset_t pipeOnly, old, pending;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigemptyset(&pending);
    sigpending(&pending);
    // A SIGPIPE that was already pending before this write is left pending. Only the one this
    // write raised is consumed.
    bool const wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
    ssize_t const written = ::write(descriptor, data, size);
    int const error = errno;
    if (written == -1 && error == EPIPE && !wasPending) {
        timespec const none{0, 0};
        // A zero timeout takes the pending SIGPIPE if there is one and never waits. The loop
        // repeats only when that call is interrupted.
        while (sigtimedwait(&pipeOnly, nullptr, &none) == -1 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // errno is restored because the signal calls above may have changed it.
    errno = error;
    return written;
}

} // namespace ziq
