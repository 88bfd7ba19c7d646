/*
 * Runs the reverb process. update finds input channels 0 and 1 after an input change, fixes a
 * two-channel output, and passes every parameter value and change flag to the network. process
 * runs the network on the two selected blocks and publishes whichever outputs come back. Before
 * each network call, the environment sets whether rings may grow and take memory; in a set-up
 * pass, clear and process first make the network reserve what it still needs. findIn searches a
 * process tree for the first reverb.
 */
#include "Audio/Processes/CModQXReverb.h"

#include "Audio/CAudioEnv.h"
#include "Audio/Graph/CAudioProcess.h"
#include "Audio/Graph/CAudioProcessStack.h"
#include "Audio/Params/CAudioParamStorageP.h"

namespace ziq {

void CModQXReverb::regParam0()
{
    // Slot i is bound to its own storage and its own changed word.
    for (int i = 0; i < CQXReverbParams::Count; ++i)
        allocateParam(i, params[i].storage, &params[i].changed);
}

CModQXReverb* CModQXReverb::findIn(CAudioProcessBase* process)
{
    // The search is depth first: the process itself, then a composite's list in order, then a
    // stack's groups, levels and entries.
    if (auto* reverb = dynamic_cast<CModQXReverb*>(process))
        return reverb;
    if (auto* composite = dynamic_cast<CAudioProcess*>(process))
        for (int i = 0; i < composite->processList.getItemCount(); ++i)
            if (CModQXReverb* reverb = findIn(composite->processList[i]->process.get()))
                return reverb;
    if (auto* stack = dynamic_cast<CAudioProcessStack*>(process))
        for (int g = 0; g < stack->groupStacks.getItemCount(); ++g)
            for (int l = 0; l < stack->groupStacks[g].levels.getItemCount(); ++l)
                for (int k = 0; k < stack->groupStacks[g].levels[l].getItemCount(); ++k)
                    if (CModQXReverb* reverb = findIn(stack->groupStacks[g].levels[l][k].process.get()))
                        return reverb;
    return nullptr;
}

double CModQXReverb::readParam(int index) const
{
    static const CQXReverbParams builtIn;
    const CAudioParamStorageP* s = params[index].storage;
    if (!s)
        return builtIn[index];
    // Single-group and single-element storage is read at index 0. The element offset is scaled by
    // elementSize: stackIndex 2 with elementSize 3 reads offset 6.
    const int group = s->info.isSingleGroup ? 0 : groupIndex;
    const int element = s->info.isSingleElement ? 0 : stackIndex;
    const int size = s->info.elementSize > 0 ? s->info.elementSize : 1;
    return s->getElementValue(group, element * size, builtIn[index]);
}

CQXReverbParams CModQXReverb::readParams() const
{
    CQXReverbParams p;
    for (int i = 0; i < CQXReverbParams::Count; ++i)
        p[i] = readParam(i);
    return p;
}

uint32_t CModQXReverb::changedParams() const
{
    uint32_t changed = 0;
    for (int i = 0; i < CQXReverbParams::Count; ++i)
        if (params[i].changed != 0)
            changed |= CQXReverbParams::flag(CQXReverbParams::Index(i));
    return changed;
}

void CModQXReverb::update()
{
    const bool reconfigure = isInputConfigChanged;
    if (reconfigure) {
        // Channel ids of the input records, to find channels 0 and 1.
        int ids[MaxChannels];
        const int count = mainInput->channelCount;
        for (int k = 0; k < count; ++k)
            ids[k] = mainInput->channels[k].channel;
        CQXReverbNetwork::selectInputIndices(ids, count, inputIndex[0], inputIndex[1]);
        // The output always has channels 0 and 1 with the input's latency, whatever the input's
        // channel count.
        for (int c = 0; c < 2; ++c) {
            outputChannels[c] = CAudioBlock();
            outputChannels[c].channel = c;
            outputChannels[c].latency = inputLatency;
        }
        setOutputConfig(inputSampleRate, outputChannels, 2);
        // The input's block array is kept for process(), which reads it through inputBlock().
        inputBlocks = mainInput->channelBlocks;
    }
    prepareNetworkUpdate();
    network.update(readParams(), changedParams(), reconfigure, inputSampleRate, blockManager, mayReserve());
}

void CModQXReverb::prepareNetworkUpdate()
{
    // In an instance the rings grow off the audio thread; only the core's
    // set-up passes may take memory.
    const CAudioEnv* audioEnv = env ? env->audioEnv : nullptr;
    network.setRingGrowth(audioEnv != nullptr);
    // Memory may be taken when there is no environment, or while the environment is setting up.
    network.setMayTakeMemory(!audioEnv || audioEnv->isSettingUp.load());
    followOfflineMode();
}

void CModQXReverb::followOfflineMode()
{
    // Offline the rings a change needs are made before the block that
    // needs them, so a render never depends on the worker's timing.
    if (env && env->audioEnv)
        network.setGrowthWaits(env->audioEnv->isOffline.load(std::memory_order_relaxed));
}

bool CModQXReverb::mayReserve() const
{
    return !(env && env->audioEnv && env->audioEnv->isProvisionalSetUp);
}

void CModQXReverb::reserveIfSettingUp()
{
    if (network.needsReserve() && env && env->audioEnv && env->audioEnv->isSettingUp && mayReserve()) {
        prepareNetworkUpdate();
        // (1u << Count) - 1 sets each of the low Count bits, so every parameter counts as changed;
        // the network reconfigures at its current rate.
        network.update(readParams(), (1u << CQXReverbParams::Count) - 1, true, network.getSampleRate(), blockManager);
    }
}

void CModQXReverb::clear()
{
    // The reservation comes before the network is emptied, so a set-up pass leaves it reserved and
    // clear.
    CAudioProcessBase::clear();
    reserveIfSettingUp();
    network.clear();
}

// An index the input does not hold reads as silence.
dspblk CModQXReverb::inputBlock(int index) const
{
    // The position must lie within the input's channel records and hold a block.
    if (!inputBlocks || index < 0 || index >= mainInput->channelCount || !inputBlocks[index])
        return dspblk();
    return inputBlocks[index]->data;
}

void CModQXReverb::process()
{
    acquireInputData();
    reserveIfSettingUp();
    prepareNetworkUpdate();
    dspblk out[2];
    network.process(inputBlock(inputIndex[0]), inputBlock(inputIndex[1]), blockLength, out[0], out[1]);
    for (int c = 0; c < 2; ++c)
        if (out[c])
            publishOutputBlock(outputChannels[c].channel, out[c], true);
    releaseInputData();
}

} // namespace ziq
