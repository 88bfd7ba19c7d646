#pragma once
// One undo step: per parameter and group, the values before and after an
// edit. The parameters' write path fills a step while it is open; applying
// the step writes the captured states back through that same path.
#include <cstdint>

#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Text/CString.h"

namespace ziq {

class CAudioParam;

// Where an applied step's states go. An implementation writes each change
// into the named parameter (made when missing) through the parameters' write
// path, capturing nothing, and gathers the changes of one batch so that the
// audio thread receives them at one block start.
class CAudioParamUndoTarget {
public:
    virtual ~CAudioParamUndoTarget() = default;
    virtual void beginUndoBatch() = 0;
    virtual void applyUndoChange(CString const& paramName, CAudioParamChangeData const& change) = 0;
    virtual void endUndoBatch() = 0;
};

class CAudioParamUndoData : public CCheckedObject {
public:
    using CValues = CBuffer<double, 64, CZiqMemAllocator>;

    // One group of one parameter.
    struct CAudioParamUndoDataItem {
        int32_t group = 0;
        CAudioParamStorageInfo info; // layout of the storage when captured
        int32_t originalCount = 0;
        int32_t newCount = 0;   // 0 until a new state is stored
        CValues originalValues; // originalCount x element size numbers
        CValues newValues;      // newCount x element size numbers
        CAudioParamData data;   // private copies of the items both lists name
    };

    // Host edits begun during a step, by element and group.
    using CEditItems = CMap<int64_t, CAudioParam*>;

    // The part of a step for one parameter.
    struct CUndoData {
        CStructArray<CAudioParamUndoDataItem, 32> items; // in the order groups were first touched
        CEditItems editItems;

        // Enters a host edit once per element and group.
        void addEditItem(int group, int element, CAudioParam* param) { editItems[editItemKey(group, element)] = param; }
    };

    // Every (group, element) pair has a key of its own, the defaults group
    // 9999 included.
    static int64_t editItemKey(int group, int element)
    {
        return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(element)) << 32) |
                                    static_cast<uint32_t>(group));
    }

    CString name;
    bool isCombinable = false;
    int32_t kind = -1;               // merging key
    CMap<CString, CUndoData> params; // by the parameter's full name

    CAudioParamUndoData(CString const& name, bool isCombinable, int kind);
    CAudioParamUndoData(CAudioParamUndoData const& other) = default;
    CAudioParamUndoData& operator=(CAudioParamUndoData const&) = delete;
    ~CAudioParamUndoData() override = default;

    // Captures the group's state before a change, once per group and step;
    // `noValues` captures an empty state. For the defaults group (9999) the
    // default values are captured, and every group's state with them, as
    // new defaults replace the groups too; applying a state writes the
    // defaults before the groups.
    void storeOriginalData(CString const& paramName, int group, CAudioParamStorage const& storage, bool noValues);
    // Captures the group's state after a change; a later call overwrites it.
    void storeNewData(CString const& paramName, int group, CAudioParamStorage const& storage, bool noValues);

    // Apply every captured original or new state as one batch.
    void loadOriginalState(CAudioParamUndoTarget& target) { loadState(target, false); }
    void loadNewState(CAudioParamUndoTarget& target) { loadState(target, true); }

    // One entry per parameter, in name order, pointing at its edit items.
    void getAllEditItems(CArray<CEditItems*, 32>& list);

    // Merges the following step into this one when both touch the same
    // parameters and groups with the same layouts and new element counts:
    // this step's new states become next's. False (and nothing changed)
    // otherwise.
    bool performCombining(CAudioParamUndoData const* next);

    int getItemCount() const;

private:
    void loadState(CAudioParamUndoTarget& target, bool isNew);
};

} // namespace ziq
