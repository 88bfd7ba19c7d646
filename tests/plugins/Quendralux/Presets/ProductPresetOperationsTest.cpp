// The preset manager's preset operations over a product instance: storing
// the current state into a user bank, replacing, deleting, renaming and
// activating presets, loading preset files, and replies that come back
// after the selection or the stored banks changed.
#include "PresetManagerFixture.h"
#include "Support/ProcessSupport.h"

namespace {

using ProductPresetOperations = ProductPresetManager;

} // namespace

TEST_F(ProductPresetOperations, OperationsActOnTheSelectedUserPresetOnly)
{
    // openWithBanks starts with user banks U (P0 to P2), E (empty) and Z ("zz:Old0"). allBanks
    // joins each bank's names with commas and the banks with '|', and initial is that starting
    // text.
    CPresetManager* m = openWithBanks();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(allBanks(m), initial);
    ASSERT_GE(m->currentProgram, 0);
    // What a stored state is named: the current program's display name.
    std::string const state =
        "25r3:" + narrow(CPresetManager::extractPresetName(m->sessionProgramNames[m->currentProgram]));
    struct Case {
        char const* name;
        char const* event;
        bool isInsert;
        int bank;
        int preset;
        std::string expected; // '*' = the stored state
        int itemsBank;        // a preset that must now hold items
        int itemsRow;
    };
    // Worked case: a right-click add ("is-insert") with U's row 1 selected puts the new preset at
    // row 1, above P1, and it is the only preset holding items. A plain add appends at row 3
    // whatever is selected. Adds, replaces or deletes aimed at the session or factory bank, at no
    // bank, or a delete with no preset leave the text at initial.
    Case const cases[] = {
        {"add without a selection appends", "preset-add", false, 2, -1, "25r3:P0,25r3:P1,25r3:P2,*||zz:Old0", 0, 3},
        {"add with a selection appends", "preset-add", false, 2, 1, "25r3:P0,25r3:P1,25r3:P2,*||zz:Old0", 0, 3},
        {"right-click add goes above the selection", "preset-add", true, 2, 1, "25r3:P0,*,25r3:P1,25r3:P2||zz:Old0", 0,
         1},
        {"right-click add without a selection appends", "preset-add", true, 2, -1, "25r3:P0,25r3:P1,25r3:P2,*||zz:Old0",
         0, 3},
        {"add into an empty bank", "preset-add", false, 3, -1, "25r3:P0,25r3:P1,25r3:P2|*|zz:Old0", 1, 0},
        {"replace keeps the name", "preset-replace", false, 2, 1, initial, 0, 1},
        {"delete", "preset-delete", false, 2, 1, "25r3:P0,25r3:P2||zz:Old0", -1, -1},
        {"delete the last of a bank", "preset-delete", false, 4, 0, "25r3:P0,25r3:P1,25r3:P2||", -1, -1},
        {"add in the session bank", "preset-add", false, 0, 0, initial, -1, -1},
        {"add in the factory bank", "preset-add", true, 1, 0, initial, -1, -1},
        {"add without a bank", "preset-add", false, -1, -1, initial, -1, -1},
        {"replace in the session bank", "preset-replace", false, 0, 1, initial, -1, -1},
        {"replace in the factory bank", "preset-replace", false, 1, 1, initial, -1, -1},
        {"delete in the session bank", "preset-delete", false, 0, 1, initial, -1, -1},
        {"delete in the factory bank", "preset-delete", false, 1, 1, initial, -1, -1},
        {"delete without a preset", "preset-delete", false, 2, -1, initial, -1, -1},
    };
    std::string const pristine = presetManagerList(
        {presetManagerBank("U", 3), presetManagerBank("E", 0), presetManagerBank("Z", 1, "Old", "zz")});
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Restoring the pristine store and draining makes every case start from the same three
        // banks, whatever earlier cases stored.
        store("shared-banks", pristine);
        drainLoop();
        choose(m, c.bank, c.preset);
        CAttributeMap params;
        if (c.isInsert)
            params["is-insert"] = "true";
        // run sends the named event with its parameters, and the audio side's reply arrives
        // through the loop, so the drain must come before the checks.
        EXPECT_EQ(run(m, c.event, params), 0);
        drainLoop();
        std::string expected = c.expected;
        if (size_t star = expected.find('*'); star != std::string::npos)
            expected.replace(star, 1, state);
        EXPECT_EQ(allBanks(m), expected);
        // What the store holds is what the window shows.
        std::vector<CAudioPresetBank> shown;
        for (int b = 0; b < m->sharedBanks.getItemCount(); ++b)
            shown.push_back(m->sharedBanks[b]);
        // The item file must equal the list built from the shown banks, wrapped in a list block,
        // so each change is written through as well as kept in memory.
        EXPECT_EQ(itemFile("shared-banks"), blockOf(presetManagerList(shown), BlockIdList));
        for (int b = 0; b < m->sharedBanks.getItemCount(); ++b)
            for (int p = 0; p < m->sharedBanks[b].presets.getItemCount(); ++p)
                EXPECT_EQ(m->sharedBanks[b].presets[p].items.getItemCount() > 0, b == c.itemsBank && p == c.itemsRow)
                    << b << " " << p;
        // After an add completes, the new row is selected and no action is left waiting for a
        // reply.
        if (c.itemsRow >= 0 && std::string(c.event) == "preset-add") {
            EXPECT_EQ(m->presetList->editor->selectedParagraph, c.itemsRow);
            EXPECT_TRUE(m->actions.getItemCount() == 0);
        }
    }
}

