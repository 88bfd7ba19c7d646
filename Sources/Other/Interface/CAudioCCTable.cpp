/*
 * Maps controller numbers to audio parameters, read from the "ccmap" item of the local app data
 * when the object initialises its children. loadTable clears every slot, then readTable resolves
 * each stored path to a parameter of the collector. The collector is named by the
 * "param-collector" attribute, or by "^param-collector" when that is empty. Both steps hold
 * tableSync, which getParam also takes. storeTable writes nothing and reports success.
 */
#include "Other/Interface/CAudioCCTable.h"

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Core/App/CAppData.h"
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CMemoryReader.h"

namespace ziq {

char const* const CAudioCCTable::CCItemName = "ccmap";

CAudioCCTable::CAudioCCTable() : CAppDataBridge<CObject>(this) {}

CAudioCCTable::~CAudioCCTable()
{
    // Unbinds the bridge, so this object can no longer be reached through it.
    setBridgeBase(nullptr, nullptr);
}

CObject* CAudioCCTable::create()
{
    return new CAudioCCTable;
}

void CAudioCCTable::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

long CAudioCCTable::initChilds()
{
    if (long err = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    CString const item(CCItemName);
    // The bridge is bound to the item before the first load.
    setBridgeBase(&AppDataLocal, &item);
    // A damaged item costs the entries after the damage, never the instance.
    logAndDrop(loadTable());
    return 0;
}

void CAudioCCTable::releaseBridges()
{
    setBridgeBase(nullptr, nullptr);
    CObject::releaseBridges();
}

CAudioParamCollector* CAudioCCTable::findCollector() const
{
    CString const& named = getStringAttribute("param-collector");
    // An empty attribute falls back to the name "^param-collector".
    CObject* found = findObjectInternal(named.isEmpty() ? CString("^param-collector") : named);
    return dynamic_cast<CAudioParamCollector*>(found);
}

CAudioParam* CAudioCCTable::resolveParam(CAudioParamCollector* collector, CString const& path) const
{
    if (!collector)
        return nullptr;
    CString const name = buildObjectName(path);
    // The collector's map is searched under its own lock; the result points at a value inside that
    // map.
    CSyncKeeper hold(collector->paramSync);
    auto* node = collector->params.findNode(name);
    return node ? &node->value : nullptr;
}

long CAudioCCTable::loadTable()
{
    CSyncKeeper hold(tableSync);
    // Every slot is emptied first, so an absent or empty item leaves all controllers unmapped.
    for (auto& slot : slots)
        slot = nullptr;

    CAppData::CByteBuffer bytes;
    // Reads at most MaxItemBytes of the item.
    AppDataLocal.getData(CString(CCItemName), bytes, BlockIdData, false, MaxItemBytes);
    if (bytes.getSize() <= 0)
        return 0;

    CMemoryReader in(bytes);
    if (long err = readTable(in))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CAudioCCTable::readTable(CInputStream& in)
{
    CSyncKeeper hold(tableSync);
    int count = 0;
    if (long err = in.readInt32(count))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Looked up once per load; with no collector, every path resolves to null.
    CAudioParamCollector* const collector = findCollector();
    // The item is a user-writable file: a number without a slot is skipped,
    // and told once per load, however many entries a file holds.
    int skipped = 0;
    int firstSkipped = 0;
    long err = 0;
    for (int i = 0; i < count && !err; ++i) {
        int controller = 0;
        CString path;
        // The first read error ends the loop; entries read before it stay in their slots.
        if ((err = in.readInt32(controller)) != 0 || (err = in.readString(path)) != 0)
            break;
        if (controller < 0 || controller >= ControllerCount) {
            if (skipped++ == 0)
                firstSkipped = controller;
            continue;
        }
        // A path the collector does not hold leaves its slot null.
        slots[controller] = resolveParam(collector, path);
    }
    if (skipped)
        CConsole::logLine(getFullName(), "Controller %i of '%s' has no slot; %i such entries skipped.", firstSkipped,
                          CCItemName, skipped);
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CAudioCCTable::storeTable()
{
    return 0;
}

void CAudioCCTable::onEvent(CBridgeEventData const*) {}

CAudioParam* CAudioCCTable::getParam(int controller)
{
    // Out-of-range numbers answer null before the lock is taken.
    if (controller < 0 || controller >= ControllerCount)
        return nullptr;
    CSyncKeeper hold(tableSync);
    return slots[controller];
}

} // namespace ziq
