#pragma once
// The values of one audio parameter: groups (channel or routing groups) of
// elements, each element `elementSize` numbers, plus the default elements and
// the items that string and raw elements refer to by id. Storages are plain
// values; whoever needs a copy of a parameter's state keeps one. None of the
// operations takes a lock.
#include <cstdint>

#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Core/Memory/CBuffer.h"

namespace ziq {

class CAudioParamChangeData;
class CInputStream;
class COutputStream;

// Layout of a parameter's values.
struct CAudioParamStorageInfo {
    static constexpr int DataReal = 0;
    static constexpr int DataString = 1;
    static constexpr int DataRaw = 2;

    int32_t elementSize = 0; // numbers per element; 0 in a storage without layout
    int32_t dataType = DataReal;
    bool isSingleGroup = false;
    bool isSingleElement = false;

    bool operator==(CAudioParamStorageInfo const& other) const
    {
        return elementSize == other.elementSize && dataType == other.dataType && isSingleGroup == other.isSingleGroup &&
               isSingleElement == other.isSingleElement;
    }
    bool operator!=(CAudioParamStorageInfo const& other) const { return !(*this == other); }

    bool isItemData() const { return dataType != DataReal; }
    // A layout values can be held in: element size within bounds, a known
    // data type, and one number (an item id) per string or raw element.
    bool isValid() const;
};

using CAudioParamDefElements = CBuffer<double, 64, CZiqMemAllocator>;

class CAudioParamStorage {
public:
    // Group of a change that addresses the default values.
    static constexpr int DefaultsGroup = 9999;
    // Bounds on what a record or a change may ask for. Channel groups are
    // few (a handful per bus), so a larger group number is a damaged record.
    static constexpr int MaxGroupCount = 32;
    // A storage takes its layout from a description, so it takes no larger
    // element than a description may have.
    static constexpr int MaxElementSize = CAudioParamInfo::MaxElementSize;
    // Numbers one group (or the default elements) may hold: 8 MB of doubles.
    static constexpr int MaxGroupNumbers = 1 << 20;

    CAudioParamStorageInfo info;
    CAudioParamData data;
    CBuffer<double*, 48, CZiqMemAllocator> groupValues;
    CBuffer<int, 48, CZiqMemAllocator> groupElementCounts;
    // Numbers each group array has room for; arrays are never shrunk.
    CBuffer<int, 48, CZiqMemAllocator> groupCapacities;
    int32_t groupCount = 0;
    bool isInfoSet = false;
    CAudioParamDefElements defElements; // size = number count

    CAudioParamStorage() = default;
    CAudioParamStorage(CAudioParamStorage const&) = delete;
    CAudioParamStorage& operator=(CAudioParamStorage const&) = delete;
    ~CAudioParamStorage();

    // Empties the storage and gives it a layout.
    void setInfo(CAudioParamStorageInfo const& layout);
    // Frees every group, the items and the default elements; keeps the layout.
    void clear();
    // Adds empty groups or drops trailing ones (with their items); the count
    // is kept within 0 .. MaxGroupCount. Returns the count after the call.
    int setGroupCount(int count);
    void setDefElements(CAudioParamDefElements const& numbers, CAudioParamData const& items);
    void setDefElements(double const* numbers, int count, CAudioParamData const* items);
    // Applies a change; a change of another layout, on a storage without
    // layout, or beyond the bounds above changes nothing.
    void setElements(CAudioParamChangeData const& change);
    // Rebuilds the storage from a description's layout and default values
    // (group -1: all groups; element -1: all elements).
    void copyParamInfo(CAudioParamInfo const& description, int group, int element);
    // Clamps every stored number into its component's bounds.
    void clampValues(CAudioParamInfo const& description);

    int getDefElementCount() const;
    // The numbers of default element `element`, else of default element 0;
    // zeros when there are no default elements.
    double const* getDefElement(int element) const;
    bool isElementExists(int group, int element) const;
    // Number `index` of a group (index counts numbers), else the default
    // number of that index, else default number 0, else `def`.
    double getElementValue(int group, int index, double def) const;
    int getElementCount(int group) const;
    // The group's numbers, or null for a group without elements.
    double const* getGroupValues(int group) const;

    // Writes a storage record of all groups (-1) or of one group.
    long store(COutputStream& out, int group) const;
    // Reads a storage record of this storage's element size and data type.
    // The record is read in full before anything changes, so a failed load
    // leaves the storage as it was.
    long load(CInputStream& in);

    // Copies item `id` of `source` into `target`; an id naming no item gets
    // an empty item of the data type, so that every element owns an item.
    static int copyItemOrEmpty(CAudioParamData& target, int id, CAudioParamData const* source, int dataType);
    // Reads `count` numbers (doubles, or i32 item ids) into `out`, which is
    // grown as the bytes arrive and ends with exactly `count` numbers.
    static long readNumbers(CInputStream& in, int count, CAudioParamDefElements& out, bool asIds);

private:
    void freeGroups();
    // Room for `numbers` numbers in group g, keeping its contents.
    void reserveGroup(int g, int numbers);
    // Removes the items of elements from .. to - 1 of group g.
    void removeItems(int g, int from, int to);
    bool isOwnMemory(double const* p) const;
};

} // namespace ziq
