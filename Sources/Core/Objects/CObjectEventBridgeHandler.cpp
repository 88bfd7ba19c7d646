/*
 * Delivers events that an event bridge hands back to their named targets, recording per thread
 * which event map is being delivered.
 */
#include "Core/Objects/CObjectEventBridgeHandler.h"

namespace ziq {

namespace {

thread_local CAttributeMap const* delivering = nullptr;

} // namespace

CAttributeMap const* CObjectEventBridgeHandler::getDelivering()
{
    return delivering;
}

long CObjectEventBridgeHandler::processBridgeEvent(CAttributeMap& attributes)
{
    CObject* target = findObjectInternal(attributes["listener"].getString());
    if (!target)
        return 0;
    if (attributes["listener-id"].getInt(0) != target->getId())
        return 0;
    // A copy: the map itself may be changed by the handler.
    CString const eventName = attributes["listener-proc"].getString();
    // The outer delivery is saved and then restored before any error return, so nested deliveries
    // unwind in order.
    CAttributeMap const* const outer = delivering;
    delivering = &attributes;
    long err = target->runEvent(eventName, attributes);
    delivering = outer;
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
