#pragma once
// A bank: a named, ordered list of presets, with its binary record (also the
// raw data of the "abnk" block of bank files and resources).
#include <memory>

#include "Audio/Registry/CAudioPreset.h"
#include "Core/Containers/CArray.h"

namespace ziq {

class CAudioPresetBank : public CCheckedObject {
public:
    // A bank is a host's program list. A bank or a list over these is
    // refused; presets, items and item bytes are counted over the whole
    // bank or list.
    static constexpr int MaxPresets = 1024;
    static constexpr int MaxItems = 1 << 16;
    static constexpr int MaxRecordBytes = 32 << 20; // item bytes, and the block
    static constexpr int MaxListBanks = 256;
    static constexpr int MinRecordBytes = 8; // name count, preset count

    using CBankList = CStructArray<CAudioPresetBank, 32>;

    CString name;
    CStructArray<CAudioPreset, 32> presets; // index = program number

    CAudioPresetBank() = default;
    CAudioPresetBank(const CAudioPresetBank& other);
    // The target keeps its first presets and assigns into them.
    CAudioPresetBank& operator=(const CAudioPresetBank& other);
    ~CAudioPresetBank() override = default; // presets last-first, then the name

    // Appends an empty preset of that name; returns its index.
    int addItem(const CString& presetName);

    long exportData(COutputStream& out) const;
    // Replaces the bank by the record read; on failure the bank is unchanged.
    // Presets that already existed are reused for the record's first ones.
    long importData(CInputStream& in);
    // A bank list ("alst" block data): a 32-bit bank count, then the banks.
    // Replaces `banks` only when the whole list was read.
    static long importList(CInputStream& in, CBankList& banks);
    // Reads the "abnk" block of an embedded resource or file of that name.
    long load(const CString& resourceName);
    // As load; an embedded resource, which never changes while the module
    // is loaded, is read once in the process and copied from then on.
    long loadShared(const CString& resourceName);
    // The bank of that name, named `bankName`, read only by every holder: an
    // embedded resource is read and named once in the process and the one
    // bank handed to every caller; a file is read anew. Null, with `err`
    // set, when it cannot be read.
    static std::shared_ptr<const CAudioPresetBank> loadReadOnly(const CString& resourceName, const CString& bankName,
                                                                long& err);

private:
    long readRecord(CInputStream& in, CAudioPreset::CReadBudget& budget);
    // Makes the bank's presets those of `loaded`, reusing the bank's own
    // first ones; `loaded` is left without presets or items.
    void takePresets(CStructArray<CAudioPreset, 32>& loaded);
};

} // namespace ziq
