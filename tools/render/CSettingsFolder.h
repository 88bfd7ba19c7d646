#pragma once
// Where the plug-in a render loads finds the user's stored presets and
// settings (the default preset that becomes program 0 among them). A render
// uses the factory ones unless asked otherwise: the plug-in then sees a
// configuration folder of the render's own, empty, so that one command gives
// one file on every machine.
#include <string>

namespace ziq {

class CSettingsFolder {
public:
    CSettingsFolder() = default;
    ~CSettingsFolder() { remove(); }
    CSettingsFolder(const CSettingsFolder&) = delete;
    CSettingsFolder& operator=(const CSettingsFolder&) = delete;

    // Points XDG_CONFIG_HOME at a new, empty folder of this process's own;
    // call it before the plug-in is loaded or built. Empty on success, else
    // the message.
    std::string useEmpty();
    // Removes that folder with whatever the plug-in wrote into it.
    void remove();

private:
    std::string folder;
};

} // namespace ziq
