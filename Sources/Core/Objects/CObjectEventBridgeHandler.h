#pragma once
// An object that owns a thread: the events its bridge hands back on that
// thread are run here on their targets.
#include "Core/Objects/CObject.h"

namespace ziq {

class CObjectEventBridgeHandler : public CObject {
public:
    // Runs "listener-proc" on the object named "listener" if that object
    // still has the id "listener-id"; a target gone or replaced gets nothing.
    virtual long processBridgeEvent(CAttributeMap& attributes);

    // The attributes of the bridged event this thread is delivering now
    // (the innermost one); null outside a delivery. What an event raises
    // while it is delivered can follow the chain it belongs to.
    static CAttributeMap const* getDelivering();
};

} // namespace ziq
