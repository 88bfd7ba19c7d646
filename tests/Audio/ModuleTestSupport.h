#pragma once
// A module on its own: its fields filled the way a terminal fills them, one
// input slot, one output descriptor, blocks of any length.
#include <memory>
#include <vector>

#include "Audio/Processes/CAudioModule.h"
#include "Audio/DSP/CQDLAXContext.h"

namespace ziqtest {

template <class M>
struct ModuleHarness {
    ziq::CQDLAXContext context;
    std::unique_ptr<M> module{new M};
    ziq::CAudioBlock input;
    const ziq::CAudioBlock* slot = &input;

    explicit ModuleHarness(double rate = 48000.0, int group = 0, int element = 0)
    {
        M& m = *module;
        m.dspContext = &context;
        m.blockManager = context.getBlockManager(0);
        m.channelGroup = group;
        m.channel = 0;
        m.stackIndex = element;
        m.setParamFlagCount(4);
        m.regParam0();
        input.channelGroup = group;
        m.inputs[0] = &slot;
        m.inputCount = 1;
        m.outputs[0].channelGroup = group;
        m.outputCount = 1;
        m.sampleRate = rate;
        m.init();
    }
    ~ModuleHarness()
    {
        input.data.release();
        module.reset();
    }

    // update() with the first-update flag, as after a configuration change.
    void firstUpdate()
    {
        module->isConfigChanged = true;
        module->update();
        module->isConfigChanged = false;
    }
    // One block step on a copy of x; the output block with one reference.
    ziq::dspblk step(const std::vector<double>& x)
    {
        ziq::dspblk b = module->blockManager->allocateBlock(int(x.size()));
        std::copy(x.begin(), x.end(), b.getData());
        input.data.release();
        input.data = b;
        return stepLength(int(x.size()));
    }
    ziq::dspblk stepLength(int n)
    {
        module->blockLength = n;
        module->process();
        ziq::dspblk out = module->outputs[0].data;
        module->outputs[0].data = ziq::dspblk();
        return out;
    }
    std::vector<double> values(ziq::dspblk out, int n)
    {
        std::vector<double> v(out.getData(), out.getData() + n);
        out.release();
        return v;
    }
};

} // namespace ziqtest
