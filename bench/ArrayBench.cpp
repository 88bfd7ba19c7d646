// Copying arrays of plain values: CArray against std::vector.
#include <benchmark/benchmark.h>

#include <vector>

#include "Core/Containers/CArray.h"

namespace {

void CopyIntArray_ours(benchmark::State& state)
{
    // The source is filled with 0..n-1 before the timed loop, so each iteration times only the
    // copy construction.
    ziq::CArray<int, 32> a;
    for (int i = 0; i < state.range(0); ++i)
        a.add(i);
    for (auto _ : state) {
        ziq::CArray<int, 32> b(a);
        // Taking the first element's address keeps the copy from being optimised away; index 0
        // exists since every argument is at least 10000.
        benchmark::DoNotOptimize(&b[0]);
    }
    // Bytes per iteration are n ints, e.g. 10000 × 4 = 40000, so both sides report comparable
    // throughput.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * int64_t(sizeof(int)));
}

void CopyIntArray_base(benchmark::State& state)
{
    std::vector<int> a;
    for (int i = 0; i < state.range(0); ++i)
        a.push_back(i);
    for (auto _ : state) {
        std::vector<int> b(a);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * int64_t(sizeof(int)));
}

// Assignment into an array that already has the room.
void AssignIntArray_ours(benchmark::State& state)
{
    ziq::CArray<int, 32> a;
    for (int i = 0; i < state.range(0); ++i)
        a.add(i);
    // b already holds n items, so each timed assignment overwrites existing storage; these pairs
    // report no byte count.
    ziq::CArray<int, 32> b(a);
    for (auto _ : state) {
        b = a;
        benchmark::DoNotOptimize(&b[0]);
    }
}

void AssignIntArray_base(benchmark::State& state)
{
    std::vector<int> a;
    for (int i = 0; i < state.range(0); ++i)
        a.push_back(i);
    std::vector<int> b(a);
    for (auto _ : state) {
        b = a;
        benchmark::DoNotOptimize(b.data());
    }
}

} // namespace

// Three sizes growing tenfold give the summary its growth column.
BENCHMARK(CopyIntArray_ours)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyIntArray_base)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(AssignIntArray_ours)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(AssignIntArray_base)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
