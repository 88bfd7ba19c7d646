// Changes of the user banks the preset manager does not make: a first save
// into a settings folder that cannot be made, a bank past the most a list
// holds, a bank file that would make the list larger than a reader takes.
// The window shows what is stored, and the user is told.
#include <algorithm>
#include <filesystem>

#include "PresetManagerFixture.h"

namespace {

using ProductPresetRefusals = ProductPresetManager;

std::string const ProductPresetRefusalsNotStored =
    "User banks: The change could not be stored in the settings folder, so it was undone.";
std::string const ProductPresetRefusalsFull =
    "User banks: The user banks are full: delete a bank or some presets first.";

} // namespace

// No item stored yet, and a file where the settings folder should be made:
// nothing is stored, so nothing new is shown, and the user reads why.
TEST_F(ProductPresetRefusals, AFailedFirstSaveShowsNothingAndSaysSo)
{
    std::string const config = folder.path("config");
    std::filesystem::remove_all(config + "/Quarmel");
    std::filesystem::create_directories(config);
    writeFile(config + "/Quarmel", "not a folder");
    ASSERT_TRUE(std::filesystem::is_regular_file(config + "/Quarmel"));
    AppDataLocal.assignBaseFolder();
    writeBankFile(folder.path("one.cbf"), presetManagerBank("One", 2));

    CPresetManager* m = open();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->sharedBanks.getItemCount(), 0);
    std::vector<std::string> const audioSide = {"Session Bank", "Factory ROM"};
    // The add button (a refused change is reported to the button too), then
    // a bank file loaded.
    isError(click(m->findObject(CString(".c.banks.buttons.add"))));
    EXPECT_EQ(bankNames(m), "");
    EXPECT_EQ(presetManagerRows(m->bankList), audioSide);
    EXPECT_EQ(takeMessage(m), ProductPresetRefusalsNotStored);

    long const err = run(m, "perform-bank-load", chosen(folder.path("one.cbf")));
    EXPECT_NE(err, 0);
    isError(err);
    drainLoop();
    EXPECT_EQ(bankNames(m), "");
    EXPECT_EQ(presetManagerRows(m->bankList), audioSide);
    EXPECT_EQ(takeMessage(m), ProductPresetRefusalsNotStored);
    EXPECT_EQ(readFile(config + "/Quarmel"), "not a folder");

    // A window without a bank list makes its first bank with the first
    // stored state.
    CAttributeMap extra;
    extra["store-name"] = "mode-presets-user";
    extra["param-registry"] = "plugin.param-registry-mode";
    CPresetManager* modes = open("ui:presets", extra);
    ASSERT_NE(modes, nullptr);
    drainLoop();
    ASSERT_EQ(modes->sharedBanks.getItemCount(), 0);
    // The store is tried when the audio side's state arrives.
    EXPECT_EQ(run(modes, "preset-add"), 0);
    drainLoop();
    EXPECT_EQ(modes->sharedBanks.getItemCount(), 0);
    EXPECT_TRUE(presetManagerRows(modes->presetList).empty());
    EXPECT_EQ(takeMessage(modes), ProductPresetRefusalsNotStored);
}

// The most banks a list holds, and a second bank file of 30 MB of items
// (the list would then hold more than a reader takes): refused, the stored
// list unchanged, and the user told.
TEST_F(ProductPresetRefusals, RefusedBanksReachTheUser)
{
    std::vector<CAudioPresetBank> most;
    for (int i = 0; i < CAudioPresetBank::MaxListBanks; ++i)
        most.push_back(presetManagerBank(("B" + std::to_string(i)).c_str(), 0));
    store("shared-banks", presetManagerList(most));
    CPresetManager* m = open();
    ASSERT_NE(m, nullptr);
    drainLoop();
    ASSERT_EQ(m->sharedBanks.getItemCount(), CAudioPresetBank::MaxListBanks);
    std::string const before = itemFile("shared-banks");
    EXPECT_EQ(click(m->findObject(CString(".c.banks.buttons.add"))), 0);
    EXPECT_EQ(m->sharedBanks.getItemCount(), CAudioPresetBank::MaxListBanks);
    EXPECT_EQ(itemFile("shared-banks"), before);
    EXPECT_EQ(takeMessage(m), ProductPresetRefusalsFull);

    // Two presets of one 15 MB item each; the file itself is small.
    CAudioPresetBank big = presetManagerBank("Big", 2);
    for (int i = 0; i < 2; ++i) {
        auto& bytes = big.presets[i].items[CString("x")].bytes;
        bytes.reset(15 << 20);
        std::fill_n(bytes.getData(), bytes.getSize(), static_cast<unsigned char>(i));
    }
    writeBankFile(folder.path("big.cbf"), big);
    store("shared-banks", presetManagerList({}));
    drainLoop();
    ASSERT_EQ(run(m, "perform-bank-load", chosen(folder.path("big.cbf"))), 0);
    drainLoop();
    EXPECT_EQ(bankNames(m), "Big");
    EXPECT_EQ(takeMessage(m), "");
    std::string const once = itemFile("shared-banks");
    long const err = run(m, "perform-bank-load", chosen(folder.path("big.cbf")));
    EXPECT_NE(err, 0);
    isError(err);
    drainLoop();
    EXPECT_EQ(bankNames(m), "Big");
    EXPECT_EQ(itemFile("shared-banks"), once);
    EXPECT_EQ(takeMessage(m), "Bank file load: Unsupported file or file read error.");
}
