#pragma once
// A software bitmap whose pixels belong to a platform image, so that what
// the primitives draw reaches a window without a copy of its own: every
// sector's on-screen bitmap is one.
#include "Platform/CPlatImage.h"
#include "UI/Graphics/CLinearBitmap.h"

namespace ziq {

class CLinearBitmapDC : public CLinearBitmap {
public:
    CLinearBitmapDC() = default;
    ~CLinearBitmapDC() override;

    // A new platform image of undefined contents, unless the size is the
    // current one; a zero or negative extent empties the bitmap. Fails
    // (leaving it empty) when the platform cannot give the image.
    long resize(int width, int height) override;
    // Gives up the platform image and empties the bitmap.
    void deinitBitmapDC();
    // Copies the whole bitmap, unblended, into the target with its top-left
    // pixel at (x, y) from the target's top-left corner; an empty bitmap
    // draws nothing. Main thread only, never while the sector is drawn.
    void blit(CPlatImageTarget& target, int x, int y) const;

    CPlatImage const* getImage() const { return image; }

private:
    CPlatImage* image = nullptr; // owned; holds the pixel memory
};

} // namespace ziq
