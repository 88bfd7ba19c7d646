// What this machine's memory lets the reverb's rings cost, with no reverb
// in it: `instances` sets of 48 rings of 64-bit samples, the default
// program's operators at 48 kHz (3 ring blocks of 2177 samples, an output
// tap 4400 samples back and a feedback tap 5300 back: 2.4 MB a set), each
// host block of 128 samples reading both taps of every ring and writing
// its head, one set after the other as a host runs its instances. The
// counter ms_per_instance_s is the time one set takes for a second of audio
// at 48 kHz: at 1 set the rings stay in the caches; at 32 the taps and the
// heads miss them, and the figure is the floor that memory alone puts under
// the CPU of an instance, with stores as the loop kernels make them
// (Plain: whole 512-bit registers where the processor has AVX-512, as the
// fused kernels store them, else the baseline's). PlainAhead also asks for
// each ring's next block as it leaves the ring. StreamedAhead writes whole aligned lines past the caches, which
// skips the read a plain store makes of a line it does not hold: the best a
// loop kernel that aligned its steps and summed its outputs before they
// left the caches could reach (AVX-512 only).
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <sys/mman.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr int RingTrafficRings = 48;
constexpr int RingTrafficLength = 3 * 2177; // samples a ring holds
constexpr int RingTrafficOutput = 4400;     // samples the output tap lies back
constexpr int RingTrafficLoop = 5300;       // samples the feedback tap lies back
constexpr int RingTrafficBlock = 128;
constexpr double RingTrafficRate = 48000;

class RingTrafficMemory {
public:
    explicit RingTrafficMemory(size_t bytes_) : bytes(bytes_)
    {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return;
        madvise(p, bytes, MADV_HUGEPAGE);
        std::memset(p, 0, bytes);
        data = static_cast<double*>(p);
    }
    ~RingTrafficMemory()
    {
        if (data)
            munmap(data, bytes);
    }
    RingTrafficMemory(const RingTrafficMemory&) = delete;
    RingTrafficMemory& operator=(const RingTrafficMemory&) = delete;

    size_t bytes;
    double* data = nullptr;
};

// The thread's CPU time: on a shared machine the wall clock also counts the
// time other jobs held the core, while stalls on memory stay in this one.
double ringTrafficCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

enum class RingStore { Plain, PlainAhead, StreamedAhead };

// Where a span of a block starting `back` samples behind the head lies;
// spans stay whole, so a ring's length need not be a multiple of a block.
int ringTrafficSpan(int head, int back)
{
    const int at = (head + RingTrafficLength - back) % RingTrafficLength;
    return at + RingTrafficBlock <= RingTrafficLength ? at : 0;
}

void ringTrafficPlain(double* to, const double* loop, const double* output, double* sum)
{
    for (int i = 0; i < RingTrafficBlock; ++i) {
        to[i] = loop[i] * 0.7 + 1e-3;
        sum[i] += output[i] * 0.25;
    }
}

// The fused kernels' loads and stores: plain 512-bit ones.
__attribute__((target("avx512f"))) void ringTrafficPlain512(double* to, const double* loop, const double* output,
                                                            double* sum)
{
    const __m512d gain = _mm512_set1_pd(0.7), noise = _mm512_set1_pd(1e-3), share = _mm512_set1_pd(0.25);
    for (int i = 0; i < RingTrafficBlock; i += 8) {
        _mm512_storeu_pd(to + i, _mm512_add_pd(_mm512_mul_pd(_mm512_loadu_pd(loop + i), gain), noise));
        _mm512_storeu_pd(sum + i,
                         _mm512_add_pd(_mm512_loadu_pd(sum + i), _mm512_mul_pd(_mm512_loadu_pd(output + i), share)));
    }
}

