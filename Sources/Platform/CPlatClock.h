#pragma once
// Monotonic clock, unaffected by changes of the wall-clock time.
#include <cstdint>

namespace ziq {

class CPlatClock {
public:
    static constexpr double TicksPerSecond = 1e9;

    static uint64_t ticks(); // nanoseconds from an arbitrary start
    static double seconds(); // the same in seconds
};

} // namespace ziq
