// Locking, truncation and hand-over; the lock tests need a second process
// because the record locks belong to the process.
#include "Core/Streams/CFileBase.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "Core/FileTestSupport.h"
#include "Core/Streams/CFileReader.h"
#include "Core/Streams/CFileWriter.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// What a second process finds when it tries the lock once.
enum LockProbe { Taken = 0, Busy = 1, ProbeFailed = 2 };

// Forks a child that opens the file afresh and tries the lock once without waiting, then reports
// through its exit status; the child's exit releases anything it took, so a probe never leaves the
// file locked.
LockProbe probeLock(const std::string& path)
{
    pid_t child = fork();
    if (child == 0) {
        int fd = open(path.c_str(), O_RDWR);
        if (fd == -1)
            _exit(ProbeFailed);
        // The fresh descriptor sits at offset 0 and a length of 0 runs to the end, so this asks
        // for the whole file.
        if (lockf(fd, F_TLOCK, 0) == 0)
            _exit(Taken);
        _exit(errno == EAGAIN || errno == EACCES ? Busy : ProbeFailed);
    }
    int status = 0;
    // A failed fork or wait, or a child ended by a signal, counts as ProbeFailed rather than being
    // read as Taken, which is 0.
    if (child == -1 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return ProbeFailed;
    return static_cast<LockProbe>(WEXITSTATUS(status));
}

// A second process that holds the whole-file lock from construction until
// release() or, with holdMs, until that time has passed.
class LockHolder {
public:
    // The ready pipe carries the child's 'y' or 'n' back; the command pipe keeps a child with no
    // holdMs waiting until release() closes it.
    LockHolder(const std::string& path, int holdMs = -1)
    {
        int ready[2];
        // If either pipe fails, no child exists and holding stays false, which each test asserts
        // before going on.
        if (pipe(ready) != 0 || pipe(command) != 0)
            return;
        child = fork();
        if (child == 0) {
            close(ready[0]);
            close(command[1]);
            int fd = open(path.c_str(), O_RDWR);
            char ok = fd != -1 && lockf(fd, F_LOCK, 0) == 0 ? 'y' : 'n';
            if (write(ready[1], &ok, 1) != 1)
                _exit(1);
            if (holdMs >= 0)
                usleep(holdMs * 1000);
            else
                (void)!read(command[0], &ok, 1);
            _exit(0); // ending the process releases the lock
        }
        // Closing the unused ends matters: with ready[1] closed here, a child that dies before
        // writing gives end of file instead of a read that never returns.
        close(ready[1]);
        close(command[0]);
        char ok = 0;
        // Returns only after the child's answer, so when holding is true the lock is already in
        // place.
        holding = read(ready[0], &ok, 1) == 1 && ok == 'y';
        close(ready[0]);
    }
    ~LockHolder() { release(); }
    void release()
    {
        if (child <= 0)
            return;
        // Closing the write end gives the waiting child end of file; waitpid then makes sure the
        // lock is gone before returning, and child 0 turns a second call into nothing.
        close(command[1]);
        waitpid(child, nullptr, 0);
        child = 0;
    }
    bool holding = false;

private:
    pid_t child = 0;
    int command[2] = {-1, -1};
};

class FileBaseTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string data = dir.path("data.bin");
    // Each test starts from a fresh 300-byte file of 'a'.
    void SetUp() override { writeFile(data, std::string(300, 'a')); }
};

TEST_F(FileBaseTest, LockTakenKeepsPositionAndHoldsOtherProcessesOffUntilClose)
{
    CFileReader reader;
    // Opened read-write, since a lock on a read-only descriptor fails with EBADF as a later test
    // shows.
    ASSERT_EQ(reader.open(data.c_str(), true), 0);
    ASSERT_EQ(reader.setPosition(42), 0);
    bool taken = false;
    // The second argument is the wait limit in milliseconds and the third the pause between
    // attempts, as the timeout messages below show.
    ASSERT_EQ(reader.lock(taken, 0, 10), 0);
    EXPECT_TRUE(taken);
    EXPECT_TRUE(reader.isLocked());
    long long position = 0;
    ASSERT_EQ(reader.getPosition(position), 0);
    EXPECT_EQ(position, 42);

    EXPECT_EQ(probeLock(data), Busy);
    ASSERT_EQ(reader.close(), 0);
    EXPECT_FALSE(reader.isLocked());
    EXPECT_EQ(probeLock(data), Taken);
}

TEST_F(FileBaseTest, LockHeldElsewhere)
{
    LockHolder holder(data);
    ASSERT_TRUE(holder.holding);
    CFileReader reader;
    ASSERT_EQ(reader.open(data.c_str(), true), 0);

    bool taken = true;
    EXPECT_EQ(reader.lock(taken, 0, 10), 0); // one attempt: no error
    EXPECT_FALSE(taken);
    EXPECT_FALSE(reader.isLocked());

    taken = true;
    auto start = std::chrono::steady_clock::now();
    auto lines = errorLines(reader.lock(taken, 250, 10));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(taken);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Lock wait timeout after 0.250 seconds.");
    // The full limit of 250 ms passed before the timeout was reported.
    EXPECT_GE(waited, std::chrono::milliseconds(250));

    // Pause below 1 ms only yields; still a timeout, not a lock.
    EXPECT_EQ(errorMessage(reader.lock(taken, 20, 0)), "Lock wait timeout after 0.020 seconds.");
}

