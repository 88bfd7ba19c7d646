#include "Core/Streams/CFileWriter.h"

#include <algorithm>
#include <functional>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include "Core/FileTestSupport.h"

using namespace ziq;
using namespace ziqtest;

// Every fsync() of the libraries comes here (the executable links with
// --wrap=fsync): a test can see what was synced, and when.
extern "C" int __real_fsync(int fd);
namespace {
std::function<void(int fd)> fileWriterOnSync;
} // namespace
extern "C" int __wrap_fsync(int fd)
{
    if (fileWriterOnSync)
        fileWriterOnSync(fd);
    return __real_fsync(fd);
}

namespace {

class FileWriterTest : public ::testing::Test {
protected:
    TempDir dir;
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
    EXPECT_EQ(errorMessage(writer.open(missing.c_str(), false)),
              "Unable to open file '" + missing + "' for rewriting (" + std::string(std::strerror(ENOENT)) + ").");
    EXPECT_EQ(errorMessage(writer.open(missing.c_str(), true)),
              "Unable to open file '" + missing + "' for appending (" + std::string(std::strerror(ENOENT)) + ").");
    EXPECT_EQ(errorMessage(writer.openReplace(missing.c_str())),
              "Unable to open file '" + missing + "' for rewriting (" + std::string(std::strerror(ENOENT)) + ").");
}

TEST_F(FileWriterTest, NewFilesGetMode644)
{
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

// A file the user asked for gets 0666 less the umask, as other programs
// create theirs, by either open and through the temporary file; stored data
// keeps 0644 less the umask.
TEST_F(FileWriterTest, NewFilesGetTheirModeLessTheUmask)
{
    struct Case {
        mode_t mask;
        int mode;
        mode_t expected;
    } const cases[] = {
        {002, CFileWriter::UserFileMode, 0664},   {022, CFileWriter::UserFileMode, 0644},
        {077, CFileWriter::UserFileMode, 0600},   {002, CFileWriter::StoredFileMode, 0644},
        {027, CFileWriter::StoredFileMode, 0640},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.mask) + " " + std::to_string(c.mode));
        std::string const opened = dir.path("opened.bin");
        std::string const replaced = dir.path("replaced.bin");
        mode_t const old = umask(c.mask);
        mode_t temporary = 0;
        {
            CFileWriter writer;
            EXPECT_EQ(writer.open(opened.c_str(), false, c.mode), 0);
            CFileWriter replacer;
            EXPECT_EQ(replacer.openReplace(replaced.c_str(), CFileWriter::ESpecialTarget::Wait, c.mode), 0);
            struct stat st;
            EXPECT_EQ(fstat(replacer.getDescriptor(), &st), 0);
            temporary = st.st_mode & 0777;
            EXPECT_EQ(replacer.commit(), 0);
        }
        umask(old);
        struct stat st;
        ASSERT_EQ(stat(opened.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.expected);
        ASSERT_EQ(stat(replaced.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.expected);
        EXPECT_EQ(temporary, c.expected);
        std::remove(opened.c_str());
        std::remove(replaced.c_str());
    }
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
    ASSERT_EQ(writer.open("/dev/full", false), 0);
    EXPECT_EQ(errorMessage(writer.write("x", 1)),
              "Unable to write to file '/dev/full' (" + std::string(std::strerror(ENOSPC)) + ").");

    // A file size limit makes the system write only part of the bytes; the
    // rest is tried again and the limit is the reason given.
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {10, 10};
        setrlimit(RLIMIT_FSIZE, &limit);
        CFileWriter limited;
        if (limited.open(target.c_str(), false))
            _exit(2);
        std::string message = errorMessage(limited.write("01234567890123456789", 20));
        _exit(message == "Unable to write to file '" + target + "' (" + std::strerror(EFBIG) + ")." ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Runs body with the given standard descriptor redirected into a pipe;
// returns what was written to it.
template <class Body>
std::string captureStandard(int fd, Body body)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return "<no pipe>";
    fflush(nullptr);
    int saved = dup(fd);
    dup2(pipeFds[1], fd);
    close(pipeFds[1]);
    body();
    dup2(saved, fd);
    close(saved);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    close(pipeFds[0]);
    return text;
}

TEST_F(FileWriterTest, DashNamesAreStandardStreamsThatStayOpen)
{
    std::string flushMessage;
    std::string out = captureStandard(1, [&] {
        CFileWriter writer;
        ASSERT_EQ(writer.open("-", false), 0);
        EXPECT_EQ(writer.getDescriptor(), 1);
        EXPECT_EQ(toStd(writer.getName()), "stdout");
        ASSERT_EQ(writer.write("to stdout", 9), 0);
        flushMessage = errorMessage(writer.flush()); // a pipe cannot be synced
        ASSERT_EQ(writer.close(), 0);
        EXPECT_NE(fcntl(1, F_GETFD), -1);
    });
    EXPECT_EQ(out, "to stdout");
    EXPECT_EQ(flushMessage, "Unable to flush data to file 'stdout' (" + std::string(std::strerror(EINVAL)) + ").");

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

    // A replacement that cannot be put in place (a folder made meanwhile
    // under the name) is reported by close too.
    std::string folder = dir.path("folder");
    CFileWriter writer;
    ASSERT_EQ(writer.openReplace(folder.c_str()), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    EXPECT_EQ(errorMessage(writer.close()),
              "Unable to replace file '" + folder + "' (" + std::string(std::strerror(EISDIR)) + ").");
    EXPECT_EQ(dir.list().size(), 2u);
}

// Runs body as an ordinary user in a child process; its result is the exit code.
template <class Body>
int asOrdinaryUser(Body body)
{
    pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(99);
        _exit(body());
    }
    int status = 0;
    if (child == -1 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST_F(FileWriterTest, ReplaceRefusesAWriteProtectedTarget)
{
    writeFile(target, "protected");
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    std::string expected =
        "Unable to open file '" + target + "' for rewriting (" + std::string(std::strerror(EACCES)) + ").";

    CFileWriter writer;
    auto lines = errorLines(writer.openReplace(target.c_str()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], expected);
    EXPECT_FALSE(writer.isOpen());
    EXPECT_EQ(readFile(target), "protected");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"target.bin"});

    // The plain writer says the same where permissions bind.
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(dir.root().c_str(), 0777), 0);
        int result = asOrdinaryUser([&] {
            CFileWriter plain;
            CFileWriter replacing;
            bool same = errorMessage(plain.open(target.c_str(), false)) == expected &&
                        errorMessage(replacing.openReplace(target.c_str())) == expected;
            return same ? 0 : 1;
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(readFile(target), "protected");
    }

    // A writable target is replaced as before.
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    ASSERT_EQ(writer.openReplace(target.c_str()), 0);
    ASSERT_EQ(writer.commit(), 0);
    EXPECT_EQ(readFile(target), "");
}

TEST_F(FileWriterTest, ReplaceWorksForTheLongestNames)
{
    for (size_t length : {240u, 255u}) {
        std::string longName = dir.path(std::string(length - 4, 'n') + ".bin");
        writeFile(longName, "old");
        CFileWriter writer;
        ASSERT_EQ(writer.openReplace(longName.c_str()), 0) << length;
        ASSERT_EQ(writer.write("new", 3), 0);
        ASSERT_EQ(writer.commit(), 0) << length;
        EXPECT_EQ(readFile(longName), "new") << length;
        ASSERT_EQ(unlink(longName.c_str()), 0);
    }
    EXPECT_TRUE(dir.list().empty());
}

TEST_F(FileWriterTest, ReplaceThroughASymbolicLinkKeepsTheLink)
{
    ASSERT_EQ(mkdir(dir.path("store").c_str(), 0755), 0);
    std::string real = dir.path("store/real.bin");
    writeFile(real, "old");
    ASSERT_EQ(symlink("store/real.bin", target.c_str()), 0);
    // A link to a link, and one whose file does not exist yet.
    std::string second = dir.path("second.lnk");
    ASSERT_EQ(symlink("target.bin", second.c_str()), 0);
    std::string dangling = dir.path("dangling.lnk");
    ASSERT_EQ(symlink("store/later.bin", dangling.c_str()), 0);

    struct Case {
        std::string link;
        std::string file;
    };
    for (auto const& c : {Case{target, real}, Case{second, real}, Case{dangling, dir.path("store/later.bin")}}) {
        CFileWriter writer;
        ASSERT_EQ(writer.openReplace(c.link.c_str()), 0) << c.link;
        EXPECT_EQ(toStd(writer.getName()), c.link);
        ASSERT_EQ(writer.write("new", 3), 0);
        ASSERT_EQ(writer.commit(), 0) << c.link;
        struct stat st;
        ASSERT_EQ(lstat(c.link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.link;
        EXPECT_EQ(readFile(c.file), "new") << c.link;
        writeFile(c.file, "old");
    }

    // A loop of links is refused before anything is written.
    std::string loop = dir.path("loop.lnk");
    ASSERT_EQ(symlink("loop.lnk", loop.c_str()), 0);
    CFileWriter writer;
    EXPECT_EQ(errorMessage(writer.openReplace(loop.c_str())),
              "Unable to open file '" + loop + "' for rewriting (" + std::string(std::strerror(ELOOP)) + ").");

    auto names = dir.list();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dangling.lnk", "loop.lnk", "second.lnk", "store", "target.bin"}));
    std::filesystem::directory_iterator store(dir.path("store")), end;
    EXPECT_EQ(std::distance(store, end), 2);
}

// Only regular files are replaced: a FIFO or a device (or a link to one) is
// written in place and stays what it is; a folder is refused at once.
TEST_F(FileWriterTest, ReplaceWritesOtherKindsOfFilesInPlace)
{
    std::string fifo = dir.path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string link = dir.path("pipe.lnk");
    ASSERT_EQ(symlink("pipe", link.c_str()), 0);
    for (auto const mode : {CFileWriter::ESpecialTarget::Wait, CFileWriter::ESpecialTarget::NoWait})
        for (std::string const& name : {fifo, link}) {
            SCOPED_TRACE(name + (mode == CFileWriter::ESpecialTarget::Wait ? "" : ", no wait"));
            int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_NE(reader, -1);
            CFileWriter writer;
            ASSERT_EQ(writer.openReplace(name.c_str(), mode), 0);
            EXPECT_FALSE(writer.isReplacing());
            ASSERT_EQ(writer.write("abc", 3), 0);
            ASSERT_EQ(writer.commit(), 0);
            char got[8] = {};
            EXPECT_EQ(::read(reader, got, sizeof got), 3);
            EXPECT_STREQ(got, "abc");
            ::close(reader);
            struct stat st;
            ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
            ASSERT_EQ(lstat(link.c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        }

    // A null device of our own where the system lets us make one.
    std::string device = dir.path("null");
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        CFileWriter writer;
        ASSERT_EQ(writer.openReplace(device.c_str()), 0);
        ASSERT_EQ(writer.write("abc", 3), 0);
        ASSERT_EQ(writer.close(), 0);
        struct stat st;
        ASSERT_EQ(lstat(device.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        unlink(device.c_str());
    }

    std::string folder = dir.path("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    CFileWriter writer;
    EXPECT_EQ(errorMessage(writer.openReplace(folder.c_str())),
              "Unable to open file '" + folder + "' for rewriting (" + std::string(std::strerror(EISDIR)) + ").");

    auto names = dir.list();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "pipe", "pipe.lnk"}));
}

// A pipe named through the descriptor folders: their links read "pipe:[N]",
// no file name, and only the kernel leads from the name to the pipe.
TEST_F(FileWriterTest, ReplaceWritesAnAnonymousPipeInPlace)
{
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
    std::string const fd = std::to_string(ends[1]);
    for (std::string const& name : {"/proc/self/fd/" + fd, "/dev/fd/" + fd}) {
        SCOPED_TRACE(name);
        CFileWriter writer;
        ASSERT_EQ(errorMessage(writer.openReplace(name.c_str())), "");
        EXPECT_FALSE(writer.isReplacing());
        ASSERT_EQ(writer.write("abc", 3), 0);
        ASSERT_EQ(writer.close(), 0);
        char got[8] = {};
        EXPECT_EQ(::read(ends[0], got, sizeof got), 3);
        EXPECT_STREQ(got, "abc");
    }
    ::close(ends[0]);
    ::close(ends[1]);
    EXPECT_TRUE(dir.list().empty());
}

// A reader that goes away in the middle of a large block leaves the write
// short; the reason reported is the closed pipe, never a byte count.
TEST_F(FileWriterTest, AReaderClosingInTheMiddleOfABlockGivesTheBrokenPipe)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    auto const oldHandler = signal(SIGPIPE, SIG_IGN);
    std::string const name = "/proc/self/fd/" + std::to_string(ends[1]);
    CFileWriter writer;
    ASSERT_EQ(errorMessage(writer.open(name.c_str(), false)), "");
    ::close(ends[1]);
    std::string message;
    std::thread writing([&] {
        std::vector<char> block(1 << 20, 'x');
        message = errorMessage(writer.write(block.data(), int(block.size())));
    });
    // Once a byte arrives the block is under way, larger than the pipe holds.
    char got[100];
    EXPECT_EQ(::read(ends[0], got, sizeof got), ssize_t(sizeof got));
    ::close(ends[0]);
    writing.join();
    signal(SIGPIPE, oldHandler);
    EXPECT_EQ(message, "Unable to write to file '" + name + "' (" + std::strerror(EPIPE) + ").");
}

TEST_F(FileWriterTest, FailedCommitRemovesTheTemporaryFile)
{
    // A folder made meanwhile under the new name cannot be replaced by a file.
    std::string folder = dir.path("folder");
    CFileWriter writer;
    ASSERT_EQ(writer.openReplace(folder.c_str()), 0);
    ASSERT_EQ(writer.write("x", 1), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    auto lines = errorLines(writer.commit());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Unable to replace file '" + folder + "' (" + std::string(std::strerror(EISDIR)) + ").");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"folder"});
    EXPECT_FALSE(writer.isOpen());
}

// After the rename the folder is synced too, so the new name survives a
// power loss: the folder's sync comes after the file's, and by then the
// target holds the new bytes.
TEST_F(FileWriterTest, CommitSyncsTheFolderAfterTheRename)
{
    writeFile(target, "old");
    std::vector<std::string> syncs;
    fileWriterOnSync = [&](int fd) {
        struct stat st;
        ASSERT_EQ(fstat(fd, &st), 0);
        syncs.push_back(S_ISDIR(st.st_mode) ? "folder, target " + readFile(target) : "file");
    };
    CFileWriter writer;
    ASSERT_EQ(writer.openReplace(target.c_str()), 0);
    ASSERT_EQ(writer.write("new", 3), 0);
    EXPECT_EQ(writer.commit(), 0);
    fileWriterOnSync = nullptr;
    EXPECT_EQ(syncs, (std::vector<std::string>{"file", "folder, target new"}));
}

// Stored data is only ever a regular file: asked to, the writer refuses
// anything else at once and leaves it as it is.
TEST_F(FileWriterTest, ReplaceRefusesOtherKindsOfFilesWhenAsked)
{
    std::string const fifo = dir.path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string const link = dir.path("null.lnk");
    ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
    for (std::string const& name : {fifo, link}) {
        SCOPED_TRACE(name);
        CFileWriter writer;
        EXPECT_EQ(errorMessage(writer.openReplace(name.c_str(), CFileWriter::ESpecialTarget::Refuse)),
                  "Unable to write file '" + name + "' - it is no regular file.");
        EXPECT_FALSE(writer.isOpen());
    }
    auto names = dir.list();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"null.lnk", "pipe"}));
}

// A FIFO the user chose never holds the writer: without a reader it fails
// at once, a reader that takes nothing fails the write after a while, one
// that goes away gives the broken pipe and no signal.
TEST_F(FileWriterTest, ReplaceNeverWaitsOnAFifoWhenAsked)
{
    std::string const fifo = dir.path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto const noWait = CFileWriter::ESpecialTarget::NoWait;
    CFileWriter writer;
    EXPECT_EQ(errorMessage(writer.openReplace(fifo.c_str(), noWait)),
              "Unable to write file '" + fifo + "' - it is a FIFO that no program reads.");

    // More than the pipe holds, and nobody reads it.
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_NE(reader, -1);
    ASSERT_EQ(writer.openReplace(fifo.c_str(), noWait), 0);
    std::vector<char> block(1 << 20, 'x');
    EXPECT_EQ(errorMessage(writer.write(block.data(), int(block.size()))),
              "Unable to write to file '" + fifo + "' (it took no data for 1 seconds).");
    ASSERT_EQ(writer.close(), 0);
    ::close(reader);

    reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_NE(reader, -1);
    ASSERT_EQ(writer.openReplace(fifo.c_str(), noWait), 0);
    ::close(reader);
    // The default action of SIGPIPE would end the test here.
    EXPECT_EQ(errorMessage(writer.write("abc", 3)),
              "Unable to write to file '" + fifo + "' (" + std::strerror(EPIPE) + ").");
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    ASSERT_EQ(writer.close(), 0);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"pipe"});
}

} // namespace
