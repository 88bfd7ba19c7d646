/*
 * The bypass module's steps: init takes a noise seed, and update finds the port-1 input slot when
 * the configuration changes, then recomputes the choice from enable and group-solo. process emits
 * the chosen block on output 0.
 */
#include "Audio/Processes/CModBypass.h"

#include "Audio/CAudioEnv.h"
#include "Audio/Graph/CAudioProcessPortData.h"

namespace ziq {

long CModBypassModule::init()
{
    noise.seed = CAudioEnv::takeSeed();
    return 0;
}

void CModBypassModule::update()
{
    if (isConfigChanged) {
        const CAudioBlock** found = nullptr;
        // Without an owner or inputs the second input stays null, and the choice treats it as
        // absent.
        if (owner && inputCount > 0)
            owner->findBlockPtrs(&found, inputs, 1, SecondPort);
        secondInput = found;
    }
    choice = CModBypassChoice::choose(getParamValue(enableStorage, 0.0), secondInput != nullptr, groupSoloStorage,
                                      channelGroup);
}

void CModBypassModule::regParam0()
{
    bindParam(SlotEnable, enableStorage, enableChanged);
    bindParam(SlotGroupSolo, groupSoloStorage, groupSoloChanged);
}

void CModBypassModule::process()
{
    if (outputCount < 1)
        return;
    // The slot is read on each block, so it follows the port's current block.
    const CAudioBlock* second = secondInput ? *secondInput : nullptr;
    CAudioProcessPortData::storeData(outputs[0], choice.process(getInputData(0), second ? second->data : dspblk(),
                                                                blockLength, *blockManager, noise));
}

CModBypass::~CModBypass() = default;

CAudioProcessBase* CModBypassDef::createProcessObject() const
{
    return new CModBypass();
}

CObject* CModBypass_create()
{
    return new CModBypassDef();
}

void CModBypass_registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

} // namespace ziq
