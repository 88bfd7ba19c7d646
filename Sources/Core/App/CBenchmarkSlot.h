#pragma once
// Five process-wide benchmark slots; each reports its totals as a log line
// when the module is unloaded (slot 4 first, slot 0 last).
#include <cstdint>

namespace ziq {

// Ticks per second of the counts kept in `ticks`.
constexpr double BenchmarkPerfFrequency = 2530000000.0;

class CBenchmarkSlot {
public:
    uint64_t calls = 0;
    uint64_t ticks = 0;

    constexpr CBenchmarkSlot() = default;
    ~CBenchmarkSlot();

    // Logs "BENCH <number>: ..." unless no call was counted.
    void report(int number) const;
};

constexpr int BenchmarkSlotCount = 5;
extern CBenchmarkSlot BenchmarkSlots[BenchmarkSlotCount];

} // namespace ziq
