/*
 * Exercises the file helpers of CSystem, and the free functions collectFolderTree and
 * classifyFolderEntry, on real files in a fresh temporary folder. The fixture's SetUp makes that
 * folder and remembers the working folder. TearDown goes back to the working folder and removes
 * the whole tree, so tests that change folder or leave files behind stay independent. makeTree
 * builds one fixed tree that the listing tests share; it holds hidden entries, a socket, a pipe
 * and a symbolic link. Helpers convert between CString and UTF-8 text and turn listings into plain
 * strings, so results can be compared as sets or in order.
 */
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"
#include "Core/App/CSystemFiles.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using ziq::CFolderEntryKind;
using ziq::CString;
using ziq::CStructArray;
using ziq::CSystem;

namespace {

using Items = CStructArray<CSystem::CFolderElement, 32>;
using Masks = CStructArray<CString, 32>;

std::string filesUtf8(CString const& s)
{
    // Copies all but the last byte of the converted buffer, which the reported size counts as a
    // trailing terminator, so results compare directly with literal paths.
    auto b = s.convertToUTF8();
    return std::string(reinterpret_cast<char const*>(b.data), static_cast<size_t>(b.size - 1));
}

CString str(std::string const& s)
{
    // Builds the CString from the raw bytes of s; every path handed to CSystem in these tests goes
    // through here.
    return CString(s.c_str());
}

Masks masks(std::initializer_list<char const*> list)
{
    Masks m;
    for (char const* s : list)
        m.add(CString(s));
    return m;
}

// One listed record as "name" for a file or "name/" for a folder, by full name.
std::vector<std::string> listed(Items const& items)
{
    std::vector<std::string> v;
    for (int i = 0; i < items.getItemCount(); ++i)
        v.push_back(filesUtf8(items[i].fullName) + (items[i].isFolder ? "|dir" : ""));
    return v;
}

std::set<std::string> asSet(std::vector<std::string> const& v)
{
    // Used wherever the listing order is not fixed by the code under test.
    return {v.begin(), v.end()};
}

// Sets the file-system rights of root aside on this thread while it lives,
// so that permissions apply to the test as to anyone else.
struct WithoutFileRights {
    // The file-system user id that the thread takes on when the test runs as root.
    static constexpr uid_t Nobody = 65534;
    bool ok = true;
    bool switched = false;
    WithoutFileRights()
    {
        // Without root rights, permissions already apply, so nothing is switched and ok stays
        // true.
        if (geteuid() != 0)
            return;
        setfsuid(Nobody);
        switched = true;
        // Called with -1, setfsuid changes nothing and returns the current value, so ok records
        // whether the switch to Nobody really took hold.
        ok = static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) == Nobody;
    }
    ~WithoutFileRights()
    {
        // The constructor only switches when the effective id is 0, so going back to 0 restores
        // what was there.
        if (switched)
            setfsuid(0);
    }
    // Copying is deleted so that the restore in the destructor runs exactly once.
    WithoutFileRights(WithoutFileRights const&) = delete;
    WithoutFileRights& operator=(WithoutFileRights const&) = delete;
};

class CSystemFilesTest : public ::testing::Test {
protected:
    std::string root; // a fresh folder, without a final slash
    std::string savedCwd;

    void SetUp() override
    {
        // Tests change the working folder, and TearDown needs this saved value to go back.
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        savedCwd = cwd;
        char pattern[] = "/tmp/ziqfsXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Resolves any link on the way to /tmp, so that the expected full names match the paths
        // the listings and getcwd produce.
        char* real = realpath(pattern, nullptr);
        root = real;
        std::free(real);
    }

    void TearDown() override
    {
        EXPECT_EQ(chdir(savedCwd.c_str()), 0);
        std::filesystem::remove_all(root);
    }

    // Because root has no final slash, at("x") gives "<root>/x".
    std::string at(std::string const& rel) const { return root + "/" + rel; }

    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the next step.
    void file(std::string const& rel, char const* content = "x") { std::ofstream(at(rel)) << content; }

