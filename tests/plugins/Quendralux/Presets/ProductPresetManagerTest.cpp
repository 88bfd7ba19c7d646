// The product's preset manager windows over an instance and its interface
// client, with the application data in a scratch folder: the registry's
// updates and replies, the shared user banks and their store, the buttons
// and the remembered selection.
#include "PresetManagerFixture.h"

// Opening through the button gives a window registered with the registry, so the listener id is
// not -1. Both lists and every button exist, and the bank list holds the two registry banks, since
// nothing is stored under the shared-banks item yet. The preset list starts with one row per
// session program, which makes the session bank the one shown first.
TEST_F(ProductPresetManager, TheButtonOpensTheWindowListeningToThePluginsRegistry)
{
    CPresetManager* m = open();
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->registryListenerId, -1);
    ASSERT_NE(m->bankList, nullptr);
    ASSERT_NE(m->presetList, nullptr);
    for (CView* b : m->buttons)
        EXPECT_NE(b, nullptr);
    // The registry id comes from the instance the fixture opens, and stored preset names elsewhere
    // carry this same "25r3:" prefix.
    EXPECT_EQ(narrow(m->registryId), "25r3");
    EXPECT_FALSE(m->sessionProgramNames.getItemCount() == 0);
    // The count of 19 is fixed by the instance; later checks compare against a value read at run
    // time instead of repeating the literal.
    EXPECT_EQ(m->factoryPresetNames.getItemCount(), 19);
    std::vector<std::string> const banks = presetManagerRows(m->bankList);
    ASSERT_EQ(banks.size(), 2u);
    EXPECT_EQ(banks[0], "Session Bank");
    EXPECT_EQ(banks[1], "Factory ROM");
    EXPECT_EQ(presetManagerRows(m->presetList).size(), size_t(m->sessionProgramNames.getItemCount()));
}

