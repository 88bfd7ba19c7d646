// A ruler's update: ticks, hairlines and labels of one axis, linear (-24 to
// 24 in steps of 1 and 3) and logarithmic (20 Hz to 20 kHz), over 300 and
// 1,200 pixels, as every layout of a ruled view recomputes them.
#include <benchmark/benchmark.h>

#include "UI/Controls/Rulers/CRulerCalc.h"

namespace {

void rulerCalcBenchSetUp(ziq::CRulerCalc& calc, bool isLog, double pixels)
{
    calc.coordStart = 0;
    calc.coordEnd = pixels - 1;
    calc.labelFormat = "%.0f";
    calc.labelSize = 13;
    calc.minStepSpacing = 15.6;
    calc.isLogarithmic = isLog;
    calc.minValue = isLog ? 20 : -24;
    calc.maxValue = isLog ? 20000 : 24;
    calc.steppingItems.add(ziq::CRulerCalc::CRulerSteppingItem{1, 1, 6});
    calc.steppingItems.add(ziq::CRulerCalc::CRulerSteppingItem{3, 3, 12});
}

void RulerUpdatePositions_linear(benchmark::State& state)
{
    ziq::CRulerCalc calc;
    rulerCalcBenchSetUp(calc, false, double(state.range(0)));
    for (auto _ : state) {
        calc.updatePositions(true);
        benchmark::DoNotOptimize(calc.labels.getItemCount());
    }
    state.counters["labels"] = calc.labels.getItemCount();
}

void RulerUpdatePositions_log(benchmark::State& state)
{
    ziq::CRulerCalc calc;
    rulerCalcBenchSetUp(calc, true, double(state.range(0)));
    for (auto _ : state) {
        calc.updatePositions(true);
        benchmark::DoNotOptimize(calc.labels.getItemCount());
    }
    state.counters["labels"] = calc.labels.getItemCount();
}

} // namespace

BENCHMARK(RulerUpdatePositions_linear)->Arg(300)->Arg(1200);
BENCHMARK(RulerUpdatePositions_log)->Arg(300)->Arg(1200);
