#pragma once
// Brush set data set (".bs"): the pens of the anti-aliased line drawer, in
// file order.
//
// File: u32 version (1), u32 brush count, brush records.
#include "Core/Containers/CArray.h"
#include "Core/Streams/CDataSet.h"
#include "Other/Graphics/CBrush.h"

namespace ziq {

class CBrushSet : public CDataSet {
public:
    static constexpr int DataSetVersion = 1;
    // Far above any shipped set; brushes are read one at a time, so memory
    // follows what the stream really holds.
    static constexpr int MaxBrushCount = 4096;

    CBrushSet() = default;
    ~CBrushSet() override;

    int getDataSetId() const override;
    // Another version is refused and leaves the set as it was. Otherwise the
    // set is replaced; after a failure it holds the brushes read before.
    long loadSetFromStream(CInputStream* stream) override;
    long storeSetToStream(COutputStream* stream) override;

    void reset();
    int getBrushCount() const { return brushes.getItemCount(); }
    // The brush at that position, or null outside 0 .. count - 1.
    CBrush* getBrush(int index) const
    {
        return index >= 0 && index < brushes.getItemCount() ? brushes[index] : nullptr;
    }
    // Takes a brush built in code; returns it.
    CBrush* addBrush(CBrush* brush);

private:
    CArray<CBrush*, 32> brushes; // owned
};

} // namespace ziq
