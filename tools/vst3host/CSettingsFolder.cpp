#include "CSettingsFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace ziq {

std::string CSettingsFolder::useEmpty(std::string const& tool)
{
    remove();
    const char* tmp = std::getenv("TMPDIR");
    const std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/" + tool + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data()))
        return "cannot make a settings folder in '" + pattern.substr(0, pattern.rfind('/')) +
               "': " + std::strerror(errno);
    folder = name.data();
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    return {};
}

void CSettingsFolder::remove()
{
    if (folder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    folder.clear();
}

} // namespace ziq
