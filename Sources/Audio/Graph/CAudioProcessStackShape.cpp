// Reshaping a stack: group stacks follow the channel groups of port 0, slots
// the channels of each group, levels the stack size.
#include "Audio/Graph/CAudioProcessStack.h"

#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

void CAudioProcessStack::echoError(long code)
{
    logAndDrop(code);
}

// Collects the groups on port 0 as bits, folded into 0..31 by the mask.
void CAudioProcessStack::updateGroupStacks()
{
    uint32_t present = 0;
    for (int k = 0; k < mainInput->channelCount; ++k)
        present |= 1u << (mainInput->channels[k].channelGroup & 31);
    // Group stacks whose group is still present stay in place and clear their bit; the rest lose
    // their output links and levels and are erased without advancing i.
    for (int i = 0; i < groupStacks.getItemCount();) {
        CGroupStack& gs = groupStacks[i];
        const uint32_t bit = 1u << (gs.group & 31);
        if (present & bit) {
            present &= ~bit;
            ++i;
            continue;
        }
        removeGroupStackConnections(gs);
        deleteLevels(gs, 0);
        groupStacks.erase(i);
    }
    // The bits left are new groups, appended in rising order: with groups 0 and 2 present and
    // stacks for 2 and 5, stack 5 goes and 0 is appended after 2.
    for (int g = 0; g < MaxGroups; ++g)
        if (present & (1u << g))
            groupStacks.add().group = g;
}

void CAudioProcessStack::updateStackInputs(CGroupStack& gs)
{
    // Mark and sweep: each input port marks its entry, and entries left unmarked are removed.
    for (int j = 0; j < gs.inputs.getItemCount(); ++j)
        gs.inputs[j].isSeen = false;
    for (int i = 0; i < inputPorts.getItemCount(); ++i)
        updateGroupStackInput(gs, inputPorts[i]);
    for (int j = 0; j < gs.inputs.getItemCount();) {
        if (gs.inputs[j].isSeen) {
            ++j;
            continue;
        }
        if (!gs.levels.isEmpty()) {
            CLevel& level0 = gs.levels[0];
            for (int s = 0; s < level0.getItemCount(); ++s) {
                removeInputData(gs, level0[s], j);
                // The level-0 copies lose the entry too, keeping their portData index for index in
                // step with gs.inputs.
                if (j < level0[s].portData.getItemCount())
                    level0[s].portData.erase(j);
            }
        }
        // The port went with its channels still listed: count them out, or
        // their slots would outlive them.
        const CGroupStackInput gone = gs.inputs[j];
        gs.inputs.erase(j);
        for (int c = 0; c < gone.channelCount; ++c)
            countChannelOut(gs, gone.channels[c]);
    }
}

void CAudioProcessStack::updateGroupStackInput(CGroupStack& gs, const CInputPort& port)
{
    int j = 0;
    while (j < gs.inputs.getItemCount() && gs.inputs[j].port != port.number)
        ++j;
    // A port not yet listed is appended, and each level-0 copy gets a null portData entry at the
    // same index.
    if (j == gs.inputs.getItemCount()) {
        CGroupStackInput added;
        added.port = port.number;
        gs.inputs.add(added);
        if (!gs.levels.isEmpty())
            for (int s = 0; s < gs.levels[0].getItemCount(); ++s)
                gs.levels[0][s].portData.add(nullptr);
    }
    gs.inputs[j].inputPort = &port;
    gs.inputs[j].isSeen = true;

    uint32_t now = 0;
    for (int k = 0; k < port.channelCount; ++k)
        if (port.channels[k].channelGroup == gs.group)
            now |= 1u << (port.channels[k].channel & 31);
    // Channels still on the port keep their attach order and leave now; the rest are shifted out
    // and counted out. With channels 3, 1 and the port holding 1 and 4, 3 goes and 4 is appended,
    // giving 1, 4.
    for (int c = 0; c < gs.inputs[j].channelCount;) {
        CGroupStackInput& in = gs.inputs[j];
        const int channel = in.channels[c];
        const uint32_t bit = 1u << (channel & 31);
        if (now & bit) {
            now &= ~bit;
            ++c;
            continue;
        }
        for (int m = c + 1; m < in.channelCount; ++m)
            in.channels[m - 1] = in.channels[m];
        --in.channelCount;
        countChannelOut(gs, channel);
    }
    for (int channel = 0; channel < MaxChannels; ++channel)
        if (now & (1u << channel)) {
            CGroupStackInput& in = gs.inputs[j];
            in.channels[in.channelCount++] = channel;
            attachGroupStackChannel(gs, channel);
        }

    // Then each level-0 copy gains a data object for an input that now has channels, or loses it
    // for one that has none.
    if (gs.levels.isEmpty())
        return;
    CLevel& level0 = gs.levels[0];
    for (int s = 0; s < level0.getItemCount(); ++s) {
        CSubProcess& copy = level0[s];
        const bool has = j < copy.portData.getItemCount() && copy.portData[j];
        if (gs.inputs[j].channelCount == 0 && has)
            removeInputData(gs, copy, j);
        else if (gs.inputs[j].channelCount > 0 && !has)
            addInputData(gs, copy, j);
    }
}

