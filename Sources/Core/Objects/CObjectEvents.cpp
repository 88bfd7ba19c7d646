/*
 * Runs events through this object's eventHandlers table and sends them through notifyServer. It
 * keeps the objects and events this object listens to in listenedEvents, mirroring each
 * registration to notifyServer.
 */
#include "Core/App/CConsole.h"
#include "Core/Objects/CObject.h"
#include "Core/Threads/CNotifyServer.h"
#include "Core/Threads/CTimer.h"
#include "Core/Threads/CTimerEvents.h"

namespace ziq {

long CObject::runEvent(CString const& eventName)
{
    CAttributeMap attributes;
    return runEvent(eventName, attributes);
}

long CObject::runEvent(CString const& eventName, CAttributeMap& attributes)
{
    auto* found = eventHandlers ? eventHandlers->findNode(eventName) : nullptr;
    // An unknown event is an error, while sending without a notify server does nothing and returns
    // 0.
    if (!found)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, fullName,
                               "@ziqstr_CObject_runEvent_UnknownEvent Unknown event '%1'.", eventName);
    if (long err = found->value.call(this, attributes))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CObject::sendEvent(CString const& eventName, bool alwaysQueue)
{
    // Without a notify server nothing is sent and the map is not built.
    if (!notifyServer)
        return 0;
    CAttributeMap attributes;
    return sendEvent(eventName, attributes, alwaysQueue);
}

long CObject::sendEvent(CString const& eventName, CAttributeMap& attributes, bool alwaysQueue)
{
    if (!notifyServer)
        return 0;
    if (long err = notifyServer->sendEvent(fullName, eventName, attributes, alwaysQueue))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CObject::listenObject(CString const& objectName, CString const& eventName, CString const& handlerName)
{
    auto* found = eventHandlers ? eventHandlers->findNode(handlerName) : nullptr;
    if (!found) {
        CConsole::logLine(fullName, "Event handler '%s' not found in listenObject().",
                          handlerName.convertToASCII().c_str());
        return;
    }
    // One handler per object and event: a repeated listen keeps the first handler, even if another
    // is named.
    auto& events = listenedEvents[objectName];
    if (events.findNode(eventName))
        return;
    events[eventName] = found->value;
    if (notifyServer)
        notifyServer->registerListener(this, found->value, handlerName, objectName, eventName);
    // A timer that slept for want of listeners ticks again.
    if (eventName == CTimerEvents::Tick) {
        // Only an existing object of class CTimer is woken.
        if (auto* timer = dynamic_cast<CTimer*>(findObjectInternal(objectName)))
            timer->wake();
    }
}

void CObject::unlistenObject(CString const& objectName, CString const& eventName)
{
    auto* object = listenedEvents.findNode(objectName);
    if (!object)
        return;
    auto* event = object->value.findNode(eventName);
    if (!event)
        return;
    object->value.eraseNode(event);
    // An object's entry is removed once its last event is; notifyServer is told only of pairs
    // found in listenedEvents.
    if (object->value.isEmpty())
        listenedEvents.eraseNode(object);
    if (notifyServer)
        notifyServer->unregisterListener(this, objectName, eventName);
}

void CObject::unlistenAll()
{
    // Each pair is unregistered before the map is cleared; without a server the map is just
    // cleared.
    if (notifyServer) {
        for (auto object = listenedEvents.begin(); object != listenedEvents.end(); ++object)
            for (auto event = object->value.begin(); event != object->value.end(); ++event)
                notifyServer->unregisterListener(this, object->key, event->key);
    }
    listenedEvents.clear();
}

} // namespace ziq
