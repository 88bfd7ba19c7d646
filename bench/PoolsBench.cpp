// Pool allocator and string throughput against the system heap.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CString.h"

using ziq::CMemoryBlockPoolAllocator;

static void AllocFreePool(benchmark::State& state)
{
    unsigned long size = static_cast<unsigned long>(state.range(0));
    for (auto _ : state) {
        void* p = CMemoryBlockPoolAllocator::allocmem(size);
        benchmark::DoNotOptimize(p);
        CMemoryBlockPoolAllocator::freemem(p);
    }
}
BENCHMARK(AllocFreePool)->Arg(16)->Arg(256)->Arg(4080)->Arg(8192);

static void AllocFreeMalloc(benchmark::State& state)
{
    size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = malloc(size);
        benchmark::DoNotOptimize(p);
        free(p);
    }
}
BENCHMARK(AllocFreeMalloc)->Arg(16)->Arg(256)->Arg(4080)->Arg(8192);

// Many live blocks at once: what a tree of objects does at start-up.
static void BurstPool(benchmark::State& state)
{
    std::vector<void*> blocks(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        for (auto& b : blocks)
            b = CMemoryBlockPoolAllocator::allocmem(48);
        for (auto* b : blocks)
            CMemoryBlockPoolAllocator::freemem(b);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BurstPool)->Arg(1024)->Arg(65536);

static void BurstPoolThreaded(benchmark::State& state)
{
    std::vector<void*> blocks(1024);
    for (auto _ : state) {
        for (auto& b : blocks)
            b = CMemoryBlockPoolAllocator::allocmem(48);
        for (auto* b : blocks)
            CMemoryBlockPoolAllocator::freemem(b);
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BurstPoolThreaded)->Threads(1)->Threads(4);

static void StringAppend(benchmark::State& state)
{
    for (auto _ : state) {
        ziq::CString s;
        for (int i = 0; i < state.range(0); ++i)
            s += 'x';
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(StringAppend)->Arg(16)->Arg(4096);

// Size classes on several threads at once: each thread allocates and frees in
// a class of its own. Neighbouring classes (ours) against classes four apart
// (base) shows whether neighbouring descriptors share cache lines.
namespace {

void churnClass(benchmark::State& state, int cls)
{
    unsigned long const size = static_cast<unsigned long>(cls + 1) * 16;
    void* blocks[8];
    for (auto _ : state) {
        for (auto& b : blocks)
            b = CMemoryBlockPoolAllocator::allocmem(size);
        benchmark::DoNotOptimize(blocks[0]);
        for (auto* b : blocks)
            CMemoryBlockPoolAllocator::freemem(b);
    }
    state.SetItemsProcessed(state.iterations() * 8);
}

void PoolClasses_ours(benchmark::State& state)
{
    churnClass(state, 40 + state.thread_index());
}

void PoolClasses_base(benchmark::State& state)
{
    churnClass(state, 40 + 4 * state.thread_index());
}

// Every thread on one shared class (ours) against a class of its own (base):
// the cost of the shared free list under contention.
void PoolSharedClass_ours(benchmark::State& state)
{
    churnClass(state, 100);
}

void PoolSharedClass_base(benchmark::State& state)
{
    churnClass(state, 120 + 4 * state.thread_index());
}

} // namespace

BENCHMARK(PoolClasses_ours)->Threads(2)->Threads(8)->UseRealTime();
BENCHMARK(PoolClasses_base)->Threads(2)->Threads(8)->UseRealTime();
BENCHMARK(PoolSharedClass_ours)->Threads(1)->Threads(2)->Threads(8)->UseRealTime();
BENCHMARK(PoolSharedClass_base)->Threads(1)->Threads(2)->Threads(8)->UseRealTime();
