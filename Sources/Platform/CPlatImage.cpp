#include "Platform/CPlatImage.h"

#include <cstdlib>

namespace ziq {

CPlatImage* CPlatImage::create(int width, int height)
{
    if (width < 1 || height < 1 || width > MaxExtent || height > MaxExtent)
        return nullptr;
    // Aligned so that the bitmap primitives may work sixteen bytes at a time.
    void* memory = nullptr;
    if (posix_memalign(&memory, 64, size_t(width) * 4 * size_t(height)) != 0)
        return nullptr;
    return new CPlatImage(static_cast<uint8_t*>(memory), width, height);
}

CPlatImage::~CPlatImage()
{
    std::free(pixels);
}

} // namespace ziq
