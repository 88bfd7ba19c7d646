// The preset manager's preset and bank files over a product instance:
// loading them into the session bank or a user bank, saving them from the
// audio side's banks and the user banks, and writes that fail.
#include <sys/stat.h>

#include "Core/Streams/CFileWriter.h"
#include "Core/Streams/CResourceReader.h"
#include "PresetManagerFixture.h"
#include "Platform/CPlatFileChooser.h"
#include "Support/ProcessSupport.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"

namespace {

using ProductPresetFiles = ProductPresetManager;

// Fails every write once `room` bytes were taken.
class PresetFilesFailingWriter : public CFileWriter {
public:
    // room is the number of bytes the writer still accepts.
    explicit PresetFilesFailingWriter(int room) : room(room) {}
    long write(void const* buffer, int count) override
    {
        // A write fails whole once it asks for more than is left. A write of exactly the remaining
        // room still goes through; with room 0, the first write of one byte or more fails.
        if (count > room)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString(), "@test_Full The disk is full.");
        // Only writes that succeed use up room, so room counts down to the point of failure.
        room -= count;
        return CFileWriter::write(buffer, count);
    }
    int room;
};

// The preset record in a file, or "" when it holds no preset.
std::string presetFilesName(std::string const& path)
{
    CAudioPreset preset;
    // A file that does not load as a preset gives "", which the save cases read as nothing
    // written.
    long const err = preset.load(CString::fromUTF8(path.c_str()));
    if (err) {
        isError(err);
        return std::string();
    }
    return narrow(preset.name);
}

// The headless window a preset window shows in; null when it has none.
CPlatHeadlessWindow* presetFilesWindowOf(CPresetManager* m)
{
    // No renderer means no window. Otherwise its native window is cast, giving null when it is not
    // a headless one.
    CWindowRenderer* renderer = m->findWindow();
    return renderer ? dynamic_cast<CPlatHeadlessWindow*>(renderer->nativeWindow) : nullptr;
}

} // namespace

