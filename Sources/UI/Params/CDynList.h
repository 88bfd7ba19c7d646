#pragma once
// The interface of computed lists: item texts that a provider generates on
// demand, addressed by a list id. One provider may serve a top-level list
// and the lists its items open (sub-lists). Item values and disabled flags
// are cached per list id, so that consumers asking item by item do not
// regenerate the list each time.
//
// List id -1 stands for no list; it is the parent of the top-level list,
// which getSubListId(-1, ...) names.
#include "Core/Memory/CCheckedObject.h"
#include "Core/Containers/CMap.h"
#include "Core/Text/CString.h"
#include "Core/Containers/CArray.h"

namespace ziq {

class CDynList : public CCheckedObject {
public:
    struct CListItem {
        bool isDisabled = false;
        int value = -1;
    };

    CDynList() = default;
    CDynList(CDynList const&) = delete;
    CDynList& operator=(CDynList const&) = delete;
    ~CDynList() override;

    // The item shown as current in that list, or -1.
    virtual int getActiveItem(int listId);
    // The item's own attributes (name to text), which travel with it when a
    // user chooses it; the base has none.
    virtual long getListItemAttrs(int listId, int item, CMap<CString, CString>& attrs);
    // The list the item opens, or -1; for list id -1 the top-level list.
    virtual int getSubListId(int listId, int item);
    // Appends one text per item of the list to the empty array and records
    // the values and disabled flags that are not the defaults.
    virtual void generateList(int listId, CStructArray<CString, 32>& items) = 0;
    // Regenerates into a scratch array, for the records only.
    virtual void updateListValues(int listId);

    // Empties items and the list's records, keeps the flag for the provider,
    // then generates.
    void getListItems(int listId, CStructArray<CString, 32>& items, bool flag);
    // From the records; a list never generated is generated first. -1 and
    // false for an item without a record.
    int getListItemValue(int listId, int item);
    bool getIsListItemDisabled(int listId, int item);
    // The smallest item index whose record holds the value, or -1; a list
    // never generated is generated first.
    int findItemByValue(int listId, int value);
    // The texts only: generates with the flag set as given, keeping the
    // list's records.
    void generateListTexts(int listId, CStructArray<CString, 32>& items, bool flag);

protected:
    // The record of that item, made with the defaults when missing.
    CListItem& touchItem(int listId, int item);
    void clearItemCache() { itemCache.clear(); }
    bool getGenerationFlag() const { return generationFlag; }

private:
    CListItem const* findItem(int listId, int item);

    bool generationFlag = false;
    CMap<int, CMap<int, CListItem>> itemCache; // list id to item index to record
};

} // namespace ziq
