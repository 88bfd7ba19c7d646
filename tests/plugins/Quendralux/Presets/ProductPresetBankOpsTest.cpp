// The preset manager's bank operations over a product instance: adding,
// renaming, deleting and loading user banks, by the bank list's selection.
#include "PresetManagerFixture.h"

namespace {

using ProductPresetBankOps = ProductPresetManager;

} // namespace

TEST_F(ProductPresetBankOps, BankOperationsFollowTheSelectedRow)
{
    // Three user banks of one preset each. With the session bank at row 0 and the factory bank at
    // row 1, A, B and C sit at rows 2, 3 and 4.
    std::string const three = presetManagerList(
        {presetManagerBank("A", 1, "a"), presetManagerBank("B", 1, "b"), presetManagerBank("C", 1, "c")});
    store("shared-banks", three);
    CPresetManager* m = open();
    ASSERT_NE(m, nullptr);
    // Lets the manager take in the stored banks before the bank files are written and the cases
    // run.
    drainLoop();
    CAudioPresetBank loaded = presetManagerBank("Loaded", 2, "L");
    writeBankFile(folder.path("own.cbf"), loaded);
    writeBankFile(folder.path("empty.cbf"), presetManagerBank("Empty", 0));
    // The same two presets as "Loaded", but under the id old1. That id is refused until old1 is
    // named compatible further down.
    writeBankFile(folder.path("legacy.cbf"), presetManagerBank("Legacy", 2, "L", "old1"));
    CAudioPresetBank mixed = presetManagerBank("Mixed", 2, "L");
    // One preset of another id makes the whole file refused, as the "load one foreign preset" case
    // expects.
    mixed.addItem(CString("zz:Foreign"));
    writeBankFile(folder.path("mixed.cbf"), mixed);
    writeFile(folder.path("junk.cbf"), "not a bank");
    // The one message every refused bank load leaves, whether the file is foreign, of an
    // incompatible id, not a bank, or missing.
    std::string const refused = "Bank file load: Unsupported file or file read error.";
    struct Case {
        char const* name;
        char const* event;
        bool isInsert;
        char const* file; // load, or the edited text of a rename
        int row;
        char const* banks; // null: unchanged
        // -2 rather than -1, since -1 is itself a row value meaning no selection.
        int selected;      // -2: not checked
        std::string message;
    } const cases[] = {
        {"add appends", "bank-add", false, "", 2, "A,B,C,Bank", 5, ""},
        {"insert before the selected bank", "bank-add", true, "", 3, "A,Bank,B,C", 3, ""},
        {"insert with the session bank selected", "bank-add", true, "", 0, "Bank,A,B,C", 2, ""},
        {"insert without a selection", "bank-add", true, "", -1, "Bank,A,B,C", 2, ""},
        {"delete", "bank-delete", false, "", 3, "A,C", -2, ""},
        {"delete the session bank", "bank-delete", false, "", 0, nullptr, -2, ""},
        {"delete the factory bank", "bank-delete", false, "", 1, nullptr, -2, ""},
        {"delete without a selection", "bank-delete", false, "", -1, nullptr, -2, ""},
        {"rename", "bank-rename", false, "New", 4, "A,B,New", -2, ""},
        {"rename the session bank", "bank-rename", false, "New", 0, nullptr, -2, ""},
        {"rename the factory bank", "bank-rename", false, "New", 1, nullptr, -2, ""},
        {"rename without a selection", "bank-rename", false, "New", -1, nullptr, -2, ""},
        {"load after the selected bank", "perform-bank-load", false, "own.cbf", 3, "A,B,Loaded,C", 4, ""},
        {"load with the session bank selected", "perform-bank-load", false, "own.cbf", 0, "Loaded,A,B,C", 2, ""},
        {"load without a selection", "perform-bank-load", false, "own.cbf", -1, "Loaded,A,B,C", 2, ""},
        {"load an empty bank", "perform-bank-load", false, "empty.cbf", 4, "A,B,C,Empty", 5, ""},
        {"load one foreign preset", "perform-bank-load", false, "mixed.cbf", 2, nullptr, -2, refused},
        {"load another id without compatibility", "perform-bank-load", false, "legacy.cbf", 2, nullptr, -2, refused},
        {"load not a bank", "perform-bank-load", false, "junk.cbf", 2, nullptr, -2, refused},
        {"load no such file", "perform-bank-load", false, "missing.cbf", 2, nullptr, -2, refused},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores A,B,C before every case, so each one starts from the same three banks whatever
        // the previous case added, deleted or renamed.
        store("shared-banks", three);
        drainLoop();
        // Selects bank row c.row and no preset row; row -1 leaves the bank list without a
        // selection.
        choose(m, c.row, -1);
        ASSERT_EQ(m->getBankRow(), c.row);
        CAttributeMap params;
        if (c.isInsert)
            params["is-insert"] = "true";
        // A load takes only the chosen file's path, so any is-insert flag set above is dropped; no
        // load case sets one.
        if (std::string(c.event) == "perform-bank-load") {
            params = chosen(folder.path(c.file));
        } else if (*c.file) {
            // What the edit box leaves in the row.
            CStructArray<CString, 32> rows;
            // Five values, one per row from the session bank to C, with the edited text only in
            // the selected row. For row -1, 0 or 1 the rename must still leave the names as they
            // were.
            for (int i = 0; i < 5; ++i)
                rows.add() = i == c.row ? CString(c.file) : CString("x");
            ASSERT_EQ(m->bankList->valueListSource->setValues(rows), 0);
        }
        // Every event returns 0, refused or not; a refusal shows only as an unchanged list and a
        // message.
        EXPECT_EQ(run(m, c.event, params), 0);
        drainLoop();
        // A null banks field means the case must leave A,B,C as they were.
        EXPECT_EQ(bankNames(m), c.banks ? c.banks : "A,B,C");
        if (c.selected != -2) {
            EXPECT_EQ(m->getBankRow(), c.selected);
        }
        EXPECT_EQ(takeMessage(m), c.message);
        // After a load of own.cbf, the selected row is the loaded bank. Subtracting
        // FirstUserBankRow gives the index bankText takes: for A,B,Loaded,C, row 4 gives index 2.
        if (c.banks && std::string(c.banks).find("Loaded") != std::string::npos) {
            int const at = m->getBankRow() - CPresetManager::FirstUserBankRow;
            EXPECT_EQ(bankText(m, at), "25r3:L0,25r3:L1");
        }
    }

    // Presets of the compatible id come in under this registry's.
    m->setAttribute("preset-id-compat", "old1", false);
    store("shared-banks", three);
    drainLoop();
    choose(m, 2, -1);
    EXPECT_EQ(run(m, "perform-bank-load", chosen(folder.path("legacy.cbf"))), 0);
    drainLoop();
    EXPECT_EQ(bankNames(m), "A,Legacy,B,C");
    EXPECT_EQ(bankText(m, 1), "25r3:L0,25r3:L1");

    // Deleting the only bank leaves the two banks of the audio side.
    store("shared-banks", presetManagerList({presetManagerBank("Only", 1)}));
    drainLoop();
    choose(m, 2, -1);
    EXPECT_EQ(run(m, "bank-delete"), 0);
    drainLoop();
    // With no user bank left, the store holds none and the list shows only its two fixed rows.
    EXPECT_EQ(m->sharedBanks.getItemCount(), 0);
    EXPECT_EQ(presetManagerRows(m->bankList), (std::vector<std::string>{"Session Bank", "Factory ROM"}));
}

