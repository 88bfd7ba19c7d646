/*
 * Tests the application-data stores using a test tree that redirects the environment folders. Each
 * item is one file holding one compressed, tagged block. Reads look in the user folder, then the
 * computer-wide folder, then the module's folder, then an embedded default, and a per-store cache
 * serves repeated reads. Writes go only to the user folder. Each successful write sends one event,
 * carrying the item's filter id, to the followers attached through CAppDataBridge, and it sends it
 * after the store lock is released. The tests also cover damaged or non-regular files being
 * skipped and logged, refused item names, and assignBaseFolder re-reading the environment.
 */
#include "Core/App/CAppData.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "Core/App/CAppDataBridge.h"
#include "Core/AppDataTestSupport.h"

using ziq::BlockIdData;
using ziq::BlockIdList;
using ziq::BlockIdString;
using ziq::CAppData;
using ziq::CAppDataGlobal;
using ziq::CAppDataLocal;
using ziq::CBridgeEventData;
using ziq::CString;
using ziqtest::AppBytes;
using ziqtest::appDataRead;
using ziqtest::AppDataTree;
using ziqtest::blockOf;
using ziqtest::bytesOf;
using ziqtest::readFile;
using ziqtest::textOf;

namespace {

// The local subfolder comes from the test support, so these paths match what Store builds;
// GlobalSub is spelled out to match the ("Quarmel", "Audio Plug-Ins") global store below.
char const* const LocalSub = ziqtest::AppDataLocalSub;
char const* const GlobalSub = "Quarmel/Audio Plug-Ins/";

using Store = ziqtest::AppDataLocalStore;

// What the followers of the stores saw.
struct Seen {
    // One list is shared by every follower of a test, so it holds events in delivery order; tests
    // with two followers of one item sort it before comparing.
    std::vector<std::string> events;
};

// Records each event as "name:sender:filter", with "-" for a null sender, so a test can tell which
// follower got which write under which id.
class Follower : public ziq::CAppDataBridge<Seen> {
public:
    Follower(Seen* seen, std::string name) : CAppDataBridge(seen), name(std::move(name)) {}
    void onEvent(CBridgeEventData const* data) override
    {
        // owner is the Seen pointer given to the bridge constructor.
        owner->events.push_back(name + ":" + (data->sender ? static_cast<char const*>(data->sender) : "-") + ":" +
                                std::to_string(data->filter));
    }
    std::string name;
};

} // namespace

TEST(CAppData, FoldersFollowTheEnvironment)
{
    AppDataTree tree;
    Store local(tree);
    EXPECT_EQ(ziqtest::toStd(local.getUserFolder()), tree.user(LocalSub));
    EXPECT_EQ(ziqtest::toStd(local.getLocalFolder()), tree.local(LocalSub));
    // The local store has no extra folder, while the global store's extra folder is its user
    // folder.
    EXPECT_EQ(ziqtest::toStd(local.getExtraFolder()), "");

    CAppDataGlobal global("Quarmel", "Audio Plug-Ins");
    tree.attach(global);
    EXPECT_EQ(ziqtest::toStd(global.getUserFolder()), tree.user(GlobalSub));
    EXPECT_EQ(ziqtest::toStd(global.getExtraFolder()), tree.user(GlobalSub));

    // Assigning again picks up a changed environment and drops the cache.
    ASSERT_TRUE(local.setString("k", "one", nullptr));
    // Only the environment changes here; the store keeps its old folders until assignBaseFolder
    // runs again.
    tree.env.set("XDG_CONFIG_HOME", tree.dir.path("other"));
    EXPECT_TRUE(local.assignBaseFolder());
    EXPECT_EQ(ziqtest::toStd(local.getUserFolder()), tree.dir.path("other/") + LocalSub);
    // "none" shows both that the cached "one" was dropped and that the new folder holds no "k".
    EXPECT_EQ(ziqtest::toStd(local.getString("k", "none")), "none");
}

