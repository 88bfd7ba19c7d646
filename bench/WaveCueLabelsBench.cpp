// Reading a WAVE file whose labels name many cue points: the reader (_ours)
// finds each label's cue through an index, so a file of ten times the cues
// takes about ten times as long. The baseline (_base) is the matching alone
// as a search of every cue for each label, the way it grew with the square
// of the count. The argument is the number of cues (and of labels).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Core/Streams/CMemoryReader.h"
#include "Other/Wave/CWaveFile.h"
#include "Other/Wave/WaveTestSupport.h"

using namespace ziq;

namespace {

// The cue ids in a scrambled order, the labels from the last id down.
unsigned cueId(int i, int count)
{
    return unsigned((long long)i * 7919 % count) + 1;
}

std::string labelledFile(int count)
{
    ziqtest::WaveBytes cues, labels;
    cues.u32(unsigned(count));
    for (int i = 0; i < count; ++i)
        cues.u32(cueId(i, count)).u32(unsigned(i)).tag("data").u32(0).u32(0).u32(0);
    labels.tag("adtl");
    for (int id = count; id >= 1; --id)
        labels.raw(ziqtest::chunk("labl", ziqtest::WaveBytes().u32(unsigned(id)).raw("cue").u8(0).s));
    return ziqtest::pcm16File({0}, ziqtest::chunk("cue ", cues.s) + ziqtest::chunk("LIST", labels.s));
}

void WaveCueLabels_ours(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::string file = labelledFile(count);
    for (auto _ : state) {
        CMemoryReader memory(file.data(), static_cast<int>(file.size()));
        CWaveFile wave;
        if (wave.loadStream(memory) != 0 || wave.cuePoints.getItemCount() != count) {
            state.SkipWithError("the file did not load");
            return;
        }
        benchmark::DoNotOptimize(wave.cuePoints[0].label.getLength());
    }
}

void WaveCueLabels_base(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<long long> ids(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        ids[static_cast<size_t>(i)] = cueId(i, count);
    for (auto _ : state) {
        long long found = 0;
        for (int id = count; id >= 1; --id) {
            for (long long cue : ids) {
                if (cue == id) {
                    ++found;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(found);
    }
}

} // namespace

BENCHMARK(WaveCueLabels_ours)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(WaveCueLabels_base)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
