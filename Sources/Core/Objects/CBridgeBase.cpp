#include "Core/Objects/CBridgeBase.h"

#include <cstdint>
#include <new>
#include <thread>

#include "Core/App/CStaticInit.h"

namespace ziq {

namespace {
ZIQ_STATIC_ROW(15) CBridgeBase::CRegistry Registry;
}

CBridgeBase::CRegistry& CBridgeBase::getRegistry()
{
    return Registry;
}

int CBridgeBase::getRegSlot(void const* address)
{
    uint64_t const a = reinterpret_cast<uintptr_t>(address);
    return static_cast<int>(((a >> 4) ^ (a >> 12) ^ (a >> 20) ^ (a >> 28)) & (RegSlots - 1));
}

bool CBridgeBase::isListed(CBridgeBase const* base, int slot)
{
    return getRegistry().BridgeBaseReg[slot].findNode(const_cast<CBridgeBase*>(base)) != nullptr;
}

bool CBridgeBase::isLive(CBridgeBase const* base)
{
    CRegistry& reg = getRegistry();
    int const slot = getRegSlot(base);
    CSyncKeeper keeper(reg.BridgeBaseRegSync[slot]);
    auto* node = reg.BridgeBaseReg[slot].findNode(const_cast<CBridgeBase*>(base));
    return node && node->value == RegLive;
}

CBridgeBase::CBridgeBase()
{
    CRegistry& reg = getRegistry();
    int const slot = getRegSlot(this);
    CSyncKeeper keeper(reg.BridgeBaseRegSync[slot]);
    reg.BridgeBaseReg[slot][this] = RegLive;
}

CBridgeBase::~CBridgeBase()
{
    CRegistry& reg = getRegistry();
    int const slot = getRegSlot(this);
    {
        // From here on no bridge can join; those that hold this base still
        // find it listed and come to its lock to leave.
        CSyncKeeper keeper(reg.BridgeBaseRegSync[slot]);
        if (auto* node = reg.BridgeBaseReg[slot].findNode(this))
            node->value = RegDying;
    }
    // Let go of the remaining bridges, lowest key and address first. A bridge
    // in the set cannot finish dying without this lock, so its own lock is
    // still there to try. When it is busy, its holder is most likely leaving
    // this base: it then holds the slot's mutex while it waits for the base
    // lock, so step back and wait on the slot until it is through.
    for (;;) {
        {
            CSyncKeeper keeper(baseSync);
            auto key = bridges.begin();
            if (key == bridges.end())
                break;
            CBridge* bridge = key->value.begin()->key;
            if (bridge->bridgeSync.tryLock()) {
                key->value.erase(bridge);
                if (key->value.isEmpty())
                    bridges.erase(key);
                if (bridge->base == this)
                    bridge->detachBridgeBase();
                bridge->bridgeSync.unlock();
                continue;
            }
        }
        {
            CSyncKeeper through(reg.BridgeBaseRegSync[slot]);
        }
        std::this_thread::yield();
    }
    // Only now may a bridge that still points here stop waiting for it.
    CSyncKeeper keeper(reg.BridgeBaseRegSync[slot]);
    reg.BridgeBaseReg[slot].erase(this);
}

long CBridgeBase::getFilter(void const* argument)
{
    return static_cast<long>(reinterpret_cast<intptr_t>(argument));
}

void CBridgeBase::sendBridgeEvent(CBridgeEventData const* data)
{
    long const key = data ? data->filter : 0;
    CSyncKeeper keeper(baseSync);
    // Each step looks up the bridge after the one last called, so a
    // subscriber that detaches itself or another one (or attaches) from
    // inside its call leaves the walk on firm ground.
    CBridge* last = nullptr;
    for (;;) {
        auto* node = bridges.findNode(key);
        if (!node)
            return;
        CMap<CBridge*, int>& set = node->value;
        auto it = set.begin();
        if (last) {
            it = set.findFloor(last);
            if (it == set.end())
                it = set.begin();
            else
                ++it;
        }
        if (it == set.end())
            return;
        last = it->key;
        last->onEvent(data);
    }
}

void CBridgeBase::attachBridge(CBridge* bridge, long filter)
{
    CSyncKeeper keeper(baseSync);
    bridges.insertNode(filter)->value.insertNode(bridge);
}

void CBridgeBase::detachBridge(CBridge* bridge, long filter)
{
    CSyncKeeper keeper(baseSync);
    auto* node = bridges.findNode(filter);
    if (!node)
        return;
    node->value.erase(bridge);
    if (node->value.isEmpty())
        bridges.eraseNode(node);
}

int CBridgeBase::getBridgeCount(long filter)
{
    CSyncKeeper keeper(baseSync);
    auto* node = bridges.findNode(filter);
    return node ? node->value.getItemCount() : 0;
}

CBridge::~CBridge()
{
    CSyncKeeper keeper(bridgeSync);
    leaveBase();
}

void CBridge::leaveBase()
{
    if (!base)
        return;
    CBridgeBase::CRegistry& reg = CBridgeBase::getRegistry();
    int const slot = CBridgeBase::getRegSlot(base);
    CSyncKeeper keeper(reg.BridgeBaseRegSync[slot]);
    // A dying base stays listed until it has let go of this bridge, so
    // while it is listed it is safe to wait for.
    if (CBridgeBase::isListed(base, slot))
        base->detachBridge(this, filter);
}

void CBridge::setBridgeBase(CBridgeBase* newBase, void const* argument)
{
    CSyncKeeper keeper(bridgeSync);
    leaveBase();
    base = newBase;
    if (!newBase)
        return;
    CBridgeBase::CRegistry& reg = CBridgeBase::getRegistry();
    int const slot = CBridgeBase::getRegSlot(newBase);
    CSyncKeeper slotKeeper(reg.BridgeBaseRegSync[slot]);
    auto* node = reg.BridgeBaseReg[slot].findNode(newBase);
    if (!node || node->value != CBridgeBase::RegLive)
        return;
    filter = newBase->getFilter(argument);
    newBase->attachBridge(this, filter);
}

void CBridge::detachBridgeBase()
{
    CSyncKeeper keeper(bridgeSync);
    base = nullptr;
}

CBridgeBase* CBridge::getBridgeBase()
{
    CSyncKeeper keeper(bridgeSync);
    return base;
}

long CBridge::getBridgeFilter()
{
    CSyncKeeper keeper(bridgeSync);
    return filter;
}

} // namespace ziq
