// The preset manager's questions answered after another instance or process
// changed the user banks: a confirmed delete, replace, rename or default
// acts on the bank and preset the question named, wherever they are now, or
// on nothing with a message.
#include "PresetManagerFixture.h"

namespace {

using ProductPresetQuestions = ProductPresetManager;

// The user banks as "Name{preset,...}" joined by blanks, each preset by its
// display name, '*' after one that holds items.
std::string productPresetQuestionsShown(CPresetManager* m)
{
    std::string out;
    for (int b = 0; b < m->sharedBanks.getItemCount(); ++b) {
        CAudioPresetBank const& bank = m->sharedBanks[b];
        out += (b ? " " : "") + narrow(bank.name) + "{";
        for (int p = 0; p < bank.presets.getItemCount(); ++p)
            out += (p ? "," : "") + narrow(CPresetManager::extractPresetName(bank.presets[p].name)) +
                   (bank.presets[p].items.getItemCount() > 0 ? "*" : "");
        out += "}";
    }
    return out;
}

// The open confirmation window, or null.
CWinDrag* productPresetQuestionsFind(CObject* object)
{
    if (!object)
        return nullptr;
    auto* w = dynamic_cast<CWinDrag*>(object);
    if (w && !w->getStringAttribute("confirm-event").isEmpty())
        return w;
    for (int i = 0; i < object->getChildCount(); ++i)
        if (CWinDrag* found = productPresetQuestionsFind(object->getChild(i)))
            return found;
    return nullptr;
}

// "U" with three presets, "E" empty, "Z" with one of another id, and the
// same with a bank or preset put in, left out or changed.
std::vector<CAudioPresetBank> productPresetQuestionsBanks(char const* change = "")
{
    std::string const c = change;
    CAudioPresetBank u = presetManagerBank("U", 3);
    CAudioPresetBank e = presetManagerBank("E", 0);
    CAudioPresetBank const z = presetManagerBank("Z", 1, "Old", "zz");
    if (c == "preset above")
        u.presets.insert(0).name = "25r3:Theirs";
    if (c == "preset gone")
        u.presets.erase(1);
    if (c == "preset changed")
        u.presets[1].items[CString("x")].bytes.reset(2);
    if (c == "preset into E")
        e.addItem(CString("25r3:Theirs"));
    if (c == "bank above")
        return {presetManagerBank("New", 0), u, e, z};
    if (c == "bank gone")
        return {u, z};
    if (c == "twins")
        return {presetManagerBank("U", 1, "A"), presetManagerBank("X", 0), presetManagerBank("U", 1, "A"), e};
    if (c == "twins, bank above")
        return {presetManagerBank("New", 0), presetManagerBank("U", 1, "A"), presetManagerBank("X", 0),
                presetManagerBank("U", 1, "A"), e};
    return {u, e, z};
}

} // namespace

