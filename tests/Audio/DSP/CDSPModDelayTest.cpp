#include "Audio/DSP/CDSPModDelay.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "Audio/DSP/CQDLAXContext.h"
#include "Audio/DelayReference.h"

using namespace ziq;
using ziqtest::DelayReference;

namespace {

// A line and its reference, driven alike; every output is compared exactly.
class DelayPair {
public:
    explicit DelayPair(CDSPBlockManager* m) : manager(m) {}

    // reach > 0: the line reserves a ring for that much delay.
    void init(int L, int X, bool fillFromInput = false, int minimumCapacity = 0, int reach = 0)
    {
        line.init(manager, L, X, fillFromInput, minimumCapacity);
        ref.init(L, X, fillFromInput, minimumCapacity);
        if (reach > 0) {
            line.reserveBlocks(reach);
            reservedBlocks = line.getReservedBlockCount();
        }
    }
    void enableFeedback(int delay, double gain)
    {
        line.enableFeedback(delay, gain);
        ref.enableFeedback(delay, gain);
    }
    void setOutput(int delay)
    {
        line.getOutputTap().setDelayAndFeedback(delay, 0.5);
        ref.set(ref.out, delay, 0.5);
    }
    void setFeedback(int delay, double gain)
    {
        line.getFeedbackTap().setDelayAndFeedback(delay, gain);
        ref.set(ref.fb, delay, gain);
    }
    void clear()
    {
        line.clear();
        ref.clear();
    }
    // Runs n samples of the signal in calls of `chunk` samples (0: random
    // sizes), in place every other call.
    void run(int n, int chunk = 0)
    {
        while (n > 0) {
            int c = chunk > 0 ? chunk : 1 + int(rng() % 700);
            c = std::min(c, n);
            std::vector<double> in(size_t(c) + 1), got(size_t(c) + 1), want(size_t(c) + 1);
            for (int i = 0; i < c; ++i)
                in[i] = signal(rng);
            ref.process(in.data(), want.data(), c);
            if (calls++ % 2) {
                got = in;
                line.process(got.data(), got.data(), c);
            } else {
                line.process(in.data(), got.data(), c);
            }
            for (int i = 0; i < c; ++i) {
                if (got[i] != want[i]) {
                    ADD_FAILURE() << "sample " << produced + i << ": " << got[i] << " want " << want[i];
                    mismatches++;
                    if (mismatches > 5)
                        return;
                }
            }
            produced += c;
            n -= c;
            EXPECT_EQ(line.getBlockCount(), ref.blockCount);
            // A reserved line neither takes nor gives back a block.
            if (reservedBlocks > 0) {
                EXPECT_EQ(line.getReservedBlockCount(), reservedBlocks);
            }
        }
    }

    CDSPBlockManager* manager;
    CDSPModDelay line;
    DelayReference ref;
    std::mt19937 rng{1};
    std::uniform_real_distribution<double> signal{-1.0, 1.0};
    long produced = 0;
    int calls = 0;
    int mismatches = 0;
    int reservedBlocks = 0;
};

class CDSPModDelayTest : public ::testing::Test {
protected:
    CQDLAXContext context;
    CDSPBlockManager* manager = context.getBlockManager(0);
};

} // namespace

TEST_F(CDSPModDelayTest, InitMakesARestingClearedRing)
{
    CDSPModDelay line;
    line.init(manager, 64, 32, false, 1000);
    EXPECT_EQ(line.getBlockCount(), (64 + 1000 + 255) / 64);
    EXPECT_EQ(line.getRingBase(), line.getBlockCount() * 64);
    EXPECT_EQ(line.getWriteCounter(), line.getRingBase());
    EXPECT_TRUE(line.isCleared());
    EXPECT_EQ(line.getInnerLoop(), &CDSPModDelay::processInner);
    for (int i = 0; i < line.getBlockCount(); ++i)
        EXPECT_FALSE(line.getBlock(i)); // blocks come when first reached

    CDSPModDelay small;
    small.init(manager, 2000, 441, false, 0);
    EXPECT_EQ(small.getBlockCount(), 1);
}

