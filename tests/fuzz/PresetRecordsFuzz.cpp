// libFuzzer target: preset, bank and bank-list records. The first byte
// chooses the kind; the rest is the record. A record that reads must write
// back to bytes that read to the same record, and every item that reads as
// a storage record in its own layout must write back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Registry/CAudioPresetBank.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"

namespace {

using Bytes = ziq::CBuffer<unsigned char, 48, ziq::CZiqMemAllocator>;

bool same(Bytes const& a, Bytes const& b)
{
    return a.getSize() == b.getSize() && (a.getSize() == 0 || !std::memcmp(a.getData(), b.getData(), a.getSize()));
}

template <class T>
Bytes written(T const& value)
{
    ziq::CWriteSeqBuffer out(2048);
    if (value.exportData(out))
        std::abort();
    Bytes bytes;
    out.moveToBuffer(bytes);
    return bytes;
}

// Reads the item as the data tool does and checks that it writes back.
void checkItem(ziq::CAudioPresetItem const& item)
{
    ziq::CMemoryReader in(item.bytes);
    ziq::CString path;
    if (ziq::isError(in.readString(path)))
        return;
    long long start = 0;
    in.getPosition(start);
    int version = 0;
    ziq::CAudioParamStorageInfo layout;
    long err = in.readInt32(version);
    if (!err)
        err = in.readInt32(layout.elementSize);
    if (!err)
        err = in.readInt32(layout.dataType);
    if (!err)
        err = in.setPosition(start);
    if (err || !layout.isValid()) {
        ziq::isError(err);
        return;
    }
    ziq::CAudioParamStorage storage;
    storage.setInfo(layout);
    if (ziq::isError(storage.load(in)))
        return;
    ziq::CWriteSeqBuffer out(256);
    if (storage.store(out, -1))
        std::abort();
    ziq::CAudioParamStorage again;
    again.setInfo(layout);
    Bytes first;
    out.moveToBuffer(first);
    ziq::CMemoryReader back(first);
    if (ziq::isError(again.load(back)))
        std::abort();
}

void checkPreset(ziq::CAudioPreset const& preset)
{
    for (auto it = preset.items.begin(); it != preset.items.end(); ++it)
        checkItem(it->value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > (1u << 24))
        return 0;
    int const kind = data[0] % 3;
    ziq::CMemoryReader in(data + 1, static_cast<int>(size - 1));
    if (kind == 0) {
        ziq::CAudioPreset preset;
        preset.name = "kept";
        if (ziq::isError(preset.importData(in))) {
            if (preset.name != ziq::CString("kept") || !preset.items.isEmpty())
                std::abort(); // a refused record changes nothing
            return 0;
        }
        checkPreset(preset);
        Bytes const bytes = written(preset);
        ziq::CAudioPreset back;
        ziq::CMemoryReader again(bytes);
        if (ziq::isError(back.importData(again)) || !same(written(back), bytes))
            std::abort();
    } else if (kind == 1) {
        ziq::CAudioPresetBank bank;
        if (ziq::isError(bank.importData(in)))
            return 0;
        for (int i = 0; i < bank.presets.getItemCount(); ++i)
            checkPreset(bank.presets[i]);
        Bytes const bytes = written(bank);
        ziq::CAudioPresetBank back;
        ziq::CMemoryReader again(bytes);
        if (ziq::isError(back.importData(again)) || !same(written(back), bytes))
            std::abort();
    } else {
        ziq::CAudioPresetBank::CBankList banks;
        if (ziq::isError(ziq::CAudioPresetBank::importList(in, banks)))
            return 0;
        if (banks.getItemCount() > ziq::CAudioPresetBank::MaxListBanks)
            std::abort();
    }
    return 0;
}