    // An ASSERT here only leaves this helper; the calling test keeps running after a failure.
    void folder(std::string const& rel) { ASSERT_EQ(mkdir(at(rel).c_str(), 0755), 0); }

    void socketAt(std::string const& rel)
    {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string path = at(rel);
        // sun_path must also hold the terminating zero, and addr is zero-filled, so the copied
        // path stays terminated.
        ASSERT_LT(path.size(), sizeof addr.sun_path);
        std::copy(path.begin(), path.end(), addr.sun_path);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        close(fd); // the socket file stays
    }

    // tree/ a.cpf x.cpf a.cbf .hidden.cpf sock fifo link->sub sub/ .hiddendir/
    // tree/sub/ b.cpf deeper/ ; tree/sub/deeper/ d.cpf ; tree/.hiddendir/ c.cpf
    void makeTree()
    {
        folder("tree");
        for (char const* f : {"tree/a.cpf", "tree/x.cpf", "tree/a.cbf", "tree/.hidden.cpf"})
            file(f);
        socketAt("tree/sock");
        ASSERT_EQ(mkfifo(at("tree/fifo").c_str(), 0644), 0);
        folder("tree/sub");
        // The link has an absolute target and points to a folder; the listing tests check that it
        // is not followed.
        ASSERT_EQ(symlink(at("tree/sub").c_str(), at("tree/link").c_str()), 0);
        file("tree/sub/b.cpf");
        folder("tree/sub/deeper");
        file("tree/sub/deeper/d.cpf");
        folder("tree/.hiddendir");
        file("tree/.hiddendir/c.cpf");
    }
};

} // namespace

TEST_F(CSystemFilesTest, FullFileNameFoldsDotSegments)
{
    struct Case {
        char const* name;
        char const* expected;
    } cases[] = {
        {"", ""},
        {"/a/./b/../c", "/a/c"},
        {"\\x\\y", "/x/y"},
        {"/a//b", "/a//b"},
        {"/a/b/..", "/a/b/.."},
        {"/a/b/.", "/a/b/."},
        {"/../x", "/x"},
        {"/a/../../b", "/b"},
        {"/a/b/../../c", "/c"},
        {"/a/./././b/", "/a/b/"},
    };
    // Dots are folded, backslashes become slashes, and doubled slashes stay. A trailing "." or
    // ".." is left unfolded, and ".." above the root is dropped: "/a/../../b" becomes "/b".
    for (Case const& c : cases)
        EXPECT_EQ(filesUtf8(CSystem::getFullFileName(CString(c.name))), c.expected) << c.name;

    // Relative names are resolved against the working folder, here root: "x/../y/./z" becomes
    // "<root>/y/z".
    ASSERT_EQ(chdir(root.c_str()), 0);
    EXPECT_EQ(filesUtf8(CSystem::getFullFileName(CString("f"))), root + "/f");
    EXPECT_EQ(filesUtf8(CSystem::getFullFileName(CString("x/../y/./z"))), root + "/y/z");
    EXPECT_EQ(filesUtf8(CSystem::getFullFileName(CString("x\\..\\y"))), root + "/y");
}

TEST_F(CSystemFilesTest, CurrentFolderEndsWithSlash)
{
    // A folder name with a non-ASCII UTF-8 sequence, to check that the current folder is decoded
    // rather than kept as raw bytes.
    folder("caf\xC3\xA9");
    ASSERT_EQ(chdir(at("caf\xC3\xA9").c_str()), 0);
    CString current = CSystem::getCurrentFolder();
    EXPECT_EQ(filesUtf8(current), root + "/caf\xC3\xA9/");
    // The character just before the final slash is one decoded code unit, not the two UTF-8 bytes.
    EXPECT_EQ(current[current.getLength() - 2], 0xE9u); // decoded from UTF-8
    ASSERT_EQ(chdir("/"), 0);
    // At the file-system root, the result is a single slash, not two.
    EXPECT_EQ(filesUtf8(CSystem::getCurrentFolder()), "/");
}

