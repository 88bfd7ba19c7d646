/*
 * Keeps a framebuffer in memory with 4 bytes per pixel in rows of width*4 bytes. blit copies the
 * part of an image that overlaps the buffer, and getPixel reads the buffer back.
 */
#include "Platform/CPlatHeadlessTarget.h"

#include <algorithm>
#include <cstring>

namespace ziq {

CPlatHeadlessTarget::CPlatHeadlessTarget(int width, int height) : width(std::max(width, 0)), height(std::max(height, 0))
{
    frame.assign(size_t(this->width) * 4 * size_t(this->height), 0);
}

uint8_t const* CPlatHeadlessTarget::getPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return nullptr;
    // The offset is (y*width + x)*4. For example, (2,1) in a 5-wide buffer starts at byte 28.
    return frame.data() + (size_t(y) * width + x) * 4;
}

void CPlatHeadlessTarget::blit(CPlatImage const& image, int x, int y)
{
    ++blitCount;
    // Cut to the framebuffer in 64 bits: a far-off position must not wrap.
    int64_t left = std::max<int64_t>(x, 0);
    int64_t top = std::max<int64_t>(y, 0);
    // For example, with x = -3, a 10-wide image and a 5-wide buffer, left is 0 and right is
    // min(7,5) = 5. Five pixels are copied, starting at source column 3.
    int64_t right = std::min<int64_t>(int64_t(x) + image.getWidth(), width);
    int64_t bottom = std::min<int64_t>(int64_t(y) + image.getHeight(), height);
    if (left >= right || top >= bottom)
        return;
    size_t rowBytes = size_t(right - left) * 4;
    for (int64_t row = top; row < bottom; ++row) {
        // (row - y) and (left - x) map buffer coordinates back into the image. Rows step by the
        // image's own bytes per row, so padded images are read correctly.
        uint8_t const* src = image.getPixels() + (row - y) * image.getBytesPerRow() + (left - x) * 4;
        std::memcpy(frame.data() + (size_t(row) * width + size_t(left)) * 4, src, rowBytes);
    }
}

} // namespace ziq