// Rows 2, 3 and 4 are the user banks U (three presets), E (empty) and Z (one zz preset). allBanks
// joins each bank's presets with commas and the banks with bars, so "||" marks E as empty.
TEST_F(ProductPresetFiles, APresetFileGoesIntoTheSelectedBankOrIsRefusedWithAMessage)
{
    CPresetManager* m = openWithBanks();
    ASSERT_NE(m, nullptr);
    std::string const pristine = presetManagerList(
        {presetManagerBank("U", 3), presetManagerBank("E", 0), presetManagerBank("Z", 1, "Old", "zz")});
    CAudioPreset loaded;
    loaded.name = "25r3:Loaded";
    writePresetFile(folder.path("own.cpf"), loaded);
    loaded.name = "old1:Legacy";
    writePresetFile(folder.path("legacy.cpf"), loaded);
    loaded.name = "zz:Foreign";
    writePresetFile(folder.path("foreign.cpf"), loaded);
    writeBankFile(folder.path("bank.cbf"), presetManagerBank("B", 1));
    writeFile(folder.path("junk.cpf"), "not a preset");
    // The one message for every refused file: another id, a bank file, junk, or a missing file.
    std::string const unreadable = "Preset file load: Unsupported file or file read error.";
    struct Case {
        char const* name;
        char const* file;
        char const* compat;
        int bank;
        int row;
        char const* expected; // null: unchanged
        // -1 means the preset row is not checked.
        int selected;
        std::string message;
    } const cases[] = {
        {"below the selected row", "own.cpf", "", 2, 1, "25r3:P0,25r3:P1,25r3:Loaded,25r3:P2||zz:Old0", 2, ""},
        {"without a selected row at the top", "own.cpf", "", 2, -1, "25r3:Loaded,25r3:P0,25r3:P1,25r3:P2||zz:Old0", 0,
         ""},
        {"into an empty bank at row 0", "own.cpf", "", 3, -1, "25r3:P0,25r3:P1,25r3:P2|25r3:Loaded|zz:Old0", 0, ""},
        {"another id named compatible is relabelled", "legacy.cpf", "old1", 4, 0,
         "25r3:P0,25r3:P1,25r3:P2||zz:Old0,25r3:Legacy", 1, ""},
        {"another id", "foreign.cpf", "", 2, 0, nullptr, -1, unreadable},
        {"another id while another is compatible", "foreign.cpf", "old1", 2, 0, nullptr, -1, unreadable},
        {"a bank file", "bank.cbf", "", 2, 0, nullptr, -1, unreadable},
        {"not a preset file", "junk.cpf", "", 2, 0, nullptr, -1, unreadable},
        {"no such file", "missing.cpf", "", 2, 0, nullptr, -1, unreadable},
        {"the factory bank", "own.cpf", "", 1, 0, nullptr, -1, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        store("shared-banks", pristine);
        drainLoop();
        // An empty compat clears the compatible id left by the previous case.
        m->setAttribute("preset-id-compat", c.compat, false);
        choose(m, c.bank, c.row);
        // Returns 0 even when refused. A refusal shows only as unchanged banks and the message; a
        // load into the factory bank leaves no message at all.
        EXPECT_EQ(run(m, "perform-preset-load", chosen(folder.path(c.file))), 0);
        drainLoop();
        // Cases with a null expected field must leave the banks as pristine stored them.
        EXPECT_EQ(allBanks(m), c.expected ? c.expected : initial);
        if (c.selected >= 0) {
            EXPECT_EQ(m->getPresetRow(), c.selected);
        }
        EXPECT_EQ(takeMessage(m), c.message);
    }

    // The session bank: the audio side takes it as the current program.
    m->setAttribute("preset-id-compat", "", false);
    // Bank 0 at the current program's row: the load goes to the audio side, and the stored user
    // banks stay as they were.
    choose(m, 0, m->currentProgram);
    int const program = m->currentProgram;
    EXPECT_EQ(run(m, "perform-preset-load", chosen(folder.path("own.cpf"))), 0);
    drainLoop();
    EXPECT_EQ(takeMessage(m), "");
    EXPECT_EQ(allBanks(m), initial);
    // The current program now carries the name of the preset in the file.
    EXPECT_EQ(narrow(m->sessionProgramNames[program]), "25r3:Loaded");
    // A preset the audio side refuses: the window takes another registry's
    // id for its own.
    m->registryId = "zz";
    EXPECT_EQ(run(m, "perform-preset-load", chosen(folder.path("foreign.cpf"))), 0);
    EXPECT_EQ(takeMessage(m), "Preset file load: Unsupported preset type.");
    m->registryId = "25r3";
    // A cancelled dialog does nothing.
    EXPECT_EQ(run(m, "perform-preset-load", chosen(folder.path(""))), 0);
    EXPECT_EQ(takeMessage(m), "");
}

// Each case selects a bank and row, saves to its own path and reads the file back. A preset save
// gives the preset's name, a bank save gives the bank's name and preset count, and no file gives
// "".
TEST_F(ProductPresetFiles, SavesWriteTheSelectedPresetOrBankFromEitherSide)
{
    CPresetManager* m = openWithBanks();
    ASSERT_NE(m, nullptr);
    // Row 2 of the session bank is saved below, so at least three programs are needed.
    ASSERT_GT(m->sessionProgramNames.getItemCount(), 2);
    struct Case {
        char const* event;
        int bank;
        int row;
        std::string written; // preset name, or bank name and preset count; "" none
    };
    std::string const session2 = narrow(m->sessionProgramNames[2]);
    std::string const factory3 = narrow(m->factoryPresetNames[3]);
    // A preset save with no row selected, or from the empty bank E, writes no file; so does a bank
    // save with no bank selected. The empty bank itself is still written, as "E 0".
    Case const cases[] = {
        {"perform-preset-save", 0, 2, session2},
        {"perform-preset-save", 1, 3, factory3},
        {"perform-preset-save", 2, 1, "25r3:P1"},
        {"perform-preset-save", 2, -1, ""},
        {"perform-preset-save", 3, -1, ""},
        {"perform-bank-save", 0, 0, "Session Bank " + std::to_string(m->sessionProgramNames.getItemCount())},
        {"perform-bank-save", 1, 0, "Factory ROM 19"},
        {"perform-bank-save", 2, 0, "U 3"},
        {"perform-bank-save", 3, -1, "E 0"},
        {"perform-bank-save", -1, -1, ""},
    };
    int i = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.event) + " " + std::to_string(c.bank) + " " + std::to_string(c.row));
        // A fresh path per case, so a file left by an earlier case cannot pass for this one.
        std::string const path = folder.path("saved" + std::to_string(i++));
        choose(m, c.bank, c.row);
        EXPECT_EQ(run(m, c.event, chosen(path)), 0);
        drainLoop();
        // No action may be left pending after the save.
        EXPECT_EQ(m->actions.getItemCount(), 0);
        EXPECT_EQ(takeMessage(m), "");
        std::string got;
        if (std::string(c.event) == "perform-preset-save") {
            got = presetFilesName(path);
        } else {
            CAudioPresetBank bank;
            long const err = bank.load(CString::fromUTF8(path.c_str()));
            if (!err)
                got = narrow(bank.name) + " " + std::to_string(bank.presets.getItemCount());
            isError(err);
        }
        EXPECT_EQ(got, c.written);
    }

    // One preset saved from the session bank, loaded into a user bank and
    // saved from there: the same bytes.
    choose(m, 0, 2);
    // Session row 2 is saved, then loaded into the empty bank E (row 3), where it lands at row 0,
    // then saved again from there. The two files must be equal byte for byte.
    ASSERT_EQ(run(m, "perform-preset-save", chosen(folder.path("session.cpf"))), 0);
    drainLoop();
    choose(m, 3, -1);
    ASSERT_EQ(run(m, "perform-preset-load", chosen(folder.path("session.cpf"))), 0);
    drainLoop();
    choose(m, 3, 0);
    ASSERT_EQ(run(m, "perform-preset-save", chosen(folder.path("user.cpf"))), 0);
    std::string const fromSession = readFile(folder.path("session.cpf"));
    EXPECT_FALSE(fromSession.empty());
    EXPECT_EQ(readFile(folder.path("user.cpf")), fromSession);
}