// A registry update carries a flag (true for factory, false for session), the registry id, a name
// list and a current program. Only the list the flag picks is replaced.
TEST_F(ProductPresetManager, SessionAndFactoryUpdatesReplaceOnlyTheirOwnNames)
{
    CPresetManager* m = open();
    ASSERT_NE(m, nullptr);
    int const factory = m->factoryPresetNames.getItemCount();
    CStructArray<CString, 32> names;
    // Rows show the text after the first colon, so "x1:One" appears as "One", while "Two" has no
    // colon and appears whole.
    names.add() = "x1:One";
    names.add() = "Two";
    // Passing 1 as the current program makes row 1 the active paragraph of the session list.
    m->onRegistryChange(false, CString("x1"), names, 1);
    EXPECT_EQ(m->sessionProgramNames.getItemCount(), 2);
    EXPECT_EQ(m->currentProgram, 1);
    EXPECT_EQ(m->factoryPresetNames.getItemCount(), factory);
    EXPECT_EQ(presetManagerRows(m->presetList), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(m->presetList->editor->activeParagraph, 1);

    CStructArray<CString, 32> other;
    other.add() = "x1:F";
    // A factory update with -1 leaves currentProgram at 1, because the program number belongs to
    // the session list only.
    m->onRegistryChange(true, CString("x1"), other, -1);
    EXPECT_EQ(m->factoryPresetNames.getItemCount(), 1);
    EXPECT_EQ(m->sessionProgramNames.getItemCount(), 2);
    EXPECT_EQ(m->currentProgram, 1);
    // Selecting bank row 1 (the factory bank), preset row 0, rebuilds the preset list from the
    // factory names just replaced.
    choose(m, 1, 0);
    EXPECT_EQ(presetManagerRows(m->presetList), (std::vector<std::string>{"F"}));
    // Only the session bank marks its current program.
    EXPECT_EQ(m->presetList->editor->activeParagraph, -1);
}

// addAction files each action under a tag one above the last. Replies are matched by tag, not by
// the order they arrive in, so each reply removes exactly its own action.
TEST_F(ProductPresetManager, RequestsTakeConsecutiveTagsAndRepliesReachTheirOwnActionsInEitherOrder)
{
    CPresetManager* m = open();
    ASSERT_NE(m, nullptr);
    // The save action names a file in the scratch folder, so it can be checked that its fields
    // survive while the other action is answered.
    CPresetManager::CAction save;
    save.isSavePresetFile = true;
    save.fileName = CString::fromUTF8(folder.path("a.cpf").c_str());
    CPresetManager::CAction deflt;
    deflt.isSetDefault = true;
    int const n = m->addAction(save);
    int const n1 = m->addAction(deflt);
    EXPECT_EQ(n1, n + 1);

    // The later one answered first: only its own action goes.
    CAudioPreset reply;
    reply.name = "25r3:Reply";
    // The reply to n1 returns 0 and removes n1 only; n keeps its flag and its file name.
    EXPECT_EQ(m->onRegistryPresetData(n1, reply), 0);
    ASSERT_NE(m->actions.findNode(n), nullptr);
    EXPECT_TRUE(m->actions[n].isSavePresetFile);
    EXPECT_EQ(narrow(m->actions[n].fileName), folder.path("a.cpf"));
    EXPECT_EQ(m->actions.findNode(n1), nullptr);
    // An unknown tag, or one answered already, is ignored.
    EXPECT_EQ(m->onRegistryPresetData(n1, reply), 0);
    // A bank reply under a tag no action owns returns 0 and removes nothing, so one action is
    // still filed.
    EXPECT_EQ(m->onRegistryBankData(n + 100, CAudioPresetBank()), 0);
    EXPECT_EQ(m->actions.getItemCount(), 1);
    EXPECT_EQ(m->onRegistryPresetData(n, reply), 0);
    EXPECT_EQ(m->actions.getItemCount(), 0);

    // Through the audio side: the next two tags, each answered (the reply
    // may come while the request is sent).
    EXPECT_EQ(m->requestPreset(save, false, 0, -1), n1 + 1);
    EXPECT_EQ(m->requestPreset(deflt, true, 1, -1), n1 + 2);
    drainLoop();
    EXPECT_EQ(m->actions.getItemCount(), 0);
}

// A store under the shared-banks item reaches the window only as queued work on the loop. Items
// with other names are ignored, and the window's own store comes back by the same path.
TEST_F(ProductPresetManager, AnotherInstancesStoreArrivesAsAnUpdateOnThisThreadForThatItemOnly)
{
    CPresetManager* m = open();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->sharedBanks.getItemCount(), 0);
    // Another item changes nothing here.
    store("mode-presets-user", presetManagerList({presetManagerBank("Other", 2)}));
    drainLoop();
    EXPECT_EQ(m->sharedBanks.getItemCount(), 0);
    store("shared-banks", presetManagerList({presetManagerBank("Mine", 3), presetManagerBank("Yours", 1)}));
    // Queued, not run inside the store.
    EXPECT_EQ(m->sharedBanks.getItemCount(), 0);
    drainLoop();
    ASSERT_EQ(m->sharedBanks.getItemCount(), 2);
    // User banks follow the two registry banks, so user bank i is bank row i + 2. choose(m, 2, 0)
    // selects "Mine", whose presets show as P0 to P2.
    EXPECT_EQ(presetManagerRows(m->bankList),
              (std::vector<std::string>{"Session Bank", "Factory ROM", "Mine", "Yours"}));
    choose(m, 2, 0);
    EXPECT_EQ(presetManagerRows(m->presetList), (std::vector<std::string>{"P0", "P1", "P2"}));

    // The window's own store comes back the same way.
    m->sharedBanks[1].addItem(CString("25r3:New"));
    ASSERT_EQ(m->storeSharedBanks(), 0);
    // Clearing the banks in memory before draining proves that the two banks and two presets come
    // back from the reload queued by this window's store, not from the local edit.
    m->sharedBanks.setItemCount(0);
    drainLoop();
    ASSERT_EQ(m->sharedBanks.getItemCount(), 2);
    EXPECT_EQ(m->sharedBanks[1].presets.getItemCount(), 2);
}

