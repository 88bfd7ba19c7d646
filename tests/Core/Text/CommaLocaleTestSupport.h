#pragma once
// A process locale whose decimal point is ',' for the duration of a test:
// an installed one, else one built with localedef into a private folder.
// Numbers the framework prints must keep their '.' under it.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <locale.h>
#include <string>

namespace ziqtest {

inline bool decimalPointIsComma()
{
    return std::strcmp(std::localeconv()->decimal_point, ",") == 0;
}

// Switches the process to a locale whose decimal point is ',': an installed
// one, else one built by localedef into a private folder (needs the locale
// sources, which a minimal system lacks). Everything is put back on leaving.
class CommaLocale {
public:
    CommaLocale()
    {
        char const* const installed[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE",       "de_DE.ISO-8859-1", "fr_FR.UTF-8",
                                         "fr_FR.utf8",  "fr_FR",      "nl_NL.UTF-8", "es_ES.UTF-8"};
        for (char const* name : installed) {
            ++installedTried;
            if (std::setlocale(LC_ALL, name) && decimalPointIsComma()) {
                active = name;
                return;
            }
        }
        std::setlocale(LC_ALL, saved.c_str());
        buildPrivate();
    }
    ~CommaLocale()
    {
        std::setlocale(LC_ALL, saved.c_str());
        if (hadLocPath)
            setenv("LOCPATH", oldLocPath.c_str(), 1);
        else
            unsetenv("LOCPATH");
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    std::string active; // empty: none available
    int installedTried = 0;

private:
    void buildPrivate()
    {
        std::string pattern = testing::TempDir() + "ziq-locale-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return;
        folder = pattern;
        std::string const command = "localedef -c -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return;
        setenv("LOCPATH", folder.c_str(), 1);
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") && decimalPointIsComma())
            active = "de_DE.UTF-8 (built with localedef)";
    }

    std::string const saved = std::setlocale(LC_ALL, nullptr);
    char const* const envLocPath = std::getenv("LOCPATH");
    bool const hadLocPath = envLocPath != nullptr;
    std::string const oldLocPath = envLocPath ? envLocPath : "";
    std::string folder;
};

} // namespace ziqtest
