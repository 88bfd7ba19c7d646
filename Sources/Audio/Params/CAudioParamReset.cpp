// Whole values in and out of a parameter: resets to the reset values or to
// the default elements, and the exported bytes of presets (the definition's
// name, then one storage record).
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamUndoData.h"
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"

namespace ziq {

namespace {

using CValues = CBuffer<double, 64, CZiqMemAllocator>;

// An all-zero element handed out when the description has no default elements. It is sized to
// MaxElementSize so that any valid element size can read a whole element from it.
double const Zeros[CAudioParamStorage::MaxElementSize] = {};

// Default elements followed by one more element, for a change that appends
// a default element. Item ids of non-real data are made valid in `items`,
// which starts as a copy of `extraItems` (whose ids `extra` uses).
void appendDefault(CAudioParamStorage const& storage, double const* extra, CAudioParamData const* extraItems,
                   CValues& values, CAudioParamData& items)
{
    int const esize = storage.info.elementSize;
    int const n = storage.getDefElementCount();
    // Example: element size 2 with 3 default elements gives 8 numbers, with the defaults in 0..5
    // and `extra` in 6 and 7.
    values.reset((n + 1) * esize);
    bool const isItems = storage.info.isItemData();
    // `items` is filled only for item data; for real data it stays unused and the numbers are
    // copied as they are.
    if (isItems && extraItems)
        items.assign(*extraItems);
    for (int i = 0; i < n * esize; ++i) {
        double const v = storage.defElements[i];
        // For item data, each default's id is copied out of the storage's items into `items`, and
        // the id it gets there is stored as the value. This makes every id in `values` valid in
        // that one list.
        values[i] = isItems ? CAudioParamStorage::copyItemOrEmpty(items, CAudioParamData::idOfValue(v), &storage.data,
                                                                  storage.info.dataType)
                            : v;
    }
    for (int k = 0; k < esize; ++k)
        values[n * esize + k] = extra[k];
}

} // namespace

void CAudioParam::resetElement(int group, int element, CAudioParamSync* context, CAudioParamDist const& options,
                               bool firstDefault)
{
    CAudioParamSync local(sync, context);
    if (!info.isDefined || group >= storage.groupCount)
        return;
    // Without reset values the current layout stands in, so a change is
    // still well formed.
    CAudioParamStorage const& reset = resetStorage;
    CAudioParamStorageInfo const& resetLayout = reset.isInfoSet ? reset.info : storage.info;
    auto resetGroup = [&](int g) {
        // Without reset values the count is 0, so each group is emptied. Groups the reset values
        // have beyond storage's are added, and storage groups beyond the reset ones are emptied.
        int const count = reset.isInfoSet ? reset.getElementCount(g) : 0;
        setElements(makeChange(g, 0, count, true, this, resetLayout, reset.getGroupValues(g), &reset.data), &local,
                    options);
    };
    if (group < 0) {
        int const groups = storage.groupCount > reset.groupCount ? storage.groupCount : reset.groupCount;
        for (int g = 0; g < groups; ++g)
            resetGroup(g);
        return;
    }
    if (element == -1) {
        resetGroup(group);
        return;
    }
    if (element < 0)
        return;

    // Missing elements before the target are filled with defaults one at a time, so the target
    // sits right after them. For example, 2 elements held and element 5 give defaults at 2, 3 and
    // 4; past the defaults, getDefElement falls back to default 0.
    int const have = storage.getElementCount(group);
    for (int e = have; e < element; ++e)
        setElements(makeChange(group, e, 1, false, this, storage.info, storage.getDefElement(e), &storage.data), &local,
                    options);
    // With firstDefault, the value comes from group 0's first reset element rather than from the
    // same position. A missing reset element falls back to the default at that position.
    int const g0 = firstDefault ? 0 : group;
    int const e0 = firstDefault ? 0 : element;
    if (reset.isInfoSet && reset.isElementExists(g0, e0))
        setElements(makeChange(group, element, 1, false, this, reset.info,
                               reset.getGroupValues(g0) + e0 * reset.info.elementSize, &reset.data),
                    &local, options);
    else
        setElements(makeChange(group, element, 1, false, this, storage.info, storage.getDefElement(e0), &storage.data),
                    &local, options);
}

void CAudioParam::resetToDefaults(int group, int element, bool resize, CAudioParamSync* context,
                                  CAudioParamDist const& options)
{
    CAudioParamSync local(sync, context);
    CAudioParamStorageInfo const& layout = storage.info;
    int const defaults = storage.getDefElementCount();
    // Group 0 receives every default element and any other group is emptied. For example, 3 groups
    // and 4 defaults leave 4, 0 and 0 elements.
    auto defaultGroup = [&](int g) {
        setElements(
            makeChange(g, 0, g == 0 ? defaults : 0, true, this, layout, storage.defElements.getData(), &storage.data),
            &local, options);
    };
    bool const isDefaults = group == CAudioParamStorage::DefaultsGroup;
    if (group < 0) {
        // At least group 0 is written, even when storage holds no groups yet.
        int const groups = storage.groupCount > 0 ? storage.groupCount : 1;
        for (int g = 0; g < groups; ++g)
            defaultGroup(g);
        return;
    }
    // For the defaults group, a whole-group reset takes the description's defaults below rather
    // than the storage's.
    if (element == -1 && !isDefaults) {
        defaultGroup(group);
        return;
    }
    if (element < -1)
        return;

    // The description's default elements, for the defaults group.
    int const esize = info.elementSize > 0 ? info.elementSize : 1;
    CAudioParamGroupValues const* described = info.defValues.getItemCount() > 0 ? &info.defValues[0] : nullptr;
    int const describedCount = described ? described->getSize() / esize : 0;
    // Returns element e of the described defaults, or element 0 when e lies past them. With
    // element size 2 and 3 described elements, e = 2 starts at number 4 and e = 5 at number 0.
    auto describedElement = [&](int e) -> double const* {
        if (describedCount == 0 || esize > CAudioParamStorage::MaxElementSize)
            return Zeros;
        return described->getData() + (e < describedCount ? e : 0) * esize;
    };

    if (element == -1) {
        setElements(makeChange(group, 0, describedCount, true, this, layout, described ? described->getData() : nullptr,
                               &info.defData),
                    &local, options);
    } else if (!isDefaults) {
        // A plain group's element gets the first default element, resized or not as `resize` asks.
        setElements(makeChange(group, element, 1, resize, this, layout, storage.getDefElement(0), &storage.data),
                    &local, options);
    } else if (element == 0) {
        setElements(makeChange(group, 0, 1, true, this, layout, describedElement(0), &info.defData), &local, options);
    } else if (element == defaults) {
        CValues values;
        CAudioParamData items;
        appendDefault(storage, describedElement(element), &info.defData, values, items);
        setElements(makeChange(group, 0, defaults + 1, true, this, layout, values.getData(),
                               layout.isItemData() ? &items : &storage.data),
                    &local, options);
    } else {
        CConsole::logLine(getName(), "Unexpected Element %i (expected %i), param '%s'.", element, defaults,
                          getName().convertToASCII().c_str());
    }
}

void CAudioParam::exportStorage(CAudioRawData& out, CAudioParamSync* context, int group)
{
    CAudioParamSync local(sync, context);
    CWriteSeqBuffer bytes(2048);
    // A failed write is only reported. The export goes on, and whatever bytes were written still
    // end up in `out`.
    if (long err = bytes.writeString(info.name)) {
        err = createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, getName());
        CSystem::echoErrorCodeInfo(err);
    }
    if (long err = storage.store(bytes, group)) {
        err = createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, getName());
        CSystem::echoErrorCodeInfo(err);
    }
    bytes.moveToBuffer(out);
}

