#pragma once
// The editor's event bridge: events handed over on any thread are queued
// and run on the main thread, through the main loop, in posting order.
#include <memory>

#include "Core/Objects/CObject.h"
#include "Core/Threads/CSyncObject.h"

namespace ziq {

class CObjectEventBridgeHandler;

class CUIEventBridge : public CObjectEventBridge {
public:
    explicit CUIEventBridge(CObjectEventBridgeHandler* handler);
    // Discards every queued copy; deliveries still posted find nothing.
    ~CUIEventBridge() override;
    CUIEventBridge(CUIEventBridge const&) = delete;
    CUIEventBridge& operator=(CUIEventBridge const&) = delete;

    // Any thread: queues a copy and posts its delivery; never fails.
    long bridgeEvent(CAttributeMap const& attributes) override;
    // Main thread: runs the queued copy of that key, if it is still queued.
    // Touches nothing of the bridge once the handler has been called: the
    // handler may release its owner and with it this bridge.
    void handleEvent(int key);

    int getQueuedCount();

    // What a posted delivery holds instead of the bridge: the bridge while it
    // lives, null afterwards.
    struct CLink;

private:
    CObjectEventBridgeHandler* handler; // not owned
    CSyncObject queueSync;
    CMap<int, CAttributeMap*> queue; // by key, owned
    int lastKey = 0;
    std::shared_ptr<CLink> link;
};

} // namespace ziq
