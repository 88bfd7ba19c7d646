#pragma once
// A scratch folder that stands in for PATH: each stand-in program records
// the arguments it was given (NUL-separated, in "<name>.args" beside it),
// prints a set answer and exits with a set status. Only the stand-ins are
// on PATH while the object lives, so no real program of that name runs.
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/CPlatProcess.h"
#include "Support/EnvSupport.h"

namespace ziqtest {

class StandInPrograms {
public:
    StandInPrograms()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ziqstandin-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        if (mkdtemp(buffer.data()))
            folder = buffer.data();
        env.set("PATH", folder);
    }
    ~StandInPrograms()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    StandInPrograms(StandInPrograms const&) = delete;
    StandInPrograms& operator=(StandInPrograms const&) = delete;

    // `answer` goes to standard output as it is; `pause` seconds of sleep
    // (through the sleep program, looked up outside PATH) before it.
    void add(std::string const& name, std::string const& answer = std::string(), int status = 0, int pause = 0)
    {
        std::string const file = path(name);
        std::ofstream out(file);
        out << "#!/bin/sh\n"
            << "printf '%s\\0' \"$@\" > " << quote(file + ".args") << "\n";
        if (pause > 0)
            out << "/bin/sleep " << pause << "\n";
        out << "printf '%s' " << quote(answer) << "\n"
            << "exit " << status << "\n";
        out.close();
        chmod(file.c_str(), 0755);
    }

    bool ran(std::string const& name) const { return std::filesystem::exists(path(name) + ".args"); }

    // The arguments after the program's own name.
    std::vector<std::string> args(std::string const& name) const
    {
        std::ifstream in(path(name) + ".args", std::ios::binary);
        std::string const all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> out;
        for (size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
            out.push_back(all.substr(start, end - start));
        return out;
    }

    void forget(std::string const& name) const
    {
        std::error_code ignored;
        std::filesystem::remove(path(name) + ".args", ignored);
    }

    std::string path(std::string const& name) const { return folder + "/" + name; }
    std::string const& root() const { return folder; }

private:
    static std::string quote(std::string const& text)
    {
        std::string out = "'";
        for (char c : text) {
            if (c == '\'')
                out += "'\\''";
            else
                out += c;
        }
        return out + "'";
    }

    std::string folder;
    ScopedEnv env;
};

// Waits until the reaper has reaped every child handed to it; then no child
// at all may be left, running or waiting to be reaped.
inline bool noChildLeft()
{
    if (!ziq::CPlatChildReaper::instance().waitUntilIdle(20.0))
        return false;
    errno = 0;
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

} // namespace ziqtest
