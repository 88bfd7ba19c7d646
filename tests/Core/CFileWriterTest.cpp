/*
 * Exercises CFileWriter in its plain rewrite and append modes, in openReplace mode and with the
 * "-" and "-e" names for standard output and standard error, and checks the exact error texts for
 * failed open, write, flush and replace. In openReplace mode, writes go to a temporary file that
 * is put over the target only on commit or close. Each test works in its own TempDir, so a
 * directory listing shows whether a temporary file was left behind. Every writer call returns an
 * error code that is 0 on success; errorMessage and errorLines turn a failure into its text.
 */
#include "Core/CFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Core/FileTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class FileWriterTest : public ::testing::Test {
protected:
    TempDir dir;
    // This initialiser uses dir, which works only because dir is declared first and so is
    // constructed first.
    std::string target = dir.path("target.bin");
};

TEST_F(FileWriterTest, RewriteEmptiesAndAppendAppends)
{
    writeFile(target, "old contents");
    CFileWriter writer;
    ASSERT_EQ(writer.open(target.c_str(), false), 0);
    ASSERT_EQ(writer.write("new", 3), 0);
    ASSERT_EQ(writer.close(), 0);
    EXPECT_EQ(readFile(target), "new");

    // Append mode keeps the existing bytes, unlike the rewrite open above, which emptied the file.
    ASSERT_EQ(writer.open(target.c_str(), true), 0);
    ASSERT_EQ(writer.setPosition(0), 0);
    ASSERT_EQ(writer.write("er", 2), 0); // append ignores the position
    ASSERT_EQ(writer.close(), 0);
    EXPECT_EQ(readFile(target), "newer");
}

TEST_F(FileWriterTest, OpenFailureNamesTheMode)
{
    std::string missing = dir.path("no/such.bin");
    CFileWriter writer;
    // Each message names the path, the mode and the errno value; openReplace reports "rewriting"
    // like a plain rewrite.
    EXPECT_EQ(errorMessage(writer.open(missing.c_str(), false)),
              "Unable to open file '" + missing + "' for rewriting (error " + std::to_string(ENOENT) + ").");
    EXPECT_EQ(errorMessage(writer.open(missing.c_str(), true)),
              "Unable to open file '" + missing + "' for appending (error " + std::to_string(ENOENT) + ").");
    EXPECT_EQ(errorMessage(writer.openReplace(missing.c_str())),
              "Unable to open file '" + missing + "' for rewriting (error " + std::to_string(ENOENT) + ").");
}

