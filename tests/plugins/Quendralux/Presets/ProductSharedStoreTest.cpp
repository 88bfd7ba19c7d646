// The user's stored banks and presets as other programs meet them: two
// processes changing the banks at once, a damaged item found by any of its
// readers, and a FIFO where an item or a chosen file should be.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PresetManagerFixture.h"
#include "Platform/CPlatFileLock.h"
#include "Support/ProcessSupport.h"
#include "UI/Controls/Selectors/CQuickPresetSelector.h"
#include "UI/Presets/CDynListPresets.h"

namespace {

constexpr char const* SharedStoreSelectorPath =
    "ui.main-window.panel-right-cell.panel-right.button-row.title-frame-head.mode-selector.preset-selector.selector";
constexpr char const* SharedStoreListPath = "ui.main-window.window-status.quick-preset-list.dynlist-presets";
constexpr char const* SharedStoreDamagedMessage =
    "Stored presets: The stored presets were damaged and could not be read. The damaged file is kept aside in the "
    "settings folder; the list starts empty.";

// Opens the FIFO's both ends when the test has not finished within the
// bound, which frees an open or a write stuck on it; the test then fails
// instead of hanging.
class SharedStoreFifoRescue {
public:
    SharedStoreFifoRescue(std::string path, double seconds)
        : path(std::move(path)), thread([this, seconds] { watch(seconds); })
    {
    }
    ~SharedStoreFifoRescue()
    {
        {
            std::lock_guard<std::mutex> hold(mutex);
            done = true;
        }
        wake.notify_all();
        thread.join();
        if (fd != -1)
            ::close(fd);
    }
    bool hasRescued() const { return rescued; }

private:
    void watch(double seconds)
    {
        std::unique_lock<std::mutex> hold(mutex);
        if (wake.wait_for(hold, std::chrono::duration<double>(seconds), [this] { return done; }))
            return;
        // Read-write opens a FIFO at once and keeps a reader there until the
        // end, so a freed writer gets no SIGPIPE.
        fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        rescued = true;
    }

    std::string const path;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::atomic<bool> rescued{false};
    int fd = -1;
    std::thread thread;
};

class ProductSharedStore : public ProductPresetManager {
protected:
    std::string productFolder() const { return folder.path("config") + "/" + userSub; }
    // An empty product folder, and a store that forgets what it read.
    void emptyFolder()
    {
        std::filesystem::remove_all(productFolder());
        std::filesystem::create_directories(productFolder());
        AppDataLocal.assignBaseFolder();
    }
    std::string itemPath(char const* item) const { return productFolder() + item; }

