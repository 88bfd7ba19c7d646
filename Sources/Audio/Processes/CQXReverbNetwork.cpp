#include "Audio/Processes/CQXReverbNetwork.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "Audio/DSP/QDLAXKernels.h"

namespace ziq {

CQXReverbParams CQXReverbParams::productDefaults()
{
    CQXReverbParams p;
    p[OpCount] = 24;
    p[VolRamp] = std::pow(10.0, -6.0 / 20.0);
    p[DelayRamp] = 3.0;
    p[LenRamp] = 2.25;
    p[DampLo] = 20.0;
    p[DampHi] = 7000.0;
    p[PreDelay] = 0.050;
    p[Space] = 0.070;
    p[Time] = 3.0;
    p[Width] = 0.75;
    p[CrossGain] = std::pow(10.0, -10.0 / 20.0);
    p[RampType] = 0;
    p[MakeupGain] = 1.0;
    return p;
}

void CQXReverbNetwork::selectInputIndices(const int* channelIds, int count, int& left, int& right)
{
    left = -1;
    right = -1;
    for (int i = 0; i < count; ++i) {
        if (channelIds[i] == 0 && left < 0)
            left = i;
        if (channelIds[i] == 1 && right < 0)
            right = i;
    }
    if (left < 0)
        left = 0;
    if (right < 0)
        right = count > 1 ? 1 : 0;
}

namespace {

// Values the formulas below cannot take: not a number reads as the built-in
// value, and the ramps and gains they take powers and quotients of stay
// positive and within 60 dB. The parameters' ranges lie well inside.
CQXReverbParams heldParams(const CQXReverbParams& given)
{
    using P = CQXReverbParams;
    static const CQXReverbParams builtIn;
    CQXReverbParams p = given;
    for (int i = 0; i < P::Count; ++i)
        if (!std::isfinite(p[i]))
            p[i] = builtIn[i];
    for (P::Index ratio : {P::VolRamp, P::DelayRamp, P::LenRamp})
        p[ratio] = std::clamp(p[ratio], 1e-3, 1e3);
    for (P::Index gain : {P::CrossGain, P::MakeupGain})
        p[gain] = std::clamp(p[gain], -1e3, 1e3);
    return p;
}

// Stack a block may use below process() on its rarest paths: taking over a
// waiting update (applied, rings resized) runs some kilobytes deeper than
// the steps of the blocks before it.
constexpr int ProcessStackRoom = 16 * 1024;

// Writes every page of the stack the deepest block needs, so that those
// pages are in from the first block on and a rarer, deeper block never
// pages one in on the audio thread. A few stores a block.
__attribute__((noinline)) void touchProcessStack()
{
    char room[ProcessStackRoom];
    volatile char* const bytes = room;
    for (int at = ProcessStackRoom - 1; at >= 0; at -= 4096)
        bytes[at] = 0;
    bytes[0] = 0;
}

} // namespace

CQXReverbNetwork::CQXReverbNetwork()
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(groupStorage);
    const uintptr_t align = alignof(CQXReverbLaneGroup);
    unsigned char* first = groupStorage + ((align - at % align) % align);
    groups = reinterpret_cast<CQXReverbLaneGroup*>(first);
    for (int g = 0; g < MaxPairCount; ++g)
        new (first + g * sizeof(CQXReverbLaneGroup)) CQXReverbLaneGroup();
}

int CQXReverbNetwork::ringReach(double rate)
{
    const double widest = 0.02 * MaxWidth * MaxWidth + 1.0;
    const double longest = std::max(MaxPreDelay * MaxRamp * widest, MaxSpace * MaxRamp) * rate;
    if (!(longest > 0))
        return 32;
    if (!(longest < CDSPModDelay::MaxDelaySamples - 1))
        return CDSPModDelay::MaxDelaySamples;
    return std::max(32, int(std::ceil(longest)) + 1);
}

int CQXReverbNetwork::getHeldRingBlocks() const
{
    int held = ringReserve.getCount();
    for (int i = 0; i < operators.getItemCount(); ++i)
        held += operators[i].getTakenBlockCount();
    return held;
}

