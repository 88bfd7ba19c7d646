#pragma once
// A late-bound, typed reference to an object known by name: a fixed path or
// the text of one of the holder's attributes. Every access looks the object
// up again from the holder and checks its class, so a reference never holds
// a stale pointer across the release and re-creation of its target; each
// time the answer differs from the last one, a named change event runs on
// the holder. Events of the target that the holder listens to through the
// reference are registered under the target's full name and moved or undone
// when the reference is bound again, reset or destroyed.
//
// Rules for holders:
// - A target may be missing at any access. `operator->` logs a missing target
//   and returns null; it does not stop the call. Code that can meet a missing
//   target uses get() and tests the result.
// - Bind, listen, reset, destroy and resolve on the thread that owns the
//   holder (the editor's main thread for objects under its thread owner).
//   The reference has no lock: a get() made on any other thread (a render
//   worker) looks nothing up and runs no event; it returns the object of the
//   last resolution made on the owning thread (null if none), which stays
//   valid only while the owning thread keeps that object alive, as it does
//   during a render pass it prepared.
// - A replacement is recognised even when the new object occupies the old
//   one's memory block: the object's id and its tree's server id are kept
//   beside the pointer.
#include <atomic>
#include <cstdint>
#include <type_traits>

#include "Core/Containers/CMap.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace ziq {

// Everything of a reference that does not depend on the referenced class.
class CTargetBase : public CCheckedObject {
public:
    // Any form of bind names an owner; a null notifyObject stands for it.
    void bind(CObject* owner, CString const& objectName, CString const& changeEvent, CObject* notifyObject,
              CString const& attrName);
    // bind, then a failed resolution is written to the log at every access.
    void bindRequired(CObject* owner, CString const& objectName, CString const& changeEvent, CObject* notifyObject,
                      CString const& attrName);
    // The name always comes from the owner's attribute.
    void bindByAttr(CObject* owner, CString const& attrName, CString const& changeEvent, CObject* notifyObject);

    // The owner listens to the target's event with its handler, now when a
    // name is known, else from the next bind. Listening to "view-area-update"
    // also asks each newly resolved target to send it.
    void listen(CString const& eventName, CString const& handlerName);

    // Undoes every registration and returns to the unbound state, silently.
    void reset();

    // The current name: the owner's attribute text, or the fixed name.
    CString getObjectName() const;
    // The absolute name used for the latest registration; empty when unbound.
    CString const& getTargetFullName() const { return targetFullName; }

    // Runs the change event and, when asked for, the view-area request.
    // bind and every resolution that sees another object run it.
    void handleObjectPtrChange();

protected:
    // Null when a found object is not of the referenced class; otherwise the
    // referenced-class pointer, as void*.
    using CastFunction = void* (*)(CObject*);

    CTargetBase() = default;
    CTargetBase(CTargetBase const& other);
    CTargetBase& operator=(CTargetBase const&) = delete;
    ~CTargetBase() override;

    void* resolve(CastFunction cast);
    void* resolveForArrow(CastFunction cast);

private:
    struct CListenEntry {
        CString handler;
        // Where the owner registered this event; empty: not registered.
        CString registeredName;
    };

    CString const& currentName() const;
    bool onOwningThread() const;
    void registerEntry(CString const& eventName, CListenEntry& entry);
    void unregisterEntry(CObject* from, CString const& eventName, CListenEntry& entry);
    void writeNotFound() const;

    CString attrName;
    CString changeEvent;
    CObject* notifyObject = nullptr; // not owned
    bool required = false;
    CString targetFullName;
    // The last resolution: the class pointer (read by other threads, hence
    // atomic), the object and what tells a replacement at the same address.
    std::atomic<void*> objectPtr{nullptr};
    CObject* resolvedObject = nullptr; // not owned
    uint64_t resolvedSerial = 0;
    CMap<CString, CListenEntry> listenEvents; // by event name
    bool viewAreaUpdates = false;
    CString objectName;
    CObject* owner = nullptr; // not owned; null: unbound
};

template <class P>
class CTarget;

// T is a class derived from CObject or an interface that such objects
// implement beside CObject (found by a cross-cast).
template <class T>
class CTarget<T*> : public CTargetBase {
public:
    CTarget() = default;
    // Takes the binding and the remembered events but registers nothing; the
    // source keeps its registrations.
    CTarget(CTarget const& other) = default;
    CTarget& operator=(CTarget const&) = delete;
    ~CTarget() override = default;

    // The object now answering to the name if it is a T, else null.
    T* get() { return static_cast<T*>(resolve(&castTo)); }
    operator T*() { return get(); }
    // Logs a missing target and returns null: use get() and test wherever
    // the target may be missing.
    T* operator->() { return static_cast<T*>(resolveForArrow(&castTo)); }

private:
    static void* castTo(CObject* object)
    {
        if constexpr (std::is_same_v<T, CObject>)
            return object;
        else
            return static_cast<void*>(dynamic_cast<T*>(object));
    }
};

} // namespace ziq
