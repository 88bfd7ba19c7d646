#include "HostAllocationCount.h"

#include <cstddef>
#include "Core/Basics/ZiqSanitizers.h"

namespace {

// Plain thread-local data: reading it never allocates.
thread_local bool Counting = false;
thread_local long Count = 0;

} // namespace

#if defined(ZIQ_UNDER_ASAN)

namespace vst3host {
bool HostAllocationCount::available()
{
    return false;
}
} // namespace vst3host

#else

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);

// The executable's definitions win over the C library's for every module.
void* malloc(std::size_t size)
{
    if (Counting)
        ++Count;
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    if (Counting)
        ++Count;
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size)
{
    if (Counting)
        ++Count;
    return __libc_realloc(p, size);
}
}

namespace vst3host {
bool HostAllocationCount::available()
{
    return true;
}
} // namespace vst3host

#endif

namespace vst3host {

HostAllocationCount::HostAllocationCount()
{
    Count = 0;
    Counting = true;
}

HostAllocationCount::~HostAllocationCount()
{
    Counting = false;
}

long HostAllocationCount::allocations() const
{
    return Count;
}

} // namespace vst3host
