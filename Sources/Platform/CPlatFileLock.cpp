#include "Platform/CPlatFileLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/CPlatClock.h"

namespace ziq {

namespace {

std::string reasonOf(int error)
{
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);
}

} // namespace

CPlatFileLock::~CPlatFileLock()
{
    unlock();
}

void CPlatFileLock::unlock()
{
    if (descriptor == -1)
        return;
    // Closing the only descriptor of the open file releases the lock.
    ::close(descriptor);
    descriptor = -1;
}

CPlatFileLock::EResult CPlatFileLock::lock(std::string const& path, double timeoutSeconds, std::string& error)
{
    unlock();
    error.clear();
    // Read-write opens a FIFO without waiting for a peer; the kind is
    // checked before anything waits on it.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd == -1) {
        error = reasonOf(errno);
        return EResult::Failed;
    }
    struct stat st;
    if (fstat(fd, &st) != 0)
        error = reasonOf(errno);
    else if (!S_ISREG(st.st_mode))
        error = "it is no regular file";
    if (!error.empty()) {
        ::close(fd);
        return EResult::Failed;
    }
    // flock() has no timeout of its own: the attempts are spaced a little
    // more each time, up to 10 ms, so a short hold costs little.
    double const deadline = CPlatClock::seconds() + timeoutSeconds;
    useconds_t pause = 500;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            descriptor = fd;
            return EResult::Taken;
        }
        int const code = errno;
        if (code != EWOULDBLOCK && code != EINTR) {
            error = reasonOf(code);
            ::close(fd);
            return EResult::Failed;
        }
        if (CPlatClock::seconds() >= deadline) {
            ::close(fd);
            return EResult::TimedOut;
        }
        usleep(pause);
        if (pause < 10000)
            pause *= 2;
    }
}

} // namespace ziq
