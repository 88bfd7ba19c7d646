#pragma once
// Handler tables: per registered class, the functions that handle its
// attributes and events by name.
#include <atomic>

#include "Core/Containers/CMap.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Text/CString.h"

namespace ziq {

class CObject;

using CAttributeHandler = long (*)(CObject*, CAttribute&);
using CPlainEventHandler = long (*)(CObject*);
using CAttrEventHandler = long (*)(CObject*, CAttributeMap&);

// One event entry: exactly one of the two functions is set; the flag says
// which.
struct CEventHandler {
    CPlainEventHandler handler = nullptr;
    CAttrEventHandler handlerWithAttributes = nullptr;
    bool withAttributes = false;

    // The handler with attributes gets the map, the plain one only the object.
    long call(CObject* object, CAttributeMap& attributes) const
    {
        return withAttributes ? handlerWithAttributes(object, attributes) : handler(object);
    }

    // Same kind and the same function of that kind.
    bool isSameAs(CEventHandler const& other) const
    {
        return withAttributes == other.withAttributes &&
               (withAttributes ? handlerWithAttributes == other.handlerWithAttributes : handler == other.handler);
    }
};

// A registered class's table is filled by its class's function on the first
// read through filled(), so classes a process never makes cost nothing at
// start-up. A table built by hand is filled as it is built.
class CObjectHandlers : public CCheckedObject {
public:
    using FillFunction = void (*)(CObjectHandlers&);

    CMap<CString, CAttributeHandler> attributeHandlers;
    CMap<CString, CEventHandler> eventHandlers;

    // A name registered again keeps the later handler.
    void regEvent(CString const& name, CPlainEventHandler function);
    void regEvent(CString const& name, CAttrEventHandler function);
    void regAttribute(CString const& name, CAttributeHandler function) { attributeHandlers[name] = function; }

    // Leaves `fill` (null: nothing) to the first filled(); set before the
    // table is shared between threads.
    void fillOnFirstRead(FillFunction fill) { pendingFill.store(fill, std::memory_order_relaxed); }
    // The table once its function has run, exactly once whichever threads
    // ask first. Fill functions write only their own table. The first read
    // allocates and may wait for another thread's fill: objects take their
    // tables when they are made, never on the audio thread.
    CObjectHandlers& filled()
    {
        if (pendingFill.load(std::memory_order_acquire))
            fillPending();
        return *this;
    }

private:
    void fillPending();

    std::atomic<FillFunction> pendingFill{nullptr};
};

} // namespace ziq
