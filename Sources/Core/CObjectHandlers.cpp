/*
 * Registers event handlers by name. Each overload clears the other kind's function and sets the
 * flag, so registering a name again with the other kind replaces the entry.
 */
#include "Core/CObjectHandlers.h"

namespace ziq {

void CObjectHandlers::regEvent(CString const& name, CPlainEventHandler function)
{
    CEventHandler& entry = eventHandlers[name];
    entry.handler = function;
    entry.handlerWithAttributes = nullptr;
    entry.withAttributes = false;
}

void CObjectHandlers::regEvent(CString const& name, CAttrEventHandler function)
{
    CEventHandler& entry = eventHandlers[name];
    entry.handler = nullptr;
    entry.handlerWithAttributes = function;
    entry.withAttributes = true;
}

} // namespace ziq