// A stored list starts with a count. Four zero bytes give zero, and four 0xFF bytes are read as
// -1.
TEST_F(ProductPresetManager, ListsCountedZeroOrNegativeHoldNoBankAndTheModePresetsOneOfSix)
{
    struct Case {
        char const* name;
        std::string payload;
    };
    std::string const minusOne("\xff\xff\xff\xff", 4);
    for (Case const& c : {Case{"zero", std::string(4, '\0')}, Case{"0xFFFFFFFF", minusOne}}) {
        SCOPED_TRACE(c.name);
        // Each case starts from one stored bank, so emptying the banks is a visible change.
        store("shared-banks", presetManagerList({presetManagerBank("B", 1)}));
        CPresetManager* m = open();
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->sharedBanks.getItemCount(), 1);
        store("shared-banks", c.payload);
        drainLoop();
        // Zero is an empty list; a negative count is no list: the item is
        // kept aside, the user told, and the banks are empty too.
        bool const negative = c.payload == minusOne;
        EXPECT_EQ(m->sharedBanks.getItemCount(), 0);
        EXPECT_FALSE(m->isSharedBanksDamaged);
        // In both cases the damaged flag reads false after the drain. Only the -1 case leaves a
        // message for takeMessage to collect.
        EXPECT_EQ(takeMessage(m).empty(), !negative);
        // Closing lets the next case's open build a fresh window that reads the store as it is
        // then.
        closeEditor();
    }

    // The embedded default of "mode-presets", read through a window that
    // names it.
    CAttributeMap extra;
    // These attributes point the window at the "mode-presets" item and another registry. With
    // nothing stored there, the window falls back to an embedded default: one unnamed bank of six
    // presets, the first being "Default" under the "25r3A" prefix. This window has no bank list.
    extra["store-name"] = "mode-presets";
    extra["param-registry"] = "plugin.param-registry-mode";
    CPresetManager* modes = open("ui:presets", extra);
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->bankList, nullptr);
    ASSERT_EQ(modes->sharedBanks.getItemCount(), 1);
    EXPECT_EQ(narrow(modes->sharedBanks[0].name), "");
    std::vector<std::string> const rows = presetManagerRows(modes->presetList);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], "Default");
    EXPECT_EQ(narrow(modes->sharedBanks[0].presets[0].name), "25r3A:Default");
}

// getSharedBankPresetValues appends to the array it is given and keeps rows already there. It
// shows the text after the first colon only, so "a:b:c" becomes "b:c", and names without a colon
// stay whole. Only one user bank exists here, so index 1 and index -1 add nothing.
TEST_F(ProductPresetManager, PresetLinesShowTheDisplayNameAndWholeNamesWithoutAColon)
{
    CPresetManager* m = open();
    ASSERT_NE(m, nullptr);
    CAudioPresetBank bank;
    bank.addItem(CString("25r3:Hall"));
    bank.addItem(CString("Plain"));
    bank.addItem(CString("a:b:c"));
    m->sharedBanks.add() = bank;
    CStructArray<CString, 32> lines;
    lines.add() = "kept";
    m->getSharedBankPresetValues(0, lines);
    m->getSharedBankPresetValues(1, lines);
    m->getSharedBankPresetValues(-1, lines);
    ASSERT_EQ(lines.getItemCount(), 4);
    EXPECT_EQ(narrow(lines[0]), "kept");
    EXPECT_EQ(narrow(lines[1]), "Hall");
    EXPECT_EQ(narrow(lines[2]), "Plain");
    EXPECT_EQ(narrow(lines[3]), "b:c");
}