// Each question asked as the window asks it (its button, or the list's edit
// box), the item rewritten by another instance of this process (which tells
// the window, so that it reloads while the question is open) or by another
// process (which tells no one), then answered.
TEST_F(ProductPresetQuestions, AnAnswerActsOnWhatTheQuestionNamedOrOnNothing)
{
    CPresetManager* m = openWithBanks();
    ASSERT_NE(m, nullptr);
    std::string const path = folder.path("config") + "/" + userSub + "shared-banks";
    struct Case {
        char const* name;
        char const* ask; // a button of the window, or "rename" (the preset list's edit box) or "rename-bank"
        int bank;
        int preset;
        char const* before; // the banks when asked
        char const* theirs; // the banks the other side stores meanwhile
        char const* expected;
        bool isChanged; // the window says the list changed
    } const cases[] = {
        {"delete a preset moved down", ".c.presets.buttons.delete", 2, 1, "", "preset above",
         "U{Theirs,P0,P2} E{} Z{Old0}", false},
        {"delete a preset deleted there", ".c.presets.buttons.delete", 2, 1, "", "preset gone", "U{P0,P2} E{} Z{Old0}",
         true},
        {"delete a preset changed there", ".c.presets.buttons.delete", 2, 1, "", "preset changed",
         "U{P0,P1*,P2} E{} Z{Old0}", true},
        {"delete a bank moved down", ".c.banks.buttons.delete", 3, -1, "", "bank above", "New{} U{P0,P1,P2} Z{Old0}",
         false},
        {"delete a bank given a preset there", ".c.banks.buttons.delete", 3, -1, "", "preset into E",
         "U{P0,P1,P2} E{Theirs} Z{Old0}", true},
        {"delete the second of two alike banks", ".c.banks.buttons.delete", 4, -1, "twins", "twins, bank above",
         "New{} U{A0} X{} E{}", false},
        {"replace a preset moved down", ".c.presets.buttons.replace", 2, 1, "", "preset above",
         "U{Theirs,P0,P1*,P2} E{} Z{Old0}", false},
        {"replace a preset deleted there", ".c.presets.buttons.replace", 2, 1, "", "preset gone",
         "U{P0,P2} E{} Z{Old0}", true},
        {"replace the last preset, one above it deleted there", ".c.presets.buttons.replace", 2, 2, "", "preset gone",
         "U{P0,P2*} E{} Z{Old0}", false},
        {"rename a preset moved down", "rename", 2, 1, "", "preset above", "U{Theirs,P0,Mine,P2} E{} Z{Old0}", false},
        {"rename a preset deleted there", "rename", 2, 1, "", "preset gone", "U{P0,P2} E{} Z{Old0}", true},
        {"rename a bank moved down", "rename-bank", 3, -1, "", "bank above", "New{} U{P0,P1,P2} Mine{} Z{Old0}", false},
        {"rename a bank deleted there", "rename-bank", 3, -1, "", "bank gone", "U{P0,P1,P2} Z{Old0}", true},
        {"the default from a preset moved down", ".c.presets.buttons.set-default", 2, 1, "", "preset above",
         "U{Theirs,P0,P1,P2} E{} Z{Old0}", false},
    };
    for (bool const isOtherProcess : {false, true}) {
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (isOtherProcess ? ", another process" : ", this process"));
            store("shared-banks", presetManagerList(productPresetQuestionsBanks(c.before)));
            drainLoop();
            CAudioPreset before;
            before.name = "25r3:Before";
            ASSERT_EQ(m->storeDefaultPreset(before), 0);
            choose(m, c.bank, c.preset);
            std::string const ask = c.ask;
            bool const isRename = ask.rfind("rename", 0) == 0;
            CTextView* list = ask == "rename-bank" ? m->bankList : m->presetList;
            if (isRename) {
                // What the list does when its selected row is clicked.
                ASSERT_EQ(list->showEditBox(-1, true), 0);
                runLoopFor(0.1);
                drainLoop();
            } else {
                EXPECT_EQ(click(m->findObject(CString(c.ask))), 0);
                ASSERT_NE(productPresetQuestionsFind(view->getEditorRoot()), nullptr);
            }

            std::string const theirs = presetManagerList(productPresetQuestionsBanks(c.theirs));
            if (isOtherProcess) {
                writeFile(path, blockOf(theirs, BlockIdList));
            } else {
                store("shared-banks", theirs);
                drainLoop();
                ASSERT_EQ(presetManagerList(productPresetQuestionsBanks(c.theirs)), theirs);
            }

            if (isRename) {
                CAttributeMap typed;
                typed["text"] = "Mine";
                typed["paragraph-index"] = ask == "rename-bank" ? c.bank : c.preset;
                ASSERT_EQ(list->runEvent("editbox-text-changed", typed), 0);
                runLoopFor(0.2);
                drainLoop();
            } else {
                CWinDrag* question = productPresetQuestionsFind(view->getEditorRoot());
                ASSERT_NE(question, nullptr);
                EXPECT_EQ(click(question->findObject(CString(".c.buttons.confirm"))), 0);
                EXPECT_EQ(productPresetQuestionsFind(view->getEditorRoot()), nullptr);
            }

            EXPECT_EQ(productPresetQuestionsShown(m), c.expected);
            std::string const message = takeMessage(m);
            if (c.isChanged) {
                EXPECT_EQ(message, "User banks: The banks or presets changed meanwhile, so nothing was done. Check "
                                   "the lists and try again.");
                // Nothing was written over what the other side stored.
                EXPECT_EQ(itemFile("shared-banks"), blockOf(theirs, BlockIdList));
            } else {
                EXPECT_EQ(message, "");
                std::vector<CAudioPresetBank> shown;
                for (int b = 0; b < m->sharedBanks.getItemCount(); ++b)
                    shown.push_back(m->sharedBanks[b]);
                EXPECT_EQ(itemFile("shared-banks"), blockOf(presetManagerList(shown), BlockIdList));
            }
            if (ask == ".c.presets.buttons.set-default") {
                CAppData::CByteBuffer stored;
                AppDataLocal.getData(CString("default-preset"), stored, BlockIdPreset, true);
                CAudioPreset preset;
                CMemoryReader reader(stored);
                ASSERT_EQ(preset.importData(reader), 0);
                EXPECT_EQ(narrow(preset.name), "25r3:P1");
            }
        }
    }
}

// An answer that no question asked for acts on the selection as it is, and
// a question is answered once.
TEST_F(ProductPresetQuestions, AnAnswerTakesItsQuestionOnce)
{
    CPresetManager* m = openWithBanks();
    ASSERT_NE(m, nullptr);
    choose(m, 2, 1);
    EXPECT_EQ(click(m->findObject(CString(".c.presets.buttons.delete"))), 0);
    CWinDrag* question = productPresetQuestionsFind(view->getEditorRoot());
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(click(question->findObject(CString(".c.buttons.confirm"))), 0);
    EXPECT_EQ(productPresetQuestionsShown(m), "U{P0,P2} E{} Z{Old0}");
    // The same event again, with no question: the selected row's preset.
    choose(m, 2, 0);
    EXPECT_EQ(run(m, "preset-delete"), 0);
    drainLoop();
    EXPECT_EQ(productPresetQuestionsShown(m), "U{P2} E{} Z{Old0}");
    EXPECT_EQ(takeMessage(m), "");
}
