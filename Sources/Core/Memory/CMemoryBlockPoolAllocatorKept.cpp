// Putting a kept block back, in a file of its own: the audio tests count it
// as they count the system heap's frees.
#include "Core/Memory/CMemoryBlockPoolAllocator.h"

namespace ziq {

void CMemoryBlockPoolAllocator::freeKept(void* p)
{
    KeptLists[keptListOf(blockCapacity(p))].push(largeBlockStart(p));
}

} // namespace ziq
