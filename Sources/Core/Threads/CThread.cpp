/*
 * Runs one joinable pthread per CThread object, with execute() as its body through a static stub.
 * The running flag pairs runThread with finishThread; endRequested and wakeEvent let a body
 * looping on waitForUpdate learn when to stop, and a named thread is listed in CThreadList while
 * it runs.
 */
#include "Core/Threads/CThread.h"

#include <sched.h>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"
#include "Core/Basics/CFPUState.h"
#include "Core/Threads/CThreadList.h"

namespace ziq {

CThread::CThread() = default;

CThread::CThread(CString const& name) : name(name) {}

CThread::~CThread()
{
    finishThread();
}

long CThread::runThread(bool realtime)
{
    if (running)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CThread_runThread_AlreadyRunning Thread is already running.");

    pthread_attr_t attrs;
    if (pthread_attr_init(&attrs) != 0)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CThread_runThread_createThreadAttrsError Error creating thread attributes.");

    // Joinable, so finishThread can wait for the body with pthread_join.
    pthread_attr_setdetachstate(&attrs, PTHREAD_CREATE_JOINABLE);
    if (realtime) {
        // Without the right to realtime scheduling pthread_create fails below,
        // which is reported as a failed start.
        pthread_attr_setinheritsched(&attrs, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy(&attrs, SCHED_RR);
        sched_param param{};
        param.sched_priority = sched_get_priority_max(SCHED_RR);
        pthread_attr_setschedparam(&attrs, &param);
        pthread_attr_setscope(&attrs, PTHREAD_SCOPE_SYSTEM);
    }

    // A finished thread object runs its body again when restarted: the new
    // body must not see the earlier end request.
    bool const wasEndRequested = endRequested.load();
    endRequested.store(false);

    pthread_t handle;
    int const created = pthread_create(&handle, &attrs, &CThread::ThreadFuncStub, this);
    pthread_attr_destroy(&attrs);
    if (created != 0) {
        // A failed start puts the flag back, leaving the object as it was.
        endRequested.store(wasEndRequested);
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CThread_runThread_createThreadError Error creating thread.");
    }

    threadHandle = handle;
    if (!name.isEmpty())
        CThreadList::registerThreadName(handle, name);
    running = true;
    return 0;
}

void CThread::finishThread()
{
    if (!running)
        return;
    running = false;
    // The request is stored before the wake-up, so the woken body's waitForUpdate returns false.
    endRequested.store(true);
    wakeEvent.set();
    pthread_join(threadHandle, nullptr);
    wakeEvent.reset();
    // Unregistered only after the join, under the handle stored at start.
    if (!name.isEmpty())
        CThreadList::unregisterThreadName(threadHandle);
}

bool CThread::waitForUpdate()
{
    wakeEvent.wait();
    // False after an end request even when the wake came from signalUpdate.
    return !endRequested.load();
}

void CThread::signalUpdate()
{
    wakeEvent.set();
}

void* CThread::ThreadFuncStub(void* thread)
{
    CFPUState roundingGuard;
    long code = static_cast<CThread*>(thread)->execute();
    // The body's error is logged on its own thread; the thread returns null, so the join yields no
    // result.
    if (code != 0)
        CSystem::echoErrorCodeInfo(code);
    return nullptr;
}

} // namespace ziq