void CQXReverbNetwork::reserve(double rate, CDSPBlockManager* manager, bool withBlocks)
{
    // The worker's blocks and a waiting update belong to the old operators.
    grower.stop();
    hasPending = false;
    pendingChanged = 0;
    const int oldBlockSamples = operators.getItemCount() > 0 ? operators[0].getBlockSamples() : 0;
    CDSPBlockManager* oldManager = operators.getItemCount() > 0 ? operators[0].getBlockManager() : nullptr;
    dropLanes();
    operators.setItemCount(0);
    ringReserve.releaseAll();
    activeCount = 0;
    growing = false;
    reserveDeferred = !withBlocks;
    // Operators made now would be made again at the rate that reserves:
    // until then the network is silent and holds nothing.
    if (!withBlocks)
        return;
    reach = ringReach(rate);
    const int blockLength = roundToSamples(rate * 2000.0 / 44100.0);
    const int laneBlockLength = std::max(blockLength, 1);
    const int guard = guardsAsked ? CDSPModDelay::guardFor(laneBlockLength) : 0;
    // Blocks of another length would lie unused on the manager's list for
    // the instance's life (the set-up pass at the default rate reserves a
    // whole network's worth before the host's rate is known).
    if (oldManager &&
        CDSPBlockManager::sizeClassOf(oldBlockSamples) != CDSPBlockManager::sizeClassOf(laneBlockLength + guard))
        oldManager->freeListedBlocks(oldBlockSamples);
    const int fadeLength = roundToSamples(rate * 0.01);
    operators.setItemCount(2 * MaxPairCount);
    growing = growthAsked;
    // Without a worker every ring is reserved for its reach. Growing
    // rings share one reserve, which holds what the operators in use can
    // take at once, never more than every ring at its reach.
    if (growing) {
        const int mostBlocks = CDSPModDelay::blocksForDelay(reach, laneBlockLength);
        ringReserve.reserveRoom(2 * MaxPairCount * mostBlocks);
        growing = grower.start(manager, laneBlockLength + guard, 1, 2 * MaxPairCount * mostBlocks);
    }
    for (int i = 0; i < 2 * MaxPairCount; ++i) {
        operators[i].init(manager, blockLength, fadeLength, false, 0, guardsAsked);
        // Growing rings get room for the reach; update() fills the shared
        // reserve, and apply() has the operators in use share it.
        if (growing)
            operators[i].reserveRoom(reach);
        else
            operators[i].reserveBlocks(reach);
    }
    gains.setItemCount(2 * MaxPairCount);
}

void CQXReverbNetwork::update(const CQXReverbParams& given, uint32_t changed, bool reconfigure, double rate,
                              CDSPBlockManager* manager, bool withReserve)
{
    const CQXReverbParams params = heldParams(given);
    dropLanes();
    if (reconfigure || operators.getItemCount() == 0)
        reserve(rate, manager, withReserve);
    sampleRate = rate;
    blockManager = manager;
    if (reserveDeferred)
        return;
    // A reconfiguration takes memory anyway: it runs where it may.
    if (growing && !holdRingsFor(params, reconfigure)) {
        // The settings before stay in force until the blocks come.
        pendingParams = params;
        pendingChanged |= changed;
        hasPending = true;
        return;
    }
    apply(params, changed | pendingChanged, reconfigure);
    hasPending = false;
    pendingChanged = 0;
}

void CQXReverbNetwork::computeDelays(const CQXReverbParams& params, int pairs, int32_t* outputDelay,
                                     int32_t* loopDelay) const
{
    using P = CQXReverbParams;
    double preDelay = params[P::PreDelay];
    double space = params[P::Space];
    const double delayRamp = params[P::DelayRamp];
    const double r = std::pow(delayRamp, 1.0 / pairs);
    double delayStep = r;
    if (roundToSamples(params[P::RampType]) != 0) {
        delayStep = 1.0 / r;
        preDelay = preDelay * delayRamp * (1.0 / r);
    }
    const double lengthStep = std::pow(params[P::LenRamp], 1.0 / pairs);
    const double width = params[P::Width];
    const double widthFactor[2] = {1.0, 0.02 * width * width + 1.0};
    for (int k = 0; k < pairs; ++k) {
        for (int c = 0; c < 2; ++c) {
            const int i = 2 * k + c;
            outputDelay[i] = std::min(roundToSamples(preDelay * sampleRate * widthFactor[(k + c) % 2]), reach);
            loopDelay[i] = std::min(std::max(32, roundToSamples(sampleRate * space)), reach);
        }
        preDelay = preDelay * delayStep;
        space = space * lengthStep;
    }
}