// A mode presets window has no bank list and works on bank 0 of its own store item and registry.
// The bank events that need the list return 0 and change nothing.
TEST_F(ProductPresetBankOps, AWindowWithoutABankListWorksOnItsOnlyBank)
{
    // One bank with an empty name and two presets of the id 25r3A, hence the leading comma in
    // ",More".
    store("mode-presets-user", presetManagerList({presetManagerBank("", 2, "M", "25r3A")}));
    CAttributeMap extra;
    extra["store-name"] = "mode-presets-user";
    extra["param-registry"] = "plugin.param-registry-mode";
    CPresetManager* m = open("ui:presets", extra);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->bankList, nullptr);
    drainLoop();
    writeBankFile(folder.path("modes.cbf"), presetManagerBank("More", 1, "N", "25r3A"));
    // A bank load puts the file's bank after bank 0; a save writes bank 0.
    EXPECT_EQ(run(m, "perform-bank-load", chosen(folder.path("modes.cbf"))), 0);
    drainLoop();
    EXPECT_EQ(bankNames(m), ",More");
    EXPECT_EQ(run(m, "perform-bank-save", chosen(folder.path("saved.cbf"))), 0);
    CAudioPresetBank saved;
    // The saved file is bank 0 with its two presets; More is not in it.
    ASSERT_EQ(saved.load(CString::fromUTF8(folder.path("saved.cbf").c_str())), 0);
    EXPECT_EQ(saved.presets.getItemCount(), 2);
    // Adding, renaming and deleting banks need the list.
    for (char const* event : {"bank-add", "bank-rename", "bank-delete", "bank-can-rename"})
        EXPECT_EQ(run(m, event), 0) << event;
    drainLoop();
    // Still the same two banks after the four events.
    EXPECT_EQ(bankNames(m), ",More");
}

