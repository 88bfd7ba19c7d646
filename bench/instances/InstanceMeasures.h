#pragma once
// What quendralux-instances and ladspa-instances both read: the process's
// resident memory and a wall clock.
#include <chrono>
#include <fstream>

namespace instancebench {

inline double residentMB()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * 4096.0 / (1024.0 * 1024.0);
}

inline double seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace instancebench
