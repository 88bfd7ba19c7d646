#pragma once
// Band type -> filter generator. Each item claims the slot of its index; the
// array holds the items (its children in the tree: it does not own them,
// nor their generators).
#include <cstdint>

#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/Containers/CArray.h"

namespace ziq {

class CAudioFilterGenArrayItem : public CObject {
public:
    static constexpr char const* Tag = "audio:fltgen-array-item";

    const CAudioFilterGen* fltgen = nullptr; // not owned
    int32_t index = 0;

    ~CAudioFilterGenArrayItem() override;
    static CObject* create() { return new CAudioFilterGenArrayItem(); }

    // Under an array only: the generator named by "fltgen" (required) and
    // the "index" (0 when absent).
    long init() override;
};

class CAudioFilterGenArray : public CObject {
public:
    static constexpr char const* Tag = "audio:fltgen-array";

    // Indices above this are refused: a slot table is never sized from an
    // unchecked number.
    static constexpr int MaxIndex = 65535;

    ~CAudioFilterGenArray() override;
    static CObject* create() { return new CAudioFilterGenArray(); }

    // Places the item children, in creation order.
    long initChilds() override;

    // Puts an item into the slot of its index, lengthening the array as
    // needed (new slots stay empty). An index below 0 or above MaxIndex is
    // ignored; a later item of the same index replaces an earlier one. Items
    // are placed in the order they were created.
    void placeItem(const CAudioFilterGenArrayItem* item);

    // Null for an index outside the array or a slot no item claimed.
    const CAudioFilterGen* getFilterGenerator(int index) const;

    int getLength() const { return items.getItemCount(); }

private:
    CArray<const CAudioFilterGenArrayItem*, 32> items;
};

} // namespace ziq
