// The records of a control surface's CSV import of (x, y) points, from a
// table sorted by x as the import sorts it: ours (the backward scan stops at
// the first farther point) against the plain scan over every record built
// before (the baseline, only at the two smaller sizes: it grows with the
// square of the rows). Every tenth row lies within 0.01 of the one before
// and replaces it; the capacity holds every row, so all of them are read.
#include <benchmark/benchmark.h>

#include <climits>

#include "Core/Text/CCSVTable.h"
#include "UI/Controls/Surface/ControlSurfaceCSVPlain.h"
#include "UI/Controls/Surface/CPointData.h"

using namespace ziq;

namespace {

using CSVBenchRecords = CStructArray<CControlSurfaceEvents::CPointData, 32>;

void csvBenchTable(CCSVTable& table, int rows)
{
    double const step = 19900.0 / rows;
    double x = 50.0;
    for (int i = 0; i < rows; ++i) {
        int const row = table.addRow();
        x += i % 10 == 9 ? 0.004 : step;
        table.addValue(row, 0, CString::ftos(x, 4));
        table.addValue(row, 1, CString::ftos((i % 48) - 24.0, 2));
    }
    table.sortBy(0, true);
}

void CSVPointRecords_ours(benchmark::State& state)
{
    CCSVTable table;
    csvBenchTable(table, int(state.range(0)));
    for (auto _ : state) {
        CSVBenchRecords records;
        CControlSurfaceEvents::CPointData::readRecords(table, CControlSurfaceEvents::CSVFormatXY, 0.0, INT_MAX,
                                                       records);
        benchmark::DoNotOptimize(records.getItemCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void CSVPointRecords_base(benchmark::State& state)
{
    CCSVTable table;
    csvBenchTable(table, int(state.range(0)));
    for (auto _ : state) {
        CSVBenchRecords records;
        ziqtest::plainCSVPointRecords(table, CControlSurfaceEvents::CSVFormatXY, 0.0, INT_MAX, records);
        benchmark::DoNotOptimize(records.getItemCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(CSVPointRecords_ours)->Arg(20000)->Arg(80000)->Arg(320000)->Unit(benchmark::kMillisecond);
BENCHMARK(CSVPointRecords_base)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);
