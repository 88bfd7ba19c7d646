/*
 * Runs a gain module per channel. init gives each module its noise seed, regParam0 binds the three
 * slots, update rebuilds the setting from their values (defaults: gain 1, mute 0, phase 0), and
 * process passes input 0 through the setting into output 0.
 */
#include "Audio/Processes/CModGain.h"

#include "Audio/CAudioEnv.h"
#include "Audio/Graph/CAudioProcessPortData.h"

namespace ziq {

long CModGainModule::init()
{
    noise.seed = CAudioEnv::takeSeed();
    return 0;
}

void CModGainModule::update()
{
    setting = CModGainSetting::fromValues(getParamValue(gainStorage, 1.0), getParamValue(muteStorage, 0.0),
                                          getParamValue(phaseInvertStorage, 0.0));
}

void CModGainModule::regParam0()
{
    bindParam(SlotGain, gainStorage, gainChanged);
    bindParam(SlotMute, muteStorage, muteChanged);
    bindParam(SlotPhaseInvert, phaseInvertStorage, phaseInvertChanged);
}

void CModGainModule::process()
{
    // A module without an output does nothing.
    if (outputCount < 1)
        return;
    CAudioProcessPortData::storeData(outputs[0], setting.process(getInputData(0), blockLength, *blockManager, noise));
}

CModGain::~CModGain() = default;

CAudioProcessBase* CModGainDef::createProcessObject() const
{
    return new CModGain();
}

CObject* CModGain_create()
{
    return new CModGainDef();
}

void CModGain_registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

} // namespace ziq
