// The pull: input configuration, the event step, latency alignment, summing
// of channels fed by several blocks, and forwarding along the routes.
#include <algorithm>

#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessPortDataDelayer.h"
#include "Audio/DSP/QDLAXKernels.h"

namespace ziq {

bool CAudioProcessBase::updateInputConfig()
{
    const double oldRate = inputSampleRate;
    const int oldLatency = inputLatency;
    // Clearing the count stops acquireInputData from calling this again until a new input change.
    inputChangeCount = 0;
    inputLatency = 0;
    mixSourceCount = 0;
    mixList = nullptr;
    bool changed = false;
    bool rateTaken = false;
    // Runs on across ports, so each port's summed sources follow the previous port's in
    // mixSources.
    int collected = 0; // mixSources is shared by all ports

    for (int i = 0; i < inputPorts.getItemCount();) {
        CInputPort& port = inputPorts[i];
        // A port other than number 0 with no data objects and no routes is removed; i stays, since
        // the next port moves into slot i.
        if (port.number != 0 && port.dataObjs.isEmpty() && port.routes.isEmpty()) {
            inputPorts.erase(i);
            changed = true;
            continue;
        }
        ++i;
        // Blocks per channel, and each channel's first block.
        int count[MaxChannels] = {};
        const CAudioBlock* firstBlock[MaxChannels] = {};
        int highest = -1;
        for (int j = 0; j < port.dataObjs.getItemCount(); ++j) {
            const CAudioProcessPortData& d = port.dataObjs[j];
            if (!rateTaken) {
                inputSampleRate = d.sampleRate;
                rateTaken = true;
            }
            const int n = d.getKeptBlockCount();
            for (int b = 0; b < n; ++b) {
                const CAudioBlock& block = d.blocks[b];
                if (!d.isMergedBlock(block))
                    continue;
                // inputLatency ends as the maximum over all merged blocks of all ports.
                inputLatency = std::max(inputLatency, block.latency);
                const int c = block.channel;
                // The second block of a channel adds 2 sources, itself and the first, and each
                // later one adds 1: three blocks give 0+2+1 = 3.
                if (count[c]++ == 0)
                    firstBlock[c] = &block;
                else
                    mixSourceCount += count[c] == 2 ? 2 : 1;
                highest = std::max(highest, c);
            }
        }
        mixSources.updateCapacity(mixSourceCount);
        int k = 0;
        // k packs the used channels densely: blocks on channels 0 and 2 fill slots 0 and 1.
        for (int c = 0; c <= highest; ++c) {
            if (count[c] == 0)
                continue;
            CAudioBlock& m = port.channels[k];
            if (m.channel != c || m.channelGroup != firstBlock[c]->channelGroup) {
                ++port.changeCount;
                changed = true;
            }
            m.channel = c;
            m.channelGroup = firstBlock[c]->channelGroup;
            // port here holds the channel's block count, which mixInputs reads as its number of
            // sources.
            m.port = count[c];
            m.next = nullptr;
            if (count[c] == 1) {
                port.channelBlocks[k] = firstBlock[c];
            } else {
                // Pushing on the head keeps mixList in reverse collection order, which is the
                // order mixInputs reads mixSources from its end.
                m.next = mixList;
                mixList = &m;
                // This uses the same filter as the counting loop, so exactly count[c] sources are
                // collected for this channel.
                for (int j = 0; j < port.dataObjs.getItemCount(); ++j) {
                    CAudioProcessPortData& d = port.dataObjs[j];
                    const int n = d.getKeptBlockCount();
                    for (int b = 0; b < n; ++b)
                        if (d.isMergedBlock(d.blocks[b]) && d.blocks[b].channel == c)
                            mixSources[collected++] = &d.blocks[b];
                }
                port.channelBlocks[k] = &m;
            }
            ++k;
        }
        if (k != port.channelCount) {
            for (int j = k; j < MaxChannels; ++j) {
                port.channels[j].channel = -1;
                port.channelBlocks[j] = nullptr;
            }
            ++port.changeCount;
            changed = true;
        }
        port.channelCount = k;
    }

    const bool rateChanged = !(inputSampleRate == oldRate);
    const bool latencyChanged = inputLatency != oldLatency;
    bool handedOn = false;
    for (int i = 0; i < inputPorts.getItemCount(); ++i) {
        CInputPort& port = inputPorts[i];
        for (int k = 0; k < port.channelCount; ++k)
            port.channels[k].latency = inputLatency;
        // Routes are reconfigured only when this port, the rate or the latency changed.
        if (port.changeCount > 0 || rateChanged || latencyChanged) {
            port.changeCount = 0;
            for (int r = 0; r < port.routes.getItemCount(); ++r)
                port.routes[r].data->initConfig(inputSampleRate, port.channels, port.channelCount);
            handedOn = true;
        }
    }
    if (handedOn)
        updateInputRouteDataObjs();
    updateDelayers(rateChanged);
    return rateChanged || changed || latencyChanged;
}

bool CAudioProcessBase::acquireInputData()
{
    CAudioProcessPortData* first = firstDataObj();
    // Block length comes from the first data object, clamped to 0; with none it is 0 and the call
    // returns false.
    blockLength = first ? std::max(first->sampleCount, 0) : 0;
    // The graph's input, before it reaches any state: one pass per block.
    for (int i = 0; i < portDataObjs.getSize() && portDataObjs[i]; ++i) {
        CAudioProcessPortData& d = *portDataObjs[i];
        // Only data objects with no producer, the graph's own inputs, are scanned; a checked input
        // skips one conversion and loses its flag, so the next block is converted again.
        if (d.hasProducer)
            continue;
        if (d.isCheckedInput)
            d.isCheckedInput = false;
        else
            d.takeNonFiniteAsZero();
    }
    // updateInputConfig runs only after input changes; when it reports a change, all parameters
    // are marked changed and events are processed even if hasEvents is false.
    if (inputChangeCount > 0 && updateInputConfig()) {
        isInputConfigChanged = true;
        markAllParamsChanged();
        processEvents();
    } else if (hasEvents) {
        processEvents();
    }
    if (hasDelayers)
        for (int i = 0; i < delayers.getSize() && delayers[i]; ++i)
            processDelayer(*delayers[i]);
    if (mixList)
        mixInputs();
    if (hasRoutes)
        forwardRoutes();
    return first != nullptr;
}

// Sources are read from the end of mixSources, so each channel meets its own
// in reverse collection order. Up to three are held; a fourth folds them into
// a new partial sum, which replaces the previous one.
void CAudioProcessBase::mixInputs()
{
    // next walks mixSources from its end across all mix blocks in mixList order.
    int next = mixSourceCount - 1;
    const int n = blockLength;
    for (CAudioBlock* m = mixList; m; m = m->next) {
        const int sources = m->port;
        dspblk pending[3];
        int held = 0;
        bool partial = false; // pending[0] is a sum made here
        for (int s = 0; s < sources && next >= 0; ++s) {
            const dspblk src = mixSources[next--]->data;
            // A missing source is skipped but still counts in sources, so it lowers the weight.
            if (!src)
                continue; // nothing published: silence
            if (held < 3) {
                pending[held++] = src;
                continue;
            }
            // Example with 7 sources: the first three are held, the fourth makes sum = a+b+c+d,
            // the next two are held, and the seventh makes sum+e+f+g and frees the first sum.
            dspblk sum = blockManager->allocateBlock(n);
            QDLAX_run(QDLAX_add4, n, 0.0, sum.getData(), pending[0].getData(), pending[1].getData(),
                      pending[2].getData(), src.getData());
            // Only a sum made here is released; held source blocks are not owned.
            if (partial)
                pending[0].release();
            pending[0] = sum;
            held = 1;
            partial = true;
        }
        dspblk result;
        // A new block is made unless the result is exactly one unweighted partial sum; a single
        // source block is copied rather than stored.
        if (isWeightedInput || held != 1 || !partial) {
            result = blockManager->allocateBlock(n);
            double* out = result.getData();
            // With 3 sources the weight is 1/3, applied once to everything held, a partial sum
            // included.
            const double w = isWeightedInput ? 1.0 / sources : 1.0;
            auto in = [&](int i) { return pending[i].getData(); };
            if (held == 0)
                QDLAX_run(QDLAX_fill0, n, 0.0, out, nullptr);
            else if (!isWeightedInput && held == 1)
                QDLAX_run(QDLAX_copy, n, 0.0, out, in(0));
            else if (held == 1)
                QDLAX_run(QDLAX_mulc, n, w, out, in(0));
            else if (!isWeightedInput)
                QDLAX_run(held == 2 ? QDLAX_add2 : QDLAX_add3, n, 0.0, out, in(0), in(1), held == 3 ? in(2) : nullptr);
            else
                QDLAX_run(held == 2 ? QDLAX_add2mul : QDLAX_add3mul, n, w, out, in(0), in(1),
                          held == 3 ? in(2) : nullptr);
            if (partial)
                pending[0].release();
        } else {
            result = pending[0]; // the partial sum is the result
        }
        CAudioProcessPortData::storeData(*m, result);
    }
}

void CAudioProcessBase::forwardRoutes()
{
    for (int i = 0; i < routeDataObjs.getSize() && routeDataObjs[i].data; ++i) {
        const CInputRouteDataObj& r = routeDataObjs[i];
        for (int b = 0; b < r.count; ++b) {
            const CAudioBlock* block = r.blocks[b];
            if (!block)
                continue;
            // The target is looked up by the source block's channel; without one the block is not
            // forwarded.
            if (CAudioBlock* target = r.data->getBlockById(block->channel)) {
                // The target gets a reference of its own while the source block keeps its data.
                block->data.addRef();
                CAudioProcessPortData::storeData(*target, block->data);
            }
        }
        r.data->sampleCount = blockLength;
    }
}

void CAudioProcessBase::releaseInputData()
{
    // Mix blocks are emptied first, dropping the sums made in mixInputs, then each data object
    // releases its own data.
    for (CAudioBlock* m = mixList; m; m = m->next)
        CAudioProcessPortData::storeData(*m, dspblk());
    for (int i = 0; i < portDataObjs.getSize() && portDataObjs[i]; ++i)
        portDataObjs[i]->releaseData();
}

} // namespace ziq
