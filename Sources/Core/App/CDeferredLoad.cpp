#include "Core/App/CDeferredLoad.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CStaticInit.h"
#include "Core/Threads/CSyncObject.h"

namespace ziq {

namespace {

// Loads take milliseconds, so a second reader waits on a mutex, not a spin.
ZIQ_STATIC_ROW(26) CSyncObject DeferredLoadSync;

thread_local bool Deferring = false;

} // namespace

CDeferredLoad::CScope::CScope() : outer(Deferring)
{
    Deferring = true;
}

CDeferredLoad::CScope::~CScope()
{
    Deferring = outer;
}

bool CDeferredLoad::isDeferring()
{
    return Deferring;
}

void CDeferredLoad::defer(CString const& name)
{
    lock();
    file = name;
    pending.store(true, std::memory_order_release);
    unlock();
}

void CDeferredLoad::lock()
{
    DeferredLoadSync.lock();
}

void CDeferredLoad::unlock()
{
    DeferredLoadSync.unlock();
}

void CDeferredLoad::report(long code)
{
    logAndDrop(code);
}

} // namespace ziq
