/*
 * Accumulates call counts and tick totals in a fixed table of slots, and logs each slot that
 * counted a call when it is destroyed; the destructor works out the slot's index from its address
 * and hands it to report.
 */
#include "Core/App/CBenchmarkSlot.h"

#include "Core/App/CConsole.h"
#include "Core/App/CStaticInit.h"

namespace ziq {

ZIQ_STATIC_ROW(3) CBenchmarkSlot BenchmarkSlots[BenchmarkSlotCount];

CBenchmarkSlot::~CBenchmarkSlot()
{
    // A slot reports under its index in the table; one outside it as 0.
    int number = 0;
    // Addresses are compared as integers; with 16-byte slots, one that starts 32 bytes past the
    // table reports as 2.
    auto self = reinterpret_cast<std::uintptr_t>(this);
    auto first = reinterpret_cast<std::uintptr_t>(BenchmarkSlots);
    if (self >= first && self < first + sizeof BenchmarkSlots)
        number = static_cast<int>((self - first) / sizeof(CBenchmarkSlot));
    report(number);
}

void CBenchmarkSlot::report(int number) const
{
    if (calls == 0)
        return;
    double totalTicks = static_cast<double>(ticks);
    double callCount = static_cast<double>(calls);
    // For example, 2,530,000,000 ticks give 1000.0 ms.
    double milliseconds = totalTicks / BenchmarkPerfFrequency * 1000.0;
    CConsole::logLine(CString::EmptyString, "BENCH %i: %6.1f msec, %7llu calls, %.8f ms/call, %4.0f tk/call", number,
                      milliseconds, static_cast<unsigned long long>(calls), milliseconds / callCount,
                      totalTicks / callCount);
}

} // namespace ziq