TEST_F(CDSPModDelayTest, PlainDelaysMatchTheReference)
{
    for (int delay : {0, 1, 63, 64, 100, 1000}) {
        SCOPED_TRACE(delay);
        DelayPair p(manager);
        p.init(64, 32);
        p.setOutput(delay); // cleared: at once
        EXPECT_FALSE(p.line.getOutputTap().fading);
        p.run(5000);
    }
}

TEST_F(CDSPModDelayTest, DelayZeroPassesTheInputThrough)
{
    CDSPModDelay line;
    line.init(manager, 16, 8, false, 0);
    std::vector<double> in(100), out(100);
    for (int i = 0; i < 100; ++i)
        in[i] = i + 1;
    line.process(in.data(), out.data(), 100);
    EXPECT_EQ(out, in);
}

// The longest delay a ring holds is its length less the margin; a cleared
// line reads the fill value until the signal has come through.
TEST_F(CDSPModDelayTest, LongestDelayAndFillValue)
{
    CDSPModDelay line;
    line.init(manager, 64, 32, true, 0);
    line.getOutputTap().setDelayAndFeedback(64 * 10 - 256, 0.5);
    ASSERT_EQ(line.getBlockCount(), 10);
    const int d = 64 * 10 - 256;
    std::vector<double> in(2000), out(2000);
    for (int i = 0; i < 2000; ++i)
        in[i] = 7.0 + i;
    line.process(in.data(), out.data(), 2000);
    EXPECT_EQ(line.getFillValue(), 7.0); // the first input sample
    for (int i = 0; i < d; ++i)
        ASSERT_EQ(out[i], 7.0) << i;
    for (int i = d; i < 2000; ++i)
        ASSERT_EQ(out[i], in[i - d]) << i;
    EXPECT_EQ(line.getBlockCount(), 10);

    // Without the flag unwritten history reads 0.
    line.init(manager, 64, 32, false, 0);
    line.getOutputTap().setDelayAndFeedback(10, 0.5);
    line.process(in.data(), out.data(), 20);
    EXPECT_EQ(out[9], 0.0);
    EXPECT_EQ(out[10], in[0]);
}

TEST_F(CDSPModDelayTest, ClearDropsTheSignalAndEndsFades)
{
    DelayPair p(manager);
    p.init(100, 50, true);
    p.setOutput(300);
    p.run(1000);
    p.setOutput(500); // fades
    p.run(20);
    p.setOutput(700); // queued
    EXPECT_EQ(p.line.getOutputTap().queuedDelay, 700);
    p.clear();
    EXPECT_FALSE(p.line.getOutputTap().fading);
    EXPECT_EQ(p.line.getOutputTap().delay, 700);
    EXPECT_EQ(p.line.getWriteCounter(), p.line.getRingBase());
    EXPECT_TRUE(p.line.isCleared());
    p.run(2000);
    // A block of no samples leaves a clear in force.
    p.clear();
    p.line.process(nullptr, nullptr, 0);
    EXPECT_TRUE(p.line.isCleared());
}

TEST_F(CDSPModDelayTest, FeedbackWithoutFadesIsTheExactRecursion)
{
    for (int fbDelay : {1, 2, 37, 255, 256, 1000}) {
        SCOPED_TRACE(fbDelay);
        DelayPair p(manager);
        p.init(64, 32);
        p.enableFeedback(fbDelay, 0.7);
        EXPECT_EQ(p.line.getInnerLoop(), &CDSPModDelay::processInnerFB);
        p.setOutput(fbDelay / 2 + 3);
        p.run(6000);
    }
}

