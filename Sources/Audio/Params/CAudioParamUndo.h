#pragma once
// The undo history of a plug-in instance: one linear list of named steps and
// the number of them currently applied. Moving the position writes the
// steps' captured states back through the parameters' write path, so the
// audio thread, the editors and the host see an undo like any other edit.
#include <cstdint>

#include "Audio/Params/CAudioParamUndoData.h"
#include "Core/Containers/CArray.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"
#include "Core/Threads/CSyncObject.h"

namespace ziq {

class CAudioEventList;
class CAudioParamCollector;

// Writes applied steps into the collector's parameters (made when missing)
// and hands each step's changes to the audio thread as one batch.
class CAudioParamCollectorUndoTarget : public CAudioParamUndoTarget {
public:
    CAudioParamCollector* collector = nullptr;

    CAudioParamCollectorUndoTarget();
    ~CAudioParamCollectorUndoTarget() override;
    void beginUndoBatch() override;
    void applyUndoChange(CString const& paramName, CAudioParamChangeData const& change) override;
    void endUndoBatch() override;

private:
    CPtrKeeper<CAudioEventList*> batch;
};

// A whole history; registries park, copy and re-install histories.
class CAudioParamUndoState : public CCheckedObject {
public:
    CStructArray<CPtrKeeper<CAudioParamUndoData*>, 32> steps; // oldest first
    // Steps currently applied; those at this index and above are the redo steps.
    int32_t position = 0;

    CAudioParamUndoState() = default;
    // A deep copy: every step with all it holds, and the same position.
    CAudioParamUndoState(CAudioParamUndoState const& other);
    CAudioParamUndoState& operator=(CAudioParamUndoState const&) = delete;
    ~CAudioParamUndoState() override = default;

    int getStepCount() const { return steps.getItemCount(); }
    CAudioParamUndoData* getStep(int index) const { return steps[index].get(); }
    // Keeps the position within 0 .. the step count.
    void clampPosition();
};

class CAudioParamUndo : public CObject {
public:
    static constexpr int MinUndoCount = 4;

    CSyncObject undoSync; // recursive; guards the history
    // Where applied steps are written; set by the owner that knows the
    // parameters. Without one the position never moves.
    CAudioParamUndoTarget* undoTarget = nullptr;
    int32_t undoCountMax = MinUndoCount;
    CPtrKeeper<CAudioParamUndoState*> history; // null until the first step
    CAudioParamCollectorUndoTarget collectorTarget;

    CAudioParamUndo() = default;
    ~CAudioParamUndo() override;

    // Applies steps to the collector's parameters (null: nowhere).
    void setParamCollector(CAudioParamCollector* collector)
    {
        collectorTarget.collector = collector;
        undoTarget = collector ? &collectorTarget : nullptr;
    }

    // Reads "undo-count-max" (never below 4).
    long init() override;

    // Records a finished step and takes it over. `keeper` non-null: the
    // caller holds undoSync through it.
    void addUndoData(CAudioParamUndoData* step, CSyncKeeper* keeper);
    // "Undo history start", then every step's name, oldest first; the entry
    // at index `position` is the state in force.
    void getUndoHistory(CStructArray<CString, 32>& names, int& position);
    // Undoes or redoes steps, one batch each, up to the target position.
    void setUndoHistoryPos(int target, bool report);

    // Called after the history changed.
    virtual void reportUndoChange() {}
};

} // namespace ziq
