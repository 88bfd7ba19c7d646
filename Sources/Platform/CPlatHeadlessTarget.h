#pragma once
// A window content in memory: blits land in a framebuffer of the image
// layout (red, green, blue, one unused byte) that tests and tools read.
#include <cstdint>
#include <vector>

#include "Platform/CPlatImage.h"

namespace ziq {

class CPlatHeadlessTarget : public CPlatImageTarget {
public:
    // A framebuffer of the size, all bytes 0; negative extents count as 0.
    CPlatHeadlessTarget(int width, int height);

    void blit(CPlatImage const& image, int x, int y) override;

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    // Pixel (x, y): red, green, blue, unused; null outside the framebuffer.
    uint8_t const* getPixel(int x, int y) const;
    // Blits that reached the framebuffer, whether or not anything of the
    // image lay inside it.
    int getBlitCount() const { return blitCount; }

private:
    std::vector<uint8_t> frame;
    int width;
    int height;
    int blitCount = 0;
};

} // namespace ziq
