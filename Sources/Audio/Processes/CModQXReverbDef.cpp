#include "Audio/Processes/CModQXReverbDef.h"

#include "Audio/Processes/CModQXReverb.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"

namespace ziq {

CAudioProcessBase* CModQXReverbDef::createProcessObject() const
{
    // The network's lane groups lie in the object (tens of KB): a kept block
    // of the page arena is paged in already, and the object's delete hands
    // it back to its list for the next instance.
    return new (CMemoryBlockPoolAllocator::allocKept(sizeof(CModQXReverb))) CModQXReverb;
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
