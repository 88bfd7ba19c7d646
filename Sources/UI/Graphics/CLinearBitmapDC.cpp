/*
 * Puts the base bitmap's pixel fields on a platform image. resize creates the image and points
 * pixels, width, height and row stride at its memory. deinitBitmapDC deletes the image and zeroes
 * those fields, and blit hands the image to a target. The destructor empties the fields first, so
 * the base destructor finds nothing to free.
 */
#include "UI/Graphics/CLinearBitmapDC.h"

#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

CLinearBitmapDC::~CLinearBitmapDC()
{
    // The base must not free memory the platform image owns.
    deinitBitmapDC();
}

long CLinearBitmapDC::resize(int newWidth, int newHeight)
{
    if (newWidth < 0)
        newWidth = 0;
    if (newHeight < 0)
        newHeight = 0;
    if (newWidth == width && newHeight == height)
        return 0;
    if (long code = checkExtent(newWidth, newHeight))
        return code;
    // The old image goes before the new one is made, so a failed creation leaves the bitmap empty
    // rather than at its old size.
    deinitBitmapDC();
    if (newWidth == 0 || newHeight == 0)
        return 0;
    image = CPlatImage::create(newWidth, newHeight);
    if (!image)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CLinearBitmapDC_resize_NoImage Cannot create an image of %1 x %2 pixels.",
                               CString::itos(newWidth), CString::itos(newHeight));
    pixels = image->getPixels();
    width = newWidth;
    height = newHeight;
    bytesPerRow = image->getBytesPerRow();
    return 0;
}

void CLinearBitmapDC::deinitBitmapDC()
{
    delete image;
    image = nullptr;
    pixels = nullptr;
    width = height = bytesPerRow = 0;
}

void CLinearBitmapDC::blit(CPlatImageTarget& target, int x, int y) const
{
    if (image)
        target.blit(*image, x, y);
}

} // namespace ziq