// While cleared a change is at once; after audio has run it fades over the
// fade length, weighing the new signal 0.5 - 0.5 cos(i pi / X).
TEST_F(CDSPModDelayTest, ChangesFadeOnceAudioHasRun)
{
    DelayPair p(manager);
    p.init(64, 100);
    p.setOutput(50);
    EXPECT_FALSE(p.line.getOutputTap().fading);
    p.run(500);
    p.setOutput(120);
    EXPECT_TRUE(p.line.getOutputTap().fading);
    EXPECT_EQ(p.line.getInnerLoop(), &CDSPModDelay::processInnerX);
    p.run(99, 33);
    EXPECT_TRUE(p.line.getOutputTap().fading);
    p.run(1, 1);
    EXPECT_FALSE(p.line.getOutputTap().fading);
    EXPECT_EQ(p.line.getInnerLoop(), &CDSPModDelay::processInner);
    p.run(2000);

    // The weights themselves, with a constant old and new signal.
    CDSPModDelay line;
    line.init(manager, 64, 8, false, 0);
    line.getOutputTap().setDelayAndFeedback(100, 0.5);
    std::vector<double> ones(200, 1.0), out(200);
    line.process(ones.data(), out.data(), 200);        // 1 from sample 100 on
    line.getOutputTap().setDelayAndFeedback(300, 0.5); // reads 0: before the signal
    line.process(ones.data(), out.data(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(out[i], 0.5 + 0.5 * std::cos(i * std::numbers::pi / 8), 1e-12) << i;
}

TEST_F(CDSPModDelayTest, FadesOfBothTapsMatchTheReference)
{
    DelayPair p(manager);
    p.init(64, 300);
    p.enableFeedback(400, 0.6);
    p.setOutput(700);
    p.run(3000);
    p.setFeedback(900, 0.3);
    EXPECT_EQ(p.line.getInnerLoop(), &CDSPModDelay::processInnerFBX);
    p.run(150);
    p.setOutput(260);
    p.run(400);
    p.setFeedback(900, 0.8); // gain only
    p.run(5000);
    EXPECT_EQ(p.line.getInnerLoop(), &CDSPModDelay::processInnerFB);
}

// Changes during a fade queue up: only the last delay and gain survive, in
// one further fade that follows the running one at once.
TEST_F(CDSPModDelayTest, ThreeQueuedChangesMakeOneFollowUpFade)
{
    DelayPair p(manager);
    p.init(64, 200);
    p.enableFeedback(300, 0.5);
    p.run(2000);
    p.setFeedback(400, 0.6);
    p.run(50);
    p.setFeedback(500, 0.7);
    p.setFeedback(600, 0.2);
    p.setFeedback(700, 0.4);
    CDSPModDelay::CDelay& tap = p.line.getFeedbackTap();
    EXPECT_EQ(tap.delay, 400);
    EXPECT_EQ(tap.queuedDelay, 700);
    EXPECT_EQ(tap.queuedGain, 0.4);
    p.run(150, 150); // the first fade ends; the queued one starts at once
    EXPECT_TRUE(tap.fading);
    EXPECT_EQ(tap.previousDelay, 400);
    EXPECT_EQ(tap.delay, 700);
    EXPECT_EQ(tap.previousGain, 0.6);
    EXPECT_EQ(tap.gain, 0.4);
    EXPECT_EQ(tap.queuedDelay, -1);
    EXPECT_EQ(tap.fadeSamplesLeft, 200);
    p.run(200, 200);
    EXPECT_FALSE(tap.fading); // nothing further
    p.run(3000);
}

TEST_F(CDSPModDelayTest, QueueRules)
{
    CDSPModDelay line;
    line.init(manager, 64, 100, false, 0);
    line.enableFeedback(300, 0.5);
    std::vector<double> buf(10, 0.0);
    line.process(buf.data(), buf.data(), 10);
    CDSPModDelay::CDelay& tap = line.getFeedbackTap();
    tap.setDelayAndFeedback(400, 0.6);
    // A queued change equal to the target empties the queue.
    tap.setDelayAndFeedback(500, 0.9);
    tap.setDelayAndFeedback(400, 0.6);
    EXPECT_EQ(tap.queuedDelay, -1);
    EXPECT_EQ(tap.queuedGain, -1.0);
    // A negative gain queued counts as no gain when the fade ends.
    tap.setDelayAndFeedback(400, -0.3);
    EXPECT_EQ(tap.queuedGain, -0.3);
    std::vector<double> run(100, 0.0);
    line.process(run.data(), run.data(), 100);
    EXPECT_FALSE(tap.fading);
    EXPECT_EQ(tap.gain, 0.6);
    // Unchanged settings start nothing.
    tap.setDelayAndFeedback(400, 0.6);
    EXPECT_FALSE(tap.fading);
    // A negative delay is taken as 0.
    line.getOutputTap().setDelayAndFeedback(-5, 0.5);
    EXPECT_EQ(line.getOutputTap().delay, 0);
}

// Raising the longest delay grows the ring before any sample runs with it;
// the end of the fade sizes it again. Every stored sample keeps its delay
// across both resizes, wherever the write position stands.
TEST_F(CDSPModDelayTest, ResizingKeepsTheHistoryAligned)
{
    for (int lead : {0, 5, 40, 63}) {
        SCOPED_TRACE(lead);
        DelayPair p(manager);
        p.init(64, 50);
        p.enableFeedback(300, 0.5);
        p.setOutput(290);
        p.run(3000 + lead, 100);
        EXPECT_EQ(p.line.getBlockCount(), 9);
        p.setOutput(600); // ceil((600 + 256) / 64) = 14 blocks
        EXPECT_EQ(p.line.getBlockCount(), 14);
        p.run(49, 49);
        EXPECT_EQ(p.line.getBlockCount(), 14);
        p.run(1, 1); // fade over: 600 alone needs 14
        p.run(700);
        p.setOutput(100); // shrinks to 9 (feedback 300) at the end of the fade
        p.run(50, 50);
        EXPECT_EQ(p.line.getBlockCount(), 9);
        p.setFeedback(2000, 0.7); // grows to 35
        p.run(3000);
        p.setFeedback(50, 0.2);
        p.run(3000);
        EXPECT_EQ(p.line.getBlockCount(), 6);
    }
}

// Random settings, chunk sizes, block and fade lengths against the
// reference. Feedback taps stay at 256 or more: a fading feedback tap takes
// a whole step's tap samples before the step is written.
TEST_F(CDSPModDelayTest, RandomisedAgainstTheReference)
{
    std::mt19937 rng(2024);
    const int lengths[] = {16, 64, 100, 512, 2000};
    const int fades[] = {1, 7, 64, 441};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        DelayPair p(manager);
        p.rng.seed(round);
        p.init(lengths[rng() % 5], fades[rng() % 4], rng() % 2 == 0, int(rng() % 3000));
        bool withFeedback = rng() % 3 != 0;
        if (withFeedback)
            p.enableFeedback(256 + int(rng() % 3000), 0.8 * (rng() % 100) / 100.0);
        for (int op = 0; op < 30 && p.mismatches == 0; ++op) {
            switch (rng() % 6) {
            case 0:
            case 1:
                p.setOutput(int(rng() % 5000));
                break;
            case 2:
                if (withFeedback)
                    p.setFeedback(256 + int(rng() % 4000), 0.9 * (rng() % 100) / 100.0);
                break;
            case 3:
                if (rng() % 4 == 0)
                    p.clear();
                break;
            default:
                break;
            }
            p.run(1 + int(rng() % 3000));
        }
    }
}

// A reserved ring is sized by its delays as any ring, growing from and
// shrinking into its reserve: every output is the reference's, bit for bit,
// through growing and shrinking delays, fades and clears, and the manager
// hands out no block after the reservation.
TEST_F(CDSPModDelayTest, ReservedRingMatchesTheReference)
{
    std::mt19937 rng(77);
    const int lengths[] = {16, 64, 100, 512, 2000};
    const int fades[] = {1, 7, 64, 441};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        DelayPair p(manager);
        p.rng.seed(round + 100);
        p.init(lengths[rng() % 5], fades[rng() % 4], rng() % 2 == 0, int(rng() % 2) * int(rng() % 3000), 5000);
        bool withFeedback = rng() % 3 != 0;
        if (withFeedback)
            p.enableFeedback(256 + int(rng() % 3000), 0.8 * (rng() % 100) / 100.0);
        for (int op = 0; op < 30 && p.mismatches == 0; ++op) {
            switch (rng() % 6) {
            case 0:
            case 1:
                p.setOutput(int(rng() % 5000));
                break;
            case 2:
                if (withFeedback)
                    p.setFeedback(256 + int(rng() % 4000), 0.9 * (rng() % 100) / 100.0);
                break;
            case 3:
                if (rng() % 4 == 0)
                    p.clear();
                break;
            default:
                break;
            }
            p.run(1 + int(rng() % 3000));
        }
        // What was reserved stays with the line through a restart.
        p.line.restart();
        EXPECT_EQ(p.line.getReservedBlockCount(), p.reservedBlocks);
        EXPECT_TRUE(p.line.isCleared());
        EXPECT_FALSE(p.line.isFeedbackEnabled());
        for (int e = 0; e < p.line.getBlockCount(); ++e)
            ASSERT_FALSE(p.line.getBlock(e));
    }
}

