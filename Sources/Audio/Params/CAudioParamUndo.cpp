/*
 * Keeps the undo history under undoSync. addUndoData either merges a step into the last applied
 * one, or appends it after dropping the redo steps and the oldest steps beyond undoCountMax.
 * setUndoHistoryPos walks the position one step at a time, loading new states going forward and
 * original states going back, through undoTarget. The collector target gathers each step's writes
 * into one event list per batch and hands that list to the collector when the batch ends.
 */
#include "Audio/Params/CAudioParamUndo.h"

#include "Audio/Params/CAudioEvent.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"

namespace ziq {

CAudioParamCollectorUndoTarget::CAudioParamCollectorUndoTarget() = default;
CAudioParamCollectorUndoTarget::~CAudioParamCollectorUndoTarget() = default;

void CAudioParamCollectorUndoTarget::beginUndoBatch()
{
    batch.reset(new CAudioEventList);
}

void CAudioParamCollectorUndoTarget::applyUndoChange(CString const& paramName, CAudioParamChangeData const& change)
{
    // Changes outside a begin and end pair, or without a collector, are dropped.
    if (!collector || !batch)
        return;
    if (CAudioParam* param = collector->getParam(paramName))
        param->setElements(change, nullptr, CAudioParamDist{nullptr, batch.get(), false});
}

void CAudioParamCollectorUndoTarget::endUndoBatch()
{
    if (collector && batch)
        collector->attachEventList(batch);
    batch.reset();
}

CAudioParamUndoState::CAudioParamUndoState(CAudioParamUndoState const& other)
    : CCheckedObject(), position(other.position)
{
    for (int i = 0; i < other.steps.getItemCount(); ++i)
        steps.add().reset(new CAudioParamUndoData(*other.getStep(i)));
}

void CAudioParamUndoState::clampPosition()
{
    if (position < 0)
        position = 0;
    if (position > getStepCount())
        position = getStepCount();
}

CAudioParamUndo::~CAudioParamUndo()
{
    history.reset();
}

long CAudioParamUndo::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    int const count = getIntAttribute("undo-count-max");
    // A setting of 2, for example, still gives 4.
    undoCountMax = count < MinUndoCount ? MinUndoCount : count;
    return 0;
}

void CAudioParamUndo::addUndoData(CAudioParamUndoData* step, CSyncKeeper* keeper)
{
    // Owns the step from here, so a step that is dropped or merged is freed on return.
    CPtrKeeper<CAudioParamUndoData*> taken(step);
    // Locks undoSync itself only when the caller passed no keeper of its own.
    CSyncKeeper lock(keeper ? nullptr : &undoSync);
    if (!step || step->getItemCount() == 0)
        return;
    if (!history)
        history.reset(new CAudioParamUndoState);
    CAudioParamUndoState& h = *history;

    h.clampPosition();
    // A step that merges into the one whose new state is in force only
    // extends that step: the steps after it stay redoable and the list
    // shown to the editors does not change.
    if (h.position > 0 && step->isCombinable) {
        CAudioParamUndoData* last = h.getStep(h.position - 1);
        if (last->isCombinable && last->kind == step->kind && last->performCombining(step))
            return;
    }

    h.steps.setItemCount(h.position); // the redo steps
    // Example: with undoCountMax 4, four steps and position 4, the oldest step is erased, and
    // adding the new one gives four steps again at position 4.
    while (h.getStepCount() > 0 && h.getStepCount() >= undoCountMax)
        h.steps.erase(0);
    h.steps.add().takeOver(taken);
    h.position = h.getStepCount();
    reportUndoChange();
}

void CAudioParamUndo::getUndoHistory(CStructArray<CString, 32>& names, int& position)
{
    names.clear();
    // Entry 0 stands for no step applied, so position indexes names directly.
    names.add(CString("Undo history start"));
    CSyncKeeper lock(undoSync);
    if (!history) {
        position = 0;
        return;
    }
    for (int i = 0; i < history->getStepCount(); ++i)
        names.add(history->getStep(i)->name);
    position = history->position;
}

void CAudioParamUndo::setUndoHistoryPos(int target, bool report)
{
    CSyncKeeper lock(undoSync);
    if (!history || !undoTarget)
        return;
    CAudioParamUndoState& h = *history;
    h.clampPosition();
    if (target < 0 || target > h.getStepCount() || target == h.position)
        return;
    // Example: going from position 1 to 3, steps 1 and 2 load their new states; going back from 3
    // to 1, steps 2 and 1 load their original states, newest first.
    while (h.position < target) {
        h.getStep(h.position)->loadNewState(*undoTarget);
        ++h.position;
    }
    while (h.position > target) {
        --h.position;
        h.getStep(h.position)->loadOriginalState(*undoTarget);
    }
    if (report)
        reportUndoChange();
}

} // namespace ziq