// The name stored for a reply joins the registry id with the reply's display name. So "x9:" is
// replaced by "25r3:", a name without a colon is kept whole, and an empty display name (from
// "25r3:" or "") becomes "Preset".
TEST_F(ProductPresetOperations, TheStoredStateIsNamedWithTheRegistryIdAndItsDisplayName)
{
    CPresetManager* m = openWithBanks();
    ASSERT_NE(m, nullptr);
    struct Case {
        char const* reply;
        char const* stored;
    } const cases[] = {
        {"x9:Warm", "25r3:Warm"}, {"Plain", "25r3:Plain"}, {"25r3:", "25r3:Preset"}, {"", "25r3:Preset"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.reply);
        // Bank row 3 is user bank E, sharedBanks[1]. markSelection records the selection that the
        // reply is checked against, and with no preset row the stored state is appended.
        choose(m, 3, -1);
        CPresetManager::CAction add;
        add.isBankStore = true;
        add.mark = m->markSelection();
        add.bankIndex = add.mark.bankIndex;
        CAudioPreset reply;
        reply.name = CString::fromUTF8(c.reply);
        // The tag from addAction goes straight into the reply, so this action's reply stores at
        // once without any request being sent.
        EXPECT_EQ(m->onRegistryPresetData(m->addAction(add), reply), 0);
        ASSERT_GT(m->sharedBanks[1].presets.getItemCount(), 0);
        EXPECT_EQ(narrow(m->sharedBanks[1].presets[m->sharedBanks[1].presets.getItemCount() - 1].name), c.stored);
    }
}

