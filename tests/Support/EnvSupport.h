/*
 * Each set or unset first records the variable's current value, or that it was absent, and only
 * then changes it. The destructor replays those records to undo every change this object made.
 * Copying is deleted so that the records are replayed only once.
 */
#pragma once
// Sets or clears environment variables for the life of a test and puts the
// old values back afterwards.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ziqtest {

class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(ScopedEnv const&) = delete;
    ScopedEnv& operator=(ScopedEnv const&) = delete;
    ~ScopedEnv()
    {
        // Records are undone newest first. If a name was changed twice, its first record, which
        // holds the value from before this object touched it, is applied last and so wins.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

    void set(std::string const& name, std::string const& value)
    {
        save(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(std::string const& name)
    {
        save(name);
        unsetenv(name.c_str());
    }

private:
    // The same name may be recorded more than once; the reverse replay in the destructor makes the
    // repeats harmless.
    void save(std::string const& name)
    {
        char const* old = std::getenv(name.c_str());
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

} // namespace ziqtest
