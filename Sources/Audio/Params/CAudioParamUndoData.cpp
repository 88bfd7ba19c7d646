/*
 * Records one undo step: for each parameter name and group, the state before the step's first
 * change and the state after its last. String and raw items are copied into the entry's own item
 * list under new ids. storeOriginalData must be called for a group before storeNewData can record
 * anything for it. loadState replays either set of states as one batch through an undo target, and
 * performCombining lets a following step of the same shape replace the new states while the
 * original ones stay.
 */
#include "Audio/Params/CAudioParamUndoData.h"

#include <cstring>

namespace ziq {

namespace {

using CUndoItem = CAudioParamUndoData::CAudioParamUndoDataItem;

// Copies a group's values (string and raw items into `items`, under new ids)
// and returns its element count; an empty state for a missing or empty group.
// The defaults group is the storage's default values.
int captureGroup(CAudioParamStorage const& storage, int group, bool noValues, CAudioParamUndoData::CValues& out,
                 CAudioParamData& items)
{
    bool const isDefaults = group == CAudioParamStorage::DefaultsGroup;
    int count = 0;
    // With noValues, a storage without a layout, or a group number outside the groups, zero
    // elements are captured.
    if (!noValues && storage.isInfoSet && isDefaults)
        count = storage.getDefElementCount();
    else if (!noValues && storage.isInfoSet && group >= 0 && group < storage.groupCount)
        count = storage.getElementCount(group);
    int const numbers = count * storage.info.elementSize;
    out.reset(numbers);
    if (numbers <= 0)
        return 0;
    double const* values = isDefaults ? storage.defElements.getData() : storage.getGroupValues(group);
    // Original and new states share one item list, so each captured id is a fresh copy, not the
    // storage's own id.
    if (storage.info.isItemData()) {
        for (int i = 0; i < numbers; ++i)
            out[i] = CAudioParamStorage::copyItemOrEmpty(items, CAudioParamData::idOfValue(values[i]), &storage.data,
                                                         storage.info.dataType);
    } else {
        std::memcpy(out.getData(), values, static_cast<size_t>(numbers) * sizeof(double));
    }
    return count;
}

// Drops the new state, with the items it names.
void releaseNewState(CUndoItem& item)
{
    // Only the items named by the new values are removed; those named by the original values stay
    // in the shared list.
    if (item.info.isItemData()) {
        int const numbers = item.newCount * item.info.elementSize;
        for (int i = 0; i < numbers; ++i)
            item.data.removeItem(CAudioParamData::idOfValue(item.newValues[i]));
    }
    item.newCount = 0;
    item.newValues.reset(0);
}

void addOriginal(CAudioParamUndoData::CUndoData& part, int group, CAudioParamStorage const& storage, bool noValues)
{
    CUndoItem& item = part.items.add();
    item.group = group;
    item.info = storage.info;
    item.originalCount = captureGroup(storage, group, noValues, item.originalValues, item.data);
    item.newCount = 0;
}

CUndoItem* findItem(CAudioParamUndoData::CUndoData& part, int group)
{
    for (int i = 0; i < part.items.getItemCount(); ++i)
        if (part.items[i].group == group)
            return &part.items[i];
    return nullptr;
}

} // namespace

CAudioParamUndoData::CAudioParamUndoData(CString const& name, bool isCombinable, int kind)
    : name(name), isCombinable(isCombinable), kind(kind)
{
}

void CAudioParamUndoData::storeOriginalData(CString const& paramName, int group, CAudioParamStorage const& storage,
                                            bool noValues)
{
    CUndoData& part = params[paramName];
    // The first call for a group wins, so the original is the state before the step's first
    // change.
    if (findItem(part, group))
        return;
    bool const isDefaults = group == CAudioParamStorage::DefaultsGroup;
    // After new defaults every group that existed before the step has its
    // state already: one met now was made within the step.
    if (!isDefaults && findItem(part, CAudioParamStorage::DefaultsGroup))
        noValues = true;
    addOriginal(part, group, storage, noValues);
    // New defaults replace every group as well: their states are kept too,
    // so that undoing restores the values beside the defaults.
    if (isDefaults && storage.isInfoSet) {
        for (int g = 0; g < storage.groupCount; ++g) {
            if (!findItem(part, g))
                addOriginal(part, g, storage, noValues);
        }
    }
}

void CAudioParamUndoData::storeNewData(CString const& paramName, int group, CAudioParamStorage const& storage,
                                       bool noValues)
{
    auto* node = params.findNode(paramName);
    if (!node)
        return;
    CUndoItem* item = findItem(node->value, group);
    // Nothing is recorded without an original for the group, or when the layout changed within the
    // step.
    if (!item || storage.info != item->info)
        return;
    releaseNewState(*item);
    item->newCount = captureGroup(storage, group, noValues, item->newValues, item->data);
    if (group != CAudioParamStorage::DefaultsGroup)
        return;
    // New defaults reset every group, so each other group of the same layout is captured again as
    // well.
    for (int i = 0; i < node->value.items.getItemCount(); ++i) {
        CUndoItem& other = node->value.items[i];
        if (other.group != group && other.info == storage.info) {
            releaseNewState(other);
            other.newCount = captureGroup(storage, other.group, noValues, other.newValues, other.data);
        }
    }
}

void CAudioParamUndoData::loadState(CAudioParamUndoTarget& target, bool isNew)
{
    target.beginUndoBatch();
    for (auto it = params.begin(); it != params.end(); ++it) {
        CUndoData& part = it->value;
        // Defaults first: writing them resets every group, which the
        // groups' own states then restore.
        for (int k = 0; k < 2 * part.items.getItemCount(); ++k) {
            // There are two passes over the items: while k is below the count only the defaults
            // entry is kept, and from the count on the rest are. Example: items g0, defaults, g1
            // give the defaults at k = 1, then g0 and g1 at k = 3 and 5.
            int const i = k % part.items.getItemCount();
            bool const isDefaults = part.items[i].group == CAudioParamStorage::DefaultsGroup;
            if (isDefaults != (k < part.items.getItemCount()))
                continue;
            CUndoItem const& item = part.items[i];
            CAudioParamChangeData change;
            change.group = item.group;
            change.firstElement = 0;
            change.elementCount = isNew ? item.newCount : item.originalCount;
            change.isSetCount = true;
            change.source = this;
            change.info = item.info;
            CValues const& values = isNew ? item.newValues : item.originalValues;
            change.values = change.elementCount > 0 ? values.getData() : nullptr;
            change.data = &item.data;
            target.applyUndoChange(it->key, change);
        }
    }
    target.endUndoBatch();
}

void CAudioParamUndoData::getAllEditItems(CArray<CEditItems*, 32>& list)
{
    // The pointers point into this step's parameter entries.
    list.clear();
    for (auto it = params.begin(); it != params.end(); ++it)
        list.add(&it->value.editItems);
}

bool CAudioParamUndoData::performCombining(CAudioParamUndoData const* next)
{
    // Every check runs before anything changes, so a step that does not match is left as it was.
    // Items are compared by position, so the same groups in another order do not combine.
    if (!next || next == this || params.getItemCount() != next->params.getItemCount())
        return false;
    for (auto it = params.begin(); it != params.end(); ++it) {
        auto const* other = next->params.findNode(it->key);
        if (!other || other->value.items.getItemCount() != it->value.items.getItemCount())
            return false;
        for (int i = 0; i < it->value.items.getItemCount(); ++i) {
            CUndoItem const& mine = it->value.items[i];
            CUndoItem const& theirs = other->value.items[i];
            if (mine.group != theirs.group || mine.newCount != theirs.newCount || mine.info != theirs.info)
                return false;
        }
    }
    for (auto it = params.begin(); it != params.end(); ++it) {
        auto const* other = next->params.findNode(it->key);
        for (int i = 0; i < it->value.items.getItemCount(); ++i) {
            CUndoItem& mine = it->value.items[i];
            CUndoItem const& theirs = other->value.items[i];
            // The old new state goes first, with its items. Then next's values are copied and its
            // item ids are copied again into this entry's list, because next is freed after
            // merging.
            releaseNewState(mine);
            int const numbers = theirs.newCount * theirs.info.elementSize;
            mine.newValues.reset(numbers);
            for (int k = 0; k < numbers; ++k)
                mine.newValues[k] = theirs.info.isItemData()
                                        ? CAudioParamStorage::copyItemOrEmpty(
                                              mine.data, CAudioParamData::idOfValue(theirs.newValues[k]), &theirs.data,
                                              theirs.info.dataType)
                                        : theirs.newValues[k];
            mine.newCount = theirs.newCount;
        }
    }
    return true;
}

int CAudioParamUndoData::getItemCount() const
{
    // addUndoData drops a step whose count is zero.
    int count = 0;
    for (auto it = params.begin(); it != params.end(); ++it)
        count += it->value.items.getItemCount();
    return count;
}

} // namespace ziq
