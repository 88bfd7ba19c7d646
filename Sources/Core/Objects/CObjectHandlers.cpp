#include "Core/Objects/CObjectHandlers.h"

#include <mutex>

namespace ziq {

namespace {
// One lock for every table: fills are rare and short.
constinit std::mutex FillLock;
} // namespace

void CObjectHandlers::fillPending()
{
    std::lock_guard<std::mutex> lock(FillLock);
    // A thread that waited here finds the table filled by the first.
    if (FillFunction fill = pendingFill.load(std::memory_order_relaxed)) {
        fill(*this);
        pendingFill.store(nullptr, std::memory_order_release);
    }
}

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
