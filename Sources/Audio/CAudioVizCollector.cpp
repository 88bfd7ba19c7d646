/*
 * Collects visualisation sources by name for an instance: getViz finds or makes the source record
 * in a name map under sourcesSync, and the collector stamps itself and the map's key into a new
 * record. A process-wide slot manager and its lock are shared by all collectors. Per group, a slot
 * index and an acquired slot start empty. Submitted data is taken over and deleted; the other
 * members return 0 or do nothing, so data requests and exports write nothing.
 */
#include "Audio/CAudioVizCollector.h"

#include "Audio/CAudioParamDef.h"
#include "Core/CStaticInit.h"

namespace ziq {

ZIQ_STATIC_ROW(31) CSyncObject CAudioVizCollector::GlobalVizSlotManagerSync;
ZIQ_STATIC_ROW(32) CPtrKeeper<CAudioVizSlotManager*> CAudioVizCollector::GlobalVizSlotManager;

CAudioVizCollector::CExportSlotParamListener::~CExportSlotParamListener() = default;
void CAudioVizCollector::CExportSlotParamListener::onEvent(CBridgeEventData const*) {}
CAudioVizCollector::CNameParamListener::~CNameParamListener() = default;
void CAudioVizCollector::CNameParamListener::onEvent(CBridgeEventData const*) {}

CAudioVizCollector::CAudioVizCollector()
{
    for (int g = 0; g < GroupCount; ++g) {
        slotIndexes[g] = -1;
        acquiredSlots[g] = nullptr;
    }
}
CAudioVizCollector::~CAudioVizCollector() = default;
CObject* CAudioVizCollector::create() { return new CAudioVizCollector; }
void CAudioVizCollector::registerHandlers(CObjectHandlers& handlers) { CObject::registerHandlers(handlers); }
long CAudioVizCollector::init() { return CObject::init(); }
void CAudioVizCollector::releaseBridges() { CObject::releaseBridges(); }
CAudioViz* CAudioVizCollector::getViz(CString const& name) { return findOrMakeViz(name); }
void CAudioVizCollector::attachViz(CAudioViz*) {}
void CAudioVizCollector::detachViz(CAudioViz*) {}
void CAudioVizCollector::updateAttachments() {}
void CAudioVizCollector::changeVizRefCount(CAudioViz*, int, int) {}
// The collector owns submitted data from here: it is deleted at once, so the caller must not use
// the pointer after the call.
void CAudioVizCollector::submitVizData(CAudioViz*, CAudioVizData* data) { delete data; }
void CAudioVizCollector::clear() {}
int CAudioVizCollector::getCollectedCount(CAudioViz*) { return 0; }
long CAudioVizCollector::requestVizData(COutputStream&) { return 0; }
long CAudioVizCollector::storeVizDataItems(COutputStream&, CString const&, CVizDataList const&) { return 0; }
long CAudioVizCollector::storeVizData(COutputStream&, CString const&, CPtrKeeper<CAudioVizData*> const&) { return 0; }
void CAudioVizCollector::attachExportViz(int, CString const&) {}
void CAudioVizCollector::detachExportViz(int, CString const&) {}
void CAudioVizCollector::updateExportSlots() {}
void CAudioVizCollector::updateExportSlotNames() {}
long CAudioVizCollector::requestExportSlotNames(COutputStream&) { return 0; }
CAudioViz* CAudioVizCollector::findOrMakeViz(CString const& name)
{
    CSyncKeeper hold(sourcesSync);
    auto* node = sources.insertNode(name);
    // A record that already has an owner is returned as it stands; only a record without one is
    // stamped.
    if (!node->value.owner) {
        node->value.owner = this;
        // The name points at the map's own key string rather than at the caller's argument, so it
        // does not depend on that argument's lifetime.
        node->value.name = &node->key;
    }
    return &node->value;
}
void CAudioVizCollector::setEnableParam(CAudioViz*, double) {}
void CAudioVizCollector::computeSlotIndexes(int32_t (&)[GroupCount], int32_t (&)[GroupCount]) {}
void CAudioVizCollector::updateExportAttachments(double) {}
long CAudioVizCollector::readExportData(COutputStream&) { return 0; }
void CAudioVizCollector::mergePendingListen() {}
void CAudioVizCollector::deleteListeners() {}
long CAudioVizCollector::joinSlotManager(CString const&) { return 0; }

} // namespace ziq