// When isCheckRoutingCompatibility is set and isMidSide is clear, a preset whose stored "ms-pairs"
// item pairs channels gets the "[N/A](n/a) " prefix. Mid-side routing, or no check at all, shows
// the plain name. A preset without the item is never marked.
TEST_F(ProductPresetManager, PresetsOfUnsuitableRoutingAreDisabledLinesWhileChecked)
{
    CPresetManager* m = open();
    ASSERT_NE(m, nullptr);
    // A stored "ms-pairs" that pairs channel 0 with channel 1: the
    // definition's name, a storage record (version, element size, data
    // type, one group of two values).
    CWriteSeqBuffer item(256);
    ASSERT_EQ(item.writeString(CString("audio.modMain.io-params.ms-pairs")), 0);
    for (int v : {1, 1, 0, 1, 2})
        ASSERT_EQ(item.writeInt32(v), 0);
    for (double v : {1.0, 0.0})
        ASSERT_EQ(item.write(&v, int(sizeof v)), 0);
    CAudioPresetBank bank;
    // addItem returns the new preset's index, which is used straight away to create its "ms-pairs"
    // item with an empty buffer; moveToBuffer then fills that buffer with the bytes written above.
    bank.presets[bank.addItem(CString("25r3:Wide"))].items[CString("ms-pairs")].bytes.reset(0);
    item.moveToBuffer(bank.presets[0].items[CString("ms-pairs")].bytes);
    bank.addItem(CString("25r3:Plain"));
    m->sharedBanks.add() = bank;
    struct Case {
        bool check;
        bool midSide;
        char const* wide;
    } const cases[] = {{true, false, "[N/A](n/a) Wide"}, {true, true, "Wide"}, {false, false, "Wide"}};
    for (Case const& c : cases) {
        m->isCheckRoutingCompatibility = c.check;
        m->isMidSide = c.midSide;
        CStructArray<CString, 32> lines;
        m->getSharedBankPresetValues(0, lines);
        ASSERT_EQ(lines.getItemCount(), 2);
        EXPECT_EQ(narrow(lines[0]), c.wide) << c.check << c.midSide;
        EXPECT_EQ(narrow(lines[1]), "Plain");
    }
}

// Cuts are tried every 5 bytes, two ways each: a well-formed block around a cut list, and a cut
// file. loadSharedBanks(true) returns 0 either way. The bad file is renamed aside under a
// "shared-banks.damaged-" prefix with its bytes unchanged, the banks empty and a message is left.
TEST_F(ProductPresetManager, AnItemCutAnywhereIsKeptAsideAndTheBanksStartEmpty)
{
    std::string const good = presetManagerList({presetManagerBank("One", 2), presetManagerBank("Two", 3)});
    store("shared-banks", good);
    CPresetManager* m = open();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->sharedBanks.getItemCount(), 2);
    // Items live as files named after the item, in the user sub-folder of the scratch config
    // folder.
    std::string const folderPath = folder.path("config") + "/" + userSub;
    std::string const path = folderPath + "shared-banks";
    std::string const goodBlock = blockOf(good, BlockIdList);
    for (size_t cut = 1; cut < good.size(); cut += 5) {
        SCOPED_TRACE(cut);
        // A whole block around a cut list, and the file itself cut.
        for (bool cutFile : {false, true}) {
            // The min keeps every cut file at least one byte shorter than the whole block, even
            // for cuts that would reach past it.
            std::string const bytes = cutFile ? goodBlock.substr(0, std::min(cut, goodBlock.size() - 1))
                                              : blockOf(good.substr(0, cut), BlockIdList);
            // Storing the good list first means each case starts from two banks, so emptying them
            // can only come from the damaged read.
            store("shared-banks", good);
            drainLoop();
            ASSERT_EQ(m->sharedBanks.getItemCount(), 2);
            writeFile(path, bytes);
            EXPECT_EQ(m->loadSharedBanks(true), 0);
            drainLoop();
            // Kept aside whole; the item an empty list, and so the banks.
            std::vector<std::string> aside;
            for (auto const& e : std::filesystem::directory_iterator(folderPath))
                if (e.path().filename().string().rfind("shared-banks.damaged-", 0) == 0)
                    aside.push_back(e.path().string());
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(readFile(aside[0]), bytes);
            // Removing the aside file keeps the count at exactly one in the next case.
            std::filesystem::remove(aside[0]);
            EXPECT_EQ(m->sharedBanks.getItemCount(), 0);
            // The two registry banks stay in the bank list while the user banks are empty.
            EXPECT_EQ(presetManagerRows(m->bankList).size(), 2u);
            EXPECT_FALSE(m->isSharedBanksDamaged);
            EXPECT_EQ(takeMessage(m).empty(), false);
            // The next store goes through.
            m->sharedBanks.add().name = "Again";
            EXPECT_EQ(m->storeSharedBanks(), 0);
        }
    }
}

