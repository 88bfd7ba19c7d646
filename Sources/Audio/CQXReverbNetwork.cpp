/*
 * Runs a stereo reverb built from pairs of delay operators, each with an output tap and a feedback
 * loop. update sizes the operator list from the parameters and ramps delays, loop lengths and
 * output gains across the pairs. process cross-mixes the two inputs, runs each operator on its
 * channel's mix and sums the scaled results. Even-index operators feed the left output and odd
 * ones the right. process returns empty blocks until update has set a block manager.
 */
#include "Audio/CQXReverbNetwork.h"

#include <algorithm>
#include <cmath>

#include "Audio/QDLAXKernels.h"

namespace ziq {

CQXReverbParams CQXReverbParams::productDefaults()
{
    CQXReverbParams p;
    p[OpCount] = 24;
    // These are -6 dB and -10 dB as linear factors, about 0.501 and 0.316.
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
        // The first id 0 is left and the first id 1 is right. Ids {1, 0} give left 1 and right 0,
        // and a mono input uses index 0 for both.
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

void CQXReverbNetwork::update(const CQXReverbParams& params, uint32_t changed, bool reconfigure,
                              double rate, CDSPBlockManager* manager)
{
    using P = CQXReverbParams;
    // Emptying the list makes every operator be rebuilt with fresh state below.
    if (reconfigure)
        operators.setItemCount(0);
    sampleRate = rate;
    blockManager = manager;

    // The block length scales 2000 samples at 44.1 kHz to the current rate, and fades last 10 ms.
    const int blockLength = roundToSamples(rate * 2000.0 / 44100.0);
    const int fadeLength = roundToSamples(rate * 0.01);

    // The parameter ranges give 3 ... 60 pairs; the count sizes memory taken
    // on the audio thread, so it is held to that.
    const int pairs = std::clamp(roundToSamples(params[P::OpCount]), 1, MaxPairCount);
    pairCount = pairs;
    // Operators already present are kept, so their audio state survives a count change without
    // reconfiguring.
    if (operators.getItemCount() > 2 * pairs)
        operators.setItemCount(2 * pairs);
    while (operators.getItemCount() < 2 * pairs)
        operators.add().init(manager, blockLength, fadeLength, false, 0);

    double preDelay = params[P::PreDelay];
    double space = params[P::Space];
    const double time = params[P::Time];
    const double volRamp = params[P::VolRamp];
    const double delayRamp = params[P::DelayRamp];
    const double lenRamp = params[P::LenRamp];
    const double width = params[P::Width];
    crossGain = params[P::CrossGain];

    // Across all 2*pairs operators the volume falls by volRamp in total. At 24 pairs and -6 dB,
    // each step is -0.125 dB.
    const double volumeStep = std::pow(volRamp, 1.0 / (2 * pairs));
    const double r = std::pow(delayRamp, 1.0 / pairs);
    double delayStep = r;
    // In the reversed ramp, the first pair starts at preDelay * delayRamp / r and shrinks by r per
    // pair, so the last pair lands on preDelay. This mirrors the forward ramp.
    if (roundToSamples(params[P::RampType]) != 0) {
        delayStep = 1.0 / r;
        preDelay = preDelay * delayRamp * (1.0 / r);
    }
    const double lengthStep = std::pow(lenRamp, 1.0 / pairs);

    gains.setItemCount(2 * pairs);
    // Alternating by pair and channel, half the output taps are lengthened by a factor of 1 + 0.02
    // * width^2, which is 1.01125 at width 0.75.
    const double widthFactor[2] = {1.0, 0.02 * width * width + 1.0};

    const double decayTime = 1.5 * time;
    double volume = 1.0;
    double sum = 0.0;
    for (int k = 0; k < pairs; ++k) {
        // The loop falls 60 dB over 1.5 * time. Space 0.07 s and time 3 s give about 0.898 per
        // pass.
        const double loopGain = std::pow(0.001, space / decayTime);
        for (int c = 0; c < 2; ++c) {
            const int i = 2 * k + c;
            CModQXReverbDelay& op = operators[i];
            gains[i] = volume;
            sum = sum + 0.5 * volume;
            op.getOutputTap().setDelayAndFeedback(roundToSamples(preDelay * rate * widthFactor[(k + c) % 2]), 0.5);
            const int loopDelay = std::max(32, roundToSamples(rate * space));
            // The feedback loop is created once; later updates only retune its tap.
            if (!op.isFeedbackEnabled())
                op.enableFeedback(loopDelay, 0.5);
            op.getFeedbackTap().setDelayAndFeedback(loopDelay, loopGain);
            volume = volume * volumeStep;
        }
        preDelay = preDelay * delayStep;
        space = space * lengthStep;
    }

    // After scaling, the gains add up to 4 * (0.5 + pairs / 48) times the makeup gain, which is 4
    // at 24 pairs.
    const double scale = 2.0 * (0.5 + pairs * 0.5 / 24.0) * params[P::MakeupGain] / sum;
    for (int i = 0; i < 2 * pairs; ++i)
        gains[i] = gains[i] * scale;

    const uint32_t dampingFlags = P::flag(P::OpCount) | P::flag(P::DampLo) | P::flag(P::DampHi);
    updateDamping(params, reconfigure || (changed & dampingFlags) != 0);
}

// New operators always get their filter, whatever the flags say.
void CQXReverbNetwork::updateDamping(const CQXReverbParams& params, bool all)
{
    for (int i = 0; i < operators.getItemCount(); ++i) {
        CModQXReverbDelay& op = operators[i];
        if (all || !op.filterReady)
            op.setDamping(params[CQXReverbParams::DampLo], params[CQXReverbParams::DampHi], sampleRate);
    }
}

void CQXReverbNetwork::clear()
{
    for (int i = 0; i < operators.getItemCount(); ++i)
        operators[i].clear();
}

void CQXReverbNetwork::process(dspblk left, dspblk right, int n, dspblk& outLeft, dspblk& outRight)
{
    outLeft = dspblk();
    outRight = dspblk();
    if (n < 1 || !blockManager)
        return;
    dspblk* out[2] = {&outLeft, &outRight};
    const int count = operators.getItemCount();
    // With no operators, both outputs are silent blocks rather than empty ones.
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
        // A missing input counts as silence: own alone is copied, and other alone is scaled by
        // crossGain.
        if (own && other)
            QDLAX_run(QDLAX_add2mul1c, n, crossGain, m, other, own);
        else if (own)
            QDLAX_run(QDLAX_copy, n, 0.0, m, own);
        else if (other)
            QDLAX_run(QDLAX_mulc, n, crossGain, m, other);
        else
            QDLAX_run(QDLAX_fill0, n, 0.0, m, nullptr);
    }

    // One scratch block is reused for every operator's output.
    dspblk scratch = blockManager->allocateBlock(n);
    double* s = scratch.getData();
    for (int i = 0; i < count; ++i) {
        const int c = i & 1;
        operators[i].process(mix[c].getData(), s, n);
        // The first operator of each channel allocates and sets that output; later ones add into
        // it.
        if (i < 2) {
            *out[c] = blockManager->allocateBlock(n);
            QDLAX_run(QDLAX_mulc, n, gains[i], out[c]->getData(), s);
        } else {
            QDLAX_run(QDLAX_add2mul1ci, n, gains[i], out[c]->getData(), s);
        }
    }
    scratch.release();
    mix[0].release();
    mix[1].release();
}

} // namespace ziq
