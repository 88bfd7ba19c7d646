#pragma once
// A bank: a named, ordered list of presets, with its binary record (also the
// raw data of the "abnk" block of bank files and resources).
#include "Audio/Registry/CAudioPreset.h"
#include "Core/CArray.h"

namespace ziq {

class CAudioPresetBank : public CCheckedObject {
public:
    CString name;
    CStructArray<CAudioPreset, 32> presets;  // index = program number

    CAudioPresetBank() = default;
    CAudioPresetBank(const CAudioPresetBank& other);
    // The target keeps its first presets and assigns into them.
    CAudioPresetBank& operator=(const CAudioPresetBank& other);
    ~CAudioPresetBank() override = default;  // presets last-first, then the name

    // Appends an empty preset of that name; returns its index.
    int addItem(const CString& presetName);

    long exportData(COutputStream& out) const;
    // Replaces the bank by the record read; on failure the bank is unchanged.
    // Presets that already existed are reused for the record's first ones.
    long importData(CInputStream& in);
    // Reads the "abnk" block of an embedded resource or file of that name.
    long load(const CString& resourceName);
};

} // namespace ziq
