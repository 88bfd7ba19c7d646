/*
 * Implements the class-independent core of a named reference. bind records the owner, the name
 * source and the change event, moves listen registrations to the new name and notifies. On the
 * owning thread, resolve looks the name up, casts the result and compares both pointer and serial
 * with the last result to decide whether to store it and run handleObjectPtrChange. Off that
 * thread it only reads the atomic pointer. Each listen entry remembers the full name it was
 * registered under, and registerEntry and unregisterEntry keep that field in step with the owner's
 * listenObject and unlistenObject calls.
 */
#include "Core/Objects/CTarget.h"

#include <pthread.h>

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CTargetEvents.h"

namespace ziq {

// With registeredName empty, the copy's reset or destructor skips unlistenObject and cannot undo
// what the source still holds.
CTargetBase::CTargetBase(CTargetBase const& other)
    : CCheckedObject(), attrName(other.attrName), changeEvent(other.changeEvent), notifyObject(other.notifyObject),
      required(other.required), objectPtr(other.objectPtr.load(std::memory_order_relaxed)),
      resolvedObject(other.resolvedObject), resolvedSerial(other.resolvedSerial), listenEvents(other.listenEvents),
      viewAreaUpdates(other.viewAreaUpdates), objectName(other.objectName), owner(other.owner)
{
    // The registrations stay with the source.
    for (auto it = listenEvents.begin(); it != listenEvents.end(); ++it)
        it->value.registeredName.clear();
}

CTargetBase::~CTargetBase()
{
    // Without this the owner would keep listening under a name nothing tracks any more.
    reset();
}

void CTargetBase::bind(CObject* newOwner, CString const& newObjectName, CString const& newChangeEvent,
                       CObject* newNotifyObject, CString const& newAttrName)
{
    // A null owner unbinds completely rather than binding to nothing.
    if (!newOwner) {
        reset();
        return;
    }
    // The arguments may be texts of this reference.
    CString const name = newObjectName;
    CString const event = newChangeEvent;
    CString const attr = newAttrName;
    // Registrations were made on the previous owner and must be undone there, not on the new one.
    CObject* const previousOwner = owner;

    attrName = attr;
    changeEvent = event;
    notifyObject = newNotifyObject ? newNotifyObject : newOwner;
    // bind always clears required; bindRequired sets it again afterwards.
    required = false;
    objectPtr.store(nullptr, std::memory_order_relaxed);
    resolvedObject = nullptr;
    resolvedSerial = 0;
    objectName = name;
    owner = newOwner;

    // Rebuilt before the loop because registerEntry registers under targetFullName.
    targetFullName = owner->buildObjectName(currentName());
    // Each event leaves the name it was registered under, whatever that
    // name would resolve to now, and joins the current one.
    for (auto it = listenEvents.begin(); it != listenEvents.end(); ++it) {
        unregisterEntry(previousOwner, it->key, it->value);
        registerEntry(it->key, it->value);
    }
    // The change event runs although nothing is resolved yet; the view-area request is skipped
    // because resolvedObject was just cleared.
    handleObjectPtrChange();
}

void CTargetBase::bindRequired(CObject* newOwner, CString const& newObjectName, CString const& newChangeEvent,
                               CObject* newNotifyObject, CString const& newAttrName)
{
    bind(newOwner, newObjectName, newChangeEvent, newNotifyObject, newAttrName);
    // A null owner went through reset, so required stays false.
    required = owner != nullptr;
}

void CTargetBase::bindByAttr(CObject* newOwner, CString const& newAttrName, CString const& newChangeEvent,
                             CObject* newNotifyObject)
{
    // With an empty fixed name, currentName always reads the owner's attribute.
    bind(newOwner, CString(), newChangeEvent, newNotifyObject, newAttrName);
}

void CTargetBase::listen(CString const& eventName, CString const& handlerName)
{
    // A repeated event name returns the existing entry, so only its handler text is replaced.
    CListenEntry& entry = listenEvents.insertNode(eventName)->value;
    entry.handler = handlerName;
    // Without an owner or a name the entry only waits; the next bind registers it.
    if (owner && !currentName().isEmpty()) {
        targetFullName = owner->buildObjectName(currentName());
        // Listening again under the same name keeps the owner's first
        // handler; a registration under another name would be left behind.
        if (entry.registeredName != targetFullName)
            unregisterEntry(owner, eventName, entry);
        registerEntry(eventName, entry);
    }
    // Once set, the flag lasts until reset.
    if (eventName == CTargetEvents::ViewAreaUpdate)
        viewAreaUpdates = true;
}

void CTargetBase::reset()
{
    // The current owner is used here, before it is cleared below.
    for (auto it = listenEvents.begin(); it != listenEvents.end(); ++it)
        unregisterEntry(owner, it->key, it->value);
    targetFullName.clear();
    attrName.clear();
    changeEvent.clear();
    notifyObject = nullptr;
    required = false;
    objectPtr.store(nullptr, std::memory_order_relaxed);
    resolvedObject = nullptr;
    resolvedSerial = 0;
    listenEvents.clear();
    viewAreaUpdates = false;
    objectName.clear();
    owner = nullptr;
}

CString CTargetBase::getObjectName() const
{
    return currentName();
}

CString const& CTargetBase::currentName() const
{
    // The attribute is read on every call, so new text in it redirects the next resolution.
    if (owner && !attrName.isEmpty())
        return owner->getStringAttribute(attrName);
    return objectName;
}

void CTargetBase::handleObjectPtrChange()
{
    if (!changeEvent.isEmpty() && notifyObject) {
        // The handler may bind this reference again.
        CString const event = changeEvent;
        logAndDrop(notifyObject->runEvent(event));
    }
    // resolvedObject is used instead of objectPtr because runEvent needs the CObject, while
    // objectPtr may point at an interface.
    if (viewAreaUpdates && resolvedObject)
        logAndDrop(resolvedObject->runEvent(CTargetEvents::RequestViewAreaUpdates));
}

void* CTargetBase::resolve(CastFunction cast)
{
    // Unbound: null, logged only when required.
    if (!owner) {
        if (required)
            writeNotFound();
        return nullptr;
    }
    // Other threads get the last pointer published here, with no lookup and no events.
    if (!onOwningThread())
        return objectPtr.load(std::memory_order_relaxed);

    CObject* found = owner->findObjectInternal(currentName());
    void* typed = found ? cast(found) : nullptr;
    // An object of the wrong class counts as not found, keeping resolvedObject and the serial in
    // step with a null pointer.
    if (!typed)
        found = nullptr;
    // Pools hand a freed block out again first, so a replacement often has
    // the old address: the creation number tells it apart.
    bool const changed =
        typed != objectPtr.load(std::memory_order_relaxed) || (found && found->getSerial() != resolvedSerial);
    // Example: an object at address A with serial 7 is freed and a new one made at A with serial
    // 9; typed equals objectPtr, but 9 differs from 7, so changed is true.
    if (changed) {
        objectPtr.store(typed, std::memory_order_relaxed);
        resolvedObject = found;
        resolvedSerial = found ? found->getSerial() : 0;
        handleObjectPtrChange();
    }
    // Read again because the change handler may have bound this reference again or reset it.
    void* const result = objectPtr.load(std::memory_order_relaxed);
    // A reference that is not required returns null silently.
    if (!required || result)
        return result;
    writeNotFound();
    return nullptr;
}

void* CTargetBase::resolveForArrow(CastFunction cast)
{
    if (void* result = resolve(cast))
        return result;
    // The context is logged, but null is still returned; the caller's dereference is not stopped.
    CConsole::logLine(CString::EmptyString, "NULL pointer usage detected!");
    if (owner)
        CConsole::logLine(CString::EmptyString, "Owner: %s", owner->getFullName().convertToASCII().c_str());
    CConsole::logLine(CString::EmptyString, "ObjectName: %s", currentName().convertToASCII().c_str());
    return nullptr;
}

bool CTargetBase::onOwningThread() const
{
    pthread_t thread{};
    CObjectEventBridge* bridge = nullptr;
    // When no event bridge is found, every thread counts as owning; callers have already checked
    // owner.
    return !owner->locateEventBridge(thread, bridge) || pthread_equal(thread, pthread_self());
}

void CTargetBase::registerEntry(CString const& eventName, CListenEntry& entry)
{
    // Nothing is registered without a name, so registeredName stays empty and unregisterEntry
    // later skips the entry.
    if (!owner || targetFullName.isEmpty() || currentName().isEmpty())
        return;
    owner->listenObject(targetFullName, eventName, entry.handler);
    entry.registeredName = targetFullName;
}

void CTargetBase::unregisterEntry(CObject* from, CString const& eventName, CListenEntry& entry)
{
    // registeredName is cleared even when from is null, so the entry counts as unregistered
    // afterwards.
    if (from && !entry.registeredName.isEmpty())
        from->unlistenObject(entry.registeredName, eventName);
    entry.registeredName.clear();
}

void CTargetBase::writeNotFound() const
{
    // Both the resolved name and the attribute it came from are logged, with the owner when there
    // is one.
    CConsole::logLine(CString::EmptyString, "Target object not found: %s (attr: %s)",
                      currentName().convertToASCII().c_str(), attrName.convertToASCII().c_str());
    if (owner)
        CConsole::logLine(CString::EmptyString, "Owner: %s", owner->getFullName().convertToASCII().c_str());
}

} // namespace ziq
