#pragma once
// The gain kind ("audio:modGain"): each channel scaled by a constant factor,
// with mute (to the near-silent noise) and polarity inversion. Changes are
// smoothed by the terminal's swap cross-fade, not by a ramp of its own.
#include "Audio/Processes/CAudioModule.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Audio/DSP/CDSPNoise.h"
#include "Audio/Processes/CModGainSetting.h"

namespace ziq {

class CModGainModule : public CAudioModule {
public:
    enum : int { SlotGain = 0, SlotMute = 1, SlotPhaseInvert = 2 };

    CAudioParamStorageP* gainStorage = nullptr; // linear factor
    bool gainChanged = false;
    CAudioParamStorageP* muteStorage = nullptr;
    bool muteChanged = false;
    CAudioParamStorageP* phaseInvertStorage = nullptr;
    bool phaseInvertChanged = false;
    CModGainSetting setting;
    CDSPNoise noise;

    long init() override;
    void update() override;
    void regParam0() override;
    // The block step.
    void process();
};

class CModGain : public CAudioProcessTerminal<CModGainModule> {
public:
    ~CModGain() override;
};

class CModGainDef : public CAudioProcessDefBase {
public:
    static constexpr char const* Tag = "audio:modGain";
    CAudioProcessBase* createProcessObject() const override;
};

CObject* CModGain_create();
void CModGain_registerHandlers(CObjectHandlers& handlers);

} // namespace ziq
