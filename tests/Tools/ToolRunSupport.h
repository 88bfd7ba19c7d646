/*
 * Runs a built tool from a test fixture that gives each test its own fresh folder under /tmp, made
 * in SetUp and removed whole in TearDown. runTool hands the program and its arguments to
 * runProgram with both output streams sent to files in that folder, then reads those files back
 * into a Result. run is runTool for ziqdata. slurp and spit read and write whole files as raw
 * bytes.
 */
#pragma once
// Runs the built ziqdata tool (or another) in a scratch folder and collects
// its exit status and output.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include "Support/ProcessSupport.h"

extern char** environ;

namespace ziq::test {

struct Result {
    bool exited = false; // false: killed by a signal
    int status = -1;
    std::string out, err;
};

inline std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void spit(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, so the array holds the folder's name afterwards.
        char pattern[] = "/tmp/ziqdata-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    Result run(std::vector<std::string> args) { return runTool(ZIQDATA_BIN, std::move(args)); }

    // Another built tool, the same way.
    Result runTool(const std::string& tool, std::vector<std::string> args)
    {
        // The tool's path becomes the first argument, ahead of the test's own.
        args.insert(args.begin(), tool);
        // Every call writes over the same two files, so each Result holds only its own run's
        // output.
        auto const exit = ziqtest::runProgram(std::move(args), path("stdout.txt"), path("stderr.txt"), false);
        Result result;
        result.exited = exit.exited;
        result.status = exit.status;
        result.out = slurp(path("stdout.txt"));
        result.err = slurp(path("stderr.txt"));
        return result;
    }

    std::string dir;
};

} // namespace ziq::test
