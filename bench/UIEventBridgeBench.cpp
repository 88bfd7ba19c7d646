// The editor's event bridge fed from a second thread while the main thread
// delivers: the sender's time per event and the events bridged per second.
// UIEventBridge_ours is the bridge as built (the event's map is copied
// before the queue's lock is taken); UIEventBridge_base is the same bridge
// copying under the lock, so the sender holds the lock for the whole copy
// and the main thread's take-out waits behind it (and the sender behind the
// main thread). Arguments: attributes per event.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "Core/Basics/CFPUState.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Objects/CObjectEventBridgeHandler.h"
#include "Core/Threads/CSyncObject.h"
#include "Platform/CPlatMainLoop.h"
#include "UI/Windows/CUIEventBridge.h"

using namespace ziq;

namespace {

// Counts what reaches the main thread.
class CCountingHandler : public CObjectEventBridgeHandler {
public:
    long processBridgeEvent(CAttributeMap&) override
    {
        delivered.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    std::atomic<long> delivered{0};
};

// The bridge as it was: the deep copy is made while the lock is held. The
// rest is the bridge's own road (the queue by key, the post through the
// main loop, the link the post holds).
class CCopyUnderLockBridge : public CObjectEventBridge {
public:
    explicit CCopyUnderLockBridge(CObjectEventBridgeHandler* handler)
        : handler(handler), link(std::make_shared<CLink>())
    {
        link->bridge = this;
    }
    ~CCopyUnderLockBridge() override
    {
        {
            std::lock_guard<std::recursive_mutex> lock(link->mutex);
            link->bridge = nullptr;
        }
        CSyncKeeper keeper(queueSync);
        for (auto it = queue.begin(); it != queue.end(); ++it)
            delete it->value;
    }

    long bridgeEvent(CAttributeMap const& attributes) override
    {
        int key;
        {
            CSyncKeeper keeper(queueSync);
            key = ++lastKey;
            queue[key] = new CAttributeMap(attributes);
        }
        CPlatMainLoop::instance().post([held = link, key] {
            std::lock_guard<std::recursive_mutex> lock(held->mutex);
            if (held->bridge)
                held->bridge->handleEvent(key);
        });
        return 0;
    }

    void handleEvent(int key)
    {
        CFPUState fpuGuard;
        CPtrKeeper<CAttributeMap*> taken;
        {
            CSyncKeeper keeper(queueSync);
            auto* entry = queue.findNode(key);
            if (!entry)
                return;
            taken.reset(entry->value);
            queue.eraseNode(entry);
        }
        handler->processBridgeEvent(*taken);
    }

private:
    struct CLink {
        std::recursive_mutex mutex;
        CCopyUnderLockBridge* bridge = nullptr;
    };
    CObjectEventBridgeHandler* handler;
    CSyncObject queueSync;
    CMap<int, CAttributeMap*> queue;
    int lastKey = 0;
    std::shared_ptr<CLink> link;
};

// An event as the object model completes it, with `extra` more attributes
// of the size a parameter message carries.
CAttributeMap makeEvent(int extra)
{
    CAttributeMap map;
    map["sender"] = CString("plugin.interface-base-connector");
    map["event-name"] = CString("process-base-data-proxy");
    map["listener"] = CString("ui.interface-client-connector");
    map["listener-id"] = 42;
    map["listener-proc"] = CString("process-base-data-proxy");
    for (int i = 0; i < extra; ++i)
        map[CString("field-") + CString::itos(i)] = CString("plugin.modMain.modQuendralux.time");
    return map;
}

// The benchmark's thread sends; a second thread is the main thread and
// delivers as fast as it can. Per run: the sender's mean time per event,
// its longest single send, and the events delivered per second.
template <class Bridge>
void bridgeFromSecondThread(benchmark::State& state)
{
    CCountingHandler handler;
    std::atomic<bool> stop{false};
    std::atomic<bool> ready{false};
    std::thread mainThread([&] {
        CPlatMainLoop::instance().setMainThread();
        ready = true;
        while (!stop)
            CPlatMainLoop::instance().pump();
        while (CPlatMainLoop::instance().pump() > 0) {
        }
    });
    while (!ready)
        std::this_thread::yield();

    CAttributeMap const event = makeEvent(static_cast<int>(state.range(0)));
    long sent = 0;
    double longest = 0;
    auto const start = std::chrono::steady_clock::now();
    {
        Bridge bridge(&handler);
        for (auto _ : state) {
            auto const t0 = std::chrono::steady_clock::now();
            bridge.bridgeEvent(event);
            double const ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
            longest = std::max(longest, ns);
            ++sent;
            // Keeps the queue from running far ahead of the main thread.
            while (sent - handler.delivered.load(std::memory_order_relaxed) > 4096)
                std::this_thread::yield();
        }
        while (handler.delivered.load() < sent)
            std::this_thread::yield();
    }
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop = true;
    mainThread.join();
    CPlatMainLoop::instance().setMainThread();
    state.SetItemsProcessed(sent);
    state.counters["longest_send_ns"] = longest;
    state.counters["delivered_per_s"] = seconds > 0 ? double(handler.delivered.load()) / seconds : 0.0;
}

void UIEventBridge_ours(benchmark::State& state)
{
    bridgeFromSecondThread<CUIEventBridge>(state);
}

void UIEventBridge_base(benchmark::State& state)
{
    bridgeFromSecondThread<CCopyUnderLockBridge>(state);
}

} // namespace

BENCHMARK(UIEventBridge_ours)->Arg(0)->Arg(8)->Arg(32)->UseRealTime();
BENCHMARK(UIEventBridge_base)->Arg(0)->Arg(8)->Arg(32)->UseRealTime();
