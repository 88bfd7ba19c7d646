#pragma once
// The bypass kind ("audio:modBypass"): per channel, the main input, the
// second input (port 1) or, while another channel group is soloed, the
// near-silent noise. A change of choice is smoothed by the terminal's swap
// cross-fade.
#include "Audio/Processes/CAudioModule.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Audio/DSP/CDSPNoise.h"
#include "Audio/Processes/CModBypassChoice.h"

namespace ziq {

class CModBypassModule : public CAudioModule {
public:
    enum : int { SlotEnable = 0, SlotGroupSolo = 1 };
    static constexpr int SecondPort = 1;

    CAudioParamStorageP* enableStorage = nullptr;
    bool enableChanged = false;
    CAudioParamStorageP* groupSoloStorage = nullptr;
    bool groupSoloChanged = false;
    CModBypassChoice choice;
    CDSPNoise noise;
    // The port-1 slot of the module's channel, looked up on a first update.
    const CAudioBlock** secondInput = nullptr;

    long init() override;
    void update() override;
    void regParam0() override;
    // The block step.
    void process();
};

class CModBypass : public CAudioProcessTerminal<CModBypassModule> {
public:
    ~CModBypass() override;
};

class CModBypassDef : public CAudioProcessDefBase {
public:
    static constexpr char const* Tag = "audio:modBypass";
    CAudioProcessBase* createProcessObject() const override;
};

CObject* CModBypass_create();
void CModBypass_registerHandlers(CObjectHandlers& handlers);

} // namespace ziq
