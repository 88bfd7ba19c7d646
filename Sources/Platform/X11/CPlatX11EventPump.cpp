#include "Platform/X11/CPlatX11EventPump.h"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/CPlatMainLoop.h"
#include "Platform/X11/CPlatX11Display.h"

namespace ziq {

namespace {

// Posts from other threads cannot wake a poll: a wait looks again this often.
constexpr int WaitSliceMs = 10;

} // namespace

bool CPlatX11EventPump::dispatchReady()
{
    if (display.dispatchNext(false))
        return true;
    CPlatMainLoop& loop = CPlatMainLoop::instance();
    if (loop.runOnePosted())
        return true;
    double const due = loop.nextDueTime();
    if (due >= 0.0 && due <= loop.now())
        return loop.pump() > 0;
    return false;
}

bool CPlatX11EventPump::dispatchNext(bool wait)
{
    if (dispatchReady())
        return true;
    if (!wait)
        return false;
    CPlatMainLoop& loop = CPlatMainLoop::instance();
    int const xfd = ConnectionNumber(display.getDisplay());
    for (;;) {
        if (display.isLost())
            return false; // nothing more can come from it
        std::vector<pollfd> fds{pollfd{xfd, POLLIN, 0}};
        for (int fd : loop.getWatchedFds())
            if (fd != xfd)
                fds.push_back(pollfd{fd, POLLIN, 0});
        int timeout = WaitSliceMs;
        double const due = loop.nextDueTime();
        if (due >= 0.0)
            timeout = std::clamp(int(std::ceil((due - loop.now()) * 1000.0)), 0, WaitSliceMs);
        int const ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready > 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)))
            return false; // the connection is gone: nothing can come
        if (dispatchReady())
            return true;
        // Another watched fd (a file chooser's pipe): its callback is the event.
        bool ran = false;
        for (size_t i = 1; ready > 0 && i < fds.size(); ++i)
            if (fds[i].revents) {
                loop.fdReadable(fds[i].fd);
                ran = true;
            }
        if (ran)
            return true;
    }
}

} // namespace ziq
