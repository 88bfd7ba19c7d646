#pragma once
// Process-wide registry of thread names by thread handle.
#include <pthread.h>

#include <type_traits>

#include "Core/Containers/CMap.h"
#include "Core/Text/CString.h"
#include "Core/Threads/CSyncObject.h"

namespace ziq {

static_assert(std::is_integral_v<pthread_t> && std::is_unsigned_v<pthread_t>,
              "thread handles are keyed as unsigned integers");

class CThreadList {
public:
    // Keyed by the handle, an unsigned integer on this platform.
    static CMap<pthread_t, CString> ThreadNames;
    // Guards ThreadNames (recursive).
    static CSyncObject ThreadNamesSync;

    // Adds an entry or replaces the name of an existing one.
    static void registerThreadName(pthread_t thread, CString const& name);
    // Removes the handle's entry if there is one.
    static void unregisterThreadName(pthread_t thread);
    // The registered name, or the empty string.
    static CString getThreadName(pthread_t thread);
};

} // namespace ziq
