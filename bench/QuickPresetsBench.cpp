// Quick preset access: the preset popup list reading 64 user banks of 128
// presets and generating list 0 and every bank's list, as a popup opened
// after a store does; and the mode selector stepping through 1,000 presets
// with the title following each step, as the audio side's echo makes it.
// Items are list entries generated, or steps.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <unistd.h>

#include "Core/App/CAppData.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "UI/Controls/Selectors/CQuickPresetSelector.h"
#include "UI/Presets/CDynListPresets.h"

using namespace ziq;

namespace {

constexpr int QuickPresetsBenchBanks = 64;
constexpr int QuickPresetsBenchPresets = 128;
constexpr int QuickPresetsBenchSteps = 1000;
constexpr char const* QuickPresetsBenchItem = "bench-quick-banks";

// The application data in a scratch folder, and the item stored once.
bool quickPresetsBenchItem()
{
    static bool ready = false;
    if (ready)
        return true;
    char folder[] = "/tmp/ziq-bench-quick-XXXXXX";
    if (!mkdtemp(folder))
        return false;
    setenv("XDG_CONFIG_HOME", folder, 1);
    AppDataLocal.assignBaseFolder();
    CWriteSeqBuffer out(2048);
    if (isError(out.writeInt32(QuickPresetsBenchBanks)))
        return false;
    for (int b = 0; b < QuickPresetsBenchBanks; ++b) {
        CAudioPresetBank bank;
        bank.name = CString("Bank ") + CString::itos(b);
        for (int p = 0; p < QuickPresetsBenchPresets; ++p) {
            int const at = bank.addItem(CString("25r3:Hall ") + CString::itos(p));
            bank.presets[at].items[CString("time")].bytes.reset(24);
        }
        if (isError(bank.exportData(out)))
            return false;
    }
    CAppData::CByteBuffer bytes;
    out.moveToBuffer(bytes);
    ready = AppDataLocal.setData(CString(QuickPresetsBenchItem), bytes, nullptr, BlockIdList);
    return ready;
}

void BM_QuickPresetsList64BanksOf128(benchmark::State& state)
{
    if (!quickPresetsBenchItem()) {
        state.SkipWithError("no application data folder");
        return;
    }
    CDynListPresets list;
    list.isShowBanks = true;
    int64_t entries = 0;
    for (auto _ : state) {
        if (isError(list.loadSharedBanks(CString(QuickPresetsBenchItem), false, false))) {
            state.SkipWithError("read failed");
            return;
        }
        // The bank list, then each bank's presets.
        for (int id = CDynListPresets::FirstUserBankList - 1;
             id < CDynListPresets::FirstUserBankList + QuickPresetsBenchBanks; ++id) {
            CStructArray<CString, 32> items;
            list.getListItems(id < CDynListPresets::FirstUserBankList ? 0 : id, items, false);
            entries += items.getItemCount();
        }
    }
    state.SetItemsProcessed(entries);
}
BENCHMARK(BM_QuickPresetsList64BanksOf128)->Unit(benchmark::kMillisecond);

void BM_QuickPresetsStep1000(benchmark::State& state)
{
    CQuickPresetSelector selector;
    for (int p = 0; p < QuickPresetsBenchSteps; ++p)
        selector.presetNames.add() = CString("Mode ") + CString::itos(p);
    CString title = selector.presetNames[0];
    for (auto _ : state) {
        for (int i = 0; i < QuickPresetsBenchSteps; ++i) {
            int const at = selector.stepFrom(title, 1);
            title = selector.presetNames[at];
        }
        benchmark::DoNotOptimize(title);
    }
    state.SetItemsProcessed(state.iterations() * QuickPresetsBenchSteps);
}
BENCHMARK(BM_QuickPresetsStep1000)->Unit(benchmark::kMicrosecond);

} // namespace
