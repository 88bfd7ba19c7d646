#pragma once
// An object that owns a thread: the events its bridge hands back on that
// thread are run here on their targets.
#include "Core/CObject.h"

namespace ziq {

class CObjectEventBridgeHandler : public CObject {
public:
    // Runs "listener-proc" on the object named "listener" if that object
    // still has the id "listener-id"; a target gone or replaced gets nothing.
    virtual long processBridgeEvent(CAttributeMap& attributes);
};

} // namespace ziq
