// Computed lists asked item by item, as buttons and popups ask them: the
// value and the disabled flag of every item of a 5,000-item list. The
// cache makes one generation answer all the queries; the figures are the
// cost of one query, with the generations counted beside them.
#include <benchmark/benchmark.h>

#include "Core/Text/CString.h"
#include "UI/Params/CDynList.h"

namespace {

constexpr int DynListBenchItems = 5000;

// Every item has a value; every seventh is disabled.
class CDynListBenchProvider : public ziq::CDynList {
public:
    void generateList(int listId, ziq::CStructArray<ziq::CString, 32>& items) override
    {
        ++generations;
        for (int i = 0; i < DynListBenchItems; ++i) {
            CListItem& record = touchItem(listId, i);
            record.value = i * 3;
            record.isDisabled = i % 7 == 0;
            items.add(ziq::CString::itos(i));
        }
    }
    int generations = 0;
};

// Each pass starts from a list just generated for display, then asks every
// item's value (state.range(0) == 0) or disabled flag (== 1).
void DynListQueries(benchmark::State& state)
{
    bool const disabled = state.range(0) != 0;
    CDynListBenchProvider list;
    ziq::CStructArray<ziq::CString, 32> items;
    long long sum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        list.getListItems(0, items, false);
        state.ResumeTiming();
        for (int i = 0; i < DynListBenchItems; ++i)
            sum += disabled ? int(list.getIsListItemDisabled(0, i)) : list.getListItemValue(0, i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * DynListBenchItems);
    state.counters["generations/pass"] = double(list.generations) / double(state.iterations());
    state.counters["query"] = benchmark::Counter(double(state.iterations() * DynListBenchItems),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A list never shown: the first query generates it, the others read the
// cache. The figure per query includes that one generation.
void DynListQueriesCold(benchmark::State& state)
{
    long long sum = 0;
    int generations = 0;
    for (auto _ : state) {
        CDynListBenchProvider list;
        for (int i = 0; i < DynListBenchItems; ++i)
            sum += list.getListItemValue(0, i) + int(list.getIsListItemDisabled(0, i));
        generations += list.generations;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 2 * DynListBenchItems);
    state.counters["generations/pass"] = double(generations) / double(state.iterations());
}

} // namespace

BENCHMARK(DynListQueries)->Arg(0)->Arg(1)->ArgName("disabled");
BENCHMARK(DynListQueriesCold);
