// libFuzzer target: any bytes as the preset manager's user-bank item, read
// through loadSharedBanks. The read costs memory in proportion to the
// bytes, and the window's banks afterwards are either all the item's or all
// the ones it held before, never a mix.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "Core/CAppData.h"
#include "Core/CCompressedBlock.h"
#include "Core/CErrorCodeInfo.h"
#include "UI/Presets/CPresetManager.h"

namespace {

// The application data in a scratch folder of the process's own.
void presetManagerFuzzFolder()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    char folder[] = "/tmp/ziq-fuzz-banks-XXXXXX";
    if (mkdtemp(folder))
        setenv("XDG_CONFIG_HOME", folder, 1);
    ziq::AppDataLocal.assignBaseFolder();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    presetManagerFuzzFolder();
    ziq::CPresetManager manager;
    manager.setAttribute("store-name", "fuzz-banks", false);
    ziq::CAudioPresetBank& old = manager.sharedBanks.add();
    old.name = "Old";
    old.addItem("id:Kept");

    ziq::CAppData::CByteBuffer bytes;
    bytes.reset(int(size));
    for (size_t i = 0; i < size; ++i)
        bytes[int(i)] = data[i];
    if (!ziq::AppDataLocal.setData("fuzz-banks", bytes, nullptr, ziq::BlockIdList))
        return 0;
    long const err = manager.loadSharedBanks(false);
    if (err || size == 0) {
        ziq::isError(err);
        // Nothing of a refused item: the old bank, whole.
        if (manager.sharedBanks.getItemCount() != 1 || manager.sharedBanks[0].name != ziq::CString("Old") ||
            manager.sharedBanks[0].presets.getItemCount() != 1)
            std::abort();
        return 0;
    }
    // Every bank the item claims, none of the old.
    int32_t count = 0;
    for (int i = 0; i < 4 && size_t(i) < size; ++i)
        count |= int32_t(uint32_t(data[i]) << (8 * i));
    if (manager.sharedBanks.getItemCount() != count)
        std::abort();
    if (manager.isSharedBanksDamaged)
        std::abort();
    return 0;
}
