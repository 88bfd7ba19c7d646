/*
 * Asks Linux and glibc for facts of the running process: the online processor count, the file
 * behind a loaded module, and a numeric environment variable.
 */
#include "Platform/CPlatSystem.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

namespace ziq {

int CPlatSystem::processorCount()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : n > INT_MAX ? INT_MAX : int(n);
}

bool CPlatSystem::modulePath(void const* address, std::string& path)
{
    path.clear();
    Dl_info info;
    link_map* map = nullptr;
    // RTLD_DL_LINKMAP also fetches the module's link map, whose empty name marks the main program.
    if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP))
        return false;
    if (map && (!map->l_name || !*map->l_name)) {
        // The main program has no name in the link map; dladdr would give
        // its start-up name, which may be relative to a folder since left.
        char buf[PATH_MAX];
        // readlink adds no terminator, so the length it returns bounds the copy.
        ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
        if (n > 0) {
            path.assign(buf, size_t(n));
            return true;
        }
    }
    if (!info.dli_fname || !*info.dli_fname)
        return false;
    // realpath makes the name absolute; when it fails, the name stays as given.
    if (char* resolved = realpath(info.dli_fname, nullptr)) {
        path = resolved;
        free(resolved);
    } else {
        path = info.dli_fname;
    }
    return true;
}

bool CPlatSystem::environmentNumber(char const* name, uint32_t& value)
{
    char const* text = getenv(name);
    // A leading digit is required because strtoull would take leading spaces and a minus sign,
    // wrapping "-1".
    if (!text || *text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long const number = strtoull(text, &end, 10);
    // Rejects trailing text ("12x"), ERANGE, and 4294967296 or more.
    if (errno || *end || number > 0xFFFFFFFFull)
        return false;
    value = uint32_t(number);
    return true;
}

} // namespace ziq