long CAudioParam::importStorage(CAudioRawData const& bytes, CAudioParamSync* context, bool asDefaults,
                                CAudioParamDist const& options, int group, int element, bool resize)
{
    CAudioParamSync local(sync, context);
    // A blocked parameter takes nothing and reports success, without reading the bytes.
    if (isWriteBlocked)
        return 0;
    CMemoryReader in(bytes);
    CString path; // names the definition; the caller has chosen the parameter
    // The name is read only to move past it to the storage record.
    if (long err = in.readString(path))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, getName());

    if (asDefaults) {
        // The load reads the whole record aside before it changes anything.
        if (long err = resetStorage.load(in))
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, getName());
        // Importing as defaults replaces only the reset values; the current values stay and
        // nothing is distributed.
        resetStorage.clampValues(info);
        return 0;
    }

    // The record is read whole into a storage of its own; the parameter
    // changes only once it has been read.
    CAudioParamStorage read;
    // storage.setElements below accepts the record's values only when read.info equals
    // storage.info, so `read` takes the parameter's layout before loading.
    if (storage.isInfoSet)
        read.setInfo(group < 0 ? storage.info : getLayout());
    if (long err = read.load(in))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, getName());
    read.clampValues(info);

    // A whole-record import replaces every group. Undo first saves each group's old state,
    // flagging added groups. The values are then copied in without distribution, and the new state
    // is saved, flagging dropped groups. Only after that are the changes distributed.
    if (group < 0) {
        CAudioParamUndoData* undo = options.undoData;
        int const before = storage.groupCount;
        int const after = read.groupCount;
        for (int g = 0; undo && g < before; ++g)
            undo->storeOriginalData(getName(), g, storage, false);
        for (int g = before; undo && g < after; ++g)
            undo->storeOriginalData(getName(), g, storage, true);
        // Shrinking frees the dropped groups together with their items.
        storage.setGroupCount(after);
        for (int g = 0; g < after; ++g)
            storage.setElements(
                makeChange(g, 0, read.getElementCount(g), true, this, read.info, read.getGroupValues(g), &read.data));
        for (int g = 0; undo && g < after; ++g)
            undo->storeNewData(getName(), g, storage, false);
        for (int g = after; undo && g < before; ++g)
            undo->storeNewData(getName(), g, storage, true);

        for (int g = 0; g < after; ++g)
            distributeChange(makeChange(g, 0, storage.getElementCount(g), true, this, storage.info,
                                        storage.getGroupValues(g), &storage.data),
                             local, options, true);
        // Dropped groups are distributed as empty changes.
        for (int g = after; g < before; ++g)
            distributeChange(makeChange(g, 0, 0, true, this, storage.info, nullptr, &storage.data), local, options,
                             false);
        return 0;
    }

    // A record with no first element resets the target to defaults instead.
    if (!read.isElementExists(0, 0)) {
        resetToDefaults(group, element, resize, &local, options);
        return 0;
    }
    if (element < -1)
        return 0;
    // Only the record's first group is used. The branches below mirror resetToDefaults, with the
    // record in place of the described defaults.
    double const* source = read.getGroupValues(0);
    bool const isDefaults = group == CAudioParamStorage::DefaultsGroup;
    int const defaults = storage.getDefElementCount();
    if (element == -1) {
        setElements(makeChange(group, 0, read.getElementCount(0), true, this, read.info, source, &read.data), &local,
                    options);
    } else if (!isDefaults) {
        setElements(makeChange(group, element, 1, resize, this, read.info, source, &read.data), &local, options);
    } else if (element == 0) {
        setElements(makeChange(group, 0, 1, true, this, read.info, source, &read.data), &local, options);
    } else if (element == defaults) {
        CValues values;
        CAudioParamData items;
        appendDefault(storage, source, &read.data, values, items);
        setElements(makeChange(group, 0, defaults + 1, true, this, read.info, values.getData(),
                               read.info.isItemData() ? &items : &read.data),
                    &local, options);
    } else {
        CConsole::logLine(getName(), "Unexpected LoadElement %i (expected %i).", element, defaults);
    }
    return 0;
}

} // namespace ziq
