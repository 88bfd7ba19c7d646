#pragma once
// A module kind for terminal tests: each output is its input times "gain"
// (slot 0) plus "offset" (slot 1). Its calls are counted, and two knobs make
// the modules made after they are set report extra latency or other groups;
// a third makes every module hand its input block on where it would not
// change it (gain 1, offset 0).
#include <vector>

#include "Audio/Processes/CAudioModule.h"
#include "Audio/Params/CAudioParamStorageP.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Audio/DSP/CDSPBlockManager.h"

namespace ziqtest {

class ScaleModule : public ziq::CAudioModule {
public:
    // Read when a module's update() sees a new configuration.
    static inline int extraLatency = 0;
    static inline int groupShift = 0;
    static inline int made = 0;
    static inline bool handOnUnity = false;

    ziq::CAudioParamStorageP* gain = nullptr;
    bool gainChanged = false;
    ziq::CAudioParamStorageP* offset = nullptr;
    bool offsetChanged = false;
    double gainValue = 0.0;
    double offsetValue = 0.0;
    int inits = 0;
    int updates = 0;
    int fullUpdates = 0;
    int clears = 0;

    ScaleModule() { ++made; }

    void regParam0() override
    {
        bindParam(0, gain, gainChanged);
        bindParam(1, offset, offsetChanged);
    }
    long init() override
    {
        ++inits;
        return 0;
    }
    void clear() override { ++clears; }
    void update() override
    {
        ++updates;
        if (isConfigChanged) {
            ++fullUpdates;
            for (int i = 0; i < outputCount; ++i) {
                outputs[i].latency = latency + extraLatency;
                outputs[i].channelGroup += groupShift;
            }
        }
        if (gainChanged || isConfigChanged)
            gainValue = getParamValue(gain, 1.0);
        if (offsetChanged || isConfigChanged)
            offsetValue = getParamValue(offset, 0.0);
    }
    void process()
    {
        for (int i = 0; i < outputCount; ++i) {
            const ziq::dspblk in = getInputData(i);
            if (handOnUnity && in && gainValue == 1.0 && offsetValue == 0.0) {
                in.addRef();
                outputs[i].data = in;
                continue;
            }
            ziq::dspblk out = blockManager->allocateBlock(blockLength);
            for (int s = 0; s < blockLength; ++s)
                out.getData()[s] = (in ? in.getData()[s] : 0.0) * gainValue + offsetValue;
            outputs[i].data = out;
        }
    }
};

class ScaleTerminal : public ziq::CAudioProcessTerminal<ScaleModule> {
public:
    ScaleModule* moduleAt(int position) const { return static_cast<ScaleModule*>(modules[position].module.get()); }
};

class ScaleDef : public ziq::CAudioProcessDefBase {
public:
    static constexpr char const* Tag = "test:scale";
    static ziq::CObject* create() { return new ScaleDef; }
    ziq::CAudioProcessBase* createProcessObject() const override { return new ScaleTerminal; }
};

} // namespace ziqtest