// preset-rename takes the text left in the edited row of the list's value source. In a user bank
// it replaces only the display part and keeps the id prefix, so "zz:Old0" becomes "zz:New". A row
// past the bank's presets (row 7 in U) or a factory row changes nothing, and the factory names
// stay.
TEST_F(ProductPresetOperations, ARenameKeepsThePresetsIdAndTheFactoryNamesStay)
{
    CPresetManager* m = openWithBanks();
    ASSERT_NE(m, nullptr);
    struct Case {
        int bank;
        int row;
        char const* expected;
    } const cases[] = {
        {4, 0, "25r3:P0,25r3:P1,25r3:P2||zz:New"},
        {2, 2, "25r3:P0,25r3:P1,25r3:New||zz:Old0"},
        {2, 7, "25r3:P0,25r3:P1,25r3:P2||zz:Old0"},
        {1, 0, "25r3:P0,25r3:P1,25r3:P2||zz:Old0"},
    };
    int const factory = m->factoryPresetNames.getItemCount();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.row);
        store("shared-banks", presetManagerList({presetManagerBank("U", 3), presetManagerBank("E", 0),
                                                 presetManagerBank("Z", 1, "Old", "zz")}));
        drainLoop();
        choose(m, c.bank, 0);
        // What the edit box leaves in the row.
        CStructArray<CString, 32> rows;
        // At most three rows are filled, up to the edited one, so for row 7 no row holds "New" and
        // the value source has no row 7.
        for (int i = 0; i <= c.row && i < 3; ++i)
            rows.add() = i == c.row ? CString("New") : CString("x");
        ASSERT_EQ(m->presetList->valueListSource->setValues(rows), 0);
        CAttributeMap params;
        params["paragraph-index"] = c.row;
        EXPECT_EQ(run(m, "preset-rename", params), 0);
        drainLoop();
        EXPECT_EQ(allBanks(m), c.expected);
        EXPECT_EQ(m->factoryPresetNames.getItemCount(), factory);
    }
    // The session bank's names are the audio side's.
    choose(m, 0, 1);
    CStructArray<CString, 32> rows;
    rows.add() = "x";
    rows.add() = "Renamed";
    ASSERT_EQ(m->presetList->valueListSource->setValues(rows), 0);
    CAttributeMap params;
    params["paragraph-index"] = 1;
    EXPECT_EQ(run(m, "preset-rename", params), 0);
    drainLoop();
    EXPECT_EQ(narrow(CPresetManager::extractPresetName(m->sessionProgramNames[1])), "Renamed");
}

