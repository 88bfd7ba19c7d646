#pragma once
// Publish/subscribe bridges: a base hands small change records to the bridges
// attached to it under the record's filter key, at once and on the sending
// thread. Either side may die first; a process-wide registry of live bases
// lets a bridge check its base before touching it.
//
// Locks, always taken in this order: bridge, registry slot, base. A dying base
// only ever tries a bridge's lock while holding its own, so the two never wait
// on each other.
#include "Core/Containers/CMap.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Threads/CSyncObject.h"

namespace ziq {

class CBridge;

// What a send passes to every subscriber. A sender may pass a larger record
// that begins with these two fields; the subscribers of its base know it.
struct CBridgeEventData {
    void const* sender; // who caused the change, or null
    long filter;        // selects the subscribers
};

class CBridgeBase : public CCheckedObject {
public:
    static constexpr int RegSlots = 64;

    // Slot values: a dying base stays listed until it has let go of every
    // bridge, so a bridge that meets it can still wait for it safely.
    static constexpr int RegLive = 0;
    static constexpr int RegDying = 1;

    // The mutexes are made first and go last.
    struct CRegistry {
        CSyncObject BridgeBaseRegSync[RegSlots];
        CMap<CBridgeBase*, int> BridgeBaseReg[RegSlots];
    };

    CBridgeBase();
    ~CBridgeBase() override;
    CBridgeBase(CBridgeBase const&) = delete;
    CBridgeBase& operator=(CBridgeBase const&) = delete;

    // The key subscribers given this argument are filed under; the argument
    // itself as a number unless a subclass keys otherwise.
    virtual long getFilter(void const* argument);

    // Calls every bridge attached under the record's filter (0 for a null
    // record), in ascending address order, under the base lock. A subscriber
    // may send again from inside, and may attach or detach bridges (itself
    // included) under the filter being delivered: the walk goes on with the
    // next address above the bridge it called last. Moving a bridge from
    // inside takes its lock under the base lock, against the order above,
    // so no other thread may move that bridge meanwhile.
    void sendBridgeEvent(CBridgeEventData const* data);

    // Primitives on the base's own set; subscribers use setBridgeBase.
    void attachBridge(CBridge* bridge, long filter);
    void detachBridge(CBridge* bridge, long filter);

    // How many bridges are attached under the filter.
    int getBridgeCount(long filter);

    // Made before and destroyed after every static object that is not
    // placed before it (Core/App/CStaticInit.h), so bases and bridges with
    // static storage find it throughout their lives.
    static CRegistry& getRegistry();
    static int getRegSlot(void const* address);
    // Whether the base is constructed and not yet being destroyed.
    static bool isLive(CBridgeBase const* base);

private:
    friend class CBridge;

    // Whether the address is a listed base, live or dying; the caller holds
    // the slot's mutex.
    static bool isListed(CBridgeBase const* base, int slot);

    CSyncObject baseSync;
    CMap<long, CMap<CBridge*, int>> bridges;
};

// A subscriber: attached to at most one base, under one filter key.
class CBridge : public CCheckedObject {
public:
    CBridge() = default;
    // Detaches from a base that is still there. A concrete bridge whose
    // onEvent uses its own members detaches before they go (its owner's
    // releaseBridges, or its own destructor).
    ~CBridge() override;
    CBridge(CBridge const&) = delete;
    CBridge& operator=(CBridge const&) = delete;

    // Leaves the current base, then joins the new one under its filter for
    // the argument. A null or not live base leaves the bridge unattached.
    void setBridgeBase(CBridgeBase* base, void const* argument);
    // Forgets the base without touching its set; for a base letting go of
    // its bridges.
    void detachBridgeBase();

    virtual void onEvent(CBridgeEventData const* data) = 0;

    CBridgeBase* getBridgeBase();
    long getBridgeFilter();

private:
    friend class CBridgeBase;

    // Leaves the base's set if the base is still listed; the caller holds
    // the bridge lock.
    void leaveBase();

    CSyncObject bridgeSync;
    CBridgeBase* base = nullptr;
    long filter = 0;
};

// The usual subscriber: listens on behalf of an owner object. Still abstract.
template <class T>
class COwnedBridge : public CBridge {
public:
    explicit COwnedBridge(T* owner = nullptr) : owner(owner) {}

    T* getOwner() const { return owner; }
    void setOwner(T* newOwner) { owner = newOwner; }

protected:
    T* owner;
};

} // namespace ziq
