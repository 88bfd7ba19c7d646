/*
 * Gives computed lists their default behaviour and the per-list-id record cache that providers
 * fill through touchItem while generating. Lookups regenerate a list whose id has no records yet,
 * and getListItems clears the records first, while generateListTexts and updateListValues keep old
 * records and let the generation overwrite them.
 */
#include "UI/Params/CDynList.h"

namespace ziq {

CDynList::~CDynList() = default;

int CDynList::getActiveItem(int)
{
    return -1;
}

long CDynList::getListItemAttrs(int, int, CMap<CString, CString>& attrs)
{
    attrs.clear();
    return 0;
}

// Only the top level exists by default: -1 names list 0, and no item opens a sub-list.
int CDynList::getSubListId(int listId, int)
{
    return listId == -1 ? 0 : -1;
}

void CDynList::updateListValues(int listId)
{
    CStructArray<CString, 32> scratch;
    // The texts are dropped; only the records that generation leaves behind are needed.
    generateList(listId, scratch);
}

void CDynList::getListItems(int listId, CStructArray<CString, 32>& items, bool flag)
{
    items.clear();
    // insertNode also creates the list's entry, so after this call lookups no longer regenerate,
    // even when the provider records nothing.
    itemCache.insertNode(listId)->value.clear();
    generationFlag = flag;
    generateList(listId, items);
}

CDynList::CListItem const* CDynList::findItem(int listId, int item)
{
    // A provider that records nothing never creates the entry, so each lookup in such a list
    // generates it again.
    if (!itemCache.findNode(listId))
        updateListValues(listId);
    auto* list = itemCache.findNode(listId);
    if (!list)
        return nullptr;
    auto* record = list->value.findNode(item);
    return record ? &record->value : nullptr;
}

int CDynList::getListItemValue(int listId, int item)
{
    CListItem const* record = findItem(listId, item);
    return record ? record->value : -1;
}

bool CDynList::getIsListItemDisabled(int listId, int item)
{
    CListItem const* record = findItem(listId, item);
    return record ? record->isDisabled : false;
}

int CDynList::findItemByValue(int listId, int value)
{
    if (!itemCache.findNode(listId))
        updateListValues(listId);
    auto* list = itemCache.findNode(listId);
    if (!list)
        return -1;
    // The map runs in index order: the first match is the smallest.
    for (auto it = list->value.begin(); it != list->value.end(); ++it)
        if (it->value.value == value)
            return it->key;
    return -1;
}

void CDynList::generateListTexts(int listId, CStructArray<CString, 32>& items, bool flag)
{
    items.clear();
    generationFlag = flag;
    generateList(listId, items);
}

CDynList::CListItem& CDynList::touchItem(int listId, int item)
{
    // Creates the list's entry and the item's record as needed, with defaults of -1 and enabled.
    return itemCache.insertNode(listId)->value.insertNode(item)->value;
}

} // namespace ziq
