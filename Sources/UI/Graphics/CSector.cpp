/*
 * Sizes a sector's two bitmaps, looks up its z-index layers and grows its pending redraw area as a
 * bounding box. Its allocations go through the memory block pool allocator.
 */
#include "UI/Graphics/CSector.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"

#include <algorithm>

namespace ziq {

long CSector::init()
{
    if (long code = bitmap.resize(Size, Size))
        return ZIQ_PASS_ERROR(code);
    if (long code = snapshot.resize(Size, Size))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

CSector::CViewList* CSector::findLayer(int32_t zIndex)
{
    auto* node = layers.findNode(zIndex);
    return node ? &node->value : nullptr;
}

// An empty pending area is replaced outright, even by an empty rectangle. Otherwise the result is
// the bounding box of both: 0, 0, 10, 10 and 20, 0, 5, 5 give 0, 0, 25, 10.
void CSector::widenUpdateRect(CRectangle const& rect)
{
    if (updateRect.isEmpty()) {
        updateRect = rect;
        return;
    }
    if (rect.isEmpty())
        return;
    double left = std::min(updateRect.x, rect.x);
    double top = std::min(updateRect.y, rect.y);
    double right = std::max(updateRect.x + updateRect.width, rect.x + rect.width);
    double bottom = std::max(updateRect.y + updateRect.height, rect.y + rect.height);
    updateRect = {left, top, right - left, bottom - top};
}

void* CSector::operator new(std::size_t bytes)
{
    return CMemoryBlockPoolAllocator::allocmem(bytes);
}

void CSector::operator delete(void* p)
{
    CMemoryBlockPoolAllocator::freemem(p);
}

} // namespace ziq
