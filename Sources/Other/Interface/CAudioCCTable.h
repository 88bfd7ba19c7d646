#pragma once
// The MIDI controller table ("audio:cctable"): which audio parameter each
// continuous controller 0 to 127 drives. The assignments are the product's
// local application data item "ccmap", shared by every instance; a table
// reads them once, when its object is built, and afterwards keeps its slots
// whatever later writes of the item say.
//
// "ccmap" is one "adat" block: a 32-bit entry count, then per entry a 32-bit
// controller number and a stream string naming a parameter by its full name
// ("plugin.modMain.bypass-enable").
#include "Core/App/CAppDataBridge.h"
#include "Core/Containers/cptr.h"
#include "Core/Objects/CObject.h"
#include "Core/Threads/CSyncObject.h"

namespace ziq {

class CAudioParam;
class CAudioParamCollector;
class CInputStream;

class CAudioCCTable : public CObject, public CAppDataBridge<CObject> {
public:
    static constexpr char const* Tag = "audio:cctable";
    static char const* const CCItemName;
    static constexpr int ControllerCount = 128;
    // Ceiling of the stored table: every controller with a long parameter
    // path takes a few tens of kilobytes.
    static constexpr int MaxItemBytes = 1 << 20;

    // Both bases are framework objects; new and delete go to the pools once.
    using CObject::operator new;
    using CObject::operator delete;

    CAudioCCTable();
    ~CAudioCCTable() override;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // Initialises the children, follows the item and loads the table; a
    // failed load is logged and leaves what it assigned before failing.
    long initChilds() override;
    void releaseBridges() override;

    // Fills the table from the item: 0, or the read error of a damaged item
    // (the slots assigned before the damage stay).
    long loadTable();
    // The entries of a table record (a count, then controller and path
    // pairs) into the slots, which the caller cleared.
    long readTable(CInputStream& in);
    // The table has no writer of its own.
    long storeTable();

    // A write of the item by any instance; tables keep what they loaded.
    void onEvent(CBridgeEventData const* data) override;

    // The parameter of a controller, or null (also outside 0 to 127).
    CAudioParam* getParam(int controller);

private:
    // The instance's parameters: "param-collector", else "^param-collector".
    CAudioParamCollector* findCollector() const;
    // The parameter the collector holds under the full name of `path`, or
    // null; no parameter is made for a name nobody asked for.
    CAudioParam* resolveParam(CAudioParamCollector* collector, CString const& path) const;

    CSyncObject tableSync;
    CAudioParam* slots[ControllerCount] = {};
};

} // namespace ziq
