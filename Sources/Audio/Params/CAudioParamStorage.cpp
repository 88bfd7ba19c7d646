/*
 * Keeps a parameter's values as groups of elements, each element being `elementSize` doubles. Each
 * group lives in its own raw array, with parallel arrays of element counts and capacities counted
 * in numbers. For string and raw data an element is one double holding an item id into `data`, so
 * freeing, writing and copying elements also removes, adds and copies items. Default elements sit
 * in `defElements`, share that item list, and fill any gap when a write starts past a group's end.
 * setElements is the one writing path; it needs a layout from setInfo, copyParamInfo or a defaults
 * change.
 */
#include "Audio/Params/CAudioParamStorage.h"

#include <cstring>

#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamInfo.h"

namespace ziq {

namespace {

// What getDefElement hands out when there are no default elements.
double const NoDefaults[CAudioParamStorage::MaxElementSize] = {};

} // namespace

// Example: size 3 is valid for real data but not for strings, since item data keeps one id per
// element.
bool CAudioParamStorageInfo::isValid() const
{
    if (elementSize < 1 || elementSize > CAudioParamStorage::MaxElementSize)
        return false;
    if (dataType == DataReal)
        return true;
    return (dataType == DataString || dataType == DataRaw) && elementSize == 1;
}

CAudioParamStorage::~CAudioParamStorage()
{
    clear();
}

int CAudioParamStorage::copyItemOrEmpty(CAudioParamData& target, int id, CAudioParamData const* source, int dataType)
{
    // A nonzero id from copyItem means the item was copied. Otherwise an empty raw item or empty
    // string is added, so the element still gets an id of its own in `target`.
    if (int copied = target.copyItem(id, source))
        return copied;
    return dataType == CAudioParamStorageInfo::DataRaw ? target.addEmptyRawData() : target.addString(CString());
}

void CAudioParamStorage::setInfo(CAudioParamStorageInfo const& layout)
{
    // Drops all values, items and defaults, so setting a layout never keeps old values.
    clear();
    info = layout;
    isInfoSet = true;
}

void CAudioParamStorage::clear()
{
    freeGroups();
    data.clear();
    defElements.clear();
}

void CAudioParamStorage::freeGroups()
{
    setGroupCount(0);
}

int CAudioParamStorage::setGroupCount(int count)
{
    if (count < 0)
        count = 0;
    if (count > MaxGroupCount)
        count = MaxGroupCount;
    // New groups start empty with no memory; going from 2 to 5 adds groups 2, 3 and 4.
    if (count > groupCount) {
        groupValues.updateCapacity(count);
        groupElementCounts.updateCapacity(count);
        groupCapacities.updateCapacity(count);
        for (int g = groupCount; g < count; ++g) {
            groupValues[g] = nullptr;
            groupElementCounts[g] = 0;
            groupCapacities[g] = 0;
        }
    }
    // Shrinking releases each dropped group's items before its memory, from the last group down.
    for (int g = groupCount - 1; g >= count; --g) {
        removeItems(g, 0, groupElementCounts[g]);
        if (groupValues[g])
            CZiqMemAllocator::freemem(groupValues[g]);
        groupValues[g] = nullptr;
        groupElementCounts[g] = 0;
        groupCapacities[g] = 0;
    }
    groupCount = count;
    return groupCount;
}

void CAudioParamStorage::reserveGroup(int g, int numbers)
{
    // Capacity is counted in numbers, not elements. It only grows, to exactly the size asked, and
    // realloc keeps the values already there.
    if (groupCapacities[g] >= numbers)
        return;
    groupValues[g] = static_cast<double*>(
        CZiqMemAllocator::reallocmem(groupValues[g], static_cast<unsigned long>(numbers) * sizeof(double)));
    groupCapacities[g] = numbers;
}

void CAudioParamStorage::removeItems(int g, int from, int to)
{
    // Element and number indices agree here, since item data has element size 1.
    if (!info.isItemData())
        return;
    double const* values = groupValues[g];
    // Last first: the list hands its kept items back last in, first out, so
    // the elements written next get the items (and string room) they had.
    for (int e = to - 1; e >= from; --e)
        data.removeItem(CAudioParamData::idOfValue(values[e]));
}

bool CAudioParamStorage::isOwnMemory(double const* p) const
{
    // This checks allocated capacity, not just used elements, so a pointer anywhere into a group's
    // block counts.
    auto within = [p](double const* start, int count) { return start && p >= start && p < start + count; };
    if (within(defElements.getData(), defElements.getSize()))
        return true;
    for (int g = 0; g < groupCount; ++g) {
        if (within(groupValues[g], groupCapacities[g]))
            return true;
    }
    return false;
}

void CAudioParamStorage::setDefElements(CAudioParamDefElements const& numbers, CAudioParamData const& items)
{
    setDefElements(numbers.getData(), numbers.getSize(), &items);
}

void CAudioParamStorage::setDefElements(double const* numbers, int count, CAudioParamData const* items)
{
    if (!numbers || count < 0)
        count = 0;
    // Built aside first: the numbers may be this storage's own defaults.
    CAudioParamDefElements fresh;
    fresh.reset(count);
    if (count > 0) {
        // Item ids are copied from `items` into this storage's own list, so the defaults hold
        // items of their own.
        if (info.isItemData()) {
            for (int i = 0; i < count; ++i)
                fresh[i] = copyItemOrEmpty(data, CAudioParamData::idOfValue(numbers[i]), items, info.dataType);
        } else {
            std::memcpy(fresh.getData(), numbers, static_cast<size_t>(count) * sizeof(double));
        }
    }
    defElements.takeOver(fresh);
}

void CAudioParamStorage::setElements(CAudioParamChangeData const& change)
{
    if (!change.isWithinLimits())
        return;
    // A change to a group needs a layout already set and exactly equal to the change's; a
    // mismatching change is dropped without notice.
    if (!change.isDefaults() && (!isInfoSet || change.info != info))
        return;

    int const esize = change.info.elementSize;
    int const numbers = change.elementCount * esize;
    double const* values = change.values;
    CAudioParamData const* items = change.data;
    // A change may carry this storage's own numbers or items, which the
    // steps below free or overwrite; such a change works on a copy.
    CAudioParamDefElements valueCopy;
    CAudioParamData itemCopy;
    if (numbers > 0 && isOwnMemory(values)) {
        valueCopy.reset(numbers);
        std::memcpy(valueCopy.getData(), values, static_cast<size_t>(numbers) * sizeof(double));
        values = valueCopy.getData();
    }
    // copyItemOrEmpty adds to `data` while it reads from `items`, and a defaults change clears
    // `data`, so reading from `data` itself needs the copy.
    if (change.info.isItemData() && items == &data) {
        itemCopy.assign(data);
        items = &itemCopy;
    }

    int target = change.group;
    // A defaults change starts over. It clears everything, takes the change's layout, makes its
    // values the defaults, and then also writes them into group 0.
    if (change.isDefaults()) {
        clear();
        info = change.info;
        isInfoSet = true;
        setDefElements(values, numbers, items);
        target = 0;
    }
    if (target >= groupCount)
        setGroupCount(target + 1);

    bool const isItems = info.isItemData();
    int const first = change.firstElement;
    int have = groupElementCounts[target];
    // A write that starts past the end fills the gap with defaults. For example, element size 2, 1
    // element held and first 3 reserve 6 numbers and copy defaults 1 and 2, or default 0 where
    // there are fewer.
    if (have < first) {
        reserveGroup(target, first * esize);
        double* array = groupValues[target];
        for (int e = have; e < first; ++e) {
            double const* def = getDefElement(e);
            if (isItems)
                array[e] = copyItemOrEmpty(data, CAudioParamData::idOfValue(def[0]), &data, info.dataType);
            else
                std::memcpy(array + e * esize, def, static_cast<size_t>(esize) * sizeof(double));
        }
        groupElementCounts[target] = first;
        have = first;
    }

    int const end = first + change.elementCount;
    // Items of the elements about to be overwritten are released first; with isSetCount,
    // everything from `first` to the old end goes.
    if (isItems)
        removeItems(target, first, change.isSetCount ? have : (end < have ? end : have));
    // Example: with 5 elements held, first 1 and 2 elements, isSetCount makes the count 3 and
    // keeps the memory. Without it the count stays 5 and only elements 1 and 2 change.
    if (have < end) {
        reserveGroup(target, end * esize);
        groupElementCounts[target] = end;
    } else if (change.isSetCount) {
        groupElementCounts[target] = end;
    }

    // A change of zero elements only sets the count, such as emptying a group.
    if (numbers == 0)
        return;
    double* out = groupValues[target] + first * esize;
    if (isItems) {
        for (int i = 0; i < change.elementCount; ++i)
            out[i] = copyItemOrEmpty(data, CAudioParamData::idOfValue(values[i]), items, info.dataType);
    } else {
        std::memcpy(out, values, static_cast<size_t>(numbers) * sizeof(double));
    }
}

void CAudioParamStorage::copyParamInfo(CAudioParamInfo const& description, int group, int element)
{
    CAudioParamStorageInfo layout;
    layout.elementSize = description.elementSize;
    layout.dataType = description.dataType;
    layout.isSingleGroup = description.isSingleGroup;
    layout.isSingleElement = description.isSingleElement;
    setInfo(layout);
    // setInfo has already cleared everything, so an invalid layout leaves the storage empty and
    // without a layout.
    if (!layout.isValid()) {
        // An undefined description gives no layout to hold values in.
        isInfoSet = false;
        return;
    }
    auto const& groups = description.defValues;
    // The described group 0 doubles as the default elements.
    if (groups.getItemCount() > 0)
        setDefElements(groups[0], description.defData);
    for (int i = 0; i < groups.getItemCount() && i < MaxGroupCount; ++i) {
        // When a group is given, only that one is loaded; groups below it are created and left
        // empty.
        if (group != -1 && group != i)
            continue;
        int n = groups[i].getSize() / layout.elementSize;
        // An element index in range loads elements 0 up to it; 4 described elements with element 1
        // load 2.
        if (element != -1 && element >= 0 && element < n)
            n = element + 1;
        if (i >= groupCount)
            setGroupCount(i + 1);
        CAudioParamChangeData change;
        change.group = i;
        change.firstElement = 0;
        change.elementCount = n;
        change.isSetCount = true;
        change.info = layout;
        change.values = groups[i].getData();
        change.data = &description.defData;
        setElements(change);
    }
}

void CAudioParamStorage::clampValues(CAudioParamInfo const& description)
{
    if (!isInfoSet)
        return;
    int const esize = info.elementSize;
    for (int k = 0; k < esize; ++k) {
        // Components are clamped one at a time. The first component lacking a min or max ends
        // clamping, so later components keep their values, and reversed bounds are swapped.
        if (k >= description.minValues.getItemCount() || k >= description.maxValues.getItemCount())
            break;
        double lo = description.minValues[k];
        double hi = description.maxValues[k];
        if (lo > hi) {
            double swap = lo;
            lo = hi;
            hi = swap;
        }
        for (int g = 0; g < groupCount; ++g) {
            double* values = groupValues[g];
            int const count = groupElementCounts[g];
            for (int e = 0; e < count; ++e) {
                double& v = values[e * esize + k];
                // A NaN is no value inside the bounds either.
                if (v < lo || v != v)
                    v = lo;
                else if (v > hi)
                    v = hi;
            }
        }
    }
}

int CAudioParamStorage::getDefElementCount() const
{
    // Counts whole default elements only; 5 numbers of element size 2 count as 2.
    return info.elementSize > 0 ? defElements.getSize() / info.elementSize : 0;
}

double const* CAudioParamStorage::getDefElement(int element) const
{
    int const count = getDefElementCount();
    // Without defaults, or with an element size NoDefaults can't cover, an all-zero element is
    // returned. An index out of range gives default 0.
    if (count == 0 || info.elementSize > MaxElementSize)
        return NoDefaults;
    if (element < 0 || element >= count)
        element = 0;
    return defElements.getData() + element * info.elementSize;
}

bool CAudioParamStorage::isElementExists(int group, int element) const
{
    return isInfoSet && group >= 0 && group < groupCount && element >= 0 && element < groupElementCounts[group];
}

int CAudioParamStorage::getElementCount(int group) const
{
    return group >= 0 && group < groupCount ? groupElementCounts[group] : 0;
}

double const* CAudioParamStorage::getGroupValues(int group) const
{
    // An empty group gives null even when it still holds memory.
    return getElementCount(group) > 0 ? groupValues[group] : nullptr;
}

double CAudioParamStorage::getElementValue(int group, int index, double def) const
{
    if (!isInfoSet)
        return def;
    // `index` counts numbers, not elements. Past the group's end it falls back to the default
    // number at the same index, then the first default number, then `def`. With element size 2, 1
    // element and 4 default numbers, index 3 gives defElements[3].
    if (index >= 0 && index < getElementCount(group) * info.elementSize)
        return groupValues[group][index];
    int const defaults = defElements.getSize();
    if (index >= 0 && index < defaults)
        return defElements[index];
    return defaults > 0 ? defElements[0] : def;
}

} // namespace ziq