// The failing buffer fails after the given number of bytes, so storeSharedBanks returns an error.
// The item file stays byte-for-byte as it was, and no reload is queued, so the edit in memory
// (four presets in "Two") survives every attempt.
TEST_F(ProductPresetManager, AWriteFailingMidwayStoresNothingAndTellsNoOne)
{
    std::string const good = presetManagerList({presetManagerBank("One", 2), presetManagerBank("Two", 3)});
    store("shared-banks", good);
    CPresetManager* m = open();
    ASSERT_NE(m, nullptr);
    drainLoop();
    std::string const before = itemFile("shared-banks");
    m->sharedBanks[1].addItem(CString("25r3:Late"));
    for (int room : {0, 3, 4, 20, int(good.size()) - 1}) {
        SCOPED_TRACE(room);
        PresetManagerFailingBuffer out(room);
        long const err = m->storeSharedBanks(out);
        EXPECT_NE(err, 0);
        isError(err);
        EXPECT_EQ(itemFile("shared-banks"), before);
        // No follower was told: nothing is queued that reloads the window.
        drainLoop();
        EXPECT_EQ(m->sharedBanks[1].presets.getItemCount(), 4);
    }
}

// Before the cases, bank rows 2 and 3 are "Full" with three presets and "Empty" with none, and
// program 0 is current.
TEST_F(ProductPresetManager, ButtonsFollowTheBankThePresetAndTheCurrentProgram)
{
    store("shared-banks", presetManagerList({presetManagerBank("Full", 3), presetManagerBank("Empty", 0)}));
    CPresetManager* m = open();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->currentProgram, 0);
    // Buttons: bank add, delete, load, save; preset add, delete, replace,
    // load, save, activate, set-default. "1" = disabled.
    struct Case {
        char const* name;
        int bank;
        int preset;
        char const* disabled;
    };
    // In "disabled", each character stands for one button in the order listed above. In a registry
    // bank, bank delete and preset add, delete and replace are disabled. Choosing a session
    // program other than the current one also disables preset load. In the empty user bank, preset
    // delete, replace, save, activate and set-default are disabled, but load is not.
    Case const cases[] = {
        {"session, current program", 0, 0, "01001110000"},
        {"session, another program", 0, 1, "01001111000"},
        {"factory", 1, 2, "01001111000"},
        {"user bank", 2, 1, "00000000000"},
        {"empty user bank (placeholder)", 3, 0, "00000110111"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        choose(m, c.bank, c.preset);
        EXPECT_EQ(disabledButtons(m), c.disabled);
    }
    // No bank selected: the preset buttons of a registry bank, "load" after
    // the preset.
    choose(m, 0, 1);
    // With the bank row cleared, updateButtons falls back on the registry bank's preset buttons
    // and leaves load enabled. This differs from the "another program" case even though row 1 is
    // not the current program.
    m->bankList->editor->selectParagraph(-1);
    m->presetList->editor->selectParagraph(1);
    ASSERT_EQ(m->updateButtons(), 0);
    EXPECT_EQ(disabledButtons(m), "01001110000");

    // A window without a bank list works on user bank 0.
    store("mode-presets-user", presetManagerList({presetManagerBank("", 2, "M", "25r3A")}));
    CAttributeMap extra;
    extra["store-name"] = "mode-presets-user";
    extra["param-registry"] = "plugin.param-registry-mode";
    CPresetManager* modes = open("ui:presets", extra);
    ASSERT_NE(modes, nullptr);
    choose(modes, 0, 1);
    EXPECT_EQ(disabledButtons(modes), "----000--0-");
    // With no preset selected, the mode window disables preset delete, replace and activate.
    choose(modes, 0, -1);
    EXPECT_EQ(disabledButtons(modes), "----011--1-");
}

