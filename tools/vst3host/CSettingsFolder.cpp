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
    // The computer-wide folder (/etc/xdg) is no more the tool's than the
    // user's: an empty one of its own stands in for it too.
    const std::string computer = folder + "/computer-wide";
    std::error_code error;
    if (!std::filesystem::create_directory(computer, error))
        return "cannot make a settings folder '" + computer + "': " + error.message();
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", computer.c_str(), 1);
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
