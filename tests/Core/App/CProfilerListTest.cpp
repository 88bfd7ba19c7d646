/*
 * Tests CProfilerList, which maps names to integer ids kept as 'id;name' lines in the file named
 * by ListFileName. load reads the file under a whole-file lock. Its argument 0 means no wait, a
 * positive value means a wait in milliseconds, and -1 means waiting without limit and closing the
 * file after reading. getId returns a known id or assigns a new one. store rewrites the file
 * through the descriptor that load kept. The fixture points ListFileName at a temporary file and
 * restores it afterwards, and LockHolder runs a second process that holds the lock.
 */
#include "Core/App/CProfilerList.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "Core/TextTestSupport.h"

using namespace ziq;
using namespace ziqtext;

namespace {

class ProfilerListTest : public ::testing::Test {
protected:
    // Members start in declaration order: dir exists before name is built from it, and savedName
    // captures ListFileName before SetUp changes it.
    TempDir dir;
    std::string name = dir.path("profiler.lst");
    CString const savedName = CProfilerList::ListFileName;

    void SetUp() override { CProfilerList::ListFileName = CString(name.c_str()); }
    void TearDown() override { CProfilerList::ListFileName = savedName; }
};

TEST_F(ProfilerListTest, DefaultPathIsRelative)
{
    // savedName was taken before SetUp ran, so this checks the value ListFileName held when the
    // fixture started.
    EXPECT_EQ(narrow(savedName), "d:/ruvoru/Obj/profiler.lst");
}

TEST_F(ProfilerListTest, MissingFileIsCreatedEmpty)
{
    CProfilerList list;
    // load creates the missing file empty. With no entries maxId is -1, so the first new name gets
    // 0.
    ASSERT_EQ(list.load(0), 0);
    EXPECT_EQ(list.getMaxId(), -1);
    EXPECT_EQ(readFile(name), "");
    EXPECT_EQ(list.getId(CString("first")), 0);
    EXPECT_EQ(list.getId(CString("second")), 1);
    EXPECT_EQ(list.getId(CString("first")), 0);
    ASSERT_EQ(list.store(), 0);
    // In every expected file here, lines come out in ascending id order, each as 'id;name'
    // followed by '\n'.
    EXPECT_EQ(readFile(name), "0;first\n1;second\n");
}

TEST_F(ProfilerListTest, KnownNamesKeepTheirIdsNewOnesFollowTheLargest)
{
    writeFile(name, "3;alpha\n7;beta\n");
    CProfilerList list;
    ASSERT_EQ(list.load(0), 0);
    EXPECT_EQ(list.getMaxId(), 7);
    EXPECT_EQ(list.getId(CString("beta")), 7);
    // A new name gets maxId+1, here 8, even though lower ids are free.
    EXPECT_EQ(list.getId(CString("gamma")), 8);
    ASSERT_EQ(list.store(), 0);
    EXPECT_EQ(readFile(name), "3;alpha\n7;beta\n8;gamma\n");
}

TEST_F(ProfilerListTest, LineGrammar)
{
    // Blanks and tabs before the id are skipped, but a blank after ';' belongs to the name. A
    // missing ';' gives an empty name, and a missing or non-numeric id reads as 0. The prefixes
    // '0x', '#' and '$' read hex (0x10, #11, $12 give 16, 17, 18). A second ';' ends the name, CR
    // before LF is dropped and blank lines are skipped. Negative ids are kept but do not raise
    // maxId.
    struct Case {
        std::string file;
        std::string stored; // what store writes back
        int maxId;
    } const cases[] = {
        {"1;a\r\n2;b\r\n", "1;a\n2;b\n", 2},
        {"  \t4; spaced\n", "4; spaced\n", 4},
        {"5\n", "5;\n", 5},
        {";x\n", "0;x\n", 0},
        {"abc;x\n", "0;x\n", 0},
        {"0x10;x\n#11;y\n$12;z\n", "16;x\n17;y\n18;z\n", 18},
        {"1;a;b\n", "1;a\n", 1},
        {"\n\n  \n2;x", "2;x\n", 2}, // no line feed after the last line
        {";\n", "0;\n", 0},
        {"3;a\xC3\xA9\xE2\x98\xBA\n", "3;a\xC3\xA9\xE2\x98\xBA\n", 3},
        {"-5;x\n", "-5;x\n", -1},
        {"1;a\tb\n", "1;a\tb\n", 1},
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.file);
        writeFile(name, k.file);
        CProfilerList list;
        ASSERT_EQ(list.load(0), 0);
        EXPECT_EQ(list.getMaxId(), k.maxId);
        ASSERT_EQ(list.store(), 0);
        EXPECT_EQ(readFile(name), k.stored);
    }
}

