/*
 * Runs a stack's copies each block and rebuilds the flat sequences the block loop walks. update()
 * applies changes of the stack parameter. Only when that parameter or the input configuration
 * changed does it reshape the group stacks and rebuild processSeq, chainSeq and portSeq, which
 * point into the copies. process() first hands each input block to a level-0 copy's data object
 * through portSeq, then runs the copies in processSeq order, joining chained levels into one call.
 */
#include "Audio/Graph/CAudioProcessStack.h"

#include "Audio/Params/CAudioEvent.h"
#include "Audio/Graph/CAudioProcessCount.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

CAudioProcessStack::CAudioProcessStack()
{
    hasOwnOutputs = false;
    // Each sequence starts as a lone terminator, so process() and clear() find nothing to run
    // before the first update.
    processSeq.reset(1);
    processSeq[0] = nullptr;
    chainSeq.reset(1);
    chainSeq[0] = 0;
    portSeq.reset(1);
    portSeq[0] = CPortSeqEntry();
}

CAudioProcessStack::~CAudioProcessStack()
{
    // The sequences point at copies and data objects, so they are emptied before the copies are
    // deleted.
    portSeq.clear();
    chainSeq.clear();
    processSeq.clear();
    // The owner disconnected the stack, and with it every copy's outside
    // links; the links between copies go with the copies.
    for (int i = groupStacks.getItemCount() - 1; i >= 0; --i)
        deleteLevels(groupStacks[i], 0, false);
    groupStacks.clear();
}

bool CAudioProcessStack::isChannelStack() const
{
    return def && def->isChannelStack;
}

long CAudioProcessStack::init()
{
    // Every group stack sizes itself from its own group's value, so the copy
    // follows all groups, not only the stack's own.
    if (def && def->stackParam && !def->stackParam->isEmpty())
        attachParamByName(def->expandParamName(*def->stackParam, getName()), stackParam, true, false);
    processSeq.reset(1);
    processSeq[0] = nullptr;
    chainSeq.reset(1);
    chainSeq[0] = 0;
    portSeq.reset(1);
    portSeq[0] = CPortSeqEntry();
    return 0;
}

int CAudioProcessStack::getStackSize(const CGroupStack& gs) const
{
    if (!stackParam.param)
        return 1;
    // For example, a count of 1000 gives 256 levels, and a count of 0 or below gives none, so
    // updateStackSize then deletes all of the group's levels.
    const int n = CAudioProcessCount::getCount(stackParam, gs.group);
    // Each level is a copy made in the pull: a wild value must not make millions.
    return n > 0 ? (n < MaxStackSize ? n : MaxStackSize) : 0;
}

void CAudioProcessStack::update()
{
    bool changed = false;
    // Only events of the stack parameter are applied; the list is emptied either way, so other
    // events are dropped.
    for (CAudioEventListItem* item = events.getFirst(); item; item = item->next) {
        CAudioEvent* e = item->event;
        if (e && stackParam.param && e->param == stackParam.param) {
            stackParam.setElements(e->change);
            changed = true;
        }
    }
    events.clear();
    if (!changed && !isInputConfigChanged)
        return;
    // Group stacks come first, then per group the inputs before the size, since new level-0 copies
    // take a data object for each input already listed; the sequences come last, after what they
    // point at was made or deleted.
    updateGroupStacks();
    for (int i = 0; i < groupStacks.getItemCount(); ++i) {
        updateStackInputs(groupStacks[i]);
        updateStackSize(groupStacks[i]);
    }
    updateProcessSeq();
    updatePortSeq();
}

void CAudioProcessStack::updateProcessSeq()
{
    // Counts every place, empty ones included, so n + 1 is enough for the entries plus the
    // terminator.
    int n = 0;
    for (int i = 0; i < groupStacks.getItemCount(); ++i)
        for (int l = 0; l < groupStacks[i].levels.getItemCount(); ++l)
            n += groupStacks[i].levels[l].getItemCount();
    processSeq.reset(n + 1);
    chainSeq.reset(n + 1);
    int k = 0;
    for (int i = 0; i < groupStacks.getItemCount(); ++i) {
        CGroupStack& gs = groupStacks[i];
        // Declared per group stack, so a chain never runs across two groups.
        int chainStart = -1; // entry that begins the open chain
        for (int l = 0; l < gs.levels.getItemCount(); ++l) {
            CLevel& level = gs.levels[l];
            CAudioProcessBase* single = level.getItemCount() == 1 ? level[0].process.get() : nullptr;
            const void* kind = single ? single->getChainKind() : nullptr;
            const bool extends = kind && chainStart >= 0 && processSeq[chainStart]->getChainKind() == kind;
            for (int s = 0; s < level.getItemCount(); ++s) {
                if (CAudioProcessBase* p = level[s].process.get()) {
                    chainSeq[k] = 1;
                    processSeq[k++] = p;
                }
            }
            // Levels A and B of kind X, then C of kind Y, then a level of two copies give
            // processSeq A, B, C, D1, D2 and chainSeq 2, 1, 1, 1, 1.
            if (extends)
                ++chainSeq[chainStart];
            else
                chainStart = kind ? k - 1 : -1;
        }
    }
    processSeq[k] = nullptr;
    chainSeq[k] = 0;
}