bool CQXReverbNetwork::holdRingsFor(const CQXReverbParams& params, bool mayTake)
{
    // Waiting, a request made before waiting was asked for ends first.
    if (growthWaits) {
        grower.waitUntilReady();
        adoptGrownBlocks();
    }
    const int pairs = std::clamp(roundToSamples(params[CQXReverbParams::OpCount]), 1, MaxPairCount);
    int32_t outputDelay[2 * MaxPairCount];
    int32_t loopDelay[2 * MaxPairCount];
    computeDelays(params, pairs, outputDelay, loopDelay);
    // A ring in use may come to fill every entry that its delays in force,
    // fading or queued, and the new ones ask for; the reserve must hold
    // what the rings in use can still take. Operators out of use keep what
    // they took; those taken back into use start again and give theirs back.
    int more = -ringReserve.getCount();
    for (int i = 0; i < 2 * pairs; ++i) {
        const CModQXReverbDelay& op = operators[i];
        const int longest = op.blocksForDelay(std::max(outputDelay[i], loopDelay[i]));
        const int entries = i < activeCount ? std::max(op.getBlockCount(), longest) : longest;
        more += entries - op.getTakenBlockCount();
    }
    if (more <= 0)
        return true;
    if (mayTake || mayTakeMemory) {
        const int samples = operators[0].getBlockSamples();
        for (int k = 0; k < more; ++k) {
            const dspblk block = blockManager->allocateBlock(samples);
            CDSPModDelay::touchPages(block, samples, 0.0);
            if (!ringReserve.push(block))
                block.release();
        }
        return true;
    }
    // Busy with an earlier request: asked again once that one is taken over.
    if (!grower.request(&more))
        return false;
    if (!growthWaits)
        return false;
    grower.waitUntilReady();
    adoptGrownBlocks();
    return true;
}

bool CQXReverbNetwork::adoptGrownBlocks()
{
    if (!grower.isReady())
        return false;
    for (int k = 0; k < grower.requestedFor(0); ++k) {
        const dspblk block = grower.takeBlock(0, k);
        // Never without room: requests stay within every ring's reach.
        if (!ringReserve.push(block))
            block.release();
    }
    grower.handedOver();
    return true;
}

void CQXReverbNetwork::apply(const CQXReverbParams& params, uint32_t changed, bool reconfigure)
{
    using P = CQXReverbParams;
    // The parameter ranges give 3 ... 60 pairs; operators for more are not
    // reserved.
    const int pairs = std::clamp(roundToSamples(params[P::OpCount]), 1, MaxPairCount);
    pairCount = pairs;
    // An operator taken back into use starts as a new one would. Growing
    // rings in use share the reserve; one leaving use gives its blocks back
    // now (it would start again anyway) and stops sharing, so it holds none.
    for (int i = activeCount; i < 2 * pairs; ++i) {
        if (growing)
            operators[i].shareReserve(&ringReserve);
        operators[i].restart();
    }
    for (int i = 2 * pairs; growing && i < activeCount; ++i) {
        operators[i].restart();
        operators[i].shareReserve(nullptr);
    }
    activeCount = 2 * pairs;

    int32_t outputDelay[2 * MaxPairCount];
    int32_t loopDelay[2 * MaxPairCount];
    computeDelays(params, pairs, outputDelay, loopDelay);
    double space = params[P::Space];
    const double time = params[P::Time];
    const double volRamp = params[P::VolRamp];
    const double lenRamp = params[P::LenRamp];
    crossGain = params[P::CrossGain];

    const double volumeStep = std::pow(volRamp, 1.0 / (2 * pairs));
    const double lengthStep = std::pow(lenRamp, 1.0 / pairs);

    gains.setItemCount(2 * pairs);

    const double decayTime = 1.5 * time;
    double volume = 1.0;
    double sum = 0.0;
    for (int k = 0; k < pairs; ++k) {
        // No time, no loop; a negative one would make the loop grow.
        double loopGain = decayTime > 0 ? std::pow(0.001, space / decayTime) : 0.0;
        if (!(loopGain <= MaxLoopGain))
            loopGain = MaxLoopGain;
        for (int c = 0; c < 2; ++c) {
            const int i = 2 * k + c;
            CModQXReverbDelay& op = operators[i];
            gains[i] = volume;
            sum = sum + 0.5 * volume;
            op.getOutputTap().setDelayAndFeedback(outputDelay[i], 0.5);
            if (!op.isFeedbackEnabled())
                op.enableFeedback(loopDelay[i], 0.5);
            op.getFeedbackTap().setDelayAndFeedback(loopDelay[i], loopGain);
            volume = volume * volumeStep;
        }
        space = space * lengthStep;
    }

    const double scale = 2.0 * (0.5 + pairs * 0.5 / 24.0) * params[P::MakeupGain] / sum;
    for (int i = 0; i < 2 * pairs; ++i)
        gains[i] = gains[i] * scale;

    const uint32_t dampingFlags = P::flag(P::OpCount) | P::flag(P::DampLo) | P::flag(P::DampHi);
    updateDamping(params, reconfigure || (changed & dampingFlags) != 0);
}