TEST_F(ProfilerListTest, LookupsAfterLoad)
{
    writeFile(name, "1;a;b\n  4; spaced\n3;a\xC3\xA9\n");
    CProfilerList list;
    ASSERT_EQ(list.load(-1), 0);
    EXPECT_EQ(list.getId(CString("a")), 1);
    EXPECT_EQ(list.getId(CString(" spaced")), 4);
    CString wide("a");
    wide += 0xE9;
    // "a" plus code 0xE9 finds the line stored as the bytes a, C3, A9, so names are compared after
    // decoding UTF-8.
    EXPECT_EQ(list.getId(wide), 3);
    // Without its leading blank the name is new, so it gets maxId 4 + 1 = 5.
    EXPECT_EQ(list.getId(CString("spaced")), 5);
}

TEST_F(ProfilerListTest, DuplicateNamesAndIds)
{
    writeFile(name, "1;same\n2;same\n5;old\n5;new\n");
    CProfilerList list;
    ASSERT_EQ(list.load(0), 0);
    // For a repeated name the later line's id is returned. For a repeated id the later name wins,
    // and the earlier line is dropped on store.
    EXPECT_EQ(list.getId(CString("same")), 2);
    EXPECT_EQ(list.getId(CString("new")), 5);
    ASSERT_EQ(list.store(), 0);
    EXPECT_EQ(readFile(name), "1;same\n2;same\n5;new\n");
}

TEST_F(ProfilerListTest, NegativeIdsOnly)
{
    writeFile(name, "-5;x\n");
    CProfilerList list;
    ASSERT_EQ(list.load(0), 0);
    // Negative ids leave maxId at -1, so the first new id is 0.
    EXPECT_EQ(list.getMaxId(), -1);
    EXPECT_EQ(list.getId(CString("y")), 0);
    ASSERT_EQ(list.store(), 0);
    EXPECT_EQ(readFile(name), "-5;x\n0;y\n");
}

TEST_F(ProfilerListTest, LargestIdDoesNotOverflow)
{
    writeFile(name, "0;a\n1;b\n3;c\n2147483647;top\n");
    CProfilerList list;
    ASSERT_EQ(list.load(0), 0);
    // Because the largest id is INT_MAX, new names take the lowest unused ids: 2, then 4 since 3
    // is taken.
    EXPECT_EQ(list.getId(CString("next")), 2);
    EXPECT_EQ(list.getId(CString("after")), 4);
    EXPECT_EQ(list.getMaxId(), 2147483647);
}

TEST_F(ProfilerListTest, StoreOfAnEmptyListLeavesAnEmptyFile)
{
    // A file of blank lines loads as an empty list, and store truncates it to zero bytes.
    writeFile(name, "\n\n");
    CProfilerList list;
    ASSERT_EQ(list.load(0), 0);
    ASSERT_EQ(list.store(), 0);
    EXPECT_EQ(readFile(name), "");
}

TEST_F(ProfilerListTest, StoreShrinksTheFileInPlace)
{
    // The rewrite is shorter than the original, so store has to truncate for no tail of the old
    // text to remain.
    writeFile(name, "1;a-rather-long-name\n1;a\n");
    CProfilerList list;
    ASSERT_EQ(list.load(0), 0);
    EXPECT_TRUE(list.holdsFile());
    ASSERT_EQ(list.store(), 0);
    EXPECT_EQ(readFile(name), "1;a\n");
    // A second store needs a new load: the descriptor went to the writer.
    auto lines = errorLines(list.store());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Unable to inherit file - file not open.");
    EXPECT_NE(lines.back().find("CProfilerList"), std::string::npos) << lines.back();
}

TEST_F(ProfilerListTest, NegativeTimeoutClosesAfterReadingAndStoreCreates)
{
    writeFile(name, "2;x\n");
    CProfilerList list;
    ASSERT_EQ(list.load(-1), 0);
    EXPECT_FALSE(list.holdsFile());
    EXPECT_EQ(list.getId(CString("y")), 3);
    ASSERT_EQ(list.store(), 0);
    EXPECT_EQ(readFile(name), "2;x\n3;y\n");
    ASSERT_EQ(list.store(), 0); // no descriptor to inherit: created anew
    EXPECT_EQ(readFile(name), "2;x\n3;y\n");
}

TEST_F(ProfilerListTest, OpenFailureIsPassedOnAndLoadEmptiesFirst)
{
    writeFile(name, "1;a\n");
    CProfilerList list;
    ASSERT_EQ(list.load(-1), 0);
    EXPECT_EQ(list.getMaxId(), 1);
    // The folder does not exist, so open fails. load has already emptied the list, so maxId falls
    // to -1 and 'a' is a new name with id 0.
    CProfilerList::ListFileName = CString(dir.path("no/such/folder/profiler.lst").c_str());
    auto lines = errorLines(list.load(0));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("Unable to open file '", 0), 0u) << lines[0];
    EXPECT_EQ(list.getMaxId(), -1);
    EXPECT_EQ(list.getId(CString("a")), 0);
}

