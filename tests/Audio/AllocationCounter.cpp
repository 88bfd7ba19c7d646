// Link-time wrappers (see tests/CMakeLists.txt) that count allocations while
// a counting scope is open.
#include "AllocationCounter.h"

#include <pthread.h>

#include <cstddef>

namespace ziqtest {
// Counting is off until a scope opens it.
std::atomic<bool> AllocationCounter::counting{false};
std::atomic<int> AllocationCounter::count{0};
std::atomic<unsigned long> AllocationCounter::largest{0};
std::atomic<unsigned long> AllocationCounter::total{0};
std::atomic<int> AllocationCounter::systemCount{0};
std::atomic<unsigned> AllocationCounter::scope{0};
// Nesting depth is kept per thread.
thread_local unsigned AllocationCounter::threadScope = 0;
// Only a thread that sets this flag gets per-thread counts.
thread_local bool ThreadProbe::active = false;
thread_local ThreadProbe::Counts ThreadProbe::counts;
} // namespace ziqtest

#ifndef ZIQ_NO_ALLOCATION_WRAPPERS
using ziqtest::AllocationCounter;
using ziqtest::ThreadProbe;

// A place for a debugger's breakpoint: every allocation or free the probe counts.
extern "C" __attribute__((noinline)) void ziqProbeHit()
{
    // The empty asm keeps the call from being optimised away, so a breakpoint here is hit.
    asm volatile("");
}

extern "C" {
void* __real_malloc(std::size_t size);
// With the linker's --wrap, calls to malloc arrive here, and __real_malloc is the library's own
// malloc.
void* __wrap_malloc(std::size_t size)
{
    AllocationCounter::noteSystem(size);
    if (ThreadProbe::active)
        ++ThreadProbe::counts.systemAllocations, ziqProbeHit();
    return __real_malloc(size);
}

void* __real_calloc(std::size_t n, std::size_t size);
void* __wrap_calloc(std::size_t n, std::size_t size)
{
    // calloc and realloc reach the thread probe but not AllocationCounter.
    if (ThreadProbe::active)
        ++ThreadProbe::counts.systemAllocations, ziqProbeHit();
    return __real_calloc(n, size);
}

void* __real_realloc(void* p, std::size_t size);
void* __wrap_realloc(void* p, std::size_t size)
{
    if (ThreadProbe::active)
        ++ThreadProbe::counts.systemAllocations, ziqProbeHit();
    return __real_realloc(p, size);
}

void __real_free(void* p);
void __wrap_free(void* p)
{
    // Freeing null is not counted.
    if (p && ThreadProbe::active)
        ++ThreadProbe::counts.frees, ziqProbeHit();
    __real_free(p);
}

void* __real__Znwm(std::size_t size);
// _Znwm is operator new(std::size_t); it is counted as a system allocation like malloc.
void* __wrap__Znwm(std::size_t size)
{
    AllocationCounter::noteSystem(size);
    if (ThreadProbe::active)
        ++ThreadProbe::counts.systemAllocations, ziqProbeHit();
    return __real__Znwm(size);
}

void __real__ZdlPv(void* p);
// _ZdlPv and _ZdlPvm are the unsized and sized operator delete.
void __wrap__ZdlPv(void* p)
{
    if (p && ThreadProbe::active)
        ++ThreadProbe::counts.frees, ziqProbeHit();
    __real__ZdlPv(p);
}

void __real__ZdlPvm(void* p, std::size_t size);
void __wrap__ZdlPvm(void* p, std::size_t size)
{
    if (p && ThreadProbe::active)
        ++ThreadProbe::counts.frees, ziqProbeHit();
    __real__ZdlPvm(p, size);
}

void* __real__ZN3ziq25CMemoryBlockPoolAllocator8allocmemEm(unsigned long size);
void* __wrap__ZN3ziq25CMemoryBlockPoolAllocator8allocmemEm(unsigned long size)
{
    // Pool requests go to note, not noteSystem, and do not stop at ziqProbeHit.
    AllocationCounter::note(size);
    if (ThreadProbe::active)
        ++ThreadProbe::counts.poolRequests;
    return __real__ZN3ziq25CMemoryBlockPoolAllocator8allocmemEm(size);
}

void* __real__ZN3ziq25CMemoryBlockPoolAllocator10reallocmemEPvm(void* p, unsigned long size);
void* __wrap__ZN3ziq25CMemoryBlockPoolAllocator10reallocmemEPvm(void* p, unsigned long size)
{
    AllocationCounter::note(size);
    if (ThreadProbe::active)
        ++ThreadProbe::counts.poolRequests;
    return __real__ZN3ziq25CMemoryBlockPoolAllocator10reallocmemEPvm(p, size);
}

// Sample blocks the pools keep: a request like allocmem's, and a block given
// back, which the audio thread must not do any more than free.
void* __real__ZN3ziq25CMemoryBlockPoolAllocator9allocKeptEmPb(unsigned long size, bool* fresh);
void* __wrap__ZN3ziq25CMemoryBlockPoolAllocator9allocKeptEmPb(unsigned long size, bool* fresh)
{
    AllocationCounter::note(size);
    if (ThreadProbe::active)
        ++ThreadProbe::counts.poolRequests;
    return __real__ZN3ziq25CMemoryBlockPoolAllocator9allocKeptEmPb(size, fresh);
}

void __real__ZN3ziq25CMemoryBlockPoolAllocator8freeKeptEPv(void* p);
void __wrap__ZN3ziq25CMemoryBlockPoolAllocator8freeKeptEPv(void* p)
{
    // This counts as a free even when p is null, unlike free.
    if (ThreadProbe::active)
        ++ThreadProbe::counts.frees, ziqProbeHit();
    __real__ZN3ziq25CMemoryBlockPoolAllocator8freeKeptEPv(p);
}

// The pools grow from the page arena, not through malloc: a growth is a
// system allocation.
void* __real__ZN3ziq14CPlatPageArena4takeEm(void* arena, unsigned long bytes);
// The first argument is the arena object, passed through unchanged.
void* __wrap__ZN3ziq14CPlatPageArena4takeEm(void* arena, unsigned long bytes)
{
    AllocationCounter::noteSystem(bytes);
    if (ThreadProbe::active)
        ++ThreadProbe::counts.systemAllocations, ziqProbeHit();
    return __real__ZN3ziq14CPlatPageArena4takeEm(arena, bytes);
}

int __real_pthread_mutex_lock(pthread_mutex_t* m);
int __wrap_pthread_mutex_lock(pthread_mutex_t* m)
{
    if (ThreadProbe::active) {
        ++ThreadProbe::counts.locks;
        // An uncontended lock is counted only as a lock; a failed try is counted as a wait before
        // the call that may block.
        if (pthread_mutex_trylock(m) == 0)
            return 0;
        ++ThreadProbe::counts.lockWaits;
    }
    return __real_pthread_mutex_lock(m);
}

void __real__ZN3ziq13CPlatSpinLock13lockContendedEv(void* lock);
void __wrap__ZN3ziq13CPlatSpinLock13lockContendedEv(void* lock)
{
    // Only contended spin-lock waits come here, so each call is counted as a wait.
    if (ThreadProbe::active)
        ++ThreadProbe::counts.lockWaits;
    __real__ZN3ziq13CPlatSpinLock13lockContendedEv(lock);
}
}
#endif
