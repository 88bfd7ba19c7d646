/*
 * Keeps typed items (strings and raw byte buffers) in a map keyed by increasing int ids, hands out
 * new ids from lastId, and reuses the nodes of removed items. removeItem parks a node on one of
 * two spare lists by item type. The add and copy methods take a spare back through takeSpare,
 * refill its item in place when the type matches, and relink it with placeSpare. When no spare
 * exists they fall back to putItem with a fresh item. store writes a count and then an id, type
 * and payload for each item; load clears the list and rebuilds it from that layout, checking
 * counts before using them.
 */
#include "Audio/Params/CAudioParamData.h"

#include <cmath>
#include <climits>
#include <cstring>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CStaticInit.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"

namespace ziq {

// Returned by getRawData for a missing or non-raw id, and used by addEmptyRawData as the source of
// an empty raw item.
ZIQ_STATIC_ROW(28) CAudioRawData const CAudioParamData::EmptyRawData{};

CAudioParamDataItem* CAudioParamDataItemString::copy() const
{
    auto* item = new CAudioParamDataItemString;
    item->text = text;
    return item;
}

// The cast relies on the caller passing an item of this type; copyItem only calls this on a node
// whose item takeSpare kept because its type matched.
void CAudioParamDataItemString::assignFrom(CAudioParamDataItem const& other)
{
    // A string keeps its room when the text fits.
    text = static_cast<CAudioParamDataItemString const&>(other).text;
}

long CAudioParamDataItemString::store(COutputStream& out) const
{
    if (long err = out.writeString(text))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CAudioParamDataItemString::load(CInputStream& in)
{
    if (long err = in.readString(text))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

CAudioParamDataItem* CAudioParamDataItemRaw::copy() const
{
    auto* item = new CAudioParamDataItemRaw;
    item->data.copy(data);
    return item;
}

namespace {

// A raw buffer's size is its room, so only bytes of the same count (or few
// enough to sit inline) go in without a new block.
void assignRawData(CAudioRawData& to, CAudioRawData const& from)
{
    // Self-assignment returns early. A size change goes through copy, while equal sizes overwrite
    // the bytes in place: 10 bytes over 10 bytes is a plain memcpy, and 0 over 0 copies nothing.
    if (&from == &to)
        return;
    if (from.getSize() != to.getSize())
        to.copy(from);
    else if (from.getSize() > 0)
        std::memcpy(to.getData(), from.getData(), static_cast<size_t>(from.getSize()));
}

} // namespace

void CAudioParamDataItemRaw::assignFrom(CAudioParamDataItem const& other)
{
    assignRawData(data, static_cast<CAudioParamDataItemRaw const&>(other).data);
}

// Raw payload layout is a 32-bit byte count followed by that many bytes; an empty buffer writes
// only the count, which load reads back as 0.
long CAudioParamDataItemRaw::store(COutputStream& out) const
{
    if (long err = out.writeInt32(data.getSize()))
        return ZIQ_PASS_ERROR(err);
    if (data.getSize() > 0) {
        if (long err = out.write(data.getData(), data.getSize()))
            return ZIQ_PASS_ERROR(err);
    }
    return 0;
}

long CAudioParamDataItemRaw::load(CInputStream& in)
{
    int count = 0;
    if (long err = in.readInt32(count))
        return ZIQ_PASS_ERROR(err);
    // The count must be 0..MaxRawBytes and fit in what the stream still holds, so a negative or
    // oversized value fails before any buffer is sized.
    if (count < 0 || count > MaxRawBytes || !in.canHold(count, 1))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamDataItemRaw_load_SizeError Raw data size %1 is out of range.",
                               CString::itos(count));
    // Room grows with the bytes actually read, so a damaged count fails at
    // the end of the stream instead of taking memory it never fills.
    constexpr int Chunk = 1 << 16;
    // Example: a count of 150000 is read as 65536, 65536 and 18928 bytes, with the buffer grown to
    // 65536, 131072 and 150000 before each read.
    data.reset(count < Chunk ? count : Chunk);
    int done = 0;
    while (done < count) {
        int part = count - done < Chunk ? count - done : Chunk;
        data.updateCapacity(done + part);
        if (long err = in.read(data.getData() + done, part)) {
            // On a failed read the buffer is emptied, so no partly filled bytes remain.
            data.reset(0);
            return ZIQ_PASS_ERROR(err);
        }
        done += part;
    }
    if (data.getSize() != count)
        data.increaseCapacity(count);
    return 0;
}

int CAudioParamData::idOfValue(double value)
{
    // Rounds half away from zero: 2.5 gives 3, -2.5 gives -3 and 2.49 gives 2. The negated range
    // test also sends NaN and values at or past the int limits to 0.
    double r = value >= 0 ? value + 0.5 : value - 0.5;
    if (!(r > (double)INT_MIN && r < (double)INT_MAX))
        return 0;
    return static_cast<int>(r);
}

int CAudioParamData::putItem(CAudioParamDataItem* item)
{
    // Ids only grow, so a new item gets lastId + 1 even when lower ids were removed.
    int id = ++lastId;
    items.insertNode(id)->value.reset(item);
    return id;
}

CAudioParamData::ItemNode* CAudioParamData::takeSpare(int type)
{
    // Raw uses slot 1 and every other type uses slot 0. When the wanted list is empty the other
    // list is tried, so asking for a string with only raw spares returns a raw node with its item
    // dropped.
    int slot = type == CAudioParamDataItem::TypeRaw ? 1 : 0;
    if (!spares[slot])
        slot = 1 - slot;
    ItemNode* node = spares[slot];
    if (!node)
        return nullptr;
    // Pops the head; spare nodes chain through their left pointer.
    spares[slot] = static_cast<ItemNode*>(node->left);
    --spareCount;
    // A node of the other type gives its room only.
    if (node->value && node->value->getDataType() != type)
        node->value.reset();
    return node;
}

int CAudioParamData::placeSpare(ItemNode* node)
{
    int const id = ++lastId;
    ItemNode* placed = items.insertNode(id, node);
    if (placed != node) {
        // The next id is always free (lastId is the largest id held); should
        // it not be, the item replaces the old one as putItem's would.
        placed->value.reset(node->value.detach());
        ItemMap::freeNode(node);
    }
    return id;
}

void CAudioParamData::freeSpares()
{
    // Spare nodes are no longer linked into the map, so they are freed here one by one rather than
    // by the map's own clear.
    for (ItemNode*& list : spares) {
        while (list) {
            ItemNode* next = static_cast<ItemNode*>(list->left);
            ItemMap::freeNode(list);
            list = next;
        }
    }
    spareCount = 0;
}

int CAudioParamData::addString(CString const& text)
{
    ItemNode* node = takeSpare(CAudioParamDataItem::TypeString);
    if (!node) {
        auto* item = new CAudioParamDataItemString;
        item->text = text;
        return putItem(item);
    }
    // takeSpare leaves no item when the spare held another type, so one is created before the text
    // is set.
    if (!node->value)
        node->value.reset(new CAudioParamDataItemString);
    static_cast<CAudioParamDataItemString*>(node->value.get())->text = text;
    return placeSpare(node);
}

int CAudioParamData::addRawData(CAudioRawData const& bytes)
{
    ItemNode* node = takeSpare(CAudioParamDataItem::TypeRaw);
    if (!node) {
        auto* item = new CAudioParamDataItemRaw;
        item->data.copy(bytes);
        return putItem(item);
    }
    if (!node->value)
        node->value.reset(new CAudioParamDataItemRaw);
    assignRawData(static_cast<CAudioParamDataItemRaw*>(node->value.get())->data, bytes);
    return placeSpare(node);
}

int CAudioParamData::addEmptyRawData()
{
    return addRawData(EmptyRawData);
}

int CAudioParamData::copyItem(int id, CAudioParamData const* source)
{
    CAudioParamDataItem const* item = source ? source->getItem(id) : nullptr;
    if (!item)
        return 0;
    // A spare whose item matches the type keeps it, and assignFrom copies into that item's
    // existing room; only a node emptied by takeSpare gets a fresh copy.
    ItemNode* node = takeSpare(item->getDataType());
    if (!node)
        return putItem(item->copy());
    if (node->value)
        node->value->assignFrom(*item);
    else
        node->value.reset(item->copy());
    return placeSpare(node);
}

// Missing ids are ignored. The unlinked node keeps its item and joins the spare list for its type;
// a node with no item goes to slot 0.
void CAudioParamData::removeItem(int id)
{
    ItemNode* node = items.findNode(id);
    if (!node)
        return;
    items.unlinkNode(node);
    int const slot = node->value && node->value->getDataType() == CAudioParamDataItem::TypeRaw ? 1 : 0;
    node->left = spares[slot];
    spares[slot] = node;
    ++spareCount;
}

CAudioParamDataItem const* CAudioParamData::getItem(int id) const
{
    auto* node = items.findNode(id);
    return node ? node->value.get() : nullptr;
}

CString const& CAudioParamData::getString(int id) const
{
    CAudioParamDataItem const* item = getItem(id);
    if (item && item->getDataType() == CAudioParamDataItem::TypeString)
        return static_cast<CAudioParamDataItemString const*>(item)->text;
    return CString::EmptyString;
}

CAudioRawData const& CAudioParamData::getRawData(int id) const
{
    CAudioParamDataItem const* item = getItem(id);
    if (item && item->getDataType() == CAudioParamDataItem::TypeRaw)
        return static_cast<CAudioParamDataItemRaw const*>(item)->data;
    return EmptyRawData;
}

void CAudioParamData::clear()
{
    items.clear();
    freeSpares();
    lastId = 0;
}

void CAudioParamData::assign(CAudioParamData const& source)
{
    if (&source == this)
        return;
    items.clear();
    // The source's lastId is taken as is, so new ids here continue after the source's. This list's
    // spare nodes are left in place.
    lastId = source.lastId;
    for (auto it = source.items.begin(); it != source.items.end(); ++it)
        items.insertNode(it->key)->value.reset(it->value->copy());
}

long CAudioParamData::store(COutputStream& out) const
{
    // Layout: the item count, then for each item its id, its type and the payload from the item's
    // own store.
    if (long err = out.writeInt32(items.getItemCount()))
        return ZIQ_PASS_ERROR(err);
    for (auto it = items.begin(); it != items.end(); ++it) {
        long err = out.writeInt32(it->key);
        if (!err)
            err = out.writeInt32(it->value->getDataType());
        if (!err)
            err = it->value->store(out);
        if (err)
            return ZIQ_PASS_ERROR(err);
    }
    return 0;
}

long CAudioParamData::load(CInputStream& in)
{
    // Clearing first also resets lastId, which the loop raises to the largest id read.
    clear();
    int count = 0;
    if (long err = in.readInt32(count))
        return ZIQ_PASS_ERROR(err);
    // Each item needs at least MinItemBytes, so a count the remaining stream cannot hold fails
    // before the loop.
    if (count < 0 || count > MaxItemCount || !in.canHold(count, MinItemBytes))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamData_load_CountError Invalid item count %1.", CString::itos(count));
    for (int i = 0; i < count; ++i) {
        int id = 0, type = 0;
        long err = in.readInt32(id);
        if (!err)
            err = in.readInt32(type);
        if (err)
            return ZIQ_PASS_ERROR(err);
        CAudioParamDataItem* item = nullptr;
        if (type == CAudioParamDataItem::TypeString)
            item = new CAudioParamDataItemString;
        else if (type == CAudioParamDataItem::TypeRaw)
            item = new CAudioParamDataItemRaw;
        else
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CAudioParamData_load_TypeError Unknown data type %1 encountered",
                                   CString::itos(type));
        if (id > lastId)
            lastId = id;
        // The map owns the item before its payload is read, so an error return below leaves it to
        // the map to free. A repeated id replaces the earlier item.
        auto& slot = items.insertNode(id)->value;
        slot.reset(item);
        if ((err = item->load(in)))
            return ZIQ_PASS_ERROR(err);
    }
    return 0;
}

} // namespace ziq
