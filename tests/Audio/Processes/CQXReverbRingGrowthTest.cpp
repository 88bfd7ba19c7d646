// Rings grown off the audio thread: the network holds only what its
// settings use, and a change that needs more comes into force some blocks
// later, exactly as the same change made then would, with no allocation,
// free or first-touched page on the audio thread meanwhile.
#include <gtest/gtest.h>

#include <alloca.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "Audio/AllocationCounter.h"
#include "Audio/DSP/CQDLAXContext.h"
#include "Audio/Processes/CQXReverbNetwork.h"
#include "Core/Basics/ZiqSanitizers.h"

using namespace ziq;
using P = CQXReverbParams;

namespace {

constexpr int RingGrowthBlock = 128;

long ringGrowthMinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

int ringGrowthHeldBlocks(CQXReverbNetwork& net)
{
    int held = 0;
    for (int i = 0; i < 2 * CQXReverbNetwork::MaxPairCount; ++i)
        held += net.getOperator(i).getReservedBlockCount();
    return held;
}

// The settings whose rings are longest: every delay near the reach.
CQXReverbParams ringGrowthLongest()
{
    CQXReverbParams p = P::productDefaults();
    p[P::OpCount] = 60;
    p[P::PreDelay] = 0.150;
    p[P::Space] = 0.150;
    p[P::DelayRamp] = 5;
    p[P::LenRamp] = 5;
    p[P::Width] = 1;
    p[P::RampType] = 1;
    return p;
}

// One block of a quiet input through net; returns the minor faults the
// process call took on this thread.
long ringGrowthFaultsOfBlock(CQXReverbNetwork& net, CDSPBlockManager* manager)
{
    dspblk in = manager->allocateBlock(RingGrowthBlock);
    for (int i = 0; i < RingGrowthBlock; ++i)
        in.getData()[i] = 0.25 * std::sin(0.1 * i);
    dspblk out[2];
    const long before = ringGrowthMinorFaults();
    net.process(in, in, RingGrowthBlock, out[0], out[1]);
    const long faults = ringGrowthMinorFaults() - before;
    out[0].release();
    out[1].release();
    in.release();
    return faults;
}

// Gives the stack below the caller's frame back to the system, as a thread
// that never ran deeper than this would have it. The page of this frame
// stays, with room below for the call.
__attribute__((noinline)) void ringGrowthDropStackBelow()
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t top = (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) - 1024) & ~(page - 1);
    constexpr uintptr_t Dropped = uintptr_t(256) << 10;
    // Parts of the range past the stack's mapping fail; the rest is dropped.
    madvise(reinterpret_cast<void*>(top - Dropped), Dropped, MADV_DONTNEED);
}

// Runs body `shift` bytes further down the stack than it would run, with
// the stack below that dropped: shifts across a page put the deepest frame
// of each path at every place within its page.
template <class Body>
__attribute__((noinline)) void ringGrowthRunShifted(int shift, Body&& body)
{
    volatile char* pad = static_cast<char*>(alloca(size_t(shift) + 16));
    pad[0] = 0;
    ringGrowthDropStackBelow();
    body();
    pad[shift] = 0;
}

} // namespace

