/*
 * Visualisation slots and their manager keep no data here: every query gives an empty answer
 * (null, false or 0), and every other call does nothing. The one effect is in submitVizData, which
 * takes ownership of the record it is handed and deletes it at once, so a caller must not touch
 * the record afterwards. The manager's constructor sets every one of its SlotCount name owners to
 * -1.
 */
#include "Audio/CAudioVizSlotManager.h"

namespace ziq {

void CAudioVizSlot::CList::append(CExportData*) {}
void CAudioVizSlot::CList::remove(CExportData*) {}
void CAudioVizSlot::CList::clear() {}
void CAudioVizSlot::submitVizData(CString const&, CAudioVizData* record, double, int) { delete record; }
void CAudioVizSlot::cleanup(double) {}
void CAudioVizSlot::release() {}
void CAudioVizSlot::dropName(CString const&) {}
void CAudioVizSlot::clearData() {}
CAudioVizSlot::CCountMap* CAudioVizSlot::takePendingAttach() { return nullptr; }
int CAudioVizSlot::getEntryCount(CString const&) { return 0; }

CAudioVizSlotManager::CAudioVizSlotManager()
{
    for (int i = 0; i < SlotCount; ++i)
        nameOwners[i] = -1;
}
int CAudioVizSlotManager::takeInstanceId() { return 0; }
int CAudioVizSlotManager::getNamesChangeCounter() { return 0; }
CAudioVizSlot* CAudioVizSlotManager::acquireExportSlot(int, int) { return nullptr; }
void CAudioVizSlotManager::attachViz(int, CString const&) {}
void CAudioVizSlotManager::detachViz(int, CString const&) {}
bool CAudioVizSlotManager::changeSlotName(int, CString const&, int) { return false; }
bool CAudioVizSlotManager::updateSlotNames(CMap<int, CString> const&, int) { return false; }
long CAudioVizSlotManager::requestExportSlotNames(COutputStream&) { return 0; }
void CAudioVizSlotManager::changeAttach(int, CString const&, int) {}

} // namespace ziq
