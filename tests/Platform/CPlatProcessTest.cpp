// Child programs without a shell: lookup in PATH, the argument list as
// given, captured output read without blocking, descriptors kept from the
// child, and every child reaped.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Platform/CPlatProcess.h"
#include "Support/StandInPrograms.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Reads and polls until the child has ended and its output is done.
bool finish(CPlatProcess& process, std::string& out, int& status, bool& overflow, size_t limit = 1 << 16)
{
    // A 20-second cap makes a hung child fail the test instead of hanging it. Both calls are
    // polled every 5 ms.
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool done = false;
    bool ended = false;
    while (std::chrono::steady_clock::now() < until) {
        // Each flag latches once true, so the loop needs output done and child ended once each, in
        // either order.
        done = done || process.readOutput(out, limit, overflow);
        ended = ended || process.hasEnded(status);
        if (done && ended)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace

TEST(CPlatProcess, FindsExecutableFilesInPathOrder)
{
    StandInPrograms bin;
    StandInPrograms other; // its PATH setting is the later one and wins
    std::filesystem::create_directory(bin.path("sub"));
    bin.add("tool");
    other.add("tool");
    std::ofstream(other.path("plain")) << "not executable\n";
    std::filesystem::create_directory(bin.path("dir"));
    // The folder gets execute bits so that only its being a folder can make lookup refuse it.
    chmod(bin.path("dir").c_str(), 0755);
    bin.add("onlyfirst");

    ScopedEnv env;
    // PATH begins with two empty entries and bin's folder has a trailing slash. The "tool" case
    // expects bin.path("tool") exactly, so empty entries must be skipped and the join must not
    // double the slash.
    env.set("PATH", "::" + bin.root() + "/:" + other.root());
    struct Case {
        std::string name;
        std::string found;
    } const cases[] = {
        {"tool", bin.path("tool")}, // first folder wins; "//" avoided
        {"onlyfirst", bin.path("onlyfirst")},
        {"plain", ""}, // not executable
        {"dir", ""},   // a folder
        {"missing", ""},
        {"", ""},
        {other.path("tool"), other.path("tool")}, // a path is not looked up
        {other.path("plain"), ""},
    };
    // A name holding a slash is taken as a path and only checked for being executable, never
    // searched in PATH.
    for (auto const& c : cases)
        EXPECT_EQ(CPlatProcess::findProgram(c.name), c.found) << c.name;

    // With PATH unset nothing is found, even a program that exists in bin.
    env.unset("PATH");
    EXPECT_EQ(CPlatProcess::findProgram("tool"), "");
}

TEST(CPlatProcess, ArgumentsReachTheProgramAsGivenAndNoShellRuns)
{
    StandInPrograms bin;
    bin.add("echoer", "answer\n", 3);
    std::string const marker = bin.path("ran-a-shell");
    // Each argument holds something a shell would expand, split or act on. These include command
    // substitution, backticks, separators, quotes, an empty string and non-ASCII text. The child
    // must receive them byte for byte, and the marker file must never appear.
    std::vector<std::string> const args = {
        "two words", "$(touch " + marker + ")", "`touch " + marker + "`", ";touch " + marker, "a&b|c>d", "'\"\\", "",
        "é\t𝄞"};
    std::vector<std::string> argv = {"echoer"};
    argv.insert(argv.end(), args.begin(), args.end());

    CPlatProcess process;
    std::string error;
    ASSERT_TRUE(process.start(argv, CPlatProcess::Output::Capture, error)) << error;
    EXPECT_TRUE(process.isStarted());
    std::string out;
    int status = 0;
    bool overflow = false;
    ASSERT_TRUE(finish(process, out, status, overflow));
    EXPECT_EQ(out, "answer\n");
    EXPECT_FALSE(overflow);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(bin.args("echoer"), args);
    EXPECT_FALSE(std::filesystem::exists(marker));
    // The child has already ended here. noChildLeft checks that no child of this process is left
    // unreaped.
    process.release(false);
    EXPECT_TRUE(noChildLeft());
}

TEST(CPlatProcess, RefusesWhatCannotStart)
{
    StandInPrograms bin;
    // Its interpreter does not exist, so exec fails in the child, and start must report that
    // failure instead of succeeding.
    std::ofstream(bin.path("broken")) << "#!/nonexistent/interpreter\n";
    chmod(bin.path("broken").c_str(), 0755);
    bin.add("fine");

    CPlatProcess process;
    std::string error;
    // Three refusals, each with its own message: an empty argument list, a name not in PATH, and a
    // program that cannot be executed.
    EXPECT_FALSE(process.start({}, CPlatProcess::Output::Discard, error));
    EXPECT_EQ(error, "no program named");
    EXPECT_FALSE(process.start({"absent"}, CPlatProcess::Output::Discard, error));
    EXPECT_EQ(error, "absent is not installed (not found in PATH)");
    EXPECT_FALSE(process.start({"broken"}, CPlatProcess::Output::Capture, error));
    EXPECT_NE(error.find("could not be started"), std::string::npos) << error;
    EXPECT_FALSE(process.isStarted());

    ASSERT_TRUE(process.start({"fine"}, CPlatProcess::Output::Discard, error)) << error;
    // A second start while a child is running is refused.
    EXPECT_FALSE(process.start({"fine"}, CPlatProcess::Output::Discard, error));
    EXPECT_EQ(error, "a program is already running");
    std::string out;
    int status = -5;
    bool overflow = false;
    ASSERT_TRUE(finish(process, out, status, overflow));
    // With Output::Discard nothing reaches out.
    EXPECT_EQ(out, ""); // nothing captured
    EXPECT_EQ(status, 0);
    process.release(false);
    EXPECT_TRUE(noChildLeft());
}

TEST(CPlatProcess, OutputBeyondTheLimitIsDrainedAndFlagged)
{
    StandInPrograms bin;
    // 100000 bytes against a limit of 1000: the first 1000 are kept and overflow is set. The rest
    // must still be read and dropped, or the child could block on a full pipe and never exit.
    bin.add("talker", std::string(100000, 'x'));
    CPlatProcess process;
    std::string error;
    ASSERT_TRUE(process.start({"talker"}, CPlatProcess::Output::Capture, error)) << error;
    std::string out;
    int status = -5;
    bool overflow = false;
    ASSERT_TRUE(finish(process, out, status, overflow, 1000));
    EXPECT_EQ(out, std::string(1000, 'x'));
    EXPECT_TRUE(overflow);
    EXPECT_EQ(status, 0); // the pipe never filled up and held it
    process.release(false);
    EXPECT_TRUE(noChildLeft());
}

TEST(CPlatProcess, TheChildGetsNoOtherDescriptorOfOurs)
{
    StandInPrograms bin;
    // This descriptor lacks close-on-exec and is copied to 57. The script tests /dev/fd/57, so
    // start must close extra descriptors in the child itself.
    int const fd = open("/dev/null", O_RDONLY); // without close-on-exec
    ASSERT_GE(fd, 0);
    ASSERT_EQ(dup2(fd, 57), 57);
    std::ofstream out(bin.path("fds"));
    // read fails on empty input, so " stdin" would be printed only if the child's standard input
    // carried data.
    out << "#!/bin/sh\nif [ -e /dev/fd/57 ]; then printf leaked; else printf clean; fi\n"
        << "read line && printf ' stdin'\n";
    out.close();
    chmod(bin.path("fds").c_str(), 0755);

    CPlatProcess process;
    std::string error;
    ASSERT_TRUE(process.start({"fds"}, CPlatProcess::Output::Capture, error)) << error;
    std::string text;
    int status = -5;
    bool overflow = false;
    ASSERT_TRUE(finish(process, text, status, overflow));
    // Closed only after the child ended, so descriptor 57 was open for the child's whole run.
    close(57);
    close(fd);
    EXPECT_EQ(text, "clean"); // and standard input was empty
    process.release(false);
    EXPECT_TRUE(noChildLeft());
}

TEST(CPlatProcess, ReleaseEndsARunningChildAndReapsIt)
{
    StandInPrograms bin;
    bin.add("slow", "late", 0, 30);
    CPlatProcess process;
    std::string error;
    ASSERT_TRUE(process.start({"slow"}, CPlatProcess::Output::Capture, error)) << error;
    int status = 0;
    EXPECT_FALSE(process.hasEnded(status));
    auto const started = std::chrono::steady_clock::now();
    // The elapsed-time check shows release(true) ended the running child instead of waiting for it
    // to finish by itself.
    process.release(true);
    EXPECT_FALSE(process.isStarted());
    EXPECT_TRUE(noChildLeft());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    // Nothing is left queued with the reaper after release.
    EXPECT_EQ(CPlatChildReaper::instance().getPendingCount(), 0);

    // The object is free for the next child.
    bin.add("quick");
    // A successful start shows that release left the object reusable.
    ASSERT_TRUE(process.start({"quick"}, CPlatProcess::Output::Discard, error)) << error;
}

TEST(CPlatURLLauncher, TheAddressIsXdgOpensOneArgumentAndTheChildIsReaped)
{
    StandInPrograms bin;
    bin.add("xdg-open");
    std::string const marker = bin.path("x");
    // The address mixes shell syntax with URL text. open must pass it unchanged as the only
    // argument to xdg-open.
    std::string const address = "http://a.example/?q=$(touch%20" + marker + ");y&z`touch " + marker + "`";
    std::string error;
    ASSERT_TRUE(CPlatURLLauncher::open(address, error)) << error;
    // Checked right after open returns, so the xdg-open child was already reaped by then.
    EXPECT_TRUE(noChildLeft());
    EXPECT_EQ(bin.args("xdg-open"), std::vector<std::string>{address});
    EXPECT_FALSE(std::filesystem::exists(marker));

    std::filesystem::remove(bin.path("xdg-open"));
    EXPECT_FALSE(CPlatURLLauncher::open(address, error));
    EXPECT_EQ(error, "xdg-open is not installed (not found in PATH)");
}
