// libFuzzer target: any bytes handed to the WAVE reader must end in success
// or an error code, and a file that loads must deliver, skip and position
// within its data. The first input byte chooses the size of the reads.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CMemoryReader.h"
#include "Other/Wave/CWaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const int piece = 1 + data[0] * 37;
    ziq::CMemoryReader reader(data + 1, static_cast<int>(size - 1));
    ziq::CWaveFile wave;
    if (ziq::isError(wave.loadStream(reader)))
        return 0;
    std::vector<std::vector<double>> channels(wave.channelCount, std::vector<double>(piece));
    std::vector<double*> pointers;
    for (auto& channel : channels)
        pointers.push_back(channel.data());
    int got = 0;
    for (int round = 0; round < 64; ++round) {
        if (ziq::isError(wave.readData(pointers.data(), piece, got)) || got < 0)
            break;
    }
    ziq::isError(wave.setSamplePos(wave.frameCount / 2));
    ziq::isError(wave.skipData(piece, got));
    ziq::isError(wave.readData(pointers.data(), piece, got));
    return 0;
}
