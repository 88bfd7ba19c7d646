#pragma once
// Where settings live on this system: the user's configuration folder and
// the computer-wide one of the XDG base-directory rules.
#include <string>

namespace ziq {

class CPlatPreferences {
public:
    // The computer-wide configuration folder, read-only for us, when
    // $XDG_CONFIG_DIRS names none.
    static constexpr char const* LocalFolder = "/etc/xdg";

    // $XDG_CONFIG_HOME when it holds an absolute path, else $HOME/.config,
    // read at the time of the call; without a trailing "/". False, with
    // `path` emptied, when neither variable gives a folder.
    static bool userFolder(std::string& path);

    // The computer-wide folder that holds the settings below `subPath` (a
    // relative path, "Vendor/Group/Product"): of the absolute folders listed
    // in $XDG_CONFIG_DIRS, read at the time of the call, the first that
    // holds `subPath`, else the first of them; LocalFolder when the variable
    // lists none. Without a trailing "/".
    static std::string computerFolder(std::string const& subPath);
};

} // namespace ziq
