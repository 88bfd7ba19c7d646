// libFuzzer target: the records of the parameter side. The first byte
// chooses the reader: a storage record in one of a few layouts, an item
// list, a parameter description, or exported parameter bytes imported into a
// defined parameter (whole, into a group or an element, or as reset values).
// A refused import leaves the parameter as it was; an accepted record writes
// back and reads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Audio/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"

namespace {

using Bytes = ziq::CBuffer<unsigned char, 48, ziq::CZiqMemAllocator>;

// Snapshots the parameter's stored state as exportStorage writes it, taken under the parameter's
// sync lock and copied into a byte buffer, so a later import can be compared against it; the copy
// is skipped when the export is empty.
Bytes exported(ziq::CAudioParam& p)
{
    ziq::CAudioRawData raw;
    {
        ziq::CSyncKeeper hold(p.sync);
        p.exportStorage(raw, nullptr, -1);
    }
    Bytes bytes;
    bytes.reset(raw.getSize());
    if (raw.getSize())
        std::memcpy(bytes.getData(), raw.getData(), raw.getSize());
    return bytes;
}

// Equal only when the sizes match and, for a nonzero size, every byte matches; two empty buffers
// count as equal without calling memcmp.
bool same(Bytes const& a, Bytes const& b)
{
    return a.getSize() == b.getSize() && (a.getSize() == 0 || !std::memcmp(a.getData(), b.getData(), a.getSize()));
}

// Builds a defined, storable, global parameter with elementSize elements. Each element ranges from
// -10 to 10 for real data, or up to ItemIdMax otherwise. It has one default group: 0.5 per element
// for real data, otherwise the value addString returns for "x" in defData.
ziq::CAudioParamInfo describe(int dataType, int elementSize)
{
    ziq::CAudioParamInfo info;
    info.isDefined = true;
    info.name = "fuzz";
    info.elementSize = elementSize;
    info.dataType = dataType;
    info.isStorable = true;
    info.isGlobal = true;
    for (int k = 0; k < elementSize; ++k) {
        info.minValues.add(-10.0);
        info.maxValues.add(dataType == ziq::CAudioParamInfo::DataReal ? 10.0 : ziq::CAudioParamInfo::ItemIdMax);
    }
    ziq::CAudioParamGroupValues& values = info.defValues.add();
    values.reset(elementSize);
    for (int k = 0; k < elementSize; ++k)
        values[k] = dataType == ziq::CAudioParamInfo::DataReal ? 0.5 : info.defData.addString("x");
    return info;
}

// selector % 5 picks the element size and data type; for example, selector 9 gives {64, 0}. A
// record that loads must store with a zero result, and the stored bytes must load again in the
// same layout.
void storageRecord(ziq::CMemoryReader& in, int selector)
{
    static int const layouts[][2] = {{1, 0}, {2, 0}, {1, 1}, {1, 2}, {64, 0}};
    ziq::CAudioParamStorageInfo layout;
    layout.elementSize = layouts[selector % 5][0];
    layout.dataType = layouts[selector % 5][1];
    ziq::CAudioParamStorage storage;
    storage.setInfo(layout);
    if (ziq::isError(storage.load(in)))
        return;
    ziq::CWriteSeqBuffer out(256);
    if (storage.store(out, -1))
        std::abort();
    Bytes first;
    out.moveToBuffer(first);
    ziq::CAudioParamStorage again;
    again.setInfo(layout);
    ziq::CMemoryReader back(first);
    if (ziq::isError(again.load(back)))
        std::abort();
}

// A fresh environment and collector for each input, so no parameter state carries over between
// inputs. Real data (selector % 3 == 0) gets 1 or 2 elements from selector / 3 % 2; other types
// get one.
void importInto(uint8_t const* data, int size, int selector)
{
    ziq::CAudioEnv env;
    ziq::CAudioParamCollector collector;
    collector.env = &env;
    int const dataType = selector % 3;
    ziq::CAudioParam* p = collector.getParam(ziq::CString("plugin.fuzz"));
    p->assignParamInfo(describe(dataType, dataType == 0 ? 1 + selector / 3 % 2 : 1), nullptr,
                       ziq::CAudioParamDist{nullptr, nullptr, true});
    Bytes const before = exported(*p);
    ziq::CAudioRawData bytes;
    bytes.reset(size);
    if (size)
        std::memcpy(bytes.getData(), data, size);
    // For example, selector 100 gives data type 1, group 16 % 4 - 1 = -1, element 4 % 3 - 1 = 0,
    // and asDefaults true.
    int const group = selector / 6 % 4 - 1; // -1..2
    int const element = selector / 24 % 3 - 1;
    bool const asDefaults = selector / 72 % 2;
    long err;
    {
        ziq::CSyncKeeper hold(p->sync);
        err = p->importStorage(bytes, nullptr, asDefaults, ziq::CAudioParamDist{nullptr, nullptr, true}, group, element,
                               true);
    }
    // Only a refused import is checked here: it must leave the export byte for byte as before.
    if (ziq::isError(err) && !same(exported(*p), before))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // Inputs shorter than the two choice bytes, or over 16 MiB, are dropped. The first byte picks
    // the reader, the second is the selector, and the rest is the record.
    if (size < 2 || size > (1u << 24))
        return 0;
    int const selector = data[1];
    ziq::CMemoryReader in(data + 2, static_cast<int>(size - 2));
    switch (data[0] % 4) {
    case 0:
        storageRecord(in, selector);
        break;
    case 1: {
        ziq::CAudioParamData items;
        (void)ziq::isError(items.load(in));
        break;
    }
    // A parameter description that loads must store with a zero result.
    case 2: {
        ziq::CAudioParamInfo info;
        if (!ziq::isError(info.load(in))) {
            ziq::CWriteSeqBuffer out(256);
            if (info.store(out))
                std::abort();
        }
        break;
    }
    default:
        importInto(data + 2, static_cast<int>(size - 2), selector);
        break;
    }
    return 0;
}