TEST_F(FileWriterTest, NewFilesGetMode644)
{
    // Setting umask to 022 makes the expected 0644 independent of the runner's umask; the old mask
    // is put back afterwards.
    mode_t old = umask(022);
    {
        CFileWriter writer;
        ASSERT_EQ(writer.open(target.c_str(), false), 0);
        CFileWriter replacer;
        ASSERT_EQ(replacer.openReplace(dir.path("replaced.bin").c_str()), 0);
        ASSERT_EQ(replacer.commit(), 0);
    }
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(stat(dir.path("replaced.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(FileWriterTest, CountsBelowOneMakeNoSystemCall)
{
    CFileWriter writer; // not open: a system call would fail
    EXPECT_EQ(writer.write(nullptr, 0), 0);
    EXPECT_EQ(writer.write(nullptr, -7), 0);
}

TEST_F(FileWriterTest, WriteErrors)
{
    CFileWriter writer;
    // /dev/full opens normally but every write to it fails with ENOSPC.
    ASSERT_EQ(writer.open("/dev/full", false), 0);
    EXPECT_EQ(errorMessage(writer.write("x", 1)),
              "Unable to write to file '/dev/full' (error " + std::to_string(ENOSPC) + ").");

    // A file size limit makes the system write only part of the bytes.
    pid_t child = fork();
    // A fork keeps the file size limit and the ignored signal confined to the child.
    ASSERT_NE(child, -1);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit returns a short count instead of killing
        // the process.
        signal(SIGXFSZ, SIG_IGN);
        // A 10-byte limit on a new file lets 10 of the 20 bytes through, which produces the
        // "required 20, written 10" message.
        struct rlimit limit = {10, 10};
        setrlimit(RLIMIT_FSIZE, &limit);
        CFileWriter limited;
        // The exit status carries the result: 2 when open fails, 1 for a wrong message, 0 on
        // success; the parent accepts only 0.
        if (limited.open(target.c_str(), false))
            _exit(2);
        std::string message = errorMessage(limited.write("01234567890123456789", 20));
        // _exit skips destructors and exit handlers, so the child does not run the fixture's
        // cleanup or the framework's exit reporting.
        _exit(message == "Unable to write to file '" + target + "' (required 20 bytes, written 10 bytes)." ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Runs body with the given standard descriptor redirected into a pipe;
// returns what was written to it.
template <class Body> std::string captureStandard(int fd, Body body)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return "<no pipe>";
    // Flushing every stdio stream first keeps output buffered before the redirect out of the pipe.
    fflush(nullptr);
    int saved = dup(fd);
    dup2(pipeFds[1], fd);
    // Closing this copy leaves fd as the only write end, so once fd is restored the read loop
    // below reaches end of file.
    close(pipeFds[1]);
    body();
    dup2(saved, fd);
    close(saved);
    std::string text;
    char buffer[256];
    // Nothing reads until body returns, so body's output has to fit in the pipe buffer.
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    close(pipeFds[0]);
    return text;
}

TEST_F(FileWriterTest, DashNamesAreStandardStreamsThatStayOpen)
{
    std::string flushMessage;
    // An ASSERT inside the lambda only returns from the lambda, not from the test.
    std::string out = captureStandard(1, [&] {
        CFileWriter writer;
        ASSERT_EQ(writer.open("-", false), 0);
        EXPECT_EQ(writer.getDescriptor(), 1);
        EXPECT_EQ(toStd(writer.getName()), "stdout");
        ASSERT_EQ(writer.write("to stdout", 9), 0);
        flushMessage = errorMessage(writer.flush()); // a pipe cannot be synced
        ASSERT_EQ(writer.close(), 0);
        // F_GETFD succeeding on descriptor 1 shows close left standard output open.
        EXPECT_NE(fcntl(1, F_GETFD), -1);
    });
    EXPECT_EQ(out, "to stdout");
    // The flush syncs the descriptor, and syncing a pipe fails with EINVAL.
    EXPECT_EQ(flushMessage, "Unable to flush data to file 'stdout' (error " + std::to_string(EINVAL) + ").");

    std::string err = captureStandard(2, [] {
        CFileWriter writer;
        ASSERT_EQ(writer.openReplace("-e"), 0); // no temporary file for a stream
        EXPECT_EQ(toStd(writer.getName()), "stderr");
        ASSERT_EQ(writer.write("to stderr", 9), 0);
        ASSERT_EQ(writer.commit(), 0);
        EXPECT_NE(fcntl(2, F_GETFD), -1);
    });
    EXPECT_EQ(err, "to stderr");
}

TEST_F(FileWriterTest, ReplaceTakesEffectOnlyOnCommit)
{
    writeFile(target, "old");
    CFileWriter writer;
    ASSERT_EQ(writer.openReplace(target.c_str()), 0);
    EXPECT_EQ(toStd(writer.getName()), target);
    ASSERT_EQ(writer.write("new contents", 12), 0);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(dir.list().size(), 2u); // the target and the temporary file
    ASSERT_EQ(writer.commit(), 0);
    EXPECT_FALSE(writer.isOpen());
    EXPECT_EQ(readFile(target), "new contents");
    // Only the target is left, so commit moved the temporary file into place instead of copying
    // it.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"target.bin"});
}

TEST_F(FileWriterTest, ReplaceWithoutCommitLeavesTheOldFile)
{
    writeFile(target, "old");
    {
        CFileWriter writer;
        ASSERT_EQ(writer.openReplace(target.c_str()), 0);
        ASSERT_EQ(writer.write("partial", 7), 0);
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"target.bin"});

    CFileWriter writer;
    ASSERT_EQ(writer.openReplace(target.c_str()), 0);
    writer.discard();
    EXPECT_FALSE(writer.isOpen());
    ASSERT_EQ(writer.openReplace(target.c_str()), 0);
    ASSERT_EQ(writer.open(target.c_str(), true), 0); // reopening drops the replacement too
    EXPECT_EQ(dir.list(), std::vector<std::string>{"target.bin"});
}

TEST_F(FileWriterTest, ReplaceKeepsPermissions)
{
    writeFile(target, "old");
    // The replacement takes the old file's 0600, where a newly created file gets 0644 as shown
    // above; committing with no writes leaves the target empty.
    chmod(target.c_str(), 0600);
    CFileWriter writer;
    ASSERT_EQ(writer.openReplace(target.c_str()), 0);
    ASSERT_EQ(writer.commit(), 0);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(target), "");
}

TEST_F(FileWriterTest, CloseFinishesAReplacement)
{
    writeFile(target, "old");
    {
        CFileWriter writer;
        ASSERT_EQ(writer.openReplace(target.c_str()), 0);
        ASSERT_EQ(writer.write("new", 3), 0);
        ASSERT_EQ(writer.close(), 0);
        EXPECT_FALSE(writer.isOpen());
        EXPECT_FALSE(writer.isReplacing());
    }
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"target.bin"});

    // A replacement that cannot be put in place is reported by close too.
    std::string folder = dir.path("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    CFileWriter writer;
    // openReplace on a folder succeeds because only the temporary file is created; the failure
    // shows up when the replacement is put in place.
    ASSERT_EQ(writer.openReplace(folder.c_str()), 0);
    EXPECT_EQ(errorMessage(writer.close()),
              "Unable to replace file '" + folder + "' (error " + std::to_string(EISDIR) + ").");
    // The two entries are target.bin and the folder, so close also removed the temporary file.
    EXPECT_EQ(dir.list().size(), 2u);
}

TEST_F(FileWriterTest, FailedCommitRemovesTheTemporaryFile)
{
    // A folder cannot be replaced by a file.
    std::string folder = dir.path("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    CFileWriter writer;
    ASSERT_EQ(writer.openReplace(folder.c_str()), 0);
    ASSERT_EQ(writer.write("x", 1), 0);
    // The first line names the replace failure; the second line's text is not checked here.
    auto lines = errorLines(writer.commit());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Unable to replace file '" + folder + "' (error " + std::to_string(EISDIR) + ").");
    // No target.bin was written in this test, so the folder alone means the temporary file is
    // gone.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"folder"});
    EXPECT_FALSE(writer.isOpen());
}

} // namespace
