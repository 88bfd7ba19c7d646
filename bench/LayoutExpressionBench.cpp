// Propagation through the layout's expression system against a plain loop
// computing the same values: a long chain (each variable one more than the
// one before) and a wide fan-out (many readers of one variable).
#include <benchmark/benchmark.h>

#include <vector>

#include "UI/Layout/CExpressionSystem.h"

namespace {

using ES = ziq::CExpressionSystem;

// Owners in groups, as the areas of a window own their variables.
constexpr int VariablesPerOwner = 25;

// Each byte of storage stands for one owner of 25 variables, and its address is passed as the
// owner. For example, 200 variables give 9 bytes, and variable 199 maps to byte 7.
struct Owners {
    std::vector<char> storage;
    explicit Owners(int variables) : storage(size_t(variables / VariablesPerOwner + 1)) {}
    void* of(int i) { return &storage[size_t(i / VariablesPerOwner)]; }
};

// Taking the update list and releasing it clears the pending updates, so they do not pile up
// across iterations.
void drainUpdates(ES& es)
{
    es.releaseTakenList(es.takeList(ES::UpdateList));
}

// The chain stays within the system's propagation depth (200 levels).
void ExpressionChain_ours(benchmark::State& state)
{
    int const n = int(state.range(0));
    ES es;
    Owners owners(n);
    std::vector<int> vars;
    // registerVariable writes the address of the variable's value through this argument; last
    // keeps the address for the final variable in the chain.
    const float* value;
    const float* last = nullptr;
    for (int i = 0; i < n; ++i) {
        vars.push_back(es.registerVariable(owners.of(i), value));
        last = value;
    }
    int const one = es.registerConstant(1);
    for (int i = 1; i < n; ++i) {
        // The elements are in postfix order (variable i-1, the constant 1, add), so variable i
        // always equals variable i-1 plus one.
        ES::CExpression e;
        e.addElement(ES::OpVariable);
        e.addElement(vars[size_t(i - 1)]);
        e.addElement(ES::OpConstant);
        e.addElement(one);
        e.addElement(ES::OpAdd);
        es.assignExpression(vars[size_t(i)], e);
    }
    // Draining the updates left by the setup keeps them out of the first timed iteration.
    drainUpdates(es);
    float start = 0;
    for (auto _ : state) {
        // Toggling start between 0 and 1 makes every assignment a change that has to propagate.
        start = start == 0 ? 1 : 0;
        es.assignPermanentValue(vars[0], start);
        benchmark::DoNotOptimize(*last);
        drainUpdates(es);
    }
    // The end of the chain must equal start plus n-1; for example, with n = 200 and start = 1 it
    // must be 200.
    if (*last != start + float(n - 1))
        state.SkipWithError("chain did not propagate to its end");
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void ExpressionChain_base(benchmark::State& state)
{
    int const n = int(state.range(0));
    std::vector<float> values(size_t(n), 0.0f);
    float start = 0;
    for (auto _ : state) {
        start = start == 0 ? 1 : 0;
        values[0] = start;
        for (int i = 1; i < n; ++i)
            values[size_t(i)] = values[size_t(i - 1)] + 1.0f;
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void ExpressionFanOut_ours(benchmark::State& state)
{
    int const n = int(state.range(0));
    ES es;
    // There is one owner slot for the source and one for each of the n readers.
    Owners owners(n + 1);
    const float* value;
    int const source = es.registerVariable(owners.of(0), value);
    int factors[7];
    // The constants 1 to 7 are reused across readers in turn.
    for (int k = 0; k < 7; ++k)
        factors[k] = es.registerConstant(k + 1);
    int const one = es.registerConstant(1);
    const float* lastReader = nullptr;
    // Reader i is set to source times (i % 7 + 1) plus one.
    for (int i = 0; i < n; ++i) {
        int const v = es.registerVariable(owners.of(i + 1), lastReader);
        ES::CExpression e;
        e.addElement(ES::OpVariable);
        e.addElement(source);
        e.addElement(ES::OpConstant);
        e.addElement(factors[i % 7]);
        e.addElement(ES::OpMultiply);
        e.addElement(ES::OpConstant);
        e.addElement(one);
        e.addElement(ES::OpAdd);
        es.assignExpression(v, e);
    }
    drainUpdates(es);
    float start = 0;
    for (auto _ : state) {
        start = start == 0 ? 1 : 0;
        es.assignPermanentValue(source, start);
        benchmark::DoNotOptimize(*lastReader);
        drainUpdates(es);
    }
    // The last reader is n-1; for example, with n = 1000, 999 % 7 is 5, so the factor is 6 and the
    // expected value is start × 6 + 1.
    if (*lastReader != start * float((n - 1) % 7 + 1) + 1)
        state.SkipWithError("fan-out did not reach its readers");
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void ExpressionFanOut_base(benchmark::State& state)
{
    int const n = int(state.range(0));
    std::vector<float> values(size_t(n), 0.0f);
    std::vector<float> factors(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        factors[size_t(i)] = float(i % 7 + 1);
    float start = 0;
    for (auto _ : state) {
        start = start == 0 ? 1 : 0;
        // Marking start as used stops the compiler from folding the loop over a value it can
        // predict.
        benchmark::DoNotOptimize(start);
        for (int i = 0; i < n; ++i)
            values[size_t(i)] = start * factors[size_t(i)] + 1.0f;
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

} // namespace

// The chain lengths are 50 and 200, and 200 sits right at the propagation depth limit noted above.
BENCHMARK(ExpressionChain_ours)->Arg(50)->Arg(200);
BENCHMARK(ExpressionChain_base)->Arg(50)->Arg(200);
BENCHMARK(ExpressionFanOut_ours)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ExpressionFanOut_base)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