TEST_F(CDSPModDelayTest, BlocksGoBackToTheManager)
{
    CQDLAXContext local;
    CDSPBlockManager* m = local.getBlockManager(0);
    {
        CDSPModDelay line;
        line.init(m, 64, 32, false, 0);
        line.enableFeedback(1000, 0.5);
        std::vector<double> buf(3000, 0.25);
        line.process(buf.data(), buf.data(), 3000);
        // Steady state: every entry holds a block and no further one is taken.
        const int count = line.getBlockCount();
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(line.getBlock(i));
        line.process(buf.data(), buf.data(), 3000);
        EXPECT_EQ(m->heads[0], nullptr);
        line.clear();
        int listed = 0;
        for (double* b = m->heads[0]; b; b = dspblk(b).getLink())
            ++listed;
        EXPECT_EQ(listed, count);
        line.process(buf.data(), buf.data(), 3000);
        EXPECT_EQ(m->heads[0], nullptr); // taken back from the list
    }
    int listed = 0;
    for (double* b = m->heads[0]; b; b = dspblk(b).getLink())
        ++listed;
    EXPECT_GT(listed, 0);
}

namespace {

// A filter in the loop: the subclass sees every sample entering the line.
class CHalvingDelay : public CDSPModDelay {
public:
    void processFeedback(double gain, const double* in, const double* tap, double* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = (tap[i] * gain + in[i]) * 0.5;
    }
};

} // namespace