    // The files of the product's folder whose names start with `prefix`.
    std::vector<std::string> filesStartingWith(std::string const& prefix) const
    {
        std::vector<std::string> out;
        if (!std::filesystem::exists(productFolder()))
            return out;
        for (auto const& e : std::filesystem::directory_iterator(productFolder())) {
            std::string const name = e.path().filename().string();
            if (name.compare(0, prefix.size(), prefix) == 0)
                out.push_back(name);
        }
        return out;
    }
    // The banks the file holds, as the readers read them; -1 when it does
    // not read.
    static int bankCount(std::string const& path)
    {
        std::string payload;
        if (!std::filesystem::is_regular_file(path) || !readOneBlock(readFile(path), BlockIdList, payload))
            return -1;
        CAppData::CByteBuffer bytes = presetManagerBytes(payload);
        CMemoryReader reader(bytes);
        CAudioPresetBank::CBankList banks;
        return isError(CAudioPresetBank::importList(reader, banks)) ? -1 : banks.getItemCount();
    }
    CQuickPresetSelector* selector() const
    {
        return dynamic_cast<CQuickPresetSelector*>(view->getEditorRoot()->findObject(CString(SharedStoreSelectorPath)));
    }
    CDynListPresets* presetList() const
    {
        return dynamic_cast<CDynListPresets*>(view->getEditorRoot()->findObject(CString(SharedStoreListPath)));
    }
    static bool logged(ziq::test::RecordingConsole const& log, std::string const& part)
    {
        for (auto const& line : log.lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// One of the two processes of the test below: waits until the other is
// ready too, then adds 25 banks through the window's button.
TEST_F(ProductSharedStore, OneOfTwoProcessesAddsItsBanks)
{
    char const* shared = getenv("ZIQ_TEST_BANKS_FOLDER");
    char const* me = getenv("ZIQ_TEST_BANKS_CHILD");
    if (!shared || !me)
        GTEST_SKIP() << "run by TwoProcessesAddingBanksAtOnceKeepEveryBank";
    env->set("XDG_CONFIG_HOME", shared);
    AppDataLocal.assignBaseFolder();
    CPresetManager* m = open();
    ASSERT_NE(m, nullptr);
    std::string const root(shared);
    writeFile(root + "/ready-" + me, "");
    for (int i = 0; i < 12000 && !std::filesystem::exists(root + "/go"); ++i)
        usleep(10000);
    ASSERT_TRUE(std::filesystem::exists(root + "/go"));
    ziq::test::RecordingConsole log;
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(run(m, "bank-add"), 0);
        drainLoop();
    }
    // No change was refused or left unstored.
    for (char const* refusal : {"not done", "not stored", "could not"})
        EXPECT_FALSE(logged(log, refusal)) << refusal << "\n" << ::testing::PrintToString(log.lines);
}

// Every change reads the item and stores it under the item's lock: no
// process stores over what the other stored meanwhile.
TEST_F(ProductSharedStore, TwoProcessesAddingBanksAtOnceKeepEveryBank)
{
    std::string const shared = folder.path("shared");
    std::filesystem::create_directories(shared);
    env->set("ZIQ_TEST_BANKS_FOLDER", shared);
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        env->set("ZIQ_TEST_BANKS_CHILD", std::to_string(i));
        children[i] =
            startProgram({"/proc/self/exe", "--gtest_filter=ProductSharedStore.OneOfTwoProcessesAddsItsBanks"},
                         folder.path("out" + std::to_string(i)), folder.path("err" + std::to_string(i)), false);
        ASSERT_GT(children[i], 0);
    }
    // Both set up (a sanitizer's start takes seconds), then both go at once.
    for (int i = 0; i < 12000; ++i) {
        if (std::filesystem::exists(shared + "/ready-0") && std::filesystem::exists(shared + "/ready-1"))
            break;
        usleep(10000);
    }
    writeFile(shared + "/go", "");
    for (int i = 0; i < 2; ++i) {
        ProgramExit const child = waitProgram(children[i]);
        std::string const out = readFile(folder.path("out" + std::to_string(i)));
        EXPECT_TRUE(child.exited && child.status == 0) << out;
        EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
    }
    EXPECT_EQ(bankCount(shared + "/" + userSub + "shared-banks"), 50);
}

// The item's lock is held from a change's reload to its store, and by no
// operation after it ends: another process could take it at once.
TEST_F(ProductSharedStore, NoOperationKeepsTheUserBanksLocked)
{
    CPresetManager* m = openWithBanks();
    ASSERT_NE(m, nullptr);
    struct Case {
        char const* event;
        CAttributeMap params;
    } const cases[] = {{"bank-add", {}},
                       {"preset-set-default", {}},
                       {"perform-preset-save", chosen(folder.path("one.cpf"))},
                       {"perform-bank-save", chosen(folder.path("one.cbf"))},
                       {"perform-preset-load", chosen(folder.path("one.cpf"))},
                       {"perform-bank-load", chosen(folder.path("one.cbf"))}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.event);
        choose(m, 2, 0);
        EXPECT_EQ(run(m, c.event, c.params), 0);
        drainLoop();
        EXPECT_FALSE(m->changeLock.isLocked());
        ziq::CPlatFileLock other;
        std::string error;
        EXPECT_EQ(other.lock(itemPath("shared-banks.lock"), 0, error), ziq::CPlatFileLock::EResult::Taken);
    }
    EXPECT_EQ(bankCount(itemPath("shared-banks")), 5);
}

// A damaged item (a count below 0, a cut block) is kept aside by whichever
// reader meets it first, which tells the user once; the list is empty from
// then on, in every reader, and the next change stores again.
TEST_F(ProductSharedStore, ADamagedItemIsKeptAsideOnceAndTheNextChangeStores)
{
    std::string const good = presetManagerList({presetManagerBank("Mine", 2, "M", "25r3A")});
    std::string const block = blockOf(good, BlockIdList);
    struct Damage {
        char const* name;
        std::string bytes;
    } const damages[] = {{"negative count", blockOf(std::string("\xff\xff\xff\xff", 4) + good.substr(4), BlockIdList)},
                         {"cut block", block.substr(0, block.size() / 2)}};
    enum Reader { Manager, PopupList, ModeSelector };
    for (Damage const& damage : damages) {
        for (Reader reader : {Manager, PopupList, ModeSelector}) {
            SCOPED_TRACE(std::string(damage.name) + ", reader " + std::to_string(int(reader)));
            closeEditor();
            emptyFolder();
            char const* item = reader == ModeSelector ? "mode-presets-user" : "shared-banks";
            if (reader == Manager) {
                openEditor();
                ASSERT_FALSE(HasFatalFailure());
            }
            writeFile(itemPath(item), damage.bytes);
            if (reader != Manager) {
                openEditor();
                ASSERT_FALSE(HasFatalFailure());
            }
            CAttributeMap extra;
            if (reader == ModeSelector) {
                extra["store-name"] = "mode-presets-user";
                extra["param-registry"] = "plugin.param-registry-mode";
            }
            CPresetManager* m = reader == ModeSelector ? open("ui:presets", extra) : open();
            ASSERT_NE(m, nullptr);
            drainLoop();

            // Kept aside whole, beside where it was; an empty list in its
            // place.
            std::vector<std::string> const aside = filesStartingWith(std::string(item) + ".damaged-");
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(readFile(productFolder() + aside[0]), damage.bytes);
            EXPECT_EQ(bankCount(itemPath(item)), 0);
            // One message, whichever reader met it.
            EXPECT_EQ(takeMessage(m), SharedStoreDamagedMessage);
            EXPECT_EQ(takeMessage(m), "");
            // Every reader shows no user bank.
            EXPECT_EQ(m->sharedBanks.getItemCount(), 0);
            EXPECT_FALSE(m->isSharedBanksDamaged);
            ASSERT_NE(presetList(), nullptr);
            ASSERT_NE(selector(), nullptr);
            EXPECT_EQ(presetList()->sharedBanks.getItemCount(), 0);
            EXPECT_EQ(selector()->userPresetBanks.getItemCount(), 0);

            // The next change stores, and the kept file stays.
            if (reader == ModeSelector) {
                writeBankFile(folder.path("modes.cbf"), presetManagerBank("More", 1, "N", "25r3A"));
                EXPECT_EQ(run(m, "perform-bank-load", chosen(folder.path("modes.cbf"))), 0);
            } else {
                EXPECT_EQ(run(m, "bank-add"), 0);
            }
            drainLoop();
            EXPECT_EQ(bankCount(itemPath(item)), 1);
            EXPECT_EQ(filesStartingWith(std::string(item) + ".damaged-"), aside);
            EXPECT_EQ(takeMessage(m), "");
        }
    }
}

// A FIFO where the window stores an item (or its lock file) holds nothing
// up: the item is refused with a log line as the reader refuses it, and the
// editor closes at once; the FIFO stays.
TEST_F(ProductSharedStore, AFifoInPlaceOfAStoredItemIsRefusedAndTheEditorCloses)
{
    struct Case {
        char const* item;
        char const* event;  // run on the window with the first user preset selected
        char const* logged; // a part of the log line that says it was not stored
    } const cases[] = {
        {"preset-manager-selection", "", "'preset-manager-selection' not stored"},
        {"default-preset", "preset-set-default", "'default-preset' not stored"},
        {"shared-banks", "bank-add", "'shared-banks' not stored"},
        {"shared-banks.lock", "bank-add", "could not be locked"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.item);
        closeEditor();
        emptyFolder();
        store("shared-banks", presetManagerList({presetManagerBank("U", 2)}));
        std::string const fifo = itemPath(c.item);
        std::filesystem::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        ziq::test::RecordingConsole log;
        {
            SharedStoreFifoRescue rescue(fifo, 20.0);
            CPresetManager* m = open();
            ASSERT_NE(m, nullptr);
            choose(m, 2, 0);
            if (*c.event) {
                long const err = run(m, c.event);
                isError(err);
            }
            drainLoop();
            closeEditor();
            EXPECT_FALSE(rescue.hasRescued()) << "the editor waited on the FIFO";
        }
        EXPECT_TRUE(logged(log, c.logged)) << c.logged << "\n" << ::testing::PrintToString(log.lines);
        struct stat st;
        ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(bankCount(itemPath("shared-banks")), c.item == std::string("shared-banks") ? -1 : 1);
        std::filesystem::remove(fifo);
    }
}

// What only reads the user banks (a preset or bank saved to a file, the
// default preset set) takes no lock a change needs: it works while another
// program holds the item, or its lock file cannot be had.
TEST_F(ProductSharedStore, AReadOfTheBanksTakesNoLock)
{
    CPresetManager* m = openWithBanks();
    ASSERT_NE(m, nullptr);
    // A folder where the item's lock file should be: no change can lock it.
    ASSERT_TRUE(std::filesystem::create_directory(itemPath("shared-banks.lock")));
    choose(m, 2, 1);
    EXPECT_EQ(run(m, "perform-preset-save", chosen(folder.path("kept.cpf"))), 0);
    EXPECT_EQ(takeMessage(m), "");
    CAudioPreset preset;
    EXPECT_EQ(preset.load(CString::fromUTF8(folder.path("kept.cpf").c_str())), 0);
    EXPECT_EQ(narrow(preset.name), "25r3:P1");

    EXPECT_EQ(run(m, "perform-bank-save", chosen(folder.path("kept.cbf"))), 0);
    EXPECT_EQ(takeMessage(m), "");
    CAudioPresetBank bank;
    EXPECT_EQ(bank.load(CString::fromUTF8(folder.path("kept.cbf").c_str())), 0);
    EXPECT_EQ(narrow(bank.name) + " " + std::to_string(bank.presets.getItemCount()), "U 3");

    EXPECT_EQ(run(m, "preset-set-default"), 0);
    EXPECT_EQ(takeMessage(m), "");
    CAppData::CByteBuffer stored;
    AppDataLocal.getData(CString("default-preset"), stored, BlockIdPreset, true);
    CMemoryReader reader(stored);
    CAudioPreset def;
    ASSERT_EQ(def.importData(reader), 0);
    EXPECT_EQ(narrow(def.name), "25r3:P1");

    // A change is still refused, and says so.
    EXPECT_EQ(run(m, "bank-add"), 0);
    EXPECT_EQ(takeMessage(m), "User banks: The change could not be stored in the settings folder, so it was undone.");
    EXPECT_EQ(bankCount(itemPath("shared-banks")), 3);
    std::filesystem::remove(itemPath("shared-banks.lock"));
}

// A FIFO the user chose as a preset or bank file: written when a program
// reads it, refused at once with the window's message when none does.
TEST_F(ProductSharedStore, AFifoChosenAsAPresetOrBankFileNeverWaits)
{
    CPresetManager* m = openWithBanks();
    ASSERT_NE(m, nullptr);
    std::string const fifo = folder.path("chosen.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        char const* event;
        char const* message;
    } const cases[] = {{"perform-preset-save", "Preset file save: File write error."},
                       {"perform-bank-save", "Bank file save: File write error."}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.event);
        choose(m, 2, 0);
        {
            SharedStoreFifoRescue rescue(fifo, 20.0);
            long const err = run(m, c.event, chosen(fifo));
            EXPECT_NE(err, 0);
            EXPECT_NE(message(err).find("no program reads"), std::string::npos);
            EXPECT_FALSE(rescue.hasRescued()) << "the save waited on the FIFO";
        }
        EXPECT_EQ(takeMessage(m), c.message);
        // With a reader at the other end the record goes through.
        int const reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_NE(reader, -1);
        EXPECT_EQ(run(m, c.event, chosen(fifo)), 0);
        char head[4] = {};
        EXPECT_EQ(::read(reader, head, sizeof head), 4);
        ::close(reader);
        EXPECT_EQ(takeMessage(m), "");
        struct stat st;
        ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
}

} // namespace