TEST(QXReverbRingGrowth, ALongerDelayComesLaterAsTheSameChangeMadeThenWithoutMemoryOnTheAudioThread)
{
    // Rings with guards and without; either way the grown network keeps the
    // reserved one's bits.
    const struct {
        bool guarded;
        double rate;
    } cases[] = {{true, 44100.0},  {true, 48000.0},  {true, 96000.0},
                 {false, 44100.0}, {false, 48000.0}, {false, 96000.0}};
    for (const auto& ringCase : cases) {
        // Plain copies: the lambdas below capture them.
        const bool guarded = ringCase.guarded;
        const double rate = ringCase.rate;
        SCOPED_TRACE(testing::Message() << rate << (guarded ? " guarded" : ""));
        CQDLAXContext context;
        CDSPBlockManager* manager = context.getBlockManager(0);
        // grown: rings grown off the audio thread; reserved: every ring
        // reserved for its reach, the change applied at the block the grown
        // network takes it.
        CQXReverbNetwork grown, reserved;
        grown.setRingGrowth(true);
        grown.setGuardedRings(guarded);
        reserved.setGuardedRings(guarded);
        const CQXReverbParams defaults = P::productDefaults();
        const uint32_t all = (1u << P::Count) - 1;
        grown.update(defaults, all, true, rate, manager);
        reserved.update(defaults, all, true, rate, manager);
        ASSERT_TRUE(grown.ringsGrow());
        ASSERT_FALSE(reserved.ringsGrow());
        // The default program holds a tenth of the whole reach or less.
        EXPECT_LT(10 * ringGrowthHeldBlocks(grown), ringGrowthHeldBlocks(reserved));
        grown.setMayTakeMemory(false);

        std::mt19937 rng(7);
        std::uniform_real_distribution<double> signal(-0.5, 0.5);
        std::vector<double> want(RingGrowthBlock);
        int mismatches = 0;
        long faults = 0;
        // One block through both; true when the grown one took a waiting
        // change in it (the reserved one gets the change then).
        auto block = [&](const CQXReverbParams& change) {
            dspblk in[2];
            for (dspblk& b : in) {
                b = manager->allocateBlock(RingGrowthBlock);
                for (int i = 0; i < RingGrowthBlock; ++i)
                    b.getData()[i] = signal(rng);
            }
            const bool waiting = grown.isWaitingForRings();
            dspblk got[2], ref[2];
            const long before = ringGrowthMinorFaults();
            grown.process(in[0], in[1], RingGrowthBlock, got[0], got[1]);
            faults += ringGrowthMinorFaults() - before;
            const bool took = waiting && !grown.isWaitingForRings();
            if (took)
                reserved.update(change, all, false, rate, manager);
            reserved.process(in[0], in[1], RingGrowthBlock, ref[0], ref[1]);
            for (int c = 0; c < 2; ++c) {
                for (int i = 0; i < RingGrowthBlock; ++i)
                    if (got[c].getData()[i] != ref[c].getData()[i] && ++mismatches < 5)
                        ADD_FAILURE() << "channel " << c << " sample " << i;
                got[c].release();
                ref[c].release();
                in[c].release();
            }
            return took;
        };
        for (int b = 0; b < 100; ++b)
            block(defaults);
        // From here on this thread is the audio thread.
        ziqtest::ThreadProbe probe;
        faults = 0;

        // Out to the longest rings: the blocks come from the worker; the
        // audio thread runs on (a block's time apart, as a host runs it).
        const CQXReverbParams longest = ringGrowthLongest();
        grown.update(longest, all, false, rate, manager);
        EXPECT_TRUE(grown.isWaitingForRings());
        int later = 0;
        for (bool took = false; !took && later < 5000; ++later) {
            took = block(longest);
            if (!took)
                std::this_thread::sleep_for(std::chrono::microseconds(int(1e6 * RingGrowthBlock / rate)));
        }
        EXPECT_FALSE(grown.isWaitingForRings()) << "after " << later << " blocks";
        EXPECT_GE(later, 1);
        for (int b = 0; b < 400; ++b)
            block(longest);
        EXPECT_GT(grown.getOperator(0).getBlockCount() * grown.getOperator(0).getBlockLength(), int(0.7 * rate));

        // Back and out again: the rings hold what they grew to.
        grown.update(defaults, all, false, rate, manager);
        reserved.update(defaults, all, false, rate, manager);
        EXPECT_FALSE(grown.isWaitingForRings());
        for (int b = 0; b < 50; ++b)
            block(defaults);
        grown.update(longest, all, false, rate, manager);
        reserved.update(longest, all, false, rate, manager);
        EXPECT_FALSE(grown.isWaitingForRings());
        for (int b = 0; b < 50; ++b)
            block(longest);

        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(probe.seen().systemAllocations, 0);
        EXPECT_EQ(probe.seen().frees, 0);
        EXPECT_EQ(probe.seen().poolRequests, 0);
        // The sanitizers map their own shadow and stack frames lazily, on
        // whichever thread first needs them.
#if !defined(ZIQ_UNDER_SANITIZER)
        EXPECT_EQ(faults, 0);
#else
        (void)faults;
#endif
        std::printf("[ rate %g%s ] the longest rings came %d blocks of %d frames later\n", rate,
                    guarded ? ", guarded" : "", later, RingGrowthBlock);
    }
}

// An offline render waits for its rings: the change is in force at once,
// as with every ring reserved, whatever the worker's timing.
TEST(QXReverbRingGrowth, AnOfflineRenderTakesTheChangeAtOnce)
{
    CQDLAXContext context;
    CDSPBlockManager* manager = context.getBlockManager(0);
    CQXReverbNetwork net;
    net.setRingGrowth(true);
    net.update(P::productDefaults(), (1u << P::Count) - 1, true, 48000, manager);
    net.setMayTakeMemory(false);
    net.setGrowthWaits(true);
    const int before = ringGrowthHeldBlocks(net);
    net.update(ringGrowthLongest(), (1u << P::Count) - 1, false, 48000, manager);
    EXPECT_FALSE(net.isWaitingForRings());
    EXPECT_EQ(net.getOperatorCount(), 120);
    EXPECT_GT(ringGrowthHeldBlocks(net), 3 * before);
    EXPECT_GT(net.getOperator(0).getOutputTap().delay, int(0.7 * 48000));
}

// The blocks that take grown rings over run rarer and deeper paths than the
// blocks before them (the waiting change applied, the rings resized); they
// find the audio thread's stack paged in wherever its frames lie within a
// page.
TEST(QXReverbRingGrowth, TakingTheGrownRingsOverPagesInNoStack)
{
#if defined(ZIQ_UNDER_SANITIZER)
    GTEST_SKIP() << "the sanitizers map their own stack frames lazily";
#endif
    const CQXReverbParams defaults = P::productDefaults();
    const uint32_t all = (1u << P::Count) - 1;
    for (const bool guarded : {true, false}) {
        for (int shift = 0; shift < 4096; shift += 128) {
            SCOPED_TRACE(testing::Message() << "shift " << shift << (guarded ? ", guarded" : ""));
            CQDLAXContext context;
            CDSPBlockManager* manager = context.getBlockManager(0);
            auto net = std::make_unique<CQXReverbNetwork>();
            net->setRingGrowth(true);
            net->setGuardedRings(guarded);
            net->update(defaults, all, true, 48000, manager);
            net->setMayTakeMemory(false);
            long faults = 0;
            int later = 0;
            ringGrowthRunShifted(shift, [&] {
                // The thread's first blocks page in what every block needs.
                for (int b = 0; b < 4; ++b)
                    ringGrowthFaultsOfBlock(*net, manager);
                net->update(ringGrowthLongest(), all, false, 48000, manager);
                for (; net->isWaitingForRings() && later < 5000; ++later) {
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                    faults += ringGrowthFaultsOfBlock(*net, manager);
                }
                for (int b = 0; b < 8; ++b)
                    faults += ringGrowthFaultsOfBlock(*net, manager);
            });
            EXPECT_FALSE(net->isWaitingForRings()) << "after " << later << " blocks";
            EXPECT_EQ(faults, 0);
        }
    }
}