TEST_F(ProfilerListTest, DataBehindANulCharacterFailsTheLoad)
{
    // The explicit length of 27 keeps the embedded NUL and the line after it in the string.
    std::string const bytes("3;alpha\r\n7;beta\n\0x\n9;gamma\n", 27);
    for (int timeout : {0, -1}) {
        SCOPED_TRACE(timeout);
        writeFile(name, bytes);
        {
            CProfilerList list;
            auto lines = errorLines(list.load(timeout));
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[0], "List file '" + name + "' holds data that cannot be read.");
            EXPECT_NE(lines.back().find("CProfilerList"), std::string::npos) << lines.back();
            EXPECT_EQ(list.getMaxId(), 7); // what was read before stays
        }
        // A failed load leaves the file's bytes unchanged with either timeout.
        EXPECT_EQ(readFile(name), bytes);
    }
    // A NUL character as the very last byte hides nothing.
    writeFile(name, std::string("3;alpha\n\0", 9));
    CProfilerList list;
    ASSERT_EQ(list.load(0), 0);
    EXPECT_EQ(list.getMaxId(), 3);
}

// A second process that holds the whole-file lock until told to let go.
class LockHolder {
public:
    // Two pipes synchronise the processes. The child reports over ready whether it got the lock,
    // then blocks on release until letGo writes.
    explicit LockHolder(std::string const& path)
    {
        int ready[2];
        int release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(release[1]);
            int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
            // lockf with F_LOCK and length 0 locks from the current offset, here the start, to the
            // end of the file, waiting while another process holds it.
            char ok = (fd >= 0 && lockf(fd, F_LOCK, 0) == 0) ? 1 : 0;
            if (write(ready[1], &ok, 1) != 1)
                _exit(2);
            char go;
            if (read(release[0], &go, 1) != 1)
                _exit(3);
            usleep(50 * 1000); // the parent is waiting for the lock by now
            // Closing the descriptor releases the child's lock, and the exit status tells whether
            // close succeeded.
            _exit(close(fd) == 0 ? 0 : 4);
        }
        // The parent closes the ends it does not use, so if the child dies before writing, the
        // read returns 0 and locked stays false.
        close(ready[1]);
        close(release[0]);
        releaseFd = release[1];
        char ok = 0;
        locked = read(ready[0], &ok, 1) == 1 && ok == 1;
        close(ready[0]);
    }
    // Lets the child go and reaps it even when a test stops before calling finish.
    ~LockHolder() { finish(); }

    void letGo()
    {
        if (releaseFd >= 0) {
            char go = 1;
            EXPECT_EQ(write(releaseFd, &go, 1), 1);
            close(releaseFd);
            releaseFd = -1;
        }
    }
    // Returns the child's wait status, which is 0 for a clean exit, or -1 if there was no child or
    // it was already reaped.
    int finish()
    {
        letGo();
        int status = -1;
        if (pid > 0) {
            waitpid(pid, &status, 0);
            pid = -1;
        }
        return status;
    }

    bool locked = false;

private:
    pid_t pid = -1;
    int releaseFd = -1;
};

TEST_F(ProfilerListTest, SecondProcessHoldingTheLock)
{
    writeFile(name, "1;a\n");
    LockHolder holder(name);
    ASSERT_TRUE(holder.locked);

    CProfilerList list;
    // With timeout 0, load fails at once while the lock is held, and it keeps no descriptor.
    EXPECT_EQ(errorMessage(list.load(0)), "File was not locked.");
    EXPECT_FALSE(list.holdsFile());

    // A 250 ms wait ends with the time-out message, which gives the time in seconds.
    auto lines = errorLines(list.load(250));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Lock wait timeout after 0.250 seconds.");

    holder.letGo();
    ASSERT_EQ(list.load(-1), 0); // returns once the other process lets go
    EXPECT_EQ(list.getMaxId(), 1);
    EXPECT_EQ(holder.finish(), 0);
}

TEST_F(ProfilerListTest, TwoProcessesAddNamesOneAfterTheOther)
{
    writeFile(name, "1;base\n");
    CProfilerList list;
    ASSERT_EQ(list.load(0), 0); // holds the lock until store

    pid_t child = fork();
    if (child == 0) {
        // Waits for the parent's store, then adds its own name.
        CProfilerList other;
        bool ok =
            other.load(5000) == 0 && other.getMaxId() == 2 && other.getId(CString("child")) == 3 && other.store() == 0;
        // _exit skips the child's copy of static destructors and test teardown, so only the exit
        // status reports back.
        _exit(ok ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    usleep(50 * 1000); // let the child start waiting on the lock
    EXPECT_EQ(list.getId(CString("parent")), 2);
    ASSERT_EQ(list.store(), 0);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(readFile(name), "1;base\n2;parent\n3;child\n");
}

} // namespace
