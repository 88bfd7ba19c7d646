#pragma once
// One change to a parameter's values: a run of elements of one group, or new
// default values (group 9999). A change points at numbers and items it does
// not own; the loader owns what the changes it reads point to.
#include <cstdint>

#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamStorage.h"

namespace ziq {

class CInputStream;
class COutputStream;

class CAudioParamChangeData {
public:
    int32_t group = 0;
    int32_t firstElement = 0;
    int32_t elementCount = 0;
    // The group's element count becomes firstElement + elementCount.
    bool isSetCount = false;
    // Tag of the producer; carried along, never written.
    void* source = nullptr;
    CAudioParamStorageInfo info;
    double const* values = nullptr;        // elementCount x elementSize numbers
    CAudioParamData const* data = nullptr; // items of string and raw ids

    bool isDefaults() const { return group == CAudioParamStorage::DefaultsGroup; }
    // Within the bounds a storage accepts: a valid layout, a group number
    // below the group limit (or the defaults), no negative element numbers,
    // a run that fits one group, and numbers present when elements are.
    bool isWithinLimits() const;

    // Writes a change record.
    long store(COutputStream& out) const;

    // Reads change records and keeps what they point to.
    class CLoader {
    public:
        CAudioParamData data;                         // items of every change loaded, never emptied
        CBuffer<double, 64, CZiqMemAllocator> values; // numbers of the last change

        // Fills `change` from one record. A record that is damaged or out of
        // bounds fails and leaves both the loader and `change` unchanged.
        long load(CInputStream& in, CAudioParamChangeData& change, void* source);
    };
};

} // namespace ziq