// Writes that cannot succeed must fail with a message and a log line: a path below a regular file,
// or the always-full device. Saves over an existing file must replace it entirely.
TEST_F(ProductPresetFiles, AFailedWriteShowsTheMessageAndKeepsTheOldFile)
{
    CPresetManager* m = openWithBanks();
    ASSERT_NE(m, nullptr);
    writeFile(folder.path("plain"), "a file, not a folder");
    std::string const old = "the old file's bytes";
    struct Case {
        char const* name;
        char const* event;
        std::string path;
        char const* message;
    } const cases[] = {
        {"preset below a regular file", "perform-preset-save", folder.path("plain") + "/x.cpf",
         "Preset file save: File write error."},
        {"bank below a regular file", "perform-bank-save", folder.path("plain") + "/x.cbf",
         "Bank file save: File write error."},
        {"preset to a full device", "perform-preset-save", "/dev/full", "Preset file save: File write error."},
        {"bank to a full device", "perform-bank-save", "/dev/full", "Bank file save: File write error."},
        {"preset over an old file", "perform-preset-save", folder.path("old.cpf"), ""},
        {"bank over an old file", "perform-bank-save", folder.path("old.cbf"), ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the overwrite cases start with the old bytes at their target.
        if (c.path.find("old.") != std::string::npos)
            writeFile(c.path, old);
        // Bank U at row 1 gives the preset 25r3:P1 for preset saves and the whole bank U for bank
        // saves.
        choose(m, 2, 1);
        // Captures console lines so the failure's log entry can be checked.
        ziq::test::RecordingConsole log;
        long const err = run(m, c.event, chosen(c.path));
        EXPECT_EQ(takeMessage(m), c.message);
        if (*c.message) {
            EXPECT_NE(err, 0);
            isError(err);
            bool said = false;
            for (auto const& line : log.lines)
                said = said || line.find("was not written") != std::string::npos;
            EXPECT_TRUE(said);
            // A failed write below plain must leave that file untouched.
            EXPECT_EQ(readFile(folder.path("plain")), "a file, not a folder");
        } else {
            EXPECT_EQ(err, 0);
            // One block, nothing of the old bytes around it.
            std::string payload;
            bool const isPreset = std::string(c.event) == "perform-preset-save";
            // The file must hold exactly one block of the expected id, with none of the old bytes
            // before or after it.
            EXPECT_TRUE(readOneBlock(readFile(c.path), isPreset ? BlockIdPreset : BlockIdBank, payload));
            CWriteSeqBuffer out(2048);
            // The payload must equal what the preset or bank exports itself; sharedBanks[0] is U,
            // the bank at row 2.
            long const exported =
                isPreset ? m->sharedBanks[0].presets[1].exportData(out) : m->sharedBanks[0].exportData(out);
            EXPECT_EQ(exported, 0);
            CAppData::CByteBuffer bytes;
            out.moveToBuffer(bytes);
            EXPECT_EQ(payload, std::string(reinterpret_cast<char const*>(bytes.getData()), size_t(bytes.getSize())));
        }
    }

    // A writer that fails at any point of the block leaves the old file and
    // no temporary file beside it.
    TempDir dir;
    // A directory of its own, so listing it shows any temporary file left beside the target.
    std::string const target = dir.path("kept.cpf");
    writeFile(target, old);
    CAppData::CByteBuffer record = presetManagerBytes(std::string(3000, 'r'));
    // whole is the size of the full block built around the 3000-byte record.
    int const whole = int(blockOf(std::string(3000, 'r'), BlockIdPreset).size());
    // Each room makes the write stop at another offset, the last one a single byte short of the
    // whole block.
    for (int room : {0, 3, 8, 12, 20, whole - 1}) {
        SCOPED_TRACE(room);
        PresetFilesFailingWriter writer(room);
        long const err =
            CPresetManager::writeBlockFile(writer, CString::fromUTF8(target.c_str()), record, BlockIdPreset);
        EXPECT_NE(err, 0);
        isError(err);
        EXPECT_EQ(readFile(target), old);
        // Only kept.cpf remains in the directory.
        EXPECT_EQ(dir.list().size(), 1u);
    }
}

TEST_F(ProductPresetFiles, TheEmbeddedFactoryBankWithoutItsByteCountIsABankFile)
{
    CPresetManager* m = openWithBanks();
    ASSERT_NE(m, nullptr);
    // The factory bank embedded in the product's resources, copied out to a file.
    auto* resource = CResourceReader::MemoryResList.findNode(CString("FactoryROM.cbf"));
    ASSERT_NE(resource, nullptr);
    writeFile(folder.path("FactoryROM.cbf"),
              std::string(reinterpret_cast<char const*>(resource->value.data), size_t(resource->value.size)));
    // With the session bank selected, the loaded bank goes first, before U, E and Z.
    choose(m, 0, 0);
    EXPECT_EQ(run(m, "perform-bank-load", chosen(folder.path("FactoryROM.cbf"))), 0);
    drainLoop();
    EXPECT_EQ(takeMessage(m), "");
    EXPECT_EQ(bankNames(m), "Bank,U,E,Z");
    // The loaded bank, shown as "Bank", holds all 19 factory presets.
    EXPECT_EQ(m->sharedBanks[0].presets.getItemCount(), 19);
}

// The suggested name of a bank save is the bank's name with leading dots and control characters
// removed and .cbf added. A name of only dots leaves nothing, so the suggestion is "".
TEST_F(ProductPresetFiles, SuggestedNamesLoseLeadingDotsAndControlCharacters)
{
    CPlatScriptedFileChooser chooser;
    CPlatFileChooser::attachBackend(&chooser);
    CPresetManager* m = openWithBanks();
    ASSERT_NE(m, nullptr);
    // With no prefix, the suggestion is the cleaned bank name alone plus ".cbf".
    m->setAttribute("filename-prefix", "", false);
    struct Case {
        char const* bank;
        char const* offered;
    } const cases[] = {
        {"../x", "x.cbf"}, {".hidden", "hidden.cbf"}, {"a\tb", "ab.cbf"}, {"..", ""}, {"Warm Hall", "Warm Hall.cbf"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.bank);
        store("shared-banks", presetManagerList({presetManagerBank(c.bank, 1)}));
        drainLoop();
        choose(m, 2, 0);
        size_t const asked = chooser.getRequests().size();
        // The next dialog is cancelled, so only the request is recorded and nothing is written.
        chooser.scriptCancel();
        EXPECT_EQ(run(m, "bank-save"), 0);
        drainLoop();
        // Exactly one new dialog request per save.
        ASSERT_EQ(chooser.getRequests().size(), asked + 1);
        EXPECT_EQ(chooser.getRequests().back().suggestedName, c.offered);
        EXPECT_TRUE(chooser.getRequests().back().isSave);
    }
}

// The preset manager is a window of its own for the desktop, named and
// owned by the editor's main window. Its choosers are titled after what
// they load or save, their filter after the file type; while one runs the
// manager is off the screen, so that it never covers it.
TEST_F(ProductPresetFiles, TheChoosersSayWhatTheyDoAndTheManagerStepsAsideMeanwhile)
{
    CPlatScriptedFileChooser chooser;
    CPlatFileChooser::attachBackend(&chooser);
    CPresetManager* m = openWithBanks();
    ASSERT_NE(m, nullptr);
    CPlatHeadlessWindow* window = presetFilesWindowOf(m);
    ASSERT_NE(window, nullptr);
    // The product's name first, then a dash and the window's title.
    EXPECT_EQ(window->name, "Quendralux \xE2\x80\x93 Presets");
    ASSERT_NE(window->owner, nullptr);
    // The owner's parent is the fixture's host window.
    EXPECT_EQ(window->owner->parent, PresetManagerHostWindow);
    choose(m, 2, 0);
    struct Case {
        char const* event;
        char const* title;
        char const* typeName;
        char const* extension;
    } const cases[] = {{"bank-save", "Save bank", "Compressed bank files", ".cbf"},
                       {"bank-load", "Load bank", "Compressed bank files", ""},
                       {"preset-save", "Save preset", "Compressed preset files", ".cpf"},
                       {"preset-load", "Load preset", "Compressed preset files", ""}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.event);
        size_t const asked = chooser.getRequests().size();
        EXPECT_EQ(run(m, c.event), 0);
        drainLoop();
        ASSERT_EQ(chooser.getRequests().size(), asked + 1);
        CPlatFileChooser::CRequest const& request = chooser.getRequests().back();
        EXPECT_EQ(request.title, c.title);
        EXPECT_EQ(request.typeName, c.typeName);
        std::string const name = request.suggestedName;
        // Load dialogs have an empty extension field, so their suggested name is not checked.
        if (*c.extension) {
            ASSERT_GE(name.size(), 4u);
            EXPECT_EQ(name.substr(name.size() - 4), c.extension) << name;
        }
        // While the chooser waits for its answer, the manager is hidden; an empty answer closes
        // the chooser and the manager shows again.
        EXPECT_FALSE(window->isShowing());
        ASSERT_TRUE(chooser.answerNext(CPlatFileChooser::CAnswer{}));
        drainLoop();
        EXPECT_TRUE(window->isShowing());
    }
}

