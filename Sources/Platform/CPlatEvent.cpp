/*
 * An auto-reset flag guarded by a mutex: set raises it and wakes one waiter, and a successful wait
 * lowers it again.
 */
#include "Platform/CPlatEvent.h"

#include <chrono>

namespace ziq {

void CPlatEvent::set()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        signalled = true;
    }
    cond.notify_one();
}

void CPlatEvent::reset()
{
    std::lock_guard<std::mutex> lock(mutex);
    signalled = false;
}

void CPlatEvent::wait()
{
    std::unique_lock<std::mutex> lock(mutex);
    cond.wait(lock, [this] { return signalled; });
    signalled = false;
}

bool CPlatEvent::wait(long timeoutMs)
{
    if (timeoutMs < 0) {
        wait();
        return true;
    }
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate form rechecks the flag, so spurious wakes are ignored, and a timeout that
    // finds the flag set still succeeds.
    if (!cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return signalled; }))
        return false;
    signalled = false;
    return true;
}

} // namespace ziq
