#pragma once
// The reverb's DSP core: a bank of damped feedback delay operators in pairs,
// one per channel, built from the reverb's thirteen parameter values, and the
// per-block processing that turns a stereo input into a stereo wet signal.
// The reverb process owns one network; it reads the parameters, picks the
// input channels and hands the output blocks on. Audio thread only; nothing
// locks. A reconfiguration (a new sample rate) makes every operator the
// parameters can ask for, each with a ring for the longest delay they can
// reach, so no later update or block takes memory; one that is not to
// reserve (a set-up pass before the host's rate is known) leaves that to the
// next reconfiguration. With ring growth on, the rings share one reserve
// that holds only the blocks the operators in use can take at once: an
// update that needs more, where memory may not be taken, waits for a worker
// to make them and comes into force at the first block after they are
// ready.
#include <cstdint>

#include "Audio/DSP/CDSPBlockManager.h"
#include "Audio/Processes/CModQXReverbDelay.h"
#include "Audio/Processes/CQXReverbLaneGroup.h"
#include "Audio/Processes/CQXReverbPrefetch.h"
#include "Audio/Processes/CQXReverbRingGrower.h"
#include "Audio/DSP/QDLAXLoopKernels.h"
#include "Core/Containers/CArray.h"

namespace ziq {

// The reverb's parameters in the units it computes with.
struct CQXReverbParams {
    enum Index {
        OpCount,    // operator pairs, a plain number
        VolRamp,    // linear gain from the first operator to the last
        DelayRamp,  // ratio of the longest pre-delay to the shortest
        LenRamp,    // ratio of the longest loop to the shortest
        DampLo,     // Hz, high-pass in the loops
        DampHi,     // Hz, low-pass in the loops
        PreDelay,   // seconds, shortest output delay
        Space,      // seconds, shortest loop
        Time,       // seconds
        Width,      // fraction
        CrossGain,  // linear gain of the opposite channel fed in
        RampType,   // 0 "Log Up", 1 "Log Down"
        MakeupGain, // linear
        Count
    };

    // Built-in values, used while no parameter storage holds values.
    double value[Count] = {3, 0.5, 2.0, 2.0, 5.0, 5000.0, 0.01, 0.01, 1.0, 0.0, 0.1, 0, 1.0};

    double& operator[](int index) { return value[index]; }
    double operator[](int index) const { return value[index]; }

    // The product's defaults: 24 pairs, -6 dB volume ramp, delay ramp 3,
    // length ramp 2.25, damping 20 Hz and 7000 Hz, 50 ms, 70 ms, 3000 ms,
    // width 75 %, cross gain -10 dB, "Log Up", makeup 0 dB.
    static CQXReverbParams productDefaults();

    static constexpr uint32_t flag(Index index) { return uint32_t(1) << index; }
};

class CQXReverbNetwork {
public:
    // The most the parameters that size memory reach (their definitions'
    // upper limits): pairs, the shortest pre-delay and loop (seconds), the
    // delay and length ramps and the width. Delays are held to what these
    // give, so a value past them never grows a ring.
    static constexpr int MaxPairCount = 60;
    // Whether ring blocks carry a guard copying the next block's start, so
    // that a lane's step is one span (setGuardedRings switches a network).
    // Off: where measured they were no faster and cost more memory.
    static constexpr bool GuardedRings = false;
    static constexpr double MaxPreDelay = 0.150;
    static constexpr double MaxSpace = 0.150;
    static constexpr double MaxRamp = 5.0;
    static constexpr double MaxWidth = 1.0;
    // Below 1, so a loop always decays whatever the time says; the
    // parameters' ranges give at most 0.9954.
    static constexpr double MaxLoopGain = 0.9999;
    // The opposite channel of channel 0 and of channel 1.
    static constexpr int FlipFlop[2] = {1, 0};

    CQXReverbNetwork();
    CQXReverbNetwork(const CQXReverbNetwork&) = delete;
    CQXReverbNetwork& operator=(const CQXReverbNetwork&) = delete;
    // Frees the gains, then destroys the operators from the last to the first.
    ~CQXReverbNetwork() = default;

    // Positions of channel 0 and channel 1 in an input's channel list. No
    // channel 0: left 0. No channel 1: right 1 when there are at least two
    // channels, else 0, so a mono input feeds both sides.
    static void selectInputIndices(const int* channelIds, int count, int& left, int& right);