// preset-activate with no row, or with a row past what the audio side holds, changes nothing. A
// valid session row changes the current program, and a valid factory row changes the name of
// session program 0.
TEST_F(ProductPresetOperations, ActivatingRowsOutsideTheBankChangesNothingOnTheAudioSide)
{
    CPresetManager* m = openWithBanks();
    ASSERT_NE(m, nullptr);
    int const programs = m->sessionProgramNames.getItemCount();
    int const factory = m->factoryPresetNames.getItemCount();
    struct Case {
        char const* name;
        int bank;
        int rows; // rows the window is made to show
        int row;
        bool changes;
    } const cases[] = {
        {"session, no row", 0, programs, -1, false},
        {"session, past the end", 0, programs + 3, programs + 1, false},
        {"session, a program", 0, programs, 2, true},
        {"factory, no row", 1, factory, -1, false},
        {"factory, past the end", 1, factory + 3, factory + 1, false},
        {"factory, a preset", 1, factory, 4, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to a known program.
        choose(m, 0, 0);
        ASSERT_EQ(run(m, "preset-activate"), 0);
        drainLoop();
        ASSERT_EQ(m->currentProgram, 0);
        std::string const before = narrow(m->sessionProgramNames[0]);
        // More rows than the audio side has, as a stale list would show.
        CStructArray<CString, 32> names = c.bank == 0 ? m->sessionProgramNames : m->factoryPresetNames;
        while (names.getItemCount() < c.rows)
            names.add() = "25r3:Stale";
        m->onRegistryChange(c.bank == 1, m->registryId, names, 0);
        choose(m, c.bank, c.row);
        // getPresetRow returns the chosen row even when it lies past the real names, so the bounds
        // check has to happen inside activation.
        ASSERT_EQ(m->getPresetRow(), c.row);
        EXPECT_EQ(run(m, "preset-activate"), 0);
        drainLoop();
        if (c.bank == 0) {
            EXPECT_EQ(m->currentProgram != 0, c.changes);
        } else {
            EXPECT_EQ(narrow(m->sessionProgramNames[0]) != before, c.changes);
        }
        // Put back what the audio side holds.
        CStructArray<CString, 32> real;
        for (int i = 0; i < (c.bank == 0 ? programs : factory); ++i)
            real.add() = names[i];
        m->onRegistryChange(c.bank == 1, m->registryId, real, m->currentProgram);
    }
}

// An action records the selection through markSelection. The reply stores only while the selection
// still names the same bank and row and the stored bank still holds the same name and preset
// there. Otherwise nothing is written, the action is still removed, and the console gets a line
// containing "dropped".
TEST_F(ProductPresetOperations, AReplyActsOnlyWhileTheSelectionStillNamesItsPreset)
{
    CPresetManager* m = openWithBanks();
    ASSERT_NE(m, nullptr);
    std::string const pristine = presetManagerList(
        {presetManagerBank("U", 3), presetManagerBank("E", 0), presetManagerBank("Z", 1, "Old", "zz")});
    // The state the audio side answers with.
    CAudioPreset state;
    state.name = "25r3:State";
    // The state carries one item, so counting presets that hold items gives 1 when it was stored
    // and 0 when it was dropped.
    state.items[CString("x")].bytes.reset(4);
    struct Case {
        char const* name;
        bool isReplace;
        std::string between; // what another process stores before the reply
        int moveBank;        // -2: the selection stays
        int movePreset;
        char const* expected;
    } const cases[] = {
        {"replace, the selection unchanged", true, "", -2, 0, "25r3:P0,25r3:P1,25r3:P2||zz:Old0"},
        {"replace, another row selected", true, "", 2, 2, nullptr},
        {"replace, no row selected", true, "", 2, -1, nullptr},
        {"add, another bank selected", false, "", 3, -1, nullptr},
        {"add, the row moved", false, "", 2, 0, nullptr},
        {"replace, another preset at the row", true,
         presetManagerList({presetManagerBank("U", 3, "Q"), presetManagerBank("E", 0)}), -2, 0, nullptr},
        {"replace, the bank renamed", true, presetManagerList({presetManagerBank("V", 3)}), -2, 0, nullptr},
        {"replace, the bank gone", true, presetManagerList({}), -2, 0, nullptr},
    };
    std::string const path = folder.path("config") + "/" + userSub + "shared-banks";
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        store("shared-banks", pristine);
        drainLoop();
        choose(m, 2, 1);
        // The action as the request files it.
        CPresetManager::CAction action;
        action.isBankStore = true;
        action.isReplace = c.isReplace;
        action.isInsert = !c.isReplace;
        action.mark = m->markSelection();
        action.bankIndex = action.mark.bankIndex;
        action.presetRow = action.mark.presetRow;
        int const tag = m->addAction(action);
        // The file is written directly, with no drain before the reply, so the window's banks
        // still match its selection. The cases dropped here must be caught against what the item
        // file now holds.
        if (!c.between.empty())
            writeFile(path, blockOf(c.between, BlockIdList));
        if (c.moveBank != -2)
            choose(m, c.moveBank, c.movePreset);
        std::string const before = readFile(path);
        ziq::test::RecordingConsole log;
        EXPECT_EQ(m->onRegistryPresetData(tag, state), 0);
        drainLoop();
        EXPECT_EQ(m->actions.getItemCount(), 0);
        int withItems = 0;
        for (int b = 0; b < m->sharedBanks.getItemCount(); ++b)
            for (int p = 0; p < m->sharedBanks[b].presets.getItemCount(); ++p)
                withItems += m->sharedBanks[b].presets[p].items.getItemCount() > 0 ? 1 : 0;
        bool said = false;
        for (auto const& line : log.lines)
            said = said || line.find("dropped") != std::string::npos;
        if (c.expected) {
            // Stored over the same row, under the same name.
            EXPECT_EQ(allBanks(m), c.expected);
            EXPECT_EQ(withItems, 1);
            EXPECT_FALSE(said);
        } else {
            // Nothing stored over anything, and the log says why.
            EXPECT_EQ(readFile(path), before);
            EXPECT_EQ(withItems, 0);
            EXPECT_TRUE(said);
        }
    }
}