TEST_F(CSystemFilesTest, ExistenceTests)
{
    file("f");
    folder("d");
    // An empty name counts as neither a file nor a folder.
    EXPECT_FALSE(CSystem::isFileNameExists(CString()));
    EXPECT_FALSE(CSystem::isFolderExists(CString()));
    EXPECT_TRUE(CSystem::isFileNameExists(str(at("f"))));
    // isFileNameExists is also true for folders, while isFolderExists is true for folders only.
    EXPECT_TRUE(CSystem::isFileNameExists(str(at("d"))));
    EXPECT_FALSE(CSystem::isFileNameExists(str(at("missing"))));
    EXPECT_TRUE(CSystem::isFolderExists(str(at("d"))));
    EXPECT_TRUE(CSystem::isFolderExists(str(root + "\\d")));
    EXPECT_FALSE(CSystem::isFolderExists(str(at("f"))));
    EXPECT_FALSE(CSystem::isFolderExists(str(at("missing"))));
}

TEST_F(CSystemFilesTest, OlderTestComparesWholeSeconds)
{
    file("old");
    file("new");
    // Sets both the access time and the modification time, to the nanosecond.
    auto setTime = [&](char const* rel, time_t sec, long nsec) {
        timespec times[2] = {{sec, nsec}, {sec, nsec}};
        ASSERT_EQ(utimensat(AT_FDCWD, at(rel).c_str(), times, 0), 0);
    };
    CString oldFile = str(at("old")), newFile = str(at("new")), missing = str(at("missing"));
    setTime("old", 1000, 0);
    setTime("new", 2000, 0);
    EXPECT_TRUE(CSystem::isFile1OlderThanFile2(oldFile, newFile));
    EXPECT_FALSE(CSystem::isFile1OlderThanFile2(newFile, oldFile));
    setTime("new", 1000, 900000000); // same second, later within it
    // Only whole seconds are compared, so 1000.0 against 1000.9 is not older.
    EXPECT_FALSE(CSystem::isFile1OlderThanFile2(oldFile, newFile));
    // A missing file on either side makes the result true, in both orders.
    EXPECT_TRUE(CSystem::isFile1OlderThanFile2(missing, newFile));
    EXPECT_TRUE(CSystem::isFile1OlderThanFile2(newFile, missing));
}

