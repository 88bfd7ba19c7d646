/*
 * Worker threads sleep until woken, run performWork once per wake and publish its result under a
 * spin lock; the pool starts them and shuts them down. wake marks a worker busy before signalling,
 * so a caller polling isBusyNow right after wake sees it busy until a performWork run ends.
 */
#include "UI/Windows/Renderer/CWorkerThreadPool.h"

#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

CWorkerThread::~CWorkerThread()
{
    // The body runs this class's members: it ends before they go.
    finishThread();
}

long CWorkerThread::execute()
{
    while (waitForUpdate()) {
        long const result = performWork();
        spinLock.lock();
        lastResult = result;
        isBusy = false;
        spinLock.unlock();
    }
    return 0;
}

bool CWorkerThread::wake()
{
    // A thread that never started would stay busy for ever.
    if (!isRunning())
        return false;
    ++wakeCount;
    spinLock.lock();
    isBusy = true;
    signalUpdate();
    spinLock.unlock();
    return true;
}

bool CWorkerThread::isBusyNow(long& result)
{
    spinLock.lock();
    bool const busy = isBusy;
    result = busy ? 0 : lastResult;
    spinLock.unlock();
    return busy;
}

long CWorkerThreadPool::start(CWorkerThread* thread)
{
    threads.add(thread);
    if (long err = thread->runThread(false))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

// Every thread is finished before any is deleted.
void CWorkerThreadPool::clear()
{
    for (int i = 0; i < threads.getItemCount(); ++i)
        threads[i]->finishThread();
    for (int i = threads.getItemCount() - 1; i >= 0; --i)
        delete threads[i];
    threads.clear();
}

} // namespace ziq
