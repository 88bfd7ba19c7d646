#include "Platform/CPlatPreferences.h"

#include <cstdlib>
#include <sys/stat.h>
#include <vector>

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

std::string CPlatPreferences::computerFolder(std::string const& subPath)
{
    // Relative entries are invalid by the XDG rules and ignored.
    std::vector<std::string> folders;
    char const* list = std::getenv("XDG_CONFIG_DIRS");
    for (std::string rest = list ? list : ""; !rest.empty();) {
        size_t const colon = rest.find(':');
        std::string const entry = rest.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        if (!entry.empty() && entry[0] == '/')
            folders.push_back(withoutTrailingSlash(entry));
    }
    if (folders.empty())
        return LocalFolder;
    // The earlier folder wins where several hold the settings; one that does
    // not hold them is passed over, so a desktop's own folder listed before
    // /etc/xdg hides nothing stored there.
    for (auto const& folder : folders) {
        struct stat st;
        std::string const path = folder == "/" ? "/" + subPath : folder + "/" + subPath;
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return folder;
    }
    return folders.front();
}

} // namespace ziq