// New operators always get their filter, whatever the flags say.
void CQXReverbNetwork::updateDamping(const CQXReverbParams& params, bool all)
{
    for (int i = 0; i < activeCount; ++i) {
        CModQXReverbDelay& op = operators[i];
        if (all || !op.filterReady)
            op.setDamping(params[CQXReverbParams::DampLo], params[CQXReverbParams::DampHi], sampleRate);
    }
}

void CQXReverbNetwork::clear()
{
    dropLanes();
    for (int i = 0; i < activeCount; ++i)
        operators[i].clear();
}

void CQXReverbNetwork::process(dspblk left, dspblk right, int n, dspblk& outLeft, dspblk& outRight)
{
    outLeft = dspblk();
    outRight = dspblk();
    if (n < 1 || !blockManager)
        return;
    touchProcessStack();
    dspblk* out[2] = {&outLeft, &outRight};
    // Blocks the worker made: a waiting update comes into force now (or
    // asks again, when it changed since its request). Offline it waits for
    // them, so the update asked before comes into force in this block.
    if (growing && growthWaits && hasPending)
        grower.waitUntilReady();
    // Setting up, where memory may be taken, a waiting update takes its
    // blocks at once: what sounds once processing starts never depends on
    // the worker's timing. The worker's blocks, when they come, join the
    // reserve.
    if (growing && hasPending && mayTakeMemory)
        update(pendingParams, pendingChanged, false, sampleRate, blockManager);
    if (growing && adoptGrownBlocks() && hasPending)
        update(pendingParams, pendingChanged, false, sampleRate, blockManager);
    const int count = activeCount;
    if (prefetch.countRings(operators, count, ringsQuiet)) {
        // Kept lanes know where their taps read next; the operators behind
        // them do not.
        if (lanesValid && !lanesShown && restCount == count)
            CQXReverbPrefetch::askLaneTaps(groups, groupCount, n);
        else
            CQXReverbPrefetch::askTaps(operators, count, n);
    }
    if (count == 0) {
        for (dspblk* o : out) {
            *o = blockManager->allocateBlock(n);
            QDLAX_run(QDLAX_fill0, n, 0.0, o->getData(), nullptr);
        }
        return;
    }

    const dspblk in[2] = {left, right};
    dspblk mix[2];
    for (int c = 0; c < 2; ++c) {
        mix[c] = blockManager->allocateBlock(n);
        const double* own = in[c].getData();
        const double* other = in[FlipFlop[c]].getData();
        double* m = mix[c].getData();
        if (own && other)
            QDLAX_run(QDLAX_add2mul1c, n, crossGain, m, other, own);
        else if (own)
            QDLAX_run(QDLAX_copy, n, 0.0, m, own);
        else if (other)
            QDLAX_run(QDLAX_mulc, n, crossGain, m, other);
        else
            QDLAX_run(QDLAX_fill0, n, 0.0, m, nullptr);
    }

    dspblk scratch = blockManager->allocateBlock(n);
    double* s = scratch.getData();
    for (dspblk* o : out)
        *o = blockManager->allocateBlock(n);

    // Nothing below changes whether an operator is at rest before the call
    // ends, but a fade may end in it: that operator finishes the call on
    // its own.
    bool atRest[2 * MaxPairCount];
    bool anyAtRest = false;
    // The kept lanes serve while the same operators are at rest and nothing
    // else ran them since (only getOperator() shows them to anything else).
    // An operator leaves rest only through update() or clear(), which drop
    // the lanes, so one in the kept lanes is still at rest, and with every
    // operator in them none other can have come to rest.
    bool keep = lanesValid;
    const bool allKept = keep && !lanesShown && restCount == count;
    if (allKept) {
        std::memcpy(atRest, restPattern, sizeof(atRest));
        anyAtRest = true;
    }
    for (int i = 0; i < count && !allKept; ++i) {
        const CModQXReverbDelay& op = operators[i];
        if (keep && restPattern[i]) {
            keep = !lanesShown || op.getWriteCounter() == expectedCounter[i];
            atRest[i] = true;
            anyAtRest = true;
            continue;
        }
        atRest[i] = loopKernel && op.isAtRest() && op.coefficientFadeSamplesLeft == 0;
        anyAtRest = anyAtRest || atRest[i];
        keep = keep && !atRest[i];
    }
    lanesShown = false;
    if (lanesValid && !keep) {
        // Something else ran a kept operator, or one came to rest: look at
        // every one again.
        dropLanes();
        anyAtRest = false;
        for (int i = 0; i < count; ++i) {
            const CModQXReverbDelay& op = operators[i];
            atRest[i] = loopKernel && op.isAtRest() && op.coefficientFadeSamplesLeft == 0;
            anyAtRest = anyAtRest || atRest[i];
        }
    }
    if (anyAtRest && !keep)
        buildLanes(atRest);

    for (int done = 0; done < n;) {
        const int step = std::min(MaxStep, n - done);
        const double* m[2] = {mix[0].getData() + done, mix[1].getData() + done};
        if (anyAtRest)
            runLoopsAtRest(m[0], m[1], step);
        for (int c = 0; c < 2; ++c)
            sumChannel(c, atRest, m[c], s, out[c]->getData() + done, step);
        done += step;
    }
    // Rings change only in updates and in operators that run on their own.
    ringsQuiet = lanesValid && restCount == count;
    scratch.release();
    mix[0].release();
    mix[1].release();
}

