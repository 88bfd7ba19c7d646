#include "Platform/CPlatPreferences.h"

#include <gtest/gtest.h>

#include "Support/EnvSupport.h"

using ziq::CPlatPreferences;

TEST(CPlatPreferences, UserFolderFromTheEnvironment)
{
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
        std::string folder = "stale";
        EXPECT_EQ(CPlatPreferences::userFolder(folder), c.found)
            << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
        EXPECT_EQ(folder, c.folder);
    }
}