// The remembered selection is the text "bank preset" stored under SelectionItemName.
// restoreSelectedBankAndPreset applies it only as far as it fits the bank it names. "2 10" selects
// bank row 2, but its row 10 is past bank A's six presets, so only the bank changes. Row 10 would
// fit the session bank, so the check is made against the chosen bank.
TEST_F(ProductPresetManager, TheRememberedSelectionIsCheckedAgainstTheChosenBank)
{
    store("shared-banks", presetManagerList({presetManagerBank("A", 6), presetManagerBank("B", 6)}));
    CPresetManager* m = open();
    ASSERT_NE(m, nullptr);
    // More than ten session programs make row 10 valid in bank 0, which the "2 10" case relies on.
    ASSERT_GT(m->sessionProgramNames.getItemCount(), 10);
    struct Case {
        char const* text;
        int bank; // expected rows; -2: as before
        int preset;
    };
    Case const cases[] = {
        {"3 5", 3, 5},   {"0 -1", -2, -2}, {"-1 -1", -2, -2}, {"0x2 0", 2, 0},   {"1  4", 1, 4},
        {"abc 2", 0, 2}, {"2 99", 2, -2},  {"2 10", 2, -2},   {"1 2 3", -2, -2}, {"", -2, -2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        // From the factory bank's fourth preset, which no case selects.
        choose(m, 1, 3);
        ASSERT_TRUE(AppDataLocal.setString(CString(CPresetManager::SelectionItemName), CString(c.text), nullptr));
        // Unreadable or out-of-range text ("", "1 2 3", "-1 -1", "0 -1") still returns 0 and
        // leaves the factory bank's row 3 selected.
        EXPECT_EQ(m->restoreSelectedBankAndPreset(), 0);
        int const bank = m->bankList->editor->selectedParagraph;
        int const preset = m->presetList->editor->selectedParagraph;
        EXPECT_EQ(bank, c.bank == -2 ? 1 : c.bank);
        if (c.preset != -2) {
            EXPECT_EQ(preset, c.preset);
        } else if (c.bank == -2) {
            EXPECT_EQ(preset, 3);
        } else {
            // Switched bank, row not taken: inside the chosen bank's list.
            EXPECT_LT(preset, 6);
        }
    }
    // Closing stores the selection.
    choose(m, 3, 4);
    // Closing writes the current bank and preset rows back under SelectionItemName, as "3 4" here.
    closeEditor();
    EXPECT_EQ(narrow(AppDataLocal.getString(CString(CPresetManager::SelectionItemName), CString())), "3 4");
}

// With an interface client that does not resolve, the window still opens but registers no
// listener. requestPreset returns -1 and files nothing, and onPresetUpdate returns 0. Through
// open, these calls and close, "No interface client" reaches the console exactly once.
TEST_F(ProductPresetManager, WithoutAnInterfaceClientTheWindowOpensListensToNothingAndSaysSoOnce)
{
    ziq::test::RecordingConsole log;
    CAttributeMap extra;
    extra["interface-client"] = "ui.no-client";
    extra["store-name-user"] = "mode-presets-user";
    extra["param-registry"] = "plugin.param-registry-mode";
    CPresetManager* m = open("ui:presets", extra);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->registryListenerId, -1);
    CPresetManager::CAction a;
    EXPECT_EQ(m->requestPreset(a, false, -1, -1), -1);
    EXPECT_EQ(m->actions.getItemCount(), 0);
    ASSERT_EQ(m->onPresetUpdate(), 0);
    closeEditor();
    int said = 0;
    for (auto const& line : log.lines)
        said += line.find("No interface client") != std::string::npos ? 1 : 0;
    EXPECT_EQ(said, 1);
}