TEST_F(CDSPModDelayTest, SubclassFiltersTheLoop)
{
    CHalvingDelay line;
    line.init(manager, 32, 16, false, 0);
    line.enableFeedback(10, 1.0);
    std::vector<double> in(40, 0.0), out(40);
    in[0] = 1.0;
    line.process(in.data(), out.data(), 40); // output tap at 0: the line itself
    EXPECT_EQ(out[0], 0.5);
    EXPECT_EQ(out[10], 0.25);
    EXPECT_EQ(out[20], 0.125);
    EXPECT_EQ(out[5], 0.0);
}

namespace {

// Every page of [p, p + bytes) is in memory.
bool CDSPModDelayResident(const void* p, size_t bytes)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t from = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(p) + bytes;
    std::vector<unsigned char> in((to - from + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0)
        return false;
    return std::all_of(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; });
}

// Holds blocks of `samples` until one comes new from the arena: the kept
// memory of that size is used up, so the next block made for it, by any
// manager, comes new from the arena too.
class CDSPModDelayDrainedKept {
public:
    explicit CDSPModDelayDrainedKept(int samples)
    {
        do
            held.push_back(own.makeBlockFor(samples));
        while (!held.back().isZeroed() && held.size() < 256);
        EXPECT_TRUE(held.back().isZeroed());
    }
    ~CDSPModDelayDrainedKept()
    {
        for (dspblk b : held)
            b.release();
    }

private:
    CDSPBlockManager own;
    std::vector<dspblk> held;
};

} // namespace

