/*
 * On an input configuration change, writes the input latency into the audio environment, when the
 * process has one.
 */
#include "Audio/Processes/CModOutput.h"

#include "Audio/CAudioEnv.h"

namespace ziq {

CModOutput::~CModOutput() = default;

void CModOutput::update()
{
    if (isInputConfigChanged && env && env->audioEnv)
        env->audioEnv->latency = inputLatency;
}

CAudioProcessBase* CModOutputDef::createProcessObject() const
{
    return new CModOutput();
}

CObject* CModOutput_create()
{
    return new CModOutputDef();
}

void CModOutput_registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

} // namespace ziq
