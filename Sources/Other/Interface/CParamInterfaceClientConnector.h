#pragma once
// The editor's end of a connection: passes requests to the audio side and
// queues what the audio side sends, running the queue on the editor's
// interface on the thread that owns this connector. Once connected, a
// repeating main-loop timer drains whatever still waits.
#include <atomic>
#include <cstdint>
#include <deque>

#include "Core/Containers/CArray.h"
#include "Core/Objects/CObject.h"
#include "Core/Threads/CSyncObject.h"
#include "Other/Interface/CParamInterfaceMessage.h"

namespace ziq {

class CParamInterfaceClient;

class CParamInterfaceClientConnector : public CObject {
public:
    using CPendingList = CStructArray<CParamMessageBuffer, 32>;
    // Parameter updates that wait at most; past it one is dropped and the
    // editor reads every parameter again at its next delivery.
    static constexpr int DefaultMaxPendingUpdates = 4096;
    // Room the queue has from connecting on.
    static constexpr int ReservedMessages = 256;
    // Seconds between two drains of the queue by the main loop.
    static constexpr double DrainInterval = 0.015;
    // After this long with nothing to drain the queue is looked at only
    // every IdleDrainInterval, until a drain finds something again: an idle
    // editor barely wakes its host.
    static constexpr double IdleAfter = 2.0;
    static constexpr double IdleDrainInterval = 0.25;

    int32_t clientId = 0; // given when registering with a base connector
    CSyncObject connectorSync;
    CParamInterfaceClient* client = nullptr; // set by the editor's interface
    CSyncObject listSync;
    CPendingList pendingList; // arrival order
    // Under listSync, beside pendingList: each entry's key (count -2 for a
    // message that is not about a parameter), and how many are updates.
    CStructArray<CParamUpdateKey, 32> pendingKeys;
    int32_t pendingUpdates = 0;
    int32_t maxPendingUpdates = DefaultMaxPendingUpdates;
    // An update was dropped: the editor must read the values again.
    std::atomic<bool> isOverflowed{false};
    // The messages taken for running, in arrival order, and the next to run;
    // a delivery nested inside a handler goes on with these before it takes
    // newer ones, so that a client sees its messages in the order they came.
    // Emptied when the outermost delivery ends (elements never move before).
    std::deque<CParamMessageBuffer> running;
    // Set while a delivery handed to the owning thread's bridge has not
    // started yet: it takes whatever is queued by then, so one is enough.
    std::atomic<bool> deliveryPosted{false};
    size_t runningNext = 0;
    int runningDepth = 0;
    uint64_t drainTimer = 0; // 0 while not connected
    // Drains in a row that found nothing; past IdleAfter the timer is slow.
    int idleDrains = 0;

    CParamInterfaceClientConnector() = default;
    ~CParamInterfaceClientConnector() override;

    static void registerHandlers(CObjectHandlers& handlers);
    static long _onProcessBaseData(CObject* object);

    // Listens to its own "process-base-data-proxy" as "process-base-data".
    long init() override;

    // Passes one request to the audio side; true when it ran without error.
    virtual bool sendDataToBase(CParamMessageBuffer& data) = 0;
    // Runs every queued message on the client, in arrival order.
    virtual long onProcessBaseData();
    // The base connector this registered with is being destroyed (the audio
    // instance went first); nothing may reach it any more.
    virtual void onBaseConnectorGone() {}

    // Any thread: queues one message from the audio side, taking over the
    // buffer's contents, and raises the event that runs the queue.
    void processBaseData(CParamMessageBuffer& data);
    // Any thread: queues one message, taking over the buffer's contents;
    // running the queue is the caller's business. A parameter update (`key`)
    // replaces the waiting update of its key when nothing of its listener
    // came after that; past maxPendingUpdates it is dropped and the
    // overflow flag set.
    void queueBaseData(CParamMessageBuffer& data, CParamUpdateKey const* key = nullptr);
    // Any thread: has the thread that owns this connector run the queue
    // later, through its event bridge (once for any number of messages until
    // it runs); nothing without a thread owner. The caller keeps the
    // connector alive meanwhile.
    void postDelivery();
    // The owning thread: runs the queue now and logs a failure.
    void deliverPending();
    // Whether the calling thread owns this connector's tree.
    bool isOwnedByCallingThread();

    // On connecting: reserves the queue's room and starts the drain timer.
    void startDrain();
    // On leaving: the timer never fires again.
    void stopDrain();
    // The drain timer again at another rate (while connected).
    void setDrainInterval(double interval);
    // The main-loop group of the drain timer: the editor's tree's.
    uint64_t getTimerGroup() const;
    // Main thread, from the timer: runs what waits (through the owner's
    // bridge when another thread owns this connector), and reads every value
    // again after an overflow or after messages the audio side could not send.
    void drain();
    // Whether the audio side dropped messages since the last call.
    virtual bool takeAudioSideDrops() { return false; }

    // Moves the whole queue behind `into`; false when nothing was pending.
    bool takePending(std::deque<CParamMessageBuffer>& into);
    int getPendingCount();
};

} // namespace ziq
