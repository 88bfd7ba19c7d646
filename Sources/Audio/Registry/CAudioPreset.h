#pragma once
// A preset: a named snapshot of the stored values of a set of parameters,
// keyed by parameter name, with its binary record (also the raw data of the
// "aprs" block of preset files, resources and the host state).
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CString.h"

namespace ziq {

class CInputStream;
class COutputStream;

// The stored bytes of one parameter: its definition's name as a stream
// string, then one storage record. Opaque to presets and banks.
class CAudioPresetItem : public CCheckedObject {
public:
    CBuffer<unsigned char, 48, CZiqMemAllocator> bytes;
};

class CAudioPreset : public CCheckedObject {
public:
    // Bytes read at a time for an item, so a damaged byte count fails at the
    // end of the stream instead of taking memory that never gets filled.
    static constexpr int ItemReadChunk = 1 << 16;
    // A preset holds one item per parameter; a record beyond these is
    // refused, so reading one never costs much more than its bytes.
    static constexpr int MaxItems = 4096;
    static constexpr int MaxRecordBytes = 16 << 20; // item bytes of one preset, and its block
    // Fewest bytes an item (key count, byte count) or a preset (name count,
    // item count) takes in a record.
    static constexpr int MinItemBytes = 8;
    static constexpr int MinRecordBytes = 8;

    // What is left for the records read into one bank or list.
    struct CReadBudget {
        long long items;
        long long bytes;
    };

    CString name; // registry id, ":", display name
    CMap<CString, CAudioPresetItem> items;

    CAudioPreset() = default;
    CAudioPreset(const CAudioPreset& other);
    CAudioPreset& operator=(const CAudioPreset& other);
    ~CAudioPreset() override = default; // items, then the name

    // Drops every item; the name stays.
    void clear();

    // Name, item count, then the items in ascending key order.
    long exportData(COutputStream& out) const;
    // Replaces the preset by the record read; on failure the preset is
    // unchanged.
    long importData(CInputStream& in);
    // Reads the "aprs" block of an embedded resource or file of that name.
    long load(const CString& resourceName);

private:
    friend class CAudioPresetBank;

    // The keys of the preset read last, each with the stream bytes it was
    // read from: presets of one bank mostly share their keys, and a key met
    // again is copied instead of decoded.
    struct CKeyMemo {
        struct CEntry {
            unsigned char const* bytes;
            int size;
            CString const* key;
        };
        // Entries past the last match tried for the next key.
        static constexpr int LookAhead = 8;
        CArray<CEntry, 32> lists[2];
        int current = 0;
        int cursor = 0; // in the other list, the previous preset's
    };

    // Reads a record into this preset, which must be empty, spending from
    // `budget` what its items take. With a memo, the stream's bytes must
    // stay in memory until the memo is gone, and the presets read before
    // with it must stay alive and unchanged.
    long readRecord(CInputStream& in, CReadBudget& budget, CKeyMemo* memo = nullptr);
    // Reads a stream string as readString does; a string whose bytes are
    // those of a key in the memo is that key, copied. `bytes` and `size`
    // tell where a string lay in the stream's memory (null when unknown).
    static long readKey(CInputStream& in, CKeyMemo* memo, CString& key, unsigned char const*& bytes, int& size);
    // Takes the other's name and items; the other is left without items.
    void takeContents(CAudioPreset& other);
    // Reads the compressed block `blockId` of the embedded resource or file
    // `resourceName` and hands its raw data to `target.importData`.
    template <class T>
    static long loadBlock(T& target, const CString& resourceName, int blockId, int maxSize);
};

} // namespace ziq
