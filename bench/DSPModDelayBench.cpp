// Delay-line throughput in samples per second: the reverb operators' shape
// (block 2000, fade 441, a feedback loop of some thousand samples).
#include <benchmark/benchmark.h>

#include <vector>

#include "Audio/DSP/CDSPModDelay.h"
#include "Audio/DSP/CQDLAXContext.h"

using ziq::CDSPModDelay;
using ziq::CQDLAXContext;

namespace {

// Plain runs the line without a feedback loop. Feedback adds a 3087-sample loop with gain 0.898.
// FeedbackFading also moves that loop's delay back and forth between 3087 and 3100 during the
// timed loop.
enum Mode { Plain, Feedback, FeedbackFading };

// state.range(0) is the host block length passed to each process call. The line is built with a
// block of 2000 and a fade of 441, and its output tap is set to 2205 samples at 0.5.
void runDelay(benchmark::State& state, Mode mode)
{
    const int hostBlock = static_cast<int>(state.range(0));
    CQDLAXContext context;
    CDSPModDelay line;
    line.init(context.getBlockManager(0), 2000, 441, false, 0);
    if (mode != Plain)
        line.enableFeedback(3087, 0.898);
    line.getOutputTap().setDelayAndFeedback(2205, 0.5);
    std::vector<double> in(static_cast<size_t>(hostBlock), 0.0), out(in.size());
    // One untimed call sends a unit impulse into the line, so the delay and any feedback loop hold
    // a signal before timing starts; from then on each timed block starts with a 1e-3 sample.
    in[0] = 1.0;
    line.process(in.data(), out.data(), hostBlock);
    in[0] = 1e-3;
    int turn = 0;
    for (auto _ : state) {
        // A new feedback target is set only when the tap's queuedDelay is -1, so no change is
        // queued over a pending one; odd turns pick 3100 and even turns 3087.
        if (mode == FeedbackFading && line.getFeedbackTap().queuedDelay == -1)
            line.getFeedbackTap().setDelayAndFeedback((++turn & 1) ? 3100 : 3087, 0.898);
        line.process(in.data(), out.data(), hostBlock);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Items are samples, so the reported rate is samples per second; for example, 1000 iterations
    // at block 512 count 512,000 items.
    state.SetItemsProcessed(state.iterations() * hostBlock);
    state.SetLabel("items = samples");
}

void DelayPlain(benchmark::State& state)
{
    runDelay(state, Plain);
}
void DelayFeedbackLoop(benchmark::State& state)
{
    runDelay(state, Feedback);
}
void DelayFeedbackLoopFading(benchmark::State& state)
{
    runDelay(state, FeedbackFading);
}

} // namespace

BENCHMARK(DelayPlain)->Arg(64)->Arg(512);
BENCHMARK(DelayFeedbackLoop)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(DelayFeedbackLoopFading)->Arg(64)->Arg(512);
