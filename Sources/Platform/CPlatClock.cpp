/*
 * Reads the monotonic clock as whole nanoseconds and scales that count to seconds.
 */
#include "Platform/CPlatClock.h"

#include <ctime>

namespace ziq {

uint64_t CPlatClock::ticks()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

double CPlatClock::seconds()
{
    return double(ticks()) / TicksPerSecond;
}

} // namespace ziq
