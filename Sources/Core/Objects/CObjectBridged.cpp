#include "Core/Objects/CObject.h"
#include "Core/Threads/CNotifyKeys.h"
#include "Core/Objects/CBridgedEvents.h"

namespace ziq {

void CObject::runEventBridged(CString const& senderName, CString const& eventName, CAttributeMap& attributes)
{
    pthread_t thread{};
    CObjectEventBridge* bridge = nullptr;
    if (!locateEventBridge(thread, bridge) || !bridge)
        return;
    attributes[CNotifyKeys::Sender].assignOptimal(senderName);
    attributes["listener"].assignOptimal(fullName);
    attributes["listener-id"] = id;
    attributes["listener-proc"].assignOptimal(eventName);
    logAndDrop(bridge->bridgeEvent(attributes));
}

void CObject::releaseBridged()
{
    if (!parent)
        return;
    CAttributeMap attributes;
    // The id tells this object from a later one of the same name.
    attributes["sender-id"] = id;
    parent->runEventBridged(fullName, CBridgedEvents::ReleaseChildBridged, attributes);
}

long CObject::_onReleaseChildBridged(CObject* object, CAttributeMap& attributes)
{
    if (long err = object->onReleaseChildBridged(attributes))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString);
    return 0;
}

long CObject::onReleaseChildBridged(CAttributeMap& attributes)
{
    CObject* child = findObjectInternal(attributes[CNotifyKeys::Sender].getString());
    if (!child || child->parent != this)
        return 0;
    // A late or repeated request must not reach an object made since under
    // the same name.
    CAttribute const& senderId = attributes["sender-id"];
    if (senderId.getType() != CAttribute::Int || senderId.getInt(-1) != child->id)
        return 0;
    child->release();
    return 0;
}

} // namespace ziq
