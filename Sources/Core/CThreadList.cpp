/*
 * Keeps one name per thread handle in a static map; each call holds ThreadNamesSync for as long as
 * it touches the map.
 */
#include "Core/CThreadList.h"

namespace ziq {

CMap<pthread_t, CString> CThreadList::ThreadNames;
CSyncObject CThreadList::ThreadNamesSync;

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
    // A thread with no registered name gets an empty CString.
    return node ? node->value : CString();
}

} // namespace ziq