// Until a test sets it, the computer-wide folder is the system's, looked up
// with the user's: XDG_CONFIG_DIRS as it is when the folders are assigned.
TEST(CAppData, TheComputerWideFolderFollowsXdgConfigDirs)
{
    AppDataTree tree;
    CAppDataLocal local("Quarmel", "Audio Plug-Ins", "Quendralux");
    // Set before assignBaseFolder, because the computer-wide folder is taken from the environment
    // at that moment.
    tree.env.set("XDG_CONFIG_DIRS", tree.dir.path("etc"));
    ASSERT_TRUE(local.assignBaseFolder());
    EXPECT_EQ(ziqtest::toStd(local.getLocalFolder()), tree.local(LocalSub));
    {
        // An item of the computer-wide folder, stored there as a user's.
        ziqtest::ScopedEnv admin;
        // ScopedEnv restores XDG_CONFIG_HOME when the block ends, so the writer stores "k" under
        // etc as if that were a user folder, and the local store then finds it as its
        // computer-wide copy.
        admin.set("XDG_CONFIG_HOME", tree.dir.path("etc"));
        CAppDataLocal writer("Quarmel", "Audio Plug-Ins", "Quendralux");
        ASSERT_TRUE(writer.setString("k", "abc", nullptr));
    }
    EXPECT_EQ(ziqtest::toStd(local.getString("k", "none")), "abc");
    tree.env.unset("XDG_CONFIG_DIRS");
    ASSERT_TRUE(local.assignBaseFolder());
    // With XDG_CONFIG_DIRS unset, the computer-wide folder falls back to /etc/xdg/.
    EXPECT_EQ(ziqtest::toStd(local.getLocalFolder()), std::string("/etc/xdg/") + LocalSub);
}

TEST(CAppData, ItemsRoundTripAsFilesOfOneCompressedBlock)
{
    AppDataTree tree;
    std::string const big(5000, 'x');
    {
        // The stores are scoped so that all writes are finished and the stores gone before the raw
        // files are inspected.
        Store store(tree);
        EXPECT_TRUE(store.setData("ccmap", bytesOf("small"), nullptr, BlockIdData));
        EXPECT_TRUE(store.setData("shared-banks", bytesOf(big), nullptr, BlockIdList));
        EXPECT_TRUE(store.setString("ui-scale", "1.25", nullptr));
        EXPECT_TRUE(store.setData("empty", AppBytes(), nullptr, BlockIdData));
        CAppDataGlobal global("Quarmel", "Audio Plug-Ins");
        tree.attach(global);
        EXPECT_TRUE(global.setString("denorm-enable", "1", nullptr));
    }
    std::string payload;
    ASSERT_TRUE(ziqtest::readOneBlock(readFile(tree.user(LocalSub) + "ccmap"), BlockIdData, payload));
    EXPECT_EQ(payload, "small");
    ASSERT_TRUE(ziqtest::readOneBlock(readFile(tree.user(LocalSub) + "shared-banks"), BlockIdList, payload));
    EXPECT_EQ(payload, big);
    ASSERT_TRUE(ziqtest::readOneBlock(readFile(tree.user(GlobalSub) + "denorm-enable"), BlockIdString, payload));
    // A string item's payload is its stream form, not the bare text; the literal is split so the
    // escape cannot swallow the "1", and the explicit length 5 keeps the embedded zero bytes.
    EXPECT_EQ(payload, std::string("\x01\0\0\0"
                                   "1",
                                   5));
    // Exactly one block: the file is what the block writer makes, no more.
    EXPECT_EQ(readFile(tree.user(LocalSub) + "ccmap"), blockOf("small", BlockIdData));
    // Only the items themselves are left, no temporary files.
    auto files = tree.files();
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected = {
        std::string("user/") + GlobalSub + "denorm-enable", std::string("user/") + LocalSub + "ccmap",
        std::string("user/") + LocalSub + "empty", std::string("user/") + LocalSub + "shared-banks",
        std::string("user/") + LocalSub + "ui-scale"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);

    // A new store (no cache) reads them back from the files.
    Store again(tree);
    EXPECT_EQ(appDataRead(again, "ccmap"), "small");
    EXPECT_EQ(appDataRead(again, "shared-banks", BlockIdList), big);
    EXPECT_EQ(ziqtest::toStd(again.getString("ui-scale", "1.0")), "1.25");
    // An empty item is still stored as a file, and it reads back as empty rather than as missing.
    EXPECT_EQ(appDataRead(again, "empty"), "");
    // Asked with another tag, the item is not had.
    EXPECT_EQ(appDataRead(again, "ccmap", BlockIdString), "");
    // Even a reload with the wrong tag gives nothing.
    EXPECT_EQ(appDataRead(again, "ccmap", BlockIdString, true), "");
}

