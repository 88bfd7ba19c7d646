// The preset manager's user banks: reading 64 banks of 128 presets from the
// item and turning each bank into its preset lines, as the window shows
// them; and one store of the item followed by the reload of eight windows
// that follow it (what each window's queued update does). Items are banks
// read; the store also counts its bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <unistd.h>

#include "Core/App/CAppData.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CCompressedBlock.h"
#include "UI/Presets/CPresetManager.h"

using namespace ziq;

namespace {

constexpr int PresetManagerBenchBanks = 64;
constexpr int PresetManagerBenchPresets = 128;
constexpr char const* PresetManagerBenchItem = "bench-shared-banks";

// The application data in a scratch folder, and the item stored once.
bool presetManagerBenchItem()
{
    static bool ready = false;
    if (ready)
        return true;
    char folder[] = "/tmp/ziq-bench-banks-XXXXXX";
    if (!mkdtemp(folder))
        return false;
    setenv("XDG_CONFIG_HOME", folder, 1);
    AppDataLocal.assignBaseFolder();
    CPresetManager writer;
    writer.setAttribute("store-name", PresetManagerBenchItem, false);
    for (int b = 0; b < PresetManagerBenchBanks; ++b) {
        CAudioPresetBank& bank = writer.sharedBanks.add();
        bank.name = CString("Bank ") + CString::itos(b);
        for (int p = 0; p < PresetManagerBenchPresets; ++p) {
            int const at = bank.addItem(CString("25r3:Hall ") + CString::itos(p));
            // Two small items a preset, as stored parameters are.
            bank.presets[at].items[CString("time")].bytes.reset(24);
            bank.presets[at].items[CString("width")].bytes.reset(24);
        }
    }
    ready = !isError(writer.storeSharedBanks());
    return ready;
}

std::unique_ptr<CPresetManager> presetManagerBenchWindow()
{
    auto m = std::make_unique<CPresetManager>();
    m->setAttribute("store-name", PresetManagerBenchItem, false);
    return m;
}

void BM_PresetManagerShow64BanksOf128(benchmark::State& state)
{
    if (!presetManagerBenchItem()) {
        state.SkipWithError("no application data folder");
        return;
    }
    auto m = presetManagerBenchWindow();
    for (auto _ : state) {
        if (isError(m->loadSharedBanks(false))) {
            state.SkipWithError("read failed");
            return;
        }
        for (int b = 0; b < m->sharedBanks.getItemCount(); ++b) {
            CStructArray<CString, 32> lines;
            m->getSharedBankPresetValues(b, lines);
            benchmark::DoNotOptimize(lines.getItemCount());
        }
    }
    state.SetItemsProcessed(state.iterations() * PresetManagerBenchBanks);
}
BENCHMARK(BM_PresetManagerShow64BanksOf128)->Unit(benchmark::kMillisecond);

void BM_PresetManagerStoreReloadsEight(benchmark::State& state)
{
    if (!presetManagerBenchItem()) {
        state.SkipWithError("no application data folder");
        return;
    }
    std::vector<std::unique_ptr<CPresetManager>> windows;
    for (int i = 0; i < 8; ++i) {
        windows.push_back(presetManagerBenchWindow());
        benchmark::DoNotOptimize(windows.back()->loadSharedBanks(true));
    }
    for (auto _ : state) {
        if (isError(windows[0]->storeSharedBanks())) {
            state.SkipWithError("store failed");
            return;
        }
        for (auto& w : windows)
            if (isError(w->loadSharedBanks(false))) {
                state.SkipWithError("reload failed");
                return;
            }
    }
    state.SetItemsProcessed(state.iterations() * 8 * PresetManagerBenchBanks);
}
BENCHMARK(BM_PresetManagerStoreReloadsEight)->Unit(benchmark::kMillisecond);

} // namespace
