// Preloaded into a tool under test: each close of a FIFO returns 300 ms
// late, as on a busy machine, so that a reader that closes a FIFO and opens
// it again leaves it without a reader long enough for its writer to notice,
// every time.
#include <dlfcn.h>
#include <sys/stat.h>
#include <time.h>

extern "C" __attribute__((visibility("default"))) int close(int fd)
{
    using CloseFunction = int (*)(int);
    static CloseFunction const next = reinterpret_cast<CloseFunction>(dlsym(RTLD_NEXT, "close"));
    struct stat st;
    bool const fifo = fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
    int const result = next(fd);
    if (fifo) {
        struct timespec const delay = {0, 300 * 1000 * 1000};
        nanosleep(&delay, nullptr);
    }
    return result;
}