TEST(CAppData, StringItems)
{
    AppDataTree tree;
    Store store(tree);
    EXPECT_EQ(ziqtest::toStd(store.getString("absent", "dflt")), "dflt");
    // Present, but not one stream string: the empty text, not the default.
    AppDataTree::put(tree.user(LocalSub) + "garbled", blockOf("\xff\xff\xff\x7f", BlockIdString));
    // A file that is present but malformed yields empty text; the default applies only when the
    // item is absent.
    EXPECT_EQ(ziqtest::toStd(store.getString("garbled", "dflt")), "");
    CString wide;
    wide.assignUTF8(reinterpret_cast<unsigned char const*>("\xe2\x82\xac 5"));
    EXPECT_TRUE(store.setString("winpos-1", wide, nullptr));
    Store fresh(tree);
    EXPECT_TRUE(fresh.getString("winpos-1", "") == wide);
}

TEST(CAppData, LookupOrderUserLocalModuleEmbedded)
{
    AppDataTree tree;
    std::string const item = "mode-presets";
    AppDataTree::put(tree.user(LocalSub) + item, blockOf("user", BlockIdList));
    AppDataTree::put(tree.local(LocalSub) + item, blockOf("local", BlockIdList));
    AppDataTree::put(tree.module("Quendralux/") + item, blockOf("module", BlockIdList));
    tree.embed("AppDataLocal_" + item, blockOf("embedded", BlockIdList));
    // Not beside the module itself, and not under another store's prefix.
    AppDataTree::put(tree.module(item), blockOf("wrong-folder", BlockIdList));
    tree.embed("AppDataGlobal_" + item, blockOf("wrong-prefix", BlockIdList));

    // One expected value per step; the final "" is the read once every source is gone.
    char const* const expected[] = {"user", "local", "module", "embedded", ""};
    std::string const paths[] = {tree.user(LocalSub) + item, tree.local(LocalSub) + item,
                                 tree.module("Quendralux/") + item};
    for (int step = 0; step < 5; ++step) {
        Store store(tree);
        EXPECT_EQ(appDataRead(store, item.c_str(), BlockIdList), expected[step]) << step;
        // Each step removes the source that was just read, so the next fresh Store must fall
        // through to the following source; at step 3 the embedded default is erased from the
        // in-memory resource list.
        if (step < 3)
            std::filesystem::remove(paths[step]);
        else if (step == 3)
            ziq::CResourceReader::MemoryResList.erase(CString(("AppDataLocal_" + item).c_str()));
    }
    // Missing sources are not damage, so nothing may be logged as damaged.
    EXPECT_FALSE(tree.logged("damaged"));
}

TEST(CAppData, GlobalStoreLooksBelowTheUserAndComputerFolders)
{
    AppDataTree tree;
    CAppDataGlobal global("Quarmel", "Audio Plug-Ins");
    tree.attach(global);
    AppDataTree::put(tree.local(GlobalSub) + "force-2ch", blockOf("local", BlockIdData));
    tree.embed("AppDataGlobal_oversampling-level", blockOf("embedded", BlockIdData));
    EXPECT_EQ(appDataRead(global, "force-2ch"), "local");
    EXPECT_EQ(appDataRead(global, "oversampling-level"), "embedded");
    // The local store has neither.
    Store local(tree);
    // A global store's items are filed under its own subfolder and under the "AppDataGlobal_"
    // prefix, so the local store cannot see either one.
    EXPECT_EQ(appDataRead(local, "force-2ch"), "");
    EXPECT_EQ(appDataRead(local, "oversampling-level"), "");
}

