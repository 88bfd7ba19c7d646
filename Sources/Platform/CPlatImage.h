#pragma once
// Pixel memory that a window can show: 4 bytes a pixel (red, green, blue,
// one byte the screen ignores), rows of width x 4 bytes, top row first. The
// software bitmaps draw straight into it; a window target copies it to the
// screen, converting to the screen's own layout where that differs.
#include <cstdint>

namespace ziq {

class CPlatImage {
public:
    // Larger extents are refused: no window is that large.
    static constexpr int MaxExtent = 16384;

    // A new image of undefined contents; null for an extent below 1 or above
    // MaxExtent, or when the memory cannot be had.
    static CPlatImage* create(int width, int height);
    ~CPlatImage();
    CPlatImage(CPlatImage const&) = delete;
    CPlatImage& operator=(CPlatImage const&) = delete;

    uint8_t* getPixels() const { return pixels; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getBytesPerRow() const { return width * 4; }

private:
    CPlatImage(uint8_t* pixels, int width, int height) : pixels(pixels), width(width), height(height) {}

    uint8_t* pixels;
    int width;
    int height;
};

// Where images are shown: a window's content, on screen or in memory.
class CPlatImageTarget {
public:
    virtual ~CPlatImageTarget() = default;
    // Copies the whole image, unblended, with its top-left pixel at (x, y)
    // from the target's top-left corner; what falls outside is cut off.
    virtual void blit(CPlatImage const& image, int x, int y) = 0;
};

} // namespace ziq