    // Applies parameter values. changed: CQXReverbParams::flag bits of the
    // parameters changed since the last update. reconfigure: destroys and
    // recreates every operator (a new sample rate or channel layout), which
    // silences the tail, and reserves what any later values need. Blocks
    // come from manager, which must outlive the operators. A value that is
    // not a number reads as the built-in one; values that would let a loop
    // grow or overflow are held back, so a finite input gives a finite
    // output whatever the parameters say. With reserve false a
    // reconfiguration makes no operators: the network stays silent and
    // takes no memory until a reserving reconfiguration, and needsReserve()
    // says so.
    void update(const CQXReverbParams& params, uint32_t changed, bool reconfigure, double sampleRate,
                CDSPBlockManager* manager, bool reserve = true);
    // A reconfiguration was put off until memory may be reserved.
    bool needsReserve() const { return reserveDeferred; }

    // From the next reserving reconfiguration on, rings hold what the
    // settings in use need, not the longest reach, and grow off the audio
    // thread. Takes effect at that reconfiguration.
    void setRingGrowth(bool on) { growthAsked = on; }
    bool ringsGrow() const { return growing; }
    // From the next reserving reconfiguration on, ring blocks carry a guard
    // (see GuardedRings, the default): the output keeps its bits either way.
    void setGuardedRings(bool on) { guardsAsked = on; }
    // Whether updates now run where memory may be taken (setting up): an
    // update that needs blocks then takes them at once. Elsewhere it waits
    // for the worker.
    void setMayTakeMemory(bool may) { mayTakeMemory = may; }
    // Offline renders: an update that needs blocks waits for the worker
    // before it applies, and so does a block while an update asked earlier
    // waits, so the result never depends on the worker's timing.
    void setGrowthWaits(bool waits) { growthWaits = waits; }
    // An update waits for blocks; until they come the settings before it
    // stay in force.
    bool isWaitingForRings() const { return hasPending; }

    // Empties every delay line and filter; the settings stay.
    void clear();

    // One block of n samples (n >= 1). left and right are the input blocks
    // (the same block for a mono input; a null block reads as silence).
    // outLeft and outRight receive new blocks from the manager with one
    // reference each, which the caller hands on or releases. Before the first
    // update the outputs are silent; for n < 1 they are null.
    void process(dspblk left, dspblk right, int n, dspblk& outLeft, dspblk& outRight);

    // How the loops of operators at rest run: side by side through a lane
    // kernel (by default the widest this processor runs), or with null one
    // operator after the other. An unfused kernel gives the same bits as
    // null, a fused one the same within rounding.
    void setLoopKernel(const CQDLAXLoopKernel* kernel)
    {
        dropLanes();
        loopKernel = kernel;
    }
    const CQDLAXLoopKernel* getLoopKernel() const { return loopKernel; }

    int getPairCount() const { return pairCount; }
    // The operators in use; the reserved ones past them are at rest.
    int getOperatorCount() const { return activeCount; }
    // Samples of delay every ring holds at this rate.
    static int ringReach(double sampleRate);
    // Ring blocks the network holds now: in the rings and, with ring growth,
    // in the reserve they share.
    int getHeldRingBlocks() const;
    // For looking at, with its place and filter state; changes to an
    // operator go through update() or clear(), which drop the lanes kept for
    // operators at rest (the next block still checks that none ran since).
    CModQXReverbDelay& getOperator(int index)
    {
        settleLanes();
        lanesShown = true;
        ringsQuiet = false;
        return operators[index];
    }
    double getGain(int index) const { return gains[index]; }
    double getCrossGain() const { return crossGain; }
    double getSampleRate() const { return sampleRate; }

private:
    // Samples run as one step: at most the delay lines' margin, so a step's
    // writes never reach what its output reads.
    static constexpr int MaxStep = CDSPModDelay::MarginSampleCount;
    static_assert(MaxStep <= CQXReverbLaneGroup::MaxRun);

    // The parameters' output and loop delay of every operator of `pairs`.
    void computeDelays(const CQXReverbParams& params, int pairs, int32_t* outputDelay, int32_t* loopDelay) const;
    // Applies held parameter values.
    void apply(const CQXReverbParams& params, uint32_t changed, bool reconfigure);
    // With ring growth: whether every operator holds the blocks params
    // need; takes them at once where memory may be taken (or mayTake),
    // else asks the worker (and waits with growthWaits).
    bool holdRingsFor(const CQXReverbParams& params, bool mayTake);
    // Takes over the worker's blocks once ready; false when none were.
    bool adoptGrownBlocks();
    void updateDamping(const CQXReverbParams& params, bool all);
    // The loops of the operators in the kept lanes, over count samples of the
    // mix (count <= MaxStep).
    void runLoopsAtRest(const double* mixLeft, const double* mixRight, int count);
    // One channel's output for the step: every operator of the channel
    // scaled by its gain and summed in operator order.
    void sumChannel(int channel, const bool* atRest, const double* mix, double* scratch, double* out, int count);
    // Adds (or with addToOut false, sets) the outputs of the operators at
    // rest of `channel` from its first one on (in operator order), whose
    // loops ran this step.
    void sumAtRest(int channel, int first, int opCount, double* out, int count, bool addToOut);
    // Operator i's output tap, `back` samples before the write position's
    // delay, and its room, looked up at its lane's place.
    void lookUpOutput(int i, int back, const double*& from, int32_t& room);

