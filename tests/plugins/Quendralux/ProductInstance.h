#pragma once
// One plug-in instance of the product, built by the audio core without a
// host. render() pulls a signal through the graph directly, in blocks, the
// way the core's block loop feeds it; renderThroughCore() hands it to the
// core as host blocks.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioWrapperOffline.h"
#include "Audio/DSP/CDSPBlockManager.h"
#include "Audio/Graph/CAudioProcess.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessStack.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/Processes/CModQXReverb.h"
#include "Audio/Registry/CAudioParamRegistry.h"
#include "Core/Objects/CObject.h"

namespace ziqtest {

class ProductInstance {
public:
    using Signal = std::vector<std::vector<double>>; // [channel][sample]

    ziq::CAudioWrapperOffline core;
    ziq::CObject* root = nullptr;
    ziq::CAudioEnv* audioEnv = nullptr;
    ziq::CAudioParamCollector* collector = nullptr;
    ziq::CAudioProcessBase* modMain = nullptr;
    ziq::CAudioProcessBase* modOutput = nullptr;

    // 0, or the error of the step that failed.
    long build()
    {
        if (long err = core.build())
            return err;
        root = core.getRootObject();
        audioEnv = core.getAudioEnv();
        collector = core.getParamCollector();
        modMain = core.getMainProcess();
        modOutput = core.getOutputProcess();
        return 0;
    }

    ziq::CDSPBlockManager* blockManager() { return core.getBlockManager(); }

    // The first reverb process in the graph (composites and stacks made
    // so far), or null.
    ziq::CModQXReverb* reverb() { return findReverb(modMain); }
    static ziq::CModQXReverb* findReverb(ziq::CAudioProcessBase* process) { return ziq::CModQXReverb::findIn(process); }

    template <class T>
    T* find(char const* path)
    {
        return dynamic_cast<T*>(root->findObject(ziq::CString(path)));
    }

    ziq::CAudioParamRegistry* registry(char const* name)
    {
        // Appended, not "plugin." + name: g++ 12 sees a false array bound
        // in the inlined temporary when the test is built on a precompiled header.
        std::string path = "plugin.";
        path += name;
        return find<ziq::CAudioParamRegistry>(path.c_str());
    }

    // The input port fed for `channels` channels at `rate`.
    void configure(int channels, double rate)
    {
        std::vector<ziq::CAudioBlock> config{size_t(channels)};
        for (int c = 0; c < channels; ++c)
            config[size_t(c)].channel = c;
        core.getInputPortData()->initConfig(rate, config.data(), channels);
    }

    // With it, feedInput() takes non-finite samples as 0 in its copy and
    // marks the input checked, as the product's wrapper does, so the graph
    // makes no second pass over it; without it the graph's own pass does
    // that (and counts them).
    bool checksInputInCopy = false;

    // Publishes one block of input to the graph, as the core's block loop
    // does before it pulls.
    void feedInput(Signal const& block)
    {
        ziq::CAudioProcessPortData* input = core.getInputPortData();
        size_t const n = block.empty() ? 0 : block[0].size();
        input->sampleCount = int(n);
        for (size_t c = 0; c < block.size(); ++c) {
            ziq::dspblk b = blockManager()->allocateBlock(int(n));
            double* to = b.getData();
            if (checksInputInCopy)
                for (size_t k = 0; k < n; ++k)
                    to[k] = std::isfinite(block[c][k]) ? block[c][k] : 0.0;
            else
                std::copy(block[c].begin(), block[c].end(), to);
            ziq::CAudioProcessPortData::storeData(input->blocks[c], b);
        }
        input->isCheckedInput = checksInputInCopy && int(block.size()) >= input->getKeptBlockCount();
    }

    // One block straight into the graph; the output channels are appended
    // to `out`.
    void pull(Signal const& block, Signal& out)
    {
        size_t const n = block.empty() ? 0 : block[0].size();
        collector->distributeEvents();
        feedInput(block);
        modMain->process();
        core.getInputPortData()->isCheckedInput = false;
        modOutput->acquireInputData();
        ziq::CAudioProcessBase::CInputPort const* port = modOutput->mainInput;
        for (int k = 0; port && k < port->channelCount && size_t(k) < out.size(); ++k) {
            double const* data = port->channelBlocks[k] ? port->channelBlocks[k]->data.getData() : nullptr;
            std::vector<double>& channel = out[size_t(k)];
            if (data)
                channel.insert(channel.end(), data, data + n);
            else
                channel.resize(channel.size() + n, 0.0);
        }
        modOutput->releaseInputData();
    }

    // Pulls `in` through the graph at `rate` in blocks of `blockLength`
    // samples; the output channels in the order the output receives them.
    Signal render(Signal const& in, double rate, int blockLength)
    {
        configure(int(in.size()), rate);
        size_t const total = in.empty() ? 0 : in[0].size();
        Signal out(in.size());
        for (size_t at = 0; at < total; at += size_t(blockLength)) {
            size_t const n = std::min(total - at, size_t(blockLength));
            Signal block(in.size());
            for (size_t c = 0; c < in.size(); ++c)
                block[c].assign(in[c].begin() + long(at), in[c].begin() + long(at + n));
            pull(block, out);
        }
        return out;
    }

    // The same through the core: separate 64-bit host buffers in host
    // blocks of `hostBlock` frames, processing started first.
    Signal renderThroughCore(Signal const& in, double rate, int hostBlock)
    {
        int const channels = int(in.size());
        core.updateSampleRate(rate);
        core.setHostChannelCounts(channels, 0, channels);
        core.setSampleFormats(true, false);
        core.startProcessing();
        size_t const total = in.empty() ? 0 : in[0].size();
        Signal out(in.size(), std::vector<double>(total));
        std::vector<void*> inputs(in.size()), outputs(in.size());
        for (size_t at = 0; at < total; at += size_t(hostBlock)) {
            size_t const n = std::min(total - at, size_t(hostBlock));
            for (size_t c = 0; c < in.size(); ++c) {
                inputs[c] = const_cast<double*>(in[c].data() + at);
                outputs[c] = out[c].data() + at;
            }
            core.performProcess(inputs.data(), outputs.data(), int(n));
        }
        return out;
    }
};

} // namespace ziqtest
