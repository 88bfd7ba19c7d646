// The application data store among other writers: the items' locks between
// threads and processes, damaged files set aside, stale temporary files of
// killed writers, and what is no regular file where an item should be.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "Core/App/CAppData.h"
#include "Core/AppDataTestSupport.h"
#include "Platform/CPlatFileLock.h"

using ziq::BlockIdData;
using ziq::CString;
using ziqtest::AppBytes;
using ziqtest::AppDataLocalStore;
using ziqtest::AppDataLocalSub;
using ziqtest::appDataRead;
using ziqtest::AppDataTree;
using ziqtest::blockOf;
using ziqtest::bytesOf;
using ziqtest::readFile;
using ziqtest::textOf;

namespace {

// A child process that runs until it is told to end.
class AppDataLocksChild {
public:
    // `body` runs in the child before it waits.
    template <class Body>
    explicit AppDataLocksChild(Body body)
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(hold) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            body();
            char c = 1;
            if (::write(ready[1], &c, 1) != 1)
                _exit(1);
            // Ends when the parent closes its end.
            while (::read(hold[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        char c = 0;
        isReady = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    ~AppDataLocksChild() { end(); }
    void end()
    {
        if (pid <= 0)
            return;
        ::close(hold[1]);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
    pid_t pid = -1;
    bool isReady = false;

private:
    int hold[2] = {-1, -1};
};

// The thread that holds an item's lock may take it again; another thread
// waits until it is let go; another process that holds the lock file keeps
// the store out until its wait ends with an error.
TEST(CAppDataLocks, AnItemsLockIsOneHoldersAtATime)
{
    AppDataTree tree;
    AppDataLocalStore store(tree);
    CString const item("shared-banks");
    ASSERT_EQ(store.lockItem(item), 0);
    ASSERT_EQ(store.lockItem(item), 0);
    store.unlockItem(item);

    std::atomic<bool> released{false};
    auto other = std::async(std::launch::async, [&] {
        long const code = store.lockItem(item);
        bool const afterRelease = released;
        store.unlockItem(item);
        return code == 0 && afterRelease;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    released = true;
    store.unlockItem(item);
    EXPECT_TRUE(other.get());

    std::string const lockFile = tree.user(AppDataLocalSub) + "shared-banks.lock";
    ziq::CPlatFileLock held;
    AppDataLocksChild child([&] {
        std::string error;
        held.lock(lockFile, 0, error);
    });
    ASSERT_TRUE(child.isReady);
    EXPECT_EQ(ziqtest::errorMessage(store.lockItem(item)),
              "Application data item 'shared-banks' was not changed: another program kept it locked for 5 seconds.");
    child.end();
    EXPECT_EQ(store.lockItem(item), 0);
    store.unlockItem(item);
    // The lock file stays for the next holder.
    EXPECT_TRUE(std::filesystem::is_regular_file(lockFile));
}

// A damaged file of the item, a cut block or a payload the caller refuses,
// is renamed beside itself, never over one set aside before; the store then
// reads the item as if it had never been there. A whole file, a missing one
// and a FIFO stay.
TEST(CAppDataLocks, ADamagedFileIsSetAsideBesideItself)
{
    AppDataTree tree;
    AppDataLocalStore store(tree);
    std::string const folder = tree.user(AppDataLocalSub);
    std::string const path = folder + "banks";
    auto const refuseBad = [](AppBytes const& data) { return textOf(data) != "bad"; };
    CString aside;
    long code = 0;
    EXPECT_FALSE(store.setAsideDamaged("banks", BlockIdData, refuseBad, aside, code));
    EXPECT_EQ(code, 0);

    std::string const cut = blockOf("a whole payload", BlockIdData).substr(0, 10);
    std::vector<std::string> kept;
    for (std::string const& bytes : {cut, blockOf("bad", BlockIdData)}) {
        ASSERT_TRUE(store.setData("banks", bytesOf("cached"), nullptr, BlockIdData));
        ziqtest::writeFile(path, bytes);
        ASSERT_TRUE(store.setAsideDamaged("banks", BlockIdData, refuseBad, aside, code));
        EXPECT_EQ(code, 0);
        std::string const name = ziqtest::toStd(aside);
        ASSERT_EQ(name.rfind(folder + "banks.damaged-", 0), 0u) << name;
        EXPECT_EQ(readFile(name), bytes);
        EXPECT_FALSE(std::filesystem::exists(path));
        // Neither the file nor the copy the store kept of it serve now.
        EXPECT_EQ(appDataRead(store, "banks"), "");
        kept.push_back(name);
    }
    EXPECT_NE(kept[0], kept[1]);
    EXPECT_EQ(readFile(kept[0]), cut);
    EXPECT_TRUE(tree.logged("Application data item 'banks' in '" + path + "' was damaged and is kept aside as '" +
                            kept[1] + "'"));

    ziqtest::writeFile(path, blockOf("good", BlockIdData));
    EXPECT_FALSE(store.setAsideDamaged("banks", BlockIdData, refuseBad, aside, code));
    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(store.setAsideDamaged("banks", BlockIdData, refuseBad, aside, code));
    EXPECT_EQ(code, 0);
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A write finds the temporary files writers that were killed left in the
// folder and removes them; those of running processes stay, as does every
// other file.
TEST(CAppDataLocks, AWriteRemovesTheTemporaryFilesOfEndedWriters)
{
    AppDataTree tree;
    AppDataLocalStore store(tree);
    std::string const folder = tree.user(AppDataLocalSub);
    std::filesystem::create_directories(folder);
    pid_t const ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    AppDataLocksChild running([] {});
    ASSERT_TRUE(running.isReady);
    std::string const dead = std::to_string(ended);
    std::string const live = std::to_string(running.pid);
    std::vector<std::string> const stale = {".ziq" + dead + "-0.tmp", ".ziq" + dead + "-17.tmp"};
    std::vector<std::string> const kept = {".ziq" + live + "-0.tmp",  ".ziq" + std::to_string(getpid()) + "-999.tmp",
                                           ".ziq" + dead + "-x.tmp",  ".ziq" + dead + ".tmp",
                                           ".ziq" + dead + "-1.tmp~", "notes.tmp"};
    for (auto const& name : stale)
        ziqtest::writeFile(folder + name, "half written");
    for (auto const& name : kept)
        ziqtest::writeFile(folder + name, "kept");
    std::filesystem::create_directory(folder + ".ziq" + dead + "-2.tmp");
    ASSERT_TRUE(store.setData("item", bytesOf("value"), nullptr, BlockIdData));
    for (auto const& name : stale)
        EXPECT_FALSE(std::filesystem::exists(folder + name)) << name;
    for (auto const& name : kept)
        EXPECT_TRUE(std::filesystem::exists(folder + name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(folder + ".ziq" + dead + "-2.tmp"));
    EXPECT_EQ(appDataRead(store, "item", BlockIdData, true), "value");
}

// Something that is no regular file where an item is stored (a FIFO, a
// device, a folder) is refused at once with a log line, as the reader
// refuses it, and stays as it is.
TEST(CAppDataLocks, AnItemThatIsNoRegularFileIsNotStored)
{
    struct Case {
        char const* name;
        void (*make)(std::string const& path);
        char const* reason;
    } const cases[] = {
        {"fifo", [](std::string const& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "it is no regular file"},
        {"device", [](std::string const& path) { std::filesystem::create_symlink("/dev/null", path); },
         "it is no regular file"},
        {"folder", [](std::string const& path) { std::filesystem::create_directories(path); }, "Is a directory"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        AppDataTree tree;
        AppDataLocalStore store(tree);
        std::string const path = tree.user(AppDataLocalSub) + "preset-manager-selection";
        std::filesystem::create_directories(tree.user(AppDataLocalSub));
        c.make(path);
        auto stored =
            std::async(std::launch::async, [&] { return store.setString("preset-manager-selection", "3 5", nullptr); });
        if (stored.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << "the write waits";
            int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
            stored.wait();
            if (fd != -1)
                ::close(fd);
            continue;
        }
        EXPECT_FALSE(stored.get());
        EXPECT_TRUE(tree.logged("Application data item 'preset-manager-selection' not stored in '" + path + "'"));
        EXPECT_TRUE(tree.logged(c.reason));
        struct stat before;
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        EXPECT_FALSE(S_ISREG(before.st_mode));
    }
}

} // namespace