// Blocks enter a ring reading as the fill value and paged in, whether new
// from the arena (zeroed) or back from a ring that wrote them: through the
// manager's list, the line's own reserve or a shared one.
TEST_F(CDSPModDelayTest, BlocksEnterTheRingAsTheFillValue)
{
#ifdef ZIQ_POOLS_USE_SYSTEM_HEAP
    GTEST_SKIP() << "every block is on the system heap";
#else
    enum Source { FromManager, FromReserve, FromShared };
    const struct {
        const char* name;
        Source source;
        bool fillFromInput;
        double fill;
    } cases[] = {
        {"manager", FromManager, false, 0.0},
        {"manager, filled from the input", FromManager, true, 0.75},
        {"manager, filled with -0", FromManager, true, -0.0},
        {"own reserve", FromReserve, false, 0.0},
        {"shared reserve", FromShared, false, 0.0},
    };
    const int L = 4096;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CQDLAXContext local;
        CDSPBlockManager* m = local.getBlockManager(0);
        CDSPModDelayDrainedKept drained(L);
        CDSPRingReserve shared;
        shared.reserveRoom(16);
        CDSPModDelay line;
        line.init(m, L, 32, c.fillFromInput, 0);
        if (c.source == FromReserve)
            line.reserveBlocks(4 * L);
        if (c.source == FromShared) {
            line.reserveRoom(4 * L);
            line.shareReserve(&shared);
        }
        line.getOutputTap().setDelayAndFeedback(3 * L, 0.5);
        const uint64_t want = std::bit_cast<uint64_t>(c.fill);
        // One sample taps the fill; every entry but the write block holds
        // nothing written since the clear.
        auto expectFilled = [&] {
            double in = c.fill;
            double out = 1.0;
            line.process(&in, &out, 1);
            EXPECT_EQ(std::bit_cast<uint64_t>(out), want);
            ASSERT_EQ(line.getBlockCount(), 4);
            for (int e = 1; e < line.getBlockCount(); ++e) {
                const double* data = line.getEntryData(e);
                EXPECT_TRUE(CDSPModDelayResident(data, size_t(L) * sizeof(double))) << "entry " << e;
                const long off =
                    std::count_if(data, data + L, [&](double v) { return std::bit_cast<uint64_t>(v) != want; });
                EXPECT_EQ(off, 0) << "entry " << e;
            }
        };
        expectFilled();
        std::vector<double> loud(size_t(6 * L), 0.5);
        line.process(loud.data(), loud.data(), 6 * L);
        line.clear();
        expectFilled();
    }
#endif
}

// A zeroed block is paged in when a ring takes it, though not filled: here a
// block in small pages the test maps itself, none of its samples touched.
TEST_F(CDSPModDelayTest, ZeroedBlockIsPagedInWhenTheRingTakesIt)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const int L = 4096;
    const size_t sampleBytes = size_t(L) * sizeof(double);
    const size_t bytes = page + sampleBytes;
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    madvise(map, bytes, MADV_NOHUGEPAGE);
    // The header ends the first page; the samples fill the pages after it.
    const dspblk block(reinterpret_cast<double*>(static_cast<char*>(map) + page));
    dspblk::CHeader* h = block.header();
    h->rawAllocation = nullptr;
    h->manager = manager;
    h->sizeClass = CDSPBlockManager::OverflowList;
    h->capacity = int32_t(sampleBytes);
    h->zeroed = 1;
    h->refCount = 2; // the line never lists it: the memory is the test's
    ASSERT_FALSE(CDSPModDelayResident(block.getData(), sampleBytes));
    {
        CDSPModDelay line;
        line.init(manager, L, 32, false, 0);
        line.reserveRoom(L);
        ASSERT_TRUE(line.adoptBlock(block));
        const double* data = line.getEntryData(0);
        ASSERT_EQ(data, block.getData());
        // Before reading: a read alone would map the zero page.
        EXPECT_TRUE(CDSPModDelayResident(data, sampleBytes));
        EXPECT_TRUE(std::all_of(data, data + L, [](double v) { return std::bit_cast<uint64_t>(v) == 0; }));
    }
    EXPECT_EQ(h->refCount, 1);
    munmap(map, bytes);
}
