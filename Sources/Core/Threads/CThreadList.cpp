#include "Core/Threads/CThreadList.h"

#include "Core/App/CStaticInit.h"

namespace ziq {

// Made before and destroyed after every ordinary static object, so that a
// thread object with static storage still finds them when it ends at exit.
// Made before and destroyed after every ordinary static object, so that a
// thread object with static storage still finds them when it ends at exit;
// the mutex first, so that it outlives the map.
ZIQ_STATIC_ROW(14) CSyncObject CThreadList::ThreadNamesSync;
ZIQ_STATIC_ROW(14) CMap<pthread_t, CString> CThreadList::ThreadNames;

void CThreadList::registerThreadName(pthread_t thread, CString const& name)
{
    CSyncKeeper keeper(ThreadNamesSync);
    ThreadNames[thread] = name;
}

void CThreadList::unregisterThreadName(pthread_t thread)
{
    CSyncKeeper keeper(ThreadNamesSync);
    ThreadNames.erase(thread);
}

CString CThreadList::getThreadName(pthread_t thread)
{
    CSyncKeeper keeper(ThreadNamesSync);
    auto const* node = ThreadNames.findNode(thread);
    return node ? node->value : CString();
}

} // namespace ziq
