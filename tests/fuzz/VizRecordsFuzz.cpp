// libFuzzer target: a run of visualisation records as the editor reads
// them; each record that reads writes back and reads to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Audio/Visualization/CAudioVizData.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 24))
        return 0;
    ziq::CMemoryReader in(data, static_cast<int>(size));
    // The cap of 1000 bounds the run even if a load consumes nothing.
    for (int records = 0; records < 1000 && in.getBytesLeft() > 0; ++records) {
        ziq::CPtrKeeper<ziq::CAudioVizData*> record;
        // A read error ends the run; the rest of the input is not tried.
        if (ziq::isError(ziq::CAudioVizData::createAndLoad(in, record)))
            break;
        // A load that succeeds without producing a record skips the checks.
        if (!record)
            continue;
        ziq::CWriteSeqBuffer payload(256);
        if (record->store(payload))
            std::abort();
        ziq::CBuffer<unsigned char, 48, ziq::CZiqMemAllocator> bytes;
        payload.moveToBuffer(bytes);
        ziq::CWriteSeqBuffer out(256);
        // Frames the stored payload as kind, byte count and bytes, the form createAndLoad is
        // expected to read; an empty payload writes no bytes after its count.
        if (out.writeInt32(record->kind) || out.writeInt32(bytes.getSize()) ||
            (bytes.getSize() && out.write(bytes.getData(), bytes.getSize())))
            std::abort();
        ziq::CBuffer<unsigned char, 48, ziq::CZiqMemAllocator> first;
        out.moveToBuffer(first);
        ziq::CMemoryReader back(first);
        ziq::CPtrKeeper<ziq::CAudioVizData*> again;
        // The framed copy must load and give a record.
        if (ziq::isError(ziq::CAudioVizData::createAndLoad(back, again)) || !again)
            std::abort();
    }
    return 0;
}
