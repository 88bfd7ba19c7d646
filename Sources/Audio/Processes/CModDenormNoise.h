#pragma once
// The denormal-noise kind ("audio:modDenormNoise"): adds the ±1e-11 noise to
// every sample of each channel, so that nothing downstream decays into the
// denormal range. No parameters; the graph bypasses it when it is off.
#include "Audio/Processes/CAudioModule.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Audio/DSP/CDSPNoise.h"

namespace ziq {

class CModDenormNoiseModule : public CAudioModule {
public:
    CDSPNoise noise;

    long init() override;
    // The block step: always a new block; the input stays shared and unchanged.
    void process();
};

class CModDenormNoise : public CAudioProcessTerminal<CModDenormNoiseModule> {
public:
    ~CModDenormNoise() override;
};

class CModDenormNoiseDef : public CAudioProcessDefBase {
public:
    static constexpr char const* Tag = "audio:modDenormNoise";
    CAudioProcessBase* createProcessObject() const override;
};

CObject* CModDenormNoise_create();
void CModDenormNoise_registerHandlers(CObjectHandlers& handlers);

} // namespace ziq