// An item's kind has its own ceiling below the store's: an item above it is
// refused from its size claim, before anything is inflated, and a copy
// already cached does not serve it either.
TEST(CAppData, ItemsAboveTheirKindsCeilingAreRefusedBeforeInflating)
{
    AppDataTree tree;
    std::string const path = tree.user(LocalSub) + "ccmap";
    // The file's header claims 5000 bytes.
    AppDataTree::put(path, blockOf(std::string(5000, 'x'), BlockIdData));
    Store store(tree);
    AppBytes out = bytesOf("stale");
    // The last argument is the kind's ceiling: 5000 is above 4096, so the item is refused from its
    // header alone, and out is cleared rather than left as "stale".
    store.getData("ccmap", out, BlockIdData, false, 4096);
    EXPECT_EQ(textOf(out), "");
    EXPECT_TRUE(tree.logged("'ccmap' in '" + path +
                            "' is damaged and was skipped: The item claims 5000 bytes (limit "
                            "4096)."));
    // Read with the store's default ceiling, the item is accepted and cached at its full 5000
    // bytes.
    EXPECT_EQ(appDataRead(store, "ccmap").size(), 5000u);
    // The cached 5000-byte copy is refused too when the ceiling is 4096.
    store.getData("ccmap", out, BlockIdData, false, 4096);
    EXPECT_EQ(textOf(out), "");
    // A ceiling equal to the size is allowed: 5000 passes at 5000.
    store.getData("ccmap", out, BlockIdData, false, 5000);
    EXPECT_EQ(textOf(out).size(), 5000u);
}

