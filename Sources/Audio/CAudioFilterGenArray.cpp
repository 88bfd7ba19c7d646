/*
 * Places filter generator items into slots by each item's own index, growing the slot array with
 * null slots as needed, and looks their generators up again by index.
 */
#include "Audio/CAudioFilterGenArray.h"

namespace ziq {

CAudioFilterGenArrayItem::~CAudioFilterGenArrayItem() = default;

CAudioFilterGenArray::~CAudioFilterGenArray() = default;

void CAudioFilterGenArray::placeItem(const CAudioFilterGenArrayItem* item)
{
    if (!item || item->index < 0 || item->index > MaxIndex)
        return;
    const int index = item->index;
    const int oldLength = items.getItemCount();
    // For index 5 and length 2, slots 2 to 5 become null and then slot 5 takes the item; an item
    // placed at an index already filled replaces the one there.
    if (index >= oldLength) {
        items.setItemCount(index + 1);
        for (int i = oldLength; i <= index; ++i)
            items[i] = nullptr;
    }
    items[index] = item;
}

const CAudioFilterGen* CAudioFilterGenArray::getFilterGenerator(int index) const
{
    if (index < 0 || index >= items.getItemCount() || !items[index])
        return nullptr;
    return items[index]->fltgen;
}

} // namespace ziq