void CAudioProcessStack::updatePortSeq()
{
    int n = 0;
    for (int i = 0; i < groupStacks.getItemCount(); ++i)
        for (int j = 0; j < groupStacks[i].inputs.getItemCount(); ++j)
            n += groupStacks[i].inputs[j].channelCount;
    portSeq.reset(n + 1);
    int k = 0;
    for (int i = 0; i < groupStacks.getItemCount(); ++i) {
        CGroupStack& gs = groupStacks[i];
        if (gs.levels.isEmpty())
            continue;
        CLevel& level0 = gs.levels[0];
        for (int j = 0; j < gs.inputs.getItemCount(); ++j) {
            const CGroupStackInput& in = gs.inputs[j];
            if (in.channelCount == 0 || !in.inputPort)
                continue;
            CAudioBlock descriptors[MaxChannels];
            // A source is the port's slot for the channel, not the block itself, so process()
            // reads whatever block the slot holds at that pull.
            const CAudioBlock* const* sources[MaxChannels] = {};
            for (int c = 0; c < in.channelCount; ++c) {
                const int channel = in.channels[c];
                for (int m = 0; m < in.inputPort->channelCount; ++m) {
                    const CAudioBlock& ch = in.inputPort->channels[m];
                    if (ch.channel == channel && ch.channelGroup == gs.group) {
                        sources[c] = &in.inputPort->channelBlocks[m];
                        break;
                    }
                }
                descriptors[c].channel = channel;
                descriptors[c].channelGroup = gs.group;
                descriptors[c].latency = inputLatency;
            }
            for (int c = 0; c < in.channelCount; ++c) {
                // A channel stack feeds each channel to its own slot's copy with a one-descriptor
                // configuration; otherwise all channels go to copy 0, configured once with every
                // descriptor.
                const int s = isChannelStack() ? gs.slotOfChannel[in.channels[c]] : 0;
                if (s >= level0.getItemCount())
                    continue;
                CSubProcess& copy = level0[s];
                CAudioProcessPortData* target = j < copy.portData.getItemCount() ? copy.portData[j] : nullptr;
                if (!target)
                    continue;
                // initConfig raises the copy's change counter only when rate or descriptors
                // differ, so rebuilding this on every reshape leaves unchanged copies alone.
                if (isChannelStack())
                    target->initConfig(inputSampleRate, &descriptors[c], 1);
                else if (c == 0)
                    target->initConfig(inputSampleRate, descriptors, in.channelCount);
                if (sources[c])
                    portSeq[k++] = {target, sources[c]};
            }
        }
    }
    portSeq[k] = CPortSeqEntry();
}

void CAudioProcessStack::process()
{
    acquireInputData();
    for (const CPortSeqEntry* e = portSeq.getData(); e && e->target; ++e) {
        const CAudioBlock* b = *e->source;
        if (!b)
            continue;
        // The reference is added only when a descriptor takes the block, since storeData keeps the
        // reference it is handed and releases the one held.
        dspblk data = b->data;
        if (CAudioBlock* target = e->target->getBlockById(b->channel)) {
            data.addRef();
            CAudioProcessPortData::storeData(*target, data);
        }
        e->target->sampleCount = blockLength;
    }
    releaseInputData();
    CAudioProcessBase* const* seq = processSeq.getData();
    const int32_t* chains = chainSeq.getData();
    for (int k = 0; seq && seq[k];) {
        // With chainSeq 2, 1, 1, entries 0 and 1 run in one processChain call and the loop goes on
        // at entry 2.
        const int run = chains && isLevelChainJoined ? chains[k] : 1;
        if (run > 1) {
            seq[k]->processChain(seq + k, run);
            k += run;
        } else {
            seq[k]->process();
            ++k;
        }
    }
}

void CAudioProcessStack::clear()
{
    CAudioProcessBase::clear();
    for (CAudioProcessBase* const* p = processSeq.getData(); p && *p; ++p)
        (*p)->clear();
}

void CAudioProcessStack::disconnect()
{
    for (int i = 0; i < groupStacks.getItemCount(); ++i) {
        CGroupStack& gs = groupStacks[i];
        for (int l = 0; l < gs.levels.getItemCount(); ++l)
            for (int s = 0; s < gs.levels[l].getItemCount(); ++s)
                if (CAudioProcessBase* p = gs.levels[l][s].process.get())
                    p->disconnect();
    }
    CAudioProcessBase::disconnect();
}

bool CAudioProcessStack::createProcess(CPtrKeeper<CAudioProcessBase*>& out, int group, int index)
{
    if (!def) {
        out.reset();
        return false;
    }
    // The group and the level index go to the copy, which binds the group's parameters and its
    // level's element.
    long err = def->createProcess(out, name, env, group, index, blockManager, true, false);
    if (err) {
        // A half-made copy is not run: its place stays empty.
        echoError(err);
        out.reset();
        return false;
    }
    return bool(out);
}

} // namespace ziq