__attribute__((target("avx512f"))) void ringTrafficStreamed(double* to, const double* loop, const double* output,
                                                            double* sum)
{
    const __m512d gain = _mm512_set1_pd(0.7), noise = _mm512_set1_pd(1e-3), share = _mm512_set1_pd(0.25);
    for (int i = 0; i < RingTrafficBlock; i += 8) {
        _mm512_stream_pd(to + i, _mm512_add_pd(_mm512_mul_pd(_mm512_loadu_pd(loop + i), gain), noise));
        _mm512_storeu_pd(sum + i,
                         _mm512_add_pd(_mm512_loadu_pd(sum + i), _mm512_mul_pd(_mm512_loadu_pd(output + i), share)));
    }
}

void ringTrafficAsk(const double* p, bool write)
{
    for (int i = 0; i < RingTrafficBlock; i += 8) {
        if (write)
            __builtin_prefetch(p + i, 1, 3);
        else
            __builtin_prefetch(p + i, 0, 3);
    }
}

void runRingTraffic(benchmark::State& state, RingStore store)
{
    if (store == RingStore::StreamedAhead && !__builtin_cpu_supports("avx512f")) {
        state.SkipWithError("no AVX-512");
        return;
    }
    // Timed at the store width of the kernels the rings are modelled on.
    const auto plain = __builtin_cpu_supports("avx512f") ? ringTrafficPlain512 : ringTrafficPlain;
    const int instances = static_cast<int>(state.range(0));
    const int rings = instances * RingTrafficRings;
    // Rings a whole number of lines long, so streamed heads stay aligned.
    constexpr size_t Stride = (RingTrafficLength + 7) / 8 * 8;
    RingTrafficMemory memory(size_t(rings) * Stride * sizeof(double));
    if (!memory.data) {
        state.SkipWithError("no memory");
        return;
    }
    alignas(64) double sum[RingTrafficBlock] = {};
    int head = 0;
    double elapsed = 0;
    for (auto _ : state) {
        const double start = ringTrafficCpuSeconds();
        const int write = ringTrafficSpan(head, 0) / 8 * 8;
        const int output = ringTrafficSpan(head, RingTrafficOutput);
        const int loop = ringTrafficSpan(head, RingTrafficLoop);
        const int next = write + RingTrafficBlock;
        for (int r = 0; r < rings; ++r) {
            double* ring = memory.data + size_t(r) * Stride;
            if (store == RingStore::StreamedAhead)
                ringTrafficStreamed(ring + write, ring + loop, ring + output, sum);
            else
                plain(ring + write, ring + loop, ring + output, sum);
            if (store != RingStore::Plain) {
                ringTrafficAsk(ring + ringTrafficSpan(next, RingTrafficOutput), false);
                ringTrafficAsk(ring + ringTrafficSpan(next, RingTrafficLoop), false);
                if (store == RingStore::PlainAhead)
                    ringTrafficAsk(ring + ringTrafficSpan(next, 0) / 8 * 8, true);
            }
        }
        if (store == RingStore::StreamedAhead)
            _mm_sfence();
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
        elapsed += ringTrafficCpuSeconds() - start;
        head = next % RingTrafficLength;
    }
    const double blocks = double(state.iterations());
    // Two taps read and the head written, per ring and frame.
    state.SetBytesProcessed(int64_t(blocks * rings * RingTrafficBlock * 3 * sizeof(double)));
    // Blocks in a second of audio, at the mean CPU time a block took, shared
    // among the instances.
    const double blockSeconds = elapsed / blocks;
    state.counters["ms_per_instance_s"] = RingTrafficRate / RingTrafficBlock * blockSeconds * 1e3 / instances;
}

void RingTrafficPlain(benchmark::State& state)
{
    runRingTraffic(state, RingStore::Plain);
}
void RingTrafficPlainAhead(benchmark::State& state)
{
    runRingTraffic(state, RingStore::PlainAhead);
}
void RingTrafficStreamedAhead(benchmark::State& state)
{
    runRingTraffic(state, RingStore::StreamedAhead);
}

} // namespace

BENCHMARK(RingTrafficPlain)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(RingTrafficPlainAhead)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(RingTrafficStreamedAhead)->Arg(1)->Arg(8)->Arg(32);
