/*
 * Checks CFileReader against a 14-byte file "0123456789ABCD" made fresh for each test. read needs
 * its whole count while readStreamed takes what is left, and open refuses folders, FIFOs and
 * devices without blocking. Read-write mode creates a missing file, skip stops at the end with the
 * same message shape as CMemoryReader, and "-" stands for standard input. Errors are turned into
 * lines by errorLines and errorMessage; a typical failure gives the message and then a location in
 * CFileReader's source, and the name shown is empty once the reader is closed.
 */
#include "Core/Streams/CFileReader.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Core/FileTestSupport.h"
#include "Core/Streams/CMemoryReader.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class FileReaderTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string data = dir.path("data.bin");
    // Fourteen bytes, so a second read of 10 finds only 4.
    void SetUp() override { writeFile(data, "0123456789ABCD"); }
};

TEST_F(FileReaderTest, ShortEndFailsReadButNotReadStreamed)
{
    CFileReader reader;
    ASSERT_EQ(reader.open(data.c_str(), false), 0);
    char buffer[16] = {};
    ASSERT_EQ(reader.read(buffer, 10), 0);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");

    std::memset(buffer, 0, sizeof buffer);
    // The short read still copies the 4 bytes it found, as the check of ABCD below shows.
    auto lines = errorLines(reader.read(buffer, 10));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Unable to read from file '" + data + "' (required 10 bytes, read 4 bytes).");
    EXPECT_EQ(lines[1].rfind("Sources/Core/Streams/CFileReader", 0), 0u);
    EXPECT_EQ(std::string(buffer, 4), "ABCD");

    ASSERT_EQ(reader.setPosition(10), 0);
    int count = 10;
    // count goes in as the wish and comes back as what was read: 4 here, then 0 at the end,
    // neither an error.
    ASSERT_EQ(reader.readStreamed(buffer, count), 0);
    EXPECT_EQ(count, 4);
    count = 10;
    ASSERT_EQ(reader.readStreamed(buffer, count), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(FileReaderTest, CountsBelowOneMakeNoSystemCall)
{
    // The reader is not open: any system call would fail with EBADF.
    CFileReader reader;
    EXPECT_EQ(reader.read(nullptr, 0), 0);
    EXPECT_EQ(reader.read(nullptr, -1), 0);
    int count = 0;
    EXPECT_EQ(reader.readStreamed(nullptr, count), 0);
    count = -3;
    EXPECT_EQ(reader.readStreamed(nullptr, count), 0);
    // A negative count comes back as given.
    EXPECT_EQ(count, -3);
}

TEST_F(FileReaderTest, ReadErrorNamesCountAndSystemError)
{
    // The reader's descriptor swapped for one opened for writing only.
    std::string data = dir.path("data.bin");
    writeFile(data, "abcdef");
    CFileReader reader;
    ASSERT_EQ(reader.open(data.c_str(), false), 0);
    int writeOnly = ::open(dir.path("other.bin").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_NE(writeOnly, -1);
    // dup2 puts a write-only descriptor under the reader's number, so the reader still counts as
    // open while its reads fail with EBADF.
    ASSERT_EQ(dup2(writeOnly, reader.getDescriptor()), reader.getDescriptor());
    ::close(writeOnly);
    char buffer[4];
    EXPECT_EQ(errorMessage(reader.read(buffer, 4)),
              "Error reading from file '" + data + "', required 4 bytes (" + std::string(std::strerror(EBADF)) + ").");
    int count = 4;
    EXPECT_EQ(errorMessage(reader.readStreamed(buffer, count)).rfind("Error reading from file", 0), 0u);
    // A failed readStreamed leaves count at what was asked.
    EXPECT_EQ(count, 4);
}

// A folder opens on this system but holds no bytes to read: it is refused by
// name, in both modes, and nothing stays open.
TEST_F(FileReaderTest, FolderIsRefusedAsAFolder)
{
    for (bool readWrite : {false, true}) {
        CFileReader reader;
        EXPECT_EQ(errorMessage(reader.open(dir.root().c_str(), readWrite)),
                  "Unable to open file '" + dir.root() + "' for reading - it is a folder.");
        EXPECT_FALSE(reader.isOpen());
    }
}

// The message of an open on another thread; one that waits for a writer is
// freed by opening the FIFO for writing, and marked.
std::string openElsewhere(std::string const& path, bool readWrite, bool& waited)
{
    // Runs on another thread so an open that blocks on a FIFO cannot hang the test; the lambda
    // holds references to path and readWrite.
    auto opened = std::async(std::launch::async, [&] {
        CFileReader reader;
        std::string message = errorMessage(reader.open(path.c_str(), readWrite));
        return reader.isOpen() ? "open" : message;
    });
    // An open still running after 5 seconds is taken to be waiting for a writer.
    waited = opened.wait_for(std::chrono::seconds(5)) == std::future_status::timeout;
    if (waited) {
        // A nonblocking write open succeeds when a reader is waiting on the FIFO, which lets that
        // open finish; otherwise it fails and is skipped.
        int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd != -1)
            ::close(fd);
        // Waiting here keeps the captured references alive until the thread is done.
        opened.wait();
    }
    return opened.get();
}

TEST_F(FileReaderTest, FifoAndDeviceAreRefusedWithoutWaiting)
{
    std::string const fifo = dir.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string const device = dir.path("device");
    // A link to /dev/null checks that the kind is judged on the file the link leads to.
    ASSERT_EQ(symlink("/dev/null", device.c_str()), 0);
    for (std::string const& path : {fifo, device, std::string("/dev/zero")}) {
        for (bool readWrite : {false, true}) {
            SCOPED_TRACE(path + (readWrite ? " read-write" : " read"));
            bool waited = false;
            EXPECT_EQ(openElsewhere(path, readWrite, waited),
                      "Unable to open file '" + path + "' for reading - it is no regular file.");
            // False means the open answered within 5 seconds, without anyone opening the FIFO for
            // writing.
            EXPECT_FALSE(waited);
        }
    }
    // A regular file reads as before, with reads that wait for their bytes.
    CFileReader reader;
    ASSERT_EQ(reader.open(data.c_str(), false), 0);
    EXPECT_EQ(fcntl(reader.getDescriptor(), F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(FileReaderTest, OpenFailureKeepsNameAndSaysReadingInBothModes)
{
    std::string missing = dir.path("no/such.bin");
    for (bool readWrite : {false, true}) {
        CFileReader reader;
        auto lines = errorLines(reader.open(missing.c_str(), readWrite));
        ASSERT_EQ(lines.size(), 2u);
        // The missing folder makes even the creating read-write open fail with ENOENT.
        EXPECT_EQ(lines[0],
                  "Unable to open file '" + missing + "' for reading (" + std::string(std::strerror(ENOENT)) + ").");
        EXPECT_FALSE(reader.isOpen());
        // The name stays set after a failed open, unlike after close.
        EXPECT_EQ(toStd(reader.getName()), missing);
    }
}

TEST_F(FileReaderTest, ReadWriteModeCreatesMissingFileWithMode644)
{
    // A fixed umask makes the resulting mode known; it is restored only after the reader's scope
    // has ended.
    mode_t old = umask(022);
    std::string fresh = dir.path("fresh.bin");
    {
        CFileReader reader;
        ASSERT_EQ(reader.open(fresh.c_str(), true), 0);
        EXPECT_TRUE(reader.isWritable());
    }
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(FileReaderTest, BackslashesBecomeSlashes)
{
    // A backslash before the file name; the stored name and the file opened are the fixture's
    // slash path.
    std::string backslashed = dir.root() + "\\data.bin";
    CFileReader reader;
    ASSERT_EQ(reader.open(backslashed.c_str(), false), 0);
    EXPECT_EQ(toStd(reader.getName()), data);
    char c;
    ASSERT_EQ(reader.read(&c, 1), 0);
    EXPECT_EQ(c, '0');
}

TEST_F(FileReaderTest, SkipMovesBothWaysAndReportsFailure)
{
    CFileReader reader;
    ASSERT_EQ(reader.open(data.c_str(), false), 0);
    long long position = -1;
    ASSERT_EQ(reader.skip(5), 0);
    ASSERT_EQ(reader.skip(-2), 0);
    ASSERT_EQ(reader.getPosition(position), 0);
    EXPECT_EQ(position, 3);
    // From 3, a move of -100 would land at -97, which the seek refuses with EINVAL.
    EXPECT_EQ(errorMessage(reader.skip(-100)), "Unable to increment file's '" + data + "' position by -100 (" +
                                                   std::string(std::strerror(EINVAL)) + ").");
}

TEST_F(FileReaderTest, SkipStopsAtTheEndLikeTheMemoryReader)
{
    CFileReader reader;
    ASSERT_EQ(reader.open(data.c_str(), false), 0);
    ASSERT_EQ(reader.skip(10), 0);
    // From 10 of 14, a skip of 5 would pass the end by one byte and is refused.
    auto lines = errorLines(reader.skip(5));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Premature end of file '" + data + "' while skipping (pos 10, count 5, size 14).");
    EXPECT_EQ(lines[1].rfind("Sources/Core/Streams/CFileReader", 0), 0u);
    long long position = -1;
    ASSERT_EQ(reader.getPosition(position), 0);
    EXPECT_EQ(position, 10); // a refused skip does not move
    // The largest int count is refused the same way, with the count shown in full.
    EXPECT_EQ(errorMessage(reader.skip(0x7FFFFFFF)),
              "Premature end of file '" + data + "' while skipping (pos 10, count 2147483647, size 14).");
    ASSERT_EQ(reader.skip(4), 0); // up to the end exactly
    ASSERT_EQ(reader.getPosition(position), 0);
    EXPECT_EQ(position, 14);

    // A blob cut short fails the same way from a file and from memory.
    const unsigned char blob[] = {20, 0, 0, 0, 'a', 'b', 'c'};
    // The first four bytes read as a count of 20 but only 3 bytes follow, so the skip from pos 4
    // would pass size 7.
    writeFile(data, std::string(reinterpret_cast<const char*>(blob), sizeof blob));
    ASSERT_EQ(reader.open(data.c_str(), false), 0);
    EXPECT_EQ(errorMessage(reader.skipData()),
              "Premature end of file '" + data + "' while skipping (pos 4, count 20, size 7).");
    CMemoryReader memory(blob, sizeof blob);
    EXPECT_EQ(errorMessage(memory.skipData()),
              "Premature end of memory resource while skipping (pos 4, count 20, size 7).");
}

TEST_F(FileReaderTest, PositionAndSize)
{
    CFileReader reader;
    ASSERT_EQ(reader.open(data.c_str(), false), 0);
    ASSERT_EQ(reader.setPosition(6), 0);
    long long size = 0, position = 0;
    ASSERT_EQ(reader.getSize(size), 0);
    EXPECT_EQ(size, 14);
    ASSERT_EQ(reader.getPosition(position), 0);
    EXPECT_EQ(position, 6);

    // A negative position fails with EINVAL and names the value asked for.
    EXPECT_EQ(errorMessage(reader.setPosition(-5)),
              "Unable to set file's '" + data + "' position to -5 (" + std::string(std::strerror(EINVAL)) + ").");

    ASSERT_EQ(reader.close(), 0);
    // After close the name is empty, and a failed getPosition sets position to -1 while a failed
    // getSize leaves size at 77.
    EXPECT_EQ(errorMessage(reader.getPosition(position)),
              "Unable to get file's '' position (" + std::string(std::strerror(EBADF)) + ").");
    EXPECT_EQ(position, -1);
    size = 77;
    EXPECT_EQ(errorMessage(reader.getSize(size)),
              "Unable to get file's '' size (" + std::string(std::strerror(EBADF)) + ").");
    EXPECT_EQ(size, 77);
}

TEST_F(FileReaderTest, CloseAndReopen)
{
    CFileReader reader;
    EXPECT_EQ(reader.close(), 0); // closed already
    EXPECT_EQ(toStd(reader.getName()), "");

    ASSERT_EQ(reader.open(data.c_str(), false), 0);
    writeFile(dir.path("other.bin"), "xyz");
    ASSERT_EQ(reader.open(dir.path("other.bin").c_str(), false), 0); // closes the first
    char c;
    ASSERT_EQ(reader.read(&c, 1), 0);
    EXPECT_EQ(c, 'x');
    ASSERT_EQ(reader.close(), 0);
    EXPECT_FALSE(reader.isOpen());
    EXPECT_EQ(toStd(reader.getName()), "");
}

TEST_F(FileReaderTest, DashIsStandardInputAndIsNeverClosed)
{
    {
        CFileReader reader;
        ASSERT_EQ(reader.open("-", false), 0);
        EXPECT_EQ(reader.getDescriptor(), 0);
        EXPECT_EQ(toStd(reader.getName()), "stdin");
        // Closing does not close descriptor 0; it only forgets the name, as the empty name shows.
        ASSERT_EQ(reader.close(), 0);
        EXPECT_EQ(toStd(reader.getName()), "");
        ASSERT_EQ(reader.open("-", false), 0);
    } // destruction lets it go as well
    // F_GETFD answers -1 on a closed descriptor, so this shows stdin survived both close and
    // destruction.
    EXPECT_NE(fcntl(0, F_GETFD), -1);

    // "-e" means nothing special to a reader.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Inside the empty temporary folder no file named -e can exist.
    ASSERT_EQ(chdir(dir.root().c_str()), 0);
    CFileReader reader;
    std::string message = errorMessage(reader.open("-e", false));
    // The old directory comes back before the message is checked.
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(message, "Unable to open file '-e' for reading (" + std::string(std::strerror(ENOENT)) + ").");
}

} // namespace
