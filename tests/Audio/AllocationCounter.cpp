// Link-time wrappers (see tests/CMakeLists.txt) that count allocations while
// a counting scope is open.
#include "AllocationCounter.h"

#include <cstddef>

namespace ziqtest {
std::atomic<bool> AllocationCounter::counting{false};
std::atomic<int> AllocationCounter::count{0};
std::atomic<unsigned long> AllocationCounter::largest{0};
std::atomic<unsigned long> AllocationCounter::total{0};
std::atomic<int> AllocationCounter::systemCount{0};
} // namespace ziqtest

using ziqtest::AllocationCounter;

extern "C" {
void* __real_malloc(std::size_t size);
void* __wrap_malloc(std::size_t size)
{
    AllocationCounter::noteSystem(size);
    return __real_malloc(size);
}

void* __real__Znwm(std::size_t size);
void* __wrap__Znwm(std::size_t size)
{
    AllocationCounter::noteSystem(size);
    return __real__Znwm(size);
}

void* __real__ZN3ziq25CMemoryBlockPoolAllocator8allocmemEm(unsigned long size);
void* __wrap__ZN3ziq25CMemoryBlockPoolAllocator8allocmemEm(unsigned long size)
{
    AllocationCounter::note(size);
    return __real__ZN3ziq25CMemoryBlockPoolAllocator8allocmemEm(size);
}

void* __real__ZN3ziq25CMemoryBlockPoolAllocator10reallocmemEPvm(void* p, unsigned long size);
void* __wrap__ZN3ziq25CMemoryBlockPoolAllocator10reallocmemEPvm(void* p, unsigned long size)
{
    AllocationCounter::note(size);
    return __real__ZN3ziq25CMemoryBlockPoolAllocator10reallocmemEPvm(p, size);
}
}