TEST_F(FileBaseTest, WaitingWithoutTimeoutEndsWhenTheHolderLetsGo)
{
    // This holder lets go by itself after 150 ms; the wait with -1 has no limit and must end by
    // taking the lock.
    LockHolder holder(data, 150);
    ASSERT_TRUE(holder.holding);
    CFileReader reader;
    ASSERT_EQ(reader.open(data.c_str(), true), 0);
    bool taken = false;
    ASSERT_EQ(reader.lock(taken, -1, 5), 0);
    EXPECT_TRUE(taken);
    EXPECT_EQ(probeLock(data), Busy);
}

TEST_F(FileBaseTest, LockErrorOnReadOnlyDescriptorRestoresPosition)
{
    CFileReader reader;
    ASSERT_EQ(reader.open(data.c_str(), false), 0);
    ASSERT_EQ(reader.setPosition(7), 0);
    bool taken = true;
    auto lines = errorLines(reader.lock(taken, 0, 10));
    ASSERT_EQ(lines.size(), 3u); // message, lockInner, lock
    EXPECT_EQ(lines[0], "Unable to lock file '" + data + "' (" + std::string(std::strerror(EBADF)) + ").");
    EXPECT_FALSE(taken);
    long long position = 0;
    ASSERT_EQ(reader.getPosition(position), 0);
    // The position set before the failed lock is back at 7.
    EXPECT_EQ(position, 7);
}

TEST_F(FileBaseTest, TruncateNeedsWritableFile)
{
    CFileReader reader;
    ASSERT_EQ(reader.open(data.c_str(), false), 0);
    EXPECT_EQ(errorMessage(reader.truncate()), "Unable to truncate file '" + data + "' - file is not writable.");

    // Reopening the same reader read-write; truncate cuts at the current position, so 300 bytes
    // become 120.
    ASSERT_EQ(reader.open(data.c_str(), true), 0);
    ASSERT_EQ(reader.setPosition(120), 0);
    ASSERT_EQ(reader.truncate(), 0);
    long long size = 0;
    ASSERT_EQ(reader.getSize(size), 0);
    EXPECT_EQ(size, 120);
}

TEST_F(FileBaseTest, InheritRefusesClosedAndReadOnlyFiles)
{
    CFileReader closed;
    CFileWriter writer;
    auto lines = errorLines(writer.inherit(closed));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Unable to inherit file - file not open.");

    CFileReader readOnly;
    ASSERT_EQ(readOnly.open(data.c_str(), false), 0);
    EXPECT_EQ(errorMessage(writer.inherit(readOnly)), "Unable to inherit file '" + data + "' - file is not writable.");
    // A refused hand-over leaves the giver open and the taker closed.
    EXPECT_TRUE(readOnly.isOpen());
    EXPECT_FALSE(writer.isOpen());
}

// Only a writer can finish a replacement, so only a writer may take one over.
TEST_F(FileBaseTest, InheritOfAReplacementNeedsAWriter)
{
    CFileWriter giver;
    ASSERT_EQ(giver.openReplace(data.c_str()), 0);
    CFileReader reader;
    EXPECT_EQ(errorMessage(reader.inherit(giver)),
              "Unable to inherit file '" + data + "' - only a file writer can finish its replacement.");
    EXPECT_TRUE(giver.isOpen());
    EXPECT_TRUE(giver.isReplacing());
    EXPECT_FALSE(reader.isOpen());

    CFileWriter taker;
    ASSERT_EQ(taker.inherit(giver), 0);
    EXPECT_FALSE(giver.isReplacing());
    EXPECT_TRUE(taker.isReplacing());
    ASSERT_EQ(taker.write("b", 1), 0);
    // Until commit the target keeps its 300 bytes; after it the one written byte replaces them and
    // no temporary file remains.
    EXPECT_EQ(readFile(data), std::string(300, 'a'));
    ASSERT_EQ(taker.commit(), 0);
    EXPECT_EQ(readFile(data), "b");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"data.bin"});
}

// The read-modify-write cycle: read and lock, hand over, rewrite, cut.
TEST_F(FileBaseTest, InheritedDescriptorRewritesLockedFile)
{
    CFileReader reader;
    ASSERT_EQ(reader.open(data.c_str(), true), 0);
    bool taken = false;
    ASSERT_EQ(reader.lock(taken, 1000, 10), 0);
    ASSERT_TRUE(taken);
    char buffer[300];
    // Reads all 300 bytes, so the reader stands at the end before the hand-over.
    ASSERT_EQ(reader.read(buffer, 300), 0);

    CFileWriter writer;
    ASSERT_EQ(writer.inherit(reader), 0);
    EXPECT_FALSE(reader.isOpen());
    EXPECT_EQ(toStd(reader.getName()), "");
    EXPECT_EQ(toStd(writer.getName()), data);
    EXPECT_TRUE(writer.isLocked());
    long long position = -1;
    ASSERT_EQ(writer.getPosition(position), 0);
    // The writer starts at position 0, not where the reader stopped.
    EXPECT_EQ(position, 0);

    ASSERT_EQ(reader.close(), 0); // the giver closes nothing
    EXPECT_EQ(probeLock(data), Busy);

    ASSERT_EQ(writer.write(std::string(100, 'b').data(), 100), 0);
    // Truncating at 100 drops the 200 old bytes past what was written.
    ASSERT_EQ(writer.truncate(), 0);
    ASSERT_EQ(writer.close(), 0);
    EXPECT_EQ(readFile(data), std::string(100, 'b'));
    // Only the writer's close gives the lock back.
    EXPECT_EQ(probeLock(data), Taken);
}

} // namespace
