#pragma once
// An image of an image set: one to four layers, each drawn in the colour of
// its slot. Layer 0 stands for the whole image (layout size, tiling step,
// fill colour).
//
// Record: i16 layer count (0 or less: no layers), then the layer records.
#include "Core/Containers/CArray.h"
#include "Core/Memory/CCheckedObject.h"
#include "Other/Graphics/CImageLayer.h"

namespace ziq {

class CInputStream;
class COutputStream;

class CImage : public CCheckedObject {
public:
    // Ceiling of one record's layer count.
    static constexpr int MaxLayerCount = 16;

    ~CImage() override;

    // Replaces the layers; a failure leaves none.
    long readFromStream(CInputStream* stream);
    long writeToStream(COutputStream* stream) const;
    void reset();
    void enableTextureMode() { textureMode = true; }
    bool isTextureMode() const { return textureMode; }

    // A new empty layer at the end, in the image's texture mode.
    CImageLayer& addLayer();
    int getLayerCount() const { return layers.getItemCount(); }
    CImageLayer* getLayer(int index) const
    {
        return index >= 0 && index < layers.getItemCount() ? &const_cast<CImageLayer&>(layers[index]) : nullptr;
    }
    CImageLayer* getFirstLayer() const { return getLayer(0); }

private:
    bool textureMode = false;
    CStructArray<CImageLayer, 32> layers;
};

} // namespace ziq
