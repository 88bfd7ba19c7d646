#pragma once
// Worker threads that sleep until their owner wakes them for one piece of
// work, and the pool a window keeps of them. The owner raises a worker's
// busy flag before it wakes it; the worker clears the flag once its work is
// done, so the owner knows when every worker it woke is idle again.
#include "Core/Containers/CArray.h"
#include "Core/Threads/CThread.h"
#include "Platform/CPlatSpinLock.h"

namespace ziq {

class CWorkerThread : public CThread {
public:
    explicit CWorkerThread(CString const& name) : CThread(name) {}
    ~CWorkerThread() override;

    long execute() override;
    virtual long performWork() = 0;

    // Raises the busy flag and wakes the thread; false (nothing done) when
    // the thread is not running.
    bool wake();
    // Whether the thread is still working on its last wake-up; when it is
    // idle, `result` is what that work returned.
    bool isBusyNow(long& result);
    // Wake-ups since the thread was made (owner's thread only).
    int getWakeCount() const { return wakeCount; }

private:
    CPlatSpinLock spinLock;
    bool isBusy = false; // under spinLock
    long lastResult = 0; // written before isBusy is cleared
    int wakeCount = 0;
};

// Owns its threads, in creation order.
class CWorkerThreadPool {
public:
    CWorkerThreadPool() = default;
    CWorkerThreadPool(CWorkerThreadPool const&) = delete;
    CWorkerThreadPool& operator=(CWorkerThreadPool const&) = delete;
    ~CWorkerThreadPool() { clear(); }

    // Takes the thread and starts it at normal priority; a thread that fails
    // to start stays in the pool and is never woken.
    long start(CWorkerThread* thread);
    int getCount() const { return threads.getItemCount(); }
    CWorkerThread* get(int index) const { return threads[index]; }
    // Ends every thread in pool order, then deletes them, last first.
    void clear();

private:
    CArray<CWorkerThread*, 4> threads;
};

} // namespace ziq
