// Export slots: an instance publishes the records of the sources that other
// instances watch through the process-wide slots, and reads what others
// publish for its own editor.
#include <cmath>

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Visualization/CAudioVizCollector.h"
#include "Core/Streams/COutputStream.h"

namespace ziq {

namespace {

// Half away from zero; values beyond any slot or colour number give 0.
int roundedOf(double v)
{
    // The negated test also sends NaN to 0; 2.5 gives 3, -2.5 gives -3 and 2.49 gives 2.
    if (!(std::fabs(v) < 1e6))
        return 0;
    return static_cast<int>(v >= 0 ? v + 0.5 : v - 0.5);
}

// Element 0 of the group, else the first default; 0 without a description.
double groupValueOf(CAudioParam* param, int group)
{
    if (!param)
        return 0.0;
    // The parameter's own lock is held while its description and value are read.
    CSyncKeeper hold(param->sync);
    if (!param->isDefined())
        return 0.0;
    return param->storage.getElementValue(group, 0, 0.0);
}

} // namespace

CAudioVizCollector::CExportSlotParamListener::~CExportSlotParamListener()
{
    // Unhooks from the parameter before the listener goes away.
    setBridgeBase(nullptr, nullptr);
}

void CAudioVizCollector::CExportSlotParamListener::onEvent(CBridgeEventData const*)
{
    {
        // The flag is only set here; slot acquisition itself happens on the audio thread in
        // updateAttachments, while the names are rebuilt at once.
        CSyncKeeper hold(owner->exportFlagSync);
        owner->isExportFlag = true;
    }
    owner->updateExportSlotNames();
}

CAudioVizCollector::CNameParamListener::~CNameParamListener()
{
    setBridgeBase(nullptr, nullptr);
}

void CAudioVizCollector::CNameParamListener::onEvent(CBridgeEventData const*)
{
    owner->updateExportSlotNames();
}

long CAudioVizCollector::joinSlotManager(CString const& exportSlotParamName)
{
    {
        // Under the global lock the first exporting collector makes the manager, and each one
        // takes its own instance id.
        CSyncKeeper hold(GlobalVizSlotManagerSync);
        if (!GlobalVizSlotManager)
            GlobalVizSlotManager.reset(new CAudioVizSlotManager);
        slotManager = GlobalVizSlotManager.get();
        instanceId = slotManager->takeInstanceId();
        // -1 makes the first readExportData send a bridge event whatever the manager's counter is.
        lastNamesChangeCounter = -1;
    }
    exportSlotParam = paramCollector->getParam(exportSlotParamName);
    groupNamesParam = paramCollector->getParam(CString("plugin.modMain.io-params.group-names"));
    instanceNameParam = paramCollector->getParam(CString("plugin.modMain.instance-name"));
    CString const& colorName = getStringAttribute("export-color-param");
    // Without a colour parameter every colour number is 0.
    exportColorParam = colorName.isEmpty() ? nullptr : paramCollector->getParam(colorName);

    // Listeners from an earlier join are dropped before new ones are made.
    deleteListeners();
    exportSlotListener.reset(new CExportSlotParamListener(this));
    exportSlotListener->setBridgeBase(paramCollector.get(), exportSlotParam);
    groupNamesListener.reset(new CNameParamListener(this));
    groupNamesListener->setBridgeBase(paramCollector.get(), groupNamesParam);
    instanceNameListener.reset(new CNameParamListener(this));
    instanceNameListener->setBridgeBase(paramCollector.get(), instanceNameParam);
    if (exportColorParam) {
        exportColorListener.reset(new CNameParamListener(this));
        exportColorListener->setBridgeBase(paramCollector.get(), exportColorParam);
    }
    updateExportSlotNames();
    return 0;
}

void CAudioVizCollector::computeSlotIndexes(int32_t (&indexes)[GroupCount], int32_t (&colors)[GroupCount])
{
    for (int g = 0; g < GroupCount; ++g) {
        // The parameter holds 1-based slot numbers: 3.0 gives index 2, while 0.0 gives -1, which
        // is no slot.
        int const index = roundedOf(groupValueOf(exportSlotParam, g)) - 1;
        // Only the 48 slots there are; anything else is no slot.
        indexes[g] = CAudioVizSlotManager::isSlotIndex(index) ? index : -1;
        colors[g] = roundedOf(groupValueOf(exportColorParam, g));
    }
}

void CAudioVizCollector::updateExportSlots()
{
    if (!slotManager)
        return;
    int32_t indexes[GroupCount];
    int32_t colors[GroupCount];
    computeSlotIndexes(indexes, colors);
    for (int g = 0; g < GroupCount; ++g) {
        // A group that could not have its slot tries again at every
        // change of the parameter, also one that ends on the same number.
        if (indexes[g] == slotIndexes[g] && (indexes[g] == -1 || acquiredSlots[g]))
            continue;
        if (CAudioVizSlot* old = acquiredSlots[g]) {
            --acquiredSlotCount;
            // Listeners counted through the old slot are taken off this instance's counts for
            // group g, which can switch sources off.
            if (old->attachTotals) {
                for (auto it = old->attachTotals->begin(); it != old->attachTotals->end(); ++it)
                    changeVizRefCount(findOrMakeViz(it->key), -it->value, g);
            }
            old->release();
            acquiredSlots[g] = nullptr;
        }
        // The new index is kept even if acquisition fails, so the group waits for the next change.
        slotIndexes[g] = indexes[g];
        if (indexes[g] == -1)
            continue;
        CAudioVizSlot* slot = slotManager->acquireExportSlot(indexes[g], instanceId);
        acquiredSlots[g] = slot;
        // A null slot leaves the group without export until the parameter changes again.
        if (!slot)
            continue;
        ++acquiredSlotCount;
        // Listeners already attached to the new slot count at once, switching their sources on.
        if (slot->attachTotals) {
            for (auto it = slot->attachTotals->begin(); it != slot->attachTotals->end(); ++it)
                changeVizRefCount(findOrMakeViz(it->key), it->value, g);
        }
    }
}

void CAudioVizCollector::updateExportAttachments(double now)
{
    for (int g = 0; g < GroupCount; ++g) {
        CAudioVizSlot* slot = acquiredSlots[g];
        if (!slot)
            continue;
        slot->cleanup(now);
        // Only changes queued since the last block are applied; the running totals map is made on
        // first use.
        CPtrKeeper<CAudioVizSlot::CCountMap*> changes(slot->takePendingAttach());
        if (!changes)
            continue;
        if (!slot->attachTotals)
            slot->attachTotals.reset(new CAudioVizSlot::CCountMap);
        for (auto it = changes->begin(); it != changes->end(); ++it) {
            auto* total = slot->attachTotals->insertNode(it->key);
            total->value += it->value;
            // Names whose total reaches 0 are erased: a total of 1 with a change of -1 leaves no
            // entry.
            if (total->value == 0)
                slot->attachTotals->eraseNode(total);
            CAudioViz* viz = findOrMakeViz(it->key);
            changeVizRefCount(viz, it->value, g);
            // Nobody watches it through a slot any more: its queue goes.
            if (viz->exportCount == 0)
                slot->dropName(it->key);
        }
    }
}

void CAudioVizCollector::queueListenChange(int slotIndex, CString const& name, int change)
{
    // Indexes outside the slots reach neither the manager nor the pending map.
    if (!CAudioVizSlotManager::isSlotIndex(slotIndex))
        return;
    // The manager learns of the change at once; the local map is only merged at the next read.
    if (slotManager) {
        if (change > 0)
            slotManager->attachViz(slotIndex, name);
        else
            slotManager->detachViz(slotIndex, name);
    }
    CSyncKeeper hold(pendingListenSync);
    if (!pendingListen)
        pendingListen.reset(new CListenMap);
    // Changes are summed per source name and slot index.
    CSlotCounts& pairs = (*pendingListen)[name];
    for (int i = 0; i < pairs.getItemCount(); ++i) {
        if (pairs[i].first == slotIndex) {
            pairs[i].second += change;
            return;
        }
    }
    pairs.add(CPair<int, int>(slotIndex, change));
}

void CAudioVizCollector::attachExportViz(int slotIndex, CString const& name)
{
    queueListenChange(slotIndex, name, 1);
}

void CAudioVizCollector::detachExportViz(int slotIndex, CString const& name)
{
    queueListenChange(slotIndex, name, -1);
}

void CAudioVizCollector::mergePendingListen()
{
    // Taken under the lock and merged without it, so new changes can queue meanwhile.
    CPtrKeeper<CListenMap*> taken;
    {
        CSyncKeeper hold(pendingListenSync);
        taken.takeOver(pendingListen);
    }
    if (!taken)
        return;
    for (auto it = taken->begin(); it != taken->end(); ++it) {
        auto* node = listenMap.insertNode(it->key);
        CSlotCounts& counts = node->value;
        CSlotCounts const& changes = it->value;
        for (int i = 0; i < changes.getItemCount(); ++i) {
            int const slotIndex = changes[i].first;
            int const change = changes[i].second;
            if (change == 0)
                continue;
            int found = -1;
            for (int k = 0; k < counts.getItemCount(); ++k) {
                if (counts[k].first == slotIndex) {
                    found = k;
                    break;
                }
            }
            // A count that drops to 0 or below removes the pair; a negative change for an unknown
            // pair is ignored: with {(5, 1)}, (5, -1) erases it and (7, -1) does nothing.
            if (found >= 0) {
                counts[found].second += change;
                if (counts[found].second <= 0)
                    counts.erase(found);
            } else if (change > 0) {
                counts.add(CPair<int, int>(slotIndex, change));
            }
        }
        // Sources with no slot left leave the map.
        if (counts.isEmpty())
            listenMap.eraseNode(node);
    }
}

long CAudioVizCollector::readExportData(COutputStream& stream)
{
    // Held for the whole read: it guards the last seen counter and the listen map.
    CSyncKeeper readHold(exportReadSync);
    {
        CSyncKeeper managerHold(slotManager->managerSync);
        // A changed names counter is announced once per change through the bridge event.
        if (slotManager->namesChangeCounter != lastNamesChangeCounter) {
            lastNamesChangeCounter = slotManager->namesChangeCounter;
            CBridgeEventData const event{this, 0};
            sendBridgeEvent(&event);
        }
    }
    mergePendingListen();
    for (auto it = listenMap.begin(); it != listenMap.end(); ++it) {
        CSlotCounts const& counts = it->value;
        for (int i = 0; i < counts.getItemCount(); ++i) {
            CAudioVizSlot* slot = slotManager->getSlot(counts[i].first);
            if (!slot)
                continue;
            // The slot's data lock is held while its entries are written and removed.
            CSyncKeeper dataHold(slot->dataSync);
            if (!slot->dataLists)
                continue;
            auto* listNode = slot->dataLists->findNode(it->key);
            if (!listNode)
                continue;
            CAudioVizSlot::CList& list = listNode->value;
            // Newest first, up to the first entry this instance has read.
            for (CAudioVizSlot::CExportData* entry = list.last; entry;) {
                // Entries are read newest first, so everything older than an entry this instance
                // has read was handled by an earlier read.
                if (entry->readerIds.find(instanceId) >= 0)
                    break;
                if (long err = storeVizData(stream, it->key, entry->record))
                    return ZIQ_PASS_OBJECT_ERROR(err);
                // The link is taken before the entry can be removed from the list.
                CAudioVizSlot::CExportData* older = entry->previous;
                // The last expected reader removes the entry: with 3 expected and 2 ids recorded,
                // 2 + 1 >= 3 removes it; otherwise this instance's id is added.
                if (entry->readerIds.getItemCount() + 1 >= entry->expectedReaders)
                    list.remove(entry);
                else
                    entry->readerIds.add(instanceId);
                entry = older;
            }
        }
    }
    return 0;
}

void CAudioVizCollector::updateExportSlotNames()
{
    if (!slotManager)
        return;
    int32_t indexes[GroupCount];
    int32_t colors[GroupCount];
    computeSlotIndexes(indexes, colors);
    CString instanceName;
    if (instanceNameParam) {
        CSyncKeeper hold(instanceNameParam->sync);
        instanceName = instanceNameParam->getStringElement(0, 0);
    }
    CMap<int, CString> names;
    {
        // With no group-names parameter a null lock is passed and group names stay empty.
        CSyncKeeper hold(groupNamesParam ? &groupNamesParam->sync : nullptr);
        for (int g = 0; g < GroupCount; ++g) {
            if (indexes[g] == -1)
                continue;
            CString groupName;
            if (groupNamesParam)
                groupName = groupNamesParam->getStringElement(0, g);
            // Index 2, instance "Synth", group "Bass" and colour 4 give "3: Synth (Bass)|color=4".
            CString text = CString::itos(indexes[g] + 1);
            text += ": ";
            text += instanceName;
            text += " (";
            text += groupName;
            text += ")|color=";
            text += CString::itos(colors[g]);
            // Groups sharing one index leave the text of the last one.
            names[indexes[g]] = text;
        }
    }
    // The event is sent only when the manager reports that the names changed.
    if (slotManager->updateSlotNames(names, instanceId)) {
        CBridgeEventData const event{this, 0};
        sendBridgeEvent(&event);
    }
}

long CAudioVizCollector::requestExportSlotNames(COutputStream& stream)
{
    if (slotManager) {
        if (long err = slotManager->requestExportSlotNames(stream))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    // Without a slot manager the payload is just a count of 0.
    if (long err = stream.writeInt32(0))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
