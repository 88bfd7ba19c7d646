/*
 * Reads and writes a preset's binary record: its name, a 32-bit item count, then per item a key
 * string, a 32-bit byte count and the raw bytes. importData reads into a fresh preset through
 * readRecord and moves the result across only on success. readRecord checks every count against
 * the class limits, a caller's budget and the stream's remaining bytes before it reads. With a
 * memo, readKey copies keys already decoded for the previous preset instead of decoding them
 * again. loadBlock feeds a decompressed resource block to importData, for presets and banks alike.
 */
#include "Audio/Registry/CAudioPreset.h"

#include <cstring>
#include <utility>

#include "Audio/Registry/CAudioPresetBank.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/COutputStream.h"
#include "Core/Streams/CResourceReader.h"

namespace ziq {

namespace {

using CByteBuffer = CBuffer<unsigned char, 48, CZiqMemAllocator>;

// Fills `bytes` with exactly `count` bytes. Room grows with the bytes that
// actually arrive (at most twice what was read), never to a count the
// stream has not shown it can deliver.
long readItemBytes(CInputStream& in, int count, CByteBuffer& bytes)
{
    // The first allocation is capped at ItemReadChunk, and each refill doubles it or jumps to the
    // full count. For a count of 200000 the sizes are 65536, then 131072, then 200000.
    bytes.reset(count < CAudioPreset::ItemReadChunk ? count : CAudioPreset::ItemReadChunk);
    int done = 0;
    while (done < count) {
        if (done == bytes.getSize())
            bytes.increaseCapacity(bytes.getSize() < count - bytes.getSize() ? 2 * bytes.getSize() : count);
        int part = bytes.getSize() - done;
        // On a failed read, the buffer keeps its partly filled size.
        if (long err = in.read(bytes.getData() + done, part))
            return ZIQ_PASS_ERROR(err);
        done += part;
    }
    return 0;
}

} // namespace

// The base is default-constructed, not copied; only the name and items are copied.
CAudioPreset::CAudioPreset(const CAudioPreset& other) : CCheckedObject(), name(other.name), items(other.items) {}

CAudioPreset& CAudioPreset::operator=(const CAudioPreset& other)
{
    if (&other != this) {
        name = other.name;
        items = other.items;
    }
    return *this;
}

void CAudioPreset::clear()
{
    items.clear();
}

long CAudioPreset::exportData(COutputStream& out) const
{
    if (long err = out.writeString(name))
        return ZIQ_PASS_ERROR(err);
    if (long err = out.writeInt32(items.getItemCount()))
        return ZIQ_PASS_ERROR(err);
    for (auto it = items.begin(); it != items.end(); ++it) {
        const CByteBuffer& bytes = it->value.bytes;
        long err = out.writeString(it->key);
        if (!err)
            err = out.writeInt32(bytes.getSize());
        // An empty item writes only its key and a zero byte count.
        if (!err && bytes.getSize() > 0)
            err = out.write(bytes.getData(), bytes.getSize());
        if (err)
            return ZIQ_PASS_ERROR(err);
    }
    return 0;
}

long CAudioPreset::readKey(CInputStream& in, CKeyMemo* memo, CString& key, unsigned char const*& bytes, int& size)
{
    bytes = nullptr;
    size = 0;
    // Without a memo, or a stream that exposes its memory, `left` stays 0 and the key is read with
    // readString.
    unsigned char const* const at = memo ? in.getDataPtr() : nullptr;
    long long const left = at ? in.getBytesLeft() : 0;
    if (left >= 4) {
        int count = 0;
        // Peeks at the 4-byte length prefix without moving the stream. Only a positive length that
        // fits in the remaining bytes is compared.
        std::memcpy(&count, at, 4);
        if (count > 0 && count <= left - 4) {
            bytes = at + 4;
            size = count;
            auto const& previous = memo->lists[memo->current ^ 1];
            int const end = previous.getItemCount();
            // The search starts at the last match and looks at LookAhead entries at most. From
            // cursor 3 it tries entries 3 to 10, so keys in the same order as the previous preset
            // match at once.
            for (int i = memo->cursor; i < end && i < memo->cursor + CKeyMemo::LookAhead; ++i) {
                auto const& entry = previous[i];
                if (entry.size != count || std::memcmp(entry.bytes, bytes, count) != 0)
                    continue;
                // Bytes already read and checked once: the same key.
                if (long err = in.skip(4 + count))
                    return err;
                memo->cursor = i + 1;
                key = *entry.key;
                return 0;
            }
        }
    }
    return in.readString(key);
}

long CAudioPreset::readRecord(CInputStream& in, CReadBudget& budget, CKeyMemo* memo)
{
    if (memo) {
        // Flips the lists: the one filled by the last preset becomes the previous one, and the
        // other is emptied for this preset. The previous entries point at that preset's keys.
        memo->current ^= 1;
        memo->lists[memo->current].clear();
        memo->cursor = 0;
    }
    if (long err = in.readString(name))
        return ZIQ_PASS_ERROR(err);
    int count = 0;
    if (long err = in.readInt32(count))
        return ZIQ_PASS_ERROR(err);
    // A count below 1 is an empty preset, as stored files have it.
    if (count > MaxItems || count > budget.items)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioPreset_importData_TooManyItems Preset '%1' has %2 items, more than "
                               "the %3 allowed.",
                               name, CString::itos(count), CString::itos(count > MaxItems ? MaxItems : budget.items));
    if (count > 0 && !in.canHold(count, MinItemBytes))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioPreset_importData_CountError Invalid item count %1 in preset '%2': "
                               "more than the record holds.",
                               CString::itos(count), name);
    // The bytes allowed are the smaller of the budget and MaxRecordBytes. Comparing `size` with
    // `allowed - spent` avoids summing them. With 10 bytes left, a 20-byte item is refused.
    long long const allowed = budget.bytes < MaxRecordBytes ? budget.bytes : MaxRecordBytes;
    long long spent = 0;
    for (int i = 0; i < count; ++i) {
        CString key;
        int size = 0;
        unsigned char const* keyBytes = nullptr;
        int keySize = 0;
        long err = readKey(in, memo, key, keyBytes, keySize);
        if (!err)
            err = in.readInt32(size);
        if (err)
            return ZIQ_PASS_ERROR(err);
        if (size < 0 || !in.canHold(size, 1))
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CAudioPreset_importData_SizeError Invalid size %1 of the preset item '%2'.",
                                   CString::itos(size), key);
        if (size > allowed - spent)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CAudioPreset_importData_TooLarge The items of preset '%1' take more "
                                   "than %2 bytes.",
                                   name, CString::itos(static_cast<int>(allowed)));
        // A repeated key still spends its bytes, though only its last copy is kept.
        spent += size;
        // A key met again keeps the bytes of its last occurrence.
        auto* node = items.insertNode(key);
        if ((err = readItemBytes(in, size, node->value.bytes)))
            return ZIQ_PASS_ERROR(err);
        if (memo && keyBytes)
            memo->lists[memo->current].add(CKeyMemo::CEntry{keyBytes, keySize, &node->key});
    }
    // A negative count leaves the item budget untouched.
    if (count > 0)
        budget.items -= count;
    budget.bytes -= spent;
    return 0;
}

