#pragma once
// Where a plug-in a tool loads finds the user's stored presets and settings
// (the default preset that becomes program 0 among them). The tools use the
// factory ones unless asked otherwise: the plug-in then sees configuration
// folders of the tool's own, empty, in place of the user's and the
// computer-wide one, so that one command gives one result on every machine
// and the user's folder is never touched.
#include <string>

namespace ziq {

class CSettingsFolder {
public:
    CSettingsFolder() = default;
    ~CSettingsFolder() { remove(); }
    CSettingsFolder(const CSettingsFolder&) = delete;
    CSettingsFolder& operator=(const CSettingsFolder&) = delete;

    // Points XDG_CONFIG_HOME at a new, empty folder of this process's own,
    // named after the tool, and XDG_CONFIG_DIRS at an empty folder within
    // it; call it before the plug-in is loaded or built.
    // Empty on success, else the message.
    std::string useEmpty(std::string const& tool);
    // Removes that folder with whatever the plug-in wrote into it.
    void remove();

private:
    std::string folder;
};

} // namespace ziq