    // Every operator the pair count can ask for, with its ring and the
    // blocks its delays can reach (with ring growth: room for them, and a
    // worker to make them); without withBlocks, no operator at all.
    void reserve(double rate, CDSPBlockManager* manager, bool withBlocks);

    // Groups the operators at rest into lanes, as the kernel's width allows.
    void buildLanes(const bool* atRest);
    // Hands the lanes' places and filter state back to their operators
    // (the lanes stay).
    void settleLanes();
    // Settles the lanes and drops them.
    void dropLanes()
    {
        settleLanes();
        lanesValid = false;
        ringsQuiet = false;
    }

    // Groups' lanes for the operators marked in restPattern; valid while
    // lanesValid. update(), clear(), reserve() and a new kernel drop them.
    // In groupStorage, placed on a cache line (the kernels load the lanes'
    // values aligned, and the network's own storage may not be). Without
    // guards the operators fall behind their lanes between blocks: they are
    // moved on only to look a span up, and settled when anything else
    // looks at them or the lanes go.
    CQXReverbLaneGroup* groups = nullptr;
    unsigned char groupStorage[sizeof(CQXReverbLaneGroup) * MaxPairCount + alignof(CQXReverbLaneGroup)];
    int32_t groupCount = 0;
    bool lanesValid = false;
    // The lanes ran since they were last settled.
    bool lanesAhead = false;
    // getOperator() showed an operator since the last block: the next one
    // checks that none of those in the lanes ran elsewhere.
    bool lanesShown = false;
    // The block before ran every operator in the kept lanes, and nothing
    // updated or showed them since: no ring changed its size.
    bool ringsQuiet = false;
    bool restPattern[2 * MaxPairCount] = {};
    int32_t restCount = 0; // operators marked in restPattern
    // The write counter each operator at rest had when the lanes were last
    // settled: any other means something else ran it.
    int32_t expectedCounter[2 * MaxPairCount] = {};
    // Each operator's group and lane.
    uint8_t laneGroupOf[2 * MaxPairCount] = {};
    uint8_t laneOf[2 * MaxPairCount] = {};
    // Their output taps' delays, so a look-up reads the lanes alone.
    int32_t laneOutputDelay[2 * MaxPairCount] = {};
    // Per channel, its operators at rest in operator order: the operator,
    // its output tap at the start of the next step with the room there (0:
    // look it up), and its gain.
    uint8_t sumOp[2][MaxPairCount] = {};
    const double* sumFrom[2][MaxPairCount] = {};
    int32_t sumRoom[2][MaxPairCount] = {};
    double sumGain[2][MaxPairCount] = {};
    // Written by lanes without an operator; stays zero.
    double laneScratch[MaxStep] = {};

    CDSPBlockManager* blockManager = nullptr;
    double sampleRate = 0.0;
    int32_t pairCount = 0;
    int32_t reach = 0;       // ringReach(sampleRate)
    int32_t activeCount = 0; // operators in use, 2 * pairCount after an update
    bool reserveDeferred = false;
    // The blocks growing rings share; declared before the operators, which
    // hand theirs back to it when they go.
    CDSPRingReserve ringReserve;
    // Operator 2k + c is pair k, channel c. Declared before the gains, so
    // the gains go first.
    CStructArray<CModQXReverbDelay, 32> operators;
    CArray<double> gains;
    double crossGain = 0.0;
    bool growthAsked = false;
    bool guardsAsked = GuardedRings;
    bool growing = false; // growthAsked at the last reserving reconfiguration
    bool mayTakeMemory = true;
    bool growthWaits = false;
    // The latest update that waits for blocks, and the changes it carries.
    bool hasPending = false;
    uint32_t pendingChanged = 0;
    CQXReverbParams pendingParams;
    // Publishes the rings' bytes and asks for a block's ring samples.
    CQXReverbPrefetch prefetch;
    // Declared last: stops first, while the manager and operators live.
    CQXReverbRingGrower grower;
    const CQDLAXLoopKernel* loopKernel = QDLAX_bestLoopKernel();
};

} // namespace ziq
