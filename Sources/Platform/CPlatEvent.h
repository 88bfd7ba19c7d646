#pragma once
// Auto-reset wake event: set() wakes one waiter, or the next wait() when
// nobody is waiting; sets made while nobody waits merge into one.
#include <condition_variable>
#include <mutex>

namespace ziq {

class CPlatEvent {
public:
    CPlatEvent() = default;
    CPlatEvent(CPlatEvent const&) = delete;
    CPlatEvent& operator=(CPlatEvent const&) = delete;

    void set();
    void wait();
    // False when the time ran out without a set; a negative time waits forever.
    bool wait(long timeoutMs);
    // Drops a set that nobody has waited for yet.
    void reset();

private:
    std::mutex mutex;
    std::condition_variable cond;
    bool signalled = false;
};

} // namespace ziq