void CAudioPreset::takeContents(CAudioPreset& other)
{
    name = std::move(other.name);
    items.clear();
    for (auto it = other.items.begin(); it != other.items.end(); ++it)
        items.insertNode(it->key)->value.bytes.takeOver(it->value.bytes);
    other.items.clear();
}

long CAudioPreset::importData(CInputStream& in)
{
    CAudioPreset loaded;
    // A lone preset has its own fresh budget at the preset limits.
    CReadBudget budget{MaxItems, MaxRecordBytes};
    if (long err = loaded.readRecord(in, budget))
        return ZIQ_PASS_ERROR(err);
    takeContents(loaded);
    return 0;
}

template <class T>
long CAudioPreset::loadBlock(T& target, const CString& resourceName, int blockId, int maxSize)
{
    CResourceReader reader;
    CByteBuffer raw;
    long err = reader.open(resourceName);
    if (!err)
        err = reader.readCompressedData(raw, blockId, maxSize);
    if (!err) {
        CMemoryReader record(raw);
        err = target.importData(record);
    }
    return err ? ZIQ_PASS_ERROR(err) : 0;
}

// Explicit instantiation, so the bank's load can use loadBlock with its own importData.
template long CAudioPreset::loadBlock<CAudioPresetBank>(CAudioPresetBank&, const CString&, int, int);

long CAudioPreset::load(const CString& resourceName)
{
    if (long err = loadBlock(*this, resourceName, BlockIdPreset, MaxRecordBytes))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

} // namespace ziq