// The reverb mode presets are named for the desktop like the editor's other
// windows, the product's name first; the caption keeps its own title.
TEST_F(ProductPresetFiles, TheModePresetsWindowCarriesTheProductsName)
{
    CAttributeMap extra;
    extra["store-name"] = "mode-presets-user";
    extra["param-registry"] = "plugin.param-registry-mode";
    CPresetManager* modes = open("ui:presets", extra);
    ASSERT_NE(modes, nullptr);
    CPlatHeadlessWindow* window = presetFilesWindowOf(modes);
    ASSERT_NE(window, nullptr);
    // The desktop name puts the product's name before the title, while the title attribute stays
    // without it.
    EXPECT_EQ(window->name, "Quendralux \xE2\x80\x93 Reverb Mode Presets");
    EXPECT_EQ(narrow(modes->getStringAttribute("title")), "Reverb Mode Presets");
}

#ifdef ZIQDATA_BIN
TEST_F(ProductPresetFiles, TheDataToolReadsTheBankFilesWritten)
{
    // Runs the data tool on two saved bank files, the factory bank (row 1) and U (row 2). It must
    // exit with status 0 and print the bank's name and preset count first.
    CPresetManager* m = openWithBanks();
    ASSERT_NE(m, nullptr);
    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        std::string const file = folder.path("dump" + std::to_string(row) + ".cbf");
        choose(m, row, -1);
        ASSERT_EQ(run(m, "perform-bank-save", chosen(file)), 0);
        drainLoop();
        ProgramExit const dump =
            runProgram({ZIQDATA_BIN, "bank-dump", file}, folder.path("dump.out"), folder.path("dump.err"), false);
        ASSERT_TRUE(dump.exited);
        EXPECT_EQ(dump.status, 0) << readFile(folder.path("dump.err"));
        std::string const text = readFile(folder.path("dump.out"));
        // rfind at position 0 returns 0 only when the text starts with the expected line.
        EXPECT_EQ(text.rfind(row == 1 ? "bank \"Factory ROM\", 19 presets\n" : "bank \"U\", 3 presets\n", 0), 0u)
            << text;
        if (row == 2) {
            // The third preset of U holds no items.
            EXPECT_NE(text.find("preset 2 \"25r3:P2\", 0 items"), std::string::npos) << text;
        }
    }
}
#endif

TEST_F(ProductPresetFiles, ABankAtItsLimitTakesNoMorePresetsAndStaysReadable)
{
    // A user bank already holding MaxPresets presets must refuse one more without changing the
    // bank, the stored item or the damaged flag.
    store("shared-banks", presetManagerList({presetManagerBank("Full", CAudioPresetBank::MaxPresets)}));
    CPresetManager* m = open();
    ASSERT_NE(m, nullptr);
    drainLoop();
    ASSERT_EQ(m->sharedBanks.getItemCount(), 1);
    // The stored item's bytes, compared again after the refused load.
    std::string const before = itemFile("shared-banks");
    CAudioPreset one;
    one.name = "25r3:One";
    writePresetFile(folder.path("one.cpf"), one);
    choose(m, 2, 0);
    long const err = run(m, "perform-preset-load", chosen(folder.path("one.cpf")));
    // Unlike the refused loads above, a full bank makes the event itself return an error.
    EXPECT_NE(err, 0);
    isError(err);
    drainLoop();
    EXPECT_EQ(m->sharedBanks[0].presets.getItemCount(), CAudioPresetBank::MaxPresets);
    EXPECT_EQ(itemFile("shared-banks"), before);
    EXPECT_FALSE(m->isSharedBanksDamaged);
}
