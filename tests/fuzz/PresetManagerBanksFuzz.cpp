// libFuzzer target: any bytes as the preset manager's user-bank item, read
// through loadSharedBanks of the window, the preset popup list and the mode
// selector. The read costs memory in proportion to the bytes, and the banks
// afterwards are either all the item's or all the ones held before, never a
// mix; the selector's names always name its first bank's presets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "Core/App/CAppData.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CCompressedBlock.h"
#include "UI/Controls/Selectors/CQuickPresetSelector.h"
#include "UI/Presets/CDynListPresets.h"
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

void presetManagerFuzzKeep(ziq::CAudioPresetBank::CBankList& banks)
{
    ziq::CAudioPresetBank& old = banks.add();
    old.name = "Old";
    old.addItem("id:Kept");
}

bool presetManagerFuzzKept(ziq::CAudioPresetBank::CBankList const& banks)
{
    return banks.getItemCount() == 1 && banks[0].name == ziq::CString("Old") && banks[0].presets.getItemCount() == 1;
}

// The bank count the item's first four bytes claim.
int32_t presetManagerFuzzCount(uint8_t const* data, size_t size)
{
    int32_t count = 0;
    for (int i = 0; i < 4 && size_t(i) < size; ++i)
        count |= int32_t(uint32_t(data[i]) << (8 * i));
    return count;
}

// The popup list and the selector over the item just stored.
void presetManagerFuzzQuickReaders(uint8_t const* data, size_t size)
{
    ziq::CString const item("fuzz-banks");
    int32_t const count = presetManagerFuzzCount(data, size);

    ziq::CDynListPresets list;
    presetManagerFuzzKeep(list.sharedBanks);
    long err = list.loadSharedBanks(item, false, false);
    if (err || size == 0) {
        ziq::isError(err);
        if (!presetManagerFuzzKept(list.sharedBanks))
            std::abort();
    } else if (list.sharedBanks.getItemCount() != count) {
        std::abort();
    }

    ziq::CQuickPresetSelector selector;
    presetManagerFuzzKeep(selector.presetBanks);
    selector.presetNames.add() = "Kept";
    err = selector.loadSharedBanks(item, false, false);
    if (err || size == 0) {
        ziq::isError(err);
        if (!presetManagerFuzzKept(selector.presetBanks) || selector.presetNames.getItemCount() != 1)
            std::abort();
        return;
    }
    int const banks = selector.presetBanks.getItemCount();
    if (banks != (count > 0 ? count : 0))
        std::abort();
    if (selector.presetNames.getItemCount() != (banks ? selector.presetBanks[0].presets.getItemCount() : 0))
        std::abort();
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
    presetManagerFuzzQuickReaders(data, size);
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
    if (manager.sharedBanks.getItemCount() != presetManagerFuzzCount(data, size))
        std::abort();
    if (manager.isSharedBanksDamaged)
        std::abort();
    return 0;
}