void CAudioProcessStack::addInputData(CGroupStack& gs, CSubProcess& copy, int inputIndex)
{
    while (copy.portData.getItemCount() <= inputIndex)
        copy.portData.add(nullptr);
    CAudioProcessBase* p = copy.process.get();
    if (!p || copy.portData[inputIndex])
        return;
    // The data object goes into the copy's own input port of the same number, and the copy's
    // change count is raised before its list of data objects is rebuilt.
    CAudioProcessPortData& d = p->getInputPort(gs.inputs[inputIndex].port)->dataObjs.add();
    d.portId = 0;
    d.hasProducer = true;
    d.changeCounter = &p->inputChangeCount;
    ++p->inputChangeCount;
    p->updatePortDataObjsList();
    copy.portData[inputIndex] = &d;
}

void CAudioProcessStack::removeInputData(CGroupStack& gs, CSubProcess& copy, int inputIndex)
{
    if (inputIndex >= copy.portData.getItemCount() || !copy.portData[inputIndex])
        return;
    CAudioProcessPortData* d = copy.portData[inputIndex];
    copy.portData[inputIndex] = nullptr;
    CAudioProcessBase* p = copy.process.get();
    if (!p)
        return;
    if (CInputPort* q = p->findInputPort(gs.inputs[inputIndex].port)) {
        const int index = q->findDataObj(d);
        if (index >= 0) {
            q->dataObjs.erase(index);
            ++p->inputChangeCount;
            p->updatePortDataObjsList();
        }
    }
}

void CAudioProcessStack::attachGroupStackChannel(CGroupStack& gs, int channel)
{
    if (channel < 0 || channel >= MaxChannels)
        return;
    ++gs.channelRefTotal;
    // Channels are counted per input listing them, and only the first reference makes a slot. A
    // plain stack makes one slot for the whole group, at its first channel; a channel stack makes
    // one per channel.
    if (++gs.channelRefs[channel] > 1)
        return;
    if (!isChannelStack() && gs.channelRefTotal > 1)
        return;
    const int s = gs.slotCount++;
    gs.slotOfChannel[channel] = s;
    gs.channelOfSlot[s] = channel;
    const int levels = gs.levels.getItemCount();
    // The new slot gets a copy on every level, and the last level's copy is attached as an output.
    for (int level = 0; level < levels; ++level)
        addSlotCopy(gs, level, level == levels - 1);
}

void CAudioProcessStack::detachGroupStackChannel(CGroupStack& gs, int channel)
{
    countChannelOut(gs, channel);
}

void CAudioProcessStack::countChannelOut(CGroupStack& gs, int channel)
{
    if (channel < 0 || channel >= MaxChannels || gs.channelRefs[channel] < 1)
        return;
    --gs.channelRefTotal;
    // A slot goes only with the last reference to its channel, and in a plain stack only when the
    // group has no channel left.
    if (--gs.channelRefs[channel] > 0)
        return;
    if (!isChannelStack() && gs.channelRefTotal > 0)
        return;
    const int s = gs.slotOfChannel[channel];
    if (s < 0 || s >= gs.slotCount)
        return;
    // Slots above s move down one: with channelOfSlot 5, 7, 9, removing 7 (s = 1) gives 5, 9,
    // channel 9 now at slot 1 and slotCount 2.
    for (int j = s + 1; j < gs.slotCount; ++j)
        --gs.slotOfChannel[gs.channelOfSlot[j]];
    for (int j = s + 1; j < gs.slotCount; ++j)
        gs.channelOfSlot[j - 1] = gs.channelOfSlot[j];
    --gs.slotCount;
    const int levels = gs.levels.getItemCount();
    for (int level = 0; level < levels; ++level) {
        CLevel& copies = gs.levels[level];
        if (s >= copies.getItemCount())
            continue;
        // The last level's copy leaves the stack's output first, and each copy is disconnected
        // before its place is erased.
        if (CAudioProcessBase* p = copies[s].process.get()) {
            if (level == levels - 1)
                detachChildOutput(p);
            p->disconnect();
        }
        copies.erase(s);
    }
}

