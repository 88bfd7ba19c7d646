#pragma once
// Non-recursive spin lock for very short critical sections; a zero-filled
// object is an unlocked lock, so it may live in static storage without any
// dynamic initialisation.
#include <atomic>
#include <cstdint>

namespace ziq {

class CPlatSpinLock {
public:
    constexpr CPlatSpinLock() noexcept = default;
    CPlatSpinLock(CPlatSpinLock const&) = delete;
    CPlatSpinLock& operator=(CPlatSpinLock const&) = delete;

    bool tryLock() noexcept
    {
        // Test first so a contended lock is not hammered with writes.
        return state.load(std::memory_order_relaxed) == 0 && state.exchange(1, std::memory_order_acquire) == 0;
    }

    void lock() noexcept
    {
        if (!tryLock())
            lockContended();
    }

    // The waiting half of lock(), out of line: spins with the pause hint for
    // a bounded time, then yields the processor between tries, so that a
    // waiter does not burn its time slice while the holder is descheduled.
    void lockContended() noexcept;

    // Pause hints before a waiter starts yielding: some microseconds, well
    // beyond the short sections this lock guards.
    static constexpr int MaxSpins = 1000;

    void unlock() noexcept { state.store(0, std::memory_order_release); }

    bool isLocked() const noexcept { return state.load(std::memory_order_relaxed) != 0; }

    // Spin-wait hint: lets the sibling hyper-thread run and saves power.
    static inline void pause() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

private:
    std::atomic<uint32_t> state{0};
};

static_assert(sizeof(CPlatSpinLock) == 4);

} // namespace ziq
