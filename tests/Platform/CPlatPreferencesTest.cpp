/*
 * Checks how CPlatPreferences chooses the per-user settings folder from XDG_CONFIG_HOME and HOME,
 * and the computer-wide folder from XDG_CONFIG_DIRS. Each test walks a table of cases. Each case
 * sets or unsets the variables in its own ScopedEnv, then compares the result with the expected
 * folder. The computer-wide test builds a temporary tree in which only one entry holds the
 * settings, so the choice between entries can be seen.
 */
#include "Platform/CPlatPreferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "Support/EnvSupport.h"

using ziq::CPlatPreferences;

TEST(CPlatPreferences, UserFolderFromTheEnvironment)
{
    // The table's rule: XDG_CONFIG_HOME counts only when it is absolute, and trailing slashes are
    // dropped ("/tmp/cfg//" gives "/tmp/cfg"). Otherwise an absolute HOME gets "/.config"
    // appended, so "/" gives "/.config", not "//.config". With neither usable, the call fails and
    // clears the folder.
    struct Case {
        char const* xdg;  // null: unset
        char const* home; // null: unset
        bool found;
        char const* folder;
    } const cases[] = {
        {"/tmp/cfg", "/home/u", true, "/tmp/cfg"},
        {"/tmp/cfg//", "/home/u", true, "/tmp/cfg"},
        {"relative/cfg", "/home/u", true, "/home/u/.config"},
        {"", "/home/u/", true, "/home/u/.config"},
        {nullptr, "/home/u", true, "/home/u/.config"},
        {nullptr, "/", true, "/.config"},
        {nullptr, nullptr, false, ""},
        {nullptr, "relative", false, ""},
    };
    for (auto const& c : cases) {
        ziqtest::ScopedEnv env;
        if (c.xdg)
            env.set("XDG_CONFIG_HOME", c.xdg);
        else
            env.unset("XDG_CONFIG_HOME");
        if (c.home)
            env.set("HOME", c.home);
        else
            env.unset("HOME");
        // Starts as "stale" so the failing cases prove the output is emptied, not left as it was.
        std::string folder = "stale";
        EXPECT_EQ(CPlatPreferences::userFolder(folder), c.found)
            << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
        EXPECT_EQ(folder, c.folder);
    }
}

// The computer-wide folder: the first absolute folder of $XDG_CONFIG_DIRS
// that holds the settings asked for, else the first of them, else /etc/xdg.
TEST(CPlatPreferences, ComputerFolderFromXdgConfigDirs)
{
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's own writable buffer.
    std::string root = (std::filesystem::temp_directory_path() / "ziqplatprefs-XXXXXX").string();
    ASSERT_NE(mkdtemp(root.data()), nullptr);
    std::string const a = root + "/a", b = root + "/b";
    // Only b holds Vendor/Product, a exists empty and root/c is never made, so each case separates
    // "holds the settings" from "first absolute entry".
    std::filesystem::create_directories(b + "/Vendor/Product");
    std::filesystem::create_directories(a);
    struct Case {
        char const* what;
        std::optional<std::string> dirs; // nullopt: unset
        std::string folder;
    } const cases[] = {
        {"unset", std::nullopt, "/etc/xdg"},
        {"empty", std::string(), "/etc/xdg"},
        {"only relative or empty entries", std::string("rel/dir::x"), "/etc/xdg"},
        {"one folder without the settings", a + "/", a},
        {"the first that holds them", a + ":" + b + "//", b},
        {"relative entries passed over", "rel:" + b, b},
        {"none holds them: the first", a + ":" + root + "/c", a},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        ziqtest::ScopedEnv env;
        if (c.dirs)
            env.set("XDG_CONFIG_DIRS", *c.dirs);
        else
            env.unset("XDG_CONFIG_DIRS");
        EXPECT_EQ(CPlatPreferences::computerFolder("Vendor/Product"), c.folder);
    }
    // Removes the whole temporary tree, a and b included.
    std::filesystem::remove_all(root);
}
