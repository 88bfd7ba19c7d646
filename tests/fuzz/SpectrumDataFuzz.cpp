// libFuzzer target: any bytes as an "aspc" block and as its payload through
// the stored spectrum's reader. A record that loads gives its levels back,
// stores, and loads again to the same codes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Audio/Visualization/CSpectrumData.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CMemoryReader.h"

namespace {

void checkPayload(ziq::CDataSet::ByteBuffer const& payload)
{
    ziq::CSpectrumData set;
    if (ziq::isError(set.loadSet(payload)))
        return;
    ziq::CAudioVizDataSpectrum record;
    ziq::CString group, channels;
    set.get(record, group, channels);
    if (record.getBinCount() != set.valueCount)
        std::abort();
    ziq::CSpectrumData again;
    again.set(record, group, channels, true);
    ziq::CDataSet::ByteBuffer stored;
    if (again.storeSet(stored))
        std::abort();
    ziq::CSpectrumData back;
    if (back.loadSet(stored) || back.valueCount != set.valueCount)
        std::abort();
    for (int i = 0; i < set.valueCount; ++i) {
        // Decoding and coding again may move a code by rounding, never more.
        int const a = ziq::CSpectrumData::getCode(set.packedLevels, i);
        int const b = ziq::CSpectrumData::getCode(back.packedLevels, i);
        if (a - b > 1 || b - a > 1)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    ziq::CDataSet::ByteBuffer payload;
    payload.reset(static_cast<int>(size));
    if (size)
        std::memcpy(payload.getData(), data, size);
    checkPayload(payload);

    ziq::CMemoryReader in(data, static_cast<int>(size));
    ziq::CDataSet::ByteBuffer inflated;
    if (!ziq::isError(in.readCompressedData(inflated, ziq::BlockIdSpectrum)))
        checkPayload(inflated);
    return 0;
}
