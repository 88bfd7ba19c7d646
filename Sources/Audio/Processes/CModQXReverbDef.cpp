#include "Audio/Processes/CModQXReverbDef.h"

#include "Audio/Processes/CModQXReverb.h"

namespace ziq {

CAudioProcessBase* CModQXReverbDef::createProcessObject() const
{
    return new CModQXReverb;
}

CObject* CModQXReverb_create()
{
    return new CModQXReverbDef;
}

void CModQXReverb_registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

} // namespace ziq
