// libFuzzer target: any bytes as the file chosen for "perform-preset-load"
// and "perform-bank-load" on a preset manager without a bank list. Each
// load either adds what the file holds (one preset, one bank) or adds
// nothing; the banks held before are never partly changed. Seed it with the
// built "FactoryROM.cbf" and a preset file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "Core/App/CAppData.h"
#include "Core/App/CErrorCodeInfo.h"
#include "UI/Presets/CPresetManager.h"

namespace {

std::string presetManagerFilesFolder;

// The application data and the chosen file in a scratch folder of the
// process's own.
void presetManagerFilesSetUp()
{
    if (!presetManagerFilesFolder.empty())
        return;
    char folder[] = "/tmp/ziq-fuzz-files-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    presetManagerFilesFolder = folder;
    setenv("XDG_CONFIG_HOME", folder, 1);
    ziq::AppDataLocal.assignBaseFolder();
}

// The old bank, whole, at index `at`.
bool presetManagerFilesKept(ziq::CPresetManager const& manager, int at)
{
    if (at >= manager.sharedBanks.getItemCount())
        return false;
    ziq::CAudioPresetBank const& bank = manager.sharedBanks[at];
    return bank.name == ziq::CString("Old") && bank.presets.getItemCount() == 1 &&
           bank.presets[0].name == ziq::CString("25r3:Kept");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    presetManagerFilesSetUp();
    std::string const file = presetManagerFilesFolder + "/chosen";
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, out) != size)
        std::abort();
    std::fclose(out);

    for (bool isBank : {false, true}) {
        ziq::CPresetManager manager;
        manager.setAttribute("store-name", "fuzz-files", false);
        manager.registryId = "25r3";
        manager.sharedBanks.setItemCount(0);
        ziq::CAudioPresetBank& old = manager.sharedBanks.add();
        old.name = "Old";
        old.addItem("25r3:Kept");
        if (manager.storeSharedBanks() != 0)
            std::abort();

        ziq::CAttributeMap params;
        params["path"] = ziq::CString::fromUTF8((presetManagerFilesFolder + "/").c_str());
        params["filename"] = "chosen";
        long const err = isBank ? manager.onPerformBankLoad(params) : manager.onPerformPresetLoad(params);
        ziq::isError(err);

        int const banks = manager.sharedBanks.getItemCount();
        if (isBank) {
            // Nothing, or one bank after the old one.
            if (banks < 1 || banks > 2 || !presetManagerFilesKept(manager, 0))
                std::abort();
            if (banks == 2) {
                for (int i = 0; i < manager.sharedBanks[1].presets.getItemCount(); ++i) {
                    if (manager.sharedBanks[1].presets[i].name.find("25r3:") != 0)
                        std::abort();
                }
            }
        } else {
            // Nothing, or one preset at the top of the only bank.
            if (banks != 1)
                std::abort();
            ziq::CAudioPresetBank const& bank = manager.sharedBanks[0];
            int const count = bank.presets.getItemCount();
            if (count < 1 || count > 2 || bank.name != ziq::CString("Old") ||
                bank.presets[count - 1].name != ziq::CString("25r3:Kept"))
                std::abort();
            if (count == 2 && bank.presets[0].name.find("25r3:") != 0)
                std::abort();
        }
    }
    return 0;
}
