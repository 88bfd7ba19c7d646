/*
 * Holds an image's layers and moves them to and from a stream as a 16-bit layer count followed by
 * each layer's record. Reading empties the image first, and empties it again when any layer fails,
 * so it ends with all the layers or none.
 */
#include "Other/Graphics/CImage.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"

namespace ziq {

CImage::~CImage()
{
    reset();
}

void CImage::reset()
{
    layers.setItemCount(0);
}

CImageLayer& CImage::addLayer()
{
    CImageLayer& layer = layers.add();
    // Only layers added here take the image's texture mode; enabling the mode later leaves
    // existing layers unchanged.
    layer.textureMode = textureMode;
    return layer;
}

long CImage::readFromStream(CInputStream* stream)
{
    reset();
    int count = 0;
    if (long code = stream->readInt16(count))
        return ZIQ_PASS_ERROR(code);
    // A negative count passes here, and the loop below runs zero times.
    if (count > MaxLayerCount)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CImage_readFromStream_LayerCount Invalid image layer count %1.",
                               CString::itos(count));
    for (int i = 0; i < count; ++i) {
        // Layers made by the reader start outside texture mode.
        if (long code = layers.add().readFromStream(stream)) {
            reset();
            return ZIQ_PASS_ERROR(code);
        }
    }
    return 0;
}

long CImage::writeToStream(COutputStream* stream) const
{
    int const count = layers.getItemCount();
    // Written low byte first: 3 layers give the bytes 3, 0.
    unsigned char const bytes[2] = {static_cast<unsigned char>(count & 0xFF),
                                    static_cast<unsigned char>(count >> 8 & 0xFF)};
    long code = stream->write(bytes, 2);
    for (int i = 0; !code && i < count; ++i)
        code = layers[i].writeToStream(stream);
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

} // namespace ziq
