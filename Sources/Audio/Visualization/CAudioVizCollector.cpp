/*
 * Implements the collector's core: init looks up the enable-parameter description, the environment
 * and the parameter collector, and joins the process-wide slot manager only when an export-slot
 * parameter is named. Editor interest is queued by attachViz/detachViz and only applied when
 * updateAttachments runs on the audio thread, which also drives the export steps.
 * changeVizRefCount keeps each source's counts and switches its "-enable" parameter on the 0
 * boundary. submitVizData routes each record to an export slot, to the collected map for the
 * editor, or deletes it. Separate locks guard the sources map, the pending interest list and the
 * collected records.
 */
#include "Audio/Visualization/CAudioVizCollector.h"

#include "Audio/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Core/App/CStaticInit.h"

namespace ziq {

ZIQ_STATIC_ROW(31) CSyncObject CAudioVizCollector::GlobalVizSlotManagerSync;
ZIQ_STATIC_ROW(32) CPtrKeeper<CAudioVizSlotManager*> CAudioVizCollector::GlobalVizSlotManager;

CAudioVizCollector::CAudioVizCollector()
{
    // -1 and null mark a group with no slot; releaseBridges, submitVizData and clear rely on these
    // values.
    for (int g = 0; g < GroupCount; ++g) {
        slotIndexes[g] = -1;
        acquiredSlots[g] = nullptr;
    }
}

CAudioVizCollector::~CAudioVizCollector()
{
    // Listeners point back at this collector, so they go before its members do.
    deleteListeners();
}

CObject* CAudioVizCollector::create()
{
    return new CAudioVizCollector;
}

void CAudioVizCollector::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

long CAudioVizCollector::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = findObjectChecked(enableParamDef, "shared::audio.param-enable-viz"))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = findObjectByAttr(env, "env", true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = findObjectByAttr(paramCollector, "param-collector", true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Without this attribute slotManager stays null: updateAttachments skips the export steps and
    // no export records are read.
    CString const& exportSlotParamName = getStringAttribute("export-slot-param");
    if (exportSlotParamName.isEmpty())
        return 0;
    // Runs after paramCollector was found, since joining looks its parameters up through it.
    if (long err = joinSlotManager(exportSlotParamName))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CAudioVizCollector::deleteListeners()
{
    exportSlotListener.reset();
    groupNamesListener.reset();
    instanceNameListener.reset();
    exportColorListener.reset();
}

void CAudioVizCollector::releaseBridges()
{
    // Listeners go first so no parameter event can rebuild slot names while the slots are given
    // back.
    deleteListeners();
    if (slotManager && acquiredSlotCount > 0) {
        for (int g = 0; g < GroupCount; ++g) {
            CAudioVizSlot* slot = acquiredSlots[g];
            if (!slot)
                continue;
            // An empty name is published for the slot before it is released.
            slotManager->changeSlotName(slotIndexes[g], CString(), -1);
            slot->release();
            // Given back: a second release must not free a slot that
            // another instance holds by then.
            acquiredSlots[g] = nullptr;
        }
        // A count of 0 makes clear and updateAttachments skip their slot loops.
        acquiredSlotCount = 0;
    }
    CObject::releaseBridges();
}

CAudioViz* CAudioVizCollector::findOrMakeViz(CString const& name)
{
    CSyncKeeper hold(sourcesSync);
    // insertNode finds or adds the entry; a null owner marks a new one, whose name then points at
    // the map key instead of a copy.
    auto* node = sources.insertNode(name);
    if (!node->value.owner) {
        node->value.owner = this;
        node->value.name = &node->key;
    }
    return &node->value;
}

CAudioViz* CAudioVizCollector::getViz(CString const& name)
{
    return findOrMakeViz(name);
}

void CAudioVizCollector::queueInterest(CAudioViz* viz, int delta)
{
    if (!viz)
        return;
    CSyncKeeper hold(attachSync);
    if (!pendingAttach)
        pendingAttach.reset(new CAttachList);
    CAttachList& list = *pendingAttach;
    // Changes to one source are summed: attach, attach, detach before the next block leave a
    // single entry of +1.
    for (int i = 0; i < list.getItemCount(); ++i) {
        if (list[i].first == viz) {
            list[i].second += delta;
            return;
        }
    }
    list.add(CPair<CAudioViz*, int>(viz, delta));
}

void CAudioVizCollector::attachViz(CAudioViz* viz)
{
    queueInterest(viz, 1);
}

void CAudioVizCollector::detachViz(CAudioViz* viz)
{
    queueInterest(viz, -1);
}

void CAudioVizCollector::updateAttachments()
{
    // The locks are only tried: what another thread holds now is looked at
    // with the next block.
    if (slotManager) {
        bool evaluate = false;
        // If a listener holds the lock now, the flag stays set and is looked at with the next
        // block.
        if (exportFlagSync.tryLock()) {
            evaluate = isExportFlag;
            isExportFlag = false;
            exportFlagSync.unlock();
        }
        if (evaluate)
            updateExportSlots();
        if (acquiredSlotCount > 0)
            updateExportAttachments(env ? env->songTime : 0.0);
    }
    // The list is moved out under the lock, so the count and parameter changes below run without
    // holding it and new requests start a fresh list.
    CPtrKeeper<CAttachList*> taken;
    if (attachSync.tryLock()) {
        taken.takeOver(pendingAttach);
        attachSync.unlock();
    }
    if (!taken)
        return;
    for (int i = 0; i < taken->getItemCount(); ++i)
        changeVizRefCount((*taken)[i].first, (*taken)[i].second, -1);
}

void CAudioVizCollector::changeVizRefCount(CAudioViz* viz, int delta, int group)
{
    if (!viz)
        return;
    int const old = viz->totalCount;
    if (group >= 0 && group < GroupCount) {
        viz->exportCount += delta;
        viz->groupExportCounts[group] += delta;
    }
    // Clamped at 0: old 1 with delta -3 gives 0 and writes 0.0; old 0 with delta +2 gives 2 and
    // writes 1.0; a summed delta of 0 writes nothing.
    int const total = old + delta < 0 ? 0 : old + delta;
    viz->totalCount = total;
    // A detach larger than the count still switches the source off.
    if (old == 0 && total > 0)
        setEnableParam(viz, 1.0);
    else if (old != 0 && total == 0)
        setEnableParam(viz, 0.0);
}

void CAudioVizCollector::setEnableParam(CAudioViz* viz, double value)
{
    if (!paramCollector)
        return;
    // Without a parameter collector or a parameter of that name the switch is skipped.
    CAudioParam* param = paramCollector->getParam(viz->getName() + "-enable");
    if (!param)
        return;
    CAudioParamSync context(param->sync, nullptr);
    // A parameter with no description yet first receives the one from "audio.param-enable-viz".
    if (!param->isDefined() && enableParamDef)
        param->assignParamInfo(enableParamDef->getParamInfo(), &context, CAudioParamDist{});
    param->setElements(CAudioParam::makeChange(0, 0, 1, true, this, param->getLayout(), &value, nullptr), &context,
                       CAudioParamDist{});
    context.close();
}

void CAudioVizCollector::submitVizData(CAudioViz* viz, CAudioVizData* data)
{
    if (!data)
        return;
    if (!viz) {
        delete data;
        return;
    }
    int const g = data->group;
    // True when part of the total comes from the own editor rather than from export slots.
    bool const ownListeners = viz->totalCount != viz->exportCount;
    // A group outside the eight has no slot to export through.
    CAudioVizSlot* slot = g >= 0 && g < GroupCount && viz->groupExportCounts[g] >= 1 ? acquiredSlots[g] : nullptr;
    if (slot) {
        // When the editor also wants the record the slot gets a copy and the original is kept;
        // otherwise the original itself is handed over. A failed copy exports nothing.
        CAudioVizData* exported = ownListeners ? CAudioVizData::copy(*data) : data;
        if (exported) {
            exported->exportSlot = slotIndexes[g];
            exported->time = 0;
            slot->submitVizData(viz->getName(), exported, env ? env->songTime : 0.0, viz->groupExportCounts[g]);
        }
        if (!ownListeners)
            return;
    } else if (!ownListeners) {
        // Neither an export listener nor the editor: the record is dropped here.
        delete data;
        return;
    }
    CSyncKeeper hold(collectedSync);
    if (!collected)
        collected.reset(new CCollectedMap);
    CVizDataList& list = (*collected)[viz];
    // At 1024 records the oldest (index 0) goes first, so each source keeps its newest 1024.
    if (list.getItemCount() >= MaxRecordsPerSource)
        list.erase(0);
    list.add().reset(data);
    // -1 marks a record kept for the own editor rather than exported.
    data->exportSlot = -1;
}

void CAudioVizCollector::clear()
{
    CSyncKeeper hold(collectedSync);
    // Waiting records are dropped under the same lock submitVizData and requestVizData use.
    collected.reset();
    if (acquiredSlotCount > 0) {
        for (int g = 0; g < GroupCount; ++g) {
            if (acquiredSlots[g])
                acquiredSlots[g]->clearData();
        }
    }
}

int CAudioVizCollector::getCollectedCount(CAudioViz* viz)
{
    CSyncKeeper hold(collectedSync);
    if (!collected)
        return 0;
    auto* node = collected->findNode(viz);
    return node ? node->value.getItemCount() : 0;
}

} // namespace ziq
