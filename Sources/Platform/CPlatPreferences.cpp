#include "Platform/CPlatPreferences.h"

#include <cstdlib>

namespace ziq {

namespace {

// The path without trailing slashes; "/" itself stays.
std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

bool CPlatPreferences::userFolder(std::string& path)
{
    path.clear();
    // A relative XDG_CONFIG_HOME is invalid by the XDG rules and ignored.
    char const* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        path = withoutTrailingSlash(config);
        return true;
    }
    char const* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return false;
    path = withoutTrailingSlash(home);
    if (path != "/")
        path += '/';
    path += ".config";
    return true;
}

} // namespace ziq
