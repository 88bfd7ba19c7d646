#include "Platform/CPlatFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/CPlatFileLock.h"

using ziq::CPlatFileLock;
using ziq::CPlatFiles;

namespace {

class CPlatFilesFolder {
public:
    CPlatFilesFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ziqplatfiles-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            root = pattern + "/";
    }
    ~CPlatFilesFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::string path(std::string const& name) const { return root + name; }
    void write(std::string const& name, std::string const& text) const { std::ofstream(path(name)) << text; }
    std::string read(std::string const& path) const
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string root;
};

} // namespace

// The lock is one holder's: another descriptor (here or in another
// process) waits its time out, and takes it once it is let go. What is no
// regular file is refused without waiting on it.
TEST(CPlatFileLock, OneHolderAtATimeAndOnlyOnARegularFile)
{
    CPlatFilesFolder dir;
    std::string const path = dir.path("item.lock");
    std::string error;
    CPlatFileLock first, second;
    ASSERT_EQ(first.lock(path, 0, error), CPlatFileLock::EResult::Taken);
    EXPECT_TRUE(first.isLocked());
    EXPECT_EQ(second.lock(path, 0.05, error), CPlatFileLock::EResult::TimedOut);
    EXPECT_FALSE(second.isLocked());
    first.unlock();
    EXPECT_EQ(second.lock(path, 0, error), CPlatFileLock::EResult::Taken);

    ASSERT_EQ(mkfifo(dir.path("fifo.lock").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path("folder.lock"));
    struct Case {
        std::string path;
        std::string error;
    } const cases[] = {{dir.path("fifo.lock"), "it is no regular file"},
                       {dir.path("folder.lock"), strerror(EISDIR)},
                       {dir.path("missing/item.lock"), strerror(ENOENT)}};
    for (Case const& c : cases) {
        CPlatFileLock lock;
        EXPECT_EQ(lock.lock(c.path, 60, error), CPlatFileLock::EResult::Failed) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
}

// Set aside beside the file a link leads to, under a name that says why
// and when; a second one in the same second gets a name of its own.
TEST(CPlatFiles, SetAsideNeverReplacesAnEarlierFile)
{
    CPlatFilesFolder dir;
    std::filesystem::create_directory(dir.path("real"));
    std::string aside[2];
    for (int i = 0; i < 2; ++i) {
        dir.write("real/item", "take " + std::to_string(i));
        std::filesystem::remove(dir.path("item"));
        std::filesystem::create_symlink("real/item", dir.path("item"));
        ASSERT_EQ(CPlatFiles::setAside(dir.path("item"), "damaged", aside[i]), 0);
        EXPECT_EQ(aside[i].rfind(dir.path("real/item.damaged-"), 0), 0u) << aside[i];
        EXPECT_EQ(dir.read(aside[i]), "take " + std::to_string(i));
        EXPECT_FALSE(std::filesystem::exists(dir.path("real/item")));
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path("item")));
    }
    EXPECT_NE(aside[0], aside[1]);
    EXPECT_EQ(dir.read(aside[0]), "take 0");

    std::string none;
    EXPECT_EQ(CPlatFiles::setAside(dir.path("missing"), "damaged", none), ENOENT);
    ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0600), 0);
    EXPECT_EQ(CPlatFiles::setAside(dir.path("fifo"), "damaged", none), EINVAL);
    EXPECT_EQ(none, "");
}