// In operator order, so every output sample sums in the same order however
// the operators ran. Operators not at rest run here, one after the other.
void CQXReverbNetwork::sumChannel(int channel, const bool* atRest, const double* mix, double* scratch, double* out,
                                  int count)
{
    const int total = activeCount;
    // Every operator in the kept lanes: one run.
    if (lanesValid && restCount == total) {
        sumAtRest(channel, 0, total / 2, out, count, false);
        return;
    }
    // The run of operators at rest from the channel's runStart-th one on.
    int runStart = 0;
    int runLength = 0;
    bool first = true;
    // One turn past the last operator flushes the run.
    for (int i = channel; i < total + 2; i += 2) {
        if (i < total && atRest[i]) {
            ++runLength;
            continue;
        }
        if (runLength > 0) {
            sumAtRest(channel, runStart, runLength, out, count, !first);
            first = false;
            runStart += runLength;
            runLength = 0;
        }
        if (i < total) {
            operators[i].process(mix, scratch, count);
            QDLAX_run(first ? QDLAX_mulc : QDLAX_add2mul1ci, count, gains[i], out, scratch);
            first = false;
        }
    }
}

void CQXReverbNetwork::lookUpOutput(int i, int back, const double*& from, int32_t& room)
{
    from = groups[laneGroupOf[i]].readSpan(laneOf[i], laneOutputDelay[i] + back, room);
}

