#pragma once
// Typed items (strings, raw bytes) that string and raw parameter values point
// at by 1-based id. Ids are local to one list; moving a value to another
// holder copies its item there under a new id. A list keeps the nodes of the
// items it removes and fills them again for later items, so that a list which
// once held n items takes no memory again for up to n (the audio side's
// copies of string parameters rely on that).
#include "Core/Containers/CMap.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Text/CString.h"

namespace ziq {

class CInputStream;
class COutputStream;

using CAudioRawData = CBuffer<unsigned char, 48, CZiqMemAllocator>;

class CAudioParamDataItem : public CCheckedObject {
public:
    static constexpr int TypeString = 1;
    static constexpr int TypeRaw = 2;

    ~CAudioParamDataItem() override = default;
    virtual CAudioParamDataItem* copy() const = 0;
    // Takes the contents of an item of the same type, in the room it has.
    virtual void assignFrom(CAudioParamDataItem const& other) = 0;
    virtual long store(COutputStream& out) const = 0;
    virtual long load(CInputStream& in) = 0;
    virtual int getDataType() const = 0;
};

class CAudioParamDataItemString : public CAudioParamDataItem {
public:
    CString text;

    CAudioParamDataItem* copy() const override;
    void assignFrom(CAudioParamDataItem const& other) override;
    long store(COutputStream& out) const override;
    long load(CInputStream& in) override;
    int getDataType() const override { return TypeString; }
};

class CAudioParamDataItemRaw : public CAudioParamDataItem {
public:
    // Largest raw item a record may carry; a larger count is a damaged record.
    static constexpr int MaxRawBytes = 64 << 20;

    CAudioRawData data;

    CAudioParamDataItem* copy() const override;
    // Allocation-free when the sizes match or the bytes fit inline.
    void assignFrom(CAudioParamDataItem const& other) override;
    long store(COutputStream& out) const override;
    long load(CInputStream& in) override;
    int getDataType() const override { return TypeRaw; }
};

class CAudioParamData {
public:
    // Most items a record may carry (each takes at least 12 bytes there).
    static constexpr int MaxItemCount = 1 << 16;
    static constexpr int MinItemBytes = 12;

    static CAudioRawData const EmptyRawData;

    CAudioParamData() = default;
    ~CAudioParamData() { freeSpares(); }
    // Copies keep the ids (as assign does), not the spare nodes.
    CAudioParamData(CAudioParamData const& other) { assign(other); }
    CAudioParamData& operator=(CAudioParamData const& other)
    {
        assign(other);
        return *this;
    }

    int addString(CString const& text);
    int addRawData(CAudioRawData const& bytes);
    int addEmptyRawData();
    // Copies the source's item `id` under this list's next id; 0 (and no
    // change) when the source has no such item.
    int copyItem(int id, CAudioParamData const* source);
    // Keeps the item's node (with the item) for reuse.
    void removeItem(int id);

    CString const& getString(int id) const;
    CAudioRawData const& getRawData(int id) const;
    CAudioParamDataItem const* getItem(int id) const;

    // Drops every item and takes the source's items under the same ids.
    void assign(CAudioParamData const& source);
    // Empties the list and frees the spare nodes; the next id is 1 again.
    void clear();

    long store(COutputStream& out) const;
    long load(CInputStream& in);

    int getLastId() const { return lastId; }
    int getItemCount() const { return items.getItemCount(); }
    // Removed items kept for reuse.
    int getSpareCount() const { return spareCount; }

    // The id an element value stands for: rounded half away from zero. Values
    // beyond the id range give 0, which names no item.
    static int idOfValue(double value);

private:
    using ItemMap = CMap<int, CPtrKeeper<CAudioParamDataItem*>>;
    using ItemNode = ItemMap::CNodeData;

    int putItem(CAudioParamDataItem* item);
    // A spare node, its item of `type` or none; null when there are no spares.
    ItemNode* takeSpare(int type);
    // Links a spare node (with its item) under the next id.
    int placeSpare(ItemNode* node);
    void freeSpares();

    int lastId = 0;
    ItemMap items;
    // Spare nodes, linked through `left`, one list per item type (index
    // type - 1); their items are kept too.
    ItemNode* spares[2] = {nullptr, nullptr};
    int spareCount = 0;
};

} // namespace ziq
