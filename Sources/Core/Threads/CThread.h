#pragma once
// Named worker thread whose body sleeps on a wake event between pieces of work.
#include <pthread.h>

#include <atomic>

#include "Core/Memory/CCheckedObject.h"
#include "Core/Text/CString.h"
#include "Platform/CPlatEvent.h"

namespace ziq {

// Auto-reset wake event of a thread: one set wakes one wait; sets made while
// nobody waits merge into a single wake-up.
class COSEvent {
public:
    COSEvent() = default;
    COSEvent(COSEvent const&) = delete;
    COSEvent& operator=(COSEvent const&) = delete;

    void set() { event.set(); }
    void wait() { event.wait(); }
    // False when the time ran out without a set; a negative time waits forever.
    bool wait(long timeoutMs) { return event.wait(timeoutMs); }
    void reset() { event.reset(); }

private:
    CPlatEvent event;
};

class CThread : public CCheckedObject {
public:
    CThread();
    explicit CThread(CString const& name);
    CThread(CThread const&) = delete;
    CThread& operator=(CThread const&) = delete;
    // Ends a running thread as finishThread does. A subclass whose body uses
    // the subclass's own fields calls finishThread in its own destructor.
    virtual ~CThread();

    // The thread's body; a non-zero result is an error code, logged on the thread.
    virtual long execute() = 0;

    // Starts the thread (SCHED_RR at the highest priority when `realtime`);
    // 0 or an error code.
    long runThread(bool realtime);
    // Asks a running thread to end, wakes it and waits for it. A wake-up
    // left unconsumed (the body ended on its own) is dropped, so a restart
    // begins with none pending.
    void finishThread();

    // For the body: sleeps until woken; false once the end was requested.
    bool waitForUpdate();
    // For the owner: wakes the body for one more piece of work.
    void signalUpdate();

    static void* ThreadFuncStub(void* thread);

    bool isRunning() const { return running; }
    CString const& getName() const { return name; }
    // Valid while the thread runs.
    pthread_t getThreadHandle() const { return threadHandle; }

private:
    pthread_t threadHandle{};
    COSEvent wakeEvent;
    bool running = false;
    // Written by the owner before it sets the wake event, read by the body
    // after a wake-up; atomic because a wake-up from an earlier set may race
    // with the write.
    std::atomic<bool> endRequested{false};
    CString name;
};

} // namespace ziq