void CQXReverbNetwork::sumAtRest(int channel, int first, int opCount, double* out, int count, bool addToOut)
{
    const double** from = sumFrom[channel] + first;
    int32_t* room = sumRoom[channel] + first;
    const double* gain = sumGain[channel] + first;
    const uint8_t* ops = sumOp[channel] + first;
    // The step's output still lies in each line, count samples further back.
    for (int done = 0; done < count;) {
        int32_t part = INT32_MAX;
        for (int k = 0; k < opCount; ++k)
            part = std::min(part, room[k]);
        if (part == 0) {
            part = INT32_MAX;
            for (int k = 0; k < opCount; ++k) {
                if (room[k] == 0)
                    lookUpOutput(ops[k], count - done, from[k], room[k]);
                part = std::min(part, room[k]);
            }
        }
        part = std::min(part, count - done);
        if (loopKernel)
            loopKernel->sum(out + done, from, gain, opCount, part, addToOut);
        else
            for (int k = 0; k < opCount; ++k)
                QDLAX_run(k == 0 && !addToOut ? QDLAX_mulc : QDLAX_add2mul1ci, part, gain[k], out + done, from[k]);
        done += part;
        for (int k = 0; k < opCount; ++k) {
            from[k] += part;
            room[k] -= part;
        }
    }
}

void CQXReverbNetwork::buildLanes(const bool* atRest)
{
    const int width = loopKernel->lanes;
    const int pairs = activeCount / 2;
    groupCount = 0;
    for (int pair = 0; pair < pairs;) {
        // The next pairs with an operator at rest, a pair to two lanes.
        CQXReverbLaneGroup& group = groups[groupCount];
        int index[CQDLAXLoopLanes::MaxLanes] = {};
        int used = 0;
        for (; pair < pairs && used < width; ++pair) {
            if (!atRest[2 * pair] && !atRest[2 * pair + 1])
                continue;
            for (int c = 0; c < 2; ++c) {
                group.ops[used + c] = atRest[2 * pair + c] ? &operators[2 * pair + c] : nullptr;
                index[used + c] = 2 * pair + c;
            }
            used += 2;
        }
        if (used == 0)
            break;
        for (int j = used; j < width; ++j)
            group.ops[j] = nullptr;
        group.assign(group.ops, index, width, laneScratch);
        for (int k = 0; k < group.liveCount; ++k) {
            const int i = group.opIndex[k];
            laneGroupOf[i] = uint8_t(groupCount);
            laneOf[i] = uint8_t(group.live[k]);
            expectedCounter[i] = operators[i].getWriteCounter();
            laneOutputDelay[i] = operators[i].getOutputTap().delay;
        }
        ++groupCount;
    }
    // Output spans are looked up when first used (room 0).
    for (int c = 0; c < 2; ++c) {
        int k = 0;
        for (int i = c; i < activeCount; i += 2) {
            if (!atRest[i])
                continue;
            sumOp[c][k] = uint8_t(i);
            sumFrom[c][k] = nullptr;
            sumRoom[c][k] = 0;
            sumGain[c][k] = gains[i];
            ++k;
        }
    }
    std::memcpy(restPattern, atRest, sizeof(restPattern));
    restCount = int32_t(std::count(atRest, atRest + activeCount, true));
    lanesValid = true;
    lanesAhead = false;
}

void CQXReverbNetwork::settleLanes()
{
    if (!lanesValid || !lanesAhead)
        return;
    for (int g = 0; g < groupCount; ++g) {
        CQXReverbLaneGroup& group = groups[g];
        group.finish();
        for (int k = 0; k < group.liveCount; ++k)
            expectedCounter[group.opIndex[k]] = operators[group.opIndex[k]].getWriteCounter();
    }
    lanesAhead = false;
}

void CQXReverbNetwork::runLoopsAtRest(const double* mixLeft, const double* mixRight, int count)
{
    alignas(32) double mixed[2 * MaxStep];
    for (int i = 0; i < count; ++i) {
        mixed[2 * i] = mixLeft[i];
        mixed[2 * i + 1] = mixRight[i];
    }
    for (int g = 0; g < groupCount; ++g) {
        CQXReverbLaneGroup& group = groups[g];
        group.run(*loopKernel, mixed, count);
        // A guard must copy the samples written at a block's start before a
        // tap reads it: guarded operators move on after every run.
        if (group.guardLength > 0)
            group.finish();
    }
    lanesAhead = true;
}

} // namespace ziq