TEST_F(CSystemFilesTest, CreateFolderMakesMissingParents)
{
    // A fixed umask makes the 0755 check below independent of the environment; the old mask is put
    // back at the end.
    mode_t savedMask = umask(022);
    ASSERT_EQ(chdir(root.c_str()), 0);
    EXPECT_FALSE(CSystem::createFolder(CString()));

    EXPECT_TRUE(CSystem::createFolder(CString("a/b"))); // relative to the working folder
    struct stat st;
    ASSERT_EQ(stat(at("a/b").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    EXPECT_TRUE(CSystem::createFolder(str(at("a/b")))); // exists already
    // Mixed backslashes, a doubled separator and a trailing slash still create c and then d inside
    // it.
    EXPECT_TRUE(CSystem::createFolder(str(root + "\\c\\\\d/")));
    EXPECT_TRUE(std::filesystem::is_directory(at("c/d")));
    // A path that starts with two slashes is accepted as well.
    EXPECT_TRUE(CSystem::createFolder(str("//" + root.substr(1) + "/e")));
    EXPECT_TRUE(std::filesystem::is_directory(at("e")));

    file("a/f");
    // Creation fails when an existing file sits on the path, and also when the target itself is a
    // file.
    EXPECT_FALSE(CSystem::createFolder(str(at("a/f/g")))); // through a file
    EXPECT_FALSE(CSystem::createFolder(str(at("a/f"))));
    umask(savedMask);
}

TEST_F(CSystemFilesTest, DeleteAndRename)
{
    folder("full");
    file("full/f");
    folder("empty");
    file("g");
    // A folder that is not empty is not deleted, and its contents stay.
    EXPECT_FALSE(CSystem::deleteFolder(str(at("full"))));
    EXPECT_TRUE(std::filesystem::exists(at("full/f")));
    EXPECT_FALSE(CSystem::deleteFolder(str(at("g"))));   // a file is not a folder
    EXPECT_FALSE(CSystem::deleteFile(str(at("empty")))); // nor the other way round
    EXPECT_TRUE(std::filesystem::exists(at("g")));
    EXPECT_TRUE(std::filesystem::exists(at("empty")));

    // Renaming can move a file into another folder, and the target may use backslashes.
    EXPECT_TRUE(CSystem::renameFile(str(at("g")), str(root + "\\empty\\h")));
    EXPECT_TRUE(std::filesystem::exists(at("empty/h")));
    // The source was already moved, so this rename fails.
    EXPECT_FALSE(CSystem::renameFile(str(at("g")), str(at("i"))));
    EXPECT_TRUE(CSystem::deleteFile(str(at("empty/h"))));
    EXPECT_FALSE(CSystem::deleteFile(str(at("empty/h"))));
    EXPECT_TRUE(CSystem::deleteFolder(str(at("empty"))));
    EXPECT_FALSE(std::filesystem::exists(at("empty")));
}

TEST_F(CSystemFilesTest, ListingSkipsHiddenAndSpecialEntries)
{
    makeTree();
    std::string t = at("tree");
    Masks none;

    Items flat;
    // The two flags choose recursion and whether folder records are listed, as the three calls in
    // this test show. A result of 0 means success.
    ASSERT_EQ(CSystem::collectFiles(str(t), false, true, flat, none, none), 0);
    // The link is a file and is not followed; socket and pipe are left out,
    // and without recursion no folder is listed.
    EXPECT_EQ(asSet(listed(flat)), (std::set<std::string>{t + "/a.cpf", t + "/x.cpf", t + "/a.cbf", t + "/link"}));
    // name holds the entry alone, while fullName is the folder text followed by that name.
    for (int i = 0; i < flat.getItemCount(); ++i)
        EXPECT_EQ(filesUtf8(str(t + "/") + flat[i].name), filesUtf8(flat[i].fullName));

    Items deep;
    // A folder text that ends in a slash does not give doubled slashes in the full names.
    ASSERT_EQ(CSystem::collectFiles(str(t + "/"), true, true, deep, none, none), 0);
    std::vector<std::string> order = listed(deep);
    EXPECT_EQ(asSet(order),
              (std::set<std::string>{t + "/a.cpf", t + "/x.cpf", t + "/a.cbf", t + "/link", t + "/sub|dir",
                                     t + "/sub/b.cpf", t + "/sub/deeper|dir", t + "/sub/deeper/d.cpf"}));
    // A folder's record comes right before the records of its contents.
    for (std::string dir : {t + "/sub", t + "/sub/deeper"}) {
        auto self = std::find(order.begin(), order.end(), dir + "|dir");
        ASSERT_NE(self, order.end());
        auto inside = [&](std::string const& s) { return s.rfind(dir + "/", 0) == 0; };
        // Counts every record under dir, then requires that exactly that many records follow the
        // folder's own record directly, so the contents form one unbroken block.
        long contents = std::count_if(order.begin(), order.end(), inside);
        EXPECT_TRUE(std::all_of(self + 1, self + 1 + contents, inside)) << dir;
    }

    Items filesOnly;
    ASSERT_EQ(CSystem::collectFiles(str(t), true, false, filesOnly, none, none), 0);
    // Six files: a.cpf, x.cpf, a.cbf, link, sub/b.cpf and sub/deeper/d.cpf. The hidden folder's
    // c.cpf is not among them.
    EXPECT_EQ(filesOnly.getItemCount(), 6);
    for (int i = 0; i < filesOnly.getItemCount(); ++i)
        EXPECT_FALSE(filesOnly[i].isFolder);
}

TEST_F(CSystemFilesTest, ListingMasksAndFolderTexts)
{
    makeTree();
    std::string t = at("tree");

    Items items;
    // The masks filter files only: x.cpf is excluded and a.cbf does not match, but sub and deeper
    // are still listed.
    ASSERT_EQ(CSystem::collectFiles(str(t), true, true, items, masks({"*.cpf"}), masks({"x*"})), 0);
    EXPECT_EQ(asSet(listed(items)), (std::set<std::string>{t + "/a.cpf", t + "/sub|dir", t + "/sub/b.cpf",
                                                           t + "/sub/deeper|dir", t + "/sub/deeper/d.cpf"}));

    // A second listing is appended; a backslash ends the folder text as it is.
    ASSERT_EQ(CSystem::collectFiles(str(t + "/sub\\"), false, false, items, masks({"b*"}), masks({})), 0);
    // Five records from the first listing plus b.cpf, since results are appended to items.
    ASSERT_EQ(items.getItemCount(), 6);
    EXPECT_EQ(filesUtf8(items[5].fullName), t + "/sub\\b.cpf");
    EXPECT_EQ(filesUtf8(items[5].name), "b.cpf");

    // The empty folder is the working folder, named "./".
    ASSERT_EQ(chdir(at("tree/sub").c_str()), 0);
    Items here;
    // An empty CString as the folder text.
    ASSERT_EQ(CSystem::collectFiles(CString(), true, true, here, masks({}), masks({})), 0);
    EXPECT_EQ(asSet(listed(here)), (std::set<std::string>{"./b.cpf", "./deeper|dir", "./deeper/d.cpf"}));
}

TEST_F(CSystemFilesTest, ListingErrors)
{
    Items items;
    // A record already in place checks that a failed listing leaves earlier contents untouched.
    items.add().name = "kept";
    Masks none;
    std::string missing = at("missing");
    long code = CSystem::collectFiles(str(missing), true, true, items, none, none);
    ASSERT_NE(code, 0);
    EXPECT_EQ(items.getItemCount(), 1);
    CString text;
    ASSERT_TRUE(ziq::isError(code, text, true));
    std::string lines = filesUtf8(text);
    EXPECT_EQ(lines.substr(0, lines.find('\n')), "Folder '" + missing + "' cannot be opened");
    // Two newlines, one after the message and one after the line that names the failing source.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
    EXPECT_NE(lines.find("Sources/Core/App/CSystem"), std::string::npos);

    // A sub-folder that cannot be opened fails the whole listing, each
    // enclosing level adding its call-chain line.
    folder("c");
    folder("c/l1");
    folder("c/l1/l2");
    file("c/l1/l2/f");
    // These folders must be traversable for the unprivileged user, while l2 gets mode 0 so it
    // cannot be opened.
    for (std::string const& dir : {root, at("c"), at("c/l1")})
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(chmod(at("c/l1/l2").c_str(), 0), 0);
    Items partial;
    {
        // Under root, mode 0 would not stop the open, so the rights are set aside only around the
        // call.
        WithoutFileRights unprivileged;
        ASSERT_TRUE(unprivileged.ok);
        code = CSystem::collectFiles(str(at("c")), true, true, partial, none, none);
    }
    // Restored before any ASSERT can return, so TearDown can still remove the tree.
    ASSERT_EQ(chmod(at("c/l1/l2").c_str(), 0755), 0);
    ASSERT_NE(code, 0);
    // The records gathered before the failure stay in the output.
    EXPECT_EQ(asSet(listed(partial)), (std::set<std::string>{at("c/l1|dir"), at("c/l1/l2|dir")}));
    ASSERT_TRUE(ziq::isError(code, text, true));
    lines = filesUtf8(text);
    EXPECT_EQ(lines.substr(0, lines.find('\n')), "Folder '" + at("c/l1/l2/") + "' cannot be opened");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4); // message, failing level, two enclosing
}

TEST_F(CSystemFilesTest, ListingStopsAtTheDepthLimit)
{
    // chain/d1/d2/... with a file f in every folder.
    std::string path = "chain";
    folder(path);
    file(path + "/f");
    // Builds two levels more than MaxListingDepth, so the chain goes past the limit.
    for (int level = 1; level <= ziq::MaxListingDepth + 2; ++level) {
        path += "/d" + std::to_string(level);
        folder(path);
        file(path + "/f");
    }
    Masks none;
    std::string const t = at("chain");
    Items items;
    // With a limit of 2, files down to d1/d2 are listed, and d1/d2/d3 gets no record at all.
    ASSERT_EQ(ziq::collectFolderTree(str(t), true, true, items, none, none, 2), 0);
    EXPECT_EQ(asSet(listed(items)),
              (std::set<std::string>{t + "/f", t + "/d1|dir", t + "/d1/f", t + "/d1/d2|dir", t + "/d1/d2/f"}));
    Items flat;
    // With a limit of 0, only the top folder's own files are listed, without even a record for d1.
    ASSERT_EQ(ziq::collectFolderTree(str(t), true, true, flat, none, none, 0), 0);
    EXPECT_EQ(listed(flat), (std::vector<std::string>{t + "/f"}));

    Items all;
    ASSERT_EQ(CSystem::collectFiles(str(t), true, false, all, none, none), 0);
    // The file of every level up to the limit, and no deeper.
    EXPECT_EQ(all.getItemCount(), ziq::MaxListingDepth + 1);
    std::string const last = "/d" + std::to_string(ziq::MaxListingDepth) + "/f";
    std::vector<std::string> const files = listed(all);
    // Exactly one listed file lies at the deepest allowed level.
    EXPECT_EQ(std::count_if(files.begin(), files.end(),
                            [&](std::string const& f) { return f.size() > last.size() && f.ends_with(last); }),
              1);
}

TEST_F(CSystemFilesTest, FoldersTooLongToOpenAreLeftOut)
{
    // Levels of 200-byte names, made and removed relative to their parent,
    // until the path is longer than the system takes.
    std::string const name(200, 'n');
    folder("long");
    file("long/f");
    int fd = open(at("long").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    int levels = 0;
    // Each level adds 201 bytes to the path, and levels are added until the path is 400 bytes past
    // PATH_MAX.
    for (size_t length = at("long").size(); length < PATH_MAX + 400; length += name.size() + 1) {
        // Folders are made relative to an open parent, because the full path grows too long to
        // pass to the system.
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(sub, 0);
        fd = sub;
        int f = openat(fd, "f", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(f, 0);
        close(f);
        ++levels;
    }
    close(fd);

    Items items;
    Masks none;
    long code = CSystem::collectFiles(str(at("long")), true, false, items, none, none);
    // Folders too long to open are skipped instead of failing the listing, so the code must still
    // be 0.
    EXPECT_EQ(code, 0) << filesUtf8(CSystem::getErrorCodeInfo(code));
    ASSERT_GT(items.getItemCount(), 1);
    // Some levels are listed, but not every one.
    EXPECT_LT(items.getItemCount(), levels + 1);
    for (int i = 0; i < items.getItemCount(); ++i)
        EXPECT_LT(filesUtf8(items[i].fullName).size(), size_t{PATH_MAX});

    // Taken down from the bottom, relative to each parent.
    for (int depth = levels; depth > 0; --depth) {
        // Each round walks down depth - 1 levels from the top, then removes the deepest file and
        // folder that are left.
        int dir = open(at("long").c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(dir, 0);
        for (int k = 1; k < depth; ++k) {
            int sub = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY);
            close(dir);
            ASSERT_GE(sub, 0);
            dir = sub;
        }
        int inner = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(inner, 0);
        EXPECT_EQ(unlinkat(inner, "f", 0), 0);
        close(inner);
        EXPECT_EQ(unlinkat(dir, name.c_str(), AT_REMOVEDIR), 0);
        close(dir);
    }
}

TEST_F(CSystemFilesTest, FoldersAreEnteredByTheirOwnBytes)
{
    // A name that is not UTF-8 and one holding a backslash.
    folder("odd");
    // The literal is split so the escape ends at FF; otherwise the following "d" would be read as
    // another hex digit.
    folder("odd/\xFF"
           "dir");
    file("odd/\xFF"
         "dir/f");
    folder("odd/a\\b");
    file("odd/a\\b/g");
    std::string const t = at("odd");
    Items items;
    Masks none;
    ASSERT_EQ(CSystem::collectFiles(str(t), true, true, items, none, none), 0);
    // The non-UTF-8 byte does not appear in the converted name, yet the file inside is still
    // found. The folder is therefore opened by its raw bytes, not by the converted text.
    EXPECT_EQ(asSet(listed(items)),
              (std::set<std::string>{t + "/dir|dir", t + "/dir/f", t + "/a\\b|dir", t + "/a\\b/g"}));
}

TEST_F(CSystemFilesTest, EntryOfUnknownTypeIsExamined)
{
    makeTree();
    struct Case {
        unsigned char type;
        char const* rel;
        CFolderEntryKind expected;
    } cases[] = {
        {DT_REG, nullptr, CFolderEntryKind::File},
        {DT_LNK, nullptr, CFolderEntryKind::File},
        {DT_DIR, nullptr, CFolderEntryKind::Folder},
        {DT_SOCK, nullptr, CFolderEntryKind::Skip},
        {DT_FIFO, nullptr, CFolderEntryKind::Skip},
        {DT_BLK, nullptr, CFolderEntryKind::Skip},
        {DT_CHR, nullptr, CFolderEntryKind::Skip},
        {DT_UNKNOWN, "tree/a.cpf", CFolderEntryKind::File},
        {DT_UNKNOWN, "tree/sub", CFolderEntryKind::Folder},
        {DT_UNKNOWN, "tree/link", CFolderEntryKind::File}, // a link to a folder, not followed
        {DT_UNKNOWN, "tree/sock", CFolderEntryKind::Skip},
        {DT_UNKNOWN, "tree/fifo", CFolderEntryKind::Skip},
        {DT_UNKNOWN, "tree/missing", CFolderEntryKind::Skip},
        {DT_UNKNOWN, nullptr, CFolderEntryKind::Skip},
    };
    // A known entry type decides the kind directly. DT_UNKNOWN makes classifyFolderEntry examine
    // the path without following links, and a missing or null path gives Skip.
    for (Case const& c : cases) {
        std::string path = c.rel ? at(c.rel) : std::string();
        EXPECT_EQ(ziq::classifyFolderEntry(c.type, c.rel ? path.c_str() : nullptr), c.expected)
            << int(c.type) << " " << path;
    }
}

TEST(CSystemFiles, FileNameMatching)
{
    struct Case {
        char const* name;
        std::initializer_list<char const*> include, exclude;
        bool expected;
    } cases[] = {
        {"a.cpf", {"*.cpf"}, {"x*"}, true},
        {"x.cpf", {"*.cpf"}, {"x*"}, false},
        {"a.cbf", {"*.cpf"}, {"x*"}, false},
        {"anything", {}, {}, true},
        {"a.cbf", {"*.cpf", "*.cbf"}, {}, true},
        {"abc", {"a?c"}, {}, true},
        {"ac", {"a?c"}, {}, false},
        {"abbc", {"a?c"}, {}, false},
        {"abc", {"A*"}, {}, false},
        {"", {"*"}, {}, true},
        {"", {""}, {}, true},
        {"a", {""}, {}, false},
        {"abc", {}, {"*"}, false},
        {"abc", {"abc"}, {"abc"}, false},
    };
    // An empty include list matches everything, "?" matches exactly one character, and matching is
    // case-sensitive. An empty mask matches only an empty name, and exclusion wins over inclusion.
    for (Case const& c : cases)
        EXPECT_EQ(CSystem::isFileNameMatching(CString(c.name), masks(c.include), masks(c.exclude)), c.expected)
            << c.name;
}
