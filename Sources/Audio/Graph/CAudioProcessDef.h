#pragma once
// A composite process definition ("audio:process-def"): child process
// definitions in document order, the process links grouped by their state
// id, and the link and bypass states. Read only once loaded; the lists point
// at children of the definition in the object tree.
#include <cstdint>

#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"

namespace ziq {

class CAudioProcessBypassStateDef;
class CAudioProcessLinkDef;
class CAudioProcessLinkStateDef;

class CAudioProcessDef : public CAudioProcessDefBase {
public:
    static constexpr char const* Tag = "audio:process-def";

    bool isAutoLinks = false;
    CArray<CAudioProcessDefBase const*> childDefs;
    CMap<int32_t, CArray<CAudioProcessLinkDef const*>> linksByState;
    CArray<CAudioProcessLinkStateDef const*> linkStateDefs;
    CArray<CAudioProcessBypassStateDef const*> bypassStateDefs;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long initChilds() override;
    CAudioProcessBase* createProcessObject() const override;
};

} // namespace ziq
