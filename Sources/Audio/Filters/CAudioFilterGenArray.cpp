/*
 * Builds the band-type table. Each item child resolves its generator and index in its own init.
 * After all children are initialised, the array slots them by index, so a band type maps to a
 * generator, or to null where no item claimed the slot.
 */
#include "Audio/Filters/CAudioFilterGenArray.h"

#include "Core/Objects/CObjectCreate.h"

namespace ziq {

CAudioFilterGenArrayItem::~CAudioFilterGenArrayItem() = default;

long CAudioFilterGenArrayItem::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The parent check comes before the generator lookup, so an item outside an array fails with
    // this error rather than a lookup error.
    if (!dynamic_cast<CAudioFilterGenArray*>(getParent()))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioFilterGenArrayItem_init_InvalidParent CAudioFilterGenArray class parent "
                               "expected.");
    cptr<CAudioFilterGen*> gen;
    if (long err = findObjectByAttr(gen, "fltgen", true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    fltgen = gen.get();
    index = getIntAttribute("index");
    return 0;
}

CAudioFilterGenArray::~CAudioFilterGenArray() = default;

long CAudioFilterGenArray::initChilds()
{
    if (long err = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    for (int i = 0; i < getChildCount(); ++i)
        if (auto* item = dynamic_cast<CAudioFilterGenArrayItem*>(getChild(i)))
            placeItem(item);
    return 0;
}

void CAudioFilterGenArray::placeItem(const CAudioFilterGenArrayItem* item)
{
    if (!item || item->index < 0 || item->index > MaxIndex)
        return;
    const int index = item->index;
    const int oldLength = items.getItemCount();
    // Growing to index + 1 and nulling the new slots keeps unclaimed types reading as null. With
    // length 2 and index 4, slots 2, 3 and 4 are added, and 2 and 3 stay empty.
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
