// Latency alignment: one delay line per block that is earlier than the
// process's input latency.
#include <algorithm>

#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessPortDataDelayer.h"

namespace ziq {

// Builds delay lines only for merged blocks that arrive earlier than the input latency L; for
// example, with L = 256 and a block of latency 64, needed = 192 samples of delay. Blocks already
// at L need no line.
void CAudioProcessBase::updateDelayers(bool rateChanged)
{
    const int L = inputLatency;
    for (int i = 0; i < inputPorts.getItemCount(); ++i) {
        CInputPort& port = inputPorts[i];
        for (int j = 0; j < port.dataObjs.getItemCount(); ++j) {
            CAudioProcessPortData& d = port.dataObjs[j];
            int k = 0;
            const int n = d.getKeptBlockCount();
            for (int b = 0; b < n; ++b) {
                CAudioBlock& block = d.blocks[b];
                const int needed = L - block.latency;
                if (!d.isMergedBlock(block) || needed == 0)
                    continue;
                // Delay lines are reused by position k among the blocks that need one, so a data
                // object whose layout is unchanged keeps its lines and their history.
                if (d.delayers.getItemCount() <= k)
                    d.delayers.setItemCount(k + 1);
                CPtrKeeper<CAudioProcessPortDataDelayer*>& entry = d.delayers[k];
                // A line is remade when the sample rate changes, because it is built with
                // inputSampleRate. A line moved to another channel keeps its object but is
                // cleared, so it does not replay the previous channel's samples.
                if (!entry || rateChanged)
                    entry.reset(new CAudioProcessPortDataDelayer(blockManager, inputSampleRate, isCompInput));
                else if (entry->channel != block.channel || entry->channelGroup != block.channelGroup)
                    entry->delay.clear();
                entry->channel = block.channel;
                entry->channelGroup = block.channelGroup;
                entry->block = &block;
                entry->delay.getOutputTap().setDelayAndFeedback(needed, 0.5);
                ++k;
            }
            // Trims the lines of blocks that no longer need delaying.
            d.delayers.setItemCount(k);
        }
    }
    updateDelayerList();
}

void CAudioProcessBase::processDelayer(CAudioProcessPortDataDelayer& delayer)
{
    CAudioBlock& block = *delayer.block;
    const int n = blockLength;
    if (n <= 0)
        return; // nothing to run; a cleared line stays ready to prime
    // Blocks travel by reference. A block held only here can be delayed in place. A shared block
    // is copied through the line into a new block, and this reference is released, so other
    // holders keep the undelayed samples.
    dspblk in = block.data;
    // Silence is run through the line so that its stored samples still come out on this block.
    if (!in) {
        // Nothing published: the line hears silence.
        dspblk out = blockManager->allocateBlock(n);
        std::fill_n(out.getData(), n, 0.0);
        delayer.delay.process(out.getData(), out.getData(), n);
        block.data = out;
        return;
    }
    if (in.getRefCount() == 1) {
        delayer.delay.process(in.getData(), in.getData(), n);
        return;
    }
    dspblk out = blockManager->allocateBlock(n);
    delayer.delay.process(in.getData(), out.getData(), n);
    in.release();
    block.data = out;
}

} // namespace ziq