// Each change reads the item again before writing. "25r3:Theirs", added by another process, stays
// and the new preset follows it; bank "New", added elsewhere, survives a delete made here.
TEST_F(ProductPresetOperations, AChangeKeepsWhatAnotherProcessStoredMeanwhile)
{
    CPresetManager* m = openWithBanks();
    ASSERT_NE(m, nullptr);
    std::string const path = folder.path("config") + "/" + userSub + "shared-banks";
    // Each step: another process writes the item behind this one's back,
    // then this window changes the banks.
    choose(m, 2, -1);
    CAudioPresetBank u = presetManagerBank("U", 3);
    u.addItem(CString("25r3:Theirs"));
    writeFile(path, blockOf(presetManagerList({u, presetManagerBank("E", 0), presetManagerBank("Z", 1, "Old", "zz")}),
                            BlockIdList));
    ASSERT_EQ(run(m, "preset-add"), 0);
    drainLoop();
    // Only the prefix is compared, because the new preset's display name comes from the current
    // program.
    EXPECT_EQ(bankText(m, 0).rfind("25r3:P0,25r3:P1,25r3:P2,25r3:Theirs,25r3:", 0), 0u);
    EXPECT_EQ(m->sharedBanks[0].presets.getItemCount(), 5);

    // A bank added there, then a preset deleted here.
    CAudioPresetBank mine = m->sharedBanks[0];
    writeFile(path, blockOf(presetManagerList({mine, presetManagerBank("E", 0), presetManagerBank("Z", 1, "Old", "zz"),
                                               presetManagerBank("New", 1)}),
                            BlockIdList));
    // Deleting U's row 0 removes P0 and leaves four presets, while the bank list keeps "New" from
    // the other write.
    choose(m, 2, 0);
    ASSERT_EQ(run(m, "preset-delete"), 0);
    drainLoop();
    EXPECT_EQ(bankNames(m), "U,E,Z,New");
    EXPECT_EQ(m->sharedBanks[0].presets.getItemCount(), 4);
}

// The second process of the test below: adds a preset to the first user
// bank of the folder it is given, then ends.
TEST_F(ProductPresetOperations, SecondProcessAddsAPreset)
{
    // Without the folder in the environment this helper skips. Otherwise it points XDG_CONFIG_HOME
    // there and resets AppDataLocal's base folder, so both processes use one item file.
    char const* shared = getenv("ZIQ_TEST_PRESET_FOLDER");
    if (!shared)
        GTEST_SKIP() << "run by TwoProcessesAddingToOneFolderKeepBoth";
    env->set("XDG_CONFIG_HOME", shared);
    AppDataLocal.assignBaseFolder();
    CPresetManager* m = open();
    ASSERT_NE(m, nullptr);
    choose(m, 2, -1);
    ASSERT_EQ(run(m, "preset-add"), 0);
    drainLoop();
    // Four means the three presets read from the shared file plus the one this process added.
    ASSERT_EQ(m->sharedBanks[0].presets.getItemCount(), 4);
}

// This window keeps U's three presets in memory while a child run of the same program, filtered to
// the helper, adds one. Adding here then gives five, so both additions are kept, and a fresh load
// confirms that the file agrees.
TEST_F(ProductPresetOperations, TwoProcessesAddingToOneFolderKeepBoth)
{
    CPresetManager* m = openWithBanks();
    ASSERT_NE(m, nullptr);
    choose(m, 2, -1);
    // The other process stores while this window holds the banks it read.
    env->set("ZIQ_TEST_PRESET_FOLDER", folder.path("config"));
    ProgramExit const other =
        runProgram({"/proc/self/exe", "--gtest_filter=ProductPresetOperations.SecondProcessAddsAPreset"},
                   folder.path("out"), folder.path("err"), false);
    ASSERT_TRUE(other.exited);
    // The child must exit normally with status 0, and its output is printed if it does not.
    ASSERT_EQ(other.status, 0) << readFile(folder.path("out"));
    // The other process ran its test: under a sharded run it must not
    // take this shard's share and run nothing.
    ASSERT_NE(readFile(folder.path("out")).find("[  PASSED  ] 1 test."), std::string::npos)
        << readFile(folder.path("out"));
    // No drain ran after the child stored, so the window still holds the three presets it read at
    // open.
    ASSERT_EQ(m->sharedBanks[0].presets.getItemCount(), 3);
    ASSERT_EQ(run(m, "preset-add"), 0);
    drainLoop();
    EXPECT_EQ(m->sharedBanks[0].presets.getItemCount(), 5);
    // The item holds both.
    ASSERT_EQ(m->loadSharedBanks(true), 0);
    EXPECT_EQ(m->sharedBanks[0].presets.getItemCount(), 5);
}
