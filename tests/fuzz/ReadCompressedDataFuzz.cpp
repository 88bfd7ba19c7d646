// libFuzzer target: any input handed to readCompressedData must end in
// success or an error code. The first four input bytes choose how many bytes
// the source hands over per refill; the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/CMemoryReader.h"

namespace {

// A memory source that hands out its bytes in small portions.
class TrickleReader : public ziq::CMemoryReader {
public:
    TrickleReader(void const* data, int size, int portion) : CMemoryReader(data, size), portion(portion) {}
    long readStreamed(void* buffer, int& count) override
    {
        if (count > portion)
            count = portion;
        return CMemoryReader::readStreamed(buffer, count);
    }

private:
    int portion;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 4 || size > (1u << 20))
        return 0;
    uint32_t control = 0;
    std::memcpy(&control, data, 4);
    int portion = control & 0x8000 ? 1 + static_cast<int>(control % 4096) : 1 << 30;
    // The identifier is taken from the input so the fuzzer reaches the later checks.
    int id = 0;
    if (size >= 8)
        std::memcpy(&id, data + 4, 4);
    TrickleReader reader(data + 4, static_cast<int>(size - 4), portion);
    ziq::CBuffer<unsigned char, 48, ziq::CZiqMemAllocator> out;
    ziq::isError(reader.readCompressedData(out, id));
    return 0;
}