// A bank added with the button opens its name for editing over its row;
// what is typed there becomes the bank's name.
TEST_F(ProductPresetBankOps, TheAddButtonOpensTheNewBanksNameForEditing)
{
    CPresetManager* m = open();
    ASSERT_NE(m, nullptr);
    drainLoop();
    // The add button is found by its path in the window's view tree, then pressed and released as
    // one click.
    auto* add = dynamic_cast<CView*>(m->findObject(CString(".c.banks.buttons.add")));
    ASSERT_NE(add, nullptr);
    CAttributeMap params;
    ASSERT_EQ(add->runEvent("mouse-press", params), 0);
    ASSERT_EQ(add->runEvent("mouse-release", params), 0);
    // Running the loop and flushing paints lets the edit box be created and laid out before its
    // bounds are checked.
    runLoopFor(0.1);
    drainLoop();
    CPlatHeadlessWindowBackend::instance().flushPaints();
    EXPECT_EQ(bankNames(m), "Bank");
    // With no other user bank, the new bank is the first user bank, at row 2.
    ASSERT_EQ(m->getBankRow(), 2);

    auto* field = dynamic_cast<CView*>(m->bankList->findObject(CString(".temp-editbox.readout")));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(narrow(field->getStringAttribute("title")), "Bank");
    // The edit box must lie within the list's width and below its top edge, that is, over a row of
    // the list.
    CRectangle const box = field->viewArea->totalRect, list = m->bankList->viewArea->totalRect;
    EXPECT_GT(box.width, 20.0);
    EXPECT_GT(box.height, 10.0);
    EXPECT_GE(box.x, list.x);
    EXPECT_LE(box.x + box.width, list.x + list.width);
    EXPECT_GT(box.y, list.y);

    CAttributeMap typed;
    typed["text"] = "Halls";
    // Paragraph index 2 is the new bank's row, so the typed text names the bank at that row.
    typed["paragraph-index"] = 2;
    ASSERT_EQ(m->bankList->runEvent("editbox-text-changed", typed), 0);
    drainLoop();
    EXPECT_EQ(bankNames(m), "Halls");
    EXPECT_EQ(presetManagerRows(m->bankList), (std::vector<std::string>{"Session Bank", "Factory ROM", "Halls"}));
}
