#pragma once
// Small processes for graph tests: a source that makes blocks, an identity
// process that passes its merged input on (optionally reporting extra
// latency), a sink, and a feed that stands in for the audio core's input.
#include <functional>
#include <vector>

#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/DSP/CDSPBlockManager.h"

namespace ziqtest {

using ziq::CAudioBlock;
using ziq::CAudioProcessBase;
using ziq::CAudioProcessPortData;
using ziq::dspblk;

// Sample value of a source: (channel, sample index in the run) -> value.
using SignalFn = std::function<double(int channel, long index)>;

// Records update() calls and whether the configuration had changed.
class SpyProcess : public CAudioProcessBase {
public:
    int updates = 0;
    int configUpdates = 0;
    explicit SpyProcess(ziq::CDSPBlockManager* m) { blockManager = m; }
    void update() override
    {
        ++updates;
        if (isInputConfigChanged)
            ++configUpdates;
    }
    void process() override
    {
        acquireInputData();
        releaseInputData();
    }
};

// A process that only pulls; tests read its ports between acquire and release.
class SinkProcess : public SpyProcess {
public:
    using SpyProcess::SpyProcess;
    void process() override {}
};

// Makes one new block per output channel each pull.
class SourceProcess : public CAudioProcessBase {
public:
    SignalFn signal;
    int length = 64;
    long position = 0;

    SourceProcess(ziq::CDSPBlockManager* m, int channels, int latency = 0, int group = 0, int port = 0,
                  SignalFn fn = {})
        : signal(fn ? fn : [](int c, long i) { return c * 1000.0 + double(i); })
    {
        blockManager = m;
        std::vector<CAudioBlock> config(size_t(channels > 0 ? channels : 0));
        for (int c = 0; c < channels; ++c) {
            config[size_t(c)].channel = CAudioBlock::makeId(port, c);
            config[size_t(c)].channelGroup = group;
            config[size_t(c)].latency = latency;
        }
        setOutputConfig(44100.0, config.data(), channels);
    }
    void process() override
    {
        if (!acquireInputData())
            blockLength = length;
        for (int i = 0; i < outputBlockCount; ++i) {
            dspblk b = blockManager->allocateBlock(blockLength);
            const int id = outputBlocks[i].channel;
            for (int s = 0; s < blockLength; ++s)
                b.getData()[s] = signal(id, position + s);
            publishOutputBlock(id, b, true);
        }
        position += blockLength;
        releaseInputData();
    }
};

// Publishes its merged input channels unchanged, reporting its input latency
// plus extraLatency.
class IdentityProcess : public SpyProcess {
public:
    int extraLatency = 0;
    IdentityProcess(ziq::CDSPBlockManager* m, int extra = 0) : SpyProcess(m), extraLatency(extra) {}
    void update() override
    {
        SpyProcess::update();
        if (!isInputConfigChanged)
            return;
        CAudioBlock config[MaxChannels];
        for (int k = 0; k < mainInput->channelCount; ++k) {
            config[k].channel = mainInput->channels[k].channel;
            config[k].channelGroup = mainInput->channels[k].channelGroup;
            config[k].latency = inputLatency + extraLatency;
        }
        setOutputConfig(inputSampleRate, config, mainInput->channelCount);
    }
    void process() override
    {
        acquireInputData();
        for (int k = 0; k < mainInput->channelCount; ++k)
            publishOutputBlock(mainInput->channels[k].channel, mainInput->channelBlocks[k]->data, false);
        releaseInputData();
    }
};

// The audio core's part: one data object in a port of the process, filled
// with blocks before each pull.
class Feed {
public:
    CAudioProcessPortData* data = nullptr;
    ziq::CDSPBlockManager* manager;

    Feed(CAudioProcessBase& p, ziq::CDSPBlockManager* m, int port = 0) : manager(m)
    {
        data = &p.getInputPort(port)->dataObjs.add();
        data->changeCounter = &p.inputChangeCount;
        p.updatePortDataObjsList();
    }
    // Channels 0..n-1 (identifiers), all of one latency and group.
    void configure(int n, int latency = 0, double rate = 44100.0, int group = 0)
    {
        std::vector<CAudioBlock> c(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            c[size_t(i)].channel = i;
            c[size_t(i)].channelGroup = group;
            c[size_t(i)].latency = latency;
        }
        data->initConfig(rate, c.data(), n);
    }
    // New blocks from values[channel][sample]; the data object holds the
    // only reference.
    void publish(const std::vector<std::vector<double>>& values)
    {
        data->sampleCount = values.empty() ? 0 : int(values[0].size());
        for (size_t c = 0; c < values.size(); ++c) {
            dspblk b = manager->allocateBlock(int(values[c].size()));
            std::copy(values[c].begin(), values[c].end(), b.getData());
            CAudioProcessPortData::storeData(data->blocks[c], b);
        }
    }
};

// Blocks on a manager's free list of the class for n samples.
inline int freeBlocks(const ziq::CDSPBlockManager& m, int n)
{
    int count = 0;
    for (double* p = m.heads[ziq::CDSPBlockManager::sizeClassOf(n)]; p; p = dspblk(p).getLink())
        ++count;
    return count;
}

} // namespace ziqtest
