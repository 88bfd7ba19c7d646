/*
 * Waits for a held lock by reading alone, trying the exchange only after it reads zero.
 */
#include "Platform/CPlatSpinLock.h"

#include <thread>

namespace ziq {

void CPlatSpinLock::lockContended() noexcept
{
    int spins = 0;
    while (!tryLock()) {
        while (state.load(std::memory_order_relaxed) != 0) {
            // spins never resets, so past MaxSpins every wait yields.
            if (spins < MaxSpins) {
                ++spins;
                pause();
            } else {
                std::this_thread::yield();
            }
        }
    }
}

} // namespace ziq
