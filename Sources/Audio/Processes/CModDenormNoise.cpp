/*
 * Adds noise to input 0 in a freshly allocated block on output 0, seeding the noise on init.
 */
#include "Audio/Processes/CModDenormNoise.h"

#include "Audio/CAudioEnv.h"
#include "Audio/Graph/CAudioProcessPortData.h"

namespace ziq {

long CModDenormNoiseModule::init()
{
    noise.seed = CAudioEnv::takeSeed();
    return 0;
}

void CModDenormNoiseModule::process()
{
    if (outputCount < 1)
        return;
    const dspblk x = getInputData(0);
    dspblk y = blockManager->allocateBlock(blockLength);
    // With no input block the output is the noise alone, so a missing input still yields a full
    // block.
    if (x)
        noise.add(y.getData(), x.getData(), blockLength);
    else
        noise.fill(y.getData(), blockLength);
    CAudioProcessPortData::storeData(outputs[0], y);
}

CModDenormNoise::~CModDenormNoise() = default;

CAudioProcessBase* CModDenormNoiseDef::createProcessObject() const
{
    return new CModDenormNoise();
}

CObject* CModDenormNoise_create()
{
    return new CModDenormNoiseDef();
}

void CModDenormNoise_registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

} // namespace ziq
