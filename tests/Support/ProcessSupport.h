#pragma once
// Runs a program without a shell and waits for it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace ziqtest {

struct ProgramExit {
    bool exited = false; // false: not started, or killed by a signal
    int status = -1;
};

// Starts args[0], looked up in PATH when searchPath is set, without waiting
// for it; -1 when it did not start. Standard output and error go to the
// given files (created or truncated). The child gets this process's
// environment without GoogleTest's shard settings: a test executable
// started again must run the tests it is asked for, not this shard's share
// of them.
inline pid_t startProgram(std::vector<std::string> args, const std::string& outFile, const std::string& errFile,
                          bool searchPath)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GTEST_TOTAL_SHARDS=", 19) != 0 && std::strncmp(*e, "GTEST_SHARD_INDEX=", 18) != 0 &&
            std::strncmp(*e, "GTEST_SHARD_STATUS_FILE=", 24) != 0)
            env.push_back(*e);
    env.push_back(nullptr);
    pid_t pid = 0;
    int const started = searchPath ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data())
                                   : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : -1;
}

// Waits for a child that startProgram started.
inline ProgramExit waitProgram(pid_t pid)
{
    ProgramExit result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        result.exited = WIFEXITED(status);
        result.status = result.exited ? WEXITSTATUS(status) : -1;
    }
    return result;
}

// Starts the program as startProgram does and waits for it.
inline ProgramExit runProgram(std::vector<std::string> args, const std::string& outFile, const std::string& errFile,
                              bool searchPath)
{
    return waitProgram(startProgram(std::move(args), outFile, errFile, searchPath));
}

} // namespace ziqtest