void CAudioProcessStack::addSlotCopy(CGroupStack& gs, int level, bool isOutput)
{
    CLevel& copies = gs.levels[level];
    const int s = copies.getItemCount();
    CSubProcess& copy = copies.add();
    createProcess(copy.process, gs.group, level);
    CAudioProcessBase* p = copy.process.get();
    if (level == 0) {
        // Level 0 gets one portData entry per input, aligned with gs.inputs, and a data object for
        // each input with channels.
        for (int j = 0; j < gs.inputs.getItemCount(); ++j) {
            copy.portData.add(nullptr);
            if (gs.inputs[j].channelCount > 0)
                addInputData(gs, copy, j);
        }
    } else if (s < gs.levels[level - 1].getItemCount()) {
        // Higher levels read the copy of the same slot one level down.
        CAudioProcessBase* below = gs.levels[level - 1][s].process.get();
        if (below && p)
            echoError(below->attachDownlink(p, 0, 0));
    }
    if (isOutput && p)
        echoError(attachChildOutput(p));
}

void CAudioProcessStack::updateStackSize(CGroupStack& gs)
{
    const int n = getStackSize(gs);
    const int current = gs.levels.getItemCount();
    if (n == current)
        return;
    // The last level is taken off the output with its links kept, since another level becomes the
    // last one.
    if (current > 0)
        detachLastLevel(gs, false);
    if (n < current) {
        // When shrinking, the link from the new last level to the first deleted one is cut before
        // levels n and above are disconnected and deleted.
        if (n > 0) {
            CLevel& below = gs.levels[n - 1];
            CLevel& above = gs.levels[n];
            for (int s = 0; s < below.getItemCount() && s < above.getItemCount(); ++s)
                if (below[s].process && above[s].process)
                    below[s].process->detachDownlink(above[s].process.get(), 0, 0);
        }
        deleteLevels(gs, n);
    } else {
        for (int level = current; level < n; ++level) {
            gs.levels.add();
            for (int s = 0; s < gs.slotCount; ++s)
                addSlotCopy(gs, level, false);
        }
    }
    // Going from 2 to 4 levels detaches level 1, adds levels 2 and 3 and attaches level 3; at 0
    // levels nothing is attached.
    if (n >= 1)
        attachLastLevel(gs);
}

void CAudioProcessStack::detachLastLevel(CGroupStack& gs, bool disconnectCopies)
{
    if (gs.levels.isEmpty())
        return;
    CLevel& last = gs.levels[gs.levels.getItemCount() - 1];
    for (int s = 0; s < last.getItemCount(); ++s)
        if (CAudioProcessBase* p = last[s].process.get()) {
            detachChildOutput(p);
            if (disconnectCopies)
                p->disconnect();
        }
}

void CAudioProcessStack::attachLastLevel(CGroupStack& gs)
{
    if (gs.levels.isEmpty())
        return;
    CLevel& last = gs.levels[gs.levels.getItemCount() - 1];
    for (int s = 0; s < last.getItemCount(); ++s)
        if (CAudioProcessBase* p = last[s].process.get())
            echoError(attachChildOutput(p));
}

void CAudioProcessStack::removeGroupStackConnections(CGroupStack& gs)
{
    // Unlike a resize, this disconnects the copies of the last level as well as taking them off
    // the output.
    detachLastLevel(gs, true);
}

void CAudioProcessStack::deleteLevels(CGroupStack& gs, int from, bool disconnectFirst)
{
    if (from < 0)
        from = 0;
    // All copies from `from` up are disconnected before any is erased.
    if (disconnectFirst)
        for (int level = from; level < gs.levels.getItemCount(); ++level)
            for (int s = 0; s < gs.levels[level].getItemCount(); ++s)
                if (CAudioProcessBase* p = gs.levels[level][s].process.get())
                    p->disconnect();
    for (int level = gs.levels.getItemCount() - 1; level >= from; --level) {
        CLevel& copies = gs.levels[level];
        for (int s = copies.getItemCount() - 1; s >= 0; --s)
            copies.erase(s);
        gs.levels.erase(level);
    }
}

} // namespace ziq
