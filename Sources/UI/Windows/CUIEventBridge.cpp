/*
 * Hands events from any thread to the main thread. bridgeEvent stores a copy under a rising key
 * and posts a closure that holds the shared link. On the main loop the closure locks the link; if
 * the bridge still lives, handleEvent takes the copy out and passes it to the handler.
 */
#include "UI/Windows/CUIEventBridge.h"

#include <mutex>

#include "Core/Basics/CFPUState.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Objects/CObjectEventBridgeHandler.h"
#include "Platform/CPlatMainLoop.h"

namespace ziq {

struct CUIEventBridge::CLink {
    // Held across a delivery, so the bridge cannot go on another thread
    // meanwhile; recursive because the delivery may destroy the bridge.
    std::recursive_mutex mutex;
    CUIEventBridge* bridge = nullptr;
};

CUIEventBridge::CUIEventBridge(CObjectEventBridgeHandler* handler) : handler(handler), link(std::make_shared<CLink>())
{
    link->bridge = this;
}

CUIEventBridge::~CUIEventBridge()
{
    {
        // Cleared under the link's lock, so a delivery running on another thread finishes first
        // and any later one sees null.
        std::lock_guard<std::recursive_mutex> lock(link->mutex);
        link->bridge = nullptr;
    }
    CSyncKeeper keeper(queueSync);
    for (auto it = queue.begin(); it != queue.end(); ++it)
        delete it->value;
    queue.clear();
}

long CUIEventBridge::bridgeEvent(CAttributeMap const& attributes)
{
    // Copied before the lock: the handler's thread takes it for every event.
    auto* copy = new CAttributeMap(attributes);
    int key;
    {
        CSyncKeeper keeper(queueSync);
        key = ++lastKey;
        queue[key] = copy;
    }
    // The closure holds the link rather than the bridge, so it may safely outlive the bridge.
    CPlatMainLoop::instance().post([held = link, key] {
        std::lock_guard<std::recursive_mutex> lock(held->mutex);
        if (held->bridge)
            held->bridge->handleEvent(key);
    });
    return 0;
}

void CUIEventBridge::handleEvent(int key)
{
    CFPUState fpuGuard;
    CPtrKeeper<CAttributeMap*> taken;
    {
        CSyncKeeper keeper(queueSync);
        auto* entry = queue.findNode(key);
        if (!entry)
            return;
        // The copy is taken out under the lock and handed over outside it, so the handler may post
        // new events or destroy the bridge. The copy is freed on return.
        taken.reset(entry->value);
        queue.eraseNode(entry);
    }
    // A handler failure is logged rather than returned.
    if (long err = handler->processBridgeEvent(*taken)) {
        err = ZIQ_PASS_ERROR(err);
        logAndDrop(err);
    }
}

int CUIEventBridge::getQueuedCount()
{
    CSyncKeeper keeper(queueSync);
    return queue.getItemCount();
}

} // namespace ziq