TEST(CAppData, DamagedItemFileFallsBackToTheNextSourceAndIsReported)
{
    std::string const good = blockOf("payload", BlockIdData);
    std::string badCheck = good;
    // Byte 8 is the first byte of the check field; the huge case below shows that field is the
    // adler32 of the four size bytes at offsets 4 to 7, so flipping a bit breaks the match.
    badCheck[8] ^= 1;
    // Dropping the last three bytes cuts the compressed data short.
    std::string truncated = good.substr(0, good.size() - 3);
    std::string badZlib = good;
    // Offset 14 lies past the twelve header bytes, inside the zlib stream.
    badZlib[14] ^= 0x55;
    // Raw size above the store's limit, with a matching check field.
    std::string huge = blockOf("", BlockIdData);
    {
        // MaxItemSize + 1 is written low byte first at offsets 4 to 7, with a matching adler32 at
        // 8 to 11, so only the size limit can reject this case.
        unsigned const size = CAppData::MaxItemSize + 1u;
        unsigned char sz[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                               static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
        // adler32(0, nullptr, 0) gives zlib's starting value for the checksum.
        unsigned long check = adler32(adler32(0, nullptr, 0), sz, 4);
        for (int i = 0; i < 4; ++i) {
            huge[4 + i] = static_cast<char>(sz[i]);
            huge[8 + i] = static_cast<char>(check >> (8 * i));
        }
    }
    struct Case {
        char const* name;
        std::string bytes;
    } const cases[] = {
        {"wrong tag", blockOf("payload", BlockIdString)},
        {"bad check", badCheck},
        {"truncated", truncated},
        {"bad zlib", badZlib},
        {"size beyond limit", huge},
        {"short header", good.substr(0, 6)},
        {"empty file", ""},
        {"trailing data cut", good.substr(0, 12)},
    };
    for (auto const& c : cases) {
        // A fresh tree per case keeps each case's files and log apart.
        AppDataTree tree;
        std::string const path = tree.user(LocalSub) + "ccmap";
        AppDataTree::put(path, c.bytes);
        AppDataTree::put(tree.local(LocalSub) + "ccmap", blockOf("computer", BlockIdData));
        Store store(tree);
        // Damage in the user copy makes the read fall through to the computer-wide copy.
        EXPECT_EQ(appDataRead(store, "ccmap"), "computer") << c.name;
        EXPECT_TRUE(tree.logged("'ccmap' in '" + path + "' is damaged")) << c.name;

        // With nothing behind it, the damaged file gives no item.
        std::filesystem::remove(tree.local(LocalSub) + "ccmap");
        Store alone(tree);
        EXPECT_EQ(appDataRead(alone, "ccmap"), "") << c.name;
    }
}

TEST(CAppData, NoRegularFileInPlaceOfAnItemIsRefusedAndSkipped)
{
    // A FIFO would hang module start-up while it waited for a writer.
    struct Case {
        char const* name;
        void (*make)(std::string const& path);
    } const cases[] = {
        {"folder", [](std::string const& path) { std::filesystem::create_directories(path); }},
        {"fifo", [](std::string const& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"device", [](std::string const& path) { std::filesystem::create_symlink("/dev/zero", path); }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        AppDataTree tree;
        std::string const path = tree.user(LocalSub) + "ui-scale";
        std::filesystem::create_directories(tree.user(LocalSub));
        c.make(path);
        AppDataTree::put(tree.local(LocalSub) + "ui-scale", blockOf("computer", BlockIdData));
        tree.embed("AppDataLocal_ui-scale", blockOf("embedded", BlockIdData));
        Store store(tree);
        // The read runs on another thread so that a blocking open is caught by the five-second
        // wait instead of hanging the whole test.
        auto value = std::async(std::launch::async, [&] { return appDataRead(store, "ui-scale"); });
        if (value.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
            ADD_FAILURE() << "the read waits";
            // Opening the FIFO for writing without blocking releases a reader stuck in open, and
            // the close then gives it end of file, so the future finishes before the loop goes on.
            int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd != -1)
                ::close(fd);
            value.wait();
            continue;
        }
        EXPECT_EQ(value.get(), "computer");
        // Non-regular files are logged as unreadable, not as damaged.
        EXPECT_TRUE(tree.logged("'ui-scale' in '" + path + "' cannot be read and was skipped"));
        std::filesystem::remove(tree.local(LocalSub) + "ui-scale");
        Store next(tree);
        // Once the computer-wide copy is gone the embedded default is used, so the non-regular
        // file is still skipped on a fresh store.
        EXPECT_EQ(appDataRead(next, "ui-scale"), "embedded");
    }
}

TEST(CAppData, DamagedEmbeddedDefaultIsReported)
{
    AppDataTree tree;
    // These embedded bytes are not a valid block.
    tree.embed("AppDataLocal_mode-presets", "not a block");
    Store store(tree);
    EXPECT_EQ(appDataRead(store, "mode-presets", BlockIdList), "");
    EXPECT_TRUE(tree.logged("damaged embedded default 'AppDataLocal_mode-presets'"));
}

TEST(CAppData, CacheAndReload)
{
    AppDataTree tree;
    std::string const path = tree.user(LocalSub) + "defpath-preset";
    AppDataTree::put(path, blockOf("first", BlockIdData));
    Store store(tree);
    EXPECT_EQ(appDataRead(store, "defpath-preset"), "first");

    // Another process writes: seen only with reload.
    AppDataTree::put(path, blockOf("second", BlockIdData));
    // The cache still answers, so the new file is not seen.
    EXPECT_EQ(appDataRead(store, "defpath-preset"), "first");
    // Passing reload as true re-reads the file and replaces the cached copy.
    EXPECT_EQ(appDataRead(store, "defpath-preset", BlockIdData, true), "second");
    EXPECT_EQ(appDataRead(store, "defpath-preset"), "second");

    // Damaged meanwhile: reload keeps the cached copy.
    AppDataTree::put(path, "garbage");
    // Reloading a damaged file keeps the last good cached copy.
    EXPECT_EQ(appDataRead(store, "defpath-preset", BlockIdData, true), "second");
    // Cached under another tag: not had, no file consulted.
    EXPECT_EQ(appDataRead(store, "defpath-preset", BlockIdString), "");

    // Misses are not cached.
    EXPECT_EQ(appDataRead(store, "later"), "");
    AppDataTree::put(tree.user(LocalSub) + "later", blockOf("now", BlockIdData));
    // Because the miss for "later" was not cached, the file written afterwards is found.
    EXPECT_EQ(appDataRead(store, "later"), "now");
}

TEST(CAppData, EmbeddedDefaultIsCachedAndReplacedByAWrite)
{
    AppDataTree tree;
    tree.embed("AppDataLocal_mode-presets", blockOf("factory", BlockIdList));
    Store store(tree);
    EXPECT_EQ(appDataRead(store, "mode-presets", BlockIdList), "factory");
    ASSERT_TRUE(store.setData("mode-presets", bytesOf("mine"), nullptr, BlockIdList));
    EXPECT_EQ(appDataRead(store, "mode-presets", BlockIdList), "mine");
    Store fresh(tree);
    EXPECT_EQ(appDataRead(fresh, "mode-presets", BlockIdList), "mine");
}

TEST(CAppData, ItemNamesThatLeaveTheFolderAreRefused)
{
    AppDataTree tree;
    Store store(tree);
    // The file lies one level above the store's folder, where "../secret" would lead.
    AppDataTree::put(tree.user("Quarmel/Audio Plug-Ins/secret"), blockOf("outside", BlockIdData));
    std::string const withNul("a\0b", 3);
    CString nulName;
    nulName.assign(withNul.data(), 3);
    // Refused names are the empty name, "." and "..", any name with a forward or backward slash,
    // and a name with an embedded NUL.
    CString const refused[] = {"", ".", "..", "../secret", "a/b", "/abs", "a\\b", "..\\secret", nulName};
    for (auto const& name : refused) {
        EXPECT_FALSE(CAppData::isValidItemName(name)) << ziqtest::toStd(name);
        EXPECT_FALSE(store.setData(name, bytesOf("x"), nullptr, BlockIdData)) << ziqtest::toStd(name);
        AppBytes out = bytesOf("stale");
        store.getData(name, out, BlockIdData, false);
        // Even for a refused name, out is cleared.
        EXPECT_EQ(out.getSize(), 0) << ziqtest::toStd(name);
    }
    EXPECT_TRUE(tree.logged("refused"));
    EXPECT_TRUE(tree.logged("not stored"));
    auto files = tree.files();
    // Only the planted file exists, so no refused write created anything.
    EXPECT_EQ(files, std::vector<std::string>{"user/Quarmel/Audio Plug-Ins/secret"});

    // Dots are allowed anywhere in a name, as long as the whole name is not "." or "..".
    for (char const* name : {"..a", "a.b", "...", "winpos-12", "ui-scale"})
        EXPECT_TRUE(CAppData::isValidItemName(name)) << name;
}

TEST(CAppData, FilterIdsPerStoreAndName)
{
    AppDataTree tree;
    Store local(tree);
    CAppDataGlobal global("Quarmel", "Audio Plug-Ins");
    tree.attach(global);
    CString const a = "a", b = "b";
    // Ids are handed out per store, starting at 1, in the order names are first used.
    EXPECT_EQ(local.getFilter(&a), 1);
    AppBytes out;
    // A read also fixes an id for its name, so "b" gets 2.
    local.getData("b", out, BlockIdData, false);
    EXPECT_EQ(local.getFilter(&b), 2);
    EXPECT_EQ(local.getFilter(&a), 1);
    EXPECT_TRUE(local.setData("c", bytesOf("x"), nullptr, BlockIdData));
    // A write fixes an id too; getFilterNoSync takes a plain name and returns the same number.
    EXPECT_EQ(local.getFilterNoSync("c"), 3);
    // The other store numbers on its own.
    EXPECT_EQ(global.getFilter(&b), 1);
    // A null name gets 0.
    EXPECT_EQ(local.getFilter(nullptr), 0);
}

TEST(CAppData, FollowersGetOneEventPerSuccessfulWrite)
{
    AppDataTree tree;
    Store local(tree);
    CAppDataGlobal global("Quarmel", "Audio Plug-Ins");
    tree.attach(global);
    Seen seen;
    CString const item = "default-preset", other = "ccmap";
    // Followed before the first write: the id fixed then is the one announced.
    Follower first(&seen, "first"), second(&seen, "second"), elsewhere(&seen, "other"), globalOne(&seen, "global");
    first.setBridgeBase(&local, &item);
    second.setBridgeBase(&local, &item);
    elsewhere.setBridgeBase(&local, &other);
    globalOne.setBridgeBase(&global, &item);
    // The id is fixed by setBridgeBase before any write, and events must carry that same number.
    long const filter = first.getBridgeFilter();

    // The sender goes through the event as a pointer, and onEvent prints it as text.
    static char sender[] = "writer";
    ASSERT_TRUE(local.setData(item, bytesOf("p1"), sender, ziq::BlockIdPreset));
    // The test does not fix the delivery order between first and second, hence the sort.
    std::sort(seen.events.begin(), seen.events.end());
    std::vector<std::string> expected = {"first:writer:" + std::to_string(filter),
                                         "second:writer:" + std::to_string(filter)};
    EXPECT_EQ(seen.events, expected);

    // setString announces through setData; a null sender stays null.
    seen.events.clear();
    ASSERT_TRUE(local.setString(other, "t", nullptr));
    // Only elsewhere follows "ccmap"; its event shows "-" for the null sender.
    EXPECT_EQ(seen.events, std::vector<std::string>{"other:-:" + std::to_string(elsewhere.getBridgeFilter())});

    // Reads never announce.
    seen.events.clear();
    AppBytes out;
    local.getData(item, out, ziq::BlockIdPreset, true);
    EXPECT_TRUE(seen.events.empty());

    // Failed writes: no event, and the cache keeps the last stored bytes.
    // A folder in the item's place cannot be opened; a device is written in
    // place, and this one refuses the bytes.
    std::string const path = tree.user(LocalSub) + "default-preset";
    // Kind 0 puts a folder in the item's place; kind 1 puts a symlink to /dev/full, which takes
    // opens but fails every write.
    for (int kind = 0; kind < 2; ++kind) {
        std::filesystem::remove(path);
        if (kind == 0)
            std::filesystem::create_directories(path);
        else
            std::filesystem::create_symlink("/dev/full", path);
        EXPECT_FALSE(local.setData(item, bytesOf("p2"), sender, ziq::BlockIdPreset)) << kind;
        EXPECT_TRUE(seen.events.empty()) << kind;
        EXPECT_TRUE(tree.logged("'default-preset' not stored in '" + path + "'")) << kind;
        // The failed write left the cache holding "p1".
        EXPECT_EQ(appDataRead(local, "default-preset", ziq::BlockIdPreset), "p1") << kind;
        // The log is cleared so that the next kind's logged check sees only its own line.
        tree.log.lines.clear();
    }
}

TEST(CAppData, UnusableUserFolderStillServesReadOnlySources)
{
    AppDataTree tree;
    // The user's Preferences folder lies below a plain file: nothing can be made there.
    ziqtest::writeFile(tree.dir.path("blocker"), "");
    tree.env.set("XDG_CONFIG_HOME", tree.dir.path("blocker/config"));
    tree.embed("AppDataLocal_mode-presets", blockOf("factory", BlockIdList));
    AppDataTree::put(tree.local(LocalSub) + "ccmap", blockOf("computer", BlockIdData));
    Store store(tree);
    Seen seen;
    CString const item = "mode-presets";
    Follower follower(&seen, "f");
    follower.setBridgeBase(&store, &item);

    // The write fails because the user folder cannot be created, so no event is sent.
    EXPECT_FALSE(store.setData(item, bytesOf("mine"), nullptr, BlockIdList));
    EXPECT_TRUE(seen.events.empty());
    EXPECT_TRUE(tree.logged("Unable to create the application data folder"));
    EXPECT_EQ(appDataRead(store, "mode-presets", BlockIdList), "factory");
    EXPECT_EQ(appDataRead(store, "ccmap"), "computer");

    // No Preferences folder at all.
    tree.env.unset("XDG_CONFIG_HOME");
    tree.env.unset("HOME");
    // With neither XDG_CONFIG_HOME nor HOME set there is no user folder, and assignBaseFolder
    // reports that; yet the embedded and computer-wide sources still answer.
    EXPECT_FALSE(store.assignBaseFolder());
    EXPECT_EQ(appDataRead(store, "mode-presets", BlockIdList), "factory");
    EXPECT_EQ(appDataRead(store, "ccmap"), "computer");
    EXPECT_FALSE(store.setString("ui-scale", "2", nullptr));
    EXPECT_TRUE(seen.events.empty());
}

TEST(CAppData, FollowersRunWithoutTheStoreLock)
{
    AppDataTree tree;
    Store store(tree);
    Seen seen;
    CString const item = "ccmap";

    // A follower that asks the store from another thread, as an instance's
    // worker would; it finishes only if the writer let go of the store.
    class Reader : public ziq::CAppDataBridge<Seen> {
    public:
        Reader(Seen* seen, CAppData* store) : CAppDataBridge(seen), store(store) {}
        void onEvent(CBridgeEventData const*) override
        {
            // Left running if it blocks: the test then fails instead of hanging.
            auto result = std::make_shared<std::promise<std::string>>();
            auto done = result->get_future();
            // The read runs on another thread because a lock held by the writer might let a read
            // from the writer's own thread pass anyway.
            std::thread([result, store = store] {
                AppBytes out;
                store->getData("ccmap", out, BlockIdData, false);
                result->set_value(textOf(out));
            }).detach();
            if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
                owner->events.push_back(done.get());
            else
                owner->events.push_back("blocked");
        }
        CAppData* store;
    } reader(&seen, &store);
    reader.setBridgeBase(&store, &item);
    ASSERT_TRUE(store.setData(item, bytesOf("fresh"), nullptr, BlockIdData));
    // "fresh" shows the reader got the newly written bytes rather than timing out as "blocked".
    EXPECT_EQ(seen.events, std::vector<std::string>{"fresh"});
}
