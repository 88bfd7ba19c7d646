#pragma once
// Handler tables: per registered class, the functions that handle its
// attributes and events by name.
#include "Core/CAttribute.h"
#include "Core/CCheckedObject.h"
#include "Core/CMap.h"
#include "Core/CString.h"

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
        return withAttributes == other.withAttributes
            && (withAttributes ? handlerWithAttributes == other.handlerWithAttributes : handler == other.handler);
    }
};

class CObjectHandlers : public CCheckedObject {
public:
    CMap<CString, CAttributeHandler> attributeHandlers;
    CMap<CString, CEventHandler> eventHandlers;

    // A name registered again keeps the later handler.
    void regEvent(CString const& name, CPlainEventHandler function);
    void regEvent(CString const& name, CAttrEventHandler function);
    void regAttribute(CString const& name, CAttributeHandler function) { attributeHandlers[name] = function; }
};

} // namespace ziq
